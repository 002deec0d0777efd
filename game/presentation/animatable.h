// "animatable": plays one named animation on a skinned clump of its own,
// looping or not, from a start event, a command or at once; can give its
// atomics level-of-detail geometry from other clumps.
#ifndef ANIMATABLE_H
#define ANIMATABLE_H

#include <cstdint>

#include "animcontroller.h"
#include "commandhandler.h"
#include "gameeventlistener.h"
#include "renderextensions.h"

struct RzClumpModel;

// The commands of the "animatable" section.
enum AnimatableCommand : std::uint32_t {
    ANIMATABLE_START_EVENT = 0,         // name
    ANIMATABLE_START_NOW = 1,           // int: non-zero starts at once
    ANIMATABLE_LOOP = 2,                // no data: the animation loops
    ANIMATABLE_SECOND_START_EVENT = 3,  // name
    ANIMATABLE_ANIMATION = 4,           // name
    ANIMATABLE_SPEED = 5,               // float
    ANIMATABLE_LOD_FIRST = 6,           // name: the clump of level 1, and so on
    ANIMATABLE_LOD_LAST = 15,           // name: the clump of level 10
};

class animatable : public CCommandHandler, public CGameEventListener {
public:
    explicit animatable(const CCommandPacket &packet);
    ~animatable() override;
    // "CSystemCommands" on the clump, then the "animatable" section
    // (level-of-detail levels above 9 are not held by the plug-in and are
    // ignored).
    void ApplyCommands(const CCommandPacket &packet) override;
    // "RunTick" advances by the tick's time × speed; a start event starts.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // Subscribes "RunTick" (once).
    void StartTicking();

    RzClumpModel *GetClump() const { return clump_; }
    const AnimController &GetController() const { return controller_; }
    float GetSpeed() const { return speed_; }
    bool IsTicking() const { return ticking_; }
    const CharacterLightRecord &GetLightRecord() const { return light_; }

private:
    std::uint32_t startEvent1_ = 0;
    std::uint32_t startEvent2_ = 0;
    std::uint32_t runTick_ = 0;
    int loop_ = 0;
    AnimController controller_;
    RzClumpModel *clump_ = nullptr;
    float speed_ = 1.0f;  // level data sets it with command 5
    CharacterLightRecord light_ = {1.0f, nullptr};  // the light boxes light the clump through it
    bool ticking_ = false;
};

#endif

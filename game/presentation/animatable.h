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

class animatable : public CCommandHandler, public CGameEventListener {
public:
    explicit animatable(const CCommandPacket &packet);
    ~animatable() override;
    // "CSystemCommands" on the clump, then "animatable": 0 and 3 start
    // events, 1 non-zero starts now, 2 loops, 4 loads the animation, 5
    // speed, 6-15 level-of-detail clumps of levels 1-10 (levels above 9 are
    // not held by the plug-in and are ignored).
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

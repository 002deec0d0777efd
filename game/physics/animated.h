// "Animated": a placed object with one clump and no collision, driven by an
// animation controller with four states: state 0 is idle, three level
// events ask for states 1 to 3; each state has its animation, speed, sound
// and events. Show and hide events switch it on and off.
#ifndef ANIMATED_H
#define ANIMATED_H

#include <cstdint>

#include "animcontroller.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "renderextensions.h"

struct RzClumpModel;

class Animated : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Builds the clump from the packet's attached resources, lit by the
    // light boxes, with a four-slot controller; state 0; ticks subscribed.
    Animated(const CCommandPacket &packet, int soundCategory);
    ~Animated() override;

    // "CSystemCommands" apply to the clump; then the "Animated" section
    // (commands 0 to 39).
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    // While visible: "RunTick" steps, the hide event hides, a state event
    // asks for its state. While hidden only the show event counts.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    void Show();
    void Hide();
    // State 0 from its start; a playing sound stops.
    void Reset();
    // Enters state s: its animation from the start, its entered event, its
    // sound.
    void SelectState(int s);

    bool IsVisible() const { return visible_ != 0; }
    int GetState() const { return currentState_; }
    int GetPendingState() const { return pendingState_; }
    RzClumpModel *GetClump() const { return clump_; }
    const AnimController &Controller() const { return controller_; }

private:
    void Tick();
    void SendPositionEvent(const std::uint32_t *eventId);
    bool SlotHasAnimation(int s) const;

    CharacterLightRecord light_ = {1.0f, nullptr};
    std::uint8_t visible_ = 0;
    std::uint8_t reenter_[3] = {0, 0, 0};
    std::uint32_t showEvent_ = 0;
    std::uint32_t hideEvent_ = 0;
    std::uint32_t stateEvents_[3] = {0, 0, 0};
    int pendingState_ = 0;
    RzClumpModel *clump_ = nullptr;
    AnimController controller_;
    int currentState_ = 0;
    float speeds_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::uint8_t waitForEnd_[4] = {0, 0, 0, 0};
    int soundHandle_ = -1;
    int soundCategory_ = 1;
    int soundIds_[4] = {-1, -1, -1, -1};
    int soundLoops_[4] = {0, 0, 0, 0};
    std::uint32_t enteredEvents_[3] = {0, 0, 0};
    std::uint32_t finishedEvents_[3] = {0, 0, 0};
    std::uint32_t runTick_ = 0;
};

#endif

// "Animated": a placed object with one clump and no collision, driven by an
// animation controller with four states: 0 is the idle one, and three level
// events ask for the other three, which like state 0 carry their own
// animation, speed, sound and events. Show and hide events switch it on and
// off.
#ifndef ANIMATED_H
#define ANIMATED_H

#include <cstdint>

#include "animcontroller.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "renderextensions.h"

class CCommandEntry;
struct RzClumpModel;

// The "Animated" section. Commands 4 to 9 set up state 0, the idle state;
// states 1 to 3 have a block of ten commands each, state s's from
// ANIMATED_STATE_BLOCK × s on, its entries in the order of the second group.
enum AnimatedCommand : std::uint32_t {
    ANIMATED_VISIBLE = 0,  // non-zero shows, zero hides
    ANIMATED_SHOW_EVENT = 1,
    ANIMATED_HIDE_EVENT = 2,
    ANIMATED_RESET = 3,  // non-zero: back to state 0
    ANIMATED_IDLE_ANIMATION = 4,
    ANIMATED_IDLE_LOOP = 5,
    ANIMATED_IDLE_SPEED = 6,
    ANIMATED_IDLE_WAIT_FOR_END = 7,
    ANIMATED_IDLE_SOUND = 8,
    ANIMATED_IDLE_SOUND_LOOP = 9,
    ANIMATED_STATE_BLOCK = 10,
    ANIMATED_LAST_COMMAND = 39,

    // Entries of a state's block.
    ANIMATED_STATE_EVENT = 0,  // the event that asks for the state
    ANIMATED_STATE_ANIMATION = 1,
    ANIMATED_STATE_LOOP = 2,
    ANIMATED_STATE_SPEED = 3,
    ANIMATED_STATE_WAIT_FOR_END = 4,  // the switch into another state waits for the animation's end
    ANIMATED_STATE_SOUND = 5,
    ANIMATED_STATE_SOUND_LOOP = 6,
    ANIMATED_STATE_REENTER = 7,  // asking for the state while in it starts it again
    ANIMATED_STATE_ENTERED_EVENT = 8,
    ANIMATED_STATE_FINISHED_EVENT = 9,
};

class Animated : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Builds the clump from the packet's attached resources, lit by the
    // light boxes, with a four-slot controller; state 0; ticks subscribed.
    Animated(const CCommandPacket &packet, int soundCategory);
    ~Animated() override;

    // "CSystemCommands" apply to the clump; then the "Animated" section.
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
    // Entry of state s's block (s 1 to 3).
    void ApplyStateCommand(int s, std::uint32_t entry, const CCommandEntry &e);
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

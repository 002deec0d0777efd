// "PickupStatic": a placed model the hero collects by walking up to it,
// shown and hidden by game events, with a lifetime and a respawn delay.
#ifndef PICKUPSTATIC_H
#define PICKUPSTATIC_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"
#include "bacamera.h"
#include "pickupoffer.h"
#include "renderextensions.h"
#include "vector3.h"

struct RzClumpModel;

enum PickupStaticCommand : std::uint32_t {
    PICKUP_STATIC_SHOWN = 0,          // int: non-zero shows it, zero hides it
    PICKUP_STATIC_SHOW_EVENT = 1,     // game-event name
    PICKUP_STATIC_HIDE_EVENT = 2,     // game-event name
    PICKUP_STATIC_EXTRA_RADIUS = 3,   // float, added to the collection radius
    PICKUP_STATIC_PULSE = 4,          // int: non-zero pulses, zero stops
    PICKUP_STATIC_LIFETIME = 5,       // float, seconds; the timer starts again
    PICKUP_STATIC_RESPAWN_DELAY = 6,  // float, seconds; the timer starts again
    // The contents (PickupContentsCommand) from here on.
    PICKUP_STATIC_KIND = 7,
    PICKUP_STATIC_HEALTH_AMOUNT = PICKUP_STATIC_KIND + PICKUP_CONTENTS_HEALTH_AMOUNT,
    PICKUP_STATIC_CHARGE_AMOUNT = PICKUP_STATIC_KIND + PICKUP_CONTENTS_CHARGE_AMOUNT,
    PICKUP_STATIC_WEAPON_TYPE = PICKUP_STATIC_KIND + PICKUP_CONTENTS_WEAPON_TYPE,
    PICKUP_STATIC_COUNT = PICKUP_STATIC_KIND + PICKUP_CONTENTS_COUNT,
    PICKUP_STATIC_EVENT = PICKUP_STATIC_KIND + PICKUP_CONTENTS_EVENT,
    PICKUP_STATIC_DISPLAY_TEXT = PICKUP_STATIC_KIND + PICKUP_CONTENTS_DISPLAY_TEXT,
};

class PickupStatic : public CCommandHandler, public CGameEventListener {
public:
    // The packet's model in the main world, lit by the light boxes; the
    // collection radius is its bounding radius, at least 10; shown.
    explicit PickupStatic(const CCommandPacket &packet);
    // Unsubscribes "RunTick" and both events and destroys the model.
    ~PickupStatic() override;
    // "CSystemCommands" on the model; then the "PickupStatic" section. Each
    // "CSystemCommands" matrix then becomes the placement (health kits
    // renormalise their frame first).
    void ApplyCommands(const CCommandPacket &packet) override;
    // Show and hide events; "RunTick": respawn, lifetime, collection.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Timers reset; the model into the main world; "RunTick" subscribed
    // when asked; shown.
    void Show(bool subscribe);
    // Timers reset; the model out of the main world; "RunTick" unsubscribed
    // when asked; hidden.
    void Hide(bool unsubscribe);

    bool Hidden() const { return hidden_; }
    bool InWorld() const { return inWorld_; }
    RzClumpModel *Clump() const { return clump_; }
    const char *DisplayText() const { return contents_.displayText; }
    std::int32_t Kind() const { return contents_.kind; }
    std::int32_t Amount() const { return contents_.amount; }
    const Vector3 &PlacementPosition() const { return position_; }
    // The pulse: wanted 1 fades in, 0 fades out, 2 is off (the initial
    // colour); the current state is the one last started.
    bool PulseEnabled() const { return pulseEnabled_; }
    std::int32_t PulseWanted() const { return pulseWanted_; }
    std::int32_t PulseCurrent() const { return pulseCurrent_; }
    // The fade's done callback (user data: the pickup): flips the wanted
    // state, so that the next tick fades the other way.
    static void OnPulseFaded(void *pickup);

private:
    void Tick();
    // The hero in reach (a wall kit from its front) and accepting: hidden.
    void TryCollect();
    // Starts the fade toward the wanted state when it differs from the
    // current one.
    void Pulse();
    // Cancels the fade and restores the initial colour, unless off already.
    void StopPulse();

    RzClumpModel *clump_;
    bool inWorld_;
    std::uint32_t showEventId_;
    std::uint32_t hideEventId_;
    std::uint32_t runTickId_;
    float lifetime_;
    float timer_;
    float respawnDelay_;
    float respawnTimer_;
    float radius_;
    float extraRadius_;
    PickupContents contents_;
    bool hidden_;
    Vector3 up_;        // of the placement: a wall kit's front
    Vector3 position_;  // of the placement
    bool pulseEnabled_;
    std::int32_t pulseWanted_;
    std::int32_t pulseCurrent_;
    RzRGBA initialColour_;
    CharacterLightRecord light_;
};

#endif

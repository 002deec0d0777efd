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

class PickupStatic : public CCommandHandler, public CGameEventListener {
public:
    // The packet's model in the main world, lit by the light boxes; the
    // collection radius is its bounding radius, at least 10; shown.
    explicit PickupStatic(const CCommandPacket &packet);
    // Unsubscribes "RunTick" and both events and destroys the model.
    ~PickupStatic() override;
    // "CSystemCommands" on the model; then "PickupStatic": 0 shown or
    // hidden, 1 show event, 2 hide event, 3 extra radius, 4 pulse, 5
    // lifetime, 6 respawn delay, 7 kind, 8 amount of kind 1, 9 amount of
    // kind 2, 10 weapon type of kinds 3 and 4, 11 count, 12 the game event of
    // kind 5, 13 display text. Each "CSystemCommands" matrix becomes the
    // placement (health kits renormalise their frame first).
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
    Vector3 right_;
    Vector3 up_;
    Vector3 at_;
    Vector3 position_;
    bool pulseEnabled_;
    std::int32_t pulseWanted_;
    std::int32_t pulseCurrent_;
    RzRGBA initialColour_;
    CharacterLightRecord light_;
};

#endif

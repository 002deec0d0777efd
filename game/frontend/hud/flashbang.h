// "CFlashbang": what a flash grenade does to the player. On "Flashbang_Boom"
// within 250 units it blinds the screen with its picture (held at full
// strength, then faded) and starts the whiteout, scaled by how squarely the
// hero's head faces the bang and refused when a wall stands between; and,
// whether or not it blinded, it rings near the hero while the master gain is
// ducked to 0.2 and brought back in a straight line over the ring.
#ifndef FLASHBANG_H
#define FLASHBANG_H

#include "hudicon.h"

enum FlashbangCommand : std::uint32_t {
    FLASHBANG_RING_SOUND = 0,     // name of the ring's wave
    FLASHBANG_RING_DURATION = 1,  // float, seconds
};

class CFlashbang : public HudIcon {
public:
    static constexpr float kRange = 250.0f;
    static constexpr float kNearRange = 20.0f;
    static constexpr float kMinimumFacing = 0.2f;
    static constexpr float kRingDelay = 0.14f;
    static constexpr std::int32_t kRingAttempts = 6;
    static constexpr float kDuckGain = 0.2f;

    explicit CFlashbang(const CCommandPacket &packet);
    // Also ends a ring still playing and puts the master gain back: a
    // widget deleted mid-ring (the level reloaded on the hero's death) would
    // otherwise leave every later sound at the ducked gain.
    ~CFlashbang() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    float FlashTimeLeft() const { return flashTimeLeft_; }
    float FlashDuration() const { return flashDuration_; }
    float Strength() const { return strength_; }
    float FadeStart() const { return fadeStart_; }
    std::uint8_t Alpha() const { return alpha_; }
    std::int32_t RingHandle() const { return ringHandle_; }
    std::int32_t RingAttemptsLeft() const { return ringAttemptsLeft_; }
    float RingTimeLeft() const { return ringTimeLeft_; }
    float GainStep() const { return gainStep_; }

private:
    // True when the bang blinds (the event then goes on to the widget).
    bool Bang(const float *position);
    void Tick();
    void FlashTick();
    void RingTick();
    // False when the tick ends here (the ring could not start yet).
    bool RingStartTick();
    void StopRing();
    // Stops taking ticks once the flash is over and no ring plays or waits.
    void LeaveTicksWhenIdle();
    float RingVolumeFor(float gain) const;

    float ringTimeLeft_ = 0.0f;
    float ringDuration_ = 0.0f;
    float flashTimeLeft_ = 0.0f;
    float flashDuration_ = 2.0f;
    float strength_ = 1.0f;
    float fadeStart_ = 0.8f;
    std::int32_t fadingBack_ = 0;
    float savedGain_ = 1.0f;
    float currentGain_ = 1.0f;
    float duckGain_ = kDuckGain;
    float ringVolume_ = 0.0f;
    std::int32_t ringAttemptsLeft_ = 0;
    float ringDelay_ = 0.0f;
    float gainStep_ = 0.0f;
    std::int32_t ringSoundId_ = -1;
    std::int32_t ringHandle_ = -1;
    float squaredDistance_ = 0.0f;
    std::uint32_t endOfLevelId_ = 0;
};

CCommandHandler *CFlashbangCreate(const CCommandPacket &packet);

#endif

// "CDustStorm": fills a box round a placed point, or round the hero, with
// drifting dust particles while it is switched on (game events, a timer or
// the visibility boxes). Its particles face the camera or lie in planes
// round a fixed axis (axis-facing groups).
#ifndef DUSTSTORM_H
#define DUSTSTORM_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "particlelifecurve.h"
#include "particlesource.h"
#include "plcore/bamatrix.h"

class CDustStorm : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Switched off; subscribes "RunTick", "DustStormOn", "DustStormOff" and
    // "GetDustStormPtr".
    explicit CDustStorm(const CCommandPacket &packet);
    // Unsubscribes, stops its sound, detaches its live particles (they die
    // at their next update), then releases texture and group.
    ~CDustStorm() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Particles of this tick: one per whole interval in the accumulator.
    void Emit();
    void On();
    void Off();
    // Box corners (centre ± 1) × extents, per axis.
    void UpdateBox();
    bool BoxOverlaps(const float minimum[3], const float maximum[3]) const;

    bool IsRunning() const { return running_ != 0; }
    bool IsManaged() const { return managed_ != 0; }
    ParticleGroup *Group() const { return groupSlot_.group; }
    const ParticleLifeCurve &Curve() const { return curve_; }
    RzAffineMatrix *MatrixSlot() { return &matrix_; }
    float Interval() const { return interval_; }
    std::int32_t SoundHandle() const { return soundHandle_; }

    // The update of dust particles (state: ParticleDustState).
    static std::uint8_t ParticleUpdate(ParticleNode *node);

private:
    // Stops the playing sound and plays the sound id at the storm centre
    // (or at the listener), keeping the new handle.
    void StartSound();
    // Switches the playing sound's looping off, stops it, forgets it.
    void EndSound();

    std::int32_t followHero_ = 0;
    float followDistance_ = 0;
    std::int32_t running_ = 0;
    std::int32_t timed_ = 0;
    float duration_ = 0;
    float elapsed_ = 0;
    std::int32_t keepParticles_ = 0;
    float box_[6] = {};        // right, right spread, at, at spread, up, up spread
    float directionRadius_ = 0;
    float directionVertical_ = 0;
    float speed_ = 0;
    float speedSpread_ = 0;
    float life_ = 0;
    float lifeSpread_ = 0;
    float spin_ = 0;
    float spinSpread_ = 0;
    float rotation_ = 0;
    float rotationSpread_ = 0;
    std::int32_t randomSpinDirection_ = 0;
    float interval_ = 0;
    float accumulator_ = 0;
    std::int32_t fixedSize_ = 0;
    ParticleLifeCurve curve_;
    RzAffineMatrix matrix_;
    std::uint32_t onId_ = 0;
    std::uint32_t offId_ = 0;
    std::uint32_t matrixQueryId_ = 0;
    std::uint32_t getPtrId_ = 0;
    std::uint32_t runTickId_ = 0;
    std::int32_t soundHandle_ = -1;
    std::int32_t soundId_ = -1;
    std::int32_t atListener_ = 0;
    // Its group; the fixed width and height of axis-facing groups are also
    // the size of every particle with the fixed-size flag.
    ParticleGroupSlot groupSlot_;
    std::int32_t matrixRotation_ = 0;
    std::int32_t managed_ = 1;
    std::int32_t storedWord_ = 0;
    ParticleSourceBox sourceBox_;
};

#endif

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
#include "plcore/bamatrix.h"

class ParticleGroup;
struct ParticleNode;
struct RzNamedTexture;

class CDustStorm : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Switched off; subscribes "RunTick", "DustStormOn", "DustStormOff" and
    // "GetDustStormPtr".
    explicit CDustStorm(const CCommandPacket &packet);
    // Unsubscribes, releases texture and group, and detaches its live
    // particles (they die at their next update).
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
    ParticleGroup *Group() const { return group_; }
    const ParticleLifeCurve &Curve() const { return curve_; }
    RzAffineMatrix *MatrixSlot() { return &matrix_; }
    float Interval() const { return interval_; }

    // The update of dust particles (state: ParticleDustState).
    static std::uint8_t ParticleUpdate(ParticleNode *node);

private:
    void AcquireGroup();
    void ReleaseGroup();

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
    float fixedWidth_ = 0;
    float fixedHeight_ = 0;
    ParticleLifeCurve curve_;
    RzAffineMatrix matrix_;
    std::uint32_t onId_ = 0;
    std::uint32_t offId_ = 0;
    std::uint32_t matrixQueryId_ = 0;
    std::uint32_t getPtrId_ = 0;
    std::uint32_t runTickId_ = 0;
    std::int32_t soundHandle_ = -1;
    std::int32_t atListener_ = 0;
    ParticleGroup *group_ = nullptr;
    std::int32_t groupMaximum_ = 0;
    RzNamedTexture *texture_ = nullptr;
    std::int32_t sourceBlend_ = 5;
    std::int32_t destinationBlend_ = 6;
    std::int32_t groupLayer_ = 0;
    std::uint32_t tankFlags_ = 0x20080027u;
    std::int32_t axisKind_ = 0;
    std::int32_t matrixRotation_ = 0;
    std::int32_t managed_ = 1;
    std::int32_t storedWord_ = 0;
    float extents_[3] = {1.0f, 1.0f, 1.0f};
    float boxMaximum_[3] = {1.0f, 1.0f, 1.0f};
    float boxMinimum_[3] = {-1.0f, -1.0f, -1.0f};
};

#endif

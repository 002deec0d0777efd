// Explode: an explosion effect set off by a trigger event (or repeating
// every 181 ticks): two particle bursts, a camera shake with a pad
// vibration, a flash of the one shared explosion light, and a blast sphere
// that damages what is around.
#ifndef EXPLODE_H
#define EXPLODE_H

#include <cstdint>

#include "camerashakerecord.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "particlelifecurve.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

struct ParticleNode;
struct RzLightSource;

// The explosion light all Explode objects share; null when absent.
extern RzLightSource *ExplosionLight;

// One particle burst: curve, count, speed per update, cone angle (radians).
struct ExplodeBurst {
    ParticleLifeCurve curve;
    std::int32_t count = 0;
    float speed = 0.0f;
    float coneAngle = 0.0f;
};

class Explode final : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Subscribes "RunTick", looks up "SetCameraShake" and makes the
    // explosion light when there is none.
    Explode();
    // Unsubscribes, destroys the explosion light, detaches its particles.
    ~Explode() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    void Detonate(const Vector3 &point);
    void Shake(const Vector3 &point);
    void Flash(const Vector3 &point);

    std::uint32_t triggerId = 0;
    std::int32_t repeat = 0;
    ExplodeBurst bursts[2];
    RzAffineMatrix matrix;
    std::int32_t countdown = 180;
    float blastRadius = 0.0f;
    float blastDuration = 0.0f;
    std::int32_t blastWeaponType = -1;
    std::int32_t shakeFlag = 1;
    std::uint32_t shakeId = 0;
    float shakeFullSquared = 0.0f;
    CameraShakeRecord shake = {};
    std::int32_t flashFlag = 1;
    float lightRadius = 0.0f;
    float lightDuration = 0.0f;
    float lightTimeLeft = 0.0f;
    float lightColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float lightFade = 0.0f;
    std::uint32_t vibration = 0;
    float vibrationFullSquared = 0.0f;

private:
    void Tick();
    void Burst(const ExplodeBurst &burst, std::int32_t layer, const Vector3 &point);

    std::uint32_t runTickId_ = 0;
};

// The point at the event data (three floats), or the own matrix's position
// when the data is null.
Vector3 ExplodeEventPoint(const void *data, const RzAffineMatrix &own);
// The repeat timer of Explode and CShockwave: true on the tick on which the
// countdown passes 0 (the 181st), which starts it again at 180.
bool ExplodeRepeatDue(std::int32_t *countdown);
// Fills an explosion or shock-wave node (life the baked count − j, cursor
// the baked entries + j) and submits it.
void ExplodeSubmitParticle(ParticleNode *node, const ParticleLifeCurve &curve, std::int32_t j, std::int32_t layer,
                           const Vector3 &position, const float velocity[3], const void *owner);

// The update of explosion and shock-wave particles: the default update
// without its rotation step.
std::uint8_t ExplodeParticleUpdate(ParticleNode *node);

#endif

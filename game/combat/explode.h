// Explode: an explosion effect set off by a trigger event (or repeating
// every 181 ticks). Each detonation throws two bursts of particles, shakes
// the camera and the pad, flashes the explosion light that all Explode
// objects share, and starts a blast sphere that damages what it reaches.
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

// Ticks from one repeat of Explode and CShockwave to the next (the first
// comes on this tick after the start).
const std::int32_t kExplodeRepeatTicks = 181;

struct ParticleNode;
struct RzLightSource;

// What all Explode objects share: the one explosion light, null when absent.
// The first Explode made while there is none makes it and the first one
// destroyed destroys it, so it is level state.
struct ExplosionState {
    RzLightSource *ExplosionLight = nullptr;
};

extern ExplosionState explosions;

// The level is going: destroys the explosion light if one is left and puts
// the record back to its start.
void ExplosionStateReset();

// The commands of the "Explode" section. The "CSystemCommands" section
// places the explosion first.
enum ExplodeCommand : std::uint32_t {
    EXPLODE_TRIGGER_EVENT = 0,            // game-event name
    EXPLODE_REPEAT = 1,                   // int: also every 181 ticks
    EXPLODE_FIRST_BURST_COUNT = 2,        // float, truncated
    EXPLODE_FIRST_BURST_SPEED = 3,        // float, units per second
    EXPLODE_FIRST_BURST_CONE_ANGLE = 4,   // float, degrees
    EXPLODE_FIRST_BURST_CURVE = 5,        // life-curve attribute block
    EXPLODE_SECOND_BURST_COUNT = 6,
    EXPLODE_SECOND_BURST_SPEED = 7,
    EXPLODE_BLAST_RADIUS = 8,             // float, stored × 10
    EXPLODE_BLAST_DURATION = 9,           // float, stored × 10
    EXPLODE_SECOND_BURST_CONE_ANGLE = 10,
    EXPLODE_SECOND_BURST_CURVE = 11,
    EXPLODE_BLAST_WEAPON_TYPE = 12,       // int: 0 none, 1 to 4 the thrown grenades
    EXPLODE_SHAKE = 13,                   // int: detonations shake the camera
    EXPLODE_SHAKE_NOW = 14,               // int: non-zero starts a shake at once, 0 stops it
    EXPLODE_SHAKE_DURATION = 15,          // float, seconds
    EXPLODE_SHAKE_FADE_IN = 16,           // float, share of the duration (set before)
    EXPLODE_SHAKE_FADE_OUT = 17,          // float, share of the duration (set before)
    EXPLODE_SHAKE_AMPLITUDE = 18,         // float
    EXPLODE_SHAKE_FULL_DISTANCE = 19,     // float: within it the shake is whole
    EXPLODE_FLASH = 20,                   // int: detonations flash the light
    EXPLODE_LIGHT_COLOUR = 21,            // int 0xRRGGBB
    EXPLODE_LIGHT_RADIUS = 22,            // float, stored × 10
    EXPLODE_LIGHT_DURATION = 23,          // float, seconds
    EXPLODE_LIGHT_FADE = 24,              // float, share of the duration spent fading
    EXPLODE_VIBRATION = 25,               // int, pad motor strength
    EXPLODE_VIBRATION_FULL_DISTANCE = 26, // float: within it the vibration is whole
};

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
    std::int32_t countdown = kExplodeRepeatTicks - 1;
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
// countdown passes 0 (the kExplodeRepeatTicks-th), which starts it again.
bool ExplodeRepeatDue(std::int32_t *countdown);
// Fills an explosion or shock-wave node (life the baked count − j, cursor
// the baked entries + j) and submits it.
void ExplodeSubmitParticle(ParticleNode *node, const ParticleLifeCurve &curve, std::int32_t j, std::int32_t layer,
                           const Vector3 &position, const float velocity[3], const CCommandHandler *owner);

// The update of explosion and shock-wave particles: the default update
// without its rotation step.
std::uint8_t ExplodeParticleUpdate(ParticleNode *node);

#endif

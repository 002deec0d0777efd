// "Bustable": a placed object that bullets and explosions damage and that
// breaks in stages, showing the stage that matches the damage taken so far.
// A hit shakes it slightly. Its level data names the game events it sends
// when hit, on a new stage and when destroyed, and those that activate and
// deactivate it, destroy it outright or spawn a new copy of it.
#ifndef BUSTABLE_H
#define BUSTABLE_H

#include <cstdint>

#include "bustablestageset.h"
#include "commandhandler.h"
#include "gameeventlistener.h"
#include "shootabletarget.h"
#include "vector3.h"

class CSwitchable;
class FysxShrapnel;
class ProxyClump;

// The "Bustable" section. Event commands carry the event's name.
enum BustableCommand : std::uint32_t {
    BUSTABLE_ACTIVE = 0,  // non-zero activates, zero deactivates
    BUSTABLE_ACTIVATE_EVENT = 1,
    BUSTABLE_DEACTIVATE_EVENT = 2,
    BUSTABLE_UNUSED_FLAG_1 = 3,  // accepted; nothing reads it
    BUSTABLE_DAMAGEABLE = 4,
    BUSTABLE_DESTROY_AT_MAXIMUM = 5,
    BUSTABLE_STORE_EVENT = 6,  // its data is the object to switch off at two thirds of the maximum
    BUSTABLE_SPAWN_EVENT = 7,  // its data is the matrix of a fresh copy
    BUSTABLE_DESTROY_EVENT = 8,
    BUSTABLE_UNUSED_FLAG_2 = 9,  // accepted; nothing reads it
    BUSTABLE_MAXIMUM_DAMAGE = 10,
    BUSTABLE_HIT_CHANCE_UNDAMAGED = 11,   // percent
    BUSTABLE_HIT_CHANCE_AT_MAXIMUM = 12,  // percent
    BUSTABLE_WOBBLE_AMPLITUDE = 13,
    BUSTABLE_SHRAPNEL = 14,
    BUSTABLE_HEAVY_WEAPONS_ONLY = 15,
    BUSTABLE_HIT_EVENT = 16,
    BUSTABLE_STAGE_EVENT = 17,
    BUSTABLE_DESTROYED_EVENT = 18,
    // The shrapnel's settings, once shrapnel is on.
    BUSTABLE_SHRAPNEL_TRIANGLES = 20,
    BUSTABLE_SHRAPNEL_TETRAHEDRA = 21,
    BUSTABLE_SHRAPNEL_SIZE = 22,
    BUSTABLE_SHRAPNEL_SIZE_VARIATION = 23,
    BUSTABLE_SHRAPNEL_SPEED_SCALE = 24,
    BUSTABLE_SHRAPNEL_SPREAD = 25,
};

// What decides whether a bullet ray meets a breakable: the damage taken,
// the maximum, and the hit chances (percent) undamaged and at the maximum.
struct BreakableHitChance {
    float damage;
    float maximum;
    float undamaged;
    float atMaximum;
};

// A bullet's ray against a breakable's shown proxy clump: with the chance
// that grows with the damage (never with a maximum of 0), the proxies' hit
// claimed for owner when it lies nearer than nearest; else nearest. Nothing
// is met without proxies.
ShotHit BreakableAnswerRay(ShootableTarget *owner, ProxyClump *proxies, const BulletMessage &ray,
                           const ShotHit &nearest, const BreakableHitChance &chance);
// An explosion sphere against a breakable's shown proxy clump: a live blast
// that the world does not shield hits owner at the proxies' centre, facing
// the blast (owner's TakeHit); probes and type 16 only answer 1. 0 for a
// ray or without proxies.
int BreakableTestBlast(ShootableTarget *owner, ProxyClump *proxies, BulletMessage *message);

class Bustable : public ShootableTarget, public CCommandHandler, public CGameEventListener {
public:
    // Loads the stages from the packet's attached clumps and subscribes
    // "RunTick". Starts inactive and out of the world.
    explicit Bustable(const CCommandPacket &packet);
    // A spawned copy of a template at a matrix: its settings, fresh copies
    // of its stage clumps, no level events but its stage and destroyed
    // events; it deletes itself on "CleanUpLevel".
    Bustable(const RzAffineMatrix *matrix, const Bustable &from);
    ~Bustable() override;

    // "CSystemCommands" 1 places it, 4 hides or shows the current clump;
    // then the "Bustable" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // 2 when damageable (a breakable target), else 3.
    int GetTargetType() override { return damageable_ ? 2 : 3; }
    // A bullet or blast that claimed this object: nothing while inactive or
    // for a light weapon against a heavy-weapons-only object; otherwise the
    // weapon's object damage at the hit's point and normal, then the hit
    // event with {point, normal}. The hit stands as it came, broken or not.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;
    // Bullets and blasts reach a breakable through its stages' collision
    // proxies; a stage without them is never hit.
    ShotHit AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) override;
    int TestBulletMessage(BulletMessage *message) override;

    // Adds amount (up to the maximum) when damageable and not yet at the
    // maximum, selects the stage that matches, switches off and sends the
    // destroyed event at the maximum when destroy-at-maximum is set, and
    // switches an attached object off at two thirds of the maximum.
    void ApplyDamage(const Vector3 &point, const Vector3 &impulse, const Vector3 &normal, float amount);
    void Activate();
    void Deactivate();
    // Damage 0, stage 0, then shown or hidden as the active flag says.
    void Reset();
    void SetMatrix(const RzAffineMatrix *matrix);
    // Shrapnel on: an owned burst object textured like the current stage;
    // off: deleted. Nothing when unchanged.
    void SetShrapnel(bool on);
    // On "RunTick" while active: after a hit, a small random turn about the
    // object's own up axis.
    void Wobble();

    bool IsActive() const { return active_ != 0; }
    float GetDamage() const { return damage_; }
    float GetMaximumDamage() const { return maximumDamage_; }
    const BustableStageSet &Stages() const { return stages_; }
    bool IsSpawnedCopy() const { return spawnedCopy_; }
    FysxShrapnel *GetShrapnel() const { return shrapnel_; }

protected:
    BustableStageSet stages_;
    std::uint8_t active_ = 0;
    std::uint32_t deactivateEvent_ = 0;

private:
    void SendPointEvent(const std::uint32_t *eventId, const Vector3 &point);
    void SubscribeCommon();
    // The shrapnel's texture becomes the current stage's first texture.
    void RetextureShrapnel();

    CSwitchable *attachedObject_ = nullptr;
    Vector3 position_ = {0.0f, 0.0f, 0.0f};
    std::uint32_t storeEvent_ = 0;
    std::int32_t damageable_ = 0;
    std::int32_t destroyAtMaximum_ = 0;
    std::uint8_t shrapnelOn_ = 0;
    std::uint8_t hitThisFrame_ = 0;
    std::int32_t heavyWeaponsOnly_ = 0;
    float damage_ = 0.0f;
    float maximumDamage_ = 100.0f;
    float hitChanceUndamaged_ = 0.0f;
    float hitChanceAtMaximum_ = 0.0f;
    float wobbleAmplitude_ = 1.0f;
    float lastWobbleAngle_ = 0.0f;
    FysxShrapnel *shrapnel_ = nullptr;
    std::uint32_t hitEvent_ = 0;
    std::uint32_t stageEvent_ = 0;
    std::uint32_t destroyedEvent_ = 0;
    std::uint32_t spawnEvent_ = 0;
    std::uint32_t destroyEvent_ = 0;
    std::uint32_t activateEvent_ = 0;
    std::uint32_t runTick_ = 0;
    std::uint32_t cleanUpLevel_ = 0;
    bool spawnedCopy_ = false;
};

#endif

// Grenades: short-lived objects that fly as simplex bodies, count down their
// fuse and warn the enemies near their landing point. The hero's bullets and
// nearby blasts make them go off early. They announce the explosion as a
// game event named after their weapon type (4 "M203_Boom", 14
// "Grenade_Boom", 15 "Stickygrenade_Boom", 16 "Flashbang_Boom", 17
// "Minigrenade_Boom"), then "GrenadeWentOff". They draw nothing of the
// explosion themselves.
#ifndef GRENADE_H
#define GRENADE_H

#include <cstdint>

#include "eventhandler.h"
#include "gameeventlistener.h"
#include "renderextensions.h"
#include "shootabletarget.h"
#include "vector3.h"

class FysxSimplex;
struct RzClumpModel;

// The point of the explosion and the normal (0, 1, 0).
struct GrenadeBoomRecord {
    Vector3 point;
    Vector3 normal;
};

// The flash grenade's position and seven ray ends around it.
struct FlashbangRays {
    Vector3 points[8];
};

// The ids of the six grenade events, 0 until LookUpGrenadeMessageIds and
// kept for the whole run. The grenade never looks them up itself: those who
// hear the events do, and an event whose id is still 0 goes nowhere.
struct GrenadeEventIds {
    std::uint32_t minigrenadeBoom = 0;    // "Minigrenade_Boom"
    std::uint32_t stickygrenadeBoom = 0;  // "Stickygrenade_Boom"
    std::uint32_t grenadeBoom = 0;        // "Grenade_Boom"
    std::uint32_t flashbangBoom = 0;      // "Flashbang_Boom"
    std::uint32_t wentOff = 0;            // "GrenadeWentOff"
    std::uint32_t m203Boom = 0;           // "M203_Boom"
};

extern GrenadeEventIds grenadeEvents;

// Looks up each grenade event id that is still 0.
void LookUpGrenadeMessageIds();

class Grenade final : public ShootableTarget, public CGameEventListener, public CEventHandler {
public:
    // A grenade of the weapon type (4 or 14 to 17) at start, thrown with the
    // velocity (units per second), going off after fuse seconds. It carries
    // a copy of the type's model (none when the definition has none) and a
    // simplex body when that model has simplex data.
    Grenade(std::int32_t weaponType, const Vector3 *start, const Vector3 *velocity, float fuse);

    int GetTargetType() override { return 4; }
    // Any hit sets the fuse to 0; the hit stands as it came.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *, int, const BulletShooter *) override {
        fuse = 0.0f;
        return hit;
    }
    // Blast spheres within reach with a clear line shorten a live fuse to
    // 0.2 s; the hero's live bullets through the body set it to 0. Never
    // claims the hit; true when the message reached the grenade.
    int TestBulletMessage(BulletMessage *message) override;

    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    void OnMessage(const CMessage *) override {}

    // The first contact of a launched grenade's body: the fuse ends.
    void OnContact();

    // The model's position, or the start point without a model.
    Vector3 Position() const;

    float fuse;
    float age = 0.0f;
    std::int32_t weaponType;
    FysxSimplex *body = nullptr;
    RzClumpModel *model = nullptr;
    CharacterLightRecord lightRecord = {1.0f, nullptr};
    Vector3 pathA = {0.0f, 0.0f, 0.0f};
    Vector3 pathB = {0.0f, 0.0f, 0.0f};
    Vector3 pathC = {0.0f, 0.0f, 0.0f};
    float landingTime = 0.0f;
    Vector3 landingPoint = {0.0f, 0.0f, 0.0f};

private:
    ~Grenade() override;
    void Tick();
    void Explode();

    Vector3 start_;
    std::uint32_t runTickId_ = 0;
};

// The contact callback of a launched grenade's body: Grenade::OnContact on
// the grenade given as data.
void GrenadeContactCallback(Vector3 *positions, const Vector3 *normal, void *grenade);

// Fills the flash grenade's rays from point: seven ends up to 10 units
// aside and 0 to 20 above, cut at the first world wall.
void FlashbangRaysBuild(const Vector3 &point, FlashbangRays *rays);

// Makes a grenade of the type at the start point with the launch velocity
// and fuse; it deletes itself. Null when none could be made.
Grenade *GrenadeCreate(std::int32_t weaponType, const Vector3 *start, const Vector3 *velocity, float fuse);

#endif

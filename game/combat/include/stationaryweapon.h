// "CStationaryWeapon": a gun fixed to the level that the hero or an enemy
// mans; its top turns left and right, its barrels tilt up and down. The turret
// maths (limits, droop, spin-up, warm-up, heat) is TurretState's; this is
// the entity around it: the mount model and its frames, the shootable
// mount, the sounds, the messages to the heads-up display and the list by
// which users find a free gun.
#ifndef STATIONARYWEAPON_H
#define STATIONARYWEAPON_H

#include <cstdint>

#include "commandhandler.h"
#include "cweapon.h"
#include "listnode.h"
#include "messageref.h"
#include "plcore/bamatrix.h"
#include "shootabletarget.h"
#include "shothit.h"
#include "turretstate.h"
#include "vector3.h"

class CCommandPacket;
class ProxyClump;

// The commands of the "CStationaryWeapon" section (its "CSystemCommands"
// go to the mount model first). Angles in degrees.
enum CStationaryWeaponCommand : std::uint32_t {
    STATIONARY_WEAPON_QUERY_EVENT = 0,        // game-event name: enemies looking for a free gun
    STATIONARY_WEAPON_TYPE = 1,               // int; the weapon has no definition before it
    STATIONARY_WEAPON_HOLD_VALUE_A = 2,       // float, read by the hero
    STATIONARY_WEAPON_HOLD_VALUE_B = 3,       // float, read by the hero
    STATIONARY_WEAPON_YAW_CENTRE = 4,
    STATIONARY_WEAPON_BASE_PITCH = 5,
    STATIONARY_WEAPON_PITCH_OFFSET_A = 6,     // maximum pitch: base pitch + A
    STATIONARY_WEAPON_PITCH_OFFSET_B = 7,     // minimum pitch: base pitch + B
    STATIONARY_WEAPON_YAW_OFFSET_A = 8,       // maximum yaw: centre − A
    STATIONARY_WEAPON_YAW_OFFSET_B = 9,       // minimum yaw: centre − B; A −180, B 180: none
    STATIONARY_WEAPON_SPARE_VALUE = 10,       // accepted, sets nothing
    STATIONARY_WEAPON_HEAT_LIMIT = 11,        // seconds of firing
    STATIONARY_WEAPON_SEAT_OFFSET_Z = 12,     // the seat in the turret's frame
    STATIONARY_WEAPON_SEAT_OFFSET_X = 13,
    STATIONARY_WEAPON_SEAT_OFFSET_Y = 14,
    STATIONARY_WEAPON_MAXIMUM_SPIN = 15,      // degrees per 1/60 s
    STATIONARY_WEAPON_SPIN_RATE = 16,
    STATIONARY_WEAPON_DROOP_SPEED_LIMIT = 17,
    STATIONARY_WEAPON_DROOP_DAMPING = 18,
};

// The data of an enemy's query event: the asking enemy first, then the
// best squared distance and the best gun found so far.
struct StationaryWeaponQuery {
    const CCommandHandler *enemy;
    Vector3 enemyPosition;
    float bestDistanceSquared;
    class CStationaryWeapon *best;
};

class CStationaryWeapon : public CWeapon, public ShootableTarget, public CCommandHandler, public ShotAnswerer {
public:
    // The mount model from the packet's attached resources, its proxies
    // static and live, its frames and their rest matrices; joins the list
    // of mounted guns and takes bullets. Does nothing in the game until
    // STATIONARY_WEAPON_TYPE gives it a weapon type.
    explicit CStationaryWeapon(const CCommandPacket &packet);
    ~CStationaryWeapon() override;

    // "CSystemCommands" to the model, then the "CStationaryWeapon" section;
    // an unmanned gun then faces its yaw centre.
    void ApplyCommands(const CCommandPacket &packet) override;
    // "RunTick": the tick; blasts: TestBulletMessage; the query
    // event while unmanned; then the weapon's sound upkeep.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    void OnMessage(const CMessage *) override {}

    // The minigun spins up before it fires, the other turret warms up; an
    // overheated gun does not fire. Shots go out as the gun's own, heavy.
    float Fire(const RzAffineMatrix *muzzle, const BulletShooter *shooter, std::int32_t *fired, std::int32_t heavy,
               std::int32_t source) override;
    void SetJammed() override {}
    std::int32_t IsStationary() override { return 1; }
    bool IsEmpty() override { return false; }
    bool Drop() override;
    bool IsHidden() override { return false; }
    void Hide() override {}
    void Show() override {}
    void SetMatrix(const RzAffineMatrix *) override {}

    int GetTargetType() override { return 4; }
    // A hit does the gun no harm: it stands as it came.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;
    // Spheres: 1 when the blast reaches the mount (a live one hits it).
    // Rays: 1 when the gun claims the ray from nothing (AnswerShot).
    int TestBulletMessage(BulletMessage *message) override;
    // A bullet nearer than nearest on the live mount's proxies claims it;
    // its impact sees metal that may ricochet on the turret top. Lines of
    // fire pass the gun.
    ShotHit AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) override;

    // The nearest free gun whose seat point lies within radius of point;
    // a gun the asker already uses is returned at once. Null when none.
    static CStationaryWeapon *FindNearestFree(const CCommandHandler *asker, const Vector3 &point, float radius);

    // Mounts the gun: false when someone uses it or, for the hero, when the
    // hero faces outside the yaw limits.
    bool Grab(CCommandHandler *user, bool isHero);
    // Frees the gun. Answers 0.
    int Release();
    bool IsUsedByOther(const CCommandHandler *entity) const { return user_ && user_ != entity; }
    CCommandHandler *GetUser() const { return user_; }
    const Vector3 &GetSeatPosition() const { return seatPoint_; }
    float GetHoldValueA() const { return holdValueA_; }
    float GetHoldValueB() const { return holdValueB_; }
    float GetTurretHeight() const;
    float GetTurretTilt() const;
    // Aims (radians outside): see TurretState.
    bool SetAimAngles(float worldYaw, float pitch, float *yawChange, float *yawOut, float *pitchOut);
    bool ApplyAimInput(float dx, float dy, float *yawChange, float *yawOut, float *pitchOut);
    // Turns the turret to the world heading (radians), held within the yaw
    // limits (the nearer one outside them); the barrels level, the seat
    // follows.
    void SetYaw(float heading);
    // Shows the gun aimed at a world point: the turret top turned toward it
    // and each barrel tilted so that its muzzle line passes through it.
    // Yaw and pitch are kept. Answers the world heading of the aim, radians.
    float AimAt(const Vector3 &point);
    // The turret top turned by the yaw, the barrels by the pitch, the seat
    // point recomputed.
    void UpdateTurret();
    // The minigun barrel turned by its angle, then (unless the hero holds
    // the gun) the turret; an unmanned gun takes its base yaw from its
    // muzzle.
    void UpdateMatrices();
    bool CanBeUsedFrom(const Vector3 &point) const;

    const TurretState &Turret() const { return turret_; }
    TurretState &Turret() { return turret_; }
    ProxyClump *GetProxies() const { return proxies_; }
    bool HasDefinition() const { return definition_ != nullptr; }
    RzFrame *GetBarrelFrame(int i) const { return i >= 0 && i < 2 ? barrels_[i] : nullptr; }

private:
    void Tick();
    void PlayStateSounds();
    void SendOverheat();
    // The frame takes its rest matrix turned by degrees about the axis
    // (before: in its own axes).
    static void TurnFrame(RzFrame *frame, const RzAffineMatrix &rest, const RzV3d &axis, float degrees);
    Vector3 TurretTopPosition() const;

    // What the mount's proxies pass on: their hits reach the gun, but bullet
    // messages do not, as the gun answers every shot and hears every blast
    // itself.
    struct ProxyForward : ShootableTarget {
        CStationaryWeapon *weapon = nullptr;
        ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                        const BulletShooter *shooter) override {
            return weapon->TakeHit(hit, origin, velocity, weaponType, shooter);
        }
    };

    // Membership in the list of all mounted guns.
    struct MountNode : ListNode {
        CStationaryWeapon *weapon = nullptr;
    };

    MountNode node_;
    ProxyForward proxyForward_;
    TurretState turret_;
    float holdValueA_ = 0.0f;
    float holdValueB_ = 0.0f;
    Vector3 seatPoint_ = {0.0f, 0.0f, 0.0f};
    Vector3 seatOffset_ = {0.0f, 0.0f, 0.0f};
    CCommandHandler *user_ = nullptr;
    std::int32_t userIsHero_ = 0;
    ProxyClump *proxies_ = nullptr;
    RzAffineMatrix turretRest_ = {};
    RzAffineMatrix barrelRest_[2] = {};
    RzAffineMatrix minigunRest_ = {};
    RzFrame *turretTop_ = nullptr;
    RzFrame *barrels_[2] = {};
    RzFrame *minigunBarrel_ = nullptr;
    std::uint32_t queryEvent_ = 0;
    std::uint32_t smokingBarrel_ = 0;
    std::uint32_t updateOverheat_ = 0;
    std::uint32_t nearStationaryWeapon_ = 0;
    std::uint32_t bulletExplosion_ = 0;
    CMessageRef enableOverheat_;
    CMessageRef disableOverheat_;
    int spinUpSound_ = -1;
    int spinDownSound_ = -1;
    int mountSound_ = -1;
    int spinUpHandle_ = -1;
    int spinDownHandle_ = -1;
    int mountHandle_ = -1;
    float proximityClockStart_ = 0.0f;
    float proximityClock_ = 0.0f;
};

#endif

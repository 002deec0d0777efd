// The bullet manager: one global instance (made by the hero) whose two rings,
// 512 bullets and 512 spark streaks, move on every "RunTick", and the gun
// light that follows a muzzle flash.
//
// Ended bullets and sparks leave the active lists in the manager's own walk
// (the successor is read first), never through the shared deferred queue: a
// record taken over by the ring in the same tick would otherwise lose the
// queue's other nodes.
#ifndef BULLETMANAGER_H
#define BULLETMANAGER_H

#include <cstdint>

#include "bullet.h"
#include "bulletfire.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"

struct RzLightSource;

enum : std::int32_t { BULLET_POOL_SIZE = 512, SPARK_POOL_SIZE = 512 };

class BulletManager : public CGameEventListener, public CEventHandler {
public:
    // Use BulletManagerCreate: the pools must be checked after construction.
    BulletManager();
    ~BulletManager() override;

    // The tick (the manager subscribes only to "RunTick").
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // "iMsgAfterLevelLoad": sets up the gun light once.
    void OnMessage(const CMessage *message) override;

    // Launches a bullet from the muzzle matrix; null for weapon type 4, which
    // throws a grenade instead.
    Bullet *Fire(const RzAffineMatrix *muzzle, const BulletShooter *shooter, float speed, std::int32_t weaponType,
                 std::int32_t tracerOn, std::int32_t muzzleTicks, float tracerWidth, std::int32_t tracerLevel,
                 std::int32_t heavy);
    // Takes the spark at the ring index and links it at the front.
    void AddSpark(const Vector3 *point, const Vector3 *velocity);

    bool IsReady() const { return bullets_ != nullptr && sparks_ != nullptr; }
    RzLightSource *GetGunLight() const { return gunLight_; }
    bool IsGunLightBorrowed() const { return gunLightBorrowed_ != 0; }
    // The active lists' sentinels (tests).
    const ListNode &ActiveBullets() const { return activeBullets_; }
    const ListNode &ActiveSparks() const { return activeSparks_; }

private:
    void SetUpGunLight();
    void UpdateGunLight(std::int32_t flagged);

    BulletSpark *sparks_ = nullptr;
    std::int32_t nextSpark_ = 0;
    BulletSpark activeSparks_;
    Bullet *bullets_ = nullptr;
    std::int32_t nextBullet_ = 0;
    Bullet activeBullets_;
    RzLightSource *gunLight_ = nullptr;
    std::int32_t gunLightBorrowed_ = 0;
    CMessageRef afterLevelLoad_;
    std::uint32_t runTickId_ = 0;
};

// Game-event senders: "RPG_Boom" with the point, "SpurtRocket" with data
// that starts with the point; both say the point as their place (ids
// cached).
void SendRpgBoom(const Vector3 *point);
void SendSpurtRocket(void *data, const Vector3 &point);

// The hero's sniper-scope flag; 0 without a hero.
int IsHeroInSniperScope();
// True when the shooter is the hero.
bool IsHeroShooter(const BulletShooter *shooter);

#endif

/*
 * Looks up the ids of the bullet events by name, keeps them in globals, and joins or removes a
 * listener on them. An id of 0 means not looked up yet, so a filled id is left alone however often
 * registration runs.
 */
#include "bulletmessage.h"

#include "gameevents.h"

std::uint32_t BulletCollisionEventId = 0;
std::uint32_t BulletExplosionEventId = 0;
std::uint32_t BulletExplosionFirstEventId = 0;
std::uint32_t FriendlyFireCheckEventId = 0;
std::uint32_t GyrojetPistolEventId = 0;

namespace {

void CacheId(std::uint32_t *id, const char *name) {
    if (*id == 0) {
        GameEventIdFromName(id, name);
    }
}

} // namespace

// The ids are filled before the null test, so a call with a null listener still prepares them for
// code that sends or compares these events.
void RegisterBulletTarget(CGameEventListener *listener) {
    CacheId(&BulletCollisionEventId, "BulletCollision");
    CacheId(&BulletExplosionEventId, "BulletExplosion");
    CacheId(&BulletExplosionFirstEventId, "BulletExplosionFirst");
    CacheId(&FriendlyFireCheckEventId, "FriendlyFireCheck");
    CacheId(&GyrojetPistolEventId, "gyrojet_pistol");
    if (!listener) {
        return;
    }
    SubscribeGameEvent(listener, &BulletCollisionEventId);
    SubscribeGameEvent(listener, &BulletExplosionEventId);
    SubscribeGameEvent(listener, &BulletExplosionFirstEventId);
}

void UnregisterBulletTarget(CGameEventListener *listener) {
    if (!listener) {
        return;
    }
    UnsubscribeGameEvent(listener, &BulletCollisionEventId);
    UnsubscribeGameEvent(listener, &BulletExplosionEventId);
    UnsubscribeGameEvent(listener, &FriendlyFireCheckEventId);
    UnsubscribeGameEvent(listener, &BulletExplosionFirstEventId);
}

/*
 * Subscribes listeners to three bullet events and removes them again, through ids shared in
 * bulletEvents.
 */
#include "bulletmessage.h"

#include "gameevents.h"

BulletEventIds bulletEvents;

namespace {

void CacheId(std::uint32_t *id, const char *name) {
    // 0 means not looked up yet, so repeated registrations skip the lookup.
    if (*id == 0) {
        GameEventIdFromName(id, name);
    }
}

} // namespace

void RegisterBulletTarget(CGameEventListener *listener) {
    CacheId(&bulletEvents.collision, "BulletCollision");
    CacheId(&bulletEvents.explosion, "BulletExplosion");
    CacheId(&bulletEvents.explosionFirst, "BulletExplosionFirst");
    CacheId(&bulletEvents.gyrojetPistol, "gyrojet_pistol");
    // Tested after the lookups, so a call with null still fills the ids.
    if (!listener) {
        return;
    }
    SubscribeGameEvent(listener, &bulletEvents.collision);
    SubscribeGameEvent(listener, &bulletEvents.explosion);
    SubscribeGameEvent(listener, &bulletEvents.explosionFirst);
}

void UnregisterBulletTarget(CGameEventListener *listener) {
    if (!listener) {
        return;
    }
    // Nothing is looked up here: the ids are those an earlier registration cached.
    UnsubscribeGameEvent(listener, &bulletEvents.collision);
    UnsubscribeGameEvent(listener, &bulletEvents.explosion);
    UnsubscribeGameEvent(listener, &bulletEvents.explosionFirst);
}

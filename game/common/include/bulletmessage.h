// BulletMessage: the data of the game events "BulletCollision",
// "BulletExplosion" and "BulletExplosionFirst", news of a shot or a blast
// step that nobody answers through (a shot's hit is asked through
// shothit.h), and the subscription of bullet receivers to them.
#ifndef BULLETMESSAGE_H
#define BULLETMESSAGE_H

#include <cstdint>

#include "vector3.h"

class CGameEventListener;

// Whatever a bullet names as its source: the hero, an enemy, a mounted gun,
// or a target that turned the bullet aside. Bullets and their messages carry
// it only so that a receiver can tell its own shots from others' (by
// address); nothing is ever called through it.
class BulletShooter {
protected:
    ~BulletShooter() = default;
};

enum BulletSource : std::int32_t {
    BULLET_SOURCE_HERO = 0,
    BULLET_SOURCE_OTHER = 1,
    BULLET_SOURCE_EXPLOSION = 4,
};

enum : std::int32_t {
    BULLET_KIND_RAY = 1,
    BULLET_KIND_SPHERE = 3,
};

struct BulletMessage {
    Vector3 start;       // ray start, or sphere centre
    Vector3 end;         // ray end; for a sphere end.x is the radius
    std::int32_t kind;   // BULLET_KIND_RAY or BULLET_KIND_SPHERE
    const BulletShooter *shooter;  // who fired; null for explosions
    std::int32_t live;   // 1 flying bullets and blast steps, 0 probes
    Vector3 direction;   // end − start (rays)
    float length;        // |end − start| (rays)
    std::int32_t sphere;  // 1 spheres, 0 rays
    std::int32_t weaponType;
    std::int32_t heavy;
    float maximumRadius;  // "BulletExplosionFirst" only
    std::int32_t source;  // BulletSource

    // The radius of a sphere message.
    float Radius() const { return end.x; }
};

// The ids of the game events that bullets, blasts and weapon effects send
// and hear, each looked up on first use (0 until then) and kept for the
// whole run: an id is the hash of its name.
struct BulletEventIds {
    std::uint32_t collision = 0;          // "BulletCollision"
    std::uint32_t explosion = 0;          // "BulletExplosion"
    std::uint32_t explosionFirst = 0;     // "BulletExplosionFirst"
    std::uint32_t gyrojetPistol = 0;      // "gyrojet_pistol"
    std::uint32_t rpgBoom = 0;            // "RPG_Boom"
    std::uint32_t spurtRocket = 0;        // "SpurtRocket"
    std::uint32_t bossShot = 0;           // "BossShotFX"
};

extern BulletEventIds bulletEvents;

// Looks up the ids of "BulletCollision", "BulletExplosion",
// "BulletExplosionFirst" and "gyrojet_pistol" when
// still 0, then subscribes the listener to the first three. A null listener
// is not subscribed.
void RegisterBulletTarget(CGameEventListener *listener);
// Unsubscribes the listener from "BulletCollision", "BulletExplosion" and
// "BulletExplosionFirst".
void UnregisterBulletTarget(CGameEventListener *listener);

#endif

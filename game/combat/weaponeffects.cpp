/*
 * Turns a weapon's shot, reload or flight into smoke, sounds, game events and draw calls. The
 * functions share the signatures of the weapon definition's callbacks, so parameters an effect has
 * no use for stay unnamed. Most only show or play something, but RocketTrail also writes to its
 * bullet and so alters the flight.
 */
#include "weaponeffects.h"

#include "bullet.h"
#include "bulletmanager.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gamesound.h"
#include "weapondef.h"

namespace {

struct PointAndDirection {
    Vector3 point;
    Vector3 direction;
};

} // namespace

void WeaponDefaultFireEffect(const Vector3 *position, const Vector3 *, WeaponDef *) {
    WeaponSmokePuff(position, nullptr);
}

void WeaponSmokePuffAlongAt(const Vector3 *position, const Vector3 *at, WeaponDef *) { WeaponSmokePuff(position, at); }

void WeaponNoFireEffect(const Vector3 *, const Vector3 *, WeaponDef *) {}

void WeaponBossShotEffect(const Vector3 *position, const Vector3 *at, WeaponDef *) {
    // The id is looked up on the first shot and kept in bulletEvents; zero means not looked up
    // yet.
    if (!bulletEvents.bossShot) {
        GameEventIdFromName(&bulletEvents.bossShot, "BossShotFX");
    }
    PointAndDirection data{*position, *at};
    SendGameEventAt(&bulletEvents.bossShot, &data, ToRzV3d(*position));
}

void WeaponDefaultReload(const Vector3 *position) {
    const RzV3d at = ToRzV3d(*position);
    PlaySoundByNameRanged("Reload 1", &at, 50.0f, 100.0f, 1.0f, 0);
}

void WeaponDefaultTrail(const Vector3 *head, const Vector3 *tail, Bullet *bullet) {
    // Level 0 gives colour 3 and level 2 gives colour 1; from level 3 up the result is held at 0.
    std::int32_t index = 3 - bullet->tracerLevel;
    if (index < 0) {
        index = 0;
    }
    if (bullet->tracerOn) {
        DrawTracer(head, tail, index, bullet->tracerWidth);
    }
}

void RocketTrail(const Vector3 *, const Vector3 *, Bullet *bullet) {
    PointAndDirection data{bullet->Head(), ToVector3(bullet->matrix.at)};
    SendSpurtRocket(&data, data.point);
    if (RandomFloat() > 0.9f) {
        // The spread turns the matrix in place, so the acceleration must be rebuilt from the new
        // at-vector or the rocket would keep thrusting along its old heading. The event above
        // still carries the earlier direction.
        ApplyAimSpread(&bullet->matrix, &bullet->matrix, 0.95f);
        bullet->acceleration = ToVector3(bullet->matrix.at) * WeaponGetAcceleration(bullet->weaponType);
    }
}

int WeaponDefaultMuzzleFlash(float, const Vector3 *origin, RzAffineMatrix *) {
    DrawMuzzleFlash(origin);
    return 1;
}

int RocketSpurtFlash(float age, const Vector3 *, RzAffineMatrix *matrix) {
    if (age <= 0.05f) {
        Vector3 head = ToVector3(matrix->pos);
        SendSpurtRocket(&head, head);
        return 1;
    }
    return 0;
}

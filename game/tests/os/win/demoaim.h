// Aiming in the running demo level, for the Wine checks: where a world
// point lands on the screen through the main camera, and one round of the
// hero's rifle fired from a chosen point straight at another.
#ifndef DEMOAIM_H
#define DEMOAIM_H

#include <cstdint>

#include "bacamera.h"
#include "baraster.h"
#include "bulletmessage.h"
#include "cweapon.h"
#include "frameloop.h"
#include "hero.h"
#include "heroservices.h"
#include "vector3.h"

namespace fwtest {

// The pixel the point falls on through the main camera's view matrix alone
// (its far plane may be shorter than the depth the world renderer draws to);
// false when the point lies behind the near plane or the camera has no
// frame buffer. The pixel may lie off the screen.
inline bool ScreenPointOf(const Vector3 &p, int *x, int *y) {
    const RzV3d point = {p.x, p.y, p.z};
    RzV3d raster = {0.0f, 0.0f, 0.0f};
    RzV3dApplyToPoints(&raster, &point, 1, &MainCamera->viewMatrix);
    const RzDeviceRaster *screen = MainCamera->frameBuffer;
    if (raster.z <= MainCamera->nearPlane || screen == nullptr) {
        return false;
    }
    *x = static_cast<int>(raster.x / raster.z * static_cast<RzReal>(screen->width) + screen->offsetX);
    *y = static_cast<int>(raster.y / raster.z * static_cast<RzReal>(screen->height) + screen->offsetY);
    return true;
}

// Loads the hero's weapon with ten rounds and fires one from `from`,
// level and upright, straight at `to`; returns the rounds it fired. The
// hero must hold a weapon.
inline std::int32_t FireHeroWeaponAt(const Vector3 &from, const Vector3 &to) {
    Vector3 at = to - from;
    at.Normalize();
    const Vector3 right = Vector3{0.0f, 1.0f, 0.0f}.Cross(at);
    RzAffineMatrix muzzle = {};
    muzzle.right = {right.x, right.y, right.z};
    muzzle.up = {0.0f, 1.0f, 0.0f};
    muzzle.at = {at.x, at.y, at.z};
    muzzle.pos = {from.x, from.y, from.z};
    muzzle.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
    CWeapon *weapon = TheHero->weapons.held;
    weapon->SetRounds(10);
    std::int32_t fired = 0;
    weapon->Fire(&muzzle, TheHero, &fired, 1, BULLET_SOURCE_HERO);
    return fired;
}

} // namespace fwtest

#endif

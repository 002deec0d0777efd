// What the systems below the player (presentation, combat) and its sibling,
// the AI, ask of the hero or tell it. The player registers its record; the
// others call the functions below and never name the hero's class.
#ifndef HEROQUERY_H
#define HEROQUERY_H

#include <cstdint>

#include "vector3.h"

struct HeroQuery {
    // The hero object (what its bullets carry as their shooter), or null
    // while no hero exists.
    const void *(*self)();
    // The view angle of the hero's camera, radians.
    float (*cameraViewAngle)();
    // Non-zero while the hero's movement is enabled.
    int (*movementEnabled)();
    // Non-zero while the hero aims through its weapon's scope.
    int (*scopeOn)();
    // Non-zero while the hero fires blindly from cover.
    int (*blindFiring)();
    // How long the hero has been diving and how long since it last dived.
    void (*diveTimes)(float *dive, float *noDive);
    // A melee blow pushing the hero along push; damaging 0 only pushes.
    void (*takeMeleeHit)(Vector3 *push, int damaging);
    // Hides the crosshair and shuts all of the hero's input groups.
    void (*takeAwayControls)();
    // Shakes the pad at the given strength for duration seconds.
    void (*vibrate)(std::int32_t strength, float duration);
    // Pickups: each answers whether the hero took it.
    bool (*addHealth)(float fraction);
    bool (*addItemCharge)(float fraction);
    bool (*addWeaponOrAmmo)(std::int32_t weaponType, std::int32_t count);
};

// Registers the record, kept by pointer until another one (or null, which
// takes it back) is registered.
void SetHeroQuery(const HeroQuery *query);
// The registered record, or null.
const HeroQuery *GetHeroQuery();

// Calls into the registered record. While no record is registered or no
// hero exists, the answers are: no hero, not the shooter, no view angle
// (out untouched), no movement, no scope, no blind fire, no dive times (outs
// untouched), nothing taken; the requests do nothing.
bool HeroQueryExists();
bool HeroQueryIsShooter(const void *shooter);
bool HeroQueryCameraViewAngle(float *out);
bool HeroQueryCanMove();
bool HeroQueryInScope();
bool HeroQueryBlindFiring();
bool HeroQueryDiveTimes(float *dive, float *noDive);
void HeroQueryTakeMeleeHit(Vector3 *push, int damaging);
void HeroQueryTakeAwayControls();
void HeroQueryVibrate(std::int32_t strength, float duration);
bool HeroQueryAddHealth(float fraction);
bool HeroQueryAddItemCharge(float fraction);
bool HeroQueryAddWeaponOrAmmo(std::int32_t weaponType, std::int32_t count);

#endif

// The hero's face toward the systems below the player (presentation, combat,
// the sound layer) and its sibling, the AI: what they read of the hero and
// what they ask it to do. The player registers one record; the others call
// the functions below and never name the hero's class. The front end, above
// the player, reaches the rest of the hero through heroservices.h.
#ifndef HEROFACE_H
#define HEROFACE_H

#include <cstdint>

#include "vector3.h"

class BulletShooter;

// The hero's state, each slot asked at the moment of the read.
struct HeroReads {
    // The hero object (what its bullets carry as their shooter), or null
    // while no hero exists.
    const BulletShooter *(*self)();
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
    // An aim point (HeroGetTargetPoint below), the hero's velocity, its
    // facing, whether it is hidden behind cover and whether a cover row
    // plays.
    int (*targetPoint)(int index, Vector3 *point);
    void (*velocity)(Vector3 *out);
    float (*heading)();
    int (*hidden)();
    int (*inCoverAnimation)();
    // Where the holder of the pad stands: writes it and answers true;
    // answers false, out untouched, while nobody holds the pad.
    bool (*padHolderPosition)(Vector3 *out);
};

// What the others ask the hero to do.
struct HeroCommands {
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
    // The pad, for the systems that must take it for a while (a triggered
    // sound that plays a scene shuts the input groups until its track
    // ends): shuts the holder's input groups set in groups (0 opens them
    // all); reads the pad once, so that presses made until now are used up.
    // Each does nothing while nobody holds the pad.
    void (*setDisabledInputGroups)(std::int32_t groups);
    void (*readPad)();
};

struct HeroFace {
    HeroReads reads;
    HeroCommands commands;
};

// Registers the record, kept by pointer until another one (or null, which
// takes it back) is registered.
void SetHeroFace(const HeroFace *face);
// The registered record, or null.
const HeroFace *GetHeroFace();

// --- Reads -----------------------------------------------------------------
// Calls into the registered record. While no record is registered or no
// hero exists, the answers are: no hero, not the shooter, no view angle
// (out untouched), no movement, no scope, no blind fire, no dive times (outs
// untouched). The pad holder's position answers for itself (false without
// a holder).
bool HeroQueryExists();
bool HeroQueryIsShooter(const BulletShooter *shooter);
bool HeroQueryCameraViewAngle(float *out);
bool HeroQueryCanMove();
bool HeroQueryInScope();
bool HeroQueryBlindFiring();
bool HeroQueryDiveTimes(float *dive, float *noDive);
bool InputOwnerPosition(Vector3 *out);
// Writes the world position of aim point index (0 chest, 1 head, 2 right and
// 3 left upper arm) and answers 1; answers 0 and leaves point when no hero
// exists, point is null, the index is outside 0..3 or the hero has no such
// point.
int HeroGetTargetPoint(int index, Vector3 *point);
// The hero's velocity in units per second (0, 0, 0 without a hero). out may
// be null.
void GetHeroVelocity(Vector3 *out);
// The hero's facing angle about the vertical axis, radians (0 without a hero).
float HeroHeading();
// 1 while the hero aims through its weapon's scope (0 without a hero).
std::int32_t IsHeroAiming();
// The hero's movement switch (1 without a hero: nothing holds it).
int HeroMovementEnabled();
// 1 while the hero is out of sight behind cover; 1 while it plays a cover row
// that keeps it behind the surface (both 0 without a hero).
int HeroIsHidden();
int HeroInCoverAnimation();

// Where the hero stands, as the player tells it every tick and at its start
// (the last one is kept when the hero goes; 0, 0, 0 before any). There are
// two: the model's position, which the enemies steer by, and the published
// position, which the others follow; they differ only under a test view's
// shift.
Vector3 HeroModelPosition();
// Copies the published position. out may be null.
void GetHeroPosition(Vector3 *out);

// --- Commands --------------------------------------------------------------
// Calls into the registered record; without a record or a hero they do
// nothing and the pickups answer "not taken". The pad calls reach the
// record whenever one is registered: its holder answers for itself.
void HeroQueryTakeMeleeHit(Vector3 *push, int damaging);
void HeroQueryTakeAwayControls();
void HeroQueryVibrate(std::int32_t strength, float duration);
bool HeroQueryAddHealth(float fraction);
bool HeroQueryAddItemCharge(float fraction);
bool HeroQueryAddWeaponOrAmmo(std::int32_t weaponType, std::int32_t count);
void InputOwnerSetDisabledGroups(std::int32_t groups);
void InputOwnerReadPad();

// --- The player's side -----------------------------------------------------
// Stores where the hero stands (above). Setting them is the player's, and a
// test's that stands in for it.
void SetHeroModelPosition(const Vector3 &position);
void SetPublishedHeroPosition(const Vector3 &position);

#endif

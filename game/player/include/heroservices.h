// The hero's face toward the front end (the HUD, menus, transitions, level
// triggers) and the player's own code: what they read of the hero and what
// they ask of it, so that the front end never includes hero.h nor names the
// hero object. Each does nothing (or answers "no hero") while no hero
// exists. The systems below the player and the AI use heroface.h, which
// this header includes.
#ifndef HEROSERVICES_H
#define HEROSERVICES_H

#include <cstdint>

#include "heroface.h"
#include "vector3.h"
#include "wrapangle.h"

class hero;

// --- Reads -----------------------------------------------------------------
// The node ids of the hero's 30 bones (HeroBoneNames hashed, 0 without a
// hero); the event ids of its 56 outgoing messages; the play time in
// milliseconds.
extern std::int32_t HeroBoneIds[30];
extern std::uint32_t HeroMessageIds[56];
extern std::int32_t PlayTimeMs;
// The bone names by index, and the outgoing message names by row.
extern const char *const HeroBoneNames[30];
extern const char *const HeroMessageNames[56];

// Whether a hero exists.
bool HeroPresent();
// The crosshair's spread source: the weapon's accuracy times the hero's
// accuracy factor; false (out untouched) without a hero or weapon.
bool HeroWeaponAccuracy(float *out);
// 1 while the hero crouches (0 without a hero).
int HeroIsCrouching();
// The unit direction the hero's head faces (the head bone's at axis; the
// body's facing without a skeleton, +z without a hero). One vector, written
// again by the next call.
const Vector3 *HeroGetHeadFacing();
// The hero's input-group lock (below); 0 without a hero.
std::int32_t HeroInputGroupLock();
// Whether the hero fires blindly from cover (a blind-fire row plays): his
// arms, head and legs are then spared by shots. 0 for no hero.
int HeroIsBlindFiring(const hero *h);

// The data of the hero's "iMsgHeroActionTrigger" query, answered by the
// level's action triggers (bomb sites, buttons): the trigger writes the
// progress (below 0: not at the action; 0 to 1 holding; 1 done), the
// action's type and its place; the hero gives how long it has held the use
// button (negative: not held).
struct HeroActionQuery {
    float progress;
    std::int32_t actionType;
    float holdTime;
    Vector3 position;
};
// Values of HeroActionQuery::actionType.
enum : std::int32_t {
    HERO_ACTION_BOMB = 1,
    HERO_ACTION_BUTTON = 2,
};

// --- Commands --------------------------------------------------------------
// The HUD switch: while on, the hero's weapon values go to the HUD.
void HeroShowWeaponOnHud(std::int32_t on);
// The action switch: while off, the hero's use button does not start
// actions (a cinema holds it off).
void HeroSetActionSwitch(std::int32_t on);
// Leaves the weapon's scope if the hero aims through it.
void HeroLeaveScope();
// Takes the pad from the player for a framed moment: shuts the input groups
// set in groups, locks them so the hero leaves them shut, and uses up the
// presses made until now.
void HeroHoldPad(std::int32_t groups);
// Gives the pad back: unlocks and opens every input group; with usePresses
// the presses made until now are used up as well.
void HeroReleasePad(bool usePresses);
// Stores the hero's loadout as the one carried into the next level (and
// the save); nothing without a hero.
void HeroStoreCarriedLoadout();
// The hero's input-group lock: while it is set, SetDisabledInputGroups
// leaves the switched-off groups as they are (a level's framed moments hold
// the pad with it). Setting it without a hero does nothing.
void HeroSetInputGroupLock(std::int32_t locked);

// The cheat switch: while non-zero the hero takes no damage. The player
// keeps it; the front end's menus set it (their hidden button sequence).
extern std::int32_t HeroInvulnerable;

// The front end's pause lock as the hero reaches it: the front end, a
// system above the hero, registers it when the game starts and takes it
// back when the game stops. A dying hero calls it every update so that the
// pause menu stays shut; while none is registered the hero asks nothing.
typedef void (*HeroPauseMenuLock)();
void HeroSetPauseMenuLock(HeroPauseMenuLock lock);
// Calls the registered lock (nothing without one).
void HeroLockPauseMenu();

// The hero stores the position it publishes every tick (also as the model's
// position, HeroModelPosition).
void PublishHeroPosition(const Vector3 &position);

// --- Test hooks --------------------------------------------------------------
// The hero services' one test hook, set only by test support (the hero's
// test view, game/player/tests/herotestview.h): while a shift is set, the
// position and target points the hero publishes are its own fixed points
// moved by the shift's answer (the posed bones are not read). Null, always
// in the game, leaves the hero's own.
typedef Vector3 (*HeroPointShift)();
void HeroSetPointShift(HeroPointShift shift);
// Publishes a position for the hero without touching the model's position,
// as a test view does at the end of each tick.
void HeroPublishTestPosition(const Vector3 &position);

#endif

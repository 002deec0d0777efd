// What the rest of the game reads of the hero and calls on it, and the
// matrix and angle helpers that came with the hero's code.
#ifndef HEROSERVICES_H
#define HEROSERVICES_H

#include <cstdint>

#include "vector3.h"
#include "wrapangle.h"

class hero;
struct RzAffineMatrix;

// The hero model's position, written every tick and at its start.
extern Vector3 HeroPosition;
// The node ids of the hero's 30 bones (HeroBoneNames hashed, 0 without a
// hero); the event ids of its 56 outgoing messages; the play time in
// milliseconds.
extern std::int32_t HeroBoneIds[30];
extern std::uint32_t HeroMessageIds[56];
extern std::int32_t PlayTimeMs;
// The bone names by index, and the outgoing message names by row.
extern const char *const HeroBoneNames[30];
extern const char *const HeroMessageNames[56];

// The hero services' one test hook, set only by test support (the hero's
// test view, game/player/tests/herotestview.h): while a shift is set, the
// position and target points the hero publishes are its own fixed points
// moved by the shift's answer (the posed bones are not read). Null, always
// in the game, leaves the hero's own.
typedef Vector3 (*HeroPointShift)();
void HeroSetPointShift(HeroPointShift shift);
// Test hook: publishes a position for the hero without touching
// HeroPosition, as a test view does at the end of each tick.
void HeroPublishTestPosition(const Vector3 &position);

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

// The cheat switch: the menus' hidden button sequence sets it (tests too);
// while non-zero the hero takes no damage.
extern std::int32_t HeroInvulnerable;

// The front end's pause lock as the hero reaches it: the front end, a
// system above the hero, registers it when the game starts and takes it
// back when the game stops. A dying hero calls it every update so that the
// pause menu stays shut; while none is registered the hero asks nothing.
typedef void (*HeroPauseMenuLock)();
void HeroSetPauseMenuLock(HeroPauseMenuLock lock);
// Calls the registered lock (nothing without one).
void HeroLockPauseMenu();

// The hero stores the position it publishes every tick (also into
// HeroPosition).
void PublishHeroPosition(const Vector3 &position);

// Writes the world position of aim point index (0 chest, 1 head, 2 right
// and 3 left upper arm: their bones in the posed skeleton; a hero without
// one stands them at fixed heights over its feet) and answers 1; answers 0
// and leaves point when no hero exists, the index is outside 0..3 or the
// skeleton lacks the bone.
int HeroGetTargetPoint(int index, Vector3 *point);
// The unit direction the hero's head faces (the head bone's at axis; the
// body's facing without a skeleton, +z without a hero). One vector, written
// again by the next call.
const Vector3 *HeroGetHeadFacing();
// Copies the position the hero publishes every tick (the last one published
// when the hero is gone; 0, 0, 0 before any).
void GetHeroPosition(Vector3 *out);
// The hero's velocity in units per second (0, 0, 0 without a hero).
void GetHeroVelocity(Vector3 *out);
// The hero's input-group lock: while it is set, SetDisabledInputGroups
// leaves the switched-off groups as they are (a level's framed moments hold
// the pad with it). Setting it without a hero does nothing; 0 without one.
void HeroSetInputGroupLock(std::int32_t locked);
std::int32_t HeroInputGroupLock();
// 1 while the hero aims through its weapon's scope (0 without a hero).
std::int32_t IsHeroAiming();
// 1 while the hero's movement is enabled (1 without a hero).
int HeroMovementEnabled();
// The hero's facing angle about the vertical axis, radians (0 without a hero).
float HeroHeading();
// The hero's cover as the enemies see it (cover/coverqueries.cpp): 1 while
// it is out of sight behind cover (0 without a hero); 1 while it plays a
// cover row that keeps it behind the surface (0 without a hero).
int HeroIsHidden();
int HeroInCoverAnimation();
// Whether the hero fires blindly from cover (a blind-fire row plays): his
// arms, head and legs are then spared by shots. 0 for no hero.
int HeroIsBlindFiring(const hero *h);

// out = B expressed in the frame of A: rows of B through the transpose of A's
// rotation, and B's position relative to A's. out may be A or B; its flags
// word is left as it was.
void MatrixRelativeTo(const RzAffineMatrix *a, RzAffineMatrix *out, const RzAffineMatrix *b);
// The point in the matrix's own axes: its offset from the matrix position,
// dotted with each of the three rows.
void MatrixWorldToLocalPoint(const RzAffineMatrix *matrix, const Vector3 *point, Vector3 *out);

#endif

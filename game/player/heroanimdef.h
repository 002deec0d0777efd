// The hero's compiled-in animation table: one row per animation the hero can
// play, indexed by its animation id (the animation-controller slot it is
// loaded into), with the clip name, the playback traits the states read and
// the callbacks that shape aiming, the gun hand and foot placement over the
// clip's normalised time. Plus the lookups of the current row and the blend
// of a weight column across a cross-fade.
#ifndef HEROANIMDEF_H
#define HEROANIMDEF_H

#include <cstdint>

#include "heroanimids.h"
#include "vector3.h"

class AnimController;
struct RzAffineMatrix;

// The rows are named in heroanimids.h, generated from the table below by
// scripts/gen-heroanimids.py; HERO_ANIM_RELAX_IDLE is played when the hero
// is created.

// Gun bone slots: indices into the hero's bone ids.
enum : int {
    HERO_GUN_BONE_NONE = -1,
    HERO_GUN_BONE_RIGHT = 14,  // "M60"
    HERO_GUN_BONE_LEFT = 15,   // "M60_2"
};

// Bits of HeroAnimDef::flags.
enum : std::int32_t {
    HERO_ANIM_CAN_FIRE = 0x001,
    HERO_ANIM_ARM_AIM = 0x002,
    HERO_ANIM_KEEPS_SCOPE = 0x008,
    HERO_ANIM_BLIND_FIRE = 0x010,
    HERO_ANIM_CROUCH_COVER = 0x020,
    HERO_ANIM_STAND_COVER = 0x040,
    HERO_ANIM_PILLAR_COVER = 0x080,
    HERO_ANIM_EXPOSED = 0x100,
};

// Values of HeroAnimDef::stanceClass.
enum : std::int32_t {
    HERO_STANCE_STANDING = 0x01,
    HERO_STANCE_RELAXED = 0x02,
    HERO_STANCE_MOVING = 0x04,
    HERO_STANCE_COVER = 0x08,
    HERO_STANCE_CROUCH_COVER = 0x10,
    HERO_STANCE_CROUCH_IDLE = 0x20,
    HERO_STANCE_CROUCH_MOVING = 0x40,
    HERO_STANCE_DIVE_START = 0x80,
};

// Values of HeroAnimDef::aimType: the aiming procedure the row asks for.
enum HeroAimType : std::int32_t {
    HERO_AIM_NONE = 0,            // dives, dive to fall
    HERO_AIM_STANDING = 1,        // standing, moving and crouching
    HERO_AIM_COVER = 2,
    HERO_AIM_CROUCH_POKE_UP = 3,
    HERO_AIM_BLIND_OVER_TOP = 4,  // crouch-cover blind fire over the top
    HERO_AIM_DIVE_AIR = 5,
    HERO_AIM_ROPE = 6,            // no procedure
    HERO_AIM_STATIONARY_GUN = 7,
    HERO_AIM_GROUND = 8,          // landing from a dive, dying
    HERO_AIM_BUTTON = 9,
};

// t is the clip's normalised time (0 to 1).
typedef int (*HeroGunBoneFunc)(float t);
// A weight at t; previous is the value the caller kept from its last
// evaluation and steps the frame time × 60 (only the stepping weights read
// them).
typedef float (*HeroWeightFunc)(float t, float previous, float steps);
// The point the free hand reaches for, from the weapon's frame, its muzzle
// and a bone point.
typedef void (*HeroAimPointFunc)(float t, const RzAffineMatrix *weapon, const Vector3 *muzzle, const Vector3 *bone,
                                 Vector3 *out);
typedef float (*HeroFootLimitFunc)(float t);

// One row. Text and callbacks are pointers, so the row is laid out by the
// compiler, not as fixed 32-bit words.
struct HeroAnimDef {
    std::int32_t id;
    std::int32_t loop;
    float rate;
    std::int32_t motionClass;
    std::int32_t direction;
    const char *name;
    HeroGunBoneFunc gunBone;
    float steadinessFloor;
    std::int32_t flags;
    std::int32_t aimType;
    std::int32_t stanceClass;
    HeroWeightFunc aimWeight1;
    HeroWeightFunc aimWeight2;
    HeroWeightFunc aimWeight3;
    HeroWeightFunc aimWeight4;
    HeroAimPointFunc aimPoint;
    HeroFootLimitFunc footLimit;
};

extern const HeroAnimDef HeroAnimDefs[HERO_ANIM_COUNT];

// The row of an id, or null outside 0 … HERO_ANIM_COUNT − 1 (−1, the
// controller's index before any slot plays, included).
const HeroAnimDef *HeroAnimRow(int id);
// The id of the animation the hero's rules read: the one fading out while a
// cross-fade runs, else the one playing; −1 without a controller or before
// any slot was loaded.
int HeroCurrentAnim(const AnimController *controller);
// The animation fading in (the playing one without a fade), −1 as above.
int HeroIncomingAnim(const AnimController *controller);
// HeroAnimRow of those.
const HeroAnimDef *HeroCurrentRow(const AnimController *controller);
const HeroAnimDef *HeroIncomingRow(const AnimController *controller);
// Normalised time of the fading-out (main) and fading-in (target) clips: the
// clip time over its duration, clamped to 0 … 1; 0 for a clip of no length
// or no clip at all (never a NaN).
float HeroCurrentAnimTime(const AnimController *controller);
float HeroIncomingAnimTime(const AnimController *controller);
// Share of the cross-fade still to run: 1 as it starts, 0 at its end and
// without a fade (or with a zero fade duration).
float HeroAnimFadeRemaining(const AnimController *controller);

// Which weight column a blend reads.
enum HeroWeightColumn { HERO_AIM_WEIGHT_1, HERO_AIM_WEIGHT_2, HERO_AIM_WEIGHT_3, HERO_AIM_WEIGHT_4 };
// The column's weight across a cross-fade: the outgoing row's value at its
// time × the remaining share plus the incoming row's at its time × the rest.
// previous and steps go to both callbacks; 0 when neither animation has a
// row.
float HeroBlendAimWeight(const AnimController *controller, HeroWeightColumn column, float previous, float steps);

// The aim type the post-animation update runs for a cross-fade from current
// to incoming (either may be null): the first of dive in the air, button,
// standing, crouch poke-up, blind fire over the top, cover, stationary gun
// and ground that either row carries; HERO_AIM_NONE when neither carries
// one of those.
std::int32_t HeroChooseAimType(const HeroAnimDef *incoming, const HeroAnimDef *current);

// How long a raised weapon stays up once nothing blocks it: 2 s while the
// incoming row is the stance or the crouch idle and no stick is touched,
// else 0.
float HeroRaiseHoldTime(int incomingRow, bool sticksStill);

// Starts a cross-fade to the row (from its start, or from a fraction of its
// clip): the controller's answer, 0 also for an id outside the table or a
// null controller.
int HeroPlayAnim(AnimController *controller, int id);
int HeroPlayAnimAtFraction(AnimController *controller, int id, float fraction);

// Loads every row into the slot of its id, by name, with its loop flag; the
// number of rows whose clip was found.
int HeroLoadAnimSlots(AnimController *controller);

#endif

// The hero's locomotion helpers that need no hero: the heading frame, the
// move stick's direction codes, the per-direction speed tables, the gait
// animation tables and the choice between the two feet's ground heights.
#ifndef HEROLOCOMOTION_H
#define HEROLOCOMOTION_H

#include <cstdint>

#include "vector3.h"

struct RzAffineMatrix;

// Turns the matrix's axes to face angle (radians, 0 along +z, growing
// toward +x) about world up, keeping its position and flags; an angle of
// 0 gives the unit axes bit for bit.
void MatrixRotationY(RzAffineMatrix *matrix, float angle);

// The stick (x toward the hero's left, y forward) outside deadZone as a
// direction code 1..8 (1 forward, then clockwise), with local = the code's
// unit vector × the stick's strength (at most 1) and angle = atan2(x, y);
// 0 with local zero and angle 0 inside the dead zone.
std::int32_t HeroStickCode(float x, float y, float deadZone, Vector3 *local, float *angle);

// The per-direction tables, indexed by direction code 0..8.
enum HeroSpeedTable {
    HERO_RUN_DRIVE,
    HERO_CROUCH_DRIVE,
    HERO_RUN_SPEED,
    HERO_WALK_SPEED,
    HERO_CROUCH_SPEED,
    HERO_WALK_TO_RUN,
    HERO_RUN_TO_WALK,
    HERO_DIVE_APEX_POSE,
    HERO_DIVE_DOWN_POSE,
    HERO_SPEED_TABLES
};
float HeroDirectionValue(HeroSpeedTable table, std::int32_t code);

// The gait animations by direction code 0..8 and weapon stance 0..7.
int HeroRunAnim(std::int32_t code, std::int32_t stance);
int HeroWalkAnim(std::int32_t code, std::int32_t stance);
int HeroCrouchAnim(std::int32_t code, std::int32_t stance);
int HeroStandAnim(std::int32_t stance);

// Whether HeroNormal runs at gait speed v in direction code. The two
// thresholds differ so the gait does not flicker: a walk turns into a run
// above the higher one, a run needs to slow past the lower one to walk.
bool HeroGaitRuns(bool running, std::int32_t code, float v);

// Whether a gait change from playing to next keeps the walk cycle's time.
bool HeroGaitKeepsPhase(int playing, int next);

// The ground height the two feet give while standing (left and right
// probes, relative to the feet): true with *out when they decide it, false
// when the grid's answer stands. The two unequal-feet rules are kept as
// they are, though they do not mirror each other.
bool HeroFootModeGround(float left, float right, float *out);

// The lane (0 none, 1..3) of cell index (column + row × 7) of the ground
// grid, in the ordinary mask or the one used while a dive starts.
int HeroGroundLane(int cell, bool diveStart);

#endif

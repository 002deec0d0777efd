// The hero's walking course: ground round the hero's start, a wall behind
// it, two platforms to fall from, a ramp and its Stairs copy, a slope too
// steep to stand on, an invisible wall across a corridor, a pole the camera
// passes through, a pad that spares falls, a road, a ramp and a landing up
// to the demo scene's floor, and along every open edge of the hero's ground
// a wall he cannot see and, but on the scene's floor, a kerb he can (see
// samplelocomotion.cpp for where each stands). The same triangles go into
// the level's collision world and, all but the invisible walls, into a
// sector of the drawn level world; the kerbs are drawn only.
#ifndef SAMPLELOCOMOTION_H
#define SAMPLELOCOMOTION_H

#include <cstdint>
#include <vector>

#include "fxworld.h"
#include "levelwriter.h"

namespace sample {

// Where the parts stand, for the checks of the running game.
extern const float kCourseZ;              // the course's own z 0 in the level
extern const float kHeroStart[3];         // the hero's start, facing +z
extern const float kCourseGround;         // the ground's height under the start
extern const float kCourseWallZ;          // the 20-high wall behind the start, facing +z
extern const float kLowPlatform[3];       // the middle of the 30-high platform's top
extern const float kHighPlatform[3];      // the middle of the 120-high platform's top
extern const float kInvisibleWallZ;       // across the corridor x −10..10
extern const float kCameraPole[3];        // the foot of the 1 × 1 pole the camera passes through, 40 high
extern const float kGunPad[3];            // the middle of a 60 × 60 floor far behind the wall, for a mounted gun
extern const float kSceneFloorY;          // the demo scene floor's height, which the ramp at the road's end reaches
extern const float kSceneFloorZ;          // where that floor begins (x −12..12)
extern const float kRoadHalfWidth;        // the road's, the ramp's and the landing's, all one width
extern const float kRoadZ[2];             // the course's z where the road leaves the course and where the ramp begins
// The landing at the scene floor's height, from the ramp's top: the road's
// width from kLandingZ[0], then from kLandingZ[1] that floor's (x −12..12)
// up to it.
extern const float kLandingZ[2];
// The first of the ground's two triangles among those AddLocomotionCourse
// adds (the navigation grid lists them).
extern const std::int32_t kCourseGroundTriangle;
// The first of the cover yard's two ground triangles among the same ones.
std::int32_t CoverYardGroundTriangle();
// The first of the boss's floor's two triangles among the same ones.
std::int32_t BossFloorTriangle();

// Adds the course's triangles to the sector and one surface word per
// triangle to words (type key in the low 16 bits, flags in the high 16).
void AddLocomotionCourse(rzfix::SectorFixture &sector, std::vector<std::int32_t> *words);

// Dirt and stone raise dust under the hero's steps: a "SurfaceList" giving
// both a step effect and an emitter that answers "FootStepParticles" (ids
// id and id + 1).
void AddStepDust(LevelWriter &level, std::int32_t id);
extern const std::int32_t kStepDustId;

// The drawn course as a sector of the level world: every face but the
// invisible walls', from both sides, prelit by its facing, with materials 0
// "sand", 1 "stone" and 2 "crate" (the pole), its checks 8 units wide.
rzfix::SectorFixture CourseSector();

} // namespace sample

#endif

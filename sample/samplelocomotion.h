// The hero's walking course in the sample level's collision world: ground
// round the hero's start, a wall behind it, two platforms to fall from, a
// ramp and its Stairs copy, a slope too steep to stand on, an invisible wall
// across a corridor, a pole the camera passes through and a pad that spares
// falls (see samplelocomotion.cpp for where each stands).
#ifndef SAMPLELOCOMOTION_H
#define SAMPLELOCOMOTION_H

#include <cstdint>
#include <vector>

#include "fxworld.h"

namespace sample {

// Where the parts stand, for the checks of the running game.
extern const float kCourseGround;         // the ground's height under the start
extern const float kLowPlatform[3];       // the middle of the 30-high platform's top
extern const float kHighPlatform[3];      // the middle of the 120-high platform's top
extern const float kInvisibleWallZ;       // across the corridor x −10..10

// Adds the course's triangles to the sector and one surface word per
// triangle to words (type key in the low 16 bits, flags in the high 16).
void AddLocomotionCourse(rzfix::SectorFixture &sector, std::vector<std::int32_t> *words);

} // namespace sample

#endif

// The cover yard beside the hero's walking course (x −220..−80, course z
// −250..80): a 20-high wall 40 long with a square corner at one end and a
// 60-degree one at the other, an 11-high block to crouch behind, an 8-high
// ledge too low to hide behind, a 20-high wall whose faces refuse cover, and
// a slab with a 0.6 gap across it, and an eight-sided pillar 20 high
// standing in a shadowed patch of ground. A place beyond the wall is kept
// free for an enemy's cover. Also the HUD's cover prompts of the game level.
#ifndef SAMPLECOVERCOURSE_H
#define SAMPLECOVERCOURSE_H

#include <cstdint>
#include <functional>

#include "levelwriter.h"
#include "plcore/bavector.h"

namespace sample {

// Where the yard's parts stand, in level coordinates (y the ground's).
extern const float kCoverWallFace;       // x of the wall's long face, which faces +x
extern const float kCoverWallZ[2];       // its ends: the 60-degree corner, then the square one
extern const float kCoverWallHeight;
extern const float kCoverBlockFace;      // x of the 11-high block's face, which faces +x
extern const float kCoverBlockZ[2];
extern const float kCoverBlockHeight;
extern const float kCoverLedge[3];       // the middle of the 8-high ledge's face, which faces +x
extern const float kCoverRefusingWall[3];  // the middle of the NoCover wall's face, which faces +x
extern const float kCoverGapZ;           // z of the middle of the slab's 0.6 gap
extern const float kCoverEnemyPlace[3];  // kept free for an enemy's cover beyond the wall, facing +x
extern const float kCoverPillar[3];      // the pillar's axis at half its height
extern const float kCoverPillarRadius;   // the circle the hero keeps to behind it, 3 off its sides
extern const float kCoverPillarHalfHeight;
extern const float kCoverShade[4];       // the shadowed patch round it: x0, x1, z0, z1

// One face of the yard: its corners in course coordinates (z measured from
// the course's own z 0), anticlockwise seen from the front; the surface
// type and the flags of the high half of its surface word; floor faces are
// drawn with the ground's material, the others with stone.
using CoverCourseFace = std::function<void(const RzV3d (&corners)[4], const char *type, std::int32_t flags,
                                           bool floor)>;

// Hands every face of the yard to add, the ground under it first.
void BuildCoverCourse(float ground, const CoverCourseFace &add);

// The pillar's "CylindricalCover" (id), which answers the hero's pillar
// search.
void AddCoverPillar(LevelWriter &level, std::int32_t id);

// The cover prompts of the game level: a "HudActionMessage" (id) with its
// prompt text (one line per hero event that offers a peek or a pop-up, and
// the button's prompt), near the bottom left of the screen.
void AddCoverPrompts(LevelWriter &level, std::int32_t id);

// The prompt text the widget reads.
extern const char *const kCoverPromptText;

} // namespace sample

#endif

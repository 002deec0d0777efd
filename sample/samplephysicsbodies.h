// Sample content of the glass, rope and physics tuning: the physics
// manager with its rope tuning, a generated glass pane and a rope that
// falls open from a coil when the level starts.
#ifndef SAMPLEPHYSICSBODIES_H
#define SAMPLEPHYSICSBODIES_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// Places the three entities with ids from firstId on (three of them). The
// textures are the level's "crate" and "stone" checks.
void AddPhysicsBodies(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif

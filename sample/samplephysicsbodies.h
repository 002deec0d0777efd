// Sample content of the glass and the rope: a generated glass pane and a
// rope hanging from its anchor (the level's physics manager steps them).
#ifndef SAMPLEPHYSICSBODIES_H
#define SAMPLEPHYSICSBODIES_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// Places the two entities with ids from firstId on (two of them). The
// textures are the level's "crate" and "stone" checks.
void AddPhysicsBodies(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif

// Sample content of the glass and the rope: a generated glass pane and a
// rope hanging from its anchor (the level's physics manager steps them).
#ifndef SAMPLEPHYSICSBODIES_H
#define SAMPLEPHYSICSBODIES_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// Where the health kit stands (level coordinates: the middle of its 2-unit
// box): beside the road up to the demo scene, before the end marker.
extern const float kHealthKitPosition[3];

// Places the glass pane, the rope, a respawning health kit and a pickup
// dropped in at level start (with the event tester that drops it), with ids
// firstId to firstId + 4, and a window of clump glass (firstId + 5). The
// textures are the level's "crate" and "stone" checks.
void AddPhysicsBodies(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif

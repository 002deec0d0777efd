// Combat pieces of the demo level: the weapon table tuning, the tracer and
// muzzle-flash colours, and a repeating explosion before the camera.
#ifndef SAMPLECOMBAT_H
#define SAMPLECOMBAT_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// Entities with ids firstId … firstId + 2.
void AddCombat(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif

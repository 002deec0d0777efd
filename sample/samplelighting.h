// Sample content of the light boxes, the ".blend" marking and the
// UV-animated materials: a translucent glow panel, a light box over a
// colour light by the crate, and a stripe panel whose texture scrolls.
#ifndef SAMPLELIGHTING_H
#define SAMPLELIGHTING_H

#include <cstdint>
#include <string>

#include "levelwriter.h"

namespace sample {

// Writes "glow.dff", "stripe.dff" and "stripe.png" into the scene folder
// (which exists). The glow panel's ".blend" mark needs the user-data
// plug-in in the writing engine, the stripe's UV transform the material
// effects. False when a file could not be written.
bool WriteLightingFiles(const std::string &sceneFolder);
// Loads the two panels from sceneFolderInLevel and places them, with a
// colour light, a light box over it and the stripe's CUVAnim; ids from
// firstId on (six of them).
void AddLightingScene(LevelWriter &level, std::int32_t firstId, const std::string &sceneFolderInLevel);

} // namespace sample

#endif

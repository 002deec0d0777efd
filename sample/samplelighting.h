// Sample content of the light boxes, the ".blend" marking and the
// UV-animated materials: a translucent glow panel, a light box over a
// colour light by the crate, and a stripe panel whose texture scrolls.
#ifndef SAMPLELIGHTING_H
#define SAMPLELIGHTING_H

#include <cstdint>
#include <string>

#include "bacamera.h"
#include "levelwriter.h"

namespace sample {

// A width × height panel facing −z, drawn from both sides, of one material,
// its corners prelit in one colour; textured with the named texture (null:
// none), marked ".blend" 1, given the UV transform effect.
struct PanelLook {
    float width;
    float height;
    RzRGBA prelit;
    const char *texture;
    bool blend;
    bool uvTransform;
};
// The panel as a clump chunk; empty when it could not be made.
Bytes PanelFile(const PanelLook &look);
// Writes the bytes to the file; false when nothing or not all was written.
bool WriteFileBytes(const std::string &path, const Bytes &bytes);

// The scene's glow panel: as big beside the hero as a notice board is
// beside a man.
inline constexpr float kGlowPanelWidth = 8.0f;
inline constexpr float kGlowPanelHeight = 6.0f;
// The warm lamp by the crate: a point light hanging higher than the hero
// stands over the scene's floor (y -4), its reach down to the floor.
inline constexpr float kCrateLampAt[3] = {0.0f, 16.0f, 10.0f};
inline constexpr float kCrateLampReach = 24.0f;

// Writes "glow.dff", "stripe.dff" and "stripe.png" into the scene folder
// (which exists). The glow panel's ".blend" mark needs the user-data
// plug-in in the writing engine, the stripe's UV transform the material
// effects. False when a file could not be written.
bool WriteLightingFiles(const std::string &sceneFolder);
// Loads the two panels from sceneFolderInLevel and places them, with a
// colour light, a light box over it and the stripe's CUVAnim; ids from
// firstId on (six of them). Without `stripe` the stripe panel and its
// CUVAnim are left out (the title's view, where the panel would stand
// alone on the wall under the menu, a white-red-white bar).
void AddLightingScene(LevelWriter &level, std::int32_t firstId, const std::string &sceneFolderInLevel,
                      bool stripe = true);

} // namespace sample

#endif

// Combat pieces of the demo level: the weapon table tuning, the tracer and
// muzzle-flash colours and textures, the bullet holes, and a repeating
// explosion before the camera with a lit wall that shows its light.
#ifndef SAMPLECOMBAT_H
#define SAMPLECOMBAT_H

#include <cstdint>
#include <string>

#include "bacamera.h"
#include "levelwriter.h"

struct RzPolyGeometry;

namespace sample {

// Where the repeating explosion goes off, before the camera right of the
// middle, in front of the back wall; and the middle of the lit wall facing
// it across the floor at the world's left end, level with the blast.
inline constexpr float kExplosionAt[3] = {-3.0f, -1.0f, 16.0f};
inline constexpr float kLitWallAt[3] = {11.8f, -1.5f, 16.0f};

// Entities with ids firstId … firstId + 5: the weapon tuning, the bullet
// colours, the repeating explosion, the surfaces that take holes, the
// hole manager with its two embedded models and a lit wall facing the
// explosion; and the tracer and
// muzzle-flash textures ("tracer.png", "mflash_01.png") written into the
// folder of the level's textures. False when a texture was not written.
bool AddCombat(LevelWriter &level, std::int32_t firstId, const std::string &textureDir);
// A closed geometry of one square, ±half in x and y at depth z, prelit in
// the colour (two triangles of one white material facing +z, and with
// `bothSides` two more facing −z); null on failure.
RzPolyGeometry *PrelitSquare(RzRGBA colour, float half, float z, bool bothSides = false);

} // namespace sample

#endif

// The animation part of the sample level: a two-bone skinned arm waving on
// an "animatable", the same arm blinking on a "CVisiAnimTest", a clump of
// named locators, a tetrahedron of collision proxies, the shadow settings
// with a downward light and the blob picture "shadow_small", and an
// animation catalogue of the arm's clip and tracks.
#ifndef SAMPLEANIMATION_H
#define SAMPLEANIMATION_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "levelwriter.h"

namespace sample {

// Where the pieces stand: on the floor, left of the main camera's view
// axis, in front of everything else there (x, y, z of each model's origin).
extern const float kArmPosition[3];
extern const float kBlinkPosition[3];
extern const float kLocatorPosition[3];
extern const float kProxyPosition[3];

// Writes "shadow_small.png" into the scene folder (path ending in '/') and
// adds the resources and entities (ids firstId … firstId + 6). False when a
// part could not be made.
bool AddAnimation(LevelWriter &level, std::int32_t firstId, const std::string &sceneFolder);

// The arm: a four-sided rod of two segments of 2 units up from its origin,
// open at its ends and drawn from both sides, skinned to the root bone
// (node id 0, a child of the clump's frame) and the elbow (node id 1, 2
// units up).
Bytes ArmClumpChunk();
// The arm's clip "ARM_wave" of 1 s: the elbow bends 60 degrees about z at
// half time and back.
Bytes ArmClipChunk();
// The "ANIM_CAT" resource bytes of named entries (engine chunks each): a
// chunk header, the 8-byte header, 56-byte entries and the data, each
// distinct body written once (later entries with equal bytes point at it).
Bytes AnimCatalogResource(const std::vector<std::pair<std::string, Bytes>> &entries);
// An "rzID_EXTENSION" chunk around a text (no NUL), as track files travel.
Bytes TrackTextChunk(const std::string &text);

} // namespace sample

#endif

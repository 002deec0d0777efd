// The physics part of the sample level: a collision world with surface
// words and collision trees, a navigation grid over it, and the entities
// that step bodies on it (see samplephysics.cpp).
#ifndef SAMPLEPHYSICS_H
#define SAMPLEPHYSICS_H

#include <cstdint>

#include "levelwriter.h"

struct RzPolyGeometry;
struct RzSurfaceMaterial;

namespace sample {

// Appends the collision world chunk and then the navigation grid chunk to
// the body of a level resource "TORVO_LEVEL". False when a part could not be
// made.
bool AppendPhysicsLevelChunks(Bytes &levelResource);
// The collision world chunk's body alone (a world read with the engine's
// world reader), for tests.
Bytes PhysicsCollisionWorldBody();
// FysxManager, SurfaceList, collWorld and the SimplexTest box, ids from
// firstId on.
void AddPhysicsEntities(LevelWriter &level, std::int32_t firstId);
// The 12 triangles of a box geometry whose 8 corners are numbered by their
// x, y, z bits (bit set: the high side), wound outwards, all of the material.
void SetBoxTriangles(RzPolyGeometry *box, RzSurfaceMaterial *material);
// The triangles of a quad geometry whose 4 corners run round it, all of the
// material: with 2 the quad's front (0, 1, 2 and 0, 2, 3), with 4 its back
// too, so that it shows from either side where back faces are culled.
void SetQuadTriangles(RzPolyGeometry *quad, int triangles, RzSurfaceMaterial *material);

} // namespace sample

#endif

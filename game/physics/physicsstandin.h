// Stand-in for the game's collision world, surface list and navigation grid
// until they exist, and for the resource types they will load: the
// collision world is only remembered, surfaces are not prepared, the
// navigation grid's bytes are skipped, and "rzID_TorvoGeo" and
// "rzID_EXTENSION" resources are accepted and their payload skipped.
#ifndef PHYSICSSTANDIN_H
#define PHYSICSSTANDIN_H

#include <cstdint>

struct RzBspWorld;
struct RzByteStream;
struct NavGrid;

// The world collision queries use; null when the level has none.
extern RzBspWorld *CollisionWorld;

// Prepares the surfaces of a collision world: nothing yet.
void SurfaceListApplyToWorld(RzBspWorld *world);
// Reads the navigation grid of size bytes over the collision world: skips
// them and gives null.
NavGrid *NavGridReadStream(RzByteStream *stream, RzBspWorld *collisionWorld, std::uint32_t size);
// Frees a grid of NavGridReadStream; null is ignored.
void NavGridFree(NavGrid *grid);
// Draws the bullet holes before the world sectors (none yet).
void RenderBulletHoles();

#endif

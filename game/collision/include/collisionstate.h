// The collision queries' state: the world they ask and the seam through
// which they ask it. One instance for the program, reached through
// Collision().
#ifndef COLLISIONSTATE_H
#define COLLISIONSTATE_H

#include <cstdint>

#include "fysxqueries.h"
#include "rzpcollis.h"
#include "vector3.h"

struct RzBspWorld;

// The world query every collision query goes through: RzpCollisWorldQuery
// in the game; tests put their own triangles behind it.
typedef RzBspWorld *(*CollWorldQueryFunc)(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                                          RzpCollisTriangleCallback callback, void *data);

struct CollisionState {
    // The world every collision query uses; MainWorld when null. Set by the
    // level's collision world chunk, the navigation grid reader and collWorld.
    RzBspWorld *CollisionWorld = nullptr;
    CollWorldQueryFunc worldQuery = RzpCollisWorldQuery;
};

// The one instance.
CollisionState &Collision();
// Level unload: the hit the line queries keep while they ask goes back to
// its start values, since it points at the level's sectors, triangle
// vertices and frames. The world stays with whoever set it; the seam stays.
void CollisionLevelReset();

#endif

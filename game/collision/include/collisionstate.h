// The collision queries' state: the world they ask, the seam through which
// they ask it, and CollLastHit, the record where the simple line queries
// leave their hit and the bodies narrow a shot's. Systems above physics
// read it through the queries' results (colllasthit.h), never by name. One
// instance for the program, reached through Collision().
#ifndef COLLISIONSTATE_H
#define COLLISIONSTATE_H

#include <cstdint>

#include "fysxqueries.h"
#include "rzpcollis.h"
#include "vector3.h"

struct RzBspSector;
struct RzBspWorld;
struct RzFrame;
class ShootableTarget;

struct CollLastHitRecord {
    // A world line callback copies the triangle it accepts into the first
    // four fields (its normal, its first corner, its index and vertex
    // pointers); storing the query's hit then puts the hit normal and hit
    // point in the first two.
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    Vector3 point = {0.0f, 0.0f, 0.0f};
    std::int32_t triangleIndex = -1;  // −1 none
    RzV3d *triangleVertices[3] = {nullptr, nullptr, nullptr};
    RzBspSector *sector = nullptr;
    float fraction = kFysxNoHit;     // kFysxNoHit = no hit
    std::int32_t hitPart = 0;        // proxy part of a shot's hit
    RzFrame *ownerFrame = nullptr;   // GetOwner of the hit body; null for world hits
    ShootableTarget *target = nullptr;  // the body that claimed a shot
    std::uint16_t surfaceType = 0;
    std::uint16_t surfaceFlags = 0;

    Vector3 &Normal() { return normal; }
    Vector3 &Point() { return point; }
};

// The world query every collision query goes through: RzpCollisWorldQuery
// in the game; tests put their own triangles behind it.
typedef RzBspWorld *(*CollWorldQueryFunc)(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                                          RzpCollisTriangleCallback callback, void *data);

struct CollisionState {
    // The world every collision query uses; MainWorld when null. Set by the
    // level's collision world chunk, the navigation grid reader and collWorld.
    RzBspWorld *CollisionWorld = nullptr;
    CollWorldQueryFunc worldQuery = RzpCollisWorldQuery;
    CollLastHitRecord CollLastHit;
};

// The one instance.
CollisionState &Collision();
// Level unload: the last hit goes back to its start values, since it points
// at the level's sectors, frames and targets. The world stays with whoever
// set it; the seam stays.
void CollisionLevelReset();

#endif

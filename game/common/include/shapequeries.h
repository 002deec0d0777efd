// The records of the sphere and box queries over the physics bodies: what the
// caller fills in and the triangles the bodies hand back. Plain data, so a
// system below physics (the shadow projector) can fill a box query and read
// its triangles through the world queries without naming physics.
#ifndef SHAPEQUERIES_H
#define SHAPEQUERIES_H

#include <cstdint>

#include "vector3.h"

// A triangle handed by a body to a sphere or box query callback.
struct FysxQueryTriangle {
    const Vector3 *vertices[3];
    const float *plane;  // normal x, y, z, distance
    std::uint16_t surfaceType;
    std::uint16_t surfaceFlags;
};

typedef bool (*FysxTriangleCallback)(const FysxQueryTriangle *triangle, void *context);

struct FysxSphereQuery {
    Vector3 centre;
    float radius;
    FysxTriangleCallback callback;  // false stops the query
    void *context;
    std::int32_t flags;
    std::uint32_t mask;
};

struct FysxBoxQuery {
    Vector3 min;
    Vector3 max;
    float radius;  // bounding radius about the middle, filled by the caller
    FysxTriangleCallback callback;
    void *context;
    std::int32_t flags;
    std::uint32_t mask;
};

#endif

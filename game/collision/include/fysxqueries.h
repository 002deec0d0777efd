// The query records of the collision system and the queries that combine
// the world, the static quadtree and the "ProxyClump" list.
#ifndef FYSXQUERIES_H
#define FYSXQUERIES_H

#include <cstdint>

#include "shothit.h"
#include "vector3.h"

class FysxObject;
struct RzBspSector;
struct RzV3d;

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

// "No hit" fraction (bits 0x4e932c06), the one a shot's hit uses too.
constexpr float kFysxNoHit = kShotNoHit;

enum : std::int32_t {
    FYSX_QUERY_FIRST_HIT = 0x01,
    FYSX_QUERY_PROXY_SPHERES = 0x02,
    FYSX_QUERY_WORLD = 0x04,
    FYSX_QUERY_STATIC = 0x08,
    FYSX_QUERY_PROXY_CLUMPS = 0x10,
    FYSX_QUERY_MOVING_PROXIES = 0x20,
};

struct FysxLineQuery {
    // The particle responses move the points through these; queries only
    // read them.
    Vector3 *start;
    Vector3 *end;
    std::int32_t flags;
    std::uint32_t mask;        // world triangles whose flags share a bit are ignored
    float verticalOffset;      // lowered onto both ends of a line that does not rise
    Vector3 hitPoint;
    float fraction;            // kFysxNoHit = no hit
    Vector3 hitNormal;
    std::uint16_t surfaceType;
    std::uint16_t surfaceFlags;
    FysxObject *hitObject;     // null for world hits
    std::int32_t moving;       // the hit came from a swept proxy

    // Sets the four inputs; offset 0, no hit, no object, surface 0.
    void Init(const Vector3 *from, const Vector3 *to, std::int32_t queryFlags, std::uint32_t exclusionMask);
    std::uint32_t SurfaceWord() const { return surfaceType | (static_cast<std::uint32_t>(surfaceFlags) << 16); }
};

// A stick between two particles swept from its other position (A) to now (B).
struct FysxThickLineQuery {
    Vector3 *a0, *a1;  // the stick at the other position buffer
    Vector3 *b0, *b1;  // the stick now
    std::int32_t flags;
    std::uint32_t mask;
    float verticalOffset;
    Vector3 contactPoint;
    Vector3 contactNormal;
    float contactParameter;  // kFysxNoHit at start
    std::uint16_t surfaceType;
    std::uint16_t surfaceFlags;
    FysxObject *hitObject;
    Vector3 frontNormal;
    Vector3 frontContact;
    float frontFraction;  // kFysxNoHit at start
    Vector3 backNormal;
    Vector3 backContact;
    float backValue;      // −kFysxNoHit at start
    RzBspSector *frontSector;
    RzBspSector *backSector;
    std::int32_t frontTriangle;
    std::int32_t backTriangle;

    // Sets the ends, flags, mask; offset 0 and the three "none" values.
    void Init(Vector3 *stickA0, Vector3 *stickA1, Vector3 *stickB0, Vector3 *stickB1, std::int32_t queryFlags,
              std::uint32_t exclusionMask);
};

// The OR of the "ProxyClump" list (flags 0x30), the quadtree (8) and the
// world (4); with flag 1 a body hit returns at once.
bool FysxQueryLine(FysxLineQuery *query);
// True at the first part with a contact: list, quadtree, world.
bool FysxQueryThickLine(FysxThickLineQuery *query);
// List then quadtree; false as soon as a body answered false. No world part.
bool FysxQuerySphere(FysxSphereQuery *query);
bool FysxQueryBox(FysxBoxQuery *query);

#endif

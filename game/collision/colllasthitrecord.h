// CollLastHit: the record where the collision core's simple line queries
// leave their hit before they answer, and the world query's line callback
// the triangle it accepts. It lives inside the core: the systems above ask
// the queries of colllasthit.h, which return their answer.
#ifndef COLLLASTHITRECORD_H
#define COLLLASTHITRECORD_H

#include <cstdint>

#include "fysxqueries.h"
#include "rzpcollis.h"
#include "vector3.h"

struct RzBspSector;
struct RzFrame;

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
    RzFrame *ownerFrame = nullptr;   // GetOwner of the hit body; null for world hits
    std::uint16_t surfaceType = 0;
    std::uint16_t surfaceFlags = 0;
};

// The one record.
CollLastHitRecord &CollLastHit();

// Triangle index −1, no hit, owner null, surface 0.
void CollResetLastHit();
// The query's normal, point, fraction and surface word; the owner of its
// hit object (null without one).
void CollStoreLastHit(const FysxLineQuery *query);
// World only, after a reset; 1 on a hit (stored).
int CollLineHitsWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// World and static bodies; no reset; stored on a hit.
int CollLineHitsScenery(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// World line from 15 above the point straight down to the bottom of the
// collision world's box; 1 when ground was found (written to out when given).
int CollProbeGround(const Vector3 *point, Vector3 *out);

#endif

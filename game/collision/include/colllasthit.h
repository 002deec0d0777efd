// The collision core's line queries that answer with their hit: whether a
// line is blocked, how far it reaches, the world or scenery it meets, a
// ground probe, and a bullet's starting hit. What a query met comes back
// as a value; the record the core keeps while it asks stays inside it.
#ifndef COLLLASTHIT_H
#define COLLLASTHIT_H

#include <cstdint>

#include "fysxqueries.h"
#include "shothit.h"
#include "vector3.h"

// First hit, world and static bodies; 1 when anything lies between the
// points.
int CollLineBlocked(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// Scenery test; on a hit the target is pulled back to it; 1 on a hit.
int CollClipLineToScenery(const Vector3 *start, Vector3 *target);
// A world line's answer: whether it hit, and on a hit the point, the
// triangle's normal and that surface's type and flags.
struct CollWorldHit {
    bool hit = false;
    Vector3 point = {0.0f, 0.0f, 0.0f};
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    std::uint16_t surfaceType = 0;
    std::uint16_t surfaceFlags = 0;
};
// The world alone between the points, triangles whose surface flags share
// a bit with mask passed over.
CollWorldHit CollWorldLineHit(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// The world from 15 above the point straight down to the bottom of the
// collision world's box.
CollWorldHit CollGroundHit(const Vector3 *point);
// A scenery line's answer: the fraction along it (kFysxNoHit: nothing
// met); on a hit the point, the normal and the surface's type and flags;
// the index of the world triangle the line met (−1: none).
struct CollSceneryHit {
    float fraction = kFysxNoHit;
    Vector3 point = {0.0f, 0.0f, 0.0f};
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    std::int32_t triangleIndex = -1;
    std::uint16_t surfaceType = 0;
    std::uint16_t surfaceFlags = 0;
};
// World and static bodies between the points, triangles whose surface flags
// share a bit with mask passed over; no earlier query's hit carries over.
CollSceneryHit CollSceneryLineHit(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// The world alone between the points as a bullet's starting hit (no target,
// no part; a miss has fraction kFysxNoHit).
ShotHit CollShotLineWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// The hit of a body line query the caller ran (normal, point, fraction,
// surface, the owner of its hit object), on top of base (part, target and
// near miss kept).
ShotHit CollShotHitOfQuery(const FysxLineQuery *query, const ShotHit &base);

#endif

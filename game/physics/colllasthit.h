// CollLastHit: the one record where the simple line queries leave their
// hit for the hero, the enemies, the bullets, the HUD and the effects.
#ifndef COLLLASTHIT_H
#define COLLLASTHIT_H

#include <cstdint>

#include "rzpcollis.h"
#include "vector3.h"

struct RzBspSector;
struct RzFrame;
struct FysxLineQuery;

struct CollLastHitRecord {
    // A world line callback copies the triangle it accepts into the first
    // four fields (its normal, its first corner, its index and vertex
    // pointers); storing the query's hit then puts the hit normal and hit
    // point in the first two.
    Vector3 normal;
    Vector3 point;
    std::int32_t triangleIndex;  // −1 none
    RzV3d *triangleVertices[3];
    RzBspSector *sector;
    float fraction;          // kFysxNoHit = no hit
    std::int32_t hitPart;    // proxy part, written by bullet tests
    RzFrame *ownerFrame;     // GetOwner of the hit body; null for world hits
    void *target;            // written by bullet receivers
    std::uint16_t surfaceType;
    std::uint16_t surfaceFlags;

    Vector3 &Normal() { return normal; }
    Vector3 &Point() { return point; }
};

extern CollLastHitRecord CollLastHit;

// Triangle index −1, no hit, part, owner and target null, surface 0.
void CollResetLastHit();
// The query's normal, point, fraction and surface word; the owner of its
// hit object (null without one).
void CollStoreLastHit(const FysxLineQuery *query);
// World only, after a reset; 1 on a hit (stored).
int CollLineHitsWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// World and static bodies; no reset; stored on a hit.
int CollLineHitsScenery(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// First hit, world and static bodies; no reset; 1 when anything lies
// between the points.
int CollLineBlocked(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// Scenery test; on a hit the target is pulled back to it; 1 on a hit.
int CollClipLineToScenery(const Vector3 *start, Vector3 *target);
// World line from 15 above the point straight down to the bottom of the
// collision world's box; 1 when ground was found (written to out when given).
int CollProbeGround(const Vector3 *point, Vector3 *out);

#endif

// The operations on CollLastHit, the record of the collision state
// (collisionstate.h) where the simple line queries leave their hit.
#ifndef COLLLASTHIT_H
#define COLLLASTHIT_H

#include <cstdint>

#include "collisionstate.h"
#include "shothit.h"
#include "vector3.h"

struct FysxLineQuery;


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
// A world line's answer: whether it hit, the point it hit and that
// surface's flags.
struct CollWorldHit {
    bool hit = false;
    Vector3 point = {0.0f, 0.0f, 0.0f};
    std::uint16_t surfaceFlags = 0;
};
// CollLineHitsWorld, its hit returned.
CollWorldHit CollWorldLineHit(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// CollProbeGround, the ground's point and surface returned.
CollWorldHit CollGroundHit(const Vector3 *point);
// A scenery line after a reset, the record it leaves returned (a miss has
// fraction kFysxNoHit).
CollLastHitRecord CollSceneryLineRecord(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// The shot's view of the record: normal, point, fraction, part, owner,
// target and surface; no near miss.
ShotHit CollLastHitAsShot();
// Puts a shot's hit into the record (the fields CollLastHitAsShot reads),
// so that the bodies' tests, which narrow the record, go on from it.
void CollLastHitFromShot(const ShotHit &hit);
// A world line (CollLineHitsWorld) returned as a shot's starting hit.
ShotHit CollShotLineWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
// The hit of a body line query the caller ran (normal, point, fraction,
// surface, the owner of its hit object), on top of base (part, target and
// near miss kept).
ShotHit CollShotHitOfQuery(const FysxLineQuery *query, const ShotHit &base);
// World line from 15 above the point straight down to the bottom of the
// collision world's box; 1 when ground was found (written to out when given).
int CollProbeGround(const Vector3 *point, Vector3 *out);

#endif

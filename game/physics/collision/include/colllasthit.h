// The operations on CollLastHit, the record of the collision state
// (collisionstate.h) where the simple line queries leave their hit.
#ifndef COLLLASTHIT_H
#define COLLLASTHIT_H

#include <cstdint>

#include "collisionstate.h"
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
// World line from 15 above the point straight down to the bottom of the
// collision world's box; 1 when ground was found (written to out when given).
int CollProbeGround(const Vector3 *point, Vector3 *out);

#endif

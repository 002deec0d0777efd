// Cover behind a pillar: the pillar a level object offers, the search that
// asks the level for one in front of the hero, whether the hero can stand,
// crouch or pop up behind it, and the move that keeps him on its circle.
// The level's "CylindricalCover" markers answer no search, so in the game
// these run only when some object answers (tests bring their own).
#ifndef PILLARCOVER_H
#define PILLARCOVER_H

#include <cstdint>

#include "vector3.h"

class hero;
struct CoverProbeParams;

// A pillar as the hero's cover reads it: the centre of its axis, its radius
// and half its height.
struct CoverPillar {
    Vector3 centre;
    float radius;
    float halfHeight;
};

// The data of "iMsgSearchCylindricalCover". An answering pillar that lies
// in the cone about direction (cosCone: the cosine of its half angle) nearer
// than bestDistance lowers bestDistance and stores its record in *result.
struct PillarSearchRecord {
    Vector3 origin;
    Vector3 direction;  // horizontal, unit
    float cosCone;
    float bestDistance;
    const CoverPillar **result;
};

// Asks for a pillar within range of p in the cone of half angle coneAngle
// about yaw; the one found goes to h.pillar. True when one answered nearer
// than range (h.pillar untouched otherwise).
bool PillarSearch(hero &h, const Vector3 &p, float yaw, float range, float coneAngle);

// Whether the pillar hides a standing (crouching) hero at p: its top high
// enough above his feet and its centre not too far above them. False
// without a pillar.
bool PillarFitsStand(const CoverPillar *pillar, const Vector3 &p);
bool PillarFitsCrouch(const CoverPillar *pillar, const Vector3 &p);
// Whether the crouching hero at p can rise to shoot over the pillar looking
// along yaw: its top at most 13 above his feet and nothing higher in front.
bool PillarPopUpFits(const CoverPillar *pillar, const Vector3 &p, float yaw);
// Which way q lies from the pillar's axis, level and of length 1 (the
// difference itself when q lies on the axis).
Vector3 PillarDirectionTo(const CoverPillar &pillar, const Vector3 &q);

// Moves the hero in pillar cover: kept in the world, turned to face the
// axis and eased onto the pillar's circle while the row moves him, and set
// on the ground. Without a pillar he only moves and settles. The new drop.
float PillarOrbitMove(hero &h, const CoverProbeParams &params);

#endif

// Bullet holes: a ring of 64 hole decals (a hole model and a broken-surface
// model each, laid flat on the surface, turned about its normal, sized to the
// flat room found around the hit). The 65th reuses the oldest; a hit
// within 1.5 units of a hole widens it instead. New holes and widenings send
// "wallParts" (stone) or "plasterWallParts" (other surfaces) with {point,
// normal}. The ring is built and destroyed by "holeManager".
#ifndef BULLETHOLE_H
#define BULLETHOLE_H

#include <cstdint>

#include "vector3.h"

struct RzClumpModel;
struct RzFrame;

enum : std::int32_t { BULLET_HOLE_COUNT = 64, SURFACE_TYPE_STONE = 1 };

struct BulletHole {
    // Places the hole at Q on the surface of normal N with the scales (each
    // clamped to the maximum scale) and the turn about N; both models' frames
    // get the matrix.
    static void Place(BulletHole *hole, const Vector3 *position, const Vector3 *normal, float widthScale,
                      float heightScale, float angle);

    Vector3 position;
    float widthScale;
    float heightScale;
    float maxScale;
    RzClumpModel *holeModel;     // owned by the ring
    RzClumpModel *surfaceModel;  // owned by the ring
    std::int32_t active;
    float angle;
};

// The line test of the size search: true when the segment from a to b meets
// the scenery.
using BulletHoleSceneryTest = bool (*)(const Vector3 *a, const Vector3 *b);

// Adds a hole for a hit at P on the surface of normal N and type k, or
// widens the hole near P; nothing while the ring is not built.
void BulletHoleAdd(const Vector3 *point, const Vector3 *normal, std::int32_t surfaceType);
// Draws every active hole (vertex alpha on meanwhile).
void RenderBulletHoles();
// Reclassifies a child frame's matrix with the holes' tolerances; returns it.
RzFrame *BulletHoleClassifyChild(RzFrame *child, void *tolerances);

// Builds the ring from copies of the two resources; false (nothing built)
// when either is null or a copy cannot be made. Does nothing when built.
bool BulletHoleRingBuild(RzClumpModel *hole, RzClumpModel *surface);
// Destroys the ring's models; the next index stays.
void BulletHoleRingDestroy();
// The level is going: destroys the ring's models if they are still there
// and starts the ring over from its first record.
void BulletHoleRingReset();
bool BulletHoleRingIsBuilt();
// The records and the next index (tests, drawing).
BulletHole *BulletHoleRecords();
std::int32_t BulletHoleNextIndex();
// The line test of the size search; null restores the world's.
void BulletHoleSetSceneryTest(BulletHoleSceneryTest test);

#endif

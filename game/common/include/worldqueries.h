// What presentation asks of the collision world and the physics bodies,
// which sit above it: physics registers the answers, presentation calls the
// functions below and never names physics.
#ifndef WORLDQUERIES_H
#define WORLDQUERIES_H

#include <cstdint>

#include "vector3.h"

struct FysxBoxQuery;
struct RzBspSector;
struct RzBspWorld;
struct RzpCollisTriangle;
struct RzpIntersectPrimitive;

// A world triangle met by a query; returns the triangle to go on, null to stop.
using WorldTriangleCallback = RzpCollisTriangle *(*)(RzpIntersectPrimitive *primitive, RzBspSector *sector,
                                                     RzpCollisTriangle *triangle, float distance, void *data);

struct WorldQueries {
    // Non-zero when the segment hits the world or a body the mask lets in.
    int (*lineBlocked)(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
    // The level's collision world (null: none).
    RzBspWorld *(*collisionWorld)();
    // Calls back for each triangle of the world the primitive meets.
    void (*worldTriangles)(RzBspWorld *world, RzpIntersectPrimitive *primitive, WorldTriangleCallback callback,
                           void *data);
    // The surface word of a world triangle; false when it has none.
    bool (*triangleSurface)(const RzBspSector *sector, const RzpCollisTriangle *triangle, std::uint32_t *word);
    // Calls back for the triangles of the bodies in the box (physics' box query).
    bool (*bodiesInBox)(FysxBoxQuery *query);
    // The physics steps of the current tick.
    int (*stepCount)();
};

// Registers the record, kept by pointer until another one (or null, which
// takes it back) is registered.
void SetWorldQueries(const WorldQueries *queries);

// The registered answers; with none registered (or an empty slot): not
// blocked, no world, no triangles, no surface, no bodies, no steps.
int WorldLineBlocked(const Vector3 *start, const Vector3 *end, std::uint32_t mask);
RzBspWorld *WorldCollisionWorld();
void WorldQueryTriangles(RzBspWorld *world, RzpIntersectPrimitive *primitive, WorldTriangleCallback callback,
                         void *data);
bool WorldTriangleSurface(const RzBspSector *sector, const RzpCollisTriangle *triangle, std::uint32_t *word);
bool WorldQueryBodiesInBox(FysxBoxQuery *query);
int WorldPhysicsStepCount();

#endif

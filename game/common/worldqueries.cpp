/*
 * Passes questions about the world to a registered table of functions, so callers need no direct
 * link to what answers them. A missing table or a null entry gives a neutral answer: zero, null,
 * false or no call at all.
 */
#include "worldqueries.h"

namespace {
const WorldQueries *registeredWorldQueries = nullptr;
} // namespace

// The table is not copied and must stay alive while registered; null brings back the neutral
// answers.
void SetWorldQueries(const WorldQueries *queries) { registeredWorldQueries = queries; }

int WorldLineBlocked(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    const WorldQueries *q = registeredWorldQueries;
    return q && q->lineBlocked ? q->lineBlocked(start, end, mask) : 0;
}

RzBspWorld *WorldCollisionWorld() {
    const WorldQueries *q = registeredWorldQueries;
    return q && q->collisionWorld ? q->collisionWorld() : nullptr;
}

// With nothing registered the callback is not run from here, so callers must set up their result
// in data beforehand.
void WorldQueryTriangles(RzBspWorld *world, RzpIntersectPrimitive *primitive, WorldTriangleCallback callback,
                         void *data) {
    const WorldQueries *q = registeredWorldQueries;
    if (q && q->worldTriangles) {
        q->worldTriangles(world, primitive, callback, data);
    }
}

// When false comes from the fallback, *word has not been written.
bool WorldTriangleSurface(const RzBspSector *sector, const RzpCollisTriangle *triangle, std::uint32_t *word) {
    const WorldQueries *q = registeredWorldQueries;
    return q && q->triangleSurface ? q->triangleSurface(sector, triangle, word) : false;
}

bool WorldQueryBodiesInBox(FysxBoxQuery *query) {
    const WorldQueries *q = registeredWorldQueries;
    return q && q->bodiesInBox ? q->bodiesInBox(query) : false;
}

int WorldPhysicsStepCount() {
    const WorldQueries *q = registeredWorldQueries;
    return q && q->stepCount ? q->stepCount() : 0;
}

// Physics answers presentation's questions about the world and the bodies
// through the common record.
#include "worldqueries.h"

#include "collisionstate.h"
#include "collisionworld.h"
#include "colllasthit.h"
#include "fysxqueries.h"
#include "fysxstate.h"
#include "surfacelist.h"

namespace {

void QueryWorldTriangles(RzBspWorld *world, RzpIntersectPrimitive *primitive, WorldTriangleCallback callback,
                         void *data) {
    Collision().worldQuery(world, primitive, callback, data);
}

int PhysicsStepCount() { return Fysx().FysxStepCount; }

const WorldQueries physicsWorldQueries = {CollLineBlocked,  CollGetWorld,  QueryWorldTriangles,
                                          SurfaceList::GetTriangleSurface, FysxQueryBox, PhysicsStepCount};

// The game links physics whole, so the answers are in place before a level
// loads.
const struct WorldQueriesRegistration {
    WorldQueriesRegistration() { SetWorldQueries(&physicsWorldQueries); }
} worldQueriesRegistration;

} // namespace

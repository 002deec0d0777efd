// The collision response of a particle that hit the world.
#include <gtest/gtest.h>

#include "fakecollisionworld.h"
#include "fysxqueries.h"
#include "particleresponse.h"

namespace {

TEST(ParticleResponseTest, ABounceAtTheStartIsLimited) {
    physicstest::FakeCollisionWorld world;
    world.AddFloor(0.0f, 100.0f);
    Vector3 previous = {0, 0, 0};
    Vector3 current = {0, -1, 0};
    FysxLineQuery query;
    query.Init(&previous, &current, FYSX_QUERY_WORLD, 0);
    query.hitNormal = {0, 1, 0};
    query.fraction = 0.0f;  // hit at the very start; bounce 0.35 would give 1.37
    FysxParticleRespond(&query, 0, true);
    EXPECT_NEAR(current.y, -1.0f + 0.99999f, 1e-6f);
}

} // namespace

// The engine's own world query on the generated collision world: the same
// answers as against the replaceable world, and the generated grid finds
// its cells over it. Portable; also run under Wine on the Windows build.
#include <gtest/gtest.h>

#include "babinwor.h"
#include "baworld.h"
#include "collisionworld.h"
#include "colllasthit.h"
#include "colllasthitrecord.h"
#include "fysxqueries.h"
#include "fwtestfixture.h"
#include "navgrid.h"
#include "plcore/bastream.h"
#include "rzpcollis.h"
#include "rzpusrdat.h"
#include "samplephysics.h"
#include "surfacelist.h"

namespace {

class GeneratedWorldTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpCollisAttach());
        ASSERT_TRUE(RzpUserDataAttach());
    }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        // The body is written outside the engine's reader: it is read here
        // exactly as the level resource reads its collision world chunk.
        const sample::Bytes body = sample::PhysicsCollisionWorldBody();
        ASSERT_FALSE(body.empty());
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(body.data()), static_cast<RzUInt32>(body.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        ASSERT_NE(stream, nullptr);
        world = RzBspWorldChunkReadBody(stream, static_cast<RzUInt32>(body.size()));
        RzByteStreamClose(stream, nullptr);
        ASSERT_NE(world, nullptr);
        ASSERT_TRUE(SurfaceList::ApplyToWorld(world));
        Collision().CollisionWorld = world;
    }
    void TearDown() override {
        Collision().CollisionWorld = nullptr;
        RzBspWorldDelete(world);
        fwtest::FrameworkTest::TearDown();
    }
    RzBspWorld *world = nullptr;
};

TEST_F(GeneratedWorldTest, TheEngineQueryAgrees) {
    const Vector3 above = {0, 6, 12};
    const Vector3 below = {0, -14, 12};
    ASSERT_EQ(CollLineHitsWorld(&above, &below, 0), 1);
    EXPECT_NEAR(CollLastHit().fraction, 0.5f, 1e-5f);
    EXPECT_NEAR(CollLastHit().normal.y, 1.0f, 1e-5f);
    EXPECT_EQ(CollLastHit().surfaceType, 1);  // stone
    EXPECT_EQ(CollLastHit().surfaceFlags, 0);

    const Vector3 eye = {0, 0, 0};
    const Vector3 far = {0, 0, 40};
    ASSERT_EQ(CollLineHitsWorld(&eye, &far, 0), 1);
    EXPECT_NEAR(CollLastHit().fraction, 0.5f, 1e-5f);
    EXPECT_EQ(CollLastHit().surfaceType, 2);  // metal
    EXPECT_EQ(CollLastHit().surfaceFlags, 1);  // NoShoot
    EXPECT_EQ(CollLineHitsWorld(&eye, &far, SURFACE_NO_SHOOT), 0);

    // Half a unit over the wall's top: lowered by 1 a level line meets it,
    // a rising one is not lowered and passes.
    const Vector3 over = {0, 8.5f, 0};
    const Vector3 level = {0, 8.5f, 40};
    const Vector3 rising = {0, 9.5f, 40};
    for (const Vector3 *end : {&level, &rising}) {
        FysxLineQuery query;
        query.Init(&over, end, FYSX_QUERY_WORLD, 0);
        query.verticalOffset = 1.0f;
        EXPECT_EQ(FysxQueryLine(&query), end == &level);
    }

    Vector3 centre = {2, -2, 12};
    Vector3 velocity = {0, 0, 0};
    const Vector3 *moved = CollSphereSlide(&centre, &velocity, 3.0f);
    EXPECT_NEAR(moved->x, 0.0f, 1e-5f);
    EXPECT_NEAR(moved->y, 1.0f, 1e-5f);
    EXPECT_NEAR(moved->z, 0.0f, 1e-5f);
}

} // namespace

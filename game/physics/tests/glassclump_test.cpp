// Clump glass: the shards of a model's triangles, bullets that break it and
// fly on, and the nearest shard answering a line query.
#include <gtest/gtest.h>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "basync.h"
#include "baworld.h"
#include "bulletmessage.h"
#include "colllasthit.h"
#include "fwtestfixture.h"
#include "fysxqueries.h"
#include "gameutilities.h"
#include "glassclumpbody.h"

namespace {

// Each test gets its own square model. The glass bodies are locals of the tests and so are gone
// before TearDown destroys the model they were attached to.
class GlassClumpTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        clump_ = Square();
        ASSERT_NE(clump_, nullptr);
    }
    void TearDown() override {
        DestroyClumpInWorld(clump_);
        fwtest::FrameworkTest::TearDown();
    }
    // A 20 × 20 square of two triangles in the plane z = 0.
    static RzClumpModel *Square() {
        RzPolyGeometry *geometry = RzPolyGeometryNew(4, 2, 0);
        RzClumpModel *clump = RzClumpModelNew();
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzFrame *frame = RzFrameNew();
        // A failed allocation ends in nullptr, which SetUp's assertion turns into a test failure.
        if (!geometry || !clump || !atomic || !frame) {
            return nullptr;
        }
        const RzV3d corners[4] = {{-10.0f, -10.0f, 0.0f}, {10.0f, -10.0f, 0.0f}, {10.0f, 10.0f, 0.0f},
                                  {-10.0f, 10.0f, 0.0f}};
        for (int i = 0; i < 4; ++i) {
            geometry->morphTargets[0].positions[i] = corners[i];
        }
        // The triangles share the diagonal from corner 0 to corner 2. Both run anticlockwise seen
        // from +z, which gives the normal of +1 in z checked below. Triangle 0 is the half where x
        // > y, triangle 1 the half where y > x.
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[1], 0, 2, 3);
        RzMorphShapeComputeSphere(&geometry->morphTargets[0], &geometry->morphTargets[0].sphere);
        RzPolyGeometryCloseEdit(geometry);
        RzClumpModelSetFrame(clump, frame);
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzClumpModelAddAtomic(clump, atomic);
        // The atomic keeps the geometry in use from here on; this gives up just the reference held
        // by this function.
        RzPolyGeometryRelease(geometry);
        RzFrameSyncDirty();
        return clump;
    }
    RzClumpModel *clump_ = nullptr;
};

TEST_F(GlassClumpTest, ShardsAreTheModelsTriangles) {
    GlassClumpBody body;
    ASSERT_TRUE(body.Attach(clump_, clump_));
    ASSERT_EQ(body.Shards().count, 2u);
    EXPECT_EQ(body.Shards().flags[0], GLASS_SHARD_HIDDEN);
    EXPECT_EQ(body.Shards().flags[1], GLASS_SHARD_HIDDEN);
    EXPECT_EQ(body.state, 2);
    EXPECT_GT(body.bounds.radius, 0.0f);
    EXPECT_FLOAT_EQ(body.Shards().shards[0].normal.z, 1.0f);
    // A model without an atomic gives no shards.
    GlassClumpBody empty;
    RzClumpModel *bare = RzClumpModelNew();
    // The shards come from the second argument: the first model has triangles, yet the result is
    // empty.
    EXPECT_FALSE(empty.Attach(clump_, bare));
    EXPECT_EQ(empty.Shards().count, 0u);
    DestroyClumpInWorld(bare);
}

TEST_F(GlassClumpTest, LineQueryMeetsTheCrossedShard) {
    GlassClumpBody body;
    ASSERT_TRUE(body.Attach(clump_, clump_));
    // At x = -5, y = 5 the line crosses triangle 1. Going from z = 4 to z = -4 it meets the plane
    // z = 0 halfway, hence the fraction of 0.5.
    Vector3 a = {-5.0f, 5.0f, 4.0f}, b = {-5.0f, 5.0f, -4.0f};
    FysxLineQuery line;
    line.Init(&a, &b, FYSX_QUERY_STATIC, 0);
    ASSERT_TRUE(body.TestLine(&line));
    EXPECT_FLOAT_EQ(line.fraction, 0.5f);
    EXPECT_EQ(line.SurfaceWord(), kGlassSurface);
    EXPECT_FLOAT_EQ(line.hitNormal.z, 1.0f);
    // Same points and kind; the last argument alone makes the query pass the glass by.
    line.Init(&a, &b, FYSX_QUERY_STATIC, 0x4000);
    EXPECT_FALSE(body.TestLine(&line));
}

// The bullet knocks out the shards near where it crosses (flag 5), claims
// nothing and leaves the last hit as it was.
TEST_F(GlassClumpTest, BulletPassesThroughAndBreaksIt) {
    GlassClumpBody body;
    ASSERT_TRUE(body.Attach(clump_, clump_));
    BulletMessage ray = {};
    // At x = 2, y = -3 the ray goes through triangle 0, so that is the shard whose flag is
    // checked.
    ray.start = {2.0f, -3.0f, 10.0f};
    ray.end = {2.0f, -3.0f, -10.0f};
    ray.kind = BULLET_KIND_RAY;
    ray.live = 1;
    CollResetLastHit();
    // Made-up values that the crossing can't produce: it lies at fraction 0.5 and z = 0, so a
    // write to the last hit would show as a change from 0.8 and 3.
    CollLastHit.fraction = 0.8f;
    CollLastHit.Point() = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(body.TestBulletMessage(&ray), 0);
    EXPECT_TRUE(body.Shards().broken);
    EXPECT_EQ(body.Shards().flags[0], GLASS_SHARD_KNOCKED_OUT);
    EXPECT_FLOAT_EQ(CollLastHit.fraction, 0.8f);
    EXPECT_FLOAT_EQ(CollLastHit.Point().z, 3.0f);
    EXPECT_EQ(CollLastHit.target, nullptr);
    // Whole again on a rebuild.
    ASSERT_TRUE(body.Build());
    EXPECT_FALSE(body.Shards().broken);
    EXPECT_EQ(body.Shards().flags[0], GLASS_SHARD_HIDDEN);
}

} // namespace

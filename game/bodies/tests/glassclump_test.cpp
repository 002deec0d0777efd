// Clump glass: the shards of a model's triangles, bullets that break it and
// fly on, and the nearest shard answering a line query.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "basync.h"
#include "baworld.h"
#include "bulletmessage.h"
#include "fwtestfixture.h"
#include "fysxqueries.h"
#include "gameutilities.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "glassclump.h"
#include "glassclumpbody.h"
#include "resourcelist.h"

namespace {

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
    // A 20 × 20 square of two triangles in the plane z = 0 (only the first
    // when triangles is 1).
    static RzClumpModel *Square(int triangles = 2) {
        RzPolyGeometry *geometry = RzPolyGeometryNew(4, triangles, 0);
        RzClumpModel *clump = RzClumpModelNew();
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzFrame *frame = RzFrameNew();
        if (!geometry || !clump || !atomic || !frame) {
            return nullptr;
        }
        const RzV3d corners[4] = {{-10.0f, -10.0f, 0.0f}, {10.0f, -10.0f, 0.0f}, {10.0f, 10.0f, 0.0f},
                                  {-10.0f, 10.0f, 0.0f}};
        for (int i = 0; i < 4; ++i) {
            geometry->morphTargets[0].positions[i] = corners[i];
        }
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
        if (triangles > 1) {
            RzPolyTriangleSetCorners(geometry, &geometry->triangles[1], 0, 2, 3);
        }
        RzMorphShapeComputeSphere(&geometry->morphTargets[0], &geometry->morphTargets[0].sphere);
        RzPolyGeometryCloseEdit(geometry);
        RzClumpModelSetFrame(clump, frame);
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzClumpModelAddAtomic(clump, atomic);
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
    EXPECT_FALSE(empty.Attach(clump_, bare));
    EXPECT_EQ(empty.Shards().count, 0u);
    DestroyClumpInWorld(bare);
}

TEST_F(GlassClumpTest, LineQueryMeetsTheCrossedShard) {
    GlassClumpBody body;
    ASSERT_TRUE(body.Attach(clump_, clump_));
    Vector3 a = {-5.0f, 5.0f, 4.0f}, b = {-5.0f, 5.0f, -4.0f};
    FysxLineQuery line;
    line.Init(&a, &b, FYSX_QUERY_STATIC, 0);
    ASSERT_TRUE(body.TestLine(&line));
    EXPECT_FLOAT_EQ(line.fraction, 0.5f);
    EXPECT_EQ(line.SurfaceWord(), kGlassSurface);
    EXPECT_FLOAT_EQ(line.hitNormal.z, 1.0f);
    line.Init(&a, &b, FYSX_QUERY_STATIC, 0x4000);
    EXPECT_FALSE(body.TestLine(&line));
}

// The bullet knocks out the shards near where it crosses (flag 5), claims
// nothing and leaves the nearest hit as it was.
TEST_F(GlassClumpTest, BulletPassesThroughAndBreaksIt) {
    GlassClumpBody body;
    ASSERT_TRUE(body.Attach(clump_, clump_));
    BulletMessage ray = {};
    ray.start = {2.0f, -3.0f, 10.0f};
    ray.end = {2.0f, -3.0f, -10.0f};
    ray.kind = BULLET_KIND_RAY;
    ray.live = 1;
    ShotHit beyond;
    beyond.fraction = 0.8f;
    beyond.point = {1.0f, 2.0f, 3.0f};
    const ShotHit after = body.AnswerBulletRay(ray, beyond);
    EXPECT_TRUE(body.Shards().broken);
    EXPECT_EQ(body.Shards().flags[0], GLASS_SHARD_KNOCKED_OUT);
    EXPECT_FLOAT_EQ(after.fraction, 0.8f);
    EXPECT_FLOAT_EQ(after.point.z, 3.0f);
    EXPECT_EQ(after.target, nullptr);
    // Whole again on a rebuild.
    ASSERT_TRUE(body.Build());
    EXPECT_FALSE(body.Shards().broken);
    EXPECT_EQ(body.Shards().flags[0], GLASS_SHARD_HIDDEN);
}

// Of two attached clumps the first is the glass drawn, the second the shard
// model.
TEST_F(GlassClumpTest, SecondAttachedClumpGivesTheShards) {
    RzClumpModel *shards = Square(1);
    ASSERT_NE(shards, nullptr);
    CResourceEntry *first = AddResource("window", "window", "rzID_CLUMP", clump_, 0);
    CResourceEntry *second = AddResource("window-shards", "window-shards", "rzID_CLUMP", shards, 0);
    ASSERT_TRUE(first && second);
    fwtest::PacketBuilder b;
    b.Class("CSystemCommands").Text(0, "window").Text(0, "window-shards");
    b.Class("GlassClump").Int(0, 1);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    GlassClump *glass =
        static_cast<GlassClump *>(CEntityFactory::Create("GlassClump", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(glass, nullptr);
    EXPECT_NE(glass->Clump(), nullptr);
    EXPECT_NE(glass->Clump(), clump_);  // a copy of the first
    EXPECT_EQ(glass->Body().Shards().count, 1u);
    EXPECT_EQ(glass->Body().state, 2);
    delete glass;
    FreeAllResources();  // the entries only: added resources stay the test's
    DestroyClumpInWorld(shards);
}

} // namespace

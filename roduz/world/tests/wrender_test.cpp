// Drawing a world through a camera: the visible-sector walk over a long row
// of sectors, the once-per-begin rule for atomics, failing sectors, the
// render-frame counter and instancing a whole world. Sectors and atomics are
// drawn by recording pipelines.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "babinwor.h"
#include "baclump.h"
#include "baframe.h"
#include "basync.h"
#include "bageomet.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "rzwldids.h"
#include "pipe/p2/p2core.h"
#include "world_test_util.h"

namespace {

using rzfix::SectorFixture;
using rzfix::WorldFixture;
using rzfix::WorldNode;

// What the recording pipelines drew, and the objects whose drawing fails.
std::vector<void *> drawn;
std::set<void *> failing;
// World flags seen by each sector draw.
std::vector<RzUInt32> flagsAtDraw;

RzBool RecordDraw(RzRenderNode *, const RzRenderCallParams *params) {
    drawn.push_back(params->object);
    if (RzEngineInstance->curWorld) flagsAtDraw.push_back(RzEngineInstance->curWorld->flags);
    return failing.count(params->object) ? RZ_FALSE : RZ_TRUE;
}

RzRenderNodeDef recordDef = {"worldRecord.csl", RecordDraw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0};

RzRenderPipeline *RecordingPipeline() {
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    EXPECT_NE(pipeline, nullptr);
    EXPECT_NE(RzRenderPipelineOpenEdit(pipeline), nullptr);
    EXPECT_NE(RzRenderPipelineAppendNodes(pipeline, nullptr, &recordDef, nullptr), nullptr);
    EXPECT_NE(RzRenderPipelineCloseEdit(pipeline), nullptr);
    return pipeline;
}

std::vector<RzInt32> orderHints;
RzBool RecordOrderHint(void *, void *, RzInt32 n) {
    orderHints.push_back(n);
    return RZ_TRUE;
}

class RenderTest : public wtest::WorldTest {
protected:
    void SetUp() override {
        wtest::WorldTest::SetUp();
        drawn.clear();
        failing.clear();
        flagsAtDraw.clear();
        orderHints.clear();
        rztest::Driver().slotOverride[RZ_STD_HINT_RENDER_F2B] = RecordOrderHint;
        sectorPipeline = RecordingPipeline();
        atomicPipeline = RecordingPipeline();
        RzWorldPipeDataGet()->defaultSectorPipeline = sectorPipeline;
        RzWorldPipeDataGet()->defaultAtomicPipeline = atomicPipeline;
    }
    void TearDown() override {
        RzWorldPipeDataGet()->defaultSectorPipeline = nullptr;
        RzWorldPipeDataGet()->defaultAtomicPipeline = nullptr;
        RzRenderPipelineDelete(sectorPipeline);
        RzRenderPipelineDelete(atomicPipeline);
        rztest::Driver().slotOverride[RZ_STD_HINT_RENDER_F2B] = nullptr;
        wtest::WorldTest::TearDown();
    }
    RzRenderPipeline *sectorPipeline = nullptr;
    RzRenderPipeline *atomicPipeline = nullptr;
};

RzBspWorld *ReadWorld(const WorldFixture &fixture) {
    return static_cast<RzBspWorld *>(
        wtest::ReadChunk(rzfix::WorldChunk(fixture), rzID_WORLD, [](RzByteStream *s, RzUInt32 length) {
            return static_cast<void *>(RzBspWorldChunkReadBody(s, length));
        }));
}

// Sectors [lo, lo + 1) .. [hi - 1, hi) along x in a balanced tree; sector i
// gets the fixture make(i).
template <typename Make>
WorldNode Row(RzInt32 lo, RzInt32 hi, Make make) {
    if (hi - lo == 1) return rzfix::SectorNode(make(lo));
    const RzInt32 mid = (lo + hi) / 2;
    return rzfix::SplitNode(RZ_BSP_AXIS_X, static_cast<RzReal>(mid), Row(lo, mid, make), Row(mid, hi, make));
}

RzBoundBox RowBox(RzInt32 n) {
    RzBoundBox box;
    RzV3dSet(&box.maximum, static_cast<RzReal>(n), 1.0f, 1.0f);
    RzV3dSet(&box.minimum, 0.0f, -1.0f, -1.0f);
    return box;
}

// A camera at x on the axis looking along +x (or -x), 90 degrees wide
// unless narrowed, in the world.
struct TestCamera {
    RzCamera *camera;
    RzFrame *frame;
    TestCamera(RzBspWorld *world, RzReal x, RzReal farPlane, bool forward = true, RzReal window = 1.0f) {
        camera = RzCameraNew();
        frame = RzFrameNew();
        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        const RzReal s = forward ? 1.0f : -1.0f;
        RzV3dSet(&m.right, 0.0f, 0.0f, -s);
        RzV3dSet(&m.up, 0.0f, 1.0f, 0.0f);
        RzV3dSet(&m.at, s, 0.0f, 0.0f);
        RzV3dSet(&m.pos, x, 0.0f, 0.0f);
        RzAffineMatrixClassify(&m, nullptr);
        RzFrameApplyMatrix(frame, &m, RZ_COMBINE_REPLACE);
        RzFramedObjectAttach(&camera->object, frame);
        RzCameraSetFarDistance(camera, farPlane);
        const RzV2d extent = {window, window};
        RzCameraSetViewExtent(camera, &extent);
        RzBspWorldInsertCamera(world, camera);
    }
    ~TestCamera() {
        RzCameraDelete(camera);
        RzFrameDelete(frame);
    }
    // The region minimum x of each visible sector, in list order.
    std::vector<RzReal> Visible() const {
        std::vector<RzReal> xs;
        RzCameraEachVisibleSector(
            camera,
            [](RzBspSector *sector, void *data) {
                static_cast<std::vector<RzReal> *>(data)->push_back(sector->regionBox.minimum.x);
                return sector;
            },
            &xs);
        return xs;
    }
    void Sync() {
        RzFrameMarkDirty(frame);
        RzFrameSyncDirty();
    }
};

std::vector<RzReal> Range(RzInt32 from, RzInt32 to) {
    std::vector<RzReal> xs;
    const RzInt32 step = from <= to ? 1 : -1;
    for (RzInt32 i = from; i != to + step; i += step) xs.push_back(static_cast<RzReal>(i));
    return xs;
}

TEST_F(RenderTest, VisibleWalkOverAHundredAndTwentySectors) {
    const RzInt32 n = 120;
    WorldFixture fixture;
    fixture.root = Row(0, n, [](RzInt32) { return SectorFixture(); });
    fixture.box = RowBox(n);
    RzBspWorld *world = ReadWorld(fixture);
    ASSERT_NE(world, nullptr);

    // Back to front (the default): the far side of every split first.
    TestCamera eye(world, -1.0f, 200.0f);
    eye.Sync();
    EXPECT_EQ(eye.Visible(), Range(n - 1, 0));
    EXPECT_EQ(orderHints, std::vector<RzInt32>{0});

    world->sectorOrder = RZ_SECTOR_ORDER_FRONT_TO_BACK;
    eye.Sync();
    EXPECT_EQ(eye.Visible(), Range(0, n - 1));
    EXPECT_EQ(orderHints.back(), 1);

    // The far plane at x = 49.5 culls the rest of the row.
    RzCameraSetFarDistance(eye.camera, 50.5f);
    eye.Sync();
    EXPECT_EQ(eye.Visible(), Range(0, 49));

    // Looking away: nothing.
    TestCamera away(world, -1.0f, 200.0f, false);
    away.Sync();
    EXPECT_TRUE(away.Visible().empty());

    // A list that cannot grow past its first 50 entries keeps them.
    TestCamera short_(world, -1.0f, 200.0f);
    rztest::Allocator().failAt = rztest::Allocator().totalCalls + 1;
    short_.Sync();
    rztest::Allocator().failAt = -1;
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NO_MEMORY);
    EXPECT_EQ(short_.Visible(), Range(0, 49));

    // A camera in no world keeps an empty list.
    RzBspWorldWithdrawCamera(world, eye.camera);
    EXPECT_EQ(RzCameraVisibleSectorCount(eye.camera), 0);
    eye.Sync();
    EXPECT_TRUE(eye.Visible().empty());
    RzBspWorldDelete(world);
}

// A row of four sectors; sectors 0 to 2 have two triangles each, sector 3
// none.
struct FourSectors {
    rzfix::MaterialSet materials{1};
    RzBspWorld *world = nullptr;
    RzBspSector *sectors[4] = {};

    FourSectors() {
        WorldFixture fixture;
        fixture.materials = materials.array;
        fixture.root = Row(0, 4, [](RzInt32 i) {
            if (i == 3) return SectorFixture();
            return rzfix::GridSector(1, 1, RzV3d{static_cast<RzReal>(i), 0.0f, -0.5f}, 1.0f, 1);
        });
        fixture.box = RowBox(4);
        world = ReadWorld(fixture);
        EXPECT_NE(world, nullptr);
        if (!world) return;
        RzBspWorldEachSector(
            world,
            [](RzBspSector *sector, void *data) {
                static_cast<RzBspSector **>(data)[static_cast<int>(sector->regionBox.minimum.x)] = sector;
                return sector;
            },
            sectors);
    }
    ~FourSectors() { RzBspWorldDelete(world); }
};

RzDrawableAtomic *AtomicAt(RzBspWorld *world, RzV3d centre, RzReal radius) {
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(radius);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    RzPolyGeometryRelease(geometry);
    RzFrame *frame = RzFrameNew();
    RzFrameTranslateBy(frame, &centre, RZ_COMBINE_REPLACE);
    RzDrawableAtomicAttachFrame(atomic, frame);
    RzBspWorldInsertAtomic(world, atomic);
    return atomic;
}

std::size_t SectorsOfAtomic(RzDrawableAtomic *atomic) {
    std::size_t count = 0;
    RzDrawableAtomicEachSector(
        atomic,
        [](RzBspSector *sector, void *data) {
            ++*static_cast<std::size_t *>(data);
            return sector;
        },
        &count);
    return count;
}


void RenderOnce(RzCamera *camera, RzBspWorld *world) {
    ASSERT_EQ(RzCameraStartRender(camera), camera);
    EXPECT_EQ(RzEngineInstance->curWorld, world);
    RzBspWorldRenderVisible(world);
    ASSERT_EQ(RzCameraFinishRender(camera), camera);
    EXPECT_EQ(RzEngineInstance->curWorld, nullptr);
}

std::map<void *, int> Counts(const std::vector<void *> &objects) {
    std::map<void *, int> counts;
    for (void *object : objects) ++counts[object];
    return counts;
}

struct Scene {
    FourSectors row;
    RzDrawableAtomic *wide;     // in sectors 0, 1 and 2
    RzDrawableAtomic *outside;  // in sector 2, outside the narrow frustum
    RzDrawableAtomic *hidden;   // in sector 0, render flag clear
    RzDrawableAtomic *last;     // in sector 3, which has no triangles
    RzDrawableAtomic *only2;    // in sector 2 only
    Scene() {
        wide = AtomicAt(row.world, {1.5f, 0.0f, 0.0f}, 0.9f);
        outside = AtomicAt(row.world, {2.5f, 0.9f, 0.0f}, 0.05f);
        hidden = AtomicAt(row.world, {0.5f, 0.0f, 0.0f}, 0.1f);
        hidden->object.object.flags &= static_cast<RzUInt8>(~RZ_ATOMIC_RENDER);
        last = AtomicAt(row.world, {3.5f, 0.0f, 0.0f}, 0.1f);
        only2 = AtomicAt(row.world, {2.5f, 0.0f, 0.0f}, 0.1f);
    }
    ~Scene() {
        for (RzDrawableAtomic *atomic : {wide, outside, hidden, last, only2}) wtest::DeleteAtomicAndFrame(atomic);
    }
};

TEST_F(RenderTest, EachVisibleAtomicIsDrawnOncePerCameraBegin) {
    Scene scene;
    ASSERT_NE(scene.row.world, nullptr);
    TestCamera eye(scene.row.world, -1.0f, 50.0f, true, 0.1f);
    const RzUInt16 before = RzEngineInstance->renderFrame;
    RenderOnce(eye.camera, scene.row.world);
    EXPECT_EQ(RzEngineInstance->renderFrame, static_cast<RzUInt16>(before + 1));
    EXPECT_EQ(SectorsOfAtomic(scene.wide), 3u);

    const std::map<void *, int> expected = {
        {scene.row.sectors[0], 1}, {scene.row.sectors[1], 1}, {scene.row.sectors[2], 1},
        {scene.wide, 1},           {scene.last, 1},           {scene.only2, 1},
    };
    EXPECT_EQ(Counts(drawn), expected);
    // Culled or drawn, every visible-sector atomic with the render flag was
    // handled in this frame.
    EXPECT_EQ(scene.outside->lastRenderFrame, RzEngineInstance->renderFrame);
    EXPECT_EQ(scene.wide->lastRenderFrame, RzEngineInstance->renderFrame);
    EXPECT_EQ(scene.hidden->lastRenderFrame, 0);

    // The next begin draws them again.
    drawn.clear();
    RenderOnce(eye.camera, scene.row.world);
    EXPECT_EQ(RzEngineInstance->renderFrame, static_cast<RzUInt16>(before + 2));
    EXPECT_EQ(Counts(drawn), expected);
}

TEST_F(RenderTest, AFailingSectorSkipsItsAtomics) {
    Scene scene;
    ASSERT_NE(scene.row.world, nullptr);
    TestCamera eye(scene.row.world, -1.0f, 50.0f, true, 0.1f);
    failing.insert(scene.row.sectors[2]);
    RenderOnce(eye.camera, scene.row.world);
    rztest::TakeError();
    // Sector 2 failed: its own atomic is not drawn; the wide one is drawn
    // through sector 1.
    const std::map<void *, int> expected = {
        {scene.row.sectors[0], 1}, {scene.row.sectors[1], 1}, {scene.row.sectors[2], 1},
        {scene.wide, 1},           {scene.last, 1},
    };
    EXPECT_EQ(Counts(drawn), expected);
}

TEST_F(RenderTest, InstanceAllDrawsEverySectorOnceThenTheWorldIsNative) {
    FourSectors row;
    ASSERT_NE(row.world, nullptr);
    RzEngineInstance->curWorld = row.world;
    EXPECT_EQ(RzBspWorldInstanceAll(row.world), RZ_TRUE);
    // Sectors without triangles draw nothing.
    EXPECT_EQ(Counts(drawn), (std::map<void *, int>{{row.sectors[0], 1}, {row.sectors[1], 1}, {row.sectors[2], 1}}));
    for (RzUInt32 flags : flagsAtDraw) EXPECT_NE(flags & RZ_WORLD_INSTANCING, 0u);
    EXPECT_EQ(row.world->flags & RZ_WORLD_INSTANCING, 0u);
    EXPECT_NE(row.world->flags & RZ_GEOMETRY_NATIVE, 0u);

    drawn.clear();
    EXPECT_EQ(RzBspWorldInstanceAll(row.world), RZ_TRUE);
    EXPECT_TRUE(drawn.empty());
    RzEngineInstance->curWorld = nullptr;
}

}  // namespace

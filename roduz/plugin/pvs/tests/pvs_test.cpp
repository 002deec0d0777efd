// Potentially visible sets: sets read with a world and bounded by its sector
// count, the view-sector choice, culling through the world's sector render
// callback and through the pipeline node.
#include <gtest/gtest.h>

#include <vector>

#include "babinwor.h"
#include "baworld.h"
#include "bawrender.h"
#include "pipe/p2/p2core.h"
#include "rzfixtures.h"
#include "rzppvs.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;

// Builds small worlds in memory, reads them through the chunk reader and checks what the plug-in
// makes of them. The main fixture attaches the plug-in and makes three-sector worlds whose set
// bytes a test picks; a recording renderer and a recording node put the sectors that get through
// into one shared list. The second fixture runs an engine without the plug-in and expects the
// queries to find nothing. Culling tests must choose a view sector before they draw, or nothing is
// hidden.
std::vector<RzBspSector *> drawn;
RzBspSector *RecordSector(RzBspSector *sector) {
    drawn.push_back(sector);
    return sector;
}

RzBool RecordNodeBody(RzRenderNode *, const RzRenderCallParams *params) {
    drawn.push_back(static_cast<RzBspSector *>(params->object));
    return RZ_TRUE;
}
RzRenderNodeDef recordDef = {"PvsTestRecord.csl", RecordNodeBody, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0};

class PvsTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        // The plug-in extends the world and sector registries, so the world module is attached
        // first.
        ASSERT_TRUE(RzpPvsAttach());
    }
    void SetUp() override {
        rztest::EngineTest::SetUp();
        // The list is global and would otherwise still hold sectors of an earlier test's deleted
        // world.
        drawn.clear();
    }

    // Three sectors side by side along x, in walk order: [0, 10], [10, 20],
    // [20, 30], with 2, 4 and 6 triangles; `sets` gives each its sub-chunk.
    RzBspWorld *ReadWorld(const std::vector<Bytes> &sets) { return ReadWorldBytes(WorldBytes(sets)); }

    Bytes WorldBytes(const std::vector<Bytes> &sets) {
        rzfix::MaterialSet materials(1);
        rzfix::WorldFixture fixture;
        fixture.materials = materials.array;
        // Cells of 10, 5 and 10/3 make each sector 10 wide: 1, 2 and 3 cells at two triangles each
        // give 2, 4 and 6.
        std::vector<rzfix::SectorFixture> sectors = {
            rzfix::GridSector(1, 1, RzV3d{0.0f, 0.0f, 0.0f}, 10.0f, 1),
            rzfix::GridSector(2, 1, RzV3d{10.0f, 0.0f, 0.0f}, 5.0f, 1),
            rzfix::GridSector(3, 1, RzV3d{20.0f, 0.0f, 0.0f}, 10.0f / 3.0f, 1),
        };
        // Sectors past the end of `sets` get no sub-chunk at all, unlike an empty entry, which
        // adds one without bytes.
        for (std::size_t i = 0; i < sets.size() && i < sectors.size(); ++i)
            sectors[i].extensions = {{RZP_PVS_PLUGIN_ID, sets[i]}};
        // Left is walked before right, so sector 0 lies below x = 10, and the right child splits
        // again at 20 into sectors 1 and 2.
        fixture.root = rzfix::SplitNode(
            RZ_BSP_AXIS_X, 10.0f, rzfix::SectorNode(sectors[0]),
            rzfix::SplitNode(RZ_BSP_AXIS_X, 20.0f, rzfix::SectorNode(sectors[1]), rzfix::SectorNode(sectors[2])));
        return rzfix::WorldChunk(fixture);
    }

    RzBspWorld *ReadWorldBytes(Bytes bytes) {
        // The stream is given a pointer into `bytes`, so the vector has to live until the stream
        // is closed.
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (!s) return nullptr;
        RzBspWorld *world = nullptr;
        if (RzByteStreamSeekChunk(s, rzID_WORLD, nullptr, nullptr)) world = RzBspWorldChunkRead(s);
        RzByteStreamClose(s, nullptr);
        return world;
    }
};

std::vector<RzBspSector *> Sectors(RzBspWorld *world) {
    std::vector<RzBspSector *> all;
    RzBspWorldEachSector(
        world,
        [](RzBspSector *sector, void *data) {
            // Filled in walk order, so position i in the result is the sector whose bit is i.
            static_cast<std::vector<RzBspSector *> *>(data)->push_back(sector);
            return sector;
        },
        &all);
    return all;
}

RzInt32 SectorOffset() { return RzExtensionRegistryOffset(RzBspSectorRegistry(), RZP_PVS_PLUGIN_ID); }

Bytes SubChunkOf(const RzBspSector *sector) {
    return rzfix::Written(
        [&](RzByteStream *s) { return RzpPvsSectorWrite(s, 0, sector, SectorOffset(), 0) != nullptr; });
}

TEST_F(PvsTest, SetsComeWithTheWorldAndGoBackOutUnchanged) {
    // Sector 0 sees 0 and 2, sector 1 sees 1, sector 2 sees all.
    RzBspWorld *world = ReadWorld({{0x05}, {0x02}, {0x07}});
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(RzpPvsWorldHasData(world), 1);
    EXPECT_EQ(RzpPvsWorldGetData(world)->sectorCount, 3);
    std::vector<RzBspSector *> sectors = Sectors(world);
    ASSERT_EQ(sectors.size(), 3u);
    const Bytes expected[] = {{0x05}, {0x02}, {0x07}};
    for (int i = 0; i < 3; ++i) {
        const RzpPvsSectorData *data = RzpPvsSectorGetData(sectors[i]);
        EXPECT_EQ(data->index, i);
        EXPECT_EQ(RzpPvsSectorSize(sectors[i], SectorOffset(), 0), 1);
        EXPECT_EQ(SubChunkOf(sectors[i]), expected[i]);
    }
    EXPECT_EQ(RzpPvsSectorGetData(sectors[1])->box.minimum.x, 10.0f);
    EXPECT_EQ(RzpPvsSectorGetData(sectors[1])->box.maximum.x, 20.0f);
    RzBspWorldDelete(world);
}

TEST_F(PvsTest, WorldWithoutSetsHasNoData) {
    RzBspWorld *world = ReadWorld({});
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(RzpPvsWorldHasData(world), 0);
    EXPECT_TRUE(SubChunkOf(Sectors(world)[0]).empty());
    RzpPvsHookWorld(world);
    // Hooking does nothing without sets, so the default renderer is still in place.
    EXPECT_EQ(RzBspWorldSectorRenderer(world), RzBspSectorRenderDefault);
    RzBspWorldDelete(world);
}

struct SetCase {
    const char *what;
    std::vector<Bytes> sets;
};

TEST_F(PvsTest, SetsThatDoNotFitTheSectorCountFailTheWorld) {
    // Three sectors need exactly one byte, so sets of 2 and 4096 bytes both count as bad, and one
    // of them is enough to refuse the whole world.
    const SetCase cases[] = {
        {"two bytes for three sectors", {{0x07, 0x00}, {0x07}, {0x07}}},
        {"a long set in a later sector", {{0x07}, {0x07}, Bytes(4096, 0xFF)}},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadWorld(c.sets), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
    }
    // A world in which only some sectors carry sets reads.
    RzBspWorld *world = ReadWorld({{}, {0x07}});
    ASSERT_NE(world, nullptr);
    // Sector 0 has an empty sub-chunk, sector 1 one byte and sector 2 none; the single set is
    // enough to make this 1.
    EXPECT_EQ(RzpPvsWorldHasData(world), 1);
    RzBspWorldDelete(world);
}

TEST_F(PvsTest, ReadingSurvivesEveryAllocationFailure) {
    const Bytes bytes = WorldBytes({{0x05}, {0x02}, {0x07}});
    rztest::OutOfMemoryOptions oom;
    oom.limit = 500;
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            RzBspWorld *world = ReadWorldBytes(bytes);
            // False reports a read that failed. A world that does come back must have its sets, so
            // a failed allocation cannot pass as a world without data.
            if (!world) return false;
            EXPECT_EQ(RzpPvsWorldHasData(world), 1);
            RzBspWorldDelete(world);
            return true;
        },
        oom);
    EXPECT_GT(calls, 1);  // some reads did fail
}

struct ViewCase {
    const char *what;
    RzV3d point;
    int sector;
};

TEST_F(PvsTest, ViewSectorIsTheLastInWalkOrderWhoseBoxHoldsThePoint) {
    RzBspWorld *world = ReadWorld({{0x07}, {0x07}, {0x07}});
    ASSERT_NE(world, nullptr);
    std::vector<RzBspSector *> sectors = Sectors(world);
    // Sector 2's box is widened over sector 1's.
    RzpPvsSectorGetData(sectors[2])->box.minimum.x = 15.0f;
    // The boxes are now [0, 10], [10, 20] and [15, 30] along x. A point at -50 is in none and
    // falls back to sector 0; 10 is in the first two and 17 in the last two, and the later one
    // wins.
    const ViewCase cases[] = {
        {"outside every box", {-50.0f, 0.0f, 0.0f}, 0},
        {"inside the middle box only", {12.0f, 0.0f, 5.0f}, 1},
        {"on the shared face of two boxes", {10.0f, 0.0f, 5.0f}, 1},
        {"inside two overlapping boxes", {17.0f, 0.0f, 5.0f}, 2},
    };
    for (const ViewCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A non-zero mark, so that finding 0 afterwards shows the walk visited the sector, chosen
        // or not.
        for (RzBspSector *s : sectors) RzpPvsSectorGetData(s)->viewCleared = 5;
        EXPECT_EQ(RzpPvsSelectViewSector(world, &c.point), sectors[c.sector]);
        EXPECT_EQ(RzpPvsViewSector(), sectors[c.sector]);
        for (RzBspSector *s : sectors) EXPECT_EQ(RzpPvsSectorGetData(s)->viewCleared, 0);
    }
    RzBspWorldDelete(world);
}

TEST_F(PvsTest, HookedWorldDrawsOnlyWhatTheViewSectorSees) {
    RzBspWorld *world = ReadWorld({{0x05}, {0x02}, {0x07}});
    ASSERT_NE(world, nullptr);
    std::vector<RzBspSector *> sectors = Sectors(world);
    // Installed before hooking, so it becomes the kept callback that does the drawing for the
    // plug-in.
    RzBspWorldSetSectorRenderer(world, RecordSector);
    ASSERT_EQ(RzpPvsWorldHasData(world), 1);
    EXPECT_EQ(RzpPvsHookWorld(world), world);
    EXPECT_EQ(RzBspWorldSectorRenderer(world), RzpPvsSectorRender);
    // x = 5 lies only in sector 0's box, so its set 0x05 decides: sectors 0 and 2 are on, 1 is
    // off.
    const RzV3d inFirst = {5.0f, 0.0f, 5.0f};
    RzpPvsSelectViewSector(world, &inFirst);
    EXPECT_EQ(RzpPvsSectorIsVisible(sectors[0]), 1);
    EXPECT_EQ(RzpPvsSectorIsVisible(sectors[1]), 0);
    EXPECT_EQ(RzpPvsSectorIsVisible(sectors[2]), 1);

    // Through the world render's sector draw.
    RzEngineInstance->curWorld = world;
    for (RzBspSector *s : sectors) EXPECT_EQ(RzBspSectorDraw(s), s);
    RzEngineInstance->curWorld = nullptr;
    EXPECT_EQ(drawn, (std::vector<RzBspSector *>{sectors[0], sectors[2]}));
    // The total counts every sector offered, 12 triangles; the hidden middle sector's 4 are
    // missing from the drawn count of 8.
    EXPECT_EQ(RzpPvsWorldGetData(world)->totalTriangles, 2 + 4 + 6);
    EXPECT_EQ(RzpPvsWorldGetData(world)->drawnTriangles, 2 + 6);

    // Unhooked, the callback left installed somewhere draws everything.
    drawn.clear();
    EXPECT_EQ(RzpPvsUnhookWorld(world), world);
    EXPECT_EQ(RzBspWorldSectorRenderer(world), RecordSector);
    EXPECT_EQ(RzpPvsWorldGetData(world)->savedRender, nullptr);
    // With curWorld null, the callback finds its world through the current PVS world, which this
    // call sets.
    RzpPvsWorldHasData(world);
    // No longer hooked, the callback goes to the world's own renderer and skips the visibility
    // test, so sector 1 shows up too.
    for (RzBspSector *s : sectors) EXPECT_EQ(RzpPvsSectorRender(s), s);
    EXPECT_EQ(drawn, sectors);
    RzBspWorldDelete(world);
}

TEST_F(PvsTest, CreatedSetsSeeOnlyThemselvesUntilEdited) {
    RzBspWorld *world = ReadWorld({});
    ASSERT_NE(world, nullptr);
    std::vector<RzBspSector *> sectors = Sectors(world);
    // The sets start as 0x01, 0x02 and 0x04.
    ASSERT_EQ(RzpPvsWorldCreateSets(world), world);
    EXPECT_EQ(RzpPvsWorldHasData(world), 1);
    const RzV3d inMiddle = {15.0f, 0.0f, 5.0f};
    ASSERT_EQ(RzpPvsSelectViewSector(world, &inMiddle), sectors[1]);
    EXPECT_EQ(RzpPvsSectorIsVisible(sectors[0]), 0);
    EXPECT_EQ(RzpPvsSectorIsVisible(sectors[1]), 1);
    EXPECT_EQ(RzpPvsSectorSetVisible(sectors[1], sectors[0], 1), sectors[1]);
    EXPECT_EQ(RzpPvsSectorIsVisible(sectors[0]), 1);
    EXPECT_EQ(SubChunkOf(sectors[1]), Bytes{0x03});
    RzBspWorldDelete(world);
}

TEST_F(PvsTest, NodePassesOnOnlyVisibleSectors) {
    RzBspWorld *world = ReadWorld({{0x05}, {0x02}, {0x07}});
    ASSERT_NE(world, nullptr);
    std::vector<RzBspSector *> sectors = Sectors(world);
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    ASSERT_NE(RzRenderPipelineOpenEdit(pipeline), nullptr);
    // The recorder follows the PVS node, so it sees just what that node hands on.
    ASSERT_NE(RzRenderPipelineAppendNodes(pipeline, nullptr, RzpPvsSectorNodeDef(), &recordDef, nullptr), nullptr);
    ASSERT_NE(RzRenderPipelineCloseEdit(pipeline), nullptr);
    EXPECT_NE(RzRenderPipelineNodeNamed(pipeline, "PVSWorldSector.csl", nullptr, nullptr), nullptr);

    const RzV3d inMiddle = {15.0f, 0.0f, 5.0f};
    // Also makes the world current, which the node body relies on here because the test sets no
    // curWorld.
    RzpPvsSelectViewSector(world, &inMiddle);
    for (RzBspSector *s : sectors) EXPECT_EQ(RzRenderPipelineRun(pipeline, s, RZ_TRUE), pipeline);
    EXPECT_EQ(drawn, (std::vector<RzBspSector *>{sectors[1]}));
    EXPECT_EQ(RzpPvsWorldGetData(world)->totalTriangles, 2 + 4 + 6);
    EXPECT_EQ(RzpPvsWorldGetData(world)->drawnTriangles, 4);
    RzRenderPipelineDelete(pipeline);
    RzBspWorldDelete(world);
}

TEST_F(PvsTest, DeletedWorldLeavesNoViewSectorBehind) {
    RzBspWorld *world = ReadWorld({{0x05}, {0x02}, {0x07}});
    ASSERT_NE(world, nullptr);
    const RzV3d inFirst = {5.0f, 0.0f, 5.0f};
    ASSERT_NE(RzpPvsSelectViewSector(world, &inFirst), nullptr);
    RzBspWorldDelete(world);
    // The destructors clear the view; otherwise this would be a pointer to a deleted sector.
    EXPECT_EQ(RzpPvsViewSector(), nullptr);
    RzBspWorld *other = ReadWorld({{0x01}, {0x02}, {0x04}});
    ASSERT_NE(other, nullptr);
    // These sets show only their own sector, so a leftover view could hide the others; with no
    // view chosen, all count as visible.
    for (RzBspSector *s : Sectors(other)) EXPECT_EQ(RzpPvsSectorIsVisible(s), 1);
    RzBspWorldDelete(other);
}

}  // namespace

namespace {

// An engine started without the plug-in, after one that had it (the tests
// above): its worlds carry no PVS data and none is read.
class PvsNotAttachedTest : public rztest::EngineTest {
protected:
    void Attach() override {
        // Without the PVS attach, its ID is not in this engine's registries, whatever offsets an
        // earlier engine used.
        ASSERT_TRUE(RzBspWorldModuleAttach());
        // A plug-in the size of the PVS world data where the PVS data was.
        ASSERT_GE(RzBspWorldAddExtension(4, 0x7F0, Construct, Destruct, Copy), 0);
    }
    static void *Construct(void *object, RzInt32, RzInt32) { return object; }
    static void *Destruct(void *object, RzInt32, RzInt32) { return object; }
    static void *Copy(void *dst, const void *, RzInt32, RzInt32) { return dst; }
};

TEST_F(PvsNotAttachedTest, WorldsHaveNoDataAndNothingIsRead) {
    RzBoundBox box = {{10.0f, 10.0f, 10.0f}, {-10.0f, -10.0f, -10.0f}};
    RzBspWorld *world = RzBspWorldNew(&box);
    ASSERT_NE(world, nullptr);
    // The getter asks the live registry for the plug-in's ID, gets a negative offset and returns
    // null before touching the world's memory.
    EXPECT_EQ(RzpPvsWorldGetData(world), nullptr);
    EXPECT_EQ(RzpPvsWorldHasData(world), 0);
    const RzV3d point = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(RzpPvsSelectViewSector(world, &point), nullptr);
    // Takes the null-argument error that the refused selection raised.
    rztest::TakeError();
    RzBspWorldDelete(world);
}

}  // namespace

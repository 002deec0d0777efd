// Collision trees in streams: the tree sub-chunk of geometries and world
// sectors (written and read back), the older form, corrupt trees that must
// fail the read cleanly, and out-of-memory while reading.
#include <gtest/gtest.h>

#include <functional>

#include "bageomet.h"
#include "basector.h"
#include "baworld.h"
#include "ctfixture.h"
#include "plcore/babinary.h"
#include "rzwldids.h"

namespace {

using ctfix::CollisTest;
using ctfix::InnerRef;
using ctfix::LeafRef;
using ctfix::SectorsOf;
using ctfix::SmallWorld;

RzpCollisTree *TreeOf(RzBspSector *sector) { return *RzpCollisSectorTreeSlot(sector); }

// Each tree is a single allocation under its own hint, so this counts whole trees.
long LiveTrees() { return rztest::Allocator().liveByHint[RZP_COLLIS_TREE_HINT]; }

void ExpectRef(const RzpCollisNodeRef &ref, RzUInt8 axis, RzUInt8 kind, RzUInt16 index) {
    EXPECT_EQ(ref.axis, axis);
    EXPECT_EQ(ref.kind, kind);
    EXPECT_EQ(ref.index, index);
}

// A tree placed in the geometry's slot has to come through writing and reading unchanged, and be
// freed with its geometry both times.
TEST_F(CollisTest, GeometryTreeTravelsWithItsGeometry) {
    RzPolyGeometry *g = RzPolyGeometryNew(4, 2, RZ_GEOMETRY_POSITIONS);
    ASSERT_NE(g, nullptr);
    const RzV3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    for (int i = 0; i < 4; ++i) g->morphTargets[0].positions[i] = corners[i];
    RzPolyTriangleSetCorners(g, &g->triangles[0], 0, 2, 1);
    RzPolyTriangleSetCorners(g, &g->triangles[1], 1, 2, 3);
    const RzBoundBox box = {{1, 0, 1}, {0, 0, 0}};
    RzpCollisTree *tree = RzpCollisTreeCreate(2, 1, &box, RZP_COLLIS_TREE_MAP);
    ASSERT_NE(tree, nullptr);
    // Two leaves of one triangle each, at positions 0 and 1. The split values differ only so that
    // a mix-up shows after reading; they are no real bounds, since the map puts triangle 1 in the
    // left leaf and it reaches x 1, beyond 0.5. The tree serves the stream test and is not
    // queried.
    tree->nodes[0] = RzpCollisNode{{0, 1, 0}, 0.5f, {0, 1, 1}, 0.25f};
    tree->triangleMap[0] = 1;
    tree->triangleMap[1] = 0;
    *RzpCollisGeometryTreeSlot(g) = tree;
    EXPECT_EQ(RzpCollisTreeSize(tree), 48u + 16u + 4u);

    const rzfix::Bytes bytes = rzfix::GeometryChunk(g);
    // The geometry has owned the tree since it was put in the slot, so this release must free
    // both.
    RzPolyGeometryRelease(g);
    EXPECT_EQ(LiveTrees(), 0);

    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    ASSERT_TRUE(RzByteStreamSeekChunk(s, rzID_POLYGEOMETRY, nullptr, nullptr));
    RzPolyGeometry *read = RzPolyGeometryChunkRead(s);
    RzByteStreamClose(s, nullptr);
    ASSERT_NE(read, nullptr);
    const RzpCollisTree *t = *RzpCollisGeometryTreeSlot(read);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, RZP_COLLIS_TREE_MAP);
    EXPECT_EQ(t->boxMax.x, 1.0f);
    EXPECT_EQ(t->boxMax.z, 1.0f);
    EXPECT_EQ(t->boxMin.x, 0.0f);
    EXPECT_EQ(t->triangleCount, 2);
    ASSERT_EQ(t->nodeCount, 1);
    // The nodes share the record's allocation, so this holds only if their start is rounded up to
    // the boundary.
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(t->nodes) % 16, 0u);
    ExpectRef(t->nodes[0].left, 0, 1, 0);
    ExpectRef(t->nodes[0].right, 0, 1, 1);
    EXPECT_EQ(t->nodes[0].leftValue, 0.5f);
    EXPECT_EQ(t->nodes[0].rightValue, 0.25f);
    ASSERT_NE(t->triangleMap, nullptr);
    EXPECT_EQ(t->triangleMap[0], 1);
    EXPECT_EQ(t->triangleMap[1], 0);
    RzPolyGeometryRelease(read);
    EXPECT_EQ(LiveTrees(), 0);
}

TEST_F(CollisTest, SectorTreesReadWithTheWorld) {
    SmallWorld fixture;
    RzBspWorld *world = ctfix::ReadWorld(fixture.Chunk());
    ASSERT_NE(world, nullptr);
    const std::vector<RzBspSector *> sectors = SectorsOf(world);
    ASSERT_EQ(sectors.size(), 3u);
    const RzpCollisTree *a = TreeOf(sectors[0]);
    const RzpCollisTree *b = TreeOf(sectors[1]);
    const RzpCollisTree *c = TreeOf(sectors[2]);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->boxMin.x, -4.0f);
    EXPECT_EQ(a->boxMax.z, 2.0f);
    ASSERT_NE(a->triangleMap, nullptr);
    // Position 2 is the third triangle of column 0, which is triangle 4 of the sector.
    EXPECT_EQ(a->triangleMap[2], 4);
    ASSERT_EQ(b->nodeCount, 3);
    EXPECT_EQ(b->triangleMap, nullptr);
    ExpectRef(b->nodes[0].left, RZ_BSP_AXIS_Z, RZP_COLLIS_KIND_INNER, 1);
    ExpectRef(b->nodes[2].right, 0, 2, 6);
    EXPECT_EQ(c->nodeCount, 0);
    EXPECT_EQ(c->nodes, nullptr);
    EXPECT_EQ(c->triangleCount, 4);
    EXPECT_EQ(LiveTrees(), 3);
    RzBspWorldDelete(world);
    EXPECT_EQ(LiveTrees(), 0);
}

// A chain of inner nodes, each with an empty left leaf, ending in one leaf of
// four triangles (sector C of the small world).
ctfix::TreeFixture Chain(const SmallWorld &w, int length) {
    // Copies C's tree for its box and its count of 4. Node i refers to node i + 1 on the right and
    // the last node to the real leaf, so the depth equals length, the root counting 1. The right
    // bounds of 4.0 are true, as C begins at x 4.
    ctfix::TreeFixture t = w.treeC;
    for (int i = 0; i < length; ++i) {
        const RzUInt32 right = i + 1 < length ? InnerRef(static_cast<RzUInt16>(i + 1)) : LeafRef(0, 4);
        t.nodes.push_back({LeafRef(0, 0), 4.0f, right, 4.0f});
    }
    return t;
}

struct CorruptCase {
    const char *name;
    std::function<void(SmallWorld &)> bend;
};

// B has nodes 0..2, so index 3 is one too far; a leaf of 3 from position 6 ends at 9 of 8. Map
// entry 8 can only be caught against the sector, whose last triangle is 7. The false counts ask
// for 16000 bytes of nodes where B has 48, and 18000 bytes of map where A has 16. The shared node
// forms no cycle, yet is reached twice. Axis 12 fits the axis mask but points past z.
const CorruptCase kCorruptCases[] = {
    {"inner index past the nodes", [](SmallWorld &w) { w.treeB.nodes[0].right = InnerRef(3); }},
    {"leaf run past the triangles", [](SmallWorld &w) { w.treeB.nodes[2].right = LeafRef(6, 3); }},
    {"map entry outside the sector", [](SmallWorld &w) { w.treeA.map[7] = 8; }},
    {"more triangles than the sector", [](SmallWorld &w) { w.treeC.triangleCount = 5; }},
    {"node count the chunk cannot hold", [](SmallWorld &w) { w.treeB.writtenNodeCount = 1000; }},
    {"map the chunk cannot hold", [](SmallWorld &w) { w.treeA.writtenTriangleCount = 9000; }},
    {"struct cut short", [](SmallWorld &w) { w.treeA.structBytes = 20; }},
    {"cycle back to the root", [](SmallWorld &w) { w.treeB.nodes[2].right = InnerRef(0); }},
    {"node shared by two parents", [](SmallWorld &w) { w.treeB.nodes[0].right = InnerRef(1); }},
    {"axis outside the vector", [](SmallWorld &w) { w.treeB.nodes[0].left = InnerRef(1, 12); }},
    {"deeper than the query stacks", [](SmallWorld &w) { w.treeC = Chain(w, RZP_COLLIS_MAX_DEPTH + 1); }},
    {"older form cut short",
     [](SmallWorld &w) {
         // Type 0 makes both children leaves, so a whole body would have two leaf words and then
         // four map words.
         ctfix::OldTreeFixture old;
         old.triangleCount = 4;
         old.nodes = {{0, 0, 6.0f, 6.0f}};
         old.leafWords = {0x20000};  // the right leaf's word and the map are missing
         w.replace[2] = ctfix::OldTreeSubChunk(old);
     }},
    {"older form with a cycle",
     [](SmallWorld &w) {
         ctfix::OldTreeFixture old;
         old.triangleCount = 4;
         // The 2 in bits 8..15 marks the left child as inner, and the high half of the index word
         // gives it index 0.
         old.nodes = {{0x200, 0, 6.0f, 6.0f}};  // the left child is node 0 itself
         old.leafWords = {0x20000, 0x20002};
         old.map = {0, 1, 2, 3};
         w.replace[2] = ctfix::OldTreeSubChunk(old);
     }},
};

TEST_F(CollisTest, CorruptTreesFailTheReadCleanly) {
    for (const CorruptCase &c : kCorruptCases) {
        // A new fixture for each case keeps one bend from adding to the next.
        SmallWorld fixture;
        c.bend(fixture);
        const rzfix::Bytes bytes = fixture.Chunk();
        EXPECT_EQ(ctfix::ReadWorld(bytes), nullptr) << c.name;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ) << c.name;
        // Trees of sectors read before the damaged one count too: when C is bad, those of A and B
        // must also be gone.
        EXPECT_EQ(LiveTrees(), 0) << c.name;
    }
}

// A chain of 128 nodes is the deepest accepted; the corrupt table holds the refused neighbour,
// 129.
TEST_F(CollisTest, TreeAsDeepAsTheStacksReads) {
    SmallWorld fixture;
    fixture.treeC = Chain(fixture, RZP_COLLIS_MAX_DEPTH);
    RzBspWorld *world = ctfix::ReadWorld(fixture.Chunk());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(TreeOf(SectorsOf(world)[2])->nodeCount, RZP_COLLIS_MAX_DEPTH);
    RzBspWorldDelete(world);
}

TEST_F(CollisTest, OlderFormReadsIntoTheSameTree) {
    SmallWorld fixture;
    ctfix::OldTreeFixture oldA;
    oldA.triangleCount = 8;
    oldA.nodes = {{0, 0, -1.5f, -2.5f}};
    // A leaf word has its count from bit 16 up and its first position in the low half: 0x40004 is
    // four triangles from position 4.
    oldA.leafWords = {0x40000, 0x40004};
    oldA.map = {0, 1, 4, 5, 2, 3, 6, 7};
    // B: root on z with two inner children, each on x with two leaves; the
    // leaf words come left first, depth first.
    ctfix::OldTreeFixture oldB;
    oldB.triangleCount = 8;
    // 8 << 16 is the z axis, the two 2s make both children inner, and the index word names node 1
    // on the left and node 2 on the right. The other nodes have type 0: x axis, two leaves.
    oldB.nodes = {{(8u << 16) | (2u << 8) | 2u, (1u << 16) | 2u, 0.0f, 0.0f},
                  {0, 0, 2.0f, 2.0f},
                  {0, 0, 2.0f, 2.0f}};
    oldB.leafWords = {0x20000, 0x20002, 0x20004, 0x20006};
    oldB.map = {0, 1, 2, 3, 4, 5, 6, 7};
    fixture.replace[0] = ctfix::OldTreeSubChunk(oldA);
    fixture.replace[1] = ctfix::OldTreeSubChunk(oldB);
    RzBspWorld *world = ctfix::ReadWorld(fixture.Chunk());
    ASSERT_NE(world, nullptr);
    const std::vector<RzBspSector *> sectors = SectorsOf(world);
    const RzpCollisTree *a = TreeOf(sectors[0]);
    const RzpCollisTree *b = TreeOf(sectors[1]);
    ASSERT_TRUE(a && b);
    // The box comes from the sector's geometry box; a map is always there.
    EXPECT_EQ(a->flags, RZP_COLLIS_TREE_MAP);
    EXPECT_EQ(a->boxMin.x, sectors[0]->geometryBox.minimum.x);
    EXPECT_EQ(a->boxMax.z, sectors[0]->geometryBox.maximum.z);
    // Left references read from the older form have bit 0 set: axis byte 0 becomes 1 here, and 8
    // becomes 9 at B's root. RZP_COLLIS_AXIS_MASK drops the bit (9 & 0x0C = 8), so the axis is
    // unchanged.
    ExpectRef(a->nodes[0].left, 1, 4, 0);
    ExpectRef(a->nodes[0].right, 0, 4, 4);
    EXPECT_EQ(a->triangleMap[3], 5);
    ExpectRef(b->nodes[0].left, 9, RZP_COLLIS_KIND_INNER, 1);
    ExpectRef(b->nodes[0].right, 8, RZP_COLLIS_KIND_INNER, 2);
    ExpectRef(b->nodes[1].left, 1, 2, 0);
    ExpectRef(b->nodes[1].right, 0, 2, 2);
    ExpectRef(b->nodes[2].left, 1, 2, 4);
    ExpectRef(b->nodes[2].right, 0, 2, 6);
    EXPECT_EQ(b->nodes[1].leftValue, 2.0f);
    EXPECT_EQ(a->nodes[0].rightValue, -2.5f);
    RzBspWorldDelete(world);
}

// 0xF00004 is above the limit 0xEFFFFF. Unlike the corrupt cases, this raises the plug-in's own
// error but the world still loads, and only sector A loses its tree.
TEST_F(CollisTest, OlderFormWithABadLeafWordLeavesTheSectorWithoutATree) {
    SmallWorld fixture;
    ctfix::OldTreeFixture oldA;
    oldA.triangleCount = 8;
    oldA.nodes = {{0, 0, -2.0f, -2.0f}};
    oldA.leafWords = {0x40000, 0xF00004};
    oldA.map = {0, 1, 4, 5, 2, 3, 6, 7};
    fixture.replace[0] = ctfix::OldTreeSubChunk(oldA);
    RzBspWorld *world = ctfix::ReadWorld(fixture.Chunk());
    ASSERT_NE(world, nullptr);
    const RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZP_COLLIS_PLUGIN_ID);
    EXPECT_EQ(e.code, RZP_COLLIS_ERR_BAD_LEAF);
    const std::vector<RzBspSector *> sectors = SectorsOf(world);
    EXPECT_EQ(TreeOf(sectors[0]), nullptr);
    // B comes after A in the stream, so its tree also shows that reading went on at the right
    // place after the dropped one.
    EXPECT_NE(TreeOf(sectors[1]), nullptr);
    EXPECT_EQ(LiveTrees(), 2);
    RzBspWorldDelete(world);
}

TEST_F(CollisTest, OutOfMemoryWhileReadingTreesLeavesNothing) {
    SmallWorld fixture;
    // Built before the sweep, so the allocations made to fail are those of reading and not the
    // fixture's.
    const rzfix::Bytes bytes = fixture.Chunk();
    rztest::OutOfMemoryOptions oom;
    oom.afterFailure = [](long n) { EXPECT_EQ(LiveTrees(), 0) << "failing call " << n; };
    rztest::OutOfMemorySweep(
        [&] {
            // A null world reports a failed run, after which no tree may be left; a complete read
            // must hold all three trees before the delete.
            RzBspWorld *world = ctfix::ReadWorld(bytes);
            if (world == nullptr) return false;
            EXPECT_EQ(LiveTrees(), 3);
            RzBspWorldDelete(world);
            return true;
        },
        oom);
}

}  // namespace

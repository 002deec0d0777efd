/*
 * Turns plain descriptions of collision trees into the bytes the plug-in reads and builds a small
 * three-sector world around them. A test edits the tree descriptions of a SmallWorld, Chunk
 * serialises them as they stand into the sectors' extensions, and ReadWorld runs the bytes through
 * a memory stream; an edit made after Chunk needs another Chunk call. SectorsOf then gives the
 * sectors in the order A, B, C. Reading needs the world module and the plug-in attached, which
 * Attach does.
 */
#include "ctfixture.h"

#include "baworld.h"
#include "babinwor.h"
#include "rzwldids.h"

namespace ctfix {

// The word matches RzpCollisNodeRef in little-endian order: axis in bits 0..7, kind in 8..15,
// index in 16..31. InnerRef(1, 8) gives 0x1FF08.
RzUInt32 InnerRef(RzUInt16 index, RzUInt8 axis) {
    return static_cast<RzUInt32>(axis) | (RZP_COLLIS_KIND_INNER << 8) | (static_cast<RzUInt32>(index) << 16);
}

RzUInt32 LeafRef(RzUInt16 first, RzUInt8 count, RzUInt8 axis) {
    return static_cast<RzUInt32>(axis) | (static_cast<RzUInt32>(count) << 8) | (static_cast<RzUInt32>(first) << 16);
}

// The minimum corner goes first here, though RzpCollisTree keeps the maximum first. The counts can
// be overridden without touching the nodes and map that follow, so a count can promise more than
// the body holds.
rzfix::SubChunk TreeSubChunk(const TreeFixture &tree) {
    rzfix::Body body;
    body.u32(tree.flags);
    body.f32(tree.box.minimum.x).f32(tree.box.minimum.y).f32(tree.box.minimum.z);
    body.f32(tree.box.maximum.x).f32(tree.box.maximum.y).f32(tree.box.maximum.z);
    body.u32(tree.writtenTriangleCount.value_or(tree.triangleCount));
    body.u32(tree.writtenNodeCount.value_or(static_cast<RzUInt32>(tree.nodes.size())));
    for (const NodeFixture &n : tree.nodes) {
        body.u32(n.left).f32(n.leftValue).u32(n.right).f32(n.rightValue);
    }
    if (tree.flags & RZP_COLLIS_TREE_MAP) {
        for (RzUInt16 m : tree.map) {
            body.u16(m);
        }
    }
    if (tree.structBytes >= 0) {
        // The cut comes before the wrapping, so Chunk sees only the shortened body; 20 bytes end
        // after the box's maximum x.
        body.truncate(static_cast<std::size_t>(tree.structBytes));
    }
    rzfix::Body sub;
    sub.u32(RZ_LIBRARY_VERSION);
    sub.append(rzfix::Chunk(RZP_COLLIS_CHUNK_TREE, rzfix::Chunk(RZ_CHUNK_STRUCT, body.bytes)));
    return rzfix::SubChunk{RZP_COLLIS_PLUGIN_ID, sub.bytes};
}

// No box is written in this form, so the reader has to take one from the object. Map entries are
// 32-bit words here, 16-bit in the current form.
rzfix::SubChunk OldTreeSubChunk(const OldTreeFixture &tree) {
    rzfix::Body sub;
    sub.u32(static_cast<RzUInt32>(tree.nodes.size()) + 1);
    sub.u32(tree.triangleCount);
    for (const OldNodeFixture &n : tree.nodes) {
        sub.u32(n.type).u32(n.indices).f32(n.leftValue).f32(n.rightValue);
    }
    for (RzUInt32 w : tree.leafWords) {
        sub.u32(w);
    }
    for (RzUInt32 m : tree.map) {
        sub.u32(m);
    }
    return rzfix::SubChunk{RZP_COLLIS_PLUGIN_ID, sub.bytes};
}

RzBoundBox BoxOf(const rzfix::SectorFixture &sector) {
    RzBoundBox box;
    RzBoundBoxFromPoints(&box, sector.positions.data(), static_cast<RzInt32>(sector.positions.size()));
    return box;
}

SmallWorld::SmallWorld() {
    a = rzfix::GridSector(2, 2, RzV3d{-4.0f, 0.0f, -2.0f}, 2.0f, 1);
    b = rzfix::GridSector(2, 2, RzV3d{0.0f, 1.0f, -2.0f}, 2.0f, 1);
    c = rzfix::GridSector(2, 1, RzV3d{4.0f, 0.0f, -2.0f}, 2.0f, 1);
    // Grid triangles are row by row, two per cell: column 0 of A holds
    // triangles 0, 1, 4, 5.
    treeA.flags = RZP_COLLIS_TREE_MAP;
    treeA.box = BoxOf(a);
    treeA.triangleCount = 8;
    // Split values are loose (the children overlap by 0.5 on each side of
    // the seam), as are the world's split extents, so that a walk mixing up
    // the two bounds misses triangles near the seams.
    treeA.nodes = {{LeafRef(0, 4, RZ_BSP_AXIS_X), -1.5f, LeafRef(4, 4), -2.5f}};
    // Positions 0..3 are the left leaf and name column 0 (x -4..-2); positions 4..7 are the right
    // leaf and name column 1.
    treeA.map = {0, 1, 4, 5, 2, 3, 6, 7};
    treeB.box = BoxOf(b);
    treeB.triangleCount = 8;
    // No map is needed: row 0 holds triangles 0..3 and row 1 holds 4..7, so each leaf is already a
    // run of consecutive indices.
    treeB.nodes = {{InnerRef(1, RZ_BSP_AXIS_Z), 0.5f, InnerRef(2), -0.5f},
                   {LeafRef(0, 2, RZ_BSP_AXIS_X), 2.5f, LeafRef(2, 2), 1.5f},
                   {LeafRef(4, 2, RZ_BSP_AXIS_X), 2.5f, LeafRef(6, 2), 1.5f}};
    treeC.box = BoxOf(c);
    treeC.triangleCount = 4;
}

Bytes SmallWorld::Chunk() const {
    rzfix::SectorFixture sa = a;
    rzfix::SectorFixture sb = b;
    rzfix::SectorFixture sc = c;
    sa.extensions = {replace[0].value_or(TreeSubChunk(treeA))};
    sb.extensions = {replace[1].value_or(TreeSubChunk(treeB))};
    sc.extensions = {replace[2].value_or(TreeSubChunk(treeC))};
    rzfix::WorldFixture world;
    world.materials = materials.array;
    world.flags = RZ_WORLD_SPLIT_EXTENTS;
    world.root = rzfix::SplitNode(
        RZ_BSP_AXIS_X, 0.0f, 0.5f, -0.5f, rzfix::SectorNode(sa),
        rzfix::SplitNode(RZ_BSP_AXIS_X, 4.0f, 4.5f, 3.5f, rzfix::SectorNode(sb), rzfix::SectorNode(sc)));
    return rzfix::WorldChunk(world);
}

std::vector<RzBspSector *> SectorsOf(RzBspWorld *world) {
    std::vector<RzBspSector *> sectors;
    RzBspWorldEachSector(
        world,
        [](RzBspSector *s, void *data) {
            static_cast<std::vector<RzBspSector *> *>(data)->push_back(s);
            return s;
        },
        &sectors);
    return sectors;
}

RzBspWorld *ReadWorld(const Bytes &bytes) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (stream == nullptr) {
        return nullptr;
    }
    RzBspWorld *world = nullptr;
    RzUInt32 length = 0;
    if (RzByteStreamSeekChunk(stream, rzID_WORLD, &length, nullptr)) {
        world = RzBspWorldChunkReadBody(stream, length);
    }
    RzByteStreamClose(stream, nullptr);
    return world;
}

void CollisTest::Attach() {
    // A failed ASSERT returns from this function, so the plug-in is not attached without the world
    // module, which must come first.
    ASSERT_TRUE(RzBspWorldModuleAttach());
    ASSERT_TRUE(RzpCollisAttach());
}

}  // namespace ctfix

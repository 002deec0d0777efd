// Writers of the collision plug-in's sub-chunk (a version word and the tree
// chunk 0x2C, or the older form) from plain descriptions, a small world of
// three grid sectors with collision trees, and the engine fixture with the
// world module and the plug-in attached.
#ifndef CTFIXTURE_H
#define CTFIXTURE_H

#include <optional>
#include <vector>

#include "rzfixtures.h"
#include "rzpcollis.h"
#include "rztestsupport.h"

namespace ctfix {

using rzfix::Bytes;

// Node references as their stream words.
RzUInt32 InnerRef(RzUInt16 index, RzUInt8 axis = 0);
RzUInt32 LeafRef(RzUInt16 first, RzUInt8 count, RzUInt8 axis = 0);

struct NodeFixture {
    RzUInt32 left;
    RzReal leftValue;
    RzUInt32 right;
    RzReal rightValue;
};

struct TreeFixture {
    RzUInt32 flags = 0;  // RZP_COLLIS_TREE_MAP: the map is written
    RzBoundBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    RzUInt32 triangleCount = 0;
    std::vector<NodeFixture> nodes;
    std::vector<RzUInt16> map;
    // Malformations.
    std::optional<RzUInt32> writtenNodeCount;
    std::optional<RzUInt32> writtenTriangleCount;
    RzInt32 structBytes = -1;  // cut the struct body to this many bytes
};

// The plug-in's sub-chunk in the current form: version word 0x36003 and the
// tree chunk.
rzfix::SubChunk TreeSubChunk(const TreeFixture &tree);

// The older form: first word node count + 1, triangle count, four words per
// node (type, indices, left value, right value), one word per leaf (or one
// skipped word without nodes) and one word per map entry.
struct OldNodeFixture {
    RzUInt32 type;     // bits 0..7 right kind, 8..15 left kind (2 inner), 16..23 axis byte
    RzUInt32 indices;  // bits 16..31 left index, 0..15 right index
    RzReal leftValue;
    RzReal rightValue;
};
struct OldTreeFixture {
    RzUInt32 triangleCount = 0;
    std::vector<OldNodeFixture> nodes;
    std::vector<RzUInt32> leafWords;
    std::vector<RzUInt32> map;
};
rzfix::SubChunk OldTreeSubChunk(const OldTreeFixture &tree);

// The box of a grid sector's positions.
RzBoundBox BoxOf(const rzfix::SectorFixture &sector);

// A world of three grid sectors in planes of constant y (triangles face +y):
// A x -4..0, z -2..2 at y 0 (8 triangles; one split on x near -2, a map that
// puts column 0 first); B x 0..4, z -2..2 at y 1 (8 triangles; a split on z
// near 0 over two splits on x near 2, no map); C x 4..8, z -2..0 at y 0 (4
// triangles, a tree without nodes). Root split on x at 0, its right child a
// split on x at 4. Every split's children overlap by 0.5 on either side of
// the seam. The tree sub-chunks of the sectors can be replaced.
struct SmallWorld {
    rzfix::MaterialSet materials{1};
    rzfix::SectorFixture a;
    rzfix::SectorFixture b;
    rzfix::SectorFixture c;
    TreeFixture treeA;
    TreeFixture treeB;
    TreeFixture treeC;
    // Sub-chunks written in place of the trees of A, B and C.
    std::optional<rzfix::SubChunk> replace[3];
    SmallWorld();
    // The world chunk with the current sector and tree fixtures.
    Bytes Chunk() const;
};

// Reads a world chunk; null on failure.
RzBspWorld *ReadWorld(const Bytes &bytes);
// The world's sectors in the order the world walks them.
std::vector<RzBspSector *> SectorsOf(RzBspWorld *world);

class CollisTest : public rztest::EngineTest {
protected:
    void Attach() override;
};

}  // namespace ctfix

#endif

// Mesh sets: the list and strip builders, triangle order and the mesh-set chunk.
#include <cstring>
#include <map>
#include <string>

#include "bageomet.h"
#include "bamateri.h"
#include "bamesh.h"
#include "bameshop.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;
using wtest::Sorted;
using wtest::StripTriangles;
using wtest::Triangle;

// Exercises the building, ordering and chunk reading and writing of mesh sets against small inputs
// with known answers. Triangles come from fixed lists, a regular grid or a seeded random mix, go
// through BuildSet or a geometry's edit cycle, and the resulting meshes are compared by triangles
// or by exact indices. The chunk tests write a set to bytes, or put the bytes together by hand,
// and read them back from memory or through callbacks. Damaged bodies must give null, a
// stream-read error and an unchanged count of live blocks. The tests delete their sets and release
// their own material references, since live blocks are counted.
class MeshTest : public wtest::WorldTest {};

// One triangle for BuildSet. The order of its corners is its winding, which the builders must
// keep.
struct Input {
    Triangle vertices;
    int material;  // index into the materials of the test
};

// Builds a set from triangles of the given materials (ranks all 0).
RzMeshSet *BuildSet(const std::vector<Input> &input, const std::vector<RzSurfaceMaterial *> &materials, bool strip) {
    // The size passed is half the number of triangles (0 for a single one), so the builder is
    // filled past the size it was made with.
    RzMeshBuilder *builder = RzMeshBuilderNew(static_cast<RzInt32>(input.size()) / 2);
    for (const Input &t : input) {
        // The material's number in the test also serves as its material index, so with equal ranks
        // the lower-numbered opaque material is placed first.
        RzMeshBuilderAddTriangle(builder, materials[static_cast<std::size_t>(t.material)], t.vertices[0],
                                 t.vertices[1], t.vertices[2], static_cast<RzUInt16>(t.material), 0, 0, 0);
    }
    RzMeshSet *set = RzMeshSetFromBuilder(builder, strip ? RZ_TRUE : RZ_FALSE);
    // A set that was made has taken the builder over, so it is deleted here only on failure.
    // Deleting it after success as well would free it twice.
    if (set == nullptr) {
        RzMeshBuilderDelete(builder);
    }
    return set;
}

// Two equal corners are enough to make a triangle degenerate. Strips leave such triangles out,
// while lists keep them.
bool Degenerate(const Triangle &t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; }

// Splits each cell into two triangles that walk their shared diagonal in opposite directions, as
// strip neighbours must. Grid(1, 1, 1) has stride 2 and corners 0, 1, 2, 3, giving {0, 2, 1} and
// {1, 2, 3}: the first walks 2 to 1, the second 1 to 2. Vertices number (columns + 1) * (rows +
// 1), which must fit 16 bits.
std::vector<Input> Grid(int columns, int rows, int materials) {
    std::vector<Input> triangles;
    const int stride = columns + 1;
    int i = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const RzUInt16 a = static_cast<RzUInt16>(r * stride + c);
            const RzUInt16 b = static_cast<RzUInt16>(a + 1);
            const RzUInt16 d = static_cast<RzUInt16>(a + stride);
            const RzUInt16 e = static_cast<RzUInt16>(d + 1);
            // The counter runs on across cells, so materials are dealt out in turn. With two
            // materials, a cell's first triangle gets 0 and its second gets 1, and no two
            // triangles of one material share an edge.
            triangles.push_back({{a, d, b}, i++ % materials});
            triangles.push_back({{b, d, e}, i++ % materials});
        }
    }
    return triangles;
}

// Triangles picked at random from a few vertices: shared edges in both
// directions, repeated triangles, and (when asked) degenerate ones.
std::vector<Input> Soup(RzUInt32 seed, int count, int vertices, int materials, bool degenerate) {
    std::vector<Input> triangles;
    // A linear congruential generator whose state is the captured seed, so a given seed repeats
    // the same soup on every run. The low 8 bits are dropped because they repeat after short
    // periods in a generator modulo 2^32.
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<RzUInt32>(n));
    };
    // Counts triangles kept, not triangles drawn. Without degenerate ones, at least three vertices
    // are needed, or the loop would not end.
    while (static_cast<int>(triangles.size()) < count) {
        // Draws inside braces are evaluated from left to right, which keeps the corners the same
        // with any compiler. Function arguments would not promise that.
        Triangle t = {static_cast<RzUInt16>(next(vertices)), static_cast<RzUInt16>(next(vertices)),
                      static_cast<RzUInt16>(next(vertices))};
        if (Degenerate(t) && !degenerate) {
            continue;
        }
        triangles.push_back({t, next(materials)});
    }
    return triangles;
}

// Every non-degenerate input triangle comes back, with its winding, from the
// meshes of its material; nothing else does.
void ExpectTrianglesKept(const std::vector<Input> &input, const std::vector<RzSurfaceMaterial *> &materials,
                         const RzMeshSet *set, bool strip, const std::string &name) {
    std::map<const RzSurfaceMaterial *, std::vector<Triangle>> expected;
    std::map<const RzSurfaceMaterial *, std::vector<Triangle>> got;
    for (const Input &t : input) {
        // Lists are expected to return degenerate triangles too. For strips, a material that has
        // only degenerate ones gets no entry here, so the size check below also demands that it
        // has no mesh.
        if (!strip || !Degenerate(t.vertices)) {
            expected[materials[static_cast<std::size_t>(t.material)]].push_back(t.vertices);
        }
    }
    const RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    RzUInt32 total = 0;
    for (RzUInt32 m = 0; m < set->meshCount; ++m) {
        const RzMaterialMesh &mesh = meshes[m];
        total += mesh.indexCount;
        // This has to come before the lookup on the next line, which creates the entry and would
        // make the count 1.
        EXPECT_EQ(got.count(mesh.material), 0u) << name << ": two meshes of one material";
        std::vector<Triangle> &list = got[mesh.material];
        if (strip) {
            // A strip also holds repeated indices that join its parts, so it is turned back into
            // triangles before comparing. A list is simply cut into threes.
            list = StripTriangles(mesh.indices, mesh.indexCount);
        } else {
            for (RzUInt32 i = 0; i + 2 < mesh.indexCount; i += 3) {
                list.push_back({mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
            }
        }
    }
    EXPECT_EQ(set->totalIndexCount, total) << name;
    EXPECT_EQ(set->flags, strip ? RZ_MESHSET_TRISTRIP : RZ_MESHSET_TRILIST) << name;
    // Equal sizes rule out a mesh of a material that was not expected. The loop below looks only
    // at expected materials and would miss it.
    EXPECT_EQ(got.size(), expected.size()) << name;
    for (auto &entry : expected) {
        EXPECT_EQ(Sorted(got[entry.first]), Sorted(entry.second)) << name;
    }
}

TEST_F(MeshTest, BuildersKeepEveryTriangleAndItsWinding) {
    std::vector<RzSurfaceMaterial *> materials;
    for (int i = 0; i < 3; ++i) {
        materials.push_back(RzSurfaceMaterialNew());
    }
    struct Case {
        std::string name;
        std::vector<Input> triangles;
    };
    // The last two cases are about edge pairing. In the first, both triangles walk 1 to 2, so they
    // are not neighbours and cannot simply continue one strip. In the second, {0, 1, 2} walks 1 to
    // 2 once, while {1, 0, 2} and {2, 1, 3} both walk 2 to 1, so two triangles compete for one
    // partner.
    std::vector<Case> cases = {
        {"grid 1x1", Grid(1, 1, 1)},
        {"grid 8x5", Grid(8, 5, 1)},
        {"grid 6x6 three materials", Grid(6, 6, 3)},
        {"soup", Soup(1, 80, 12, 1, false)},
        {"soup three materials", Soup(2, 120, 10, 3, false)},
        {"soup with degenerate triangles", Soup(3, 100, 8, 2, true)},
        {"only degenerate triangles", {{{1, 1, 2}, 0}, {{3, 4, 3}, 0}}},
        {"same edge walked the same way", {{{0, 1, 2}, 0}, {{1, 2, 3}, 0}}},
        {"a triangle and its back", {{{0, 1, 2}, 0}, {{1, 0, 2}, 0}, {{2, 1, 3}, 0}}},
    };
    for (const Case &c : cases) {
        for (bool strip : {false, true}) {
            RzMeshSet *set = BuildSet(c.triangles, materials, strip);
            ASSERT_NE(set, nullptr) << c.name;
            ExpectTrianglesKept(c.triangles, materials, set, strip, c.name + (strip ? " strips" : " lists"));
            RzMeshSetDelete(set);
        }
    }
    for (RzSurfaceMaterial *m : materials) {
        RzSurfaceMaterialRelease(m);
    }
}

TEST_F(MeshTest, IsolatedTrianglesJoinIntoOneStrip) {
    RzSurfaceMaterial *m = RzSurfaceMaterialNew();
    struct Case {
        const char *name;
        std::vector<Input> triangles;
        std::vector<RzUInt16> strip;
    };
    // These are exact results, not just equivalent ones. For two separate triangles, 2 and then 3,
    // 3 are inserted between {0, 1, 2} and {3, 4, 5}. The second triangle then starts at position
    // 6, an even place, which keeps its winding, and the windows between have equal corners and
    // draw nothing. In {3, 2, 1, 0}, the window 3, 2, 1 is {2, 1, 3} rotated, and the odd window
    // 2, 1, 0 is read reversed as 1, 2, 0.
    const Case cases[] = {
        {"one triangle", {{{4, 5, 6}, 0}}, {4, 5, 6}},
        {"two triangles", {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}}, {0, 1, 2, 2, 3, 3, 3, 4, 5}},
        {"two sharing an edge", {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}}, {3, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        RzMeshSet *set = BuildSet(c.triangles, {m}, true);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->meshCount, 1) << c.name;
        const RzMaterialMesh &mesh = RzMeshSetMeshes(set)[0];
        EXPECT_EQ(std::vector<RzUInt16>(mesh.indices, mesh.indices + mesh.indexCount), c.strip) << c.name;
        RzMeshSetDelete(set);
    }
    RzSurfaceMaterialRelease(m);
}

TEST_F(MeshTest, ListSpreadPlacesTrianglesInPasses) {
    struct Case {
        const char *name;
        std::vector<RzUInt16> in;
        std::vector<RzUInt16> out;
    };
    // A pass skips a triangle that shares a vertex with one the same pass took. In the second case
    // the first pass takes {0, 1, 2}, skips {0, 3, 4} because of vertex 0 and takes {5, 6, 7}; the
    // next pass takes the one left over.
    const Case cases[] = {
        {"all share vertex 0", {0, 1, 2, 0, 3, 4, 0, 5, 6}, {0, 1, 2, 0, 3, 4, 0, 5, 6}},
        {"one pass skips a neighbour", {0, 1, 2, 0, 3, 4, 5, 6, 7}, {0, 1, 2, 5, 6, 7, 0, 3, 4}},
        // The OR of the indices is the largest index: its mark needs one more bit.
        {"largest index is the OR", {24, 8, 16, 24, 0, 16, 0, 8, 24}, {24, 8, 16, 24, 0, 16, 0, 8, 24}},
    };
    for (const Case &c : cases) {
        std::vector<RzUInt16> indices = c.in;
        // The spread reorders the indices in place and is told the number of triangles, not of
        // indices, so it works on a copy of the input.
        ASSERT_TRUE(RzMeshListSpread(indices.data(), static_cast<RzUInt32>(indices.size() / 3)));
        EXPECT_EQ(indices, c.out) << c.name;
    }
}

TEST_F(MeshTest, EmptyBuilderGivesTheSharedEmptySet) {
    RzMeshBuilder *builder = RzMeshBuilderNew(0);
    ASSERT_NE(builder, nullptr);
    RzMeshSet *set = RzMeshSetFromBuilder(builder, RZ_TRUE);
    // The pointer itself is compared: an empty builder must yield the one shared set, not another
    // set that looks like it. The builder is taken over here too, so the test does not delete it.
    EXPECT_EQ(set, RzMeshSetEmpty());
    EXPECT_EQ(set->meshCount, 0);
    EXPECT_EQ(set->serial, 0);
    RzMeshSetDelete(set);  // left alone
    EXPECT_EQ(RzMeshSetEmpty()->meshCount, 0);
}

// One material at several places of the array: its triangles form one mesh
// placed by its first index; blended materials come last.
TEST_F(MeshTest, TrianglesSortIntoOneMeshPerMaterial) {
    RzSurfaceMaterial *a = RzSurfaceMaterialNew();
    RzSurfaceMaterial *b = RzSurfaceMaterialNew();
    RzSurfaceMaterial *blended = RzSurfaceMaterialNew();
    // The lowered alpha is what makes this material count as blended. The other two keep the
    // colour they were made with.
    blended->colour.alpha = 128;
    RzPolyGeometry *g = RzPolyGeometryNew(8, 7, 0);
    // The array holds blended at 0, b at 1 and 3, and a at 2 and 4. Blended stands first so that
    // its last place among the meshes cannot come from its index.
    for (RzSurfaceMaterial *m : {blended, b, a, b, a}) {
        RzMaterialArrayAppend(&g->materials, m);
    }
    // Material a gets triangles 0, 2 and 5, b gets 1, 4 and 6, and blended gets 3. Triangle 0 uses
    // a, so placing meshes by first use would put a before b, whereas the lowest index puts b
    // first.
    const RzUInt16 materialOf[7] = {4, 1, 2, 0, 3, 2, 1};
    for (RzUInt16 i = 0; i < 7; ++i) {
        // The last triangle is {6, 7, 7}, which is degenerate. As a list mesh keeps it, b still
        // has 9 indices.
        RzPolyTriangleSetCorners(g, &g->triangles[i], i, static_cast<RzUInt16>(i + 1), 7);
        g->triangles[i].materialIndex = materialOf[i];
    }
    // Closing the edit builds the mesh set from the triangles and their material indices, so
    // g->meshSet is read only after this succeeds.
    ASSERT_NE(RzPolyGeometryCloseEdit(g), nullptr);
    ASSERT_EQ(g->meshSet->meshCount, 3);
    const RzMaterialMesh *meshes = RzMeshSetMeshes(g->meshSet);
    EXPECT_EQ(meshes[0].material, b);  // lowest index 1
    EXPECT_EQ(meshes[0].indexCount, 9u);
    EXPECT_EQ(meshes[1].material, a);  // lowest index 2
    EXPECT_EQ(meshes[1].indexCount, 9u);
    EXPECT_EQ(meshes[2].material, blended);
    EXPECT_EQ(meshes[2].indexCount, 3u);
    // All triangles share vertex 7: each pass of the list spread takes one,
    // so a mesh keeps its triangles in their order.
    EXPECT_EQ(std::vector<RzUInt16>(meshes[1].indices, meshes[1].indices + 9),
              (std::vector<RzUInt16>{0, 1, 7, 2, 3, 7, 5, 6, 7}));
    RzPolyGeometryRelease(g);
    for (RzSurfaceMaterial *m : {a, b, blended}) {
        RzSurfaceMaterialRelease(m);
    }
}

TEST_F(MeshTest, StripBuildOutOfMemorySweep) {
    // The sizes match Grid(6, 6, 1): 7 * 7 = 49 vertices and 6 * 6 * 2 = 72 triangles.
    RzPolyGeometry *g = RzPolyGeometryNew(49, 72, RZ_GEOMETRY_TRISTRIP);
    RzSurfaceMaterial *m = RzSurfaceMaterialNew();
    const std::vector<Input> grid = Grid(6, 6, 1);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        RzPolyTriangleSetCorners(g, &g->triangles[i], grid[i].vertices[0], grid[i].vertices[1], grid[i].vertices[2]);
        RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[i], m);
    }
    // From here on the geometry's own reference keeps the material alive through the sweep.
    RzSurfaceMaterialRelease(m);
    wtest::OutOfMemorySweep([&] {
        // The attempts share one geometry, so a close that ran out of memory must leave it fit to
        // be opened and closed again. The callback returns false for a failed attempt and true
        // once the set was built.
        RzPolyGeometryOpenEdit(g, RZ_GEOMETRY_LOCK_TRIANGLES);
        if (RzPolyGeometryCloseEdit(g) == nullptr) {
            return false;
        }
        EXPECT_EQ(g->meshSet->flags, RZ_MESHSET_TRISTRIP);
        return true;
    });
    RzPolyGeometryRelease(g);
}

// ---------------------------------------------------------------------------
// Mesh-set chunk

RzMeshSet *ReadSetBody(const Bytes &body, const RzMaterialArray *materials, RzBool native, RzInt32 vertices) {
    // The block wants a writable pointer, hence the cast, though the stream is opened only for
    // reading. It points into the caller's body without copying, so body must outlive the stream.
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(body.data()), static_cast<RzUInt32>(body.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    // The bytes are the chunk's body without a header, so the length is handed over separately.
    // The vertex count is the bound that indices must stay below.
    RzMeshSet *set = RzMeshSetChunkRead(stream, static_cast<RzUInt32>(body.size()), materials, native, vertices);
    RzByteStreamClose(stream, nullptr);
    return set;
}

TEST_F(MeshTest, ChunkRoundTripAndSerials) {
    rzfix::MaterialSet materials(2);
    const std::vector<Input> grid = Grid(4, 3, 2);
    RzMeshSet *set = BuildSet(grid, {materials[0], materials[1]}, true);
    ASSERT_NE(set, nullptr);
    for (RzBool native : {RZ_FALSE, RZ_TRUE}) {
        const Bytes body = rzfix::Written([&](RzByteStream *stream) {
            return RzMeshSetChunkWrite(set, stream, materials.array, native) != nullptr;
        });
        // The size stated ahead of writing must equal the bytes written, in both the native and
        // the plain form.
        ASSERT_EQ(body.size(), RzMeshSetChunkSize(set, native));
        // Grid(4, 3, 2) has 5 * 4 = 20 vertices, so the highest index is 19.
        RzMeshSet *first = ReadSetBody(body, materials.array, native, 20);
        RzMeshSet *second = ReadSetBody(body, materials.array, native, 20);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // The difference is cut to 16 bits so that it holds across the wrap too: from 65535 to 0
        // it is still 1.
        EXPECT_EQ(static_cast<RzUInt16>(second->serial - first->serial), 1);
        ASSERT_EQ(first->meshCount, set->meshCount);
        EXPECT_EQ(first->flags, set->flags);
        EXPECT_EQ(first->totalIndexCount, set->totalIndexCount);
        for (RzUInt32 i = 0; i < set->meshCount; ++i) {
            const RzMaterialMesh &a = RzMeshSetMeshes(set)[i];
            const RzMaterialMesh &b = RzMeshSetMeshes(first)[i];
            EXPECT_EQ(a.material, b.material);
            ASSERT_EQ(a.indexCount, b.indexCount);
            if (native) {
                // A native body brings back the meshes with their materials and counts but no
                // indices, so there is nothing to compare byte by byte.
                EXPECT_EQ(b.indices, nullptr);
            } else {
                EXPECT_EQ(std::memcmp(a.indices, b.indices, 2 * a.indexCount), 0);
            }
        }
        RzMeshSetDelete(first);
        RzMeshSetDelete(second);
    }
    RzMeshSetDelete(set);
}

// A chunk of no meshes reads as a set of its own, empty like the shared set.
// The serial counts from 1 and wraps after 65,535 sets: the 65,536th set
// matches the shared one field by field, and deleting it must still free it
// (the shared set is told by its address). Every set is checked by the count
// of live blocks here, and by the leak checker and the fixture's shut-down
// check after the test.
TEST_F(MeshTest, EmptySetsFromChunksAreFreedPastTheSerialWrap) {
    rzfix::MaterialSet materials(1);
    const Bytes body = Body().u32(RZ_MESHSET_TRILIST).u32(0).u32(0).bytes;
    const long live = wtest::LiveObjectBlocks();
    long zeroSerials = 0;
    // 65,537 sets in a row run through the 65,536 possible serials and repeat the first, so serial
    // 0 turns up once, provided the run does not start on it.
    for (long i = 0; i < 65537; ++i) {
        RzMeshSet *set = ReadSetBody(body, materials.array, RZ_FALSE, 0);
        ASSERT_NE(set, nullptr) << i;
        ASSERT_NE(set, RzMeshSetEmpty()) << i;
        ASSERT_EQ(set->meshCount, 0) << i;
        if (set->serial == 0) {
            ++zeroSerials;
        }
        RzMeshSetDelete(set);
    }
    EXPECT_EQ(zeroSerials, 1);
    EXPECT_EQ(wtest::LiveObjectBlocks(), live);
}

TEST_F(MeshTest, ChunkWithBadCountsIsRefused) {
    rzfix::MaterialSet materials(2);
    struct Case {
        const char *name;
        Body body;
    };
    // Appends one mesh record (index count, material number, then 32-bit indices) to a copy of the
    // body. Calls can therefore be nested to write several meshes after one head of flags, mesh
    // count and total.
    auto mesh = [](Body b, RzUInt32 count, RzInt32 material, std::vector<RzUInt32> indices) {
        b.u32(count).i32(material);
        for (RzUInt32 i : indices) {
            b.u32(i);
        }
        return b;
    };
    // The bounds are tried at their edge: with 2 materials number 2 is the first refused, and with
    // 10 vertices index 10 is. The mesh counts 3 + 3 exceed a total of 4, and 2 falls short of 3.
    // Index 0x10001 would become a valid 1 if cut to 16 bits, so it must be checked at full width.
    const Case cases[] = {
        {"short head", Body().u32(0).u32(1)},
        {"unknown flags", mesh(Body().u32(3).u32(1).u32(3), 3, 0, {0, 1, 2})},
        {"more meshes than the body holds", mesh(Body().u32(0).u32(2).u32(3), 3, 0, {0, 1, 2})},
        {"more indices than the body holds", mesh(Body().u32(0).u32(1).u32(300), 300, 0, {0, 1, 2})},
        {"mesh counts above the total", mesh(mesh(Body().u32(0).u32(2).u32(4), 3, 0, {0, 1, 2}), 3, 1, {0, 1, 2})},
        {"mesh counts below the total", mesh(Body().u32(0).u32(1).u32(3), 2, 0, {0, 1, 2})},
        {"material past the array", mesh(Body().u32(0).u32(1).u32(3), 3, 2, {0, 1, 2})},
        {"negative material", mesh(Body().u32(0).u32(1).u32(3), 3, -1, {0, 1, 2})},
        {"index past the vertices", mesh(Body().u32(0).u32(1).u32(3), 3, 0, {0, 1, 10})},
        {"index past 16 bits", mesh(Body().u32(0).u32(1).u32(3), 3, 0, {0, 1, 0x10001})},
    };
    for (const Case &c : cases) {
        const long live = wtest::LiveObjectBlocks();
        EXPECT_EQ(ReadSetBody(c.body.bytes, materials.array, RZ_FALSE, 10), nullptr) << c.name;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ) << c.name;
        EXPECT_EQ(wtest::LiveObjectBlocks(), live) << c.name;
    }
}

// A set whose records and indices take more than a few kilobytes is read
// through a buffer of its own: it reads whole, fails cleanly when memory
// runs out, and an index past the vertices at its very end is refused.
TEST_F(MeshTest, LargeChunkReadsWholeAndFailsCleanly) {
    rzfix::MaterialSet materials(2);
    RzMeshSet *set = BuildSet(Grid(40, 20, 2), {materials[0], materials[1]}, false);
    ASSERT_NE(set, nullptr);
    // Guards the premise of the test: 40 * 20 * 2 triangles make 4,800 indices, or 19,200 bytes at
    // 4 bytes each. A smaller grid might not reach the path meant here.
    ASSERT_GT(4u * set->totalIndexCount, 4096u);
    Bytes body = rzfix::Written(
        [&](RzByteStream *stream) { return RzMeshSetChunkWrite(set, stream, materials.array, RZ_FALSE) != nullptr; });
    wtest::OutOfMemorySweep([&] {
        RzMemoryStreamResult block = {body.data(), static_cast<RzUInt32>(body.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (stream == nullptr) {
            return false;
        }
        RzMeshSet *read =
            RzMeshSetChunkRead(stream, static_cast<RzUInt32>(body.size()), materials.array, RZ_FALSE, 41 * 21);
        // Closed before the result is looked at, so a failed read does not leave the stream behind
        // as a leak.
        RzByteStreamClose(stream, nullptr);
        if (read == nullptr) {
            return false;
        }
        EXPECT_EQ(read->totalIndexCount, set->totalIndexCount);
        for (RzUInt32 i = 0; i < set->meshCount; ++i) {
            EXPECT_EQ(std::memcmp(RzMeshSetMeshes(read)[i].indices, RzMeshSetMeshes(set)[i].indices,
                                  2 * RzMeshSetMeshes(set)[i].indexCount),
                      0);
        }
        RzMeshSetDelete(read);
        return true;
    });
    // The changed index still fits 16 bits, so it is the bound of 41 * 21 = 861 vertices that must
    // refuse it.
    body[body.size() - 3] = 0xFF;  // the last index gains 0xFF00: now past the vertices
    const long live = wtest::LiveObjectBlocks();
    EXPECT_EQ(ReadSetBody(body, materials.array, RZ_FALSE, 41 * 21), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
    EXPECT_EQ(wtest::LiveObjectBlocks(), live);
    RzMeshSetDelete(set);
}

// Read from a stream that is not in memory, the records and indices are
// copied first: into a buffer on the stack for a small set, into one of
// their own for a large set, which fails cleanly when memory runs out. Both
// read whole, and an index past the vertices at the very end is refused.
TEST_F(MeshTest, ChunkReadThroughCallbacksCopiesAndChecks) {
    rzfix::MaterialSet materials(2);
    // Wraps the body in a chunk, since this helper reads from a whole chunk. The set passes
    // through it as an untyped pointer and is cast back here.
    const auto read = [&](const Bytes &body, RzInt32 vertices) {
        return static_cast<RzMeshSet *>(wtest::ReadChunkThroughCallbacks(
            rzfix::Chunk(rzID_MESHSETEXT, body), rzID_MESHSETEXT, [&](RzByteStream *s, RzUInt32 length) {
                return static_cast<void *>(RzMeshSetChunkRead(s, length, materials.array, RZ_FALSE, vertices));
            }));
    };
    struct Case {
        const char *name;
        int columns, rows;
    };
    // The indices take 72 * 4 = 288 bytes in the small case and 4,800 * 4 = 19,200 in the large
    // one, which puts them on either side of the stack buffer's limit.
    const Case cases[] = {{"small", 4, 3}, {"large", 40, 20}};
    for (const Case &c : cases) {
        RzMeshSet *set = BuildSet(Grid(c.columns, c.rows, 2), {materials[0], materials[1]}, false);
        ASSERT_NE(set, nullptr);
        const RzInt32 vertices = (c.columns + 1) * (c.rows + 1);
        Bytes body = rzfix::Written([&](RzByteStream *stream) {
            return RzMeshSetChunkWrite(set, stream, materials.array, RZ_FALSE) != nullptr;
        });
        wtest::OutOfMemorySweep([&] {
            RzMeshSet *got = read(body, vertices);
            if (got == nullptr) {
                return false;
            }
            EXPECT_EQ(got->totalIndexCount, set->totalIndexCount) << c.name;
            for (RzUInt32 i = 0; i < set->meshCount; ++i) {
                EXPECT_EQ(std::memcmp(RzMeshSetMeshes(got)[i].indices, RzMeshSetMeshes(set)[i].indices,
                                      2 * RzMeshSetMeshes(set)[i].indexCount),
                          0)
                    << c.name;
            }
            RzMeshSetDelete(got);
            return true;
        });
        // The vertex count is the lowest index out of range. For the large grid it is 861, or
        // 0x35D, so the bytes become 0x5D and 0x03. The upper two bytes are already 0, as valid
        // indices here are below 65,536.
        body[body.size() - 4] = static_cast<RzUInt8>(vertices & 0xFF);  // the last index: the vertex count
        body[body.size() - 3] = static_cast<RzUInt8>(vertices >> 8);
        const long live = wtest::LiveObjectBlocks();
        EXPECT_EQ(read(body, vertices), nullptr) << c.name;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ) << c.name;
        EXPECT_EQ(wtest::LiveObjectBlocks(), live) << c.name;
        RzMeshSetDelete(set);
    }
}

}  // namespace

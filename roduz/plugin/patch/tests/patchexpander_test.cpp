// The expander: strips that cover each patch's grid once with one winding,
// vertices against the Bernstein form, batches, updates and geometries that
// cannot be tessellated.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "baworld.h"
#include "patchexpander.h"
#include "patchfixture.h"
#include "rzpskin.h"

namespace {

using patchtest::GeometryDesc;

// Grid position (row, column) of each vertex of a patch.
std::vector<std::array<int, 2>> GridOf(int n, bool tri) {
    // Vertices run row by row, so a position in the returned list is the vertex number. A
    // triangle's rows get one shorter each time: n = 2 gives (0,0) (0,1) (0,2) (1,0) (1,1) (2,0),
    // six vertices.
    std::vector<std::array<int, 2>> out;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= (tri ? n - i : n); ++j) out.push_back({i, j});
    return out;
}

// Twice the signed area of a strip triangle in grid space.
int Area2(const std::vector<std::array<int, 2>> &grid, RzUInt16 a, RzUInt16 b, RzUInt16 c) {
    // In whole grid steps, half a cell gives +1 or -1 and a triangle with no area gives exactly 0,
    // so callers can compare without a tolerance. Corners (0,0), (1,0), (0,1) give 1.
    const auto &p = grid[a], &q = grid[b], &r = grid[c];
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
}

// The strip's non-degenerate triangles: every cell triangle of the grid
// exactly once, all wound the same way (odd strip positions flipped).
// Returns the winding sign.
int CheckStripCovers(const std::vector<RzUInt16> &strip, const std::vector<std::array<int, 2>> &grid,
                     std::size_t expectedTriangles) {
    std::set<std::array<RzUInt16, 3>> seen;
    int sign = 0;
    for (std::size_t k = 2; k < strip.size(); ++k) {
        int area = Area2(grid, strip[k - 2], strip[k - 1], strip[k]);
        // Strips turn round and join through triangles without area. These may repeat a vertex or
        // have three different ones in a line, such as 2, 5, 8 in the quad strip of LOD 2, so the
        // test is on area, not on equal indices.
        if (area == 0) continue;
        EXPECT_EQ(std::abs(area), 1) << "triangle " << k;
        // A triangle strip reverses the vertex order at every second triangle. For the strip 0 2 1
        // 3 the areas are 1 and -1; negating the odd position makes both 1.
        if (k % 2 == 1) area = -area;
        // The first triangle with area sets the winding that the later ones must share.
        if (sign == 0) sign = area;
        EXPECT_EQ(area, sign) << "winding flips at strip position " << k;
        std::array<RzUInt16, 3> t = {strip[k - 2], strip[k - 1], strip[k]};
        // Sorting makes the same three vertices compare equal whatever order the strip reaches
        // them in.
        std::sort(t.begin(), t.end());
        EXPECT_TRUE(seen.insert(t).second) << "triangle drawn twice at " << k;
    }
    EXPECT_EQ(seen.size(), expectedTriangles);
    return sign;
}

// At LOD 2 the quad strip runs forward along the first row of cells (0 3 1 4 2 5) and back along
// the second (8 5 7 4 6 3). The triangle at LOD 1 needs only three indices and repeats the last,
// so all four strips have an even length.
TEST(PatchStrips, SmallLodsGiveTheListedStrips) {
    struct Case {
        bool tri;
        RzInt32 lod;
        std::vector<RzUInt16> strip;
    } cases[] = {
        {false, 1, {0, 2, 1, 3}},
        {false, 2, {0, 3, 1, 4, 2, 5, 8, 5, 7, 4, 6, 3}},
        {true, 1, {0, 2, 1, 1}},
        {true, 2, {0, 3, 1, 4, 2, 4, 5, 3}},
    };
    for (const Case &c : cases) {
        // The filler is no valid index here, so a place that the function counts but leaves
        // unwritten fails the comparison.
        std::vector<RzUInt16> out(64, 0xEEEE);
        const RzUInt32 n = c.tri ? RzpPatchTriStripIndices(out.data(), 0, c.lod)
                                 : RzpPatchQuadStripIndices(out.data(), 0, c.lod);
        out.resize(n);
        EXPECT_EQ(out, c.strip) << (c.tri ? "triangle" : "quad") << " LOD " << c.lod;
        // The count functions must agree with what the strip functions return.
        EXPECT_EQ(n, c.tri ? RzpPatchTriIndexCount(c.lod) : RzpPatchQuadIndexCount(c.lod));
    }
    // A quad patch has (n + 1)² vertices and a triangle patch (n + 1)(n + 2) / 2, so LOD 1 gives 4
    // and 3.
    EXPECT_EQ(RzpPatchQuadVertexCount(1), 4u);
    EXPECT_EQ(RzpPatchQuadVertexCount(2), 9u);
    EXPECT_EQ(RzpPatchTriVertexCount(1), 3u);
}

// The parameter is the LOD.
class StripCoverage : public ::testing::TestWithParam<int> {};

TEST_P(StripCoverage, EveryCellOnceWithOneWinding) {
    const int n = GetParam();
    for (bool tri : {false, true}) {
        // Room for 80000 indices; the longest strip asked for, a quad patch at LOD 180, takes
        // 65160.
        std::vector<RzUInt16> out(2 * 200 * 200);
        const RzUInt32 count = tri ? RzpPatchTriStripIndices(out.data(), 0, n) : RzpPatchQuadStripIndices(out.data(), 0, n);
        out.resize(count);
        // A quad patch has n² cells of two triangles each; a triangle patch has n² small triangles
        // in all. LOD 3 gives 18 and 9.
        CheckStripCovers(out, GridOf(n, tri), tri ? static_cast<std::size_t>(n * n) : static_cast<std::size_t>(2 * n * n));
    }
}

// Odd and even LODs are both listed because the number of rows decides at which side of the patch
// the strip ends.
INSTANTIATE_TEST_SUITE_P(Lods, StripCoverage, ::testing::Values(1, 2, 3, 4, 5, 8, 13, 180));

class ExpanderTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpPatchAttach());
    }

    // Plans and tessellates into `vertices`; the table is the caller's.
    RzpPatchBatchTable *Tessellate(RzPolyGeometry *g, RzInt32 lod, std::vector<RzUInt8> &vertices) {
        // Planning comes first because it gives the vertex count and stride that size the buffer.
        // The table then holds a bare pointer into the vector, so the vector must not be resized
        // or destroyed while the table is still used for tessellating or updating.
        RzpPatchBatchTable *t = RzpPatchBatchTableNew(g, lod);
        if (!t) return nullptr;
        vertices.assign(static_cast<std::size_t>(t->vertexCount) * t->stride, 0);
        t->vertices = vertices.data();
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(RzpPatchD3D9Tessellate(t, g, lod));
        return t;
    }
};

// The offset is in bytes. Copying avoids reading a real through a byte pointer.
RzReal RealAt(const std::vector<RzUInt8> &v, std::size_t offset) {
    RzReal r;
    std::memcpy(&r, &v[offset], 4);
    return r;
}

// A quad patch (control points 0-15, corner 0 given u = 0) and a triangle
// patch (points 16-25) in one mesh, with normals, colours and one texture set,
// checked vertex by vertex against the Bernstein form.
TEST_F(ExpanderTest, QuadAndTrianglePatchMatchTheirBernsteinForms) {
    GeometryDesc desc;
    desc.normals = desc.prelit = true;
    desc.texSets = 1;
    std::vector<RzUInt16> indices = patchtest::PatchIndices(0);
    // A triangle patch also takes 16 index places, though only its first 10 are control points.
    // The other six, 26 to 31, still lie inside the default 32 vertices.
    std::vector<RzUInt16> tri = patchtest::PatchIndices(16);
    indices.insert(indices.end(), tri.begin(), tri.end());
    desc.meshes = {indices};
    desc.quadPatches = desc.triPatches = 1;
    // Point 5 is inside the patch, and the texture check below reads only the corners 0, 3, 12 and
    // 15, so the zero marks the quad without changing the expected coordinates.
    RzPolyGeometry *g = patchtest::BuildGeometry(desc, {5});  // index position 5 of the quad: u = 0
    ASSERT_NE(g, nullptr);
    const int n = 4;
    std::vector<RzUInt8> v;
    RzpPatchBatchTable *t = Tessellate(g, n, v);
    ASSERT_NE(t, nullptr);
    // Position at byte 0, normal at 12, colour at 24, texture coordinates at 28: 36 bytes in all.
    // The offsets below rely on this layout.
    EXPECT_EQ(t->stride, 12u + 12u + 4u + 8u);
    EXPECT_EQ(t->quadPatches, 1u);
    EXPECT_EQ(t->triPatches, 1u);
    EXPECT_EQ(t->vertexCount, 25u + 15u);
    ASSERT_EQ(t->batchCount, 1u);
    // 40 indices for the quad, 2 to join, 24 for the triangle.
    EXPECT_EQ(t->batches[0].indexCount, 40u + 2u + 24u);
    EXPECT_EQ(t->batches[0].vertexCount, 40u);
    EXPECT_EQ(t->batches[0].material, g->materials.materials[0]);
    // Every control colour has alpha 255.
    EXPECT_FALSE(t->batches[0].vertexAlpha);

    const auto grid = GridOf(n, false), triGrid = GridOf(n, true);
    for (std::size_t vi = 0; vi < 40; ++vi) {
        const bool isTri = vi >= 25;
        const int base = isTri ? 16 : 0;
        const auto &rc = isTri ? triGrid[vi - 25] : grid[vi];
        // The row gives s and the column t: vertex 7 is row 1, column 2, so s = 0.25 and t = 0.5.
        const double s = double(rc[0]) / n, tt = double(rc[1]) / n;
        const std::size_t at = vi * t->stride;
        for (int comp = 0; comp < 3; ++comp) {
            auto pos = [&](int k) {
                const RzV3d p = patchtest::ControlPosition(base + k);
                return double(comp == 0 ? p.x : comp == 1 ? p.y : p.z);
            };
            const double want = isTri ? patchtest::TriangleDirect(pos, s, tt) : patchtest::QuadDirect(pos, s, tt);
            EXPECT_NEAR(RealAt(v, at + 4 * comp), want, 1e-4) << "vertex " << vi;
            // The control normals are half the control positions, so the blended normal must be
            // half the blended position. This also shows that normals are not brought to unit
            // length.
            EXPECT_NEAR(RealAt(v, at + 12 + 4 * comp), 0.5 * want, 1e-4) << "normal " << vi;
        }
        // Colour word bytes B, G, R, A.
        for (int comp = 0; comp < 4; ++comp) {
            auto col = [&](int k) {
                const RzRGBA c = patchtest::ControlColour(base + k);
                const RzUInt8 bytes[4] = {c.blue, c.green, c.red, c.alpha};
                return double(bytes[comp]);
            };
            const double want = isTri ? patchtest::TriangleDirect(col, s, tt) : patchtest::QuadDirect(col, s, tt);
            // Rounding to the nearest byte is off by at most 0.5; the rest is slack for the
            // arithmetic. Cutting off the fraction would fail.
            EXPECT_NEAR(v[at + 24 + comp], want, 0.51) << "colour " << vi << " byte " << comp;
        }
        // Texture coordinates: bilinear over the corners / barycentric.
        auto uv = [&](int k) {
            RzTexCoords c = g->texCoords[0][base + k];
            return c;
        };
        double wu, wv;
        if (isTri) {
            const double w0 = 1 - s - tt;
            wu = w0 * uv(0).u + tt * uv(3).u + s * uv(9).u;
            wv = w0 * uv(0).v + tt * uv(3).v + s * uv(9).v;
        } else {
            // The left edge (corners 0 to 12) and the right edge (3 to 15) are blended by s, then
            // the two results by t.
            const double su = uv(0).u + (uv(12).u - uv(0).u) * s, eu = uv(3).u + (uv(15).u - uv(3).u) * s;
            const double sv = uv(0).v + (uv(12).v - uv(0).v) * s, ev = uv(3).v + (uv(15).v - uv(3).v) * s;
            wu = su + (eu - su) * tt;
            wv = sv + (ev - sv) * tt;
        }
        EXPECT_NEAR(RealAt(v, at + 28), wu, 1e-4) << "u " << vi;
        EXPECT_NEAR(RealAt(v, at + 32), wv, 1e-4) << "v " << vi;
    }
    // The joined strip: quad strip, last index and the triangle's first
    // repeated, triangle strip shifted to vertex 25; one winding throughout.
    std::vector<RzUInt16> strip(t->indices, t->indices + t->batches[0].indexCount);
    EXPECT_EQ(strip[40], strip[39]);
    EXPECT_EQ(strip[41], 25);
    EXPECT_EQ(strip[42], 25);
    std::vector<std::array<int, 2>> both = grid;
    // Moving the triangle's grid 100 steps away makes any triangle that spans both patches far
    // larger than a cell, so a bad join fails the area check.
    for (auto rc : triGrid) both.push_back({rc[0] + 100, rc[1] + 100});
    CheckStripCovers(strip, both, 2 * n * n + n * n);
    RzpPatchBatchTableFree(t);
    RzPolyGeometryRelease(g);
}

TEST_F(ExpanderTest, BatchesSplitAtTheIndexLimitAndPerMesh) {
    GeometryDesc desc;
    // The patches start at points 0, 4 and 8 and so share control points. Without texture
    // coordinates they all count as quads.
    std::vector<RzUInt16> three;
    for (int p = 0; p < 3; ++p) {
        auto idx = patchtest::PatchIndices(static_cast<RzUInt16>(p * 4));
        three.insert(three.end(), idx.begin(), idx.end());
    }
    desc.meshes = {three, patchtest::PatchIndices(0)};
    desc.quadPatches = 4;
    RzPolyGeometry *g = patchtest::BuildGeometry(desc);
    ASSERT_NE(g, nullptr);
    // LOD 4: the three patches of mesh 0 share one strip, mesh 1 has its own.
    std::vector<RzUInt8> v;
    RzpPatchBatchTable *t = Tessellate(g, 4, v);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->batchCount, 2u);
    EXPECT_EQ(t->batches[0].indexCount, 3u * 40u + 2u * 2u);
    EXPECT_EQ(t->batches[1].firstIndex, t->batches[0].indexCount);
    // Three patches of 25 vertices come before it; shared control points do not lead to shared
    // vertices.
    EXPECT_EQ(t->batches[1].firstVertex, 75u);
    EXPECT_EQ(t->batches[1].mesh, 1);
    RzpPatchBatchTableFree(t);
    // LOD 180: one patch's strip (65160 indices) fills a batch.
    t = Tessellate(g, 180, v);
    ASSERT_NE(t, nullptr);
    // Three batches for mesh 0 and one for mesh 1.
    ASSERT_EQ(t->batchCount, 4u);
    for (RzUInt32 b = 0; b < 4; ++b) {
        const RzpPatchBatch &batch = t->batches[b];
        EXPECT_EQ(batch.indexCount, 65160u);
        // The last batch starts at vertex 98283, beyond a 16-bit index, so indices count from
        // their batch's own first vertex. The maximum checked below depends on that.
        EXPECT_EQ(batch.firstVertex, b * 181u * 181u);
        const RzUInt16 *first = t->indices + batch.firstIndex;
        EXPECT_LT(*std::max_element(first, first + batch.indexCount), batch.vertexCount);
    }
    // A LOD past the limits is held to them.
    RzpPatchBatchTableFree(t);
    // Only the plan is wanted here, so no vertex buffer is attached.
    t = RzpPatchBatchTableNew(g, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lod, 1);
    RzpPatchBatchTableFree(t);
    t = RzpPatchBatchTableNew(g, 100000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lod, RZP_PATCH_MAX_LOD);
    RzpPatchBatchTableFree(t);
    RzPolyGeometryRelease(g);
}

TEST_F(ExpanderTest, UpdateRewritesPositionsAndNormalsOnly) {
    GeometryDesc desc;
    desc.normals = desc.prelit = true;
    desc.texSets = 1;
    desc.meshes = {patchtest::PatchIndices(0)};
    desc.quadPatches = 1;
    RzPolyGeometry *g = patchtest::BuildGeometry(desc, {5});
    ASSERT_NE(g, nullptr);
    std::vector<RzUInt8> v;
    RzpPatchBatchTable *t = Tessellate(g, 3, v);
    ASSERT_NE(t, nullptr);
    const std::vector<RzUInt8> before = v;
    // The Bernstein weights add up to 1, so raising every control point by 10 raises every vertex
    // by 10. Colours and texture coordinates are changed too, to show that the update leaves them
    // alone. Only v is edited, because u = 0 at point 5 marks the patch as a quad.
    for (int k = 0; k < 16; ++k) {
        g->morphTargets[0].positions[k].z += 10.0f;
        g->prelit[k].red = 0;
        g->texCoords[0][k].v = 99.0f;
    }
    ASSERT_TRUE(RzpPatchD3D9UpdatePositions(t, g, 3));
    for (std::size_t vi = 0; vi < 16; ++vi) {
        const std::size_t at = vi * t->stride;
        EXPECT_NEAR(RealAt(v, at + 8), RealAt(before, at + 8) + 10.0f, 1e-4);
        // Everything after the position must be the same byte for byte. That includes the normals,
        // whose control values were not edited.
        EXPECT_EQ(std::memcmp(&v[at + 12], &before[at + 12], t->stride - 12), 0) << "vertex " << vi;
    }
    // The plan no longer matches another LOD.
    EXPECT_FALSE(RzpPatchD3D9UpdatePositions(t, g, 4));
    RzpPatchBatchTableFree(t);
    RzPolyGeometryRelease(g);
}

TEST_F(ExpanderTest, GeometriesThatCannotBeTessellatedGiveNoTable) {
    struct Case {
        const char *what;
        bool dropNormals;
        bool dropPrelit;
        RzUInt16 badIndex;  // 0: none
    } cases[] = {
        {"control index past the vertices", false, false, 40},
        {"normals named by the mesh but missing", true, false, 0},
        {"colours named by the mesh but missing", false, true, 0},
    };
    for (const Case &c : cases) {
        GeometryDesc desc;
        desc.normals = desc.prelit = true;
        std::vector<RzUInt16> idx = patchtest::PatchIndices(0);
        // The geometry has 32 vertices, so index 40 is out of range.
        if (c.badIndex) idx[15] = c.badIndex;
        desc.meshes = {idx};
        desc.quadPatches = 1;
        RzPolyGeometry *g = patchtest::BuildGeometry(desc);
        ASSERT_NE(g, nullptr) << c.what;
        // Kept so that both arrays are back in place before the geometry is released; otherwise it
        // would no longer hold them to free.
        RzV3d *normals = g->morphTargets[0].normals;
        RzRGBA *prelit = g->prelit;
        if (c.dropNormals) g->morphTargets[0].normals = nullptr;
        if (c.dropPrelit) g->prelit = nullptr;
        EXPECT_EQ(RzpPatchBatchTableNew(g, 2), nullptr) << c.what;
        g->morphTargets[0].normals = normals;
        g->prelit = prelit;
        RzPolyGeometryRelease(g);
    }
}

}  // namespace

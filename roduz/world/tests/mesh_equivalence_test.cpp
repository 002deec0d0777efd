// The list and strip builders give the very indices of the reference worked
// out from the intended result (meshref.cpp), over random triangle soups,
// grids and checkered grids.
#include <algorithm>
#include <random>
#include <string>

#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "bamesh.h"
#include "bameshop.h"
#include "bawldpriv.h"
#include "meshref.h"
#include "world_test_util.h"

namespace {

class MeshEquivalenceTest : public wtest::WorldTest {};

// A checkered grid is a grid whose materials alternate triangle by triangle,
// so that no two triangles of one material share an edge.
enum Shape { SOUP, GRID, CHECKER };

struct Case {
    Shape shape;
    RzUInt32 seed;
    int size;          // soup: triangles; grid: cells per side
    int vertices;      // soup: vertex range (few: many shared edges and degenerate triangles)
    int materials;
    bool ranksVary;    // ranks drawn per triangle instead of per material
};

const Case kCases[] = {
    {SOUP, 1, 40, 12, 1, false},  {SOUP, 2, 300, 40, 3, false},   {SOUP, 3, 1000, 200, 5, false},
    {SOUP, 4, 500, 30, 4, true},  {SOUP, 5, 2000, 3000, 2, false}, {SOUP, 6, 7, 4, 7, false},
    {GRID, 7, 4, 0, 1, false},    {GRID, 8, 16, 0, 3, false},     {GRID, 9, 40, 0, 6, false},
    {GRID, 10, 25, 0, 2, true},   {GRID, 11, 60, 0, 1, false},    {CHECKER, 12, 30, 0, 2, false},
    {CHECKER, 13, 9, 0, 3, false},
};

struct SplitTriangle {
    RzUInt16 v[3];
};

std::vector<SplitTriangle> SplitTriangles(const Case &c, std::mt19937 &random) {
    std::vector<SplitTriangle> out;
    if (c.shape == SOUP) {
        std::uniform_int_distribution<int> vertex(0, c.vertices - 1);
        for (int i = 0; i < c.size; ++i) {
            out.push_back(SplitTriangle{{static_cast<RzUInt16>(vertex(random)), static_cast<RzUInt16>(vertex(random)),
                                    static_cast<RzUInt16>(vertex(random))}});
        }
        return out;
    }
    // A grid, a few cells wound the other way, in shuffled runs of rows.
    const int stride = c.size + 1;
    for (int r = 0; r < c.size; ++r) {
        for (int col = 0; col < c.size; ++col) {
            const RzUInt16 a = static_cast<RzUInt16>(r * stride + col), b = static_cast<RzUInt16>(a + 1);
            const RzUInt16 d = static_cast<RzUInt16>(a + stride), e = static_cast<RzUInt16>(d + 1);
            if (random() % 13 == 0) {
                out.push_back(SplitTriangle{{a, b, d}});
                out.push_back(SplitTriangle{{b, e, d}});
            } else {
                out.push_back(SplitTriangle{{a, d, b}});
                out.push_back(SplitTriangle{{b, d, e}});
            }
        }
    }
    for (std::size_t i = 0; i + 2 * static_cast<std::size_t>(c.size) < out.size(); i += 2 * c.size) {
        if (random() % 3 == 0) std::swap_ranges(out.begin() + i, out.begin() + i + c.size, out.end() - c.size);
    }
    return out;
}

void ExpectSameSet(const std::vector<meshref::Mesh> &expected, RzUInt32 flags, const RzMeshSet *actual,
                   const std::string &name) {
    ASSERT_NE(actual, nullptr) << name;
    ASSERT_EQ(actual->flags, flags) << name;
    ASSERT_EQ(actual->meshCount, expected.size()) << name;
    RzUInt32 total = 0;
    for (const meshref::Mesh &e : expected) {
        total += static_cast<RzUInt32>(e.indices.size());
    }
    ASSERT_EQ(actual->totalIndexCount, total) << name;
    for (RzUInt16 m = 0; m < actual->meshCount; ++m) {
        const meshref::Mesh &e = expected[m];
        const RzMaterialMesh &a = RzMeshSetMeshes(actual)[m];
        EXPECT_EQ(a.material, e.material) << name << " mesh " << m;
        ASSERT_EQ(a.indexCount, e.indices.size()) << name << " mesh " << m;
        EXPECT_EQ(std::vector<RzUInt16>(a.indices, a.indices + a.indexCount), e.indices) << name << " mesh " << m;
    }
}

TEST_F(MeshEquivalenceTest, BuildersGiveTheReferenceIndices) {
    for (std::size_t row = 0; row < sizeof kCases / sizeof kCases[0]; ++row) {
        const Case &c = kCases[row];
        const std::string name = "row " + std::to_string(row);
        std::mt19937 random(c.seed);
        rzfix::MaterialSet materials(c.materials);
        // Some materials need blending; each stands at one or two indices of
        // the owner's array, and gets ranks of its own.
        struct Pick {
            RzUInt16 indices[2];
            RzUInt16 ranks[3];
        };
        std::vector<Pick> picks;
        for (int m = 0; m < c.materials; ++m) {
            if (random() % 3 == 0) materials[m]->colour.alpha = 128;
            picks.push_back(Pick{{static_cast<RzUInt16>(random() % 9), static_cast<RzUInt16>(random() % 9)},
                                 {static_cast<RzUInt16>(random() % 3), static_cast<RzUInt16>(random() % 3),
                                  static_cast<RzUInt16>(random() % 3)}});
        }
        const std::vector<SplitTriangle> triangles = SplitTriangles(c, random);
        RzMeshBuilder *builder = RzMeshBuilderNew(static_cast<RzInt32>(triangles.size()));
        ASSERT_NE(builder, nullptr);
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            // Grids keep materials in bands of rows, checkered grids take them
            // in turn; soups draw them.
            const int m = c.shape == GRID      ? static_cast<int>(i * static_cast<std::size_t>(c.materials) /
                                                                  triangles.size())
                          : c.shape == CHECKER ? static_cast<int>(i % static_cast<std::size_t>(c.materials))
                                               : static_cast<int>(random() % static_cast<RzUInt32>(c.materials));
            const Pick &p = picks[static_cast<std::size_t>(m)];
            RzUInt16 ranks[3] = {p.ranks[0], p.ranks[1], p.ranks[2]};
            if (c.ranksVary) {
                for (RzUInt16 &r : ranks) r = static_cast<RzUInt16>(random() % 3);
            }
            ASSERT_NE(RzMeshBuilderAddTriangle(builder, materials[m], triangles[i].v[0], triangles[i].v[1],
                                               triangles[i].v[2], p.indices[random() % 2], ranks[0], ranks[1],
                                               ranks[2]),
                      nullptr);
        }
        RzMeshSet *list = RzMeshSetBuildList(builder);
        ExpectSameSet(meshref::ReferenceList(builder), RZ_MESHSET_TRILIST, list, name + " list");
        RzMeshSet *strips = RzMeshStripperDefault(builder, nullptr);
        ExpectSameSet(meshref::ReferenceStrips(builder), RZ_MESHSET_TRISTRIP, strips, name + " strips");
        for (RzMeshSet *set : {list, strips}) RzMeshSetDelete(set);
        RzMeshBuilderDelete(builder);
    }
}

// An owner's triangles (a sector's or a geometry's: material positions
// relative to a base in the owner's array) make the set a builder holding
// the triangles that go in would give: the triangles without a material,
// with a position outside the array or holding none, or with a vertex past
// the owner's are left out, and a material's ranks are the positions of its
// pipeline (and texture and raster, none here) among those of the owner's
// materials in the order their triangles come.
TEST_F(MeshEquivalenceTest, AnOwnersTrianglesGiveTheSetOfTheirBuilder) {
    struct OwnerCase {
        Shape shape;
        RzUInt32 seed;
        int size, vertices;
        int materials;  // distinct materials, some at two positions of the array
        int base;       // where the triangles' positions start in the array
        bool strays;    // some triangles without a material, out of the array or past the vertices
    };
    const OwnerCase cases[] = {
        {CHECKER, 21, 30, 0, 2, 0, false}, {CHECKER, 22, 12, 0, 3, 2, true}, {GRID, 23, 20, 0, 4, 1, true},
        {SOUP, 24, 600, 50, 5, 0, true},   {SOUP, 25, 300, 9, 1, 3, false},  {GRID, 26, 3, 0, 6, 0, false},
    };
    for (const OwnerCase &c : cases) {
        const std::string name = "seed " + std::to_string(c.seed);
        std::mt19937 random(c.seed);
        rzfix::MaterialSet materials(c.materials);
        // Pipelines (only ever compared here) shared by some materials; some
        // materials blend.
        for (int m = 0; m < c.materials; ++m) {
            materials[m]->pipeline = reinterpret_cast<RzRenderPipeline *>(static_cast<std::uintptr_t>(16 * (1 + random() % 3)));
            if (random() % 3 == 0) materials[m]->colour.alpha = 100;
        }
        // The owner's array: the base's positions first, then each material
        // once or twice, in shuffled order, and one position holding none.
        std::vector<RzSurfaceMaterial *> positions(static_cast<std::size_t>(c.base), materials[0]);
        for (int m = 0; m < c.materials; ++m) {
            positions.push_back(materials[m]);
            if (random() % 2 == 0) positions.push_back(materials[m]);
        }
        positions.push_back(nullptr);
        std::shuffle(positions.begin() + c.base, positions.end(), random);
        RzMaterialArray owner = {positions.data(), static_cast<RzInt32>(positions.size()),
                                 static_cast<RzInt32>(positions.size())};
        const int relative = static_cast<int>(positions.size()) - c.base;
        const Case shape = {c.shape, c.seed, c.size, c.vertices, c.materials, false};
        const std::vector<SplitTriangle> corners = SplitTriangles(shape, random);
        const int vertexCount = c.shape == SOUP ? c.vertices : (c.size + 1) * (c.size + 1);
        std::vector<RzPolyTriangle> triangles;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            RzPolyTriangle t = {{corners[i].v[0], corners[i].v[1], corners[i].v[2]}, 0};
            t.materialIndex = static_cast<RzUInt16>(c.shape == CHECKER ? i % static_cast<std::size_t>(relative)
                                                                       : random() % static_cast<RzUInt32>(relative));
            if (c.strays && random() % 11 == 0) {
                const RzUInt32 stray = random() % 3;
                if (stray == 0) t.materialIndex = RZ_TRIANGLE_NO_MATERIAL;
                if (stray == 1) t.materialIndex = static_cast<RzUInt16>(relative + random() % 3);
                if (stray == 2) t.vertex[random() % 3] = static_cast<RzUInt16>(vertexCount + random() % 5);
            }
            triangles.push_back(t);
        }
        // The builder of the triangles that go in, ranked by the pipelines
        // in the order their first triangles come.
        RzMeshBuilder *builder = RzMeshBuilderNew(0);
        ASSERT_NE(builder, nullptr);
        std::vector<const void *> pipelines;
        for (const RzPolyTriangle &t : triangles) {
            const int index = c.base + t.materialIndex;
            if (t.materialIndex == RZ_TRIANGLE_NO_MATERIAL || index >= static_cast<int>(positions.size()) ||
                positions[static_cast<std::size_t>(index)] == nullptr || t.vertex[0] >= vertexCount ||
                t.vertex[1] >= vertexCount || t.vertex[2] >= vertexCount) {
                continue;
            }
            RzSurfaceMaterial *material = positions[static_cast<std::size_t>(index)];
            auto at = std::find(pipelines.begin(), pipelines.end(), material->pipeline);
            if (at == pipelines.end()) at = pipelines.insert(pipelines.end(), material->pipeline);
            ASSERT_NE(RzMeshBuilderAddTriangle(builder, material, t.vertex[0], t.vertex[1], t.vertex[2],
                                               static_cast<RzUInt16>(index), 0, 0,
                                               static_cast<RzUInt16>(at - pipelines.begin())),
                      nullptr);
        }
        for (RzBool strip : {RZ_FALSE, RZ_TRUE}) {
            RzMeshSet *set = RzMeshSetFromTriangles(triangles.data(), static_cast<RzInt32>(triangles.size()), &owner,
                                                    c.base, vertexCount, strip);
            if (strip) {
                ExpectSameSet(meshref::ReferenceStrips(builder), RZ_MESHSET_TRISTRIP, set, name + " strips");
            } else {
                ExpectSameSet(meshref::ReferenceList(builder), RZ_MESHSET_TRILIST, set, name + " list");
            }
            RzMeshSetDelete(set);
        }
        RzMeshBuilderDelete(builder);
        for (int m = 0; m < c.materials; ++m) materials[m]->pipeline = nullptr;
    }
}

// Spreading alone, on meshes whose vertices are shared by many triangles
// (past the 64 passes a vertex's pass mask holds) and by few.
TEST_F(MeshEquivalenceTest, SpreadGivesTheReferenceOrder) {
    const struct {
        RzUInt32 seed;
        int triangles;
        int vertices;
    } cases[] = {{1, 1, 3}, {2, 200, 6}, {3, 500, 40}, {4, 3000, 9000}, {5, 300, 3}};
    for (const auto &c : cases) {
        std::mt19937 random(c.seed);
        std::vector<RzUInt16> indices;
        for (int i = 0; i < 3 * c.triangles; ++i) indices.push_back(static_cast<RzUInt16>(random() % c.vertices));
        const std::vector<RzUInt16> expected = meshref::ReferenceListSpread(indices);
        ASSERT_TRUE(RzMeshListSpread(indices.data(), static_cast<RzUInt32>(c.triangles)));
        EXPECT_EQ(indices, expected) << "seed " << c.seed;
    }
}

}  // namespace

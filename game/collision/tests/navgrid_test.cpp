// The navigation grid from a hand-built "astar" block: validation of the
// block, cell lookup with its margin, snapping, the path step and the
// refusal of malformed blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "baworld.h"
#include "basector.h"
#include "fakecollisionworld.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "lebytes.h"
#include "navgrid.h"
#include "plcore/baerr.h"
#include "plcore/bastream.h"
#include "resourcelist.h"

namespace {

// Two cells of 10 × 5 steps of 10 units side by side along x (cell 0 from
// x −100 to 0, cell 1 from 0 to 100, z 0 to 50). Cell 0 has two edges into
// cell 1: the first through a portal at z 10, the second (nearer a start at
// z 35) at z 40. Triangles 0-1 of sector 0 lie under cell 0, 2-3 under 1.
// Layout: header 32, cells at 32 (2 × 28), edges at 88 (2 × 12), points
// at 112 (2 × 28), sector table at 168 (4 × 12); 216 bytes.
enum : std::size_t { kCells = 32, kEdges = 88, kPoints = 112, kEntries = 168, kSize = 216 };

lebytes::Bytes TwoCellGrid() {
    lebytes::Bytes g;
    g.I32(1);  // marker: not resolved
    g.I32(2);  // cells
    g.F32(10.0f);
    g.I32(kCells);
    g.I32(kEdges);
    g.I32(kPoints);
    g.I32(kEntries);
    g.I32(4);
    // Cells: x, z, depth, width, first edge, unused, stamp.
    const float corners[2] = {-100.0f, 0.0f};
    for (int c = 0; c < 2; ++c) {
        g.F32(corners[c]);
        g.F32(0.0f);
        g.I32(5);
        g.I32(10);
        g.I32(c == 0 ? 0 : -1);
        g.I32(0);
        g.I32(0);
    }
    // Edges: first point, next edge, neighbour.
    g.I32(0), g.I32(1), g.I32(1);
    g.I32(1), g.I32(-1), g.I32(1);
    // Points: next, portal, approach.
    const float portalZ[2] = {10.0f, 40.0f};
    for (int p = 0; p < 2; ++p) {
        g.I32(-1);
        g.F32(0.0f), g.F32(0.0f), g.F32(portalZ[p]);
        g.F32(5.0f), g.F32(0.0f), g.F32(portalZ[p]);
    }
    // Sector table: sector, triangle, cell (out of order on purpose).
    const std::int32_t rows[4][3] = {{0, 3, 1}, {0, 0, 0}, {0, 2, 1}, {0, 1, 0}};
    for (const auto &row : rows) {
        g.I32(row[0]), g.I32(row[1]), g.I32(row[2]);
    }
    EXPECT_EQ(g.b.size(), static_cast<std::size_t>(kSize));
    return g;
}

RzBspSector *FirstSector(RzBspSector *sector, void *data) {
    *static_cast<RzBspSector **>(data) = sector;
    return nullptr;
}

class NavGridTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        RzBoundBox box = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
        real = RzBspWorldNew(&box);
        ASSERT_NE(real, nullptr);
        RzBspWorldEachSector(real, FirstSector, &sector);
        ASSERT_NE(sector, nullptr);
        sector->triangleCount = 4;  // counted by the grid, never drawn
        fake = new physicstest::FakeCollisionWorld();
        // Two triangles under each cell, facing up.
        fake->Add({-100, 0, 0}, {-100, 0, 50}, {0, 0, 50}, 0, sector);
        fake->Add({-100, 0, 0}, {0, 0, 50}, {0, 0, 0}, 0, sector);
        fake->Add({0, 0, 0}, {0, 0, 50}, {100, 0, 50}, 0, sector);
        fake->Add({0, 0, 0}, {100, 0, 50}, {100, 0, 0}, 0, sector);
    }
    void TearDown() override {
        if (Nav().grid) {
            NavGridFree(Nav().grid);
        }
        delete fake;
        sector->triangleCount = 0;
        RzBspWorldDelete(real);
        fwtest::FrameworkTest::TearDown();
    }
    NavGrid *Make(const lebytes::Bytes &g) {
        NavGrid *grid = NavGridCreate(g.b.data(), g.b.size(), real);
        if (grid) {
            Nav().grid = grid;
        }
        return grid;
    }

    RzBspWorld *real = nullptr;
    RzBspSector *sector = nullptr;
    physicstest::FakeCollisionWorld *fake = nullptr;
};

TEST_F(NavGridTest, TheBlockIsOnlyRead) {
    const lebytes::Bytes g = TwoCellGrid();
    const std::vector<std::uint8_t> before = g.b;
    NavGrid *grid = Make(g);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(g.b, before);
    EXPECT_EQ(grid->cellCount, 2);
    EXPECT_EQ(grid->edgeCount, 2);
    EXPECT_EQ(grid->pointCount, 2);
    // A second grid from the same block is the same grid.
    NavGrid *again = NavGridCreate(g.b.data(), g.b.size(), real);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->entries[0].triangle, 0);
    EXPECT_EQ(again->entries[3].triangle, 3);
    NavGridFree(again);
}

TEST_F(NavGridTest, LookupAllowsThreeQuartersOfACellOutside) {
    ASSERT_NE(Make(TwoCellGrid()), nullptr);
    struct Case {
        float x;
        bool found;
    } cases[] = {{-107.0f, true}, {-108.0f, false}, {-50.0f, true}};
    for (const Case &c : cases) {
        const Vector3 p = {c.x, 0.0f, 25.0f};
        NavCell *cell = NavLookupCell(sector, 0, &p);
        EXPECT_EQ(cell != nullptr, c.found) << c.x;
        if (cell) {
            EXPECT_EQ(cell, &Nav().grid->cells[0]);
        }
    }
    const Vector3 p = {50, 0, 25};
    EXPECT_EQ(NavLookupCell(sector, 7, &p), nullptr);  // no entry
}

TEST_F(NavGridTest, HalvesSnapAwayFromZero) {
    ASSERT_NE(Make(TwoCellGrid()), nullptr);
    // Origin (0, 10): the first point's x and z.
    struct Case {
        float x, z, snappedX, snappedZ;
    } cases[] = {{5, 15, 10, 20}, {-5, 5, -10, 0}, {14, 13, 10, 10}};
    for (const Case &c : cases) {
        Vector3 p = {c.x, 3, c.z};
        NavSnapToGrid(&p);
        EXPECT_FLOAT_EQ(p.x, c.snappedX);
        EXPECT_FLOAT_EQ(p.z, c.snappedZ);
        EXPECT_FLOAT_EQ(p.y, 3.0f);
    }
}

TEST_F(NavGridTest, TheNearerPortalWins) {
    ASSERT_NE(Make(TwoCellGrid()), nullptr);
    Vector3 goal = {50, 0, 30};
    Vector3 current = {-40, 0, 40};
    Vector3 portal, approach;
    NavCell *next = NavFindNextStep(&goal, &current, &portal, &approach, nullptr, nullptr);
    ASSERT_EQ(next, &Nav().grid->cells[1]);
    EXPECT_FLOAT_EQ(portal.z, 40.0f);
    EXPECT_FLOAT_EQ(approach.x, 5.0f);
    // Start and goal in one cell: that cell, the goal settled on the ground.
    Vector3 near = {-30, 0, 20};
    next = NavFindNextStep(&near, &current, &portal, &approach, nullptr, nullptr);
    EXPECT_EQ(next, &Nav().grid->cells[0]);
    EXPECT_FLOAT_EQ(approach.y, 0.0f);
}

TEST_F(NavGridTest, AwayFromAPoint) {
    ASSERT_NE(Make(TwoCellGrid()), nullptr);
    const Vector3 q = {-50, 0, 25};
    Vector3 position = {-40, 0, 40};
    // Cell 0's far corner lies within 100 of q; cell 1's beyond.
    EXPECT_EQ(NavFindCellAwayFrom(&q, nullptr, &position, 100.0f * 100.0f), &Nav().grid->cells[1]);
    position = {-40, 0, 40};
    EXPECT_EQ(NavFindCellAwayFrom(&q, nullptr, &position, 10.0f), &Nav().grid->cells[0]);
    position = {-40, 0, 40};
    EXPECT_EQ(NavFindCellAwayFrom(&q, nullptr, &position, 1e9f), nullptr);
}

TEST_F(NavGridTest, MalformedBlocksAreRefused) {
    struct Case {
        const char *what;
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {"offset past the size", 12, kSize + 4},
        {"edge index", kCells + 16, 2},
        {"neighbour index", kEdges + 8, 2},
        {"point index", kEdges + 0, 9},
        {"next point", kPoints + 0, 5},
        {"edge cycle", kEdges + 4, 0},
        {"sector index", kEntries + 0, 1},
        {"cell index", kEntries + 8, 2},
        {"marker 0", 0, 0},
        {"marker resolved", 0, -1},
        {"cell size 0", 8, 0},
        {"no cells", 4, 0},
        {"more cells than bytes", 4, 3},
        {"no points", 20, kEntries},
    };
    const long live = MemLiveBlocks;
    for (const Case &c : cases) {
        lebytes::Bytes g = TwoCellGrid();
        g.Put(c.at, c.value);
        EXPECT_EQ(NavGridCreate(g.b.data(), g.b.size(), real), nullptr) << c.what;
        EXPECT_EQ(MemLiveBlocks, live) << c.what;
    }
    const lebytes::Bytes g = TwoCellGrid();
    EXPECT_EQ(NavGridCreate(g.b.data(), 31, real), nullptr);
    EXPECT_EQ(NavGridCreate(g.b.data(), g.b.size(), nullptr), nullptr);
}

TEST_F(NavGridTest, OutOfMemoryLeavesNothing) {
    const lebytes::Bytes g = TwoCellGrid();
    fwtest::OutOfMemorySweep([&] {
        NavGrid *grid = NavGridCreate(g.b.data(), g.b.size(), real);
        NavGridFree(grid);
        return grid != nullptr;
    });
}

TEST_F(NavGridTest, AStreamGridBeforeItsWorldIsRefused) {
    const lebytes::Bytes g = TwoCellGrid();
    RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(g.b.data()), static_cast<RzUInt32>(g.b.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(NavGridReadStream(stream, nullptr, kSize), nullptr);
    EXPECT_EQ(RzByteStreamAvailable(stream), 0u);  // the bytes were skipped
    RzByteStreamClose(stream, nullptr);
    stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    ASSERT_NE(stream, nullptr);
    NavGrid *grid = NavGridReadStream(stream, real, kSize);
    RzByteStreamClose(stream, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Nav().grid, grid);
    EXPECT_EQ(Collision().CollisionWorld, real);
    NavGridFree(grid);
    EXPECT_EQ(Nav().grid, nullptr);
    Collision().CollisionWorld = fake->World();
}

// The "astar" extension resource builds the grid on demand; only the
// unload of that very block frees it, not the unload of another extension
// resource (an animation event text).
TEST_F(NavGridTest, OnlyItsOwnBlockTakesTheResourceGridAway) {
    const lebytes::Bytes grid = TwoCellGrid();
    const std::vector<std::uint8_t> text = {'w', 'a', 'l', 'k'};
    void *blocks[2] = {nullptr, nullptr};
    const struct {
        const char *name;
        const std::vector<std::uint8_t> *bytes;
    } resources[2] = {{"astar", &grid.b}, {"walk.AMF", &text}};
    for (int i = 0; i < 2; ++i) {
        const std::vector<std::uint8_t> stream = fwtest::ChunkBuilder().Chunk(0x03, *resources[i].bytes).Get();
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(stream.data()), static_cast<RzUInt32>(stream.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        ASSERT_NE(s, nullptr);
        blocks[i] = LoadEmbeddedResource(resources[i].name, resources[i].name, "rzID_EXTENSION", s,
                                         static_cast<std::uint32_t>(stream.size()));
        RzByteStreamClose(s, nullptr);
        ASSERT_NE(blocks[i], nullptr);
    }
    NavGridLoad(real);
    ASSERT_NE(Nav().grid, nullptr);
    EXPECT_EQ(Nav().grid->cellCount, 2);
    EXPECT_EQ(FreeResource(blocks[1]), blocks[1]);
    EXPECT_NE(Nav().grid, nullptr);
    EXPECT_EQ(FreeResource(blocks[0]), blocks[0]);
    EXPECT_EQ(Nav().grid, nullptr);
    FreeAllResources();  // the list keeps the id of the last load until then
}

std::size_t largestAsked = 0;
bool NoteSize(std::size_t size) {
    largestAsked = size > largestAsked ? size : largestAsked;
    return true;
}

// Sizes that claim about 2 GB over the 216 bytes of a grid, read by the
// grid's stream reader and by the extension resource loader: both refuse
// them without asking for a block of that size.
TEST_F(NavGridTest, SizesPastTheStreamAreRefusedBeforeTheirBlock) {
    const lebytes::Bytes grid = TwoCellGrid();
    const std::uint32_t claimed = 0x7FFFFFF0u;
    const std::vector<std::uint8_t> resource = fwtest::ChunkBuilder().Header(0x03, claimed - 12).Bytes(grid.b).Get();
    struct Case {
        const char *what;
        const std::vector<std::uint8_t> *bytes;
        bool (*read)(RzByteStream *stream, RzBspWorld *world, std::uint32_t size);
    } cases[] = {
        {"grid", &grid.b,
         [](RzByteStream *s, RzBspWorld *world, std::uint32_t size) {
             return NavGridReadStream(s, world, size) != nullptr;
         }},
        {"extension resource", &resource,
         [](RzByteStream *s, RzBspWorld *, std::uint32_t size) {
             return LoadEmbeddedResource("astar", "astar", "rzID_EXTENSION", s, size) != nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(c.bytes->data()),
                                       static_cast<RzUInt32>(c.bytes->size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        ASSERT_NE(stream, nullptr);
        const long live = MemLiveBlocks;
        largestAsked = 0;
        MemAllocGate = NoteSize;
        EXPECT_FALSE(c.read(stream, real, claimed));
        MemAllocGate = nullptr;
        RzByteStreamClose(stream, nullptr);
        RzErrorInfo error;
        RzErrorTake(&error);
        FreeAllResources();  // the list keeps the id of the last load until then
        EXPECT_LT(largestAsked, std::size_t{4096});
        EXPECT_EQ(MemLiveBlocks, live);
    }
    EXPECT_EQ(Nav().grid, nullptr);
    Collision().CollisionWorld = fake->World();
}

} // namespace

namespace {

// A field of side × side cells of one 10-unit step each, joined to their
// four neighbours through one portal at the middle of the shared side (the
// approach 2 units inside the neighbour). No sector table: the searches
// below name their cells by hint.
lebytes::Bytes FieldGrid(int side) {
    const int cells = side * side;
    auto neighbours = [side](int c, int *out) {
        const int x = c % side, z = c / side;
        int n = 0;
        if (x + 1 < side) out[n++] = c + 1;
        if (z + 1 < side) out[n++] = c + side;
        if (x > 0) out[n++] = c - 1;
        if (z > 0) out[n++] = c - side;
        return n;
    };
    int edgeCount = 0;
    int scratch[4];
    for (int c = 0; c < cells; ++c) {
        edgeCount += neighbours(c, scratch);
    }
    const std::int32_t cellsAt = 32;
    const std::int32_t edgesAt = cellsAt + 28 * cells;
    const std::int32_t pointsAt = edgesAt + 12 * edgeCount;
    const std::int32_t entriesAt = pointsAt + 28 * edgeCount;
    lebytes::Bytes g;
    g.I32(1);
    g.I32(cells);
    g.F32(10.0f);
    g.I32(cellsAt), g.I32(edgesAt), g.I32(pointsAt), g.I32(entriesAt);
    g.I32(0);
    int edge = 0;
    for (int c = 0; c < cells; ++c) {
        g.F32(static_cast<float>(c % side) * 10.0f);
        g.F32(static_cast<float>(c / side) * 10.0f);
        g.I32(1), g.I32(1);
        g.I32(edge);
        g.I32(0), g.I32(0);
        edge += neighbours(c, scratch);
    }
    edge = 0;
    for (int c = 0; c < cells; ++c) {
        const int n = neighbours(c, scratch);
        for (int i = 0; i < n; ++i, ++edge) {
            g.I32(edge), g.I32(i + 1 < n ? edge + 1 : -1), g.I32(scratch[i]);
        }
    }
    for (int c = 0; c < cells; ++c) {
        const int n = neighbours(c, scratch);
        const float cx = static_cast<float>(c % side) * 10.0f + 5.0f, cz = static_cast<float>(c / side) * 10.0f + 5.0f;
        for (int i = 0; i < n; ++i) {
            const float dx = static_cast<float>(scratch[i] % side - c % side);
            const float dz = static_cast<float>(scratch[i] / side - c / side);
            g.I32(-1);
            g.F32(cx + 5.0f * dx), g.F32(0.0f), g.F32(cz + 5.0f * dz);
            g.F32(cx + 7.0f * dx), g.F32(0.0f), g.F32(cz + 7.0f * dz);
        }
    }
    return g;
}

// Searches run every frame. A search for a far cell that stops early
// leaves cells queued; a later path search that starts in one of them must
// answer what a fresh grid answers.
TEST_F(NavGridTest, RepeatedSearchesAnswerAsAFreshGridDoes) {
    constexpr int side = 6;
    const int cells = side * side;
    const lebytes::Bytes g = FieldGrid(side);
    NavGrid *used = NavGridCreate(g.b.data(), g.b.size(), real);
    NavGrid *fresh = NavGridCreate(g.b.data(), g.b.size(), real);
    ASSERT_NE(used, nullptr);
    ASSERT_NE(fresh, nullptr);
    auto centre = [](int c) {
        return Vector3{static_cast<float>(c % side) * 10.0f + 5.0f, 0.0f, static_cast<float>(c / side) * 10.0f + 5.0f};
    };
    const int goals[4] = {0, side - 1, cells - side, cells - 1};
    int differing = 0;
    std::string first;
    for (int away = 0; away < cells; ++away) {
        for (int start = 0; start < cells; ++start) {
            for (int goal : goals) {
                if (goal == start) {
                    continue;
                }
                // Away from its own cell by two cells: found after a few
                // cells, with many still queued.
                Nav().grid = used;
                const Vector3 from = centre(away);
                Vector3 position = from;
                ASSERT_NE(NavFindCellAwayFrom(&from, &used->cells[away], &position, 25.0f * 25.0f), nullptr);
                std::int32_t answer[2];
                Vector3 portal[2], approach[2];
                NavGrid *grids[2] = {used, fresh};
                for (int i = 0; i < 2; ++i) {
                    Nav().grid = grids[i];
                    Vector3 current = centre(start), target = centre(goal);
                    NavCell *next = NavFindNextStep(&target, &current, &portal[i], &approach[i],
                                                    &grids[i]->cells[start], &grids[i]->cells[goal]);
                    ASSERT_NE(next, nullptr);
                    answer[i] = static_cast<std::int32_t>(next - grids[i]->cells);
                }
                if (answer[0] != answer[1] || portal[0].x != portal[1].x || portal[0].z != portal[1].z) {
                    if (differing++ == 0) {
                        first = "away from " + std::to_string(away) + ", then from " + std::to_string(start) +
                                " to " + std::to_string(goal) + ": " + std::to_string(answer[0]) + ", fresh " +
                                std::to_string(answer[1]);
                    }
                }
            }
        }
    }
    Nav().grid = used;
    NavGridFree(fresh);
    EXPECT_EQ(differing, 0) << first;
}

} // namespace

// The water surface's wave grid: steps, splashes, edge waves and the cell
// of a local point.
#include <gtest/gtest.h>

#include "fwmath.h"
#include "watergrid.h"

namespace {

// Every test starts from the same 4 by 3 grid, so columns run 0 to 3 and rows 0 to 2. The size
// fields are set before Allocate, which works from them.
class WaterGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The wave clock is static and outlives each grid. Without this reset the count of 40 in
        // EdgeWavesShareOneClock would depend on which tests ran before.
        WaterGrid::ResetWaveClock();
        grid.width = 4;
        grid.depth = 3;
        grid.cellsPerUnitX = 1.0f;
        grid.cellsPerUnitZ = 1.0f;
        grid.neighbourFactor = 0.5f;
        grid.damping = 1.0f;
        grid.splashLevel = 2.0f;
        ASSERT_TRUE(grid.Allocate());
    }
    WaterGrid grid;
};

TEST_F(WaterGridTest, AGridAtRestStaysAtRest) {
    ASSERT_EQ(grid.Columns(), 4);
    ASSERT_EQ(grid.Rows(), 3);
    grid.DriveEdges();  // amplitude 0: no waves
    grid.Step();
    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(grid.Height(x, z), 0.0f);
            const Vector3 n = grid.Normal(x, z);
            EXPECT_EQ(n.x, 0.0f);
            EXPECT_EQ(n.y, 1.0f);
            EXPECT_EQ(n.z, 0.0f);
        }
    }
}

TEST_F(WaterGridTest, HalfFactorFullDampingSpreadsOneCellToFour) {
    // With a factor of 0.5 and no earlier motion, a neighbour of the raised cell gets 1.0 * 0.5 =
    // 0.5. The raised cell has only flat neighbours and drops to 0, and (3, 1) and (2, 2) do not
    // touch it directly.
    grid.SetHeight(1, 1, 1.0f);
    grid.Step();
    EXPECT_EQ(grid.Height(0, 1), 0.5f);
    EXPECT_EQ(grid.Height(2, 1), 0.5f);
    EXPECT_EQ(grid.Height(1, 0), 0.5f);
    EXPECT_EQ(grid.Height(1, 2), 0.5f);
    EXPECT_EQ(grid.Height(1, 1), 0.0f);
    EXPECT_EQ(grid.Height(3, 1), 0.0f);
    EXPECT_EQ(grid.Height(2, 2), 0.0f);
    EXPECT_EQ(grid.PreviousHeight(1, 1), 1.0f) << "the grids swapped";
    // West of cell (2, 1) is raised: its normal leans toward +x.
    EXPECT_GT(grid.Normal(2, 1).x, 0.0f);
    EXPECT_GT(grid.Normal(1, 2).z, 0.0f);
}

TEST_F(WaterGridTest, ASplashSetsATenthOfTheLevelInBothGrids) {
    // The fixture's level is 2.0, so a tenth is 0.2.
    grid.Splash(2, 1);
    EXPECT_FLOAT_EQ(grid.Height(2, 1), 0.2f);
    EXPECT_FLOAT_EQ(grid.PreviousHeight(2, 1), 0.2f);
    // Column 4 is one past the last and column -1 one before the first.
    grid.Splash(4, 0);   // outside: nothing
    grid.Splash(-1, 0);
    EXPECT_EQ(grid.Height(3, 0), 0.0f);
}

TEST_F(WaterGridTest, LocalPointsMapToCells) {
    // At one cell per unit a cell spans ten local units, so 15 gives column 1 and 25 gives row 2.
    // On the low side -5 still truncates to 0 while -10 gives -1 and is outside; 40 gives column
    // 4, one too many. 1e30 does not fit an int and has to be refused.
    struct Case {
        Vector3 local;
        bool inside;
        int x, z;
    } const cases[] = {
        {{0.0f, 0.0f, 0.0f}, true, 0, 0},
        {{15.0f, -1.0f, 25.0f}, true, 1, 2},
        {{-5.0f, 0.0f, 0.0f}, true, 0, 0},  // truncation toward zero
        {{-10.0f, 0.0f, 0.0f}, false, 0, 0},
        {{40.0f, 0.0f, 0.0f}, false, 0, 0},
        {{5.0f, 0.1f, 5.0f}, false, 0, 0},  // above the surface
        {{5.0f, -1e-7f, 5.0f}, true, 0, 0},
        {{1e30f, 0.0f, 0.0f}, false, 0, 0},
    };
    for (const Case &c : cases) {
        int x = -1, z = -1;
        EXPECT_EQ(grid.LocalToCell(c.local, &x, &z), c.inside) << c.local.x << "," << c.local.y;
        if (c.inside) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(z, c.z);
        }
    }
    // The offset shifts the column found, so x = 5 moves from column 0 to column 1.
    grid.cellOffsetX = 1;
    int x = 0, z = 0;
    ASSERT_TRUE(grid.LocalToCell({5.0f, 0.0f, 5.0f}, &x, &z));
    EXPECT_EQ(x, 1);
}

TEST_F(WaterGridTest, EdgeWavesShareOneClock) {
    grid.edgeWaveAmplitude = 1.0f;
    WaterGrid other;
    other.edgeWaveAmplitude = 1.0f;  // no cells: only the clock moves
    // Two grids over 20 rounds advance the shared counter 40 times.
    for (int i = 0; i < 20; ++i) {
        grid.DriveEdges();
        other.DriveEdges();
    }
    EXPECT_EQ(WaterGrid::WaveCounter(), 40);
    EXPECT_NE(WaterGrid::WavePhase(), 0.0f);
    bool moved = false;
    for (int k = 0; k < grid.Columns(); ++k) {
        moved = moved || grid.Height(k, grid.Rows() - 2) != 0.0f;
    }
    EXPECT_TRUE(moved);
}

TEST(WaterGridSizeTest, NoCellsMeansNothingHappens) {
    struct Case {
        int width, depth;
        float cx, cz;
    } const cases[] = {{0, 3, 1, 1}, {3, 0, 1, 1}, {3, 3, 0, 1}, {3, 3, 1, -2}, {-4, 3, 1, 1}};
    for (const Case &c : cases) {
        WaterGrid g;
        g.width = c.width;
        g.depth = c.depth;
        g.cellsPerUnitX = c.cx;
        g.cellsPerUnitZ = c.cz;
        g.edgeWaveAmplitude = 1.0f;
        // Having no cells is a valid result, so Allocate still reports success, unlike when memory
        // runs out.
        EXPECT_TRUE(g.Allocate());
        EXPECT_FALSE(g.HasCells());
        g.DriveEdges();
        g.Step();
        g.Splash(0, 0);
        int x, z;
        EXPECT_FALSE(g.LocalToCell({0, 0, 0}, &x, &z));
    }
}

TEST(WaterGridSizeTest, OutOfMemoryLeavesNoCells) {
    const long live = MemLiveBlocks;
    for (int failAt = 0; failAt < 3; ++failAt) {
        // Static variables let the lambda count calls without a capture. Each round refuses a
        // different allocation, the first, second or third.
        static int calls;
        static int fail;
        calls = 0;
        fail = failAt;
        WaterGrid g;
        g.width = g.depth = 2;
        g.cellsPerUnitX = g.cellsPerUnitZ = 1.0f;
        MemAllocGate = [](std::size_t) { return calls++ != fail; };
        EXPECT_FALSE(g.Allocate());
        MemAllocGate = nullptr;
        EXPECT_FALSE(g.HasCells());
        g.Step();
    }
    // Each grid is gone by now, so blocks obtained before the refused one must have been released
    // too.
    EXPECT_EQ(MemLiveBlocks, live);
}

} // namespace

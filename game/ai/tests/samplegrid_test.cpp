// The generated game level's collision world and navigation grid, read as
// the level resource reads its chunks: a grid cell lies under every enemy,
// and the path from the nearest enemy to the farthest crosses the portal
// between the two cells over the course; in the cover yard the enemy beyond
// the wall and its cover share a cell, reached from before the wall round
// its south end. The ground behind the low platform, where covers of the
// course's enemies stand, is reached from their rows; the boss's floor has
// a cell of its own that no path from the course enters.
#include <gtest/gtest.h>

#include <cstring>

#include "babinwor.h"
#include "baworld.h"
#include "collisionworld.h"
#include "fwtestfixture.h"
#include "navgrid.h"
#include "plcore/bastream.h"
#include "rzpcollis.h"
#include "rzpusrdat.h"
#include "sampleboss.h"
#include "samplecover.h"
#include "samplecovercourse.h"
#include "sampleenemies.h"
#include "samplelocomotion.h"
#include "samplephysics.h"
#include "surfacelist.h"

namespace {

const std::uint32_t kGridTestWorldChunk = 0x4C430003u;
const std::uint32_t kGridTestGridChunk = 0x4C420001u;

std::uint32_t GridTestLe32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class SampleGridTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpCollisAttach());
        ASSERT_TRUE(RzpUserDataAttach());
    }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_TRUE(sample::AppendPhysicsLevelChunks(level));
        // Chunks: id, body size, version, body.
        for (std::size_t at = 0; at + 12 <= level.size();) {
            const std::uint32_t id = GridTestLe32(&level[at]);
            const std::uint32_t size = GridTestLe32(&level[at + 4]);
            ASSERT_LE(size, level.size() - at - 12);
            RzMemoryStreamResult memory = {&level[at + 12], size};
            RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
            ASSERT_NE(stream, nullptr);
            if (id == kGridTestWorldChunk) {
                world = RzBspWorldChunkReadBody(stream, size);
                ASSERT_NE(world, nullptr);
                ASSERT_TRUE(SurfaceList::ApplyToWorld(world));
                Collision().CollisionWorld = world;
            } else if (id == kGridTestGridChunk) {
                grid = NavGridReadStream(stream, world, size);
            }
            RzByteStreamClose(stream, nullptr);
            at += 12 + size;
        }
    }
    void TearDown() override {
        NavGridFree(grid);
        Collision().CollisionWorld = nullptr;
        if (world) {
            RzBspWorldDelete(world);
        }
        fwtest::FrameworkTest::TearDown();
    }
    sample::Bytes level;
    RzBspWorld *world = nullptr;
    NavGrid *grid = nullptr;
};

Vector3 SampleEnemyFeet(int k) {
    float at[3];
    sample::SampleEnemyPosition(k, at);
    return {at[0], at[1], at[2]};
}

TEST_F(SampleGridTest, ACellLiesUnderEveryEnemy) {
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Nav().grid, grid);
    for (int k = 0; k < sample::kSampleEnemyCount; ++k) {
        Vector3 feet = SampleEnemyFeet(k);
        NavCell *cell = NavCellAt(&feet);
        ASSERT_NE(cell, nullptr) << "enemy " << k;
        const float s = grid->cellSize;
        const Vector3 at = SampleEnemyFeet(k);
        EXPECT_LE(cell->x, at.x) << "enemy " << k;
        EXPECT_LE(at.x, cell->x + cell->width * s) << "enemy " << k;
        EXPECT_LE(cell->z, at.z) << "enemy " << k;
        EXPECT_LE(at.z, cell->z + cell->depth * s) << "enemy " << k;
    }
    // The hero's start lies off the grid.
    Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    EXPECT_EQ(NavCellAt(&start), nullptr);
}

TEST_F(SampleGridTest, TheFarthestEnemyIsReachedThroughThePortal) {
    ASSERT_NE(grid, nullptr);
    Vector3 from = SampleEnemyFeet(0);
    Vector3 goal = SampleEnemyFeet(sample::kSampleEnemyCount - 1);
    Vector3 portal, approach;
    NavCell *next = NavFindNextStep(&goal, &from, &portal, &approach, nullptr, nullptr);
    ASSERT_NE(next, nullptr);
    Vector3 there = SampleEnemyFeet(sample::kSampleEnemyCount - 1);
    EXPECT_EQ(next, NavCellAt(&there));
    EXPECT_FLOAT_EQ(portal.z, sample::kCourseZ + 172.0f);
    EXPECT_GT(approach.z, portal.z);
    EXPECT_FLOAT_EQ(portal.y, sample::kCourseGround);
}

TEST_F(SampleGridTest, TheCoverYardsEnemyReachesItsCoverAndTheWallIsWalkedRound) {
    ASSERT_NE(grid, nullptr);
    const float *e = sample::kCoverYardEnemyStart;
    const float *c = sample::kCoverEnemyPlace;
    Vector3 enemy = {e[0], e[1], e[2]};
    Vector3 place = {c[0], c[1], c[2]};
    NavCell *enemyCell = NavCellAt(&enemy);
    ASSERT_NE(enemyCell, nullptr);
    EXPECT_EQ(NavCellAt(&place), enemyCell);
    // Before the wall's long face: the first step leads south, through the
    // portal below the wall's 60-degree end, not through the wall.
    Vector3 before = {sample::kCoverWallFace + 10.0f, sample::kCourseGround,
                      0.5f * (sample::kCoverWallZ[0] + sample::kCoverWallZ[1])};
    Vector3 start = before;
    NavCell *beforeCell = NavCellAt(&start);
    ASSERT_NE(beforeCell, nullptr);
    EXPECT_NE(beforeCell, enemyCell);
    Vector3 goal = place;
    Vector3 from = before;
    Vector3 portal, approach;
    NavCell *next = NavFindNextStep(&goal, &from, &portal, &approach, nullptr, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, beforeCell);
    EXPECT_NE(next, enemyCell);
    EXPECT_LT(portal.z, sample::kCoverWallZ[0]);
    EXPECT_LT(approach.z, portal.z);
}

TEST_F(SampleGridTest, TheGroundBehindTheLowPlatformIsReachedAndTheBossFloorIsAnIsland) {
    ASSERT_NE(grid, nullptr);
    // Behind the low platform's back, on the enemies' side: the first step
    // from the front row leaves through the portal before the rows.
    const Vector3 behind = {sample::kLowPlatform[0], sample::kCourseGround, sample::kLowPlatform[2] + 14.0f};
    Vector3 goal = behind;
    Vector3 from = SampleEnemyFeet(0);
    Vector3 portal, approach;
    NavCell *next = NavFindNextStep(&goal, &from, &portal, &approach, nullptr, nullptr);
    ASSERT_NE(next, nullptr);
    Vector3 there = behind;
    EXPECT_EQ(next, NavCellAt(&there));
    EXPECT_FLOAT_EQ(portal.z, sample::kCourseZ + 120.0f);
    EXPECT_LT(approach.z, portal.z);
    // The boss stands in a cell; the course's enemies find no way to it.
    Vector3 boss = {sample::kBossPlace[0], sample::kBossPlace[1], sample::kBossPlace[2]};
    ASSERT_NE(NavCellAt(&boss), nullptr);
    goal = {sample::kBossPlace[0], sample::kBossPlace[1], sample::kBossPlace[2]};
    from = SampleEnemyFeet(0);
    EXPECT_EQ(NavFindNextStep(&goal, &from, &portal, &approach, nullptr, nullptr), nullptr);
}

} // namespace

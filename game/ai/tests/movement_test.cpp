// Enemy movement over a fake collision world: the walk of a test behaviour
// along a three-cell navigation grid, ledges, steps up, the separation push
// and sub-steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "aibehaviour.h"
#include "basector.h"
#include "baworld.h"
#include "enemy.h"
#include "fakecollisionworld.h"
#include "fwtestfixture.h"
#include "heroservices.h"
#include "lebytes.h"
#include "navgrid.h"
#include "scripttask.h"

namespace {

using lebytes::Bytes;

// Three cells of 5 × 5 steps of 10 units in a row along x (x −75 to 75, z 0
// to 50); neighbours meet through portals at z 25. Triangles 2c and 2c + 1
// of sector 0 lie under cell c.
Bytes ThreeCellGrid() {
    enum : std::int32_t { kCells = 32, kEdges = kCells + 3 * 28, kPoints = kEdges + 4 * 12, kEntries = kPoints + 4 * 28 };
    Bytes g;
    g.I32(1);  // marker: not resolved
    g.I32(3);
    g.F32(10.0f);
    g.I32(kCells);
    g.I32(kEdges);
    g.I32(kPoints);
    g.I32(kEntries);
    g.I32(6);
    const std::int32_t firstEdge[3] = {0, 1, 3};
    for (int c = 0; c < 3; ++c) {
        g.F32(-75.0f + 50.0f * static_cast<float>(c));
        g.F32(0.0f);
        g.I32(5), g.I32(5), g.I32(firstEdge[c]), g.I32(0), g.I32(0);
    }
    // Edges (first point, next, neighbour): 0→1; 1→0 then 1→2; 2→1.
    g.I32(0), g.I32(-1), g.I32(1);
    g.I32(1), g.I32(2), g.I32(0);
    g.I32(2), g.I32(-1), g.I32(2);
    g.I32(3), g.I32(-1), g.I32(1);
    // Points (next, portal, approach into the neighbour).
    const float portalX[4] = {-25.0f, -25.0f, 25.0f, 25.0f};
    const float approachX[4] = {-20.0f, -30.0f, 30.0f, 20.0f};
    for (int p = 0; p < 4; ++p) {
        g.I32(-1);
        g.F32(portalX[p]), g.F32(0.0f), g.F32(25.0f);
        g.F32(approachX[p]), g.F32(0.0f), g.F32(25.0f);
    }
    for (std::int32_t t = 0; t < 6; ++t) {
        g.I32(0), g.I32(t), g.I32(t / 2);
    }
    EXPECT_EQ(g.b.size(), static_cast<std::size_t>(kEntries + 6 * 12));
    return g;
}

RzBspSector *FirstSector(RzBspSector *sector, void *data) {
    *static_cast<RzBspSector **>(data) = sector;
    return nullptr;
}

// Walks toward its goal along the grid: plans a step when idle and not
// there yet, then steers to the next path point.
class WalkBehaviour : public AiBehaviour {
public:
    void Run(Cenemy1 *enemy) override {
        Vector3 here = enemy->position;
        const float dx = goal.x - here.x;
        const float dz = goal.z - here.z;
        if (enemy->movementStatus == ENEMY_MOVE_IDLE) {
            if (dx * dx + dz * dz < 10.89f) {
                arrived = true;
                arrivedAt = here;
                return;
            }
            Vector3 target = goal;  // the search may move the point it is given
            NavCell *cell = NavFindNextStep(&target, &here, &enemy->waypoints[0], &enemy->waypoints[1],
                                            enemy->navCell, nullptr);
            if (cell == nullptr) {
                enemy->movementStatus = ENEMY_MOVE_NO_PATH;
                return;
            }
            enemy->navCell = cell;
            enemy->movementStatus = ENEMY_MOVE_PATH;
        }
        if (const Vector3 *point = enemy->NextPathPoint(&here, 1.0f / 30.0f)) {
            enemy->StepTowards(point, &here, enemy->GetMoveSpeed());
        }
    }
    Vector3 goal = {0.0f, 0.0f, 0.0f};
    bool arrived = false;
    Vector3 arrivedAt = {0.0f, 0.0f, 0.0f};
};

class MovementTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedHero_ = HeroPosition;
        HeroPosition = {0.0f, 0.0f, -900.0f};
        fake_ = new physicstest::FakeCollisionWorld();
    }
    void TearDown() override {
        enemies_.clear();
        if (Nav().grid != nullptr) {
            NavGridFree(Nav().grid);
        }
        delete fake_;
        if (real_ != nullptr) {
            sector_->triangleCount = 0;
            RzBspWorldDelete(real_);
        }
        HeroPosition = savedHero_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    // A floor square at height y over x0..x1, z0..z1.
    void Floor(float y, float x0, float x1, float z0, float z1, RzBspSector *sector = nullptr) {
        fake_->Add({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, 0, sector);
        fake_->Add({x0, y, z0}, {x1, y, z1}, {x1, y, z0}, 0, sector);
    }
    Cenemy1 *Enemy(const Vector3 &at) {
        enemies_.push_back(std::make_unique<Cenemy1>());
        Cenemy1 *enemy = enemies_.back().get();
        enemy->position = at;
        enemy->state = ENEMY_STATE_ACTIVE;
        enemy->AttachBody(Cenemy1::FindFreeBodySlot());
        enemy->ResetMovement();
        return enemy;
    }
    // Frames of steps toward the target, each with its motion step.
    void Walk(Cenemy1 *enemy, const Vector3 &target, int frames) {
        for (int f = 0; f < frames; ++f) {
            const Vector3 from = enemy->position;
            enemy->StepTowards(&target, &from, 0.2f);
            enemy->UpdateMotion(1.0f / 30.0f);
        }
    }
    // Frames of the motion step alone, each with a constant request.
    void Push(Cenemy1 *enemy, const Vector3 &request, int frames) {
        for (int f = 0; f < frames; ++f) {
            enemy->moveRequest = request;
            enemy->UpdateMotion(1.0f / 30.0f);
        }
    }

    physicstest::FakeCollisionWorld *fake_ = nullptr;
    RzBspWorld *real_ = nullptr;
    RzBspSector *sector_ = nullptr;
    Vector3 savedHero_ = {0.0f, 0.0f, 0.0f};
    std::vector<std::unique_ptr<Cenemy1>> enemies_;
};

TEST_F(MovementTest, ATestBehaviourWalksAThreeCellGridToItsGoal) {
    RzBoundBox box = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
    real_ = RzBspWorldNew(&box);
    ASSERT_NE(real_, nullptr);
    RzBspWorldEachSector(real_, FirstSector, &sector_);
    ASSERT_NE(sector_, nullptr);
    sector_->triangleCount = 6;
    for (int c = 0; c < 3; ++c) {
        const float x0 = -75.0f + 50.0f * static_cast<float>(c);
        Floor(0.0f, x0, x0 + 50.0f, 0.0f, 50.0f, sector_);
    }
    const Bytes grid = ThreeCellGrid();
    Nav().grid = NavGridCreate(grid.b.data(), grid.b.size(), real_);
    ASSERT_NE(Nav().grid, nullptr);

    Cenemy1 *enemy = Enemy({-60.0f, 0.0f, 25.0f});
    ASSERT_NE(enemy->bodySlot, nullptr);
    ASSERT_NE(enemy->navCell, nullptr);
    WalkBehaviour walk;
    // The centre of a grid square, where the search settles its last point.
    walk.goal = {65.0f, 0.0f, 15.0f};
    enemy->currentBehaviour = &walk;
    int frames = 0;
    for (; frames < 2000 && !walk.arrived; ++frames) {
        enemy->Update(1.0f / 30.0f);
    }
    EXPECT_TRUE(walk.arrived) << enemy->position.x << " " << enemy->position.z << " status "
                              << enemy->movementStatus << " wp " << enemy->waypoints[0].x << "," << enemy->waypoints[0].z << " " << enemy->waypoints[1].x << "," << enemy->waypoints[1].z;
    EXPECT_NEAR(walk.arrivedAt.x, 65.0f, 3.3f);
    EXPECT_NEAR(walk.arrivedAt.z, 15.0f, 3.3f);
    EXPECT_NEAR(enemy->position.y, 0.0f, 1e-3f);
    Vector3 here = enemy->position;
    EXPECT_EQ(NavCellAt(&here), &Nav().grid->cells[2]);
    // About 4.3 units a second over 120 units: well under 2000 frames.
    EXPECT_LT(frames, 1500);
}

// An enemy on a platform of the given height walks off its edge onto the
// floor below.
struct LedgeCase {
    float height;
    bool refused;
};

class LedgeTest : public MovementTest, public ::testing::WithParamInterface<LedgeCase> {};

TEST_P(LedgeTest, HighLedgesAreRefusedLowOnesAllowed) {
    const LedgeCase c = GetParam();
    Floor(c.height, -100.0f, 0.0f, -50.0f, 50.0f);
    Floor(0.0f, 0.0f, 100.0f, -50.0f, 50.0f);
    Cenemy1 *enemy = Enemy({-5.0f, c.height, 0.0f});
    Walk(enemy, {60.0f, 0.0f, 0.0f}, 90);
    if (c.refused) {
        EXPECT_LT(enemy->position.x, 0.5f);
        EXPECT_NEAR(enemy->position.y, c.height, 1e-3f);
        EXPECT_TRUE(enemy->grounded);
    } else {
        EXPECT_GT(enemy->position.x, 10.0f);
        EXPECT_NEAR(enemy->position.y, 0.0f, 1e-3f);
        EXPECT_TRUE(enemy->grounded);
        // A short fall lands without a hit.
        EXPECT_EQ(enemy->lastHitAnimation, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, LedgeTest, ::testing::Values(LedgeCase{25.0f, true}, LedgeCase{15.0f, false}));

TEST_F(MovementTest, AStepUpOfSixUnitsIsRefused) {
    Floor(0.0f, -100.0f, 0.0f, -50.0f, 50.0f);
    Floor(6.0f, 0.0f, 100.0f, -50.0f, 50.0f);
    Cenemy1 *enemy = Enemy({-5.0f, 0.0f, 0.0f});
    Walk(enemy, {60.0f, 0.0f, 0.0f}, 60);
    EXPECT_LT(enemy->position.x, 0.5f);
    EXPECT_NEAR(enemy->position.y, 0.0f, 1e-3f);
}

TEST_F(MovementTest, AHardLandingInsideNoTaskPlaysAHit) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    enemy->position.y = 200.0f;
    enemy->grounded = false;
    enemy->fallTime = 0.5f;
    Push(enemy, {0.0f, 0.0f, 0.0f}, 120);
    EXPECT_TRUE(enemy->grounded);
    EXPECT_EQ(enemy->lastHitAnimation, 217);
}

TEST_F(MovementTest, AHardLandingOfADyingEnemyStartsNoReaction) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 20.0f, 0.0f});
    enemy->state = ENEMY_STATE_DYING;
    enemy->grounded = false;
    enemy->fallTime = 0.5f;
    Push(enemy, {0.0f, 0.0f, 0.0f}, 60);
    EXPECT_TRUE(enemy->grounded);
    EXPECT_EQ(enemy->lastHitAnimation, -1);
    EXPECT_EQ(enemy->fallTime, 0.0f);
}

struct LandingStart {
    Cenemy1 *enemy;
    int handle;
};

// Moves the enemy one frame per resume for 60 frames, then ends itself.
void LandInsideATask(TaskStartRecord *start) {
    LandingStart *landing = static_cast<LandingStart *>(start->data);
    for (int f = 0; f < 60; ++f) {
        landing->enemy->UpdateMotion(1.0f / 30.0f);
        TaskYield();
    }
    TaskExit(&landing->handle);
}

TEST_F(MovementTest, AHardLandingInsideATaskStartsNoReaction) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 20.0f, 0.0f});
    enemy->grounded = false;
    enemy->fallTime = 0.5f;
    LandingStart start = {enemy, -1};
    start.handle = TaskSpawn(LandInsideATask, &start, nullptr);
    const int handle = start.handle;
    ASSERT_GT(handle, 0);
    for (int resumes = 0; resumes < 100 && TaskIsAlive(handle); ++resumes) {
        TaskResume(handle);
    }
    EXPECT_FALSE(TaskIsAlive(handle));
    EXPECT_TRUE(enemy->grounded);
    EXPECT_EQ(enemy->lastHitAnimation, -1);
}

TEST_F(MovementTest, AHeroAtTheSamePointPushesNoFartherThanOneUnit) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    HeroPosition = {0.01f, 0.0f, 0.0f};
    enemy->UpdateMotion(1.0f / 30.0f);
    // The push of this frame is the next frame's request: without a floor
    // on the distance it would be 100 units.
    EXPECT_NEAR(std::fabs(enemy->moveRequest.x), 1.0f, 1e-4f);
}

TEST_F(MovementTest, TwoEnemiesAtOnePointArePushedApartByTheFixedVector) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *a = Enemy({10.0f, 0.0f, 10.0f});
    Cenemy1 *b = Enemy({10.0f, 0.0f, 10.0f});
    const Vector3 push = a->SeparationPush(&a->position);
    EXPECT_FLOAT_EQ(push.x, 5.0f);
    EXPECT_FLOAT_EQ(push.z, 0.0f);
    b->state = ENEMY_STATE_SETTLING;
    EXPECT_FLOAT_EQ(a->SeparationPush(&a->position).x, 0.0f);
}

TEST_F(MovementTest, StepsSplitByVelocity) {
    Floor(0.0f, -500.0f, 500.0f, -100.0f, 100.0f);
    // 3 units a frame in 3 sub-steps of 1 each (1 frame at 60 Hz); 1.1
    // units in one.
    for (const float speed : {3.0f, 1.1f}) {
        Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
        enemy->velocity = {speed / 0.9f, 0.0f, 0.0f};
        enemy->UpdateMotion(1.0f / 60.0f);
        EXPECT_NEAR(enemy->position.x, speed, 1e-4f);
        enemies_.clear();
    }
}

TEST_F(MovementTest, StepTowardsArrivesWithinItsSpeed) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    const Vector3 from = {0.0f, 0.0f, 0.0f};
    const Vector3 far = {10.0f, 5.0f, 0.0f};
    EXPECT_EQ(enemy->StepTowards(&far, &from, 0.5f), 0);
    EXPECT_FLOAT_EQ(enemy->moveRequest.x, 0.5f);
    EXPECT_FLOAT_EQ(enemy->moveRequest.y, 0.0f);
    const Vector3 near = {0.2f, 0.0f, 0.0f};
    EXPECT_EQ(enemy->StepTowards(&near, &from, 0.5f), 1);
    EXPECT_FLOAT_EQ(enemy->moveRequest.x, 0.6f);
    enemy->blockedCounter = 1;
    EXPECT_EQ(enemy->StepTowards(&far, &from, 0.5f), 0);
    EXPECT_FLOAT_EQ(enemy->moveRequest.x, 0.6f);
}

} // namespace

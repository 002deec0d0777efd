// Enemy movement over a fake collision world: the walk of a test behaviour
// along a three-cell navigation grid, ledges, steps up, the separation push
// and sub-steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "aibehaviour.h"
#include "basector.h"
#include "baworld.h"
#include "enemy.h"
#include "enemycombat.h"
#include "enemytestaccess.h"
#include "fakecollisionworld.h"
#include "fwtestfixture.h"
#include "heroservices.h"
#include "lebytes.h"
#include "navgrid.h"
#include "scopedframetime.h"
#include "scripttask.h"
#include "surfacelist.h"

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
        savedHero_ = HeroModelPosition();
        SetHeroModelPosition({0.0f, 0.0f, -900.0f});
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
        SetHeroModelPosition(savedHero_);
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
            EnemyTestAccess::moveRequest(*enemy) = request;
            enemy->UpdateMotion(1.0f / 30.0f);
        }
    }

    // A wall across x = at, wide in z, from y lowest to highest.
    void WallAtX(float at, float lowest = -50.0f, float highest = 100.0f) {
        fake_->Add({at, lowest, -200.0f}, {at, lowest, 200.0f}, {at, highest, 200.0f}, 0);
        fake_->Add({at, lowest, -200.0f}, {at, highest, 200.0f}, {at, highest, -200.0f}, 0);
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
    ASSERT_NE(enemy->BodySlot(), nullptr);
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
        EXPECT_EQ(EnemyTestAccess::lastHitAnimation(*enemy), -1);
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
    EnemyTestAccess::fallTime(*enemy) = 0.5f;
    Push(enemy, {0.0f, 0.0f, 0.0f}, 120);
    EXPECT_TRUE(enemy->grounded);
    EXPECT_EQ(EnemyTestAccess::lastHitAnimation(*enemy), 217);
}

TEST_F(MovementTest, AHardLandingOfADyingEnemyStartsNoReaction) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 20.0f, 0.0f});
    enemy->state = ENEMY_STATE_DYING;
    enemy->grounded = false;
    EnemyTestAccess::fallTime(*enemy) = 0.5f;
    Push(enemy, {0.0f, 0.0f, 0.0f}, 60);
    EXPECT_TRUE(enemy->grounded);
    EXPECT_EQ(EnemyTestAccess::lastHitAnimation(*enemy), -1);
    EXPECT_EQ(EnemyTestAccess::fallTime(*enemy), 0.0f);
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
    EnemyTestAccess::fallTime(*enemy) = 0.5f;
    LandingStart start = {enemy, -1};
    start.handle = TaskSpawn(LandInsideATask, &start, nullptr);
    const int handle = start.handle;
    ASSERT_GT(handle, 0);
    for (int resumes = 0; resumes < 100 && TaskIsAlive(handle); ++resumes) {
        TaskResume(handle);
    }
    EXPECT_FALSE(TaskIsAlive(handle));
    EXPECT_TRUE(enemy->grounded);
    EXPECT_EQ(EnemyTestAccess::lastHitAnimation(*enemy), -1);
}

TEST_F(MovementTest, AHeroAtTheSamePointPushesNoFartherThanOneUnit) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    SetHeroModelPosition({0.01f, 0.0f, 0.0f});
    enemy->UpdateMotion(1.0f / 30.0f);
    // The push of this frame is the next frame's request: without a floor
    // on the distance it would be 100 units.
    EXPECT_NEAR(std::fabs(EnemyTestAccess::moveRequest(*enemy).x), 1.0f, 1e-4f);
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

// A comrade crowding an enemy turns toward its own target; one farther than
// 5 units keeps its heading.
TEST_F(MovementTest, ACrowdedComradeTurnsToItsTarget) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    for (const float apart : {3.0f, 6.0f}) {
        SCOPED_TRACE(apart);
        Cenemy1 *a = Enemy({0.0f, 0.0f, 0.0f});
        Cenemy1 *b = Enemy({apart, 0.0f, 0.0f});
        b->targetPoint = {apart + 100.0f, 0.0f, 0.0f};  // along +x: heading pi/2
        a->SeparationPush(&a->position);
        EXPECT_EQ(b->Heading() > 0.01f, apart < 5.0f) << b->Heading();
        enemies_.clear();
    }
}

// Turning toward a direction: a standing enemy turns, one lying prone or
// diving keeps its heading.
TEST_F(MovementTest, AnEnemyDownDoesNotTurn) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    const Vector3 east = {1.0f, 0.0f, 0.0f};
    for (const std::int32_t animation : {1, 48, 138}) {
        SCOPED_TRACE(animation);
        Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
        enemy->PlayAnim(animation);
        enemy->TurnToward(&east, 1.0f / 30.0f);
        EXPECT_EQ(enemy->Heading() > 0.0f, animation == 1) << enemy->Heading();
        enemies_.clear();
    }
}

// The walking speed: crouched, the crouched pace whatever plays, unless the
// enemy is badly wounded (it stands to run, so the playing run decides).
TEST_F(MovementTest, ABadlyWoundedCrouchedEnemyMovesAtItsRunsPace) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    enemy->destination = {100.0f, 0.0f, 0.0f};
    enemy->crouched = true;
    enemy->PlayAnim(3);
    EXPECT_FLOAT_EQ(enemy->GetMoveSpeed(), 0.071604f);
    EnemyTestAccess::damage(*enemy) = 100.0f;
    EXPECT_FLOAT_EQ(enemy->GetMoveSpeed(), 0.054756f);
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
    EXPECT_FLOAT_EQ(EnemyTestAccess::moveRequest(*enemy).x, 0.5f);
    EXPECT_FLOAT_EQ(EnemyTestAccess::moveRequest(*enemy).y, 0.0f);
    const Vector3 near = {0.2f, 0.0f, 0.0f};
    EXPECT_EQ(enemy->StepTowards(&near, &from, 0.5f), 1);
    EXPECT_FLOAT_EQ(EnemyTestAccess::moveRequest(*enemy).x, 0.6f);
    EnemyTestAccess::blockedCounter(*enemy) = 1;
    EXPECT_EQ(enemy->StepTowards(&far, &from, 0.5f), 0);
    EXPECT_FLOAT_EQ(EnemyTestAccess::moveRequest(*enemy).x, 0.6f);
}

// Ground falling away toward +x at the slope's angle (degrees), flagged with
// the surface flags: steeper than about 45 degrees the enemy slides down it
// off its feet, unless the surface is stairs.
struct SlopeCase {
    float degrees;
    std::uint32_t flags;
    bool slides;
};

class SlopeTest : public MovementTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(SlopeTest, SteepGroundIsSlidDown) {
    const SlopeCase c = GetParam();
    const float fall = std::tan(c.degrees * 3.14159265f / 180.0f);
    const std::uint32_t word = c.flags << 16;
    fake_->Add({-100.0f, 100.0f * fall, -100.0f}, {-100.0f, 100.0f * fall, 100.0f}, {100.0f, -100.0f * fall, 100.0f},
               word);
    fake_->Add({-100.0f, 100.0f * fall, -100.0f}, {100.0f, -100.0f * fall, 100.0f}, {100.0f, -100.0f * fall, -100.0f},
               word);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    enemy->PlayAnim(1);
    for (int f = 0; f < 30; ++f) {
        enemy->UpdateMotion(1.0f / 30.0f);
    }
    if (c.slides) {
        EXPECT_GT(enemy->position.x, 2.0f);
        EXPECT_FALSE(enemy->grounded);
        EXPECT_NEAR(enemy->position.z, 0.0f, 1e-3f);
    } else {
        EXPECT_NEAR(enemy->position.x, 0.0f, 1e-3f);
        EXPECT_TRUE(enemy->grounded);
    }
}

INSTANTIATE_TEST_SUITE_P(Slopes, SlopeTest,
                         ::testing::Values(SlopeCase{50.0f, 0u, true}, SlopeCase{30.0f, 0u, false},
                                           SlopeCase{50.0f, 0x8000u, false}));

// A body flung by a push in one long frame moves farther between two
// sub-steps than its spheres reach: it still stops at a thin wall.
TEST_F(MovementTest, APushedBodyStopsAtAThinWallInALongFrame) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    WallAtX(5.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    enemy->PlayAnim(1);
    EnemyTestAccess::pushed(*enemy) = true;
    enemy->actionRunning = true;  // keeps the push flag through the frame
    Push(enemy, {0.0f, 0.0f, 0.0f}, 1);
    ASSERT_TRUE(EnemyTestAccess::previousPointsValid(*enemy));
    enemy->velocity = {6.0f, 0.0f, 0.0f};
    enemy->UpdateMotion(0.1f);
    EXPECT_LT(enemy->position.x, 5.0f + 1e-3f);
    EXPECT_EQ(enemy->velocity.x, 0.0f);
}

// Pressed against a wall, an enemy stops where its upper spheres touch it:
// 1.5 times as wide while pushed, 1.2 times while down, and a diving
// enemy's head reaches one unit ahead of the dive.
struct DownCase {
    std::int32_t animation;
    float stopsAt;
};

class DownTest : public MovementTest, public ::testing::WithParamInterface<DownCase> {};

TEST_P(DownTest, UpperSpheresFollowThePosture) {
    const DownCase c = GetParam();
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    WallAtX(10.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::heading(*enemy) = 0.5f * 3.14159265f;  // facing the wall
    enemy->PlayAnim(c.animation);
    EnemyTestAccess::pushed(*enemy) = true;
    enemy->actionRunning = true;
    Push(enemy, {0.02f, 0.0f, 0.0f}, 400);
    EXPECT_NEAR(enemy->position.x, c.stopsAt, 0.15f);
}

// Radius 5, half rate: 2.5; × 1.5 pushed, × 1.2 down, and the dive's reach.
INSTANTIATE_TEST_SUITE_P(Postures, DownTest,
                         ::testing::Values(DownCase{1, 10.0f - 3.75f}, DownCase{48, 10.0f - 3.0f},
                                           DownCase{138, 10.0f - 3.0f - 1.0f}));

int injuredSaid = 0;

// The run a moving enemy picks: a badly wounded one runs hurt (odd index) or
// limping (even) and groans as it sets off; a panicked or unarmed one runs
// in panic; any other scrambles.
struct RunCase {
    const char *what;
    bool wounded;
    std::int32_t index;
    int panic;
    std::int32_t weaponType;
    std::int32_t playing;
    std::int32_t runs;
    int said;
};

class RunTest : public MovementTest, public ::testing::WithParamInterface<RunCase> {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        savedEnabled_ = EnemySoundEnabled;
        savedPlay_ = EnemyPlaySound;
        injuredSaid = 0;
        EnemySoundEnabled = [] { return true; };
        EnemyPlaySound = [](int id, const Vector3 *) {
            injuredSaid += id >= 110 && id < 113 ? 1 : 0;
            return 1;
        };
        EnemyClearSpeechRing();
        for (int k = 0; k < 3; ++k) {
            EnemySetCue(ENEMY_CUES_INJURED, k, 110 + k);
        }
    }
    void TearDown() override {
        EnemyResolveSpeech();
        EnemySoundEnabled = savedEnabled_;
        EnemyPlaySound = savedPlay_;
        MovementTest::TearDown();
    }
    bool (*savedEnabled_)() = nullptr;
    int (*savedPlay_)(int, const Vector3 *) = nullptr;
};

TEST_P(RunTest, TheRunFitsTheEnemysState) {
    const RunCase c = GetParam();
    SCOPED_TRACE(c.what);
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::enemyIndex(*enemy) = c.index;
    EnemyTestAccess::weaponType(*enemy) = c.weaponType;
    EnemyTestAccess::damage(*enemy) = c.wounded ? 100.0f : 0.0f;
    enemy->crouched = c.wounded;  // a wounded enemy stands up to run
    enemy->PlayAnim(c.playing);
    enemy->velocity = {0.07f, 0.0f, 0.0f};
    const Vector3 target = {50.0f, 0.0f, 0.0f};
    EnemyMoveTowards(enemy, &target, &enemy->position, 0, c.panic);
    EXPECT_EQ(enemy->CurrentAnimId(), c.runs);
    EXPECT_EQ(injuredSaid, c.said);
    EXPECT_FALSE(enemy->crouched);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunTest,
    ::testing::Values(RunCase{"unhurt", false, 1, 0, 1, 1, 6, 0}, RunCase{"panicked", false, 1, 1, 1, 1, 23, 0},
                      RunCase{"unarmed", false, 1, 0, 18, 1, 23, 0}, RunCase{"hurt", true, 1, 0, 1, 1, 24, 1},
                      RunCase{"limping", true, 2, 1, 18, 1, 46, 1},
                      RunCase{"already running hurt", true, 1, 0, 1, 24, 24, 0}));

// Each way of setting off replaces a turn the waits were still finishing;
// running off also leaves the cover spot.
TEST_F(MovementTest, SettingOffStopsTheSmoothTurnAndLeavesCover) {
    Floor(0.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    const Vector3 target = {0.0f, 0.0f, 1.0f};
    const struct {
        const char *what;
        void (*setOff)(Cenemy1 *enemy, const Vector3 *target);
        bool leavesCover;
    } ways[] = {
        {"run", [](Cenemy1 *e, const Vector3 *t) { EnemyMoveTowards(e, t, &e->position, 0, 0); }, true},
        {"walk", [](Cenemy1 *e, const Vector3 *t) { e->WalkTowards(t, &e->position); }, false},
        {"move facing", [](Cenemy1 *e, const Vector3 *t) { e->MoveTo(t, t); }, false},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
        enemy->inCover = true;
        enemy->turnTarget = 3.0f;
        enemy->turnWhileWaiting = true;
        way.setOff(enemy, &target);
        enemy->TurnWhileWaitingStep();
        EXPECT_FLOAT_EQ(enemy->Heading(), 0.0f);
        EXPECT_EQ(enemy->inCover, !way.leavesCover);
        enemies_.clear();
    }
}

std::vector<std::int32_t> pronePlayed;

// The stairs flag of the ground (the word's upper half) keeps an enemy from
// dropping prone; a surface type that happens to share the flag's bit does
// not.
TEST_F(MovementTest, AnEnemyOnStairsDoesNotDropProne) {
    const fwtest::ScopedFrameTime tick(1.0f / 30.0f);
    const struct {
        std::uint32_t ground;
        bool drops;
    } cases[] = {{static_cast<std::uint32_t>(SURFACE_STAIRS) << 16, false}, {SURFACE_STAIRS | 1u, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ground);
        Cenemy1 *enemy = Enemy({0.0f, 0.0f, 0.0f});
        EnemyTestAccess::groundSurface(*enemy) = c.ground;
        pronePlayed.clear();
        EnemyAnimationPlayed = [](const Cenemy1 *, std::int32_t id) { pronePlayed.push_back(id); };
        enemy->DropProneAndFire();
        EnemyAnimationPlayed = nullptr;
        const bool dropped = std::find(pronePlayed.begin(), pronePlayed.end(), 48) != pronePlayed.end();
        EXPECT_EQ(dropped, c.drops);
        enemies_.clear();
    }
}

} // namespace

// What the enemies see of the hero in cover: its state and the row it plays
// (set directly on a hero) decide whether an enemy's contact time grows,
// whether the hero counts as near, and whether the enemy's aim falls back to
// the point it last saw.
#include <gtest/gtest.h>

#include <memory>

#include "animcontroller.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "fwtestfixture.h"
#include "hero.h"
#include "heroservices.h"
#include "scripttask.h"

// Named: the test files of this program share one unity source.
namespace senseshiddentest {

Vector3 chestAt = {0.0f, 15.0f, 30.0f};

int HeroChest(int, Vector3 *point) {
    *point = chestAt;
    return 1;
}

// Takes the stimuli the enemy's strategy lets through and does nothing.
class QuietBehaviour : public AiBehaviour {
public:
    void OnStimulus(Cenemy1 *, std::int32_t, const Vector3 *) override {}
};

class HeroInCoverSensesTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedPoint_ = EnemyHeroTargetPoint;
        EnemyHeroTargetPoint = HeroChest;
        hero_.reset(new hero());
        // A controller with no animations whose row index is set by hand.
        controller_.slots = reinterpret_cast<AnimSlot *>(&slotStandIn_);
        hero_->animController = &controller_;
    }
    void TearDown() override {
        hero_->animController = nullptr;
        controller_.slots = nullptr;
        hero_.reset();
        EnemyHeroTargetPoint = savedPoint_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    void Plays(int state, int row) {
        hero_->state = state;
        controller_.currentIndex = controller_.previousIndex = row;
    }
    int (*savedPoint_)(int, Vector3 *) = nullptr;
    std::unique_ptr<hero> hero_;
    AnimController controller_;
    long long slotStandIn_ = 0;
};

// The hero's state and row against the two answers: at the wall it is
// hidden until a poking row plays; popped out over crouch cover and on open
// ground it is seen; starting to crouch into cover hides it whatever it
// plays.
TEST_F(HeroInCoverSensesTest, CoverStatesAndRowsDecideTheAnswers) {
    const struct {
        int state, row, hidden, inCover;
    } rows[] = {
        {HERO_STATE_WALL_COVER, 89, 1, 1},           // wall idle
        {HERO_STATE_WALL_COVER, 94, 0, 1},           // poking out at the left edge (0x180)
        {HERO_STATE_WALL_COVER, 121, 0, 1},          // poking out (0x140)
        {HERO_STATE_CROUCH_COVER, 177, 1, 1},        // crouch-cover entry
        {HERO_STATE_CROUCH_POP_OUT, 89, 0, 1},       // popped out: seen whatever it plays
        {HERO_STATE_START_CROUCH_COVER, 94, 1, 1},   // hidden even poking
        {HERO_STATE_NORMAL, 0, 0, 0},
        {HERO_STATE_PILLAR_STAND, 0, 1, 0},
        {HERO_STATE_DYING, 203, 1, 0},
    };
    for (const auto &r : rows) {
        Plays(r.state, r.row);
        EXPECT_EQ(HeroIsHidden(), r.hidden) << r.state << " " << r.row;
        EXPECT_EQ(HeroInCoverAnimation(), r.inCover) << r.state << " " << r.row;
    }
}

// An enemy 30 away keeps its contact with the hero only while it is seen:
// in wall cover the contact time drops to 0 and the hero is not near; it
// grows again while the hero pokes out.
TEST_F(HeroInCoverSensesTest, AnEnemyLosesTheHeroInCoverAndSeesItPoke) {
    Cenemy1 enemy;
    enemy.position = {0.0f, 0.0f, 0.0f};
    enemy.Activate();
    QuietBehaviour behaviour;
    enemy.currentBehaviour = &behaviour;
    EnemyTestAccess::defaultStrategy(enemy).memoryTime = 10.0f;
    enemy.timeSinceHeroSensed = 0.5f;
    const float dt = 1.0f / 60.0f;

    Plays(HERO_STATE_NORMAL, 0);
    enemy.SenseHero(dt);
    enemy.SenseHero(dt);
    EXPECT_GT(EnemyTestAccess::contactTime(enemy), 0.0f);
    EXPECT_TRUE(EnemyTestAccess::heroNear(enemy));

    Plays(HERO_STATE_WALL_COVER, 89);
    enemy.SenseHero(dt);
    EXPECT_EQ(EnemyTestAccess::contactTime(enemy), 0.0f);
    EXPECT_FALSE(EnemyTestAccess::heroNear(enemy));

    Plays(HERO_STATE_WALL_COVER, 94);
    enemy.timeSinceHeroSensed = 0.5f;
    enemy.SenseHero(dt);
    EXPECT_GT(EnemyTestAccess::contactTime(enemy), 0.0f);
}

} // namespace senseshiddentest

// The enemy on the rope of the running demo level. With the view at the back
// of the boss's floor (the hero stands where the view's eye is), the
// hero's walk into the trigger box wakes it: it takes hold near the rope's
// top, slides down with its feet under the rope's point (which swings),
// lets go near the bottom, lands on the ground and goes on guard. A round in its arm on the
// rope swings the rope away from the shot. Shot in the chest while it
// hangs on the rope, it falls (animation 216) and lands (217), lies as a
// dead body, sends no "ManDown" and leaves the rope unloaded. The read-back image of the slide is
// kept as enemyrope_slide.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "collisionstate.h"
#include "colllasthit.h"
#include "crc32table.h"
#include "demoaim.h"
#include "enemybody.h"
#include "demosuite.h"
#include "enemy.h"
#include "commandhandler.h"
#include "frameloop.h"
#include "fysxrope.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "heardevents.h"
#include "hero.h"
#include "heroservices.h"
#include "samplelocomotion.h"
#include "sampleropeenemy.h"
#include "../../enemytestaccess.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
constexpr std::int32_t kRopeFirstId = 5200;

std::vector<std::int32_t> ropePlayed;
void RecordRopeAnimation(const Cenemy1 *enemy, std::int32_t id) {
    if (enemy == FindEntityByInstanceId(kRopeFirstId + sample::ROPE_ENEMY_ENEMY)) {
        ropePlayed.push_back(id);
    }
}

int Plays(std::int32_t id) {
    int n = 0;
    for (std::int32_t played : ropePlayed) {
        n += played == id ? 1 : 0;
    }
    return n;
}

using RopeEventCounter = fwtest::EventCounter;

class EnemyRopeTest : public fwtest::DemoSuite {
protected:
    // The rope enemy's clips are recorded from each level's load on.
    static void SetUpTestSuite() {
        ropePlayed.clear();
        EnemyAnimationPlayed = RecordRopeAnimation;
        StartShared(kWidth, kHeight, "enemyrope_data");
    }
    static void TearDownTestSuite() { StopShared(); }
    void SetUp() override {
        if (!StartsLevel()) {
            ropePlayed.clear();
        }
        EnemyAnimationPlayed = RecordRopeAnimation;
        ASSERT_NO_FATAL_FAILURE(DemoSuite::SetUp());
    }
    void TearDown() override { EnemyAnimationPlayed = nullptr; }
    // The view put 40 in front of the rope's foot at the hero's chest
    // height, looking at the rope: the hero is in the trigger box. False
    // without the rope or its enemy.
    bool StartAtTheRope() {
        anchor = {sample::kRopeEnemyAnchor[0], sample::kRopeEnemyAnchor[1], sample::kRopeEnemyAnchor[2]};
        const Vector3 eye = {anchor.x - 40.0f, sample::kCourseGround + 12.0f, anchor.z};
        view.Look(eye, anchor + Vector3{0.0f, -35.0f, 0.0f});
        rope = static_cast<FysxRope *>(FindEntityByInstanceId(kRopeFirstId + sample::ROPE_ENEMY_ROPE));
        enemy = static_cast<Cenemy1 *>(FindEntityByInstanceId(kRopeFirstId + sample::ROPE_ENEMY_ENEMY));
        return rope != nullptr && enemy != nullptr;
    }
    // Frames until the enemy hangs on its rope (at most count): whether it does.
    bool UntilOnTheRope(int count) {
        for (int frame = 0; frame < count && EnemyTestAccess::rope(*enemy) != rope; ++frame) {
            view.Run(1);
        }
        return EnemyTestAccess::rope(*enemy) == rope;
    }

    Vector3 anchor = {0.0f, 0.0f, 0.0f};
    FysxRope *rope = nullptr;
    Cenemy1 *enemy = nullptr;
};

TEST_F(EnemyRopeTest, TheEnemySlidesDownItsRopeToTheGround) {
    ASSERT_TRUE(StartAtTheRope());
    EXPECT_EQ(enemy->state, ENEMY_STATE_INACTIVE);
    ASSERT_TRUE(UntilOnTheRope(120)) << "state " << enemy->state << ", body " << (enemy->BodySlot() != nullptr);
    const float grip = anchor.y - 0.11f * sample::kRopeEnemyRopeLength - 9.0f;
    EXPECT_NEAR(enemy->position.y, grip, 2.0f);
    // The slide: 1.5 s still, then two seconds down to the rope's bottom,
    // never back up the rope. The enemy hangs under the rope's point where
    // it holds on (the rope swings under its weight and its shots' recoil);
    // one step of the rope lies between the two.
    float along = EnemyTestAccess::ropeParameter(*enemy);
    bool climbed = false;
    int frames = 0;
    fwtest::Shot midway;
    for (; frames < 400 && EnemyTestAccess::rope(*enemy) != nullptr; ++frames) {
        view.Run(1);
        if (EnemyTestAccess::rope(*enemy) == nullptr) {
            break;
        }
        const Vector3 held = rope->GetPointAt(EnemyTestAccess::ropeParameter(*enemy));
        EXPECT_LT(std::fabs(enemy->position.x - held.x), 3.0f);
        EXPECT_LT(std::fabs(enemy->position.z - held.z), 3.0f);
        climbed = climbed || EnemyTestAccess::ropeParameter(*enemy) < along;
        along = EnemyTestAccess::ropeParameter(*enemy);
        if (midway.Empty() && EnemyTestAccess::ropeParameter(*enemy) > 0.5f) {
            midway = view.Shoot("enemyrope_slide.png");
        }
    }
    EXPECT_EQ(EnemyTestAccess::rope(*enemy), nullptr) << "still on the rope after " << frames << " frames";
    EXPECT_FALSE(climbed);
    // It let go at the rope's bottom.
    EXPECT_GT(along, 0.95f);
    EXPECT_FALSE(midway.Empty());
    // Down to the ground, then on guard.
    for (int frame = 0; frame < 120 && !enemy->grounded; ++frame) {
        view.Run(1);
    }
    view.Run(10);
    EXPECT_TRUE(enemy->grounded);
    EXPECT_NEAR(enemy->position.y, sample::kCourseGround, 0.5f);
    EXPECT_EQ(enemy->state, ENEMY_STATE_ACTIVE);
    std::uint32_t guard = 0;
    GameEventIdFromName(&guard, "_enemyGuard");
    EXPECT_EQ(enemy->currentBehaviourId, guard);
    EXPECT_GT(Plays(161), 0);
}

TEST_F(EnemyRopeTest, ShotOnTheRopeItFallsWithoutManDown) {
    RopeEventCounter manDown("ManDown");
    ASSERT_TRUE(StartAtTheRope());
    ASSERT_TRUE(UntilOnTheRope(120));
    // Halfway down the rope.
    for (int frame = 0;
         frame < 300 && EnemyTestAccess::rope(*enemy) != nullptr && EnemyTestAccess::ropeParameter(*enemy) < 0.5f;
         ++frame) {
        view.Run(1);
    }
    ASSERT_EQ(EnemyTestAccess::rope(*enemy), rope);
    ASSERT_NE(TheHero, nullptr);
    ASSERT_NE(TheHero->weapons.held, nullptr);
    // A round in its arm, from -x, which it lives through: the rope swings
    // away from the shot (its particles move on along +x).
    {
        auto sideways = [&] {
            float sum = 0.0f;
            for (std::uint32_t i = 0; i < rope->Body().ParticleCount(); ++i) {
                sum += rope->Body().Particle(i).x - anchor.x;
            }
            return sum / static_cast<float>(rope->Body().ParticleCount());
        };
        const float before = sideways();
        EnemyTestAccess::shotPart(*enemy) =
            static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[15], 0));
        ShotHit arm;
        arm.point = enemy->position + Vector3{0.0f, 12.0f, 0.0f};
        const Vector3 velocity = {600.0f, 0.0f, 0.0f};
        static_cast<ShootableTarget &>(EnemyTestAccess::hitTarget(*enemy)).TakeHit(arm, nullptr, &velocity, 0, TheHero);
        ASSERT_EQ(enemy->state, ENEMY_STATE_ACTIVE);
        view.Run(20);
        EXPECT_GT(sideways() - before, 2.0f) << "the rope did not swing from the shot";
    }
    // The rifle's shot from 30 units before the chest, straight at it.
    const Vector3 chest = enemy->position + Vector3{0.0f, 12.0f, 0.0f};
    fwtest::FireHeroWeaponAt(chest + Vector3{-30.0f, 0.0f, 0.0f}, chest);
    bool dying = false;
    int frames = 0;
    for (; frames < 600 && enemy->state != ENEMY_STATE_SETTLING; ++frames) {
        view.Run(1);
        dying = dying || enemy->state == ENEMY_STATE_DYING;
    }
    EXPECT_TRUE(dying);
    std::string played;
    for (std::int32_t id : ropePlayed) {
        played += " " + std::to_string(id);
    }
    EXPECT_EQ(enemy->state, ENEMY_STATE_SETTLING)
        << "not lying after " << frames << " frames; body " << (enemy->BodySlot() != nullptr) << ", task "
        << enemy->taskHandle << ", animation " << enemy->CurrentAnimId() << ", played" << played << ", y "
        << enemy->position.y << ", action " << enemy->actionRunning;
    EXPECT_EQ(EnemyTestAccess::rope(*enemy), nullptr);
    EXPECT_FALSE(rope->Body().LoadAttached()) << "the body lies on the ground, its weight still on the rope";
    EXPECT_EQ(EnemyTestAccess::hitAnimation(*enemy), 164);
    EXPECT_EQ(Plays(216), 1);
    EXPECT_EQ(Plays(217), 1);
    EXPECT_EQ(manDown.count, 0);
    EXPECT_NEAR(enemy->position.y, sample::kCourseGround, 1.0f);
}

} // namespace

// Enemy hits and deaths on enemy doubles: damage against toughness, the
// hit reaction's cooldown, the death action from the killing hit to the
// settled body, the placement of a falling body beside a wall, and the
// slide down a rope that a death on it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "collisionstate.h"
#include "colllasthit.h"
#include "commandpacket.h"
#include "crc32table.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fysxrope.h"
#include "roperide.h"
#include "gameevents.h"
#include "heardevents.h"
#include "sampleenemies.h"
#include "scripttask.h"
#include "scopedframetime.h"

namespace {

std::vector<std::int32_t> hitPlayed;
void RecordHitAnimation(const Cenemy1 *, std::int32_t id) { hitPlayed.push_back(id); }

int HitPlays(std::int32_t id) {
    int n = 0;
    for (std::int32_t played : hitPlayed) {
        n += played == id ? 1 : 0;
    }
    return n;
}

std::uint32_t hitClockMs = 0;
std::vector<int> hitSounds;
bool hitSoundOn = false;

// Counts the events of one name.
constexpr int kBash = -2;  // a butt blow in place of a bone

class EnemyHitTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedRank_ = EnemyRanks[0];
        savedClock_ = EnemyClockMs;
        savedEnabled_ = EnemySoundEnabled;
        savedPlay_ = EnemyPlaySound;
        hitClockMs = 500000;
        EnemyClockMs = [] { return hitClockMs; };
        hitSounds.clear();
        hitSoundOn = false;
        EnemySoundEnabled = [] { return hitSoundOn; };
        EnemyPlaySound = [](int id, const Vector3 *) {
            hitSounds.push_back(id);
            return 1;
        };
        hitPlayed.clear();
        EnemyAnimationPlayed = RecordHitAnimation;
        EnemyResetDeathVariants();
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
    }
    void TearDown() override {
        enemies_.clear();
        fake_.reset();
        EnemyAnimationPlayed = nullptr;
        EnemyClockMs = savedClock_;
        EnemySoundEnabled = savedEnabled_;
        EnemyPlaySound = savedPlay_;
        EnemyRanks[0] = savedRank_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    Cenemy1 &Make(const Vector3 &at) {
        enemies_.push_back(std::make_unique<Cenemy1>());
        Cenemy1 &enemy = *enemies_.back();
        enemy.position = at;
        enemy.Activate();
        EXPECT_NE(enemy.BodySlot(), nullptr);
        return enemy;
    }
    // A shot from the front on the bone (kBash: a butt blow from the front).
    static void Hit(Cenemy1 &enemy, int bone, int weaponType = 0) {
        if (bone == kBash) {
            const Vector3 push = {0.0f, 0.0f, -1.0f};
            enemy.BashedByHero(&push);
            return;
        }
        EnemyTestAccess::shotPart(enemy) =
            bone >= 0 ? static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[bone], 0)) : 0;
        const Vector3 from = {0.0f, 0.0f, -0.001f};
        enemy.TakeHit(&enemy.position, &from, weaponType);
    }
    // Frames until the body lies settling (at most count): whether it does.
    static bool FramesUntilSettling(Cenemy1 &enemy, int count) {
        for (int k = 0; k < count && enemy.state != ENEMY_STATE_SETTLING; ++k) {
            Frames(enemy, 1);
        }
        return enemy.state == ENEMY_STATE_SETTLING;
    }
    // An enemy (mass 2000) that took hold of the rope and slid halfway
    // down, its weight on the rope; null when it did not get there.
    Cenemy1 *HalfwayDown(FysxRope *rope) {
        EnemyRanks[0].mass = 2000.0f;
        Cenemy1 &enemy = Make({30.0f, 0.0f, 0.0f});
        if (enemy.StartBehaviourScript(RopeRide::SlideTask, rope) <= 0) {
            return nullptr;
        }
        for (int frame = 0; frame < 300 && EnemyTestAccess::ropeParameter(enemy) < 0.5f; ++frame) {
            Frames(enemy, 1);
        }
        return EnemyTestAccess::rope(enemy) == rope && rope->Body().LoadAttached() ? &enemy : nullptr;
    }
    static void Frames(Cenemy1 &enemy, int count) {
        std::uint32_t tick = 0;
        GameEventIdFromName(&tick, "RunTick");
        for (int k = 0; k < count; ++k) {
            enemy.HandleGameMessage(&tick, nullptr);
            hitClockMs += 16;
        }
    }
    // A wall across x = at, from z -200 to 200, y -50 to 100, both sides.
    void WallAtX(float at) {
        const Vector3 a = {at, -50.0f, -200.0f}, b = {at, 100.0f, -200.0f}, c = {at, 100.0f, 200.0f},
                      d = {at, -50.0f, 200.0f};
        fake_->Add(a, b, c, 0);
        fake_->Add(a, c, d, 0);
        fake_->Add(a, c, b, 0);
        fake_->Add(a, d, c, 0);
    }

    std::unique_ptr<physicstest::FakeCollisionWorld> fake_;
    std::vector<std::unique_ptr<Cenemy1>> enemies_;
    EnemyRank savedRank_ = {};
    std::uint32_t (*savedClock_)() = nullptr;
    bool (*savedEnabled_)() = nullptr;
    int (*savedPlay_)(int, const Vector3 *) = nullptr;
};

TEST_F(EnemyHitTest, DamageAgainstToughness) {
    struct Case {
        bool tough;
        std::vector<int> hits;  // bones, or kBash
        int diesAt;             // index of the killing hit
    };
    const Case cases[] = {
        {false, {7}, 0},            // chest
        {false, {11}, 0},           // head
        {false, {0}, 0},            // hips
        {false, {13}, 0},           // shoulder
        {false, {2, 15}, 1},        // two limb hits
        {false, {kBash}, 0},        // one butt blow
        {true, {kBash, 22}, 1},     // toughness 3: a blow and a limb hit
        {true, {2, 15, 22}, 2},     // toughness 3: three limb hits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tough " << c.tough << ", first bone " << c.hits[0]);
        EnemyRanks[0].tough = c.tough ? 1 : 0;
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        for (std::size_t k = 0; k < c.hits.size(); ++k) {
            Hit(enemy, c.hits[k]);
            EXPECT_EQ(enemy.state == ENEMY_STATE_DYING, static_cast<int>(k) >= c.diesAt) << "after hit " << k;
            Frames(enemy, 40);  // past the reaction's cooldown
        }
        enemies_.clear();
    }
}

TEST_F(EnemyHitTest, SecondHitWithinHalfASecondStartsNoSecondReaction) {
    EnemyRanks[0].tough = 1;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    Hit(enemy, 15);  // left arm: 187
    EXPECT_EQ(HitPlays(187), 1);
    Frames(enemy, 20);  // a third of a second
    Hit(enemy, 21);  // right arm: 188
    EXPECT_EQ(HitPlays(188), 0);
    EXPECT_EQ(EnemyTestAccess::damage(enemy), 2.0f);
    EXPECT_EQ(enemy.state, ENEMY_STATE_ACTIVE);
    Frames(enemy, 15);
    Hit(enemy, 7);  // past the half second: a reaction, and the end
    EXPECT_EQ(enemy.state, ENEMY_STATE_DYING);
}

// A bullet lands between two ticks, as the bullet step delivers it: the
// enemy's script task sees the hit at its next resume, and the flag is down
// again for the resume after.
std::vector<bool> scriptSawHit;
void WatchForHits(Cenemy1 *enemy, void *) {
    for (;;) {
        scriptSawHit.push_back(EnemyTestAccess::hitThisFrame(*enemy));
        TaskYield();
    }
}

TEST_F(EnemyHitTest, ABulletBetweenTicksIsSeenByTheScriptTask) {
    EnemyRanks[0].tough = 1;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::hitCooldown(enemy) = 5.0f;  // a reaction played lately: no new one takes the task
    ASSERT_GT(enemy.StartBehaviourScript(WatchForHits, nullptr), 0);
    Frames(enemy, 1);
    scriptSawHit.clear();
    EnemyTestAccess::shotPart(enemy) =
        static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[15], 0));
    const Vector3 velocity = {0.0f, 0.0f, -1.0f};
    ShotHit hit;
    hit.point = enemy.position;
    static_cast<ShootableTarget &>(EnemyTestAccess::hitTarget(enemy)).TakeHit(hit, nullptr, &velocity, 0, nullptr);
    ASSERT_EQ(enemy.state, ENEMY_STATE_ACTIVE);
    Frames(enemy, 2);
    EXPECT_EQ(scriptSawHit, (std::vector<bool>{true, false}));
    EXPECT_FALSE(EnemyTestAccess::hitThisFrame(enemy));
    TaskKill(enemy.TaskHandle());
}

TEST_F(EnemyHitTest, HitsOnDyingOrDeadEnemiesDoNothing) {
    for (std::int32_t state : {ENEMY_STATE_DYING, ENEMY_STATE_SETTLING, ENEMY_STATE_REMOVED}) {
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        enemy.state = state;
        Hit(enemy, 7);
        EXPECT_EQ(EnemyTestAccess::damage(enemy), 0.0f);
        EXPECT_EQ(EnemyTestAccess::hitAnimation(enemy), -1);
        EXPECT_EQ(enemy.state, state);
        enemies_.clear();
    }
}

TEST_F(EnemyHitTest, GrenadeKillPlaysABlastDeath) {
    for (int bone : {2, 11, -1}) {
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        Hit(enemy, bone, 14);
        EXPECT_EQ(enemy.state, ENEMY_STATE_DYING);
        EXPECT_TRUE(EnemyTestAccess::hitAnimation(enemy) == 218 || EnemyTestAccess::hitAnimation(enemy) == 219)
            << EnemyTestAccess::hitAnimation(enemy);
        const std::int32_t blast = EnemyTestAccess::hitAnimation(enemy);
        Frames(enemy, 2);
        EXPECT_GE(HitPlays(blast), 1);
        enemies_.clear();
    }
}

TEST_F(EnemyHitTest, DeathVariantsTakeTurns) {
    const std::int32_t bodies[] = {200, 201, 203, 200};
    for (std::int32_t expected : bodies) {
        bool box = false;
        EXPECT_EQ(EnemyDeathAnimation(183, &box), expected);
        EXPECT_TRUE(box);
    }
    bool box = false;
    EXPECT_EQ(EnemyDeathAnimation(181, &box), 202);
    EXPECT_EQ(EnemyDeathAnimation(184, &box), 204);
    EXPECT_EQ(EnemyDeathAnimation(185, &box), 207);
    EXPECT_EQ(EnemyDeathAnimation(185, &box), 199);
    EXPECT_EQ(EnemyDeathAnimation(185, &box), 198);
    EXPECT_EQ(EnemyDeathAnimation(51, &box), 167);
    EXPECT_FALSE(box);
}

// A chest shot kills: the death animation, one successor event, one
// "ManDown", then the body lies in state 3 and is counted.
TEST_F(EnemyHitTest, HitDeathRunsToASettledBody) {
    fwtest::EventCounter successor("_wave2");
    fwtest::EventCounter manDown("ManDown");
    fwtest::EventCounter death("wave1dead");
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(EnemySuccessorName("wave1", EnemyTestAccess::successorName(enemy),
                                   sizeof EnemyTestAccess::successorName(enemy)));
    GameEventIdFromName(&EnemyTestAccess::deathEventId(enemy), "wave1dead");
    hitSoundOn = true;
    EnemySetCue(ENEMY_CUES_HIT_AND_DEATH, 4, 77);  // only "Enemy Death 3" resolved
    Hit(enemy, 7);
    EXPECT_EQ(hitSounds, std::vector<int>({77}));
    EXPECT_EQ(EnemyKillCounter > 0, true);
    EXPECT_TRUE(FramesUntilSettling(enemy, 200));
    EXPECT_EQ(HitPlays(202), 1);
    EXPECT_EQ(successor.count, 1);
    EXPECT_EQ(death.count, 1);
    EXPECT_EQ(manDown.count, 1);
    EXPECT_EQ(enemy.state, ENEMY_STATE_SETTLING);
    EXPECT_EQ(TheEnemies.deadBodies, 1);
    EXPECT_EQ(enemy.WeaponType(), 19);
    EnemySetCue(ENEMY_CUES_HIT_AND_DEATH, 4, -1);
}

// With every death cue missing the draws stop, and nothing plays.
TEST_F(EnemyHitTest, MissingDeathCuesPlayNothing) {
    hitSoundOn = true;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    Hit(enemy, 11);
    EXPECT_EQ(enemy.state, ENEMY_STATE_DYING);
    EXPECT_TRUE(hitSounds.empty());
}

// A rope of 8 segments, 60 long, hanging straight from (40, 70, 0) over the
// floor at 0 (away from the hero's place at the origin, which pushes
// enemies off), whose slide stops at the target and then asks for
// "_afterRope".
FysxRope *HangRope(float target) {
    fwtest::PacketBuilder b;
    b.Class("FysxRope").Int(4, 8).Float(5, 6.0f).Text(12, "_afterRope").Float(13, target);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    auto *rope = static_cast<FysxRope *>(CEntityFactory::Create("FysxRope", CCommandPacket(bytes.data(), bytes.size())));
    if (rope != nullptr) {
        rope->Body().SetAnchor({40.0f, 70.0f, 0.0f});
    }
    return rope;
}

// Down the whole rope: it hangs still below the top for 1.5 s, slides down
// with its feet 9 under the rope's point and its weight on the rope, lets go
// near the bottom, drops onto the floor and asks for the next behaviour.
TEST_F(EnemyHitTest, RopeSlideRidesToTheBottomAndLetsGo) {
    fake_->AddFloor(0.0f, 500.0f);
    std::unique_ptr<FysxRope> rope(HangRope(1.0f));
    ASSERT_NE(rope, nullptr);
    fwtest::PacketBuilder after;
    after.Class("idle").Text(0, "_afterRope").Int(1, 1);
    const std::vector<std::uint8_t> afterBytes = after.End().Bytes();
    std::unique_ptr<CCommandHandler> next(
        CEntityFactory::Create("idle", CCommandPacket(afterBytes.data(), afterBytes.size())));
    ASSERT_NE(next, nullptr);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    EnemyRanks[0].mass = 2000.0f;
    Cenemy1 &enemy = Make({30.0f, 0.0f, 0.0f});
    ASSERT_GT(enemy.StartBehaviourScript(RopeRide::SlideTask, rope.get()), 0);
    Frames(enemy, 1);
    ASSERT_EQ(EnemyTestAccess::rope(enemy), rope.get());
    const float grip = enemy.position.y;
    EXPECT_NEAR(grip, 70.0f - 0.11f * 60.0f - 9.0f, 0.01f);
    EXPECT_NEAR(enemy.position.x, 40.0f, 0.01f);
    Frames(enemy, 80);
    EXPECT_NEAR(enemy.position.y, grip, 0.01f) << "moved before its first 1.5 s were up";
    float lowest = enemy.position.y;
    bool loaded = false, climbed = false;
    int frames = 0;
    for (; frames < 300 && EnemyTestAccess::rope(enemy) != nullptr; ++frames) {
        Frames(enemy, 1);
        climbed = climbed || enemy.position.y > lowest + 0.01f;
        lowest = std::fmin(lowest, enemy.position.y);
        loaded = loaded || rope->Body().LoadAttached();
    }
    EXPECT_EQ(EnemyTestAccess::rope(enemy), nullptr) << "still on the rope after " << frames << " frames";
    EXPECT_FALSE(climbed);
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(rope->Body().LoadAttached());
    EXPECT_GT(EnemyTestAccess::ropeParameter(enemy), 0.95f);
    // After its 1.5 s of hanging, 30 a second along 60 cover the rest.
    EXPECT_NEAR(static_cast<float>(81 + frames), 90.0f + (0.95f - 0.11f) * 60.0f / 30.0f * 60.0f, 3.0f);
    EXPECT_GT(HitPlays(161), 0);
    EXPECT_EQ(HitPlays(162), 0);
    Frames(enemy, 60);
    EXPECT_NEAR(enemy.position.y, 0.0f, 0.01f);
    EXPECT_TRUE(enemy.grounded);
    EXPECT_EQ(enemy.currentBehaviourId, rope->NextBehaviourId());
    EXPECT_NE(rope->NextBehaviourId(), 0u);
}

// Shot halfway down its rope, the enemy falls (216), lands (217) and lies
// without a "ManDown"; its weight and the push of the shot leave the rope
// with it, which hangs unloaded as before the slide.
TEST_F(EnemyHitTest, RopeDeathFallsWithoutManDownAndUnloadsTheRope) {
    fake_->AddFloor(0.0f, 500.0f);
    fwtest::EventCounter manDown("ManDown");
    std::unique_ptr<FysxRope> rope(HangRope(1.0f));
    ASSERT_NE(rope, nullptr);
    ASSERT_FALSE(rope->Body().LoadAttached());
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    Cenemy1 *hanging = HalfwayDown(rope.get());
    ASSERT_NE(hanging, nullptr);
    Cenemy1 &enemy = *hanging;
    Hit(enemy, 7);
    EXPECT_EQ(EnemyTestAccess::hitAnimation(enemy), 164);
    EXPECT_TRUE(FramesUntilSettling(enemy, 700));
    EXPECT_EQ(EnemyTestAccess::rope(enemy), nullptr);
    EXPECT_FALSE(rope->Body().LoadAttached());
    EXPECT_EQ(rope->Body().LoadForce().x, 0.0f);
    EXPECT_EQ(rope->Body().LoadForce().y, 0.0f);
    EXPECT_EQ(rope->Body().LoadForce().z, 0.0f);
    EXPECT_EQ(HitPlays(216), 1);
    EXPECT_EQ(HitPlays(217), 1);
    EXPECT_EQ(manDown.count, 0);
    EXPECT_NEAR(enemy.position.y, 0.0f, 1.0f);
}

// A shot that an enemy hanging on its rope survives pushes the rope with
// 200 along the shot's flat path, whatever its speed and slope; the push
// stays on the rope through the enemy's next update (which hangs its
// weight on again) until the rope steps.
TEST_F(EnemyHitTest, AShotOnTheRopePushesTheRope) {
    fake_->AddFloor(0.0f, 500.0f);
    std::unique_ptr<FysxRope> rope(HangRope(1.0f));
    ASSERT_NE(rope, nullptr);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    Cenemy1 *hanging = HalfwayDown(rope.get());
    ASSERT_NE(hanging, nullptr);
    Cenemy1 &enemy = *hanging;
    EnemyTestAccess::shotPart(enemy) =
        static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[15], 0));
    const Vector3 velocity = {300.0f, -50.0f, -400.0f};
    enemy.TakeHit(&enemy.position, &velocity, 0);
    ASSERT_EQ(enemy.state, ENEMY_STATE_ACTIVE);
    EXPECT_EQ(EnemyTestAccess::hitAnimation(enemy), 164);
    // The arm's damage is booked once: the rope changes only the animation.
    EXPECT_EQ(EnemyTestAccess::damage(enemy), 1.0f);
    const Vector3 push = rope->Body().LoadForce();
    EXPECT_NEAR(push.x, 120.0f, 0.01f);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_NEAR(push.z, -160.0f, 0.01f);
    Frames(enemy, 1);
    ASSERT_TRUE(rope->Body().LoadAttached());
    EXPECT_NEAR(rope->Body().LoadForce().x, 120.0f, 0.01f);
    EXPECT_NEAR(rope->Body().LoadForce().z, -160.0f, 0.01f);
    enemies_.clear();
}

// An enemy halfway down its rope that is retired by population control,
// removed (a removal box) or deleted takes its weight off the rope. Retired,
// it keeps its place on the rope, and once it wakes its slide goes on from
// there with its weight back on the rope.
TEST_F(EnemyHitTest, AnEnemyThatLeavesTheGameTakesItsWeightOffItsRope) {
    fake_->AddFloor(0.0f, 500.0f);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    enum Way { RETIRED, REMOVED, DELETED };
    for (const Way way : {RETIRED, REMOVED, DELETED}) {
        SCOPED_TRACE(way == RETIRED ? "retired" : way == REMOVED ? "removed" : "deleted");
        std::unique_ptr<FysxRope> rope(HangRope(1.0f));
        ASSERT_NE(rope, nullptr);
        Cenemy1 *hanging = HalfwayDown(rope.get());
        ASSERT_NE(hanging, nullptr);
        Cenemy1 &enemy = *hanging;
        const float at = EnemyTestAccess::ropeParameter(enemy);
        switch (way) {
        case RETIRED:
            enemy.Retire();
            EXPECT_FALSE(rope->Body().LoadAttached());
            Frames(enemy, 5);
            EXPECT_FALSE(rope->Body().LoadAttached());
            enemy.Wake();
            ASSERT_NE(enemy.BodySlot(), nullptr);
            ASSERT_GT(enemy.StartBehaviourScript(RopeRide::SlideTask, rope.get()), 0);
            Frames(enemy, 2);
            EXPECT_EQ(EnemyTestAccess::rope(enemy), rope.get());
            EXPECT_GE(EnemyTestAccess::ropeParameter(enemy), at);
            EXPECT_TRUE(rope->Body().LoadAttached());
            break;
        case REMOVED:
            enemy.Remove();
            EXPECT_EQ(EnemyTestAccess::rope(enemy), nullptr);
            EXPECT_FALSE(rope->Body().LoadAttached());
            break;
        case DELETED:
            enemies_.clear();
            EXPECT_FALSE(rope->Body().LoadAttached());
            break;
        }
        enemies_.clear();
    }
}

// A slide that stops halfway hangs there on the shooting pose; with an
// empty clip it goes on to the bottom instead.
TEST_F(EnemyHitTest, RopeSlideHangsAtItsStopUntilTheClipIsEmpty) {
    fake_->AddFloor(0.0f, 500.0f);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty clip" : "rounds left");
        hitPlayed.clear();
        std::unique_ptr<FysxRope> rope(HangRope(0.5f));
        ASSERT_NE(rope, nullptr);
        Cenemy1 &enemy = Make({30.0f, 0.0f, 0.0f});
        ASSERT_NE(EnemyTestAccess::weapon(enemy), nullptr);
        EnemyTestAccess::weapon(enemy)->SetRounds(empty ? 0 : 5);
        ASSERT_GT(enemy.StartBehaviourScript(RopeRide::SlideTask, rope.get()), 0);
        Frames(enemy, 400);
        if (empty) {
            EXPECT_EQ(EnemyTestAccess::rope(enemy), nullptr);
            EXPECT_EQ(EnemyTestAccess::ropeParameter(enemy), 1.0f);
            EXPECT_EQ(HitPlays(162), 0);
        } else {
            EXPECT_EQ(EnemyTestAccess::rope(enemy), rope.get());
            EXPECT_EQ(EnemyTestAccess::ropeParameter(enemy), 0.5f);
            EXPECT_NEAR(enemy.position.y, 70.0f - 30.0f - 9.0f, 0.01f);
            EXPECT_EQ(HitPlays(162), 1);
        }
        enemies_.clear();
    }
}

// An end point more than 20 below runs the tower fall down to it; one more
// than 12 above keeps the body at its height.
TEST_F(EnemyHitTest, DeathDropsRunTheTowerFall) {
    struct Case {
        float fall;  // vertical velocity, a step per frame
        bool tower;
        float endY;
    };
    for (const Case &c : {Case{-1.0f, true, -30.0f}, Case{1.0f, false, 0.0f}, Case{-0.5f, false, -15.0f}}) {
        SCOPED_TRACE(c.fall);
        hitPlayed.clear();
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        enemy.velocity = {0.0f, c.fall, 0.0f};
        EnemyTestAccess::shotPart(enemy) =
            static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[0], 0));
        enemy.TakeHit(&enemy.position, nullptr, 0);
        ASSERT_EQ(enemy.state, ENEMY_STATE_DYING);
        EXPECT_TRUE(FramesUntilSettling(enemy, 600));
        EXPECT_EQ(HitPlays(215) == 1 && HitPlays(217) == 1, c.tower);
        EXPECT_NEAR(enemy.position.y, c.endY, 0.01f);
        enemies_.clear();
    }
}

// Where a body comes to rest: killed in the air it ends lying on the floor
// below (a chest death fitted with its box, a splat that has none, from
// high up, onto flagged ground); killed standing it stays where it stood;
// killed over no ground at all it keeps its height rather than dropping
// without end.
TEST_F(EnemyHitTest, KilledBodiesComeToRestOnTheGround) {
    struct Case {
        const char *name;
        bool floor;
        std::uint32_t floorWord;  // surface word of the floor
        float startY;
        std::int32_t playing;  // the animation playing when hit
        float endY;
    };
    constexpr std::uint32_t kStairs = 0x80000000u;
    const Case cases[] = {
        {"30 above, chest death", true, 0, 30.0f, 1, 0.0f},
        {"30 above, splat", true, 0, 30.0f, 138, 0.0f},
        {"150 above, chest death", true, 0, 150.0f, 1, 0.0f},
        {"30 above stairs, chest death", true, kStairs, 30.0f, 1, 0.0f},
        {"standing, chest death", true, 0, 0.0f, 1, 0.0f},
        {"standing, splat", true, 0, 0.0f, 138, 0.0f},
        {"no ground, chest death", false, 0, 30.0f, 1, 30.0f},
        {"no ground, splat", false, 0, 30.0f, 138, 30.0f},
    };
    for (const sample::SampleDeathBox &box : sample::EnemyDeathBoxes()) {
        Vector3 corners[8];
        for (int k = 0; k < 8; ++k) {
            corners[k] = {box.corners[k][0], box.corners[k][1], box.corners[k][2]};
        }
        EnemySetDeathBox(box.row, corners);
    }
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_.reset();  // the old world's removal would take the new one's place away
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        if (c.floor) {
            fake_->AddFloor(0.0f, 500.0f, c.floorWord);
        }
        EnemyResetDeathVariants();  // the first chest death: 202, which has a box
        Cenemy1 &enemy = Make({20.0f, c.startY, 20.0f});
        EnemyTestAccess::playingAnimation(enemy) = c.playing;
        Hit(enemy, 7);
        ASSERT_EQ(enemy.state, ENEMY_STATE_DYING);
        EXPECT_TRUE(FramesUntilSettling(enemy, 300));
        Frames(enemy, 30);
        EXPECT_TRUE(std::isfinite(enemy.position.x) && std::isfinite(enemy.position.y) &&
                    std::isfinite(enemy.position.z));
        EXPECT_NEAR(enemy.position.y, c.endY, 0.01f);
        EXPECT_NEAR(enemy.position.x, 20.0f, 2.0f);
        EXPECT_NEAR(enemy.position.z, 20.0f, 2.0f);
        enemies_.clear();
    }
}

// A long body falling toward a wall is turned and moved until no corner of
// its box lies beyond the wall, and comes to rest on the floor.
TEST_F(EnemyHitTest, DeathBoxFittedAgainstAWallHasEveryCornerClear) {
    fake_->AddFloor(0.0f, 500.0f);
    WallAtX(10.0f);
    Vector3 box[8];
    int k = 0;
    for (float y : {0.5f, 2.5f}) {
        for (float z : {-2.0f, 20.0f}) {
            for (float x : {-3.0f, 3.0f}) {
                box[k++] = {x, y, z};
            }
        }
    }
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    const Vector3 bones[3] = {{0.0f, 15.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, {0.0f, 12.0f, 0.0f}};
    Vector3 target = {5.0f, 0.0f, 0.0f};
    float heading = 1.5707963f;  // the body would reach 20 along +x, through the wall
    enemy.FitDeathPlacement(bones, &target, &heading, box);
    const float s = std::sin(heading);
    const float c = std::cos(heading);
    for (const Vector3 &corner : box) {
        const float x = target.x + corner.x * c + corner.z * s;
        EXPECT_LT(x, 10.0f);
    }
    EXPECT_NEAR(target.y, 0.0f, 0.01f);
}

// The level's "enemyDeathBoxes" entity: float command 24 × d + 3 × k + axis
// is one value of corner k of death d's box. The generated boxes come in
// whole; a box missing a value or holding one that is not a number, and a
// command past the last animation, are logged and leave nothing.
TEST_F(EnemyHitTest, DeathBoxesComeFromTheLevelsEntity) {
    const std::vector<sample::SampleDeathBox> generated = sample::EnemyDeathBoxes();
    const sample::SampleDeathBox *chest = nullptr;
    for (const sample::SampleDeathBox &box : generated) {
        chest = box.row == 202 ? &box : chest;
    }
    ASSERT_NE(chest, nullptr);
    auto packet = [&](fwtest::PacketBuilder &b) {
        b.Class("enemyDeathBoxes");
        for (int k = 0; k < 8; ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                b.Float(static_cast<std::uint32_t>(24 * 202 + 3 * k + axis), chest->corners[k][axis]);
                // 100 lacks its last value, 101 holds a value that is no number.
                if (24 * 100 + 3 * k + axis != 24 * 100 + 23) {
                    b.Float(static_cast<std::uint32_t>(24 * 100 + 3 * k + axis), 1.0f);
                }
                b.Float(static_cast<std::uint32_t>(24 * 101 + 3 * k + axis), k == 3 ? std::nanf("") : 1.0f);
            }
        }
        b.Float(24 * 220, 1.0f);
    };
    fwtest::LogCapture log;
    {
        fwtest::PacketBuilder b;
        packet(b);
        CCommandHandler *made =
            CEntityFactory::Create("enemyDeathBoxes", CCommandPacket(b.End().Bytes().data(), b.Bytes().size()));
        ASSERT_NE(made, nullptr);
        delete made;
    }
    const Vector3 *box = EnemyDeathBox(202);
    ASSERT_NE(box, nullptr);
    // Stored sorted (height, then z, then x): each generated corner is there.
    for (int k = 0; k < 8; ++k) {
        int found = 0;
        for (int j = 0; j < 8; ++j) {
            found += box[j].x == chest->corners[k][0] && box[j].y == chest->corners[k][1] &&
                             box[j].z == chest->corners[k][2]
                         ? 1
                         : 0;
        }
        EXPECT_EQ(found, 1) << k;
    }
    EXPECT_LE(box[0].y, box[7].y);
    EXPECT_EQ(EnemyDeathBox(100), nullptr);
    EXPECT_EQ(EnemyDeathBox(101), nullptr);
    EXPECT_EQ(log.Containing("incomplete").size(), 2u);
    EXPECT_EQ(log.Containing("ignored").size(), 4u);  // three not numbers, one past the end

    // Out of memory the entity is not made, and nothing breaks.
    fwtest::OutOfMemorySweep([&] {
        fwtest::PacketBuilder b;
        packet(b);
        CCommandHandler *made =
            CEntityFactory::Create("enemyDeathBoxes", CCommandPacket(b.End().Bytes().data(), b.Bytes().size()));
        delete made;
        return made != nullptr;
    });
}

} // namespace

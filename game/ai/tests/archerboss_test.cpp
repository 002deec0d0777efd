// The boss on a floor of the fake world, with the generated enemy figure as
// its model, a fake clock and a hero double: its damage by zone and the 4 s
// between counted hits, the announcements, the bash to the end, grenades of
// type 16, the health bar, the phases and the death sequence, and a boss
// without its model.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archerboss.h"
#include "bosseventlog.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "commandpacket.h"
#include "crc32table.h"
#include "enemyanimtest.h"
#include "enemybody.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "grenade.h"
#include "heroservices.h"
#include "animtestsupport.h"
#include "sampleanimation.h"
#include "sampleenemies.h"
#include "scripttask.h"

namespace {

std::uint32_t bossClockMs = 0;
int heroStrikes = 0;
int heroControlsTaken = 0;

class ArcherBossTest : public aitest::EnemyAnimTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(aitest::EnemyAnimTest::SetUp());
        savedClock_ = EnemyClockMs;
        savedHero_ = EnemyHeroTargetPoint;
        savedStrike_ = ArcherBossStrikeHero;
        savedControls_ = ArcherBossTakeHeroControls;
        bossClockMs = 500000;
        EnemyClockMs = [] { return bossClockMs; };
        // The hero far away: no melee unless a test brings it near.
        EnemyHeroTargetPoint = [](int, Vector3 *point) {
            *point = {0.0f, 12.0f, 400.0f};
            return 1;
        };
        heroStrikes = 0;
        heroControlsTaken = 0;
        ArcherBossStrikeHero = [](Vector3 *, int) { ++heroStrikes; };
        ArcherBossTakeHeroControls = [] { ++heroControlsTaken; };
        FrameTime = 1.0f / 60.0f;
        savedHeroPosition_ = HeroModelPosition();
        SetHeroModelPosition({0.0f, 0.0f, 400.0f});
        EnemyKillCounter = 0;
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        fake_->AddFloor(0.0f, 500.0f);
    }
    void TearDown() override {
        boss_.reset();
        fake_.reset();
        EnemyClockMs = savedClock_;
        EnemyHeroTargetPoint = savedHero_;
        ArcherBossStrikeHero = savedStrike_;
        ArcherBossTakeHeroControls = savedControls_;
        EnemyKillCounter = 0;
        SetHeroModelPosition(savedHeroPosition_);
        aitest::EnemyAnimTest::TearDown();
    }
    static void LoadBossModel() {
        ASSERT_NE(animtest::LoadResource(kArcherBossModel, "rzID_CLUMP", sample::EnemyClumpChunk()), nullptr);
        const sample::Bytes still = sample::EnemyClipChunk(false);
        ASSERT_NE(animtest::LoadResource(kArcherBossCatalog, "ANIM_CAT",
                                         sample::AnimCatalogResource({{"V002_stance.ANM", still}})),
                  nullptr);
    }
    // The boss from level data, woken by its activation event.
    archerBoss *MakeBoss() {
        fwtest::PacketBuilder b;
        b.Class("Cenemy1").Text(0, "_bossStart").Int(12, 1);
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        CCommandHandler *made = CEntityFactory::Create("archerBoss", CCommandPacket(bytes.data(), bytes.size()));
        boss_.reset(static_cast<archerBoss *>(made));
        if (boss_ != nullptr) {
            std::uint32_t start = 0;
            SendGameEvent(GameEventIdFromName(&start, "_bossStart"), nullptr);
        }
        return boss_.get();
    }
    static void Frames(archerBoss &boss, int count) {
        std::uint32_t tick = 0;
        GameEventIdFromName(&tick, "RunTick");
        for (int k = 0; k < count; ++k) {
            boss.OnGameEvent(&tick, nullptr);
            bossClockMs += 17;
        }
    }
    static void Seconds(archerBoss &boss, float seconds) { Frames(boss, static_cast<int>(seconds * 60.0f + 0.5f)); }
    // A bullet on the bone (by index) of the weapon type.
    static void Shoot(archerBoss &boss, int bone, int weaponType = 0) {
        EnemyTestAccess::shotPart(boss) =
            static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[bone], 0));
        const Vector3 from = {0.0f, 0.0f, -0.001f};
        boss.TakeHit(&boss.position, &from, weaponType);
    }

    std::unique_ptr<physicstest::FakeCollisionWorld> fake_;
    std::unique_ptr<archerBoss> boss_;
    std::uint32_t (*savedClock_)() = nullptr;
    int (*savedHero_)(int, Vector3 *) = nullptr;
    void (*savedStrike_)(Vector3 *, int) = nullptr;
    void (*savedControls_)() = nullptr;
    Vector3 savedHeroPosition_ = {0.0f, 0.0f, 0.0f};
};

TEST_F(ArcherBossTest, WakesInItsOwnBodyAndNoSharedOne) {
    LoadBossModel();
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->state, ENEMY_STATE_ACTIVE);
    ASSERT_NE(boss->OwnBody(), nullptr);
    EXPECT_EQ(boss->BodySlot(), boss->OwnBody());
    EXPECT_NE(boss->BodyAnimation(), nullptr);
    EXPECT_EQ(boss->Index(), -1);
    EXPECT_EQ(EnemyTestAccess::collisionRadius(*boss), 10.0f);
    for (int k = 0; k < kEnemyBodySlotCount; ++k) {
        EXPECT_EQ(TheEnemies.bodySlots[k].owner, nullptr) << "slot " << k;
    }
    // Population control does not take it away.
    boss->Retire();
    EXPECT_EQ(boss->BodySlot(), boss->OwnBody());
    Frames(*boss, 3);
    // Deleting it gives the body back once, before the record goes (the
    // sanitizer watches the enemy's own teardown).
    boss_.reset();
    EXPECT_EQ(TheEnemies.firstEnemy, nullptr);
}

TEST_F(ArcherBossTest, WithoutItsModelTheBossHasNoBodyAndStaysInactive) {
    fwtest::LogCapture log;
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->OwnBody(), nullptr);
    EXPECT_EQ(boss->BodySlot(), nullptr);
    EXPECT_EQ(boss->state, ENEMY_STATE_INACTIVE);
    EXPECT_EQ(log.Containing(kArcherBossModel).size(), 1u);
    Frames(*boss, 3);
    EXPECT_EQ(boss->state, ENEMY_STATE_INACTIVE);
}

TEST_F(ArcherBossTest, DamageByZoneAndThrownWeapons) {
    LoadBossModel();
    const struct {
        int bone;
        int weaponType;
        float damage;
    } cases[] = {
        {1, 0, 1.0f},   // left thigh
        {15, 0, 1.0f},  // left forearm
        {0, 0, 2.0f},   // hips
        {19, 0, 2.0f},  // right shoulder
        {8, 0, 3.0f},   // spine
        {11, 0, 4.0f},  // head
        {12, 0, 4.0f},  // head end
        {1, 14, 2.0f},  // a grenade, wherever it hits
        {11, 17, 2.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "bone " << c.bone << ", weapon " << c.weaponType);
        archerBoss *boss = MakeBoss();
        ASSERT_NE(boss, nullptr);
        Shoot(*boss, c.bone, c.weaponType);
        EXPECT_EQ(EnemyTestAccess::damage(*boss), c.damage);
        boss_.reset();
    }
}

TEST_F(ArcherBossTest, FourLegHitsAnnounceAQuarterOnceAndHitsWithinFourSecondsDoNothing) {
    LoadBossModel();
    BossEventLog events;
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    for (int k = 0; k < 4; ++k) {
        Shoot(*boss, 1);
        // Within the 4 s nothing counts.
        Seconds(*boss, 3.9f);
        Shoot(*boss, 11);
        EXPECT_EQ(EnemyTestAccess::damage(*boss), static_cast<float>(k + 1));
        Seconds(*boss, 0.2f);
    }
    EXPECT_EQ(events.Count("Archer25percent"), 1);
    Shoot(*boss, 1);
    Seconds(*boss, 4.1f);
    EXPECT_EQ(EnemyTestAccess::damage(*boss), 5.0f);
    EXPECT_EQ(events.Count("Archer25percent"), 1);
    EXPECT_EQ(events.Count("Archer50percent"), 0);
    // A head hit takes it past the half.
    Shoot(*boss, 11);
    EXPECT_EQ(EnemyTestAccess::damage(*boss), 9.0f);
    EXPECT_EQ(events.Count("Archer50percent"), 1);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_ALONE);
}

TEST_F(ArcherBossTest, ABashToSixteenEndsTheFightWithoutAnnouncement) {
    LoadBossModel();
    BossEventLog events;
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    EnemyTestAccess::damage(*boss) = 13.0f;
    const Vector3 push = {0.0f, 0.0f, -1.0f};
    boss->BashedByHero(&push);
    EXPECT_EQ(EnemyTestAccess::damage(*boss), 16.0f);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_DEAD);
    EXPECT_EQ(events.Count("Archer25percent") + events.Count("Archer50percent") + events.Count("Archer75percent"), 0);
    // A second blow within 4 s adds nothing.
    boss->BashedByHero(&push);
    EXPECT_EQ(EnemyTestAccess::damage(*boss), 16.0f);
}

TEST_F(ArcherBossTest, GrenadesOfTypeSixteenRaiseNothing) {
    LoadBossModel();
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    const Vector3 at = {10.0f, 0.0f, 0.0f};
    const Vector3 still = {0.0f, 0.0f, 0.0f};
    for (const std::int32_t type : {16, 14}) {
        SCOPED_TRACE(type);
        Grenade *grenade = GrenadeCreate(type, &at, &still, 100.0f);
        ASSERT_NE(grenade, nullptr);
        bossClockMs += 5000;
        boss->OnGrenadeWarning(&at, grenade);
        EXPECT_EQ(EnemyTestAccess::stimulusTime(*boss)[ENEMY_STIMULUS_GRENADE_NEAR] == bossClockMs, type != 16);
        // Gone at its fuse's end.
        grenade->fuse = 0.0f;
        std::uint32_t tick = 0;
        SendGameEvent(GameEventIdFromName(&tick, "RunTick"), nullptr);
    }
}

TEST_F(ArcherBossTest, OneGrenadeInFiveSecondsAndOnlyAtANearTarget) {
    LoadBossModel();
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    EnemyTestAccess::grenadeCount(*boss) = 5;
    const struct {
        float targetZ;
        std::uint32_t waitMs;  // before the throw
        int left;              // grenades after it
    } rows[] = {
        {150.0f, 0, 5},     // too far
        {60.0f, 0, 4},      // thrown
        {60.0f, 4900, 4},   // within 5 s of the last
        {60.0f, 200, 3},    // 5.1 s after it
    };
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    for (std::size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k) {
        SCOPED_TRACE(k);
        bossClockMs += rows[k].waitMs;
        boss->targetPoint = {0.0f, 0.0f, rows[k].targetZ};
        boss->ThrowGrenade(-0.5f, 0.0f, 100.0f, 14);
        EXPECT_EQ(EnemyTestAccess::grenadeCount(*boss), rows[k].left);
        // The grenades thrown go off and go.
        for (int frame = 0; frame < 5; ++frame) {
            SendGameEvent(&tick, nullptr);
        }
    }
}

TEST_F(ArcherBossTest, HealthBarPhasesAndTheDeathSequence) {
    LoadBossModel();
    BossEventLog events;
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    const Vector3 place = boss->position;
    Frames(*boss, 1);
    EXPECT_EQ(events.lastBar[0], 1.0f);
    EXPECT_EQ(events.lastBar[1], 0.0f);
    EXPECT_EQ(events.Count("BossWave2"), 0);
    // More than three enemies fallen: the second wave is called every update.
    EnemyKillCounter = 4;
    Frames(*boss, 3);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_WAVE2);
    EXPECT_EQ(events.Count("BossWave2"), 2);
    // Half the damage calls the third.
    EnemyTestAccess::damage(*boss) = 8.0f;
    Frames(*boss, 2);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_WAVE3);
    EXPECT_EQ(events.Count("BossWave3"), 1);
    EnemyTestAccess::damage(*boss) = 15.0f;
    Shoot(*boss, 1);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_DEAD);
    Frames(*boss, 1);
    EXPECT_EQ(events.lastBar[0], 0.0f);
    EXPECT_EQ(events.lastBar[1], 1.0f);
    EXPECT_EQ(events.Count("endCameraEffect"), 0);
    // At 1 s the hero loses his controls, once; without the wounded cover
    // the boss stays where it is.
    Seconds(*boss, 1.05f);
    EXPECT_EQ(events.Count("endCameraEffect"), 1);
    EXPECT_EQ(events.Count("iMsgDisableHud"), 1);
    EXPECT_EQ(heroControlsTaken, 1);
    EXPECT_NEAR(boss->position.x, place.x, 1.0f);
    EXPECT_NEAR(boss->position.z, place.z, 1.0f);
    EXPECT_EQ(events.Count("KillArcher_complete"), 0);
    Seconds(*boss, 1.5f);
    EXPECT_EQ(events.Count("endCameraEffect"), 1);
    EXPECT_GT(events.Count("KillArcher_complete"), 0);
    EXPECT_EQ(events.Count("archerDead"), 1 + 63 + 90);
    // A hit past the end leaves the bar empty.
    Seconds(*boss, 4.1f);
    Shoot(*boss, 11);
    Frames(*boss, 1);
    EXPECT_EQ(events.lastBar[0], 0.0f);
}

TEST_F(ArcherBossTest, TheButtBlowStrikesTheHeroInReach) {
    LoadBossModel();
    archerBoss *boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    EnemyHeroTargetPoint = [](int, Vector3 *point) {
        *point = {0.0f, 12.0f, 12.0f};
        return 1;
    };
    boss->position = {0.0f, 0.0f, 0.0f};
    SetHeroModelPosition({0.0f, 0.0f, 12.0f});
    Frames(*boss, 200);
    EXPECT_GE(heroStrikes, 1);
}

} // namespace

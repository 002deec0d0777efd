// The boss of the running demo level fights through its phases: it wakes in
// its own body on its floor beside the course, calls the second wave once
// more than three enemies fell, the third and fourth as its damage grows,
// and at 16 runs its death sequence to "KillArcher_complete", sending
// "SetArcherHealthBar" every update. The test stands in for the hero's
// gun: it counts the kills and lands the hits (each on the head, the 4 s
// between counted hits cut short).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "archerboss.h"
#include "bosseventlog.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "crc32table.h"
#include "demoview.h"
#include "enemybody.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

archerBoss *FindBoss() {
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->nextEnemy) {
        if (e->privateBody) {
            return static_cast<archerBoss *>(e);
        }
    }
    return nullptr;
}

TEST(ArcherBossGameTest, TheBossRunsItsPhasesToItsDeath) {
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "archerboss_data");
    ASSERT_TRUE(started);
    BossEventLog trace;
    archerBoss *boss = nullptr;
    for (int frame = 0; frame < 30 && (boss == nullptr || boss->bodySlot == nullptr); ++frame) {
        view.Run(1);
        boss = FindBoss();
    }
    ASSERT_NE(boss, nullptr) << "no boss in the level";
    ASSERT_NE(boss->bodySlot, nullptr) << "the boss did not wake in its body";
    EXPECT_EQ(boss->bodySlot, boss->OwnBody());
    ASSERT_NE(boss->bodySlot->clump, nullptr);
    EXPECT_EQ(trace.lastBar[0], 1.0f);
    EXPECT_EQ(trace.lastBar[1], 0.0f);

    // Four enemies fallen: the second wave.
    EnemyKillCounter = 4;
    view.Run(2);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_WAVE2);
    EXPECT_GT(trace.counts["BossWave2"], 0);
    // Four head shots of 4.
    const std::int32_t head =
        static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[ENEMY_BONE_HEAD], 0));
    const std::int32_t phases[4] = {ARCHER_PHASE_WAVE2, ARCHER_PHASE_WAVE3, ARCHER_PHASE_WAVE4, ARCHER_PHASE_DEAD};
    for (int k = 0; k < 4; ++k) {
        boss->bossHitCooldown = 0.0f;
        Collision().CollLastHit.hitPart = head;
        const Vector3 from = {-1.0f, 0.0f, 0.0f};
        const Vector3 at = boss->position + Vector3{0.0f, 17.0f, 0.0f};
        boss->TakeHit(&at, &from, 0);
        view.Run(2);
        EXPECT_EQ(archerBoss::Phase(), phases[k]) << "after hit " << k + 1;
    }
    EXPECT_EQ(boss->damage, 16.0f);
    EXPECT_EQ(trace.counts["Archer25percent"], 1);
    EXPECT_EQ(trace.counts["Archer50percent"], 1);
    EXPECT_EQ(trace.counts["Archer75percent"], 1);
    EXPECT_GT(trace.counts["BossWave3"], 0);
    EXPECT_GT(trace.counts["BossWave4"], 0);
    view.RunFor(2.5f);
    const bool crosshairOff = TheHero == nullptr || TheHero->crosshairEnabled == 0;
    view.Stop();

    EXPECT_EQ(trace.counts["endCameraEffect"], 1);
    EXPECT_EQ(trace.counts["iMsgDisableHud"], 1);
    EXPECT_GT(trace.counts["archerDead"], 0);
    EXPECT_GT(trace.counts["KillArcher_complete"], 0);
    EXPECT_GT(trace.counts["SetArcherHealthBar"], 100);
    EXPECT_EQ(trace.lastBar[0], 0.0f);
    EXPECT_EQ(trace.lastBar[1], 1.0f);
    EXPECT_TRUE(crosshairOff);
}

} // namespace

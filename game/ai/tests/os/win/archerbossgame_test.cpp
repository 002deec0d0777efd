// The boss of the running demo level fights through its phases: it wakes in
// its own body on its floor beside the course, calls the second wave once
// more than three enemies fell, the third and fourth as its damage grows,
// and at 16 runs its death sequence to "KillArcher_complete", sending
// "SetArcherHealthBar" every update; a second into its death it stands at
// its wounded cover. The test stands in for the hero's gun: it counts the
// kills and lands the hits (each on the head, the 4 s between counted hits
// cut short). The boss's health bar, read off the screen, is hidden until
// the second wave, full then, three quarters after the first hit and gone
// after the death (archerboss_bar*.png).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "archerboss.h"
#include "bosseventlog.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "cover.h"
#include "crc32table.h"
#include "demoview.h"
#include "enemybody.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"
#include "hud.h"
#include "samplehud.h"
#include "../../enemytestaccess.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// The boss's bar as the screen shows it (320 × 240, half a pixel a unit):
// the pixels of the bar's rows in its colour and in the dim colour of what
// the boss has lost, per row.
struct BarPixels {
    int full = 0;
    int spent = 0;
};

bool Near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) {
            return false;
        }
    }
    return true;
}

BarPixels ReadBossBar(fwtest::DemoView &view, const char *png) {
    BarPixels bar;
    // The shot renders the frame again: the HUD, drawn once a frame, is let
    // draw once more.
    HudForgetLastFrame();
    const fwtest::Shot shot = view.Shoot(png);
    if (shot.width != kWidth) {
        return bar;
    }
    // Two rows in from the top and the bottom edges; a band wider than the
    // bar, which a hit jolts sideways.
    const int top = static_cast<int>(sample::kGameHudBossBarY) / 2 + 2;
    const int bottom = static_cast<int>(sample::kGameHudBossBarY + sample::kGameHudBossBarHeight) / 2 - 2;
    const int left = static_cast<int>(sample::kGameHudBossBarX) / 2 - 16;
    const int right = static_cast<int>(sample::kGameHudBossBarX + sample::kGameHudBossBarWidth) / 2 + 16;
    const int rows = bottom - top;
    bar.full = shot.Count(left, top, right, bottom,
                          [](std::uint32_t p) { return Near(p, sample::kGameHudBossBarColour); }) / rows;
    bar.spent = shot.Count(left, top, right, bottom,
                           [](std::uint32_t p) { return Near(p, sample::kGameHudBossBarSpentColour); }) / rows;
    return bar;
}

archerBoss *FindBoss() {
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e->HasPrivateBody()) {
            return static_cast<archerBoss *>(e);
        }
    }
    return nullptr;
}

TEST(ArcherBossGameTest, TheBossRunsItsPhasesToItsDeath) {
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "archerboss_data");
    view.DrawTicks(false);  // it reads the boss's states, no picture
    ASSERT_TRUE(started);
    BossEventLog trace;
    archerBoss *boss = nullptr;
    for (int frame = 0; frame < 30 && (boss == nullptr || boss->BodySlot() == nullptr); ++frame) {
        view.Run(1);
        boss = FindBoss();
    }
    ASSERT_NE(boss, nullptr) << "no boss in the level";
    ASSERT_NE(boss->BodySlot(), nullptr) << "the boss did not wake in its body";
    EXPECT_EQ(boss->BodySlot(), boss->OwnBody());
    ASSERT_NE(boss->BodySlot()->clump, nullptr);
    EXPECT_EQ(trace.lastBar[0], 1.0f);
    EXPECT_EQ(trace.lastBar[1], 0.0f);
    const BarPixels before = ReadBossBar(view, "archerboss_bar_before.png");
    EXPECT_EQ(before.full + before.spent, 0) << "the boss's bar shows before the fight";

    // Four enemies fallen: the second wave, and the boss's bar comes up full
    // (128 pixels).
    EnemyKillCounter = 4;
    view.Run(2);
    EXPECT_EQ(archerBoss::Phase(), ARCHER_PHASE_WAVE2);
    EXPECT_GT(trace.counts["BossWave2"], 0);
    const int barPixels = static_cast<int>(sample::kGameHudBossBarWidth) / 2;
    const BarPixels full = ReadBossBar(view, "archerboss_bar_full.png");
    EXPECT_NEAR(full.full, barPixels, 1);
    EXPECT_EQ(full.spent, 0);
    // Four head shots of 4.
    const std::int32_t head =
        static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[ENEMY_BONE_HEAD], 0));
    const std::int32_t phases[4] = {ARCHER_PHASE_WAVE2, ARCHER_PHASE_WAVE3, ARCHER_PHASE_WAVE4, ARCHER_PHASE_DEAD};
    for (int k = 0; k < 4; ++k) {
        boss->bossHitCooldown = 0.0f;
        EnemyTestAccess::shotPart(*boss) = head;
        const Vector3 from = {-1.0f, 0.0f, 0.0f};
        const Vector3 at = boss->position + Vector3{0.0f, 17.0f, 0.0f};
        boss->TakeHit(&at, &from, 0);
        view.Run(2);
        EXPECT_EQ(archerBoss::Phase(), phases[k]) << "after hit " << k + 1;
        if (k == 0) {
            // A quarter lost: once the bar has drained and sprung back from
            // the hit's jolt, twelve segments in its colour and four dim.
            view.RunFor(1.0f);
            const BarPixels hit = ReadBossBar(view, "archerboss_bar_hit.png");
            EXPECT_NEAR(hit.full, barPixels * 3 / 4, 2);
            EXPECT_NEAR(hit.spent, barPixels / 4, 2);
        }
    }
    EXPECT_EQ(EnemyTestAccess::damage(*boss), 16.0f);
    EXPECT_EQ(trace.counts["Archer25percent"], 1);
    EXPECT_EQ(trace.counts["Archer50percent"], 1);
    EXPECT_EQ(trace.counts["Archer75percent"], 1);
    EXPECT_GT(trace.counts["BossWave3"], 0);
    EXPECT_GT(trace.counts["BossWave4"], 0);
    view.RunFor(2.5f);
    std::uint32_t woundedId = 0;
    GameEventIdFromName(&woundedId, kArcherBossWoundedCover);
    const cover *wounded = FindCoverById(woundedId);
    ASSERT_NE(wounded, nullptr) << "the boss's wounded cover does not answer";
    const Vector3 offCover = boss->position - *wounded->StandPoint();
    EXPECT_LT(offCover.x * offCover.x + offCover.z * offCover.z, 1.0f)
        << "the boss lies at " << boss->position.x << ", " << boss->position.z;
    const bool crosshairOff = TheHero == nullptr || TheHero->crosshairEnabled == 0;
    const BarPixels after = ReadBossBar(view, "archerboss_bar_after.png");
    EXPECT_EQ(after.full + after.spent, 0) << "the boss's bar stays after its death";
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

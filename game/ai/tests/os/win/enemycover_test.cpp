// The fight in the running demo level: the scripted pad walks the hero
// toward the enemies. The enemy whose strategy sends it to cover spots him
// (stimulus 5), switches to "tocover", runs across the grid's cells to the
// best cover of group "G1" (its steps on the dirt raising dust), claims it
// and fires from it; the enemy that keeps its distance switches to "engage"
// and fires too; the fight hurts the hero (the fighter aims without spread
// until it does). The read-back images enemy_cover_shown.png and
// enemy_cover_hidden.png show the fighter at its cover with and without its
// body.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cover.h"
#include "cweapon.h"
#include "demoaim.h"
#include "demoview.h"
#include "enemy.h"
#include "enemylog.h"
#include "enemyrank.h"
#include "fwlog.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heardevents.h"
#include "heroservices.h"
#include "padrun.h"
#include "sampleenemies.h"
#include "systemcommands.h"
#include "../../enemytestaccess.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const int kFrameLimit = 900;  // 15 s of game time

using Trace = fwtest::EnemyLog;
using fwtest::EnemyLines;

class HealthBarRecorder : public CGameEventListener {
public:
    HealthBarRecorder() { SubscribeGameEventByName(this, &id_, "setHealthBar"); }
    ~HealthBarRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        if (data != nullptr && armed && static_cast<const float *>(data)[0] < 1.0f) {
            fell = true;
        }
    }
    bool armed = false;
    bool fell = false;

private:
    std::uint32_t id_ = 0;
};

std::uint32_t IdOf(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    return id;
}

// The enemy standing at sample enemy k's place (null before the level has
// it).
Cenemy1 *EnemyAt(int k) {
    float at[3];
    sample::SampleEnemyPosition(k, at);
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        const float dx = e->position.x - at[0];
        const float dz = e->position.z - at[2];
        if (dx * dx + dz * dz < 1.0f) {
            return e;
        }
    }
    return nullptr;
}

// Counts the rounds an enemy fires: each frame's drop in its clip.
struct ShotCounter {
    int last = -1;
    int shots = 0;
    int Step(Cenemy1 *enemy) {
        const int rounds =
            EnemyTestAccess::weapon(*enemy) != nullptr ? EnemyTestAccess::weapon(*enemy)->GetRounds() : -1;
        const int fired = last >= 0 && rounds >= 0 && rounds < last ? last - rounds : 0;
        shots += fired;
        last = rounds;
        return fired;
    }
};

TEST(EnemyCoverTest, AnEnemyThatSeesTheHeroRunsToCoverAndFiresFromIt) {
    // Still for a moment, then forwards for half a second toward the
    // enemies (into their view, still well short of their rows), then still.
    ASSERT_TRUE(fwtest::UseScriptedPad("enemycover_run", "# the cover fight's pad\n10\n30 y=-1000\n"));
    Trace trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc previous = LogSetCapture(fwtest::CollectEnemyLines, &trace);
    HealthBarRecorder bar;
    fwtest::EventRecorder<6> dust("FootStepParticles");
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemycover_data");
    // The game's checks start the hero spared all harm: here the fight must
    // hurt it.
    HeroInvulnerable = 0;
    // The first tick's level-load message empties the bar once.
    view.Run(1);
    bar.armed = true;
    Cenemy1 *fighter = EnemyAt(sample::kSampleCoverFighter);
    Cenemy1 *engager = EnemyAt(sample::kSampleEngager);
    const std::uint32_t toCover = IdOf("_enemyToCover");
    const std::uint32_t engage = IdOf("_enemyEngage");
    bool switched = false, engaged = false;
    int claimedAt = -1;
    cover *claimed = nullptr;
    ShotCounter fighterShots, engagerShots;
    int shotsFromCover = 0;
    float nearestEngager = 1e9f;
    // Until the bar first falls the fighter aims true (a rank of its own,
    // the level's rank with accuracy 1: no spread), so that the fight hurts
    // the hero whatever the random sequence picks; from then on it aims as
    // the level made it.
    const int ownRank = kEnemyRankCount - 1;
    const EnemyRank savedRank = EnemyRanks[ownRank];
    std::int32_t levelRank = 0;
    if (fighter != nullptr) {
        levelRank = fighter->Rank();
        EnemyRanks[ownRank] = EnemyRanks[EnemyRankClamp(levelRank)];
        EnemyRanks[ownRank].accuracy = 1.0f;
        EnemyTestAccess::rank(*fighter) = ownRank;
    }
    const auto aimAsMade = [&] {
        if (fighter != nullptr && fwtest::EnemyInList(fighter)) {
            EnemyTestAccess::rank(*fighter) = levelRank;
        }
        EnemyRanks[ownRank] = savedRank;
    };
    // Dust raised at the fighter's feet as it runs (the course's ground is
    // dirt, whose steps raise dust).
    int dustAtFighter = 0;
    int frame = 0;
    for (; started && fighter != nullptr && engager != nullptr && frame < kFrameLimit; ++frame) {
        const int dustBefore = dust.count;
        view.Run(1);
        if (dust.count > dustBefore && fwtest::EnemyInList(fighter)) {
            const float dx = dust.last[0] - fighter->position.x, dz = dust.last[2] - fighter->position.z;
            dustAtFighter += dx * dx + dz * dz < 5.0f * 5.0f && dust.last[4] == 1.0f ? 1 : 0;
        }
        if (bar.fell) {
            aimAsMade();
        }
        if (!fwtest::EnemyInList(fighter) || !fwtest::EnemyInList(engager)) {
            break;
        }
        switched = switched || fighter->currentBehaviourId == toCover;
        engaged = engaged || engager->currentBehaviourId == engage;
        if (claimed == nullptr && fighter->coverPoint != nullptr) {
            claimed = fighter->coverPoint;
            claimedAt = frame;
        }
        const int fired = fighterShots.Step(fighter);
        if (fighter->coverPoint != nullptr && fighter->coverPoint == claimed) {
            shotsFromCover += fired;
        }
        engagerShots.Step(engager);
        if (engaged) {
            const float d = (engager->position - HeroModelPosition()).LengthSquared();
            // Hurt, it may flee past the hero (a stray round of its comrade
            // can hurt it): its distance counts while it is unhurt.
            if (EnemyTestAccess::damage(*engager) == 0.0f) {
                nearestEngager = d < nearestEngager ? d : nearestEngager;
            }
        }
        if (shotsFromCover > 0 && engagerShots.shots > 0 && frame > claimedAt + 30 && bar.fell) {
            break;
        }
    }
    aimAsMade();
    LogSetCapture(previous, nullptr);
    LogSetMinimumLevel(level);
    ASSERT_TRUE(started);
    ASSERT_NE(fighter, nullptr) << "no enemy at the cover fighter's place";
    ASSERT_NE(engager, nullptr) << "no enemy at the engaging enemy's place";
    ASSERT_TRUE(fwtest::EnemyInList(fighter) && fwtest::EnemyInList(engager)) << "an enemy of the fight was removed";
    EXPECT_GT(EnemyLines(trace, fighter, "stimulus 5"), 0) << "the fighter never spotted the hero";
    EXPECT_TRUE(switched) << "the fighter never switched to tocover";
    EXPECT_GT(EnemyLines(trace, fighter, ": tocover"), 0);
    // The run crosses from the fighter's cell into the cover's.
    EXPECT_GT(EnemyLines(trace, fighter, "tocover cell"), 0) << "the run to cover entered no other cell";
    EXPECT_GT(EnemyLines(trace, fighter, "claims cover"), 0);
    EXPECT_GT(dustAtFighter, 0) << "no dust rose at the fighter's steps";
    if (claimed == nullptr) {
        // What the fighter did, for the failure below.
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "Cenemy1 %d: ", static_cast<int>(fighter->Index()));
        int shown = 0;
        for (const std::string &line : trace.lines) {
            if (line.find(prefix) != std::string::npos && ++shown <= 40) {
                std::printf("%s\n", line.c_str());
            }
        }
        const cover *chosen = fighter->chosenCover;
        std::printf("fighter at %.1f %.1f going to %.1f %.1f, status %d, in tocover %d, chosen %s %.1f %.1f\n",
                    fighter->position.x, fighter->position.z, fighter->destination.x, fighter->destination.z,
                    static_cast<int>(fighter->movementStatus), fighter->currentBehaviourId == toCover ? 1 : 0,
                    chosen != nullptr ? "cover" : "none", chosen != nullptr ? chosen->position.x : 0.0f,
                    chosen != nullptr ? chosen->position.z : 0.0f);
    }
    ASSERT_NE(claimed, nullptr) << "no cover claimed in " << frame << " frames";
    EXPECT_EQ(claimed->holder, fighter);
    EXPECT_LT((fighter->position - *claimed->StandPoint()).LengthSquared(), 12.0f * 12.0f);
    EXPECT_GT(shotsFromCover, 0) << "no shot fired from the cover";
    EXPECT_TRUE(engaged) << "the other enemy never switched to engage";
    EXPECT_GT(engagerShots.shots, 0) << "the engaging enemy never fired";
    // It keeps its distance: never within 40 units of the hero while unhurt.
    EXPECT_GT(nearestEngager, 40.0f * 40.0f);
    EXPECT_TRUE(bar.fell) << "the hero's health bar stayed full (" << shotsFromCover << " shots from cover)";

    // The fighter at its cover: its chest differs between a view with its
    // body and one without.
    view.Run(1);
    const fwtest::Shot shown = view.Shoot("enemy_cover_shown.png");
    int x = -1, y = -1;
    const bool onScreen = fwtest::ScreenPointOf(fighter->position + Vector3{0.0f, 11.0f, 0.0f}, &x, &y);
    if (fighter->BodySlot() != nullptr && fighter->BodySlot()->clump != nullptr) {
        SetClumpVisible(fighter->BodySlot()->clump, false);
    }
    const fwtest::Shot hidden = view.Shoot("enemy_cover_hidden.png");
    view.Stop();
    fwtest::EndScriptedPad();
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(hidden.width, kWidth);
    ASSERT_TRUE(onScreen && x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "the fighter is off screen: " << x
                                                                             << ", " << y;
    // Within a few pixels of the chest point: a comrade standing nearer the
    // camera may cover the point itself.
    bool differs = false;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && px < kWidth && py >= 0 && py < kHeight && shown.At(px, py) != hidden.At(px, py)) {
                differs = true;
            }
        }
    }
    EXPECT_TRUE(differs) << "no body drawn at the cover, " << x << ", " << y;
}

} // namespace

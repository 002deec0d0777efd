// The enemies in the running demo level: the 18 of the course wake on their
// wave, 12 with bodies and the others dormant; the screen shows each body
// where its enemy stands (a view with the bodies and one without them
// differ at every body's chest, and the chests of two ranks dressed apart
// show their cloth's colours), and with the hero in view an enemy spots it
// (stimulus 5 in the log) within 32 frames. The read-back images are kept as
// enemies_shown.png and enemies_hidden.png. Every cover point of the level,
// the boss's wounded cover among them, finds its cell on the navigation
// grid and stays enabled.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "archerboss.h"
#include "cover.h"
#include "demosuite.h"
#include "enemy.h"
#include "enemylog.h"
#include "enemyrank.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "sampleenemies.h"
#include "samplelocomotion.h"
#include "systemcommands.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

struct Trace {
    std::vector<std::string> lines;
};

void Collect(LogLevel, const char *line, void *data) { static_cast<Trace *>(data)->lines.push_back(line); }

int CountContaining(const Trace &trace, const char *text) {
    int n = 0;
    for (const std::string &line : trace.lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// The game starts once for both cases; each has the level loaded afresh.
class EnemyGameTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() { StartShared(kWidth, kHeight, "enemy_data"); }
    static void TearDownTestSuite() { StopShared(); }
};

// It runs first: its ticks go undrawn, and the next case's level is loaded
// over them.
TEST_F(EnemyGameTest, EveryCoverFindsItsCellOnTheGrid) {
    fwtest::EnemyLog trace;
    const LogCaptureFunc previous = LogSetCapture(fwtest::CollectEnemyLines, &trace);
    // The covers speak of the grid as the level loads: loaded again here,
    // with their lines taken.
    const bool started = view.Reload();
    // A cover looks its cell up once in every 128 frames; nothing here
    // reads a picture, so the ticks go undrawn.
    if (started) {
        view.DrawTicks(false);
        view.Run(130);
    }
    int covers = 0;
    for (cover *c = FirstCover(); c != nullptr; c = c->NextCover()) {
        ++covers;
        EXPECT_NE(c->enabled, 0) << "cover at " << c->position.x << ", " << c->position.z << " disabled";
        EXPECT_NE(c->navCell, nullptr) << "cover at " << c->position.x << ", " << c->position.z << " has no cell";
    }
    std::uint32_t woundedId = 0;
    GameEventIdFromName(&woundedId, kArcherBossWoundedCover);
    const bool woundedFound = FindCoverById(woundedId) != nullptr;
    LogSetCapture(previous, nullptr);
    ASSERT_TRUE(started);
    EXPECT_GT(covers, 0);
    EXPECT_TRUE(woundedFound) << "the boss's wounded cover does not answer";
    for (const std::string &line : trace.coverLines) {
        EXPECT_EQ(line.find("off the navigation grid"), std::string::npos) << line;
    }
}

TEST_F(EnemyGameTest, BodiesStandWhereTheirEnemiesAreAndSpotTheHero) {
    Trace trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc previous = LogSetCapture(Collect, &trace);
    // From behind and above the hero's start, looking down the course at the
    // enemies' middle row; the hero stays in the enemies' view.
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    view.Look(start + Vector3{0.0f, 30.0f, -30.0f}, start + Vector3{0.0f, 0.0f, 140.0f});
    int spottedAt = -1;
    for (int frame = 0; frame < 32 && spottedAt < 0; ++frame) {
        view.Run(1);
        if (CountContaining(trace, ": stimulus 5") > 0) {
            spottedAt = frame;
        }
    }
    LogSetCapture(previous, nullptr);
    LogSetMinimumLevel(level);
    EXPECT_GE(spottedAt, 0) << "no enemy spotted the hero within 32 frames";

    std::vector<Cenemy1 *> bodied;
    int enemies = 0, dormant = 0;
    // The course's enemies, not the boss's section (the boss and its waves).
    std::uint32_t wave1 = 0;
    GameEventIdFromName(&wave1, "_wave1");
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e->activationEventId != wave1) {
            continue;
        }
        ++enemies;
        dormant += (e->state & ENEMY_STATE_DORMANT) != 0 ? 1 : 0;
        if (e->BodySlot() != nullptr) {
            ASSERT_NE(e->BodySlot()->clump, nullptr);
            bodied.push_back(e);
        }
    }
    EXPECT_EQ(enemies, sample::kSampleEnemyCount);
    EXPECT_EQ(bodied.size(), 12u);
    EXPECT_EQ(dormant, sample::kSampleEnemyCount - 12);

    view.Run(1);
    const fwtest::Shot shown = view.Shoot("enemies_shown.png");
    std::vector<int> xs, ys;
    for (Cenemy1 *e : bodied) {
        // The chest of the figure, 11 units above the feet.
        const RzV3d chest = {e->position.x, e->position.y + 11.0f, e->position.z};
        // Through the main camera's view matrix alone: its far plane, which
        // ProjectToRaster checks, is shorter than the depth the world
        // renderer draws to.
        RzV3d raster = {0.0f, 0.0f, 0.0f};
        RzV3dApplyToPoints(&raster, &chest, 1, &MainCamera->viewMatrix);
        ASSERT_GT(raster.z, MainCamera->nearPlane);
        const RzDeviceRaster *screen = MainCamera->frameBuffer;
        ASSERT_NE(screen, nullptr);
        raster.x = raster.x / raster.z * static_cast<RzReal>(screen->width) + static_cast<RzReal>(screen->offsetX);
        raster.y = raster.y / raster.z * static_cast<RzReal>(screen->height) + static_cast<RzReal>(screen->offsetY);
        xs.push_back(static_cast<int>(raster.x));
        ys.push_back(static_cast<int>(raster.y));
    }
    for (Cenemy1 *e : bodied) {
        SetClumpVisible(e->BodySlot()->clump, false);
    }
    const fwtest::Shot hidden = view.Shoot("enemies_hidden.png");
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(hidden.width, kWidth);
    int onScreen = 0;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        if (xs[k] < 0 || xs[k] >= kWidth || ys[k] < 0 || ys[k] >= kHeight) {
            continue;
        }
        ++onScreen;
        EXPECT_NE(shown.At(xs[k], ys[k]), hidden.At(xs[k], ys[k])) << "body " << k << " at " << xs[k] << ", " << ys[k];
    }
    EXPECT_GE(onScreen, 10);
    // The ranks dress apart: a chest of outfit 0 (khaki cloth) shows redder
    // than blue, one of outfit 1 (navy) bluer than red.
    int khaki = 0, navy = 0;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        if (xs[k] < 0 || xs[k] >= kWidth || ys[k] < 0 || ys[k] >= kHeight) {
            continue;
        }
        const std::uint32_t p = shown.At(xs[k], ys[k]);
        const int r = static_cast<int>((p >> 16) & 0xFF), b = static_cast<int>(p & 0xFF);
        const int outfit = EnemyRankOutfit(bodied[k]->Rank())[ENEMY_OUTFIT_BODY];
        if (outfit == 0) {
            ++khaki;
            EXPECT_GT(r, b + 20) << "outfit 0 body " << k << " at " << xs[k] << ", " << ys[k] << ": " << std::hex << p;
        } else if (outfit == 1) {
            ++navy;
            EXPECT_GT(b, r + 20) << "outfit 1 body " << k << " at " << xs[k] << ", " << ys[k] << ": " << std::hex << p;
        }
    }
    EXPECT_GE(khaki, 1);
    EXPECT_GE(navy, 1);
}

} // namespace

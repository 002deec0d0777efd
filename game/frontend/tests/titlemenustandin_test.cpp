// The title menu's start stand-in on the real level manager and tick, over
// in-memory level files and a clock that moves 1/60 s per read: the title
// level stays about 3 s of game time, then the game level is requested once
// and loads; held through the test seam, the title level stays.
#include <gtest/gtest.h>

#include <string>

#include "frameloop.h"
#include "fwclock.h"
#include "fwtestfixture.h"
#include "levelmanager.h"
#include "titlemenustandin.h"

namespace {

std::uint32_t fakeNow = 0;
std::uint32_t SixtiethClock() { return fakeNow += 17; }

class TitleMenuStandInTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        TickClock = SixtiethClock;
        fakeNow = 100000;
        FrameworkStartedTest::SetUp();
        rztest::InstallMemoryFiles();
        const auto level = fwtest::ChunkBuilder().Text(0x719, "StartSystem").Get();
        rztest::Files().files["LEVELS\\SHELL.dat"] = level;
        rztest::Files().files["LEVELS\\DESERT\\DESERT2.dat"] = level;
        // Their part files hold nothing.
        rztest::Files().files["LEVELS\\SHELL.0"] = {};
        rztest::Files().files["LEVELS\\DESERT\\DESERT2.0"] = {};
        levels_ = GetLevelManager();
        ASSERT_NE(levels_, nullptr);
        levels_->RequestLevel(LEVEL_SHELL);
        ASSERT_EQ(levels_->Update(), 1);
        ASSERT_EQ(levels_->CurrentLevel(), LEVEL_SHELL);
    }
    void TearDown() override {
        TitleMenuStandInHold(false);
        DeleteLevelManager();
        FrameworkStartedTest::TearDown();
        TickClock = GetTimeMs;
    }
    // Ticks for that many seconds of game time (1/60 s each), each tick
    // followed by the level manager's pass, as the program's idle step does;
    // the number of passes that loaded a level.
    int Run(float seconds) {
        int loads = 0;
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            loads += levels_->Update() != 0;
            TickFrame();
        }
        return loads;
    }

    CLevelManager *levels_ = nullptr;
};

TEST_F(TitleMenuStandInTest, TheTitleLevelGoesOnToTheGameLevelAfterThreeSecondsOnce) {
    EXPECT_EQ(Run(kTitleMenuStandInSeconds - 0.2f), 0);
    EXPECT_EQ(levels_->CurrentLevel(), LEVEL_SHELL);
    // Over the 3 s mark: requested, then three loading passes and the load.
    EXPECT_EQ(Run(0.4f), 1);
    EXPECT_EQ(levels_->CurrentLevel(), LEVEL_GAME);
    EXPECT_TRUE(levels_->IsLoaded());
    // The game level runs on: nothing is requested again.
    EXPECT_EQ(Run(10.0f), 0);
    EXPECT_EQ(levels_->CurrentLevel(), LEVEL_GAME);
    // Shown again, the title level goes on again.
    levels_->RequestLevel(LEVEL_SHELL);
    EXPECT_EQ(Run(kTitleMenuStandInSeconds + 0.2f), 2);
    EXPECT_EQ(levels_->CurrentLevel(), LEVEL_GAME);
}

TEST_F(TitleMenuStandInTest, HeldOrPausedTheTitleLevelStays) {
    // Paused: no game time passes.
    SetPausedMode();
    EXPECT_EQ(Run(10.0f), 0);
    EXPECT_EQ(levels_->CurrentLevel(), LEVEL_SHELL);
    SetRunningMode();
    // Held from the next title-level start.
    TitleMenuStandInHold(true);
    levels_->RequestLevel(LEVEL_SHELL);
    EXPECT_EQ(Run(10.0f), 1);
    EXPECT_EQ(levels_->CurrentLevel(), LEVEL_SHELL);
}

} // namespace

// The pause layer on the real tick over a fake pad that answers
// "iMsgPadRawData" with the buttons held: the pause button acts on its
// release only after more than five running frames, holding does nothing,
// a disallowed pause neither acts nor counts, a second "menuManager" goes at
// the end of its first tick, and the shell level pauses with no press.
#include <gtest/gtest.h>

#include "commandpacket.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwtestfixture.h"
#include "levelmanager.h"
#include "memcard.h"
#include "menumanager.h"
#include "menutestpad.h"
#include "message.h"
#include "padinput.h"
#include "pausemenu.h"

namespace {

using menutest::FakePad;
using menutest::SixtiethClock;
using menutest::fakeNow;

class PauseLayerTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        TickClock = SixtiethClock;
        fakeNow = 100000;
        FrameworkStartedTest::SetUp();
        MemCardAskOnPause = 0;
        PauseMenuAllow();
        ControllerLostPauseClear();
        pad_ = new FakePad();
        SetRunningMode();
    }
    void TearDown() override {
        delete pad_;
        DeleteLevelManager();
        MemCardAskOnPause = 1;
        PauseMenuAllow();
        FrameworkStartedTest::TearDown();
        TickClock = GetTimeMs;
    }
    static CCommandHandler *Create() {
        const auto bytes = fwtest::PacketBuilder().Class("menuManager").End().Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        CCommandHandler *entity = CEntityFactory::Find("menuManager")(packet);
        if (entity) {
            entity->ApplyCommands(packet);
        }
        return entity;
    }
    // Ticks with the pause button held for `held` frames, then one tick
    // with it up.
    void PressFor(int held) {
        pad_->buttons = PAD_PAUSE;
        for (int i = 0; i < held; ++i) {
            TickFrame();
        }
        pad_->buttons = 0;
        TickFrame();
    }

    FakePad *pad_ = nullptr;
};

TEST_F(PauseLayerTest, TheButtonPausesOnReleaseAfterMoreThanFiveRunningFrames) {
    struct Row {
        int held;
        bool paused;
    };
    // Counting starts with the manager, so the frames held are the frames
    // counted before the release.
    const Row rows[] = {
        /* 0 */ {6, true},
        /* 1 */ {3, false},
        /* 2 */ {5, false},
        /* 3 */ {7, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.held);
        CCommandHandler *manager = Create();
        ASSERT_NE(manager, nullptr);
        SetRunningMode();
        PressFor(r.held);
        EXPECT_EQ(GameMode, r.paused ? GAME_MODE_PAUSED : GAME_MODE_RUNNING);
        delete manager;
    }
}

TEST_F(PauseLayerTest, HoldingDoesNothingAndAnEarlyReleaseStartsTheCountAgain) {
    CCommandHandler *manager = Create();
    pad_->buttons = PAD_PAUSE;
    for (int i = 0; i < 120; ++i) {
        TickFrame();
    }
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    pad_->buttons = 0;
    TickFrame();
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    SetRunningMode();
    // A release three frames after the press resets the count: the next
    // release three frames on still does nothing.
    PressFor(3);
    PressFor(3);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    PressFor(6);
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    delete manager;
}

TEST_F(PauseLayerTest, DisallowedPausingNeitherActsNorCounts) {
    CCommandHandler *manager = Create();
    PauseMenuDisallow();
    PressFor(10);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    EXPECT_EQ(PauseCounters.running, 0u);
    PauseMenuAllow();
    PressFor(10);
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    delete manager;
}

TEST_F(PauseLayerTest, WhileTheSaveScreenAsksFirstAndThereIsNoneTheButtonDoesNothing) {
    CCommandHandler *manager = Create();
    MemCardAskOnPause = 1;
    PressFor(10);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    EXPECT_EQ(PauseCounters.running, 0u);  // the act reset the counters
    delete manager;
}

TEST_F(PauseLayerTest, ASecondManagerDeletesItselfAndTheFirstKeepsWorking) {
    CCommandHandler *first = Create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(MenuManagerCount(), 2);
    TickFrame();
    EXPECT_EQ(MenuManagerCount(), 1);
    // One manager asked the pad in that tick.
    EXPECT_EQ(pad_->asks, 1);
    PressFor(6);
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    delete first;
    EXPECT_EQ(MenuManagerCount(), 0);
}

TEST_F(PauseLayerTest, TheShellLevelPausesWithNoPress) {
    rztest::InstallMemoryFiles();
    rztest::Files().files["LEVELS\\SHELL.dat"] = fwtest::ChunkBuilder().Text(0x719, "StartSystem").Get();
    rztest::Files().files["LEVELS\\SHELL.0"] = {};
    CLevelManager *levels = GetLevelManager();
    ASSERT_NE(levels, nullptr);
    levels->RequestLevel(LEVEL_SHELL);
    ASSERT_EQ(levels->Update(), 1);
    SetRunningMode();
    CCommandHandler *manager = Create();
    TickFrame();
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    delete manager;
}

TEST_F(PauseLayerTest, AControllerLostRequestEndsAsItAsked) {
    // No request: nothing changes.
    ControllerLostPauseEnd();
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    ControllerLostPauseRequest(CONTROLLER_LOST_STAY_PAUSED);
    ControllerLostPauseDemote();
    EXPECT_TRUE(IsControllerLostPause());
    ControllerLostPauseRequest(CONTROLLER_LOST_STAY_PAUSED);
    ControllerLostPauseEnd();
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    EXPECT_FALSE(IsControllerLostPause());
    // Paused with a request pending, the manager ends it on a release after
    // more than five paused frames.
    CCommandHandler *manager = Create();
    ControllerLostPauseRequest(CONTROLLER_LOST_RESUME);
    PressFor(6);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    delete manager;
}

} // namespace

// The level sequencer on the real tick with sound off (and on through its
// seam): the level start without a stream, the skip that waits 50 ticks,
// the death that ends at most 4 s after its transition, the kinds and starts
// that cannot run, the command limits and the packed music fade.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "heardevents.h"
#include "message.h"
#include "messageref.h"
#include "musiccontroller.h"
#include "pausemenu.h"
#include "screenefx.h"
#include "transitionmgr.h"

namespace {

// The objectives' {mode, index} travel with their event's line.
std::string ObjectivesValue(const std::string &name, const void *data) {
    if (name != "iMsgEnabledObjectives" || !data) {
        return "";
    }
    const auto *v = static_cast<const std::int32_t *>(data);
    return " " + std::to_string(v[0]) + "," + std::to_string(v[1]);
}

class TransitionHeard : public fwtest::HeardEvents {
public:
    explicit TransitionHeard(std::initializer_list<const char *> names) : HeardEvents(names, ObjectivesValue) {}
};

std::uint16_t pressed = 0;
std::uint16_t FakePressed() { return pressed; }
bool soundOn = false;
bool FakeSound() { return soundOn; }

class TransitionMgrTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        pressed = 0;
        soundOn = false;
        TransitionPadPressed = FakePressed;
        TransitionSoundEnabled = FakeSound;
        FrameTime = 0.125f;
        ScreenEfxReset();
    }
    void TearDown() override {
        manager_.reset();
        DeleteMusicController();
        ScreenEfxReset();
        PauseMenuAllow();
        FrameTime = 1.0f / 60.0f;
        fwtest::FrameworkTest::TearDown();
    }
    CTransitionMgr *Make(fwtest::PacketBuilder &b) {
        const auto bytes = b.End().Bytes();
        manager_.reset(static_cast<CTransitionMgr *>(
            CEntityFactory::Create("CTransitionMgr", CCommandPacket(bytes.data(), bytes.size()))));
        EXPECT_NE(manager_, nullptr);
        manager_->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
        return manager_.get();
    }
    static void AfterLevelLoad() {
        CMessageRef ref;
        ref.Register("iMsgAfterLevelLoad", nullptr);
        BroadcastMessage(ref, nullptr);
    }
    static void Send(const char *name, void *data = nullptr) { fwtest::SendEvent(name, data); }
    static void Tick() { Send("RunTick"); }
    // Ticks until the sequencer is idle; the count (limit + 1 when never).
    int TicksToIdle(int limit) {
        int ticks = 0;
        while (manager_->Phase() != TRANSITION_IDLE && ticks <= limit) {
            Tick();
            ++ticks;
        }
        return ticks;
    }

    std::unique_ptr<CTransitionMgr> manager_;
};

TEST_F(TransitionMgrTest, LevelStartOfKindZeroWithoutStreamFinishesOnTheFirstTick) {
    fwtest::PacketBuilder b;
    b.Class("CTransitionMgr").Int(TRANSITION_KIND, 0);
    Make(b);
    soundOn = true;  // with sound the title card comes at once
    TransitionHeard heard({"iMsgShowTitle", "iMsgStartHud", "iMsgEnabledObjectives", "iMsgStopDollyCam"});
    AfterLevelLoad();
    EXPECT_EQ(manager_->Phase(), TRANSITION_LEVEL_START);
    EXPECT_FALSE(IsPauseMenuAllowed());
    Tick();
    EXPECT_EQ(manager_->Phase(), TRANSITION_IDLE);
    EXPECT_TRUE(IsPauseMenuAllowed());
    EXPECT_EQ(heard.names, (std::vector<std::string>{"iMsgShowTitle", "iMsgStartHud", "iMsgEnabledObjectives 1,-1",
                                                     "iMsgStopDollyCam"}));
    Tick();
    EXPECT_EQ(heard.Count("iMsgShowTitle"), 1);
    EXPECT_EQ(fwtest::CountGameEventListeners("RunTick"), 0);
}

TEST_F(TransitionMgrTest, SkipCountsOnlyAfterFiftyTicks) {
    fwtest::PacketBuilder b;
    b.Class("CTransitionMgr").Int(TRANSITION_KIND, 0).Float(TRANSITION_DELAY, 100.0f);
    b.Int(TRANSITION_SKIPPABLE, 1);
    Make(b);
    AfterLevelLoad();
    pressed = 0x40;
    for (int tick = 1; tick <= 50; ++tick) {
        Tick();
        ASSERT_EQ(manager_->Phase(), TRANSITION_LEVEL_START) << tick;
    }
    EXPECT_EQ(manager_->TransitionState(TRANSITION_LEVEL_START), TRANSITION_STEP_NOT_STARTED);
    Tick();  // the 51st: the delay is skipped and the transition starts
    EXPECT_EQ(manager_->TransitionState(TRANSITION_LEVEL_START), TRANSITION_STEP_DONE);
    Tick();
    EXPECT_EQ(manager_->Phase(), TRANSITION_IDLE);
}

TEST_F(TransitionMgrTest, DeathEndsAtMostFourSecondsAfterItsTransition) {
    // A voice-over that never reports its end and music that never stops.
    soundOn = true;
    fwtest::PacketBuilder b;
    b.Class("CTransitionMgr").Int(TRANSITION_KIND + 2 * TRANSITION_PHASE_STRIDE, 5);
    b.Text(TRANSITION_STREAM_EVENT + 2 * TRANSITION_PHASE_STRIDE, "deathtalk");
    Make(b);
    TransitionHeard heard({"iMsgDisableHud"});
    Send("HeroIsDead");
    EXPECT_EQ(manager_->Phase(), TRANSITION_DEATH);
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgDisableHud"});
    Tick();  // starts the 2 s colour fade
    ASSERT_EQ(manager_->TransitionState(TRANSITION_DEATH), TRANSITION_STEP_RUNNING);
    // The effect never ends here (nothing renders it): the sequencer waits;
    // its end makes the death timer run.
    for (int i = 0; i < 100; ++i) {
        Tick();
    }
    EXPECT_EQ(manager_->Phase(), TRANSITION_DEATH);
    CTransitionMgr::TransitionDone(nullptr);  // someone else's data: nothing
    EXPECT_EQ(manager_->Phase(), TRANSITION_DEATH);
    // The effect's end callback on the phase's own state.
    ScreenEfxReset();
    CTransitionMgr::TransitionDone(manager_->TransitionStateAddress(TRANSITION_DEATH));
    const int ticks = TicksToIdle(1000);
    EXPECT_LE(ticks * 0.125f, 4.0f + 0.25f);
    EXPECT_GE(ticks * 0.125f, 4.0f);
    EXPECT_EQ(manager_->Phase(), TRANSITION_IDLE);
}

TEST_F(TransitionMgrTest, UnknownKindsAndRefusedStartsCountAsDone) {
    for (std::int32_t kind : {6, -1, 99}) {
        fwtest::PacketBuilder b;
        b.Class("CTransitionMgr").Int(TRANSITION_KIND, kind);
        Make(b);
        fwtest::LogCapture log;
        AfterLevelLoad();
        EXPECT_EQ(TicksToIdle(10), 1) << kind;
        EXPECT_FALSE(log.Containing("unknown").empty());
    }
    // An effect of a higher priority refuses the level start's transition.
    ASSERT_EQ(ScreenEfxStartFlash(128, 5), 1);
    fwtest::PacketBuilder b;
    b.Class("CTransitionMgr").Int(TRANSITION_KIND, 5);
    Make(b);
    AfterLevelLoad();
    EXPECT_EQ(TicksToIdle(10), 1);
}

TEST_F(TransitionMgrTest, CommandsKeepTheirLimitsOnlyWithSound) {
    soundOn = true;
    fwtest::PacketBuilder b;
    b.Class("CTransitionMgr").Float(TRANSITION_STREAM_DELAY, 12.0f).Float(TRANSITION_VOLUME_SCALE, 0.05f);
    Make(b);
    EXPECT_FLOAT_EQ(manager_->StreamDelay(0), 10.23f);
    EXPECT_FLOAT_EQ(manager_->VolumeScale(0), 0.1f);
    soundOn = false;
    fwtest::PacketBuilder quiet;
    quiet.Class("CTransitionMgr").Float(TRANSITION_STREAM_DELAY, 3.0f);
    Make(quiet);
    EXPECT_FLOAT_EQ(manager_->StreamDelay(0), 0.0f);
}

TEST_F(TransitionMgrTest, MusicFadePacksHundredthsUnderTheGainCapped) {
    const struct {
        float gain, seconds;
        std::uint32_t word;
    } cases[] = {
        {1.0f, 1.0f, 100u | 63u << 10},  {0.5f, 0.5f, 50u | 31u << 10}, {0.0f, 5.0f, 500u},
        {1.2f, 20.0f, 1023u | 63u << 10}, {-1.0f, -1.0f, 0u},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TransitionMusicFade(c.gain, c.seconds), c.word) << c.gain << " " << c.seconds;
    }
}

} // namespace

namespace {

// A switch-off leaves only the screen effects drawn; when it opens the
// level the picture comes back as the effect ends. Other kinds send
// nothing (the HUD would take a visibility it never saved).
TEST_F(TransitionMgrTest, ALevelStartingWithASwitchOffTurnsThePictureBackOn) {
    const struct {
        std::int32_t kind;
        int renderOn;
    } cases[] = {{2, 1}, {3, 1}, {1, 0}, {5, 0}};
    for (const auto &c : cases) {
        fwtest::PacketBuilder b;
        b.Class("CTransitionMgr").Int(TRANSITION_KIND, c.kind);
        Make(b);
        AfterLevelLoad();
        ASSERT_EQ(manager_->TransitionState(TRANSITION_LEVEL_START), TRANSITION_STEP_RUNNING) << c.kind;
        TransitionHeard heard({"iMsgScreenEfxRenderOn"});
        ScreenEfxReset();
        CTransitionMgr::TransitionDone(manager_->TransitionStateAddress(TRANSITION_LEVEL_START));
        EXPECT_EQ(heard.Count("iMsgScreenEfxRenderOn"), c.renderOn) << c.kind;
        EXPECT_EQ(TicksToIdle(10), 1) << c.kind;
    }
}

// The checks that drive the game from their first ticks skip the opening:
// pad, pause menu and HUD come back at once.
TEST_F(TransitionMgrTest, ASkippedLevelStartHandsPlayBackAtOnce) {
    fwtest::PacketBuilder b;
    b.Class("CTransitionMgr").Int(TRANSITION_KIND, 3);
    Make(b);
    TransitionHeard heard({"iMsgStartHud", "iMsgShowTitle"});
    TransitionSkipLevelStart = true;
    AfterLevelLoad();
    TransitionSkipLevelStart = false;
    EXPECT_EQ(manager_->Phase(), TRANSITION_IDLE);
    EXPECT_TRUE(IsPauseMenuAllowed());
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_NONE);
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgStartHud"});
    EXPECT_EQ(fwtest::CountGameEventListeners("RunTick"), 0);
}

} // namespace

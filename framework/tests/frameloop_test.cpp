// The tick on a fake clock: pacing, clamping, slow motion and the mode
// events; the render step's broadcast.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include "bacamera.h"
#include "badevice.h"
#include "barendst.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwtestfixture.h"
#include "gameevents.h"

namespace {

std::deque<std::uint32_t> clockTimes;
std::uint32_t clockNow = 0;
int clockReads = 0;

// Answers the queued times, then keeps the last.
std::uint32_t FakeClock() {
    ++clockReads;
    if (!clockTimes.empty()) {
        clockNow = clockTimes.front();
        clockTimes.pop_front();
    }
    return clockNow;
}

// What the tick asked to sleep; the clock moves only by the queue.
std::vector<std::uint32_t> sleeps;
void FakeSleep(std::uint32_t milliseconds) { sleeps.push_back(milliseconds); }

// A clock on which a read takes a millisecond and a sleep takes its time.
std::uint32_t MovingClock() {
    ++clockReads;
    return clockNow++;
}
void MovingSleep(std::uint32_t milliseconds) {
    sleeps.push_back(milliseconds);
    clockNow += milliseconds;
}

class TickListener : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *id, void *) override { ids.push_back(*id); }
    std::vector<std::uint32_t> ids;
};

class FrameLoopTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        TickClock = FakeClock;
        TickSleep = FakeSleep;
        sleeps.clear();
        clockTimes.clear();
        clockNow = 1000;
        FrameworkStartedTest::SetUp();  // running mode: the last tick is at 1000
        SlowMotionTimer = 0.0f;
        EnableTick(true);
        EnableRender(true);
        clockReads = 0;
    }
    void TearDown() override {
        FrameworkStartedTest::TearDown();
        TickClock = GetTimeMs;
        TickSleep = SleepMs;
    }
};

TEST_F(FrameLoopTest, TickWaitsForASixtiethAndClampsToAFifteenth) {
    struct Case {
        std::vector<std::uint32_t> gaps;  // clock readings after the last tick, in ms
        float slowMotion;
        float frameTime;
        int reads;
        float slowMotionAfter;
    };
    const Case cases[] = {
        {{5, 10, 16, 17}, 0.0f, 0.017f, 4, 0.0f},             // 0: waits until 1/60 s passed
        {{500}, 0.0f, 1.0f / 15.0f, 1, 0.0f},                 // 1: a stall gives 1/15 s
        {{20}, 10.0f, 0.02f * 0.35f, 1, 10.0f - 0.02f},        // 2: slow motion
        {{100}, 0.05f, (1.0f / 15.0f) * 0.35f, 1, 0.05f - 1.0f / 15.0f},  // 3: clamped, then slowed; ends
    };
    std::uint32_t last = 1000;
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        for (std::uint32_t gap : c.gaps) {
            clockTimes.push_back(last + gap);
        }
        SlowMotionTimer = c.slowMotion;
        clockReads = 0;
        const std::uint32_t frames = FrameCounter;
        TickFrame();
        EXPECT_EQ(FrameCounter, frames + 1) << "row " << i;
        EXPECT_NEAR(FrameTime, c.frameTime, 1e-6f) << "row " << i;
        EXPECT_EQ(clockReads, c.reads) << "row " << i;
        EXPECT_NEAR(SlowMotionTimer, c.slowMotionAfter, 1e-6f) << "row " << i;
        EXPECT_EQ(TickElapsedMs, c.gaps.back()) << "row " << i;
        last += c.gaps.back();
    }
}

// The wait for the step sleeps through all of it but its last millisecond,
// then reads the clock until the step is due: ticks stay exactly 17 ms apart.
TEST_F(FrameLoopTest, TheTickSleepsUntilItsLastMillisecond) {
    TickClock = MovingClock;
    TickSleep = MovingSleep;
    clockNow = 2000;
    SetRunningMode();  // the last tick at 2000; the clock stands at 2001
    for (int tick = 0; tick < 3; ++tick) {
        sleeps.clear();
        clockReads = 0;
        TickFrame();
        EXPECT_EQ(TickElapsedMs, 17u) << tick;
        EXPECT_NEAR(FrameTime, 0.017f, 1e-6f) << tick;
        EXPECT_EQ(sleeps, std::vector<std::uint32_t>{15}) << tick;
        EXPECT_EQ(clockReads, 2) << tick;
    }
}

TEST_F(FrameLoopTest, TheClockWrapsAndRunningModeRestartsTheMeasure) {
    clockTimes = {0xFFFFFFF0u};
    SetRunningMode();
    clockTimes = {0x00000010u};  // 32 ms later, across the wrap
    TickFrame();
    EXPECT_NEAR(FrameTime, 0.032f, 1e-6f);
    clockTimes = {5000};
    SetRunningMode();  // a long pause: measured from the mode change
    clockTimes = {5020};
    TickFrame();
    EXPECT_NEAR(FrameTime, 0.02f, 1e-6f);
}

// The tick's start time: taken by the running mode, then by each tick;
// reading it never reads the clock.
TEST_F(FrameLoopTest, TheTicksStartTimeMovesOnlyWithTheTicks) {
    clockTimes = {3000};
    SetRunningMode();
    EXPECT_EQ(TickTimeMs(), 3000u);
    clockTimes = {3005, 3020};
    TickFrame();
    clockReads = 0;
    EXPECT_EQ(TickTimeMs(), 3020u);
    EXPECT_EQ(TickTimeMs(), 3020u);
    EXPECT_EQ(clockReads, 0);
}

class Doomed : public CEventHandler {
public:
    explicit Doomed(int *deleted) : deleted_(deleted) {}
    ~Doomed() override { ++*deleted_; }
    void OnMessage(const CMessage *) override {}

private:
    int *deleted_;
};

TEST_F(FrameLoopTest, EachModeSendsItsEventAndDeletionsRunInEveryMode) {
    TickListener listener;
    std::uint32_t run = 0;
    std::uint32_t paused = 0;
    SubscribeGameEventByName(&listener, &run, "RunTick");
    SubscribeGameEventByName(&listener, &paused, "PausedTick");
    int deleted = 0;
    std::uint32_t t = 2000;
    clockTimes = {t};
    SetRunningMode();
    clockTimes = {t += 20};
    TickFrame();
    SetPausedMode();
    clockTimes = {t += 20};
    TickFrame();
    SetFrozenMode();
    (new Doomed(&deleted))->DeleteLater();
    clockTimes = {t += 20};
    TickFrame();
    EXPECT_EQ(listener.ids, std::vector<std::uint32_t>({run, paused}));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(GameMode, GAME_MODE_FROZEN);
    EXPECT_EQ(GamePausedFlag, 1);  // frozen leaves the paused flag alone

    EnableTick(false);
    clockReads = 0;
    const std::uint32_t frames = FrameCounter;
    TickFrame();
    EXPECT_EQ(clockReads, 0);
    EXPECT_EQ(FrameCounter, frames);
    UnsubscribeGameEvent(&listener, &run);
    UnsubscribeGameEvent(&listener, &paused);
    ProcessDeferredListOps();
}

class RenderRecorder : public CEventHandler {
public:
    RenderRecorder() { Link(MsgDoRender, nullptr, 0x8000); }
    ~RenderRecorder() override { Unlink(MsgDoRender); }
    void OnMessage(const CMessage *message) override { data.push_back(message->data); }
    std::vector<void *> data;
};

std::vector<std::pair<RzInt32, RzInt32>> statesSet;
RzBool RecordState(RzInt32 state, void *value) {
    statesSet.push_back({state, static_cast<RzInt32>(reinterpret_cast<std::intptr_t>(value))});
    return 1;
}

TEST_F(FrameLoopTest, RenderBroadcastsTheMainCameraWhileOn) {
    RenderRecorder *recorder = new RenderRecorder();
    RzCamera *const camera = RzCameraNew();
    ASSERT_NE(camera, nullptr);
    RenderFrame();  // no main camera: nothing
    MainCamera = camera;
    RenderFrame();
    EnableRender(false);
    RenderFrame();
    MainCamera = nullptr;
    RzCameraDelete(camera);
    EXPECT_EQ(recorder->data, std::vector<void *>({camera}));
}

// Before the broadcast, an empty render pass of the main camera sets the
// blend states every behaviour starts from: destination inverse source
// alpha, source source alpha.
TEST_F(FrameLoopTest, TheRenderStepStartsFromSourceAlphaBlending) {
    RzCamera *const camera = RzCameraNew();
    ASSERT_NE(camera, nullptr);
    const RzRenderStateSetFunc before = RzEngineInstance->device.setRenderState;
    RzEngineInstance->device.setRenderState = RecordState;
    statesSet.clear();
    MainCamera = camera;
    RenderFrame();
    MainCamera = nullptr;
    RzEngineInstance->device.setRenderState = before;
    RzCameraDelete(camera);
    EXPECT_EQ(statesSet, (std::vector<std::pair<RzInt32, RzInt32>>{{RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA},
                                                                  {RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA}}));
}

} // namespace

// The engine start on the fake driver: the video-mode score, the gamma ramp,
// and the undoing of exactly the completed steps when one fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baraster.h"
#include "bacamera.h"
#include "appshell.h"
#include "baclump.h"
#include "badevice.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gstate.h"
#include "resourcelist.h"
#include "camerahelpers.h"
#include "baframe.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "plcore/bamemory.h"
#include "rzt2danim.h"
#include "fwtestfixture.h"
#include "rztestsupport.h"

namespace {

TEST(VideoModeScoreTest, Table) {
    struct Case {
        std::int32_t mode[4];   // width, height, depth, flags
        std::int32_t want[4];
        std::uint32_t score;
    };
    const Case cases[] = {
        {{640, 480, 32, 1}, {640, 480, 32, 1}, 1 + 4 + 4 + 16},      // 0: exact full-screen match
        {{800, 600, 32, 1}, {640, 480, 32, 1}, 1 + 2 + 2 + 16},      // 1: larger
        {{640, 480, 16, 0}, {640, 480, 32, 0}, 4 + 4 + 36},          // 2: windowed for windowed
        {{640, 480, 32, 1}, {640, 480, 32, 0}, 1 + 4 + 4},           // 3: exclusive for windowed
        {{320, 200, 32, 2}, {640, 480, 32, 3}, 1 + 16},              // 4: smaller, flags overlap
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(VideoModeScore(c.mode[0], c.mode[1], c.mode[2], c.mode[3], c.want[0], c.want[1], c.want[2],
                                 c.want[3]),
                  c.score)
            << "row " << i;
    }
}

TEST(GammaRampTest, Table) {
    std::uint16_t ramp[256];
    GammaRampValues(0.0f, ramp);
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(ramp[i], 0) << i;
    }
    EXPECT_EQ(ramp[13], 256);  // 13 × 1.0811 − 13.5 = 0.5543: rounds up
    EXPECT_EQ(ramp[255], 255 * 256);
    GammaRampValues(1.0f, ramp);
    EXPECT_EQ(ramp[0], 26 * 256);  // 26.5 rounds down
    EXPECT_EQ(ramp[230], 255 * 256);
}

class EngineStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        rztest::ResetAllocator();
        rztest::InstallFakeDriver();
        params.width = 640;
        params.height = 480;
        params.depth = 32;
        params.flags = 1;
        params.zBufferDepth = 16;
        params.window = &window;
        params.memory = rztest::CountingAllocatorTable();
        params.keepInstalledDriver = true;
        memAtStart = MemLiveBlocks;
    }
    void TearDown() override {
        StopEngine();
        EXPECT_EQ(EngineStage(), ENGINE_STAGE_NONE);
        std::string hints;
        for (const auto &h : rztest::Allocator().liveByHint) {
            if (h.second != 0) {
                hints += " " + std::to_string(h.first) + ":" + std::to_string(h.second);
            }
        }
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0) << "engine blocks left, by hint:" << hints;
        EXPECT_EQ(MemLiveBlocks, memAtStart);
    }
    static int Count(const std::vector<RzInt32> &requests, RzInt32 request) {
        return static_cast<int>(std::count(requests.begin(), requests.end(), request));
    }
    EngineStartParams params = {};
    int window = 0;
    long memAtStart = 0;
};

// Started twice in a row (a second start must not trip over anything the
// first left), each ending with two black frames shown in the main window.
TEST_F(EngineStartTest, StartsAndStops) {
    MainWindow = &window;
    for (int run = 0; run < 2; ++run) {
        rztest::FakeDriver &d = rztest::InstallFakeDriver();
        ASSERT_TRUE(StartEngine(params)) << run;
        EXPECT_EQ(EngineStage(), ENGINE_STAGE_RUNNING);
        ASSERT_NE(MainCamera, nullptr);
        EXPECT_NE(MainWorld, nullptr);
        EXPECT_EQ(CurrentWorld, MainWorld);
        EXPECT_EQ(Count(d.stdCalls, RZ_STD_CAMERA_CLEAR), 2) << run;
        EXPECT_EQ(Count(d.stdCalls, RZ_STD_RASTER_SHOW), 2) << run;
        // The 2D animation toolkit is open: directors can be made.
        Rzt2dDirector *director = Rzt2dDirectorCreate();
        EXPECT_NE(director, nullptr);
        Rzt2dDirectorDelete(director);
        StopEngine();
        EXPECT_EQ(Rzt2dAnimPool(RZT2DANIM_POOL_DIRECTOR), nullptr);
        EXPECT_EQ(MainCamera, nullptr);
        EXPECT_EQ(MainWorld, nullptr);
        EXPECT_EQ(Count(d.requests, RZ_DEVREQ_STOP), 1);
        EXPECT_EQ(Count(d.requests, RZ_DEVREQ_CLOSE), 1);
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0) << run;
    }
    MainWindow = nullptr;
}

// A level whose stream lists resources (an embedded text and a text file by
// id) read on the started engine: the engine stop leaves no block of the
// engine's or of MemAlloc live (the fixture's end checks both).
TEST_F(EngineStartTest, StoppingAfterALevelWithResourcesLeavesNothingLive) {
    ASSERT_TRUE(StartEngine(params));
    ASSERT_TRUE(fwtest::ReadLevelBytes(fwtest::ChunkBuilder()
                                           .Chunk(0x716, fwtest::EmbeddedPayload("notes", "level-notes", "TEXT", {'a', 'b'}))
                                           .Chunk(0x716, fwtest::EmbeddedPayload("lines", "level-lines", "rzID_TEXTFILE",
                                                                                 {'x', 'y', 'z'}))
                                           .Get()));
    ASSERT_NE(FindResourceById("level-lines", nullptr, nullptr, nullptr), nullptr);
    StopEngine();
    EXPECT_EQ(MemLiveBlocks, memAtStart) << "MemAlloc blocks left by the engine stop";
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
}

// The skeleton and animation pools of the started engine: blocks of 50,
// one made at the start.
TEST_F(EngineStartTest, TheSkeletonAndAnimationPoolsHoldFiftyABlock) {
    ASSERT_TRUE(StartEngine(params));
    for (const RzEntryPool *pool : {RzpHAnimSkeletonPool(), RztAnimPool()}) {
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->entriesPerBlock, 50u);
        int blocks = 0;
        for (const RzListNode *node = pool->blocks.next; node != &pool->blocks; node = node->next) {
            ++blocks;
        }
        EXPECT_EQ(blocks, 1);
    }
}

// A resize makes a main camera of the new size that keeps the old one's
// frame and the width of its view window (a view narrowed by the game stays
// narrowed), its height following the new shape.
TEST_F(EngineStartTest, AResizeKeepsTheFrameAndTheViewWidth) {
    ASSERT_TRUE(StartEngine(params));
    ASSERT_NE(MainCamera, nullptr);
    SetCameraViewWindow(0.414f, MainCamera);
    RzFrame *frame = RzCameraFrame(MainCamera);
    ResizeMainCamera(800, 500, 16);
    ASSERT_NE(MainCamera, nullptr);
    EXPECT_EQ(MainCamera->frameBuffer->width, 800);
    EXPECT_EQ(RzCameraFrame(MainCamera), frame);
    EXPECT_FLOAT_EQ(MainCamera->viewWindow.x, 0.414f);
    EXPECT_FLOAT_EQ(MainCamera->viewWindow.y, 0.414f * 500.0f / 800.0f);
}

// Each failing step: what the driver saw of the undo, and the one log line
// that names the step.
TEST_F(EngineStartTest, AFailureAtEachStepUndoesExactlyWhatWasDone) {
    struct Case {
        const char *name;
        void (*bend)(rztest::FakeDriver &, EngineStartParams &);
        int closes;
        int stops;
        const char *logged;
    };
    const Case cases[] = {
        {"boot", [](rztest::FakeDriver &d, EngineStartParams &) { d.failBoot = true; }, 0, 0, "did not boot"},
        {"pre-start", [](rztest::FakeDriver &, EngineStartParams &p) { p.preStart = [] { return false; }; }, 0, 0,
         "pre-start"},
        // 2047 taken on atomics with another size: the framework's extension
        // add gives -1 and the plug-in step fails.
        {"extension add",
         [](rztest::FakeDriver &, EngineStartParams &p) {
             p.preStart = [] {
                 return RzDrawableAtomicAddExtension(1, 2047, RzExtensionDefaultConstructor,
                                                     RzExtensionDefaultDestructor, RzExtensionDefaultCopy) >= 0;
             };
         },
         0, 0, "plug-in"},
        {"open", [](rztest::FakeDriver &d, EngineStartParams &) { d.failRequests.insert(RZ_DEVREQ_OPEN); }, 0, 0,
         "device did not open"},
        {"no video mode", [](rztest::FakeDriver &d, EngineStartParams &) { d.modes.clear(); }, 1, 0, "video mode"},
        {"start", [](rztest::FakeDriver &d, EngineStartParams &) { d.failRequests.insert(RZ_DEVREQ_START); }, 1, 0,
         "device did not start"},
    };
    for (const Case &c : cases) {
        rztest::ResetAllocator();
        rztest::FakeDriver &d = rztest::InstallFakeDriver();
        EngineStartParams p = params;
        c.bend(d, p);
        fwtest::LogCapture log;
        EXPECT_FALSE(StartEngine(p)) << c.name;
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_EQ(log.Containing(c.logged).size(), 1u) << c.name << ": " << log.lines[0];
        EXPECT_EQ(EngineStage(), ENGINE_STAGE_NONE) << c.name;
        EXPECT_EQ(Count(d.requests, RZ_DEVREQ_CLOSE), c.closes) << c.name;
        EXPECT_EQ(Count(d.requests, RZ_DEVREQ_STOP), c.stops) << c.name;
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0) << c.name;
        EXPECT_EQ(MainCamera, nullptr) << c.name;
    }
}

TEST_F(EngineStartTest, WindowedOnExclusiveModesTakesTheBestSizeAndItsSize) {
    rztest::FakeDriver &d = rztest::Driver();
    d.modes = {{1024, 768, 32, RZ_VIDEO_MODE_EXCLUSIVE, 60, 0}, {800, 600, 32, RZ_VIDEO_MODE_EXCLUSIVE, 60, 0},
               {800, 600, 16, RZ_VIDEO_MODE_EXCLUSIVE, 60, 0}};
    params.width = 700;
    params.height = 500;
    params.flags = 0;
    ASSERT_TRUE(StartEngine(params));
    // 1024 × 768 and 800 × 600 × 32 score alike: the smaller area wins.
    EXPECT_EQ(d.currentMode, 1);
    ASSERT_NE(MainCamera, nullptr);
    EXPECT_EQ(MainCamera->frameBuffer->width, 800);
    // Minimised: no main camera; restored: a new one of the new size.
    // The 2D toolkit follows the main camera.
    ResizeMainCamera(0, 0, 16);
    EXPECT_EQ(MainCamera, nullptr);
    EXPECT_EQ(Rzt2dState()->camera, nullptr);
    ResizeMainCamera(400, 300, 16);
    ASSERT_NE(MainCamera, nullptr);
    EXPECT_EQ(MainCamera->frameBuffer->width, 400);
    EXPECT_EQ(Rzt2dState()->camera, MainCamera);
}

} // namespace

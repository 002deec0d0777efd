// Engine lifecycle: request order, status rules, failure unwinding at every
// step, the pending error record and the device-request fallbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "badevice.h"
#include "plcore/rzpath.h"
#include "rzmodules.h"
#include "rztestsupport.h"

using rztest::Allocator;
using rztest::Driver;

namespace {

// Opening checks that this pointer is not null, and the test reads it back from the driver by
// address. A one-entry array holding null gives a valid address with no window behind it.
void *windowParams[1] = {nullptr};

// Each test starts with a fresh allocator count and a fake driver that logs device requests and
// can be told to fail them. Tests may return early from an ASSERT at any status, so the clean-up
// cannot assume how far the engine got.
class EngineLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        rztest::ResetAllocator();
        rztest::InstallFakeDriver();
    }
    void TearDown() override {
        // The steps go down one status at a time: started to opened, opened to booted, booted to
        // none. The status is read again before the close because a stop has just changed it. Live
        // blocks are counted last, since a booted engine may still hold memory.
        rztest::StopEngine();
        // Whatever a test left behind, end with no engine.
        if (RzEngineGetStatus() == RZ_ENGINE_STARTED) RzEngineStopDevice();
        if (RzEngineGetStatus() == RZ_ENGINE_OPENED) RzEngineCloseDevice();
        RzEngineShutDown();
        EXPECT_EQ(Allocator().liveBlocks, 0);
    }
};

TEST_F(EngineLifecycle, FullCycleTwiceIssuesRequestsInOrder) {
    // The second round shows that shut-down leaves nothing behind that would block or alter a new
    // boot. The log is cleared first so that each round is compared with its own eight requests.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Driver().requests.clear();
        ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 4096));
        EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_BOOTED);
        ASSERT_TRUE(RzEngineOpenDevice(windowParams));
        EXPECT_EQ(RzEngineOpenCount(), 1);
        // The caller's pointer must reach the driver unchanged, so the address is compared and not
        // the content.
        EXPECT_EQ(Driver().openParams, static_cast<void *>(windowParams));
        ASSERT_TRUE(RzEngineStartDevice());
        EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_STARTED);
        ASSERT_TRUE(RzEngineStopDevice());
        EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_OPENED);
        ASSERT_TRUE(RzEngineCloseDevice());
        EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_BOOTED);
        EXPECT_EQ(RzEngineOpenCount(), 0);
        ASSERT_TRUE(RzEngineShutDown());
        EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_NONE);
        // open: 4, 0, 11; start: 2, 17; stop: 18, 3; close: 1.
        const std::vector<RzInt32> expected = {4, 0, 11, 2, 17, 18, 3, 1};
        // The whole list is compared, so an extra, missing or swapped request fails the test. Boot
        // and shut-down add no entries of their own.
        EXPECT_EQ(Driver().requests, expected);
        EXPECT_EQ(Allocator().liveBlocks, 0);
    }
}

// Walks one engine through calls that its current status forbids. Each refusal must return false
// and leave the engine able to take the next legal step, which is why legal calls are mixed in
// between.
TEST_F(EngineLifecycle, StatusRules) {
    // Open before boot, start and stop out of order, boot twice.
    EXPECT_FALSE(RzEngineOpenDevice(windowParams));
    EXPECT_FALSE(RzEngineStartDevice());
    EXPECT_FALSE(RzEngineStopDevice());
    EXPECT_FALSE(RzEngineCloseDevice());
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 0));
    EXPECT_FALSE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 0));
    EXPECT_FALSE(RzEngineStartDevice()) << "start before open must not reach the driver";
    // Null parameters are refused even at the right status, and the engine stays booted, because
    // the next open succeeds.
    EXPECT_FALSE(RzEngineOpenDevice(nullptr));
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    EXPECT_FALSE(RzEngineShutDown()) << "shut down while opened changes nothing";
    EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_OPENED);
    ASSERT_TRUE(RzEngineStartDevice());
    // The log still holds the requests of the first start. Without this clear the empty check
    // below could not tell whether the second start reached the driver.
    Driver().requests.clear();
    EXPECT_FALSE(RzEngineStartDevice()) << "a second start reopens nothing";
    EXPECT_TRUE(Driver().requests.empty());
    EXPECT_FALSE(RzEngineCloseDevice()) << "close while started";
    // A stop whose device request fails still leaves the modules closed once.
    Driver().failRequests = {RZ_DEVREQ_STOP};
    // The stop reports failure, yet the status drops to opened. A caller must therefore not retry:
    // the second stop is refused by the status rule, and closing is the way on.
    EXPECT_FALSE(RzEngineStopDevice());
    EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_OPENED);
    EXPECT_FALSE(RzEngineStopDevice());
    Driver().failRequests.clear();
    EXPECT_TRUE(RzEngineCloseDevice());
    EXPECT_TRUE(RzEngineShutDown());
}

// The error record holds one entry. Taking it returns the entry and empties the record, and an
// empty record reads as plug-in 0 with code 0x80000000.
TEST_F(EngineLifecycle, ErrorsAreStoredOnlyInAStartedEngineAndTheFirstWins) {
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 0));
    RzErrorSetCommon(RZ_ERR_NO_MEMORY);  // before start: stores nothing, writes nowhere
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    // Being opened is not enough either. If this call or the one before it had stored an error,
    // the first take after the start would return it instead of the empty value.
    RzErrorSetCommon(RZ_ERR_NO_MEMORY);
    ASSERT_TRUE(RzEngineStartDevice());
    RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, 0);
    // The code field is signed and common codes have the top bit set, so they are negative as
    // stored. The cast lets them be compared with unsigned hex literals.
    EXPECT_EQ(static_cast<RzUInt32>(error.code), 0x80000000u);

    // The pair 7 and 12 occupies the record, so the common error raised next is dropped. The
    // second take below comes back empty, which shows that the later error was not queued behind
    // the first.
    RzErrorSet(7, 12);
    RzErrorSetCommon(RZ_ERR_BAD_VERSION);
    error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, 7);
    EXPECT_EQ(error.code, 12);
    error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, 0);
    EXPECT_EQ(static_cast<RzUInt32>(error.code), 0x80000000u);

    // A common code is stored with plug-in id 0 whoever raises it.
    RzErrorSet(5, static_cast<RzInt32>(RZ_ERR_STREAM_READ));
    // Plug-in id 5 was passed in but 0 comes back, because the code has the top bit set. A
    // plug-in's own code, such as 12 above, keeps its id.
    error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, 0);
    EXPECT_EQ(static_cast<RzUInt32>(error.code), 0x8000001au);
}

// The service tables must be usable whatever the status, since code may ask for them before the
// device is opened or after it is closed.
TEST_F(EngineLifecycle, TablesAnswerBeforeOpenAndAfterClose) {
    EXPECT_NE(RzEngineFileIoTable(), nullptr);
    // A null allocator table selects the default one, which the malloc comparison below confirms.
    ASSERT_TRUE(RzEngineBoot(nullptr, 0, 0));
    ASSERT_NE(RzEngineFileIoTable()->open, nullptr);
    ASSERT_NE(RzEngineStringTable()->strcmpNoCase, nullptr);
    EXPECT_EQ(RzEngineAllocatorTable()->malloc, RzDefaultAllocatorTable()->malloc);
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    // Kept only to compare addresses. Opening moves the tables to another place and closing moves
    // them back, so a table pointer must not be held across either call.
    const RzFileIoTable *opened = RzEngineFileIoTable();
    ASSERT_TRUE(RzEngineCloseDevice());
    EXPECT_NE(RzEngineFileIoTable(), opened) << "the table lives in the static copy again";
    EXPECT_NE(RzEngineFileIoTable()->open, nullptr);
    char buffer[8];
    // Calling through the table after the close shows that its entries still work, not merely that
    // they are not null.
    RzEngineStringTable()->strcpy(buffer, "abc");
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(RzEngineShutDown());
}

// Some driver requests may go unanswered. The engine then reports a single default sub-system, so
// callers can list and select without a special case.
TEST_F(EngineLifecycle, DeviceRequestFallbacks) {
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 0));
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    ASSERT_TRUE(RzEngineStartDevice());
    // The fake answers none of the sub-system requests.
    EXPECT_EQ(RzEngineSubSystemCount(), 1);
    RzSubSystemRecord record;
    // On success the function returns the record it was given, so the pointer serves as both
    // result and success flag.
    ASSERT_EQ(RzEngineSubSystemDescription(&record, 0), &record);
    EXPECT_STREQ(record.name, "Only rendering sub system");
    // With a count of 1 the only valid index is 0. Index 1 gives null and leaves an error under
    // plug-in id 1, not a common code.
    EXPECT_EQ(RzEngineSubSystemDescription(&record, 1), nullptr);
    RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, 1);
    EXPECT_EQ(error.code, 24);
    EXPECT_TRUE(RzEngineSelectSubSystem(0));
    EXPECT_FALSE(RzEngineSelectSubSystem(1));
    // Discards any error left by the refused selection, so that it cannot hide a later one.
    rztest::TakeError();

    // Video modes, unlike sub-systems, are answered by the fake driver. It offers two, so index 1
    // is the last valid one.
    EXPECT_EQ(RzEngineVideoModeCount(), 2);
    RzVideoModeRecord mode;
    ASSERT_EQ(RzEngineVideoModeDescription(&mode, 1), &mode);
    EXPECT_EQ(mode.width, 800);
    EXPECT_TRUE(RzEngineSelectVideoMode(1));
    EXPECT_EQ(RzEngineCurrentVideoModeIndex(), 1);
    Driver().failRequests = {RZ_DEVREQ_VIDEO_MODE_COUNT};
    // A failed count request gives -1, which a caller can tell apart from a driver that has no
    // modes.
    EXPECT_EQ(RzEngineVideoModeCount(), -1);
    Driver().failRequests.clear();
    EXPECT_EQ(RzEngineLibraryVersion(), 0x36003u);
}

// A failure injected at each lifecycle step leaves the stated status, undoes
// what was done and leaks nothing.
struct StepFailure {
    const char *name;
    // Zero is a real request number, as the list in the full-cycle test shows, so "none" has to be
    // negative.
    RzInt32 failRequest;   // -1: none
    // Needs its own switch because the driver's boot is not a device request and does not appear
    // in the request log.
    bool failDriverBoot;
    // Counted from 0, so 0 fails the very first allocation.
    long failAllocation;   // -1: none; else fail the Nth allocation
    RzEngineStatus expected;
};

// Inherits the fixture's set-up and tear-down and adds the parameter, so each step runs as a
// separate test with a fresh fake driver.
class EngineStepFailure : public EngineLifecycle, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(EngineStepFailure, LeavesTheStatedStatus) {
    const StepFailure &step = GetParam();
    if (step.failRequest >= 0) Driver().failRequests = {step.failRequest};
    Driver().failBoot = step.failDriverBoot;
    if (step.failAllocation >= 0) Allocator().failAt = step.failAllocation;

    // Tracks the last step that returned true. It is compared separately from the engine's own
    // status, so a step that fails but still advances the status, or the reverse, is caught.
    RzEngineStatus reached = RZ_ENGINE_NONE;
    if (RzEngineBoot(rztest::CountingAllocatorTable(), 0, 4096)) {
        reached = RZ_ENGINE_BOOTED;
        if (RzEngineOpenDevice(windowParams)) {
            reached = RZ_ENGINE_OPENED;
            if (RzEngineStartDevice()) reached = RZ_ENGINE_STARTED;
        }
    }
    EXPECT_EQ(reached, step.expected);
    EXPECT_EQ(RzEngineGetStatus(), step.expected);
    if (step.expected == RZ_ENGINE_OPENED && step.failRequest < 0) {
        // A module failed to open: those opened before it were closed, the device stopped.
        EXPECT_EQ(Driver().requests.back(), RZ_DEVREQ_STOP);
    }
    // The injected failures are lifted before unwinding. Otherwise the close, the shut-down and
    // the second boot below would meet the same failure and hide whether the engine itself
    // recovered.
    Allocator().failAt = -1;
    Driver().failRequests.clear();
    Driver().failBoot = false;
    if (reached == RZ_ENGINE_STARTED) {
        EXPECT_TRUE(RzEngineStopDevice());
    }
    // Relies on the status values rising from none through booted and opened to started.
    if (reached >= RZ_ENGINE_OPENED) {
        EXPECT_TRUE(RzEngineCloseDevice());
    }
    // This must succeed even when boot failed and the status is already none, as in the first
    // three cases.
    EXPECT_TRUE(RzEngineShutDown());
    EXPECT_EQ(Allocator().liveBlocks, 0);
    // The engine boots again after any of these.
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 4096));
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    ASSERT_TRUE(RzEngineStartDevice());
    ASSERT_TRUE(RzEngineStopDevice());
    ASSERT_TRUE(RzEngineCloseDevice());
    ASSERT_TRUE(RzEngineShutDown());
}

// The expected status is the last one completed before the failure. Allocations 0 and 1 both fall
// inside boot and give none; the three requests made by open fall back to booted; a failed start
// request leaves opened. The lambda turns the name field into the test's suffix, so names must be
// unique and contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, EngineStepFailure,
    ::testing::Values(StepFailure{"boot_pool_of_pools", -1, false, 0, RZ_ENGINE_NONE},
                      StepFailure{"boot_registry_pool", -1, false, 1, RZ_ENGINE_NONE},
                      StepFailure{"boot_driver", -1, true, -1, RZ_ENGINE_NONE},
                      StepFailure{"open_device_block", RZ_DEVREQ_GET_DEVICE_BLOCK, false, -1, RZ_ENGINE_BOOTED},
                      StepFailure{"open_driver", RZ_DEVREQ_OPEN, false, -1, RZ_ENGINE_BOOTED},
                      StepFailure{"open_standard_functions", RZ_DEVREQ_STANDARD_FUNCTIONS, false, -1,
                                  RZ_ENGINE_BOOTED},
                      StepFailure{"start_device", RZ_DEVREQ_START, false, -1, RZ_ENGINE_OPENED}),
    [](const ::testing::TestParamInfo<StepFailure> &info) { return std::string(info.param.name); });

// Fails every allocation from the Nth on, past boot, through open and start:
// each attempt either succeeds or leaves a consistent engine, and nothing leaks.
TEST_F(EngineLifecycle, OutOfMemorySweep) {
    rztest::ResetAllocator();
    // The engine is shut down after each attempt, errors and all.
    rztest::OutOfMemoryOptions oom;
    oom.limit = 500;
    oom.failAll = true;
    oom.error = 0;
    // Each attempt must clean up after itself, because the next one boots again in the same
    // process. The lambda's result tells the sweep whether the engine started despite the failing
    // allocations.
    rztest::OutOfMemorySweep(
        [&] {
            bool started = false;
            if (RzEngineBoot(rztest::CountingAllocatorTable(), 0, 4096)) {
                if (RzEngineOpenDevice(windowParams)) {
                    started = RzEngineStartDevice() != 0;
                    // Memory is made available again before stop and close, so the attempt tests
                    // recovery from a failed start and not a shortage during the clean-up.
                    Allocator().failAt = -1;
                    if (started) RzEngineStopDevice();
                    RzEngineCloseDevice();
                }
                // Repeated for the case where open failed and the block above was skipped.
                Allocator().failAt = -1;
                EXPECT_TRUE(RzEngineShutDown());
            }
            // When boot itself failed there is no shut-down call, so boot must have returned to
            // none and freed its blocks unaided.
            EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_NONE);
            EXPECT_EQ(Allocator().liveBlocks, 0);
            return started;
        },
        oom);
}

// ---------------------------------------------------------------------------
// Platform records: a plug-in with a device side, shaped as every such
// plug-in is (its ops, its record type, an engine extension whose open and
// close go through the record the engine instance holds).

struct FakeDeviceOps {
    // Key under which the engine stores and finds this plug-in's record. The version beside it
    // must match the one in a record for the record to be accepted.
    static constexpr RzInt32 kPluginId = 0x7F01;
    static constexpr RzUInt32 kVersion = 3;
    int (*which)(void);  // a per-object operation: which device side answers
};
typedef RzPlatformRecord<FakeDeviceOps> FakeDevicePlatform;

// Stand-ins for pipelines: only their addresses matter.
char pipelineA, pipelineB;
std::vector<std::string> deviceCalls;
// The plug-in's single pipeline slot. The device side fills it on open and empties it on close.
RzRenderPipeline *fakePipelines[1];

RzBool OpenA(RzUInt32, RzRenderPipeline **pipelines) {
    deviceCalls.push_back("open A");
    pipelines[0] = reinterpret_cast<RzRenderPipeline *>(&pipelineA);
    return RZ_TRUE;
}
void CloseA(RzRenderPipeline **pipelines) {
    deviceCalls.push_back("close A");
    pipelines[0] = nullptr;
}
RzBool OpenB(RzUInt32, RzRenderPipeline **pipelines) {
    deviceCalls.push_back("open B");
    pipelines[0] = reinterpret_cast<RzRenderPipeline *>(&pipelineB);
    return RZ_TRUE;
}
void CloseB(RzRenderPipeline **pipelines) {
    deviceCalls.push_back("close B");
    pipelines[0] = nullptr;
}
int WhichA() { return 1; }
int WhichB() { return 2; }
const FakeDeviceOps kOpsA = {WhichA};
const FakeDeviceOps kOpsB = {WhichB};
const FakeDevicePlatform kPlatformA = {FakeDeviceOps::kVersion, OpenA, CloseA, &kOpsA};
const FakeDevicePlatform kPlatformB = {FakeDeviceOps::kVersion, OpenB, CloseB, &kOpsB};

// Having no record is not an error: the slot stays null and the plug-in opens all the same. Only a
// device side that is present and fails makes this return null, which tells the engine that the
// open failed. The slot is cleared first so that nothing from an earlier run shows through.
void *FakePluginOpen(void *object, RzInt32, RzInt32) {
    fakePipelines[0] = nullptr;
    const FakeDevicePlatform *platform = RzEnginePlatform<FakeDeviceOps>();
    if (platform && platform->open && !platform->open(0, fakePipelines)) return nullptr;
    return object;
}
// Looks the record up again instead of remembering it from open, so the engine must still hold it
// while its modules are closing.
void *FakePluginClose(void *object, RzInt32, RzInt32) {
    const FakeDevicePlatform *platform = RzEnginePlatform<FakeDeviceOps>();
    if (platform && platform->close) platform->close(fakePipelines);
    fakePipelines[0] = nullptr;
    return object;
}

// One engine run: boot, attach the plug-in with `platform` (none for null),
// open and start. The test stops it.
void StartRunWith(const FakeDevicePlatform *platform) {
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 4096));
    // Registers with size 0, as the plug-in keeps no data in the engine instance. Refusal is -1,
    // so any offset from 0 up is success.
    ASSERT_GE(RzEngineAddExtension(0, FakeDeviceOps::kPluginId, FakePluginOpen, FakePluginClose), 0);
    if (platform) {
        // Has to come after boot and before open, the only span in which records are taken.
        ASSERT_TRUE(RzEngineAttachPlatform(platform));
    }
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    ASSERT_TRUE(RzEngineStartDevice());
}

void StopRun() {
    ASSERT_TRUE(RzEngineStopDevice());
    ASSERT_TRUE(RzEngineCloseDevice());
    ASSERT_TRUE(RzEngineShutDown());
}

TEST_F(EngineLifecycle, EachRunHasThePlatformRecordsItWasGiven) {
    // One row per run, with a different device side each time. The last row has no record and
    // expects null, 0 and no calls, which holds only if the second run's record was forgotten.
    const struct Run {
        const FakeDevicePlatform *platform;
        RzRenderPipeline *pipeline;
        int which;
        std::vector<std::string> calls;
    } runs[] = {
        {&kPlatformA, reinterpret_cast<RzRenderPipeline *>(&pipelineA), 1, {"open A", "close A"}},
        {&kPlatformB, reinterpret_cast<RzRenderPipeline *>(&pipelineB), 2, {"open B", "close B"}},
        {nullptr, nullptr, 0, {}},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.which);
        deviceCalls.clear();
        StartRunWith(run.platform);
        EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), run.platform);
        EXPECT_EQ(fakePipelines[0], run.pipeline);
        const FakeDevicePlatform *platform = RzEnginePlatform<FakeDeviceOps>();
        EXPECT_EQ(platform && platform->ops ? platform->ops->which() : 0, run.which);
        // Without a record the plug-in opened all the same and nothing is
        // pending.
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
        StopRun();
        // Checked after the stop because the close entry is logged while the modules close.
        EXPECT_EQ(deviceCalls, run.calls);
        EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), nullptr) << "shut-down forgets the records";
    }
}

TEST_F(EngineLifecycle, PlatformRecordsAreTakenOnlyBetweenBootAndOpen) {
    EXPECT_FALSE(RzEngineAttachPlatform(&kPlatformA)) << "before boot";
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), nullptr);
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, 4096));

    // A record built for another version of the plug-in's ops is refused.
    const FakeDevicePlatform stale = {FakeDeviceOps::kVersion + 1, OpenA, CloseA, &kOpsA};
    EXPECT_FALSE(RzEngineAttachPlatform(&stale));
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), nullptr);

    // The last record given holds; null removes it.
    ASSERT_TRUE(RzEngineAttachPlatform(&kPlatformA));
    ASSERT_TRUE(RzEngineAttachPlatform(&kPlatformB));
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), &kPlatformB);
    // The template argument is spelled out because a bare null gives the compiler nothing to
    // deduce the ops type from.
    ASSERT_TRUE(RzEngineAttachPlatform<FakeDeviceOps>(nullptr));
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), nullptr);
    ASSERT_TRUE(RzEngineAttachPlatform(&kPlatformA));

    // The open engine keeps the record it was opened with.
    ASSERT_TRUE(RzEngineOpenDevice(windowParams));
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), &kPlatformA);
    // Both replacing and removing are refused while the engine is open, and the lookup below shows
    // that neither had any effect.
    EXPECT_FALSE(RzEngineAttachPlatform(&kPlatformB));
    EXPECT_FALSE(RzEngineAttachPlatform<FakeDeviceOps>(nullptr));
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), &kPlatformA);
    ASSERT_TRUE(RzEngineCloseDevice());
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), &kPlatformA) << "closing keeps the run's records";

    // Every slot taken: one more plug-in is refused, a known one replaced.
    for (RzInt32 id = 1; id < RZ_ENGINE_PLATFORM_SLOTS; ++id) {
        ASSERT_TRUE(RzEngineSetPlatformRecord(0x7E00 + id, &kPlatformB)) << id;
    }
    EXPECT_FALSE(RzEngineSetPlatformRecord(0x7E00, &kPlatformB));
    EXPECT_TRUE(RzEngineAttachPlatform(&kPlatformB));
    EXPECT_EQ(RzEnginePlatform<FakeDeviceOps>(), &kPlatformB);
    ASSERT_TRUE(RzEngineShutDown());
}

// Needs no fixture, since the function looks only at the string. A leading backslash or a letter
// followed by a colon makes a path absolute, so "Z:name" counts without a backslash while "1:name"
// does not. The empty string is relative.
TEST(EngineHelpers, PathIsAbsolute) {
    struct Case {
        const char *path;
        RzBool absolute;
    } cases[] = {{"\\textures\\a.png", 1}, {"c:\\a.png", 1}, {"Z:name", 1}, {"1:name", 0}, {"name.png", 0}, {"", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(RzPathIsAbsolute(c.path), c.absolute) << c.path;
    }
}

}  // namespace

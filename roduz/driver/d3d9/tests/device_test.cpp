// The device requests: open, video modes, start and stop, the standard
// functions, sub-systems, capabilities, and the x87 and SSE set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "cpuext.h"
#include "d3d9rendst.h"
#include "rzmodules.h"
#include "d3d9fixture.h"
#include "rztestsupport.h"

namespace rzd3d9test {
namespace {

// Requests go straight to the driver's handler, and the tests compare the answers with the
// Direct3D adapter, the shared RzD3D9State and the fixture's log of calls. Cases about the time
// before a device exists open the driver without starting it and call Start() themselves. Injected
// values must be in place before the step that reads them: display and mode lists before the open,
// caps, format answers and creation failures before the start. Several tests make the same request
// on both sides of Start(), so that only the device explains the different answer.
RzBool Request(RzInt32 request, void *out, void *inOut, RzInt32 n) {
    return RzD3D9DeviceRequestHandler(request, out, inOut, n);
}

// Opened, not started.
class OpenedDriver : public DriverTest {
protected:
    // Set in the constructor, which gtest runs before SetUp, so the choice is in place before any
    // set-up code can read it.
    OpenedDriver() { options.start = false; }
};

// Leaves options.start as the base sets it; the tests on this fixture use the device without
// calling Start() first.
class StartedDriver : public DriverTest {};

TEST_F(OpenedDriver, ModeListMatchesTheAdapter) {
    RzInt32 count = 0;
    ASSERT_TRUE(Request(RZ_DEVREQ_VIDEO_MODE_COUNT, &count, nullptr, 0));
    ASSERT_GT(count, 0);
    D3DDISPLAYMODE desktop;
    ASSERT_HRESULT_SUCCEEDED(RzD3D9State.direct3D->GetAdapterDisplayMode(RzD3D9State.adapter, &desktop));

    // The key leaves out the refresh rate, so 640x480 at 60 and at 75 Hz in one format count as a
    // duplicate. Entry 0 is not put in, so a full-screen mode of the desktop's size is none.
    std::set<std::tuple<RzInt32, RzInt32, RzInt32>> seen;
    for (RzInt32 i = 0; i < count; i++) {
        RzVideoModeRecord record;
        ASSERT_TRUE(Request(RZ_DEVREQ_VIDEO_MODE_INFO, &record, nullptr, i));
        if (i == 0) {
            EXPECT_EQ(record.width, static_cast<RzInt32>(desktop.Width));
            EXPECT_EQ(record.height, static_cast<RzInt32>(desktop.Height));
            EXPECT_EQ(record.flags, 0) << "entry 0 is the windowed desktop mode";
            continue;
        }
        EXPECT_EQ(record.flags, 1);
        EXPECT_TRUE(record.depth == 16 || record.depth == 32);
        EXPECT_TRUE(seen.insert({record.width, record.height, record.format}).second) << "duplicate mode " << i;
    }
    // Four bytes of 0x5A read back as the width 0x5A5A5A5A, so a refused request that wrote the
    // width would show. The indexes -1 and count lie just outside each end of the list.
    RzVideoModeRecord untouched;
    std::memset(&untouched, 0x5A, sizeof(untouched));
    EXPECT_FALSE(Request(RZ_DEVREQ_VIDEO_MODE_INFO, &untouched, nullptr, -1));
    EXPECT_FALSE(Request(RZ_DEVREQ_VIDEO_MODE_INFO, &untouched, nullptr, count));
    EXPECT_EQ(untouched.width, 0x5A5A5A5A);
}

// Injected adapter modes and desktop formats.
struct ModeCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char *name;
    D3DFORMAT desktopFormat;
    std::vector<D3DDISPLAYMODE> x8r8g8b8;
    std::vector<D3DDISPLAYMODE> r5g6b5;
    // Expected list: width, height, refresh, flags.
    std::vector<std::tuple<UINT, UINT, UINT, RzInt32>> expected;
};

class InjectedModes : public DriverTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    InjectedModes() { options.start = false; }
    // By the time a test body runs the driver is already open, so the injected display and modes
    // have to be set in this hook. Modes are keyed by format; an empty vector offers none in that
    // format.
    void BeforeOpen() override {
        const ModeCase &c = GetParam();
        Inject().overrideDisplay = true;
        Inject().display = {800, 600, 60, c.desktopFormat};
        Inject().overrideModes = true;
        Inject().modes[D3DFMT_X8R8G8B8] = c.x8r8g8b8;
        Inject().modes[D3DFMT_R5G6B5] = c.r5g6b5;
    }
};

TEST_P(InjectedModes, ListFollowsTheRules) {
    const ModeCase &c = GetParam();
    // No expected size equals -1, so a handler that reports success without writing the count
    // fails the comparison.
    RzInt32 count = -1;
    ASSERT_TRUE(Request(RZ_DEVREQ_VIDEO_MODE_COUNT, &count, nullptr, 0));
    // Fatal on a mismatch, because the loop indexes the expected list with the driver's count.
    ASSERT_EQ(count, static_cast<RzInt32>(c.expected.size()));
    for (RzInt32 i = 0; i < count; i++) {
        RzVideoModeRecord record;
        ASSERT_TRUE(Request(RZ_DEVREQ_VIDEO_MODE_INFO, &record, nullptr, i));
        EXPECT_EQ(static_cast<UINT>(record.width), std::get<0>(c.expected[i])) << i;
        EXPECT_EQ(static_cast<UINT>(record.height), std::get<1>(c.expected[i])) << i;
        EXPECT_EQ(static_cast<UINT>(record.refreshRate), std::get<2>(c.expected[i])) << i;
        EXPECT_EQ(record.flags, std::get<3>(c.expected[i])) << i;
    }
}

const D3DFORMAT X8 = D3DFMT_X8R8G8B8;
const D3DFORMAT R5 = D3DFMT_R5G6B5;
// In the first case the X8R8G8B8 modes at 60 and 75 Hz become one entry at 75, while the R5G6B5
// mode of that size stays apart because its format differs: four entries with the windowed one. In
// the second, 1024x768 enters at index 0 with 60 Hz and is raised to 85 in place, leaving two.
INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedModes,
    ::testing::Values(
        // 565 modes come first; two rates of one size give one entry with the
        // higher rate; the desktop's own size is still a full-screen entry.
        ModeCase{"rates_merge", X8,
                 {{640, 480, 60, X8}, {640, 480, 75, X8}, {800, 600, 60, X8}},
                 {{640, 480, 60, R5}},
                 {{800, 600, 60, 0}, {640, 480, 60, 1}, {640, 480, 75, 1}, {800, 600, 60, 1}}},
        // A desktop format the driver does not draw to gives no windowed
        // entry; entry 0 is the first full-screen mode and takes part in the
        // duplicate search like every other.
        ModeCase{"no_windowed_entry", D3DFMT_P8,
                 {{1024, 768, 60, X8}, {1024, 768, 85, X8}, {640, 480, 60, X8}},
                 {},
                 {{1024, 768, 85, 1}, {640, 480, 60, 1}}}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(OpenedDriver, SelectModeRefusedOutsideTheListAndOnceStarted) {
    RzInt32 count = 0;
    ASSERT_TRUE(Request(RZ_DEVREQ_VIDEO_MODE_COUNT, &count, nullptr, 0));
    // The count is one past the last valid index, the nearest value that must be refused.
    EXPECT_FALSE(RzEngineSelectVideoMode(count));
    EXPECT_TRUE(RzEngineSelectVideoMode(0));
    EXPECT_EQ(RzEngineCurrentVideoModeIndex(), 0);
    ASSERT_TRUE(Start());
    // Index 0 was accepted above, so this refusal comes from the running device and not from the
    // index.
    EXPECT_FALSE(Request(RZ_DEVREQ_USE_VIDEO_MODE, nullptr, nullptr, 0));
}

TEST_F(OpenedDriver, SoftwareStartCreatesWithSoftwareProcessingAndHidesHardwareCaps) {
    ASSERT_TRUE(Start());
    const std::vector<Call> creates = Log().Calls("CreateDevice");
    ASSERT_EQ(creates.size(), 1u);
    // An exact comparison: any further creation flag would fail it, whereas the hardware test
    // checks just the one bit.
    EXPECT_EQ(creates[0].c, static_cast<std::uintptr_t>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    // The driver's own copy of the caps is read here. It must show no hardware transform and no
    // optional vertex declaration types, whatever the adapter offers.
    EXPECT_EQ(RzD3D9DeviceCapabilities()->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_EQ(RzD3D9DeviceCapabilities()->DeclTypes, 0u);
    EXPECT_FALSE(RzD3D9HasHardwareVertexProcessing());
    EXPECT_EQ(RzD3D9State.present.Windowed, TRUE);
    EXPECT_EQ(RzD3D9State.present.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(RzD3D9State.currentMode.width, static_cast<RzUInt32>(options.width));
    EXPECT_EQ(RzD3D9State.currentMode.height, static_cast<RzUInt32>(options.height));
}

TEST_F(OpenedDriver, HardwareStartUsesHardwareProcessingWhenOffered) {
    RzD3D9SelectSoftwareTransform(0);
    // The bit is added to the real caps before the start, so the choice of hardware processing
    // does not hang on what the test machine reports.
    Inject().caps = [](D3DCAPS9 &caps) { caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT; };
    ASSERT_TRUE(Start());
    const std::vector<Call> creates = Log().Calls("CreateDevice");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_TRUE(creates[0].c & D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_TRUE(RzD3D9HasHardwareVertexProcessing());
}

TEST_F(OpenedDriver, DepthFallsBackTo16BitsWithout32BitFormats) {
    // Only depth-stencil queries for the four deep formats are refused; other queries keep the
    // adapter's real answer. Which 16-bit format wins therefore depends on the machine, and the
    // checks accept both.
    Inject().checkFormat = [](HRESULT real, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) {
        const bool deep = format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D32 ||
                          format == D3DFMT_D24X8;
        return (usage & D3DUSAGE_DEPTHSTENCIL) && deep ? D3DERR_NOTAVAILABLE : real;
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(RzD3D9State.zBufferDepth, 16);
    const D3DFORMAT chosen = RzD3D9State.present.AutoDepthStencilFormat;
    EXPECT_TRUE(chosen == D3DFMT_D15S1 || chosen == D3DFMT_D16);
    // D15S1 carries one stencil bit and D16 none, so the flag must follow the format chosen.
    EXPECT_EQ(RzD3D9State.stencilPresent, chosen == D3DFMT_D15S1 ? 1 : 0);
}

TEST_F(OpenedDriver, BackBufferFormatFollowsCheckDeviceType) {
    D3DDISPLAYMODE desktop;
    ASSERT_HRESULT_SUCCEEDED(RzD3D9State.direct3D->GetAdapterDisplayMode(RzD3D9State.adapter, &desktop));
    if (desktop.Format != D3DFMT_X8R8G8B8) {
        GTEST_SKIP() << "the desktop is not X8R8G8B8";
    }
    // Ignores the real answer: A8R8G8B8 is refused and every other back buffer accepted, which
    // leaves the desktop's own X8R8G8B8 as the expected choice.
    Inject().checkType = [](HRESULT, D3DFORMAT, D3DFORMAT backBuffer, BOOL) {
        return backBuffer == D3DFMT_A8R8G8B8 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(RzD3D9State.present.BackBufferFormat, D3DFMT_X8R8G8B8);
}

TEST_F(OpenedDriver, FailedModuleOpenRollsBackTheStart) {
    // The dynamic vertex buffers are the last thing a start makes; the
    // immediate 2D buffer before them may fail without failing the start, so
    // every buffer creation is refused.
    Log().failAlways["CreateVertexBuffer"] = E_OUTOFMEMORY;
    EXPECT_FALSE(RzEngineStartDevice());
    // The refusal stays in force until it is erased, and the closing Start() needs vertex buffers
    // again. That start also shows that the rollback left the driver usable.
    Log().failAlways.erase("CreateVertexBuffer");
    EXPECT_EQ(RzD3D9State.device, nullptr);
    EXPECT_EQ(RzD3D9State.started, 0);
    EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_OPENED);
    EXPECT_EQ(RealDevice(), nullptr) << "the device was released";
    ASSERT_TRUE(Start());
}

TEST_F(OpenedDriver, StandardFunctionsFillOnlyTheGivenSlots) {
    // One slot more than the full table, so that a write past its end lands on a canary.
    RzStandardFunc slots[RZ_STD_COUNT + 1];
    RzStandardFunc canary = [](void *, void *, RzInt32) -> RzBool { return 7; };
    for (RzStandardFunc &slot : slots) {
        slot = canary;
    }
    // The last argument is the number of slots the caller has, and the handler must not write
    // beyond it.
    ASSERT_TRUE(Request(RZ_DEVREQ_STANDARD_FUNCTIONS, slots, nullptr, 1));
    EXPECT_EQ(slots[0], RzStandardFuncReturnZero);
    EXPECT_EQ(slots[1], canary) << "slot 1 lies beyond a table of one";

    for (RzStandardFunc &slot : slots) {
        slot = canary;
    }
    ASSERT_TRUE(Request(RZ_DEVREQ_STANDARD_FUNCTIONS, slots, nullptr, RZ_STD_COUNT));
    // Slots without a driver function must be filled with the zero-returning stub; one left alone
    // would still hold the canary.
    EXPECT_EQ(slots[RZ_STD_UNSET], RzStandardFuncReturnZero);
    EXPECT_EQ(slots[RZ_STD_HINT_RENDER_F2B], RzStandardFuncReturnZero);
    EXPECT_EQ(slots[RZ_STD_CAMERA_BEGIN_UPDATE], RzD3D9CameraBeginUpdate);
    EXPECT_EQ(slots[RZ_STD_CAMERA_END_UPDATE], RzD3D9CameraEndUpdate);
    EXPECT_EQ(slots[RZ_STD_RASTER_SHOW], RzD3D9RasterShow);
    EXPECT_EQ(slots[RZ_STD_CAMERA_CLEAR], RzD3D9CameraClear);
    EXPECT_EQ(slots[RZ_STD_COUNT], canary);
}

TEST_F(OpenedDriver, SubSystemDescription) {
    RzSubSystemRecord record;
    ASSERT_NE(RzEngineSubSystemDescription(&record, 0), nullptr);
    EXPECT_LT(std::strlen(record.name), sizeof(record.name));
    EXPECT_GT(std::strlen(record.name), 0u);

    // A failed identifier query is a failed request, with nothing written.
    std::memset(&record, 'x', sizeof(record));
    // Set right before the request, so that the failure meets the query this request makes and not
    // an earlier one.
    Log().FailNext("GetAdapterIdentifier", E_FAIL);
    EXPECT_FALSE(Request(RZ_DEVREQ_SUBSYSTEM_INFO, &record, nullptr, 0));
    EXPECT_EQ(record.name[0], 'x');
    EXPECT_FALSE(Request(RZ_DEVREQ_SUBSYSTEM_INFO, &record, nullptr, RzEngineSubSystemCount()));
}

TEST_F(OpenedDriver, SubSystemSelectionOnlyWithoutDevice) {
    const RzInt32 count = RzEngineSubSystemCount();
    ASSERT_GE(count, 1);
    EXPECT_FALSE(Request(RZ_DEVREQ_USE_SUBSYSTEM, nullptr, nullptr, count));
    EXPECT_FALSE(Request(RZ_DEVREQ_USE_SUBSYSTEM, nullptr, nullptr, -1));
    EXPECT_TRUE(Request(RZ_DEVREQ_USE_SUBSYSTEM, nullptr, nullptr, 0));
    // Starts at -1 so that a request that succeeds without writing cannot pass the check for 0.
    RzInt32 current = -1;
    EXPECT_TRUE(Request(15, &current, nullptr, 0));
    EXPECT_EQ(current, 0);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Request(RZ_DEVREQ_USE_SUBSYSTEM, nullptr, nullptr, 0));
}

TEST_F(OpenedDriver, DeviceQueriesNeedADevice) {
    RzUInt32 memory = 0;
    RzInt32 size = 0;
    // The same requests are repeated after Start(), where they must succeed, so the missing device
    // is what refuses them here.
    EXPECT_FALSE(Request(12, &memory, nullptr, 0));
    EXPECT_FALSE(Request(19, &size, nullptr, 0));
    EXPECT_FALSE(Request(8, nullptr, nullptr, 1));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Request(12, &memory, nullptr, 0));
    EXPECT_GT(memory, 0u);
    EXPECT_TRUE(Request(19, &size, nullptr, 0));
    EXPECT_GE(size, 2048);
    RzUInt16 id = 0;
    EXPECT_TRUE(Request(RZ_DEVREQ_TEXDICT_DEVICE_ID, &id, nullptr, 0));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(Request(23, nullptr, nullptr, 0));
}

TEST_F(OpenedDriver, ControlWordSingleWhileRunningAndRestoredAfterStop) {
    RzFpuSetControlWord(0x027F);  // 53-bit precision, as a caller may have it
    ASSERT_TRUE(Start());
    // The mask keeps the six exception masks (bits 0 to 5) and the precision field (bits 8 and 9),
    // and ignores rounding. The caller's 0x027F would give 0x023F here, so an unchanged word
    // fails.
    EXPECT_EQ(RzFpuControlWord() & 0x33Fu, 0x003Fu) << "single precision, every exception masked";
    // The SSE status register exists only on processors with SSE; bit 15 of it is flush to zero.
    if (RzD3D9State.cpuSse) {
        EXPECT_TRUE(RzSseControlStatus() & 0x8000u) << "flush to zero";
    }
    RzEngineStopDevice();
    // The wider mask takes in the rounding bits too, since the caller's whole setting must come
    // back.
    EXPECT_EQ(RzFpuControlWord() & 0xFFFu, 0x027Fu);
    if (RzD3D9State.cpuSse) {
        EXPECT_FALSE(RzSseControlStatus() & 0x8000u);
    }
    // The x87 default, put back because the control word belongs to the thread and would carry
    // over into later tests.
    RzFpuSetControlWord(0x037F);
}

TEST_F(StartedDriver, DeviceBlockAndRasterExtensionAreInPlace) {
    const RzDeviceBlock &block = RzEngineInstance->device;
    EXPECT_EQ(block.gamma, 1.0f);
    // The engine holds the same handler that Request() calls, so the direct calls in the other
    // tests exercise the function the engine uses.
    EXPECT_EQ(block.request, RzD3D9DeviceRequestHandler);
    EXPECT_EQ(block.zBufferNear, 0.0f);
    EXPECT_EQ(block.zBufferFar, 1.0f);
    EXPECT_EQ(block.setRenderState, RzRenderStateApply);
    EXPECT_EQ(block.getRenderState, RzRenderStateQuery);
    EXPECT_GE(RzDeviceRasterExtensionOffset(RZ_ID_D3D9_RASTER_EXT), 0) << "registered by the boot step";
    EXPECT_EQ(RzEngineInstance->stdFunc.slots[RZ_STD_CAMERA_BEGIN_UPDATE], RzD3D9CameraBeginUpdate);
}

TEST_F(StartedDriver, StopReleasesWhatStartMade) {
    // Without this check, the null after the stop could also mean that there had never been a
    // device.
    ASSERT_NE(RealDevice(), nullptr);
    RzEngineStopDevice();
    EXPECT_EQ(RealDevice(), nullptr) << "the device went away with its last reference";
    // The stop drops the mode list as well, so the second start has to work from a null list.
    EXPECT_EQ(RzD3D9State.videoModes, nullptr);
    ASSERT_TRUE(Start()) << "a second start works";
}

}  // namespace
}  // namespace rzd3d9test

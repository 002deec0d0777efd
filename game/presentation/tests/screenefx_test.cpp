// The screen effects on the fake engine with the 2D primitive entry and the
// sound layer recorded: the TV switch-off frame by frame, the colour fade's
// middle, the priority rule, the flash, the shutter's priority, the
// whiteout's end and the static fading to black.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bacamera.h"
#include "badevice.h"
#include "barendst.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "pipe/p2/baim3d.h"
#include "screenefx.h"
#include "soundseam.h"
#include "worldmessages.h"

namespace {

// Runs the screen effects through a replaced device and checks what they draw, play and report.
// The fixture swaps the engine's 2D primitive and render state entries for recorders, installs a
// noting sound seam and sets a fixed frame time. A test then starts an effect and calls Frame(),
// which empties the shared draw list, renders once and hands back that frame's draws. End
// callbacks land in a second shared list, so their order can be compared as well. The lists, the
// device entries and the frame time are globals, which is why SetUp clears or installs them and
// TearDown puts the device and frame time back.
struct EfxDraw {
    RzInt32 type;
    std::vector<RzIm2DVertex> vertices;
    void *raster;
};
std::vector<EfxDraw> draws;
std::map<RzInt32, std::intptr_t> states;

RzBool RecordPrimitive(RzInt32 type, const void *vertices, RzInt32 count) {
    const RzIm2DVertex *v = static_cast<const RzIm2DVertex *>(vertices);
    // The vertices are copied because the pointer is only lent for the call. The raster is read
    // from the recorded state at this moment, so each draw keeps the one it was made with; a state
    // that was never set reads as 0 and gives a null raster.
    draws.push_back({type, std::vector<RzIm2DVertex>(v, v + count),
                     reinterpret_cast<void *>(states[RZ_RS_TEXTURE_RASTER])});
    return 1;
}
RzBool SetState(RzInt32 state, void *value) {
    states[state] = reinterpret_cast<std::intptr_t>(value);
    return 1;
}
RzBool GetState(RzInt32 state, void *out) {
    // The raster is a pointer and needs a pointer-sized write. The other states are written as
    // RzInt32, since a wider write could run past the caller's variable.
    if (state == RZ_RS_TEXTURE_RASTER) {
        *static_cast<void **>(out) = reinterpret_cast<void *>(states[state]);
    } else {
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(states[state]);
    }
    return 1;
}

// A sound device that only notes what plays.
class NotingSound : public SoundSeam {
public:
    void *Device() override { return this; }
    int Id(const char *name) override {
        // An id is the index of the name just added, so Play can turn it back into text. Asking
        // for one name twice gives two ids that both lead to that name.
        names.push_back(name);
        return static_cast<int>(names.size()) - 1;
    }
    int Play(int id, const RzV3d *, float, float, float, int) override {
        played.push_back(names[static_cast<std::size_t>(id)]);
        return 1;
    }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int) override {}
    std::vector<std::string> names;
    std::vector<std::string> played;
};

std::vector<int> ended;
// The data must point to an int that is still alive when the effect ends; the tests pass the
// address of a local tag and compare the recorded values in order.
void NoteEnd(void *data) { ended.push_back(*static_cast<int *>(data)); }

class EfxEventCounter : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    int count = 0;
};

class ScreenEfxTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        draws.clear();
        states.clear();
        ended.clear();
        // The whole device block is copied by value, so TearDown can undo the three replaced
        // entries in one assignment.
        savedDevice_ = RzEngineInstance->device;
        RzEngineInstance->device.im2DPrimitive = RecordPrimitive;
        RzEngineInstance->device.setRenderState = SetState;
        RzEngineInstance->device.getRenderState = GetState;
        camera_ = CreateCamera(640, 480, 24);
        ASSERT_NE(camera_, nullptr);
        MainCamera = camera_;
        SoundSeamInstall(&sound_);
        ScreenEfxReset();
        FrameTime = 1.0f / 60.0f;
    }
    // The effects' texture and state go first, while the camera and the recording device are still
    // in place. The sound seam is uninstalled because sound_ dies with the fixture.
    void TearDown() override {
        ScreenEfxReleaseTexture();
        ScreenEfxReset();
        SoundSeamInstall(nullptr);
        MainCamera = nullptr;
        DestroyCamera(camera_);
        RzEngineInstance->device = savedDevice_;
        // Some tests raise the frame time to 0.25 or 0.5, and as a global it would carry over into
        // later tests.
        FrameTime = 1.0f / 60.0f;
        fwtest::FrameworkTest::TearDown();
    }
    // One frame: the draws it made.
    std::vector<EfxDraw> Frame() {
        draws.clear();
        ScreenEfxRender(camera_);
        return draws;
    }

    RzDeviceBlock savedDevice_;
    RzCamera *camera_ = nullptr;
    NotingSound sound_;
};

TEST_F(ScreenEfxTest, SwitchOffCollapsesTheBarsThenWidensThePanelsAndEnds) {
    WorldMessagesInit();
    EfxEventCounter off;
    EfxEventCounter black;
    std::uint32_t blackId = 0;
    SubscribeGameEvent(&off, &WorldMessages().screenEfxRenderOff);
    SubscribeGameEvent(&black, GameEventIdFromName(&blackId, "ClearBackgroundBlack"));
    int tag = 7;
    ASSERT_EQ(ScreenEfxStartTvStatic(0.01f, 0.5f, 2.0f, NoteEnd, &tag, TV_STATIC_SWITCH_OFF, 0), 1);
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_TV_STATIC);

    // The first frame draws the whole grid as one strip, then the collapse
    // starts with bars of height 0.
    auto first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].type, RZ_PRIMITIVE_TRIANGLE_STRIP);
    ASSERT_EQ(first[0].vertices.size(), 760u);
    EXPECT_FLOAT_EQ(first[0].vertices[759].y, 480.0f);
    EXPECT_EQ(sound_.played, std::vector<std::string>{"TV Out"});

    // Then the top bar (main draw) and the bottom bar (render callback)
    // grow; at 238 the side panels join them and widen.
    std::vector<std::vector<EfxDraw>> frames;
    // The limit of 40 frames keeps an effect that fails to end from hanging the run. The check
    // inside the loop proves that the callback does not come before the last frame.
    while (ScreenEfxCurrentKind() != SCREEN_EFX_NONE && frames.size() < 40) {
        EXPECT_TRUE(ended.empty());
        frames.push_back(Frame());
    }
    ASSERT_EQ(frames.size(), 21u);
    std::vector<float> bars;
    std::vector<float> panels;
    for (const auto &frame : frames) {
        ASSERT_GE(frame.size(), 2u);
        EXPECT_EQ(frame[0].raster, nullptr);
        EXPECT_EQ(frame[0].vertices[0].colour, 0xFF000000u);
        // The bottom bar mirrors the top one: with the top bar's edge at 20, the bottom bar must
        // start at 460.
        EXPECT_FLOAT_EQ(frame[1].vertices[0].y, 480.0f - frame[0].vertices[1].y);
        bars.push_back(frame[0].vertices[1].y);
        // Two draws are the bars alone, four mean the side panels are there too; the right panel
        // mirrors the left across the 640 width.
        if (frame.size() == 4) {
            panels.push_back(frame[2].vertices[3].x);
            EXPECT_FLOAT_EQ(frame[3].vertices[0].x, 640.0f - frame[2].vertices[3].x);
        }
    }
    std::vector<float> expectedBars = {0.0f};
    for (int b = 20; b <= 220; b += 20) {
        expectedBars.push_back(static_cast<float>(b));
    }
    // The list holds 12 heights by now, 0 to 220 in steps of 20. Padding to 21 adds nine frames at
    // 238, the same nine in which the panels widen from 0 to 320 in steps of 40.
    expectedBars.resize(21, 238.0f);
    EXPECT_EQ(bars, expectedBars);
    std::vector<float> widths;
    for (int w = 0; w <= 320; w += 40) {
        widths.push_back(static_cast<float>(w));
    }
    EXPECT_EQ(panels, widths);
    EXPECT_EQ(sound_.played, std::vector<std::string>{"TV Out"});
    EXPECT_EQ(ended, std::vector<int>{7});
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_NONE);
    EXPECT_EQ(off.count, 1);
    EXPECT_EQ(black.count, 1);
    EXPECT_TRUE(Frame().empty());
    UnsubscribeGameEvent(&off, &WorldMessages().screenEfxRenderOff);
    UnsubscribeGameEvent(&black, &blackId);
}

TEST_F(ScreenEfxTest, StaticOnlyEndsWithoutSwitchingOffAndAStartWithoutModeIsRefused) {
    // Modes 0 and 4 are both turned down with 0, and no effect becomes current.
    EXPECT_EQ(ScreenEfxStartTvStatic(0.01f, 0.1f, 0.0f, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(ScreenEfxStartTvStatic(0.01f, 0.1f, 0.0f, nullptr, nullptr, 4, 0), 0);
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_NONE);
    int tag = 3;
    ASSERT_EQ(ScreenEfxStartTvStatic(0.0f, 0.0f, 0.05f, NoteEnd, &tag, TV_STATIC_STATIC, 0), 1);
    int frames = 0;
    while (ScreenEfxCurrentKind() != SCREEN_EFX_NONE && frames < 100) {
        Frame();
        ++frames;
    }
    // 0.05 s at 60 frames a second is about three frames, so 10 leaves room for rounding and a
    // first frame without progress.
    EXPECT_LT(frames, 10);
    EXPECT_EQ(ended, std::vector<int>{3});
    for (const std::string &s : sound_.played) {
        EXPECT_NE(s, "TV Out");
    }
    // Released at the end: the unload's release finds nothing left.
    ScreenEfxReleaseTexture();
}

TEST_F(ScreenEfxTest, ColourFadeShowsTheMiddleAndDurationZeroEndsAtOnce) {
    int tag = 1;
    FrameTime = 0.5f;
    ASSERT_EQ(ScreenEfxStartColourFade({0, 0, 0, 255}, {0, 0, 0, 0}, 2.0f, NoteEnd, &tag, 0), 1);
    std::vector<std::uint32_t> alphas;
    for (int i = 0; i < 4; ++i) {
        const auto frame = Frame();
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].raster, nullptr);
        alphas.push_back(frame[0].vertices[0].colour >> 24);
    }
    // 0 s, 0 s, 0.5 s and 1.0 s (each frame shows the colour the previous
    // update set).
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{255, 255, 191, 127}));

    int zero = 2;
    ASSERT_EQ(ScreenEfxStartColourFade({1, 2, 3, 4}, {5, 6, 7, 8}, 0.0f, NoteEnd, &zero, 0), 1);
    EXPECT_EQ(ended, std::vector<int>{1});  // the running fade was replaced
    // Even with duration zero the callback waits for the first rendered frame; the start itself
    // only ended the older fade.
    Frame();
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_NONE);
}

TEST_F(ScreenEfxTest, PriorityDecidesWhoShows) {
    int first = 1;
    int second = 2;
    const ScreenEfxColour c = {0, 0, 0, 255};
    ASSERT_EQ(ScreenEfxStartColourFade(c, c, 5.0f, NoteEnd, &first, 3), 1);
    EXPECT_EQ(ScreenEfxStartFlash(100, 2), 0);  // lower: refused, no callback
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(ScreenEfxStartColourFade(c, c, 5.0f, NoteEnd, &second, 3), 1);  // equal replaces
    EXPECT_EQ(ended, std::vector<int>{1});
    ASSERT_EQ(ScreenEfxStartFlash(100, 5), 1);
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));
    // Refused although 9 is above the running flash's 5: priority does not help a flash against
    // another flash.
    EXPECT_EQ(ScreenEfxStartFlash(200, 9), 0);  // a flash on a flash
    const auto frame = Frame();
    ASSERT_EQ(frame.size(), 1u);
    // The strength of 100 becomes the alpha over plain white, so the refused 200 has left no
    // trace.
    EXPECT_EQ(frame[0].vertices[0].colour, 100u << 24 | 0xFFFFFFu);
    EXPECT_EQ(frame[0].raster, nullptr);  // the second screen raster does not exist
    EXPECT_FLOAT_EQ(frame[0].vertices[3].u, 1.0f);
    ScreenEfxStopFlash();
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_NONE);
}

TEST_F(ScreenEfxTest, EndCallbackMayChainTheNextEffect) {
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer. It is set again below because the initialiser runs only once per process.
    static int chained = 0;
    chained = 0;
    auto chain = [](void *) {
        chained = ScreenEfxStartFlash(50, 0);
    };
    ASSERT_EQ(ScreenEfxStartColourFade({0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f, chain, nullptr, 0), 1);
    Frame();
    EXPECT_EQ(chained, 1);
    // The flash started inside the callback has to outlive the rest of the fade's ending; clearing
    // the current effect after the callback would wipe it out.
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_FLASH);
}

TEST_F(ScreenEfxTest, ShutterKeepsItsPriorityAndOpens) {
    int tag = 4;
    FrameTime = 0.25f;
    ASSERT_EQ(ScreenEfxStartShutter(0.5f, 0.5f, 0.5f, NoteEnd, &tag, 5), 1);
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_SHUTTER);
    EXPECT_EQ(ScreenEfxStartFlash(100, 4), 0);  // the shutter's 5, not the whiteout's 0
    int frames = 0;
    std::vector<EfxDraw> last;
    // The loop stops as soon as another kind, or none, is current, so last holds the shutter's own
    // final frame.
    while (ScreenEfxCurrentKind() == SCREEN_EFX_SHUTTER && frames < 20) {
        last = Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 4);  // two quarter seconds across, two down
    EXPECT_EQ(ended, std::vector<int>{4});
    ASSERT_EQ(last.size(), 13u);  // the copy, four copies twice, four panels
    // The last frame drew the side panels shut and the top and bottom
    // panels half open.
    EXPECT_FLOAT_EQ(last[11].vertices[2].x, 0.0f);
    EXPECT_FLOAT_EQ(last[12].vertices[0].x, 640.0f);
    // The top and bottom panels mirror each other about the screen's middle: 480 − 119 = 361.
    EXPECT_FLOAT_EQ(last[9].vertices[1].y, 119.0f);
    EXPECT_FLOAT_EQ(last[10].vertices[0].y, 361.0f);
}

TEST_F(ScreenEfxTest, StaticToBlackFadesTheOverlayAndEnds) {
    int tag = 5;
    FrameTime = 0.25f;
    ASSERT_EQ(ScreenEfxStartStaticToBlack(0.0f, 0.0f, 0.25f, 0.25f, 0.5f, NoteEnd, &tag, 1), 1);
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_STATIC_TO_BLACK);
    std::vector<std::uint32_t> overlay;
    int frames = 0;
    while (ScreenEfxCurrentKind() != SCREEN_EFX_NONE && frames < 20) {
        const auto frame = Frame();
        ASSERT_EQ(frame.size(), 2u);
        // The second draw is the black overlay, and its alpha tells how far the fade is. One step
        // of 0.25 s into the 0.5 s fade gives 255 × 0.5 = 127.5, cut to 127.
        overlay.push_back(frame[1].vertices[0].colour >> 24);
        ++frames;
    }
    // Delay, then half way, then black; the fade's last step ends it.
    EXPECT_EQ(overlay, (std::vector<std::uint32_t>{0, 0, 127, 255}));
    EXPECT_EQ(ended, std::vector<int>{5});
}

} // namespace

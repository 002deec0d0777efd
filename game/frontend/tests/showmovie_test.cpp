// "ShowMovie" and "Reminder" on the fake engine, ticked and rendered by hand:
// where the level goes on, a movie the codec refuses giving up after 61
// frames, a skip that needs a new press, the idle return to the shell while
// holding, and a Reminder's repeats.
#include <gtest/gtest.h>

#include <vector>

#include "bacamera.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "hudmenu.h"
#include "levelmanager.h"
#include "menutestpad.h"
#include "movieplayer.h"
#include "reminder.h"
#include "showmovie.h"

namespace {

// A codec with one endless movie whose frames are always due, and a device
// side with no texture formats (nothing to draw).
BINK endless = {64, 64, 100000, 1};
// Counts calls of the fake Open, so a test can tell one opening from a reopening on each frame.
// SetUp sets it back to 0.
int opens = 0;
void *BINKW32_CALL OpenSound(unsigned long) { return nullptr; }
int BINKW32_CALL SetSoundSystem(BinkSoundOpenFunc, unsigned long) { return 1; }
// Ignores the path and hands out the same static movie each time, rewound to frame 1, so only one
// movie can be in use at once.
HBINK BINKW32_CALL Open(const char *, unsigned int) {
    ++opens;
    endless.FrameNum = 1;
    return &endless;
}
void BINKW32_CALL SetVolume(HBINK, unsigned int, int) {}
void BINKW32_CALL GotoFrame(HBINK, unsigned int, int) {}
int BINKW32_CALL Wait(HBINK) { return 0; }
int BINKW32_CALL DoFrame(HBINK) { return 1; }
int BINKW32_CALL Copy(HBINK, void *, int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                      unsigned int, unsigned int, unsigned int) {
    return 0;
}
// The only step that moves the frame number on. With 100000 frames in the movie and about a dozen
// rendered by the test, the end is never reached, so an end request there must come from the pad.
void BINKW32_CALL NextFrame(HBINK bink) { ++bink->FrameNum; }
int BINKW32_CALL Pause(HBINK, int) { return 0; }
void BINKW32_CALL Close(HBINK) {}
bool BackBuffer(IDirect3DDevice9 *, std::uint32_t *width, std::uint32_t *height) {
    *width = 640;
    *height = 480;
    return true;
}
bool NoFormats(IDirect3DDevice9 *, MovieTextureFormats *) { return false; }
const MoviePlatform kEndlessPlatform = {OpenSound, SetSoundSystem, Open,      SetVolume, GotoFrame, Wait,
                                        DoFrame,   Copy,           NextFrame, Pause,     Close,     BackBuffer,
                                        NoFormats, nullptr,        nullptr,   nullptr,   nullptr};

// The address of a static int stands in for the device: non-null, but never to be dereferenced as
// a real one. The fakes above ignore their device argument.
IDirect3DDevice9 *FakeDevice() {
    static int device = 0;
    return reinterpret_cast<IDirect3DDevice9 *>(&device);
}

class ShowMovieTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        // Saved before the hook is replaced, because TearDown puts it back for tests that run
        // later in the same process.
        previousDevice = ShowMovieDevice;
        ShowMovieDevice = FakeDevice;
        MovieSetPlatform(nullptr);  // no codec: no movie opens
        MovieIdleReturnAllowed = 1;  // as no menu page has said otherwise
        opens = 0;
        // Fixes a frame at a sixtieth of a second, which lets the tests turn frame counts into
        // seconds: 30 * 60 frames are 30 s.
        FrameTime = 1.0f / 60.0f;
        camera = RzCameraNew();
        render.Register("render", "RzCamera*");
        GameEventIdFromName(&runTick, "RunTick");
        pad = new menutest::FakePad();
    }
    void TearDown() override {
        delete pad;
        render.Unregister();
        RzCameraDelete(camera);
        DeleteLevelManager();
        MovieSetPlatform(nullptr);
        ShowMovieDevice = previousDevice;
        fwtest::FrameworkTest::TearDown();
    }
    // Builds the entity through the factory by class name, then applies the same packet to it. The
    // cast is unchecked, so T must be the class that className creates. A null from the creator is
    // passed on, which is why callers assert on the result.
    template <typename T>
    T *Create(const char *className, const fwtest::PacketBuilder &commands) {
        const std::vector<std::uint8_t> &bytes = commands.Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        CCommandHandler *entity = CEntityFactory::Find(className)(packet);
        if (entity) {
            entity->ApplyCommands(packet);
        }
        return static_cast<T *>(entity);
    }
    // One tick, then one frame rendered through "render".
    void Frame() {
        SendGameEvent(&runTick, nullptr);
        ProcessDeferredListOps();
        BroadcastMessage(render, camera);
    }
    // The level manager at the level, with no request made since.
    CLevelManager *AtLevel(std::int32_t level) {
        // No Update follows here: the request alone changes what CurrentLevel reports, and the
        // level checks in these tests rely on that.
        CLevelManager *manager = GetLevelManager();
        manager->RequestLevel(level);
        return manager;
    }

    IDirect3DDevice9 *(*previousDevice)() = nullptr;
    RzCamera *camera = nullptr;
    CMessageRef render;
    std::uint32_t runTick = 0;
    menutest::FakePad *pad = nullptr;
};

TEST_F(ShowMovieTest, LevelAdvanceGoesToTheNextLevelOrTheShell) {
    struct Case {
        std::int32_t from, toShell, to;
        bool gameplay;
    };
    // Row 4 against row 3 shows that the shell flag counts even at the last level. Only row 2,
    // which enters the game level, expects true.
    const Case cases[] = {
        {LEVEL_LOGO, 0, LEVEL_LOGOS, false},      // 0
        {LEVEL_LOGO, 1, LEVEL_SHELL, false},      // 1
        {LEVEL_SHELL, 0, LEVEL_GAME, true},       // 2
        {LEVEL_DEMO_END, 0, LEVEL_DEMO_END, false},  // 3: the last level: nothing asked
        {LEVEL_DEMO_END, 1, LEVEL_SHELL, false},  // 4
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        CLevelManager *manager = AtLevel(cases[i].from);
        EXPECT_EQ(LevelAdvance(cases[i].toShell), cases[i].gameplay) << "row " << i;
        EXPECT_EQ(manager->CurrentLevel(), cases[i].to) << "row " << i;
    }
}

TEST_F(ShowMovieTest, AMovieTheCodecRefusesMovesTheLevelOnAfter61Frames) {
    CLevelManager *manager = AtLevel(LEVEL_LOGO);
    ShowMovie *show = Create<ShowMovie>(
        "ShowMovie", fwtest::PacketBuilder().Class("ShowMovie").Text(0, "d:\\movies\\gone.xmv").Int(1, 1).End());
    ASSERT_NE(show, nullptr);
    int frames = 0;
    // The cap of 200 ends the loop if no request ever comes; the check after it then fails instead
    // of the test hanging.
    while (show->EndRequest() == SHOW_MOVIE_END_NONE && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(show->EndRequest(), SHOW_MOVIE_END_OVER);
    // At 60 frames a second 61 frames are just over 1 s. The upper bound leaves three frames of
    // slack.
    EXPECT_GE(frames, 61);
    EXPECT_LE(frames, 64);
    EXPECT_EQ(show->Player().playing, 0);
    EXPECT_EQ(manager->CurrentLevel(), LEVEL_LOGO);
    Frame();  // the next tick closes the player and moves on
    EXPECT_EQ(manager->CurrentLevel(), LEVEL_LOGOS);
    // Puts the level back so that a second advance would show: it would move LEVEL_LOGO on to
    // LEVEL_LOGOS again.
    manager->RequestLevel(LEVEL_LOGO);
    for (int i = 0; i < 5; ++i) {
        Frame();  // acts once
    }
    EXPECT_EQ(manager->CurrentLevel(), LEVEL_LOGO);
}

TEST_F(ShowMovieTest, ASkipNeedsANewPress) {
    // Must come before the entity is created and ticked, since SetUp left no codec installed.
    MovieSetPlatform(&kEndlessPlatform);
    CLevelManager *manager = AtLevel(LEVEL_LOGO);
    ShowMovie *show = Create<ShowMovie>(
        "ShowMovie",
        fwtest::PacketBuilder().Class("ShowMovie").Text(0, "d:\\movies\\long.xmv").Int(1, 1).Int(3, 1).Int(5, 1).End());
    ASSERT_NE(show, nullptr);
    pad->buttons = 0x01;  // held from before the start
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(show->Player().playing, 1);
    EXPECT_EQ(show->EndRequest(), SHOW_MOVIE_END_NONE);
    pad->buttons = 0x02;  // a button outside the skip mask
    Frame();
    pad->buttons = 0;
    Frame();
    EXPECT_EQ(show->EndRequest(), SHOW_MOVIE_END_NONE);
    // The pad was empty on the frame before, so this is a fresh press, unlike the button held from
    // the start.
    pad->buttons = 0x40;
    Frame();
    EXPECT_EQ(show->EndRequest(), SHOW_MOVIE_END_OVER);
    Frame();
    EXPECT_EQ(manager->CurrentLevel(), LEVEL_SHELL);  // to the shell
    EXPECT_EQ(show->Player().playing, 0);
}

TEST_F(ShowMovieTest, HoldingWithoutInputReturnsToTheShellAfter30Seconds) {
    CLevelManager *manager = AtLevel(LEVEL_LOGO);
    ShowMovie *show = Create<ShowMovie>(
        "ShowMovie", fwtest::PacketBuilder().Class("ShowMovie").Text(0, "#").Int(1, 1).Int(4, 1).End());
    ASSERT_NE(show, nullptr);
    // 1200 frames are 20 s, short of the 30 s limit. If the press below did not restart the wait,
    // the second loop would end after about 600 frames instead of 1800.
    for (int i = 0; i < 20 * 60; ++i) {
        Frame();
    }
    pad->buttons = 0x100;  // any button held starts the wait again
    Frame();
    EXPECT_EQ(show->IdleTime(), 0.0f);
    pad->buttons = 0;
    int frames = 0;
    while (show->EndRequest() == SHOW_MOVIE_END_NONE && frames < 40 * 60) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(show->EndRequest(), SHOW_MOVIE_END_IDLE);
    // The tolerance of 3 frames absorbs rounding from adding up sixtieths as floats.
    EXPECT_NEAR(frames, 30 * 60, 3);
    EXPECT_EQ(manager->CurrentLevel(), LEVEL_LOGO);  // the black screen held, no give-up
    Frame();
    // The idle end goes to the shell, not to LEVEL_LOGOS, which a plain advance from LEVEL_LOGO
    // would give.
    EXPECT_EQ(manager->CurrentLevel(), LEVEL_SHELL);
    EXPECT_EQ(show->IdleTime(), 0.0f);
}

class CountingListener : public CGameEventListener {
public:
    // Records the tick number the test loop has reached, so both the count of events and their
    // spacing can be checked.
    void OnGameEvent(const std::uint32_t *, void *) override { ticks.push_back(tick); }
    int tick = 0;
    std::vector<int> ticks;
};

TEST_F(ShowMovieTest, AReminderRepeatsItsEvent) {
    CountingListener listener;
    std::uint32_t remind = 0;
    SubscribeGameEventByName(&listener, &remind, "RemindMe");
    // The interval of 0.5 comes out as 30 s, so it counts in minutes: 0.5 * 60 * 60 = 1800 ticks.
    Reminder *reminder = Create<Reminder>(
        "Reminder", fwtest::PacketBuilder().Class("Reminder").Text(0, "RemindMe").Float(1, 0.5f).End());
    ASSERT_NE(reminder, nullptr);
    // 3700 ticks take in the repeats near 1800 and 3600 but stop well before a third near 5400.
    for (listener.tick = 1; listener.tick <= 3700; ++listener.tick) {
        SendGameEvent(&runTick, nullptr);
    }
    ASSERT_EQ(listener.ticks.size(), 2u);  // every 30 seconds of sixtieths
    EXPECT_NEAR(listener.ticks[0], 1800, 2);
    EXPECT_NEAR(listener.ticks[1] - listener.ticks[0], 1800, 2);
    // The listener is a local, so it has to leave the event's list before it goes out of scope.
    UnsubscribeGameEvent(&listener, &remind);
    delete reminder;
}

} // namespace

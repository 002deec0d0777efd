// The level manager over in-memory level files and a fake clock: the boot
// chain, the permanent data, the loading passes of the game level, the demo
// end and bad requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appshell.h"
#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "resourcelist.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

std::uint32_t fakeNow = 0;
// Every read of the clock moves it on by 5 ms.
std::uint32_t SteppingClock() { return fakeNow += 5; }
// The tick's wait moves on with the readings of the stepping clock alone:
// sleeping for real would only add seconds to the run.
void NoSleep(std::uint32_t) {}

// A level file: one text resource with the file's name as its id, then the
// start of the system.
std::vector<std::uint8_t> LevelFile(const std::string &id) {
    return ChunkBuilder()
        .Chunk(0x716, EmbeddedPayload(id.c_str(), id.c_str(), "TEXT", {'x'}))
        .Text(0x719, "StartSystem")
        .Get();
}

class LevelManagerTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        TickClock = SteppingClock;
        TickSleep = NoSleep;
        fakeNow = 100000;
        FrameworkStartedTest::SetUp();
        rztest::InstallMemoryFiles();
        AppCloseRequested = 0;
    }
    void TearDown() override {
        DeleteLevelManager();
        AppCloseRequested = 0;
        FrameworkStartedTest::TearDown();
        TickClock = GetTimeMs;
        TickSleep = SleepMs;
    }
    void AddFile(const std::string &name) { rztest::Files().files[name] = LevelFile(name); }
    void AddAllFiles() {
        for (const char *n : {"LOGO", "LOGO1", "RZLOGO", "RZLOGO1", "SHELL", "DESERT\\DESERT2"}) {
            AddFile(std::string("LEVELS\\") + n + ".dat");
            AddFile(std::string("LEVELS\\") + n + ".0");
        }
        for (const char *n : {"PERMDATA.DAT", "PERMDAT2.DAT", "PERMDAT3.DAT"}) {
            AddFile(std::string("LEVELS\\") + n);
        }
    }
    // The level files probed since the last call, each read counted once.
    std::vector<std::string> LevelFilesRead() {
        std::vector<std::string> names;
        for (const std::string &n : rztest::Files().probed) {
            if (n.rfind("LEVELS\\", 0) == 0 && (names.empty() || names.back() != n)) {
                names.push_back(n);
            }
        }
        rztest::Files().probed.clear();
        rztest::TakeError();
        return names;
    }
};

TEST_F(LevelManagerTest, BootChainReadsItsFilesInOrderAndThePermanentDataOnce) {
    AddAllFiles();
    CLevelManager *m = GetLevelManager();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->RequestLevel(0));
    const std::uint32_t start = fakeNow;
    int passes = 0;
    while (!(m->CurrentLevel() == LEVEL_SHELL && m->IsLoaded()) && passes < 10) {
        m->Update();
        ++passes;
    }
    const std::uint32_t elapsed = fakeNow - start;
    EXPECT_EQ(passes, 4);  // 0, 1, 3, then the shell
    const std::vector<std::string> expected = {
        "LEVELS\\LOGO.dat",    "LEVELS\\LOGO.0",     "LEVELS\\PERMDATA.DAT", "LEVELS\\PERMDAT2.DAT",
        "LEVELS\\LOGO1.dat",   "LEVELS\\LOGO1.0",    "LEVELS\\RZLOGO.dat",   "LEVELS\\RZLOGO.0",
        "LEVELS\\RZLOGO1.dat", "LEVELS\\RZLOGO1.0",  "LEVELS\\RZLOGO.dat",   "LEVELS\\RZLOGO.0",
        "LEVELS\\RZLOGO1.dat", "LEVELS\\RZLOGO1.0",  "LEVELS\\RZLOGO.dat",   "LEVELS\\RZLOGO.0",
        "LEVELS\\PERMDAT3.DAT", "LEVELS\\RZLOGO1.dat", "LEVELS\\RZLOGO1.0",  "LEVELS\\SHELL.dat",
        "LEVELS\\SHELL.0",
    };
    EXPECT_EQ(LevelFilesRead(), expected);
    // Eight logo showings of 125 × 1000 / 60 = 2083 ms each (plus the last
    // tick of each showing).
    EXPECT_GE(elapsed, 8u * 2083u);
    EXPECT_LT(elapsed, 8u * (2083u + 40u));
    EXPECT_TRUE(m->PermanentDataLoaded());
    // The permanent resources stay locked through level unloads; the shell's
    // are the level's.
    EXPECT_NE(FindResourceById("LEVELS\\PERMDATA.DAT", nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(FindResourceById("LEVELS\\PERMDAT3.DAT", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindResourceById("LEVELS\\LOGO.dat", nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(FindResourceById("LEVELS\\SHELL.dat", nullptr, nullptr, nullptr), nullptr);

    // The boot chain again: no permanent-data file is read twice.
    m->RequestLevel(1);
    m->Update();
    m->Update();
    for (const std::string &n : LevelFilesRead()) {
        EXPECT_EQ(n.find("PERMDAT"), std::string::npos) << n;
    }
}

TEST_F(LevelManagerTest, PermanentDataFilesThatReadAreNotReadAgainBeforeTheLastOne) {
    AddAllFiles();
    rztest::Files().files.erase("LEVELS\\PERMDAT3.DAT");
    CLevelManager *m = GetLevelManager();
    m->RequestLevel(1);
    m->Update();
    m->RequestLevel(1);
    m->Update();
    int reads = 0;
    for (const std::string &n : LevelFilesRead()) {
        reads += n == "LEVELS\\PERMDATA.DAT";
    }
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(m->PermanentDataLoaded());
}

// A level whose part file does not read stays not loaded, its request
// pending: the next pass tries again. The log names the file once.
TEST_F(LevelManagerTest, ALevelWithoutItsPartFileIsNotLoaded) {
    AddFile("LEVELS\\SHELL.dat");  // no part file
    fwtest::LogCapture log;
    CLevelManager *m = GetLevelManager();
    EXPECT_FALSE(m->RequestLevel(LEVEL_SHELL));
    EXPECT_EQ(m->Update(), 0);
    EXPECT_FALSE(m->IsLoaded());
    EXPECT_EQ(LevelFilesRead(), std::vector<std::string>({"LEVELS\\SHELL.dat", "LEVELS\\SHELL.0"}));
    EXPECT_EQ(m->Update(), 0);
    EXPECT_EQ(LevelFilesRead(), std::vector<std::string>({"LEVELS\\SHELL.dat", "LEVELS\\SHELL.0"}));
    EXPECT_EQ(log.Containing("\"LEVELS\\SHELL.0\"").size(), 1u);
    AddFile("LEVELS\\SHELL.0");
    EXPECT_EQ(m->Update(), 1);
    EXPECT_TRUE(m->IsLoaded());
}

TEST_F(LevelManagerTest, TheGameLevelLoadsAfterThreeLoadingPasses) {
    AddFile("LEVELS\\DESERT\\DESERT2.dat");
    AddFile("LEVELS\\DESERT\\DESERT2.0");
    CLevelManager *m = GetLevelManager();
    EXPECT_TRUE(m->RequestLevel(LEVEL_GAME));
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(m->Update(), 0);
        EXPECT_TRUE(m->LoadingScreenActive());
        EXPECT_TRUE(LevelFilesRead().empty());
    }
    EXPECT_EQ(m->Update(), 1);
    EXPECT_FALSE(m->LoadingScreenActive());  // nobody answered for the text style
    EXPECT_EQ(LevelFilesRead(), std::vector<std::string>({"LEVELS\\DESERT\\DESERT2.dat",
                                                          "LEVELS\\DESERT\\DESERT2.0"}));
    // Loaded: nothing is read again.
    EXPECT_EQ(m->Update(), 0);
    EXPECT_TRUE(LevelFilesRead().empty());
    EXPECT_TRUE(m->IsLoaded());
    EXPECT_NE(FindResourceById("LEVELS\\DESERT\\DESERT2.dat", nullptr, nullptr, nullptr), nullptr);
    EXPECT_STREQ(GetLevelTitle(5), "\"What's In The Box?\"");
    EXPECT_EQ(GetLevelTitle(4), nullptr);
    EXPECT_EQ(GetCurrentLevelIndex(), LEVEL_GAME);

    // The shell shows no loading screen.
    AddFile("LEVELS\\SHELL.dat");
    AddFile("LEVELS\\SHELL.0");
    EXPECT_FALSE(m->RequestLevel(LEVEL_SHELL));
    EXPECT_EQ(m->Update(), 1);
    EXPECT_EQ(FindResourceById("LEVELS\\DESERT\\DESERT2.dat", nullptr, nullptr, nullptr), nullptr);
    // Another level loaded: the index is its own.
    EXPECT_EQ(GetCurrentLevelIndex(), LEVEL_SHELL);
}

TEST(LoadingScreenTextTest, Table) {
    struct Case {
        std::int32_t language, dots;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "Loading"},      {1, 1, "Chargement."}, {2, 2, "Laden.."}, {3, 3, "Caricamento..."},
        {4, 0, "Cargando"},     {5, 1, "Loading."},    {-1, 2, "Loading.."},  // other indexes: English
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char text[32];
        LoadingScreenText(cases[i].language, cases[i].dots, text, sizeof text);
        EXPECT_STREQ(text, cases[i].text) << "row " << i;
    }
}

// Answers the HUD's text-style request as the HUD's text widget will.
class TextStyleAnswer : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *data) override {
        const std::uint32_t ready = 1;
        std::memcpy(data, &ready, sizeof ready);
    }
};

TEST_F(LevelManagerTest, TheLoadingScreenRedrawsAndPresentsEveryHalfSecond) {
    TextStyleAnswer answer;
    std::uint32_t textInfo = 0;
    SubscribeGameEventByName(&answer, &textInfo, "iMsgGetTextInfo");
    RzCamera *camera = RzCameraNew();
    ASSERT_NE(camera, nullptr);
    camera->frameBuffer = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_CAMERA);
    MainCamera = camera;
    int window = 0;
    MainWindow = &window;
    CLevelManager *m = GetLevelManager();
    m->ShowLoadingScreen();
    ASSERT_TRUE(m->LoadingScreenActive());
    rztest::FakeDriver &d = rztest::Driver();
    d.stdCalls.clear();
    EXPECT_EQ(LoadingScreenProgress(m), 1);  // too soon: nothing drawn
    EXPECT_TRUE(d.stdCalls.empty());
    fakeNow += 600;
    EXPECT_EQ(LoadingScreenProgress(m), 1);
    EXPECT_EQ(m->LoadingDots(), 1);
    EXPECT_EQ(d.stdCalls, (std::vector<RzInt32>{RZ_STD_CAMERA_CLEAR, RZ_STD_CAMERA_BEGIN_UPDATE,
                                                RZ_STD_CAMERA_END_UPDATE, RZ_STD_RASTER_SHOW}));
    MainWindow = nullptr;
    MainCamera = nullptr;
    RzDeviceRasterDelete(camera->frameBuffer);
    camera->frameBuffer = nullptr;
    RzCameraDelete(camera);
    UnsubscribeGameEvent(&answer, &textInfo);
}

TEST_F(LevelManagerTest, BadRequestsAndMissingFilesEndCleanly) {
    CLevelManager *m = GetLevelManager();
    EXPECT_FALSE(m->RequestLevel(7));
    EXPECT_FALSE(m->RequestLevel(-1));
    EXPECT_EQ(m->CurrentLevel(), LEVEL_NONE);
    EXPECT_EQ(m->Update(), 0);
    // No base file at all: the table's end stops the search, the request is
    // dropped.
    m->RequestLevel(LEVEL_SHELL);
    EXPECT_EQ(m->Update(), 0);
    EXPECT_EQ(LevelFilesRead(), std::vector<std::string>({"LEVELS\\SHELL.dat", "LEVELS\\DESERT\\DESERT2.dat",
                                                          "LEVELS\\LOGO.dat"}));
    EXPECT_EQ(m->Update(), 0);
    EXPECT_TRUE(LevelFilesRead().empty());
    EXPECT_FALSE(m->IsLoaded());
}

TEST_F(LevelManagerTest, TheDemoEndRunsTenSecondsThenAsksToClose) {
    AddAllFiles();
    CLevelManager *m = GetLevelManager();
    m->RequestLevel(LEVEL_DEMO_END);
    const std::uint32_t start = fakeNow;
    m->Update();
    EXPECT_GE(fakeNow - start, 10000u);
    EXPECT_LT(fakeNow - start, 10100u);
    EXPECT_EQ(AppCloseRequested, 1);
    EXPECT_EQ(LevelFilesRead(), std::vector<std::string>({"LEVELS\\RZLOGO.dat", "LEVELS\\RZLOGO.0"}));
    EXPECT_FALSE(m->IsLoaded());
    // A long wait ends as soon as the window closes.
    const std::uint32_t before = fakeNow;
    RunFramesFor(600);
    EXPECT_LT(fakeNow - before, 100u);
}

} // namespace

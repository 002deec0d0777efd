// The menu widget over scripts attached as text resources, on the real tick
// and level manager with a fake pad: what the title and pause menus keep of
// their scripts, a new game through the difficulty page, the pause menu's
// audio page and resume writing the options file, and the faults mended
// (level slots outside the table, the framing word's range, the French
// confirm hint).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "appshell.h"
#include "fwclock.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameoptions.h"
#include "gamesound.h"
#include "heroservices.h"
#include "hudmenu.h"
#include "initialload.h"
#include "hudmenutext.h"
#include "levelmanager.h"
#include "memcard.h"
#include "menutestpad.h"
#include "menupad.h"
#include "message.h"
#include "optionsfile.h"
#include "padinput.h"
#include "pausemenu.h"
#include "resourcelist.h"
#include "savefile.h"

namespace fs = std::filesystem;

namespace {

using menutest::FakePad;
using menutest::SixtiethClock;
using menutest::fakeNow;

const char *const kTitleScript =
    "AE_MENU1DEV -menuID 2 -menuType list\n-label LEVEL 5\n-exit\n-tag 3\n-end\n"
    "AE_MAIN -menuID 3 -menuType list\n"
    "-label NEW GAME\n-exit\n-tag 0\n-label LOAD GAME\n-exit\n-tag 1\n-label OPTIONS\n-exit\n-tag 2\n"
    "-label LEVELS\n-exit\n-tag 3\n-label DEMO END\n-exit\n-tag 4\n-label CHEATS\n-exit\n-tag 28\n-end\n"
    "AE_DIFF -menuID 11 -menuType list\n-label NORMAL\n-exit\n-tag 0\n-label HARD\n-exit\n-tag 32\n-end\n";

const char *const kPauseScript =
    "AE_MENU1DEV -menuID 0 -menuType list\n"
    "-label RESUME\n-exit\n-tag 1\n-label AUDIO\n-exit\n-tag 21\n-label FRAMING\n-slider -5 0 5\n-tag 2\n"
    "-label DEBUG\n-exit\n-tag 27\n-end\n"
    "AE_AUDIO -menuID 7 -menuType list\n-label EFFECTS\n-slider 0 50 100\n-tag 7\n"
    "-label MUSIC\n-slider 0 50 100\n-tag 8\n-end\n";

class HudMenuTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        TickClock = SixtiethClock;
        fakeNow = 100000;
        FrameworkStartedTest::SetUp();
        GameOptions = GameOptionsBuiltIn;
        SavesFiles = SavesSystemFileOps();
        home_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("qg_hudmenu_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        rztest::InstallMemoryFiles();
        const auto level = fwtest::ChunkBuilder().Text(0x719, "StartSystem").Get();
        rztest::Files().files["LEVELS\\SHELL.dat"] = level;
        rztest::Files().files["LEVELS\\DESERT\\DESERT2.dat"] = level;
        rztest::Files().files["LEVELS\\SHELL.0"] = {};
        rztest::Files().files["LEVELS\\DESERT\\DESERT2.0"] = {};
        MenuInputLockFrames = 0;
        OptionsDirty = 0;
        SoundSetMasterGain(1.0f);
        pad_ = new FakePad();
    }
    void TearDown() override {
        delete pad_;
        delete menu_;
        DeleteLevelManager();
        FreeAllResources();
        GameOptions = GameOptionsBuiltIn;
        SoundSetMasterGain(1.0f);
        PlayTimeMs = 0;
        LanguageIndex = 0;
        SetRunningMode();
        fs::current_path(home_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        FrameworkStartedTest::TearDown();
        TickClock = GetTimeMs;
    }
    // The script as the text resource "menu" (id "m") and a "HudMenu"
    // that has it attached.
    HudMenu *Create(const char *script) {
        std::vector<std::uint8_t> text(script, script + std::strlen(script) + 1);
        const std::vector<std::uint8_t> bytes =
            fwtest::ChunkBuilder().Chunk(0x716, fwtest::EmbeddedPayload("menu", "m", "rzID_TEXTFILE", text)).Get();
        EXPECT_TRUE(fwtest::ReadLevelBytes(bytes));
        const auto packet =
            fwtest::PacketBuilder().Class("HudMenu").Class("CSystemCommands").Text(0, "m").End().Bytes();
        const CCommandPacket p(packet.data(), packet.size());
        CCommandHandler *entity = CEntityFactory::Find("HudMenu")(p);
        if (entity) {
            entity->ApplyCommands(p);
        }
        menu_ = static_cast<HudMenu *>(entity);
        return menu_;
    }
    // One paused frame of the menu with the buttons held, then one with
    // none.
    void Press(std::uint16_t buttons) {
        pad_->buttons = buttons;
        TickFrame();
        menu_->Render(nullptr);
        pad_->buttons = 0;
        TickFrame();
        menu_->Render(nullptr);
    }
    void Settle(int frames) {
        for (int i = 0; i < frames; ++i) {
            TickFrame();
            menu_->Render(nullptr);
        }
    }
    // The pause menu paused and its AUDIO page (the second item) open, the
    // select delay passed; the page's id.
    std::uint32_t OpenAudioPage(HudMenu *menu) {
        SetPausedMode();
        Settle(12);
        Press(MENU_BUTTON_DOWN);  // AUDIO
        Settle(12);
        Press(PAD_ACCEPT);
        Settle(12);
        return menu->CurrentPage().menuId;
    }
    // Runs the level manager until the request (if any) is loaded.
    std::int32_t LevelAfterRequests() {
        CLevelManager *levels = GetLevelManager();
        for (int i = 0; i < 8; ++i) {
            levels->Update();
        }
        return levels->CurrentLevel();
    }

    FakePad *pad_ = nullptr;
    HudMenu *menu_ = nullptr;
    fs::path home_;
    fs::path folder_;
};

TEST_F(HudMenuTest, TheTitleMenuDropsItsGameItemsAndEndsInExit) {
    HudMenu *menu = Create(kTitleScript);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->PageCount(), 8);
    EXPECT_FALSE(menu->InGame());
    const MenuPage &main = menu->Page(0);
    EXPECT_EQ(main.menuId, 3u);
    std::vector<int> tags;
    for (int i = 0; i < main.count; ++i) {
        tags.push_back(main.items[i].tag);
    }
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 4, 5}));
    EXPECT_STREQ(main.items[main.count - 1].label, "EXIT");
    EXPECT_EQ(main.items[main.count - 1].type, MENU_ITEM_EXIT);
    EXPECT_EQ(menu->Page(1).menuId, 2u);  // the first section moved on
}

TEST_F(HudMenuTest, ANewGameGoesThroughTheDifficultyPageToTheGameLevel) {
    HudMenu *menu = Create(kTitleScript);
    ASSERT_NE(menu, nullptr);
    PlayTimeMs = 123456;
    CarriedLoadout.CarriedLoadoutValid = 1;  // as a load or a save leaves it
    SetPausedMode();
    Settle(12);                // the select delay passes
    Press(PAD_ACCEPT);         // NEW GAME
    EXPECT_EQ(menu->CurrentPage().menuId, 11u);
    Settle(12);
    Press(MENU_BUTTON_DOWN);   // to HARD
    Settle(12);
    Press(PAD_ACCEPT);
    EXPECT_EQ(GameOptions.hardDifficulty, 1);
    EXPECT_EQ(PlayTimeMs, 0);
    EXPECT_EQ(CarriedLoadout.CarriedLoadoutValid, 0) << "a new game keeps a loadout carried from before";
    EXPECT_EQ(LevelAfterRequests(), LEVEL_GAME);
}

// The title's EXIT asks before it leaves: NO goes back to the main page,
// YES goes to the demo end without a difficulty to choose.
TEST_F(HudMenuTest, LeavingTheDemoAsksYesOrNo) {
    HudMenu *menu = Create(
        "AE_MENU1DEV -menuID 2 -menuType list\n-label LEVEL 5\n-exit\n-tag 3\n-end\n"
        "AE_MAIN -menuID 3 -menuType list\n-label NEW GAME\n-exit\n-tag 0\n-end\n"
        "AE_OPTION -menuID 4 -menuType list\n-label LEAVE THE DEMO\n-confirm NO 0 YES\n-tag 4\n-end\n"
        "AE_DIFF -menuID 11 -menuType list\n-label NORMAL\n-exit\n-tag 0\n-end\n");
    ASSERT_NE(menu, nullptr);
    CLevelManager *levels = GetLevelManager();
    SetPausedMode();
    Settle(12);
    Press(MENU_BUTTON_DOWN);  // EXIT
    Settle(12);
    Press(PAD_ACCEPT);
    ASSERT_EQ(menu->CurrentPage().menuId, 4u);
    Settle(12);
    Press(PAD_ACCEPT);  // NO
    EXPECT_EQ(menu->CurrentPage().menuId, 3u);
    EXPECT_EQ(levels->CurrentLevel(), LEVEL_NONE);
    Settle(12);
    Press(PAD_ACCEPT);  // EXIT again
    ASSERT_EQ(menu->CurrentPage().menuId, 4u);
    Settle(12);
    Press(MENU_BUTTON_RIGHT);  // YES
    Settle(12);
    EXPECT_EQ(levels->CurrentLevel(), LEVEL_NONE) << "the answer alone left";
    Press(PAD_ACCEPT);
    EXPECT_EQ(levels->CurrentLevel(), LEVEL_DEMO_END);
    EXPECT_NE(menu->CurrentPage().menuId, 11u) << "leaving asked for a difficulty";
}

// A slider moves one step a tap, and held it runs on at a pace measured in
// game time: from 100 to 0 within four seconds, with a button or with the
// stick the keyboard's arrows move, at sixty frames a second or twenty.
TEST_F(HudMenuTest, AHeldSliderRunsFromTopToBottomInSeconds) {
    struct Case {
        bool stick;
        std::uint32_t tickMs;
    };
    for (const Case c : {Case{false, 17}, Case{true, 17}, Case{true, 50}}) {
        SCOPED_TRACE(testing::Message() << (c.stick ? "stick" : "button") << " " << c.tickMs << " ms");
        GameOptions = GameOptionsBuiltIn;
        HudMenu *menu = Create(kPauseScript);
        ASSERT_NE(menu, nullptr);
        menu->MirrorOptions();
        ASSERT_EQ(OpenAudioPage(menu), 7u);
        static std::uint32_t step = 17;
        step = c.tickMs;
        TickClock = [] { return fakeNow += step; };
        auto hold = [&](bool down) {
            pad_->buttons = down && !c.stick ? MENU_BUTTON_LEFT : 0;
            pad_->rightStickX = down && c.stick ? 1.0f : 0.0f;
        };
        hold(true);  // one frame: a tap
        Settle(1);
        hold(false);
        Settle(2);
        EXPECT_NEAR(GameOptions.effectsVolume, 0.99f, 1e-4f) << "a tap is one step";
        hold(true);
        Settle(static_cast<int>(4000 / c.tickMs));
        hold(false);
        Settle(1);
        EXPECT_EQ(GameOptions.effectsVolume, 0.0f) << "held four seconds";
        TickClock = SixtiethClock;
        SetRunningMode();
        delete menu_;
        menu_ = nullptr;
        FreeAllResources();
    }
}

// A key pressed while the menu is deaf (the save screen's back, which
// closes the load list) does not act on the menu when it is let go.
TEST_F(HudMenuTest, AKeyPressedWhileTheMenuIsLockedDoesNotActOnItsRelease) {
    HudMenu *menu = Create(kPauseScript);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(OpenAudioPage(menu), 7u);
    MenuInputLockFrames = 2;
    pad_->buttons = PAD_PAUSE;
    Settle(3);
    pad_->buttons = 0;
    Settle(2);
    EXPECT_EQ(menu->CurrentPage().menuId, 7u) << "the release went back";
    Press(PAD_PAUSE);  // pressed and let go on the menu: back
    EXPECT_EQ(menu->CurrentPage().menuId, 0u);
}

TEST_F(HudMenuTest, SlotsOutsideTheTableRequestNothing) {
    for (std::int32_t slot : {-1, 5, 7}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(MenuGoToLevelSlot(slot), 1);
        EXPECT_EQ(LevelAfterRequests(), LEVEL_NONE);
    }
    MenuGoToLevelSlot(2);
    EXPECT_EQ(LevelAfterRequests(), LEVEL_SHELL);
}

TEST_F(HudMenuTest, ThePauseMenuAppliesTheAudioPageAndSavesOnResume) {
    HudMenu *menu = Create(kPauseScript);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->InGame());
    EXPECT_EQ(menu->PageCount(), 6);
    for (int i = 0; i < menu->Page(0).count; ++i) {
        EXPECT_NE(menu->Page(0).items[i].tag, 27);
    }
    menu->MirrorOptions();
    EXPECT_FLOAT_EQ(menu->Page(3).items[0].value, 100.0f);  // the effects volume shown × 100
    EXPECT_EQ(OpenAudioPage(menu), 7u);
    Press(MENU_BUTTON_LEFT);  // effects 100 → 99
    EXPECT_NEAR(GameOptions.effectsVolume, 0.99f, 1e-4f);
    EXPECT_EQ(OptionsDirty, 1);
    Press(PAD_PAUSE);  // back to the main page
    EXPECT_EQ(menu->CurrentPage().menuId, 0u);
    Press(MENU_BUTTON_UP);  // RESUME
    Settle(12);
    Press(PAD_ACCEPT);
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    EXPECT_EQ(OptionsDirty, 0);
    std::uint32_t size = 0;
    void *payload = SaveFileRead("quellg.cfg", &size);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(size, 128u);
    MemFree(payload);
}

// The effects volume scales every sound effect: the slider and the volume
// loaded from the options file both reach the sound layer's master gain.
TEST_F(HudMenuTest, TheEffectsSliderSetsTheMasterGain) {
    HudMenu *menu = Create(kPauseScript);
    ASSERT_NE(menu, nullptr);
    menu->MirrorOptions();
    ASSERT_EQ(OpenAudioPage(menu), 7u);
    Press(MENU_BUTTON_LEFT);  // effects 100 → 99
    EXPECT_NEAR(SoundGetMasterGain(), 0.99f, 1e-4f);
}

TEST_F(HudMenuTest, ASavedEffectsVolumeOfZeroSilencesTheEffects) {
    GameOptions.effectsVolume = 0.0f;
    ASSERT_EQ(GameOptionsSave(), 1);
    GameOptions = GameOptionsBuiltIn;
    GameOptionsLoad();
    ASSERT_EQ(GameOptions.effectsVolume, 0.0f);
    HudMenu *menu = Create(kPauseScript);
    ASSERT_NE(menu, nullptr);
    menu->MirrorOptions();
    EXPECT_EQ(SoundGetMasterGain(), 0.0f);
}

TEST_F(HudMenuTest, TheFramingWordStaysInItsTable) {
    HudMenu *menu = Create(kPauseScript);
    ASSERT_NE(menu, nullptr);
    struct Row {
        float value;
        std::int32_t framing;
    };
    const Row rows[] = {{-3.0f, 0}, {1.0f, 1}, {2.0f, 2}, {5.0f, 2}};
    MenuPage &page = const_cast<MenuPage &>(menu->Page(0));
    for (const Row &r : rows) {
        page.items[2].value = r.value;
        menu->ActivateItem(2, 0.0f);
        EXPECT_EQ(GameOptions.cameraFraming, r.framing) << r.value;
    }
}

TEST(HudMenuTexts, TheConfirmHintNamesTheBackButtonInEveryLanguage) {
    for (std::int32_t language = 0; language < 5; ++language) {
        const std::string hint = MenuConfirmHint(language);
        EXPECT_NE(hint.find("*Q"), std::string::npos) << language;
        EXPECT_EQ(hint.find("*A"), std::string::npos) << language;
    }
}

TEST_F(HudMenuTest, WithoutAScriptTheMenuHasNoPagesAndDrawsNothing) {
    const auto packet = fwtest::PacketBuilder().Class("HudMenu").End().Bytes();
    const CCommandPacket p(packet.data(), packet.size());
    menu_ = static_cast<HudMenu *>(CEntityFactory::Find("HudMenu")(p));
    ASSERT_NE(menu_, nullptr);
    EXPECT_EQ(menu_->PageCount(), 0);
    SetPausedMode();
    Press(PAD_ACCEPT);
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
}

} // namespace

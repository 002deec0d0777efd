// Save games in a folder of their own on the system's files: the save list
// (files of the pattern without case, directories and long names passed
// over, damaged files listed with zeros), free names that never take a file
// the list does not show, the record's byte layout, and the save screen's
// flow over a fake pad: a scripted save, a failed write that leaves the old
// save as it was, the questions' preselected answers and the closing fade.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "initialload.h"
#include "fwclock.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "heardevents.h"
#include "heroservices.h"
#include "hud.h"
#include "levelmanager.h"
#include "memcard.h"
#include "menutestpad.h"
#include "menupad.h"
#include "message.h"
#include "optionsfile.h"
#include "padinput.h"
#include "pausemenu.h"
#include "savefile.h"
#include "savegame.h"

namespace fs = std::filesystem;

namespace {

using menutest::FakePad;
using menutest::SixtiethClock;
using menutest::fakeNow;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get32(const Bytes &b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void SavePut32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A save file built byte by byte: length word 344, play time, level index
// 5, health 0.5, level number 6 and the hard flag at 0x100.
Bytes SaveFileBytes(std::uint32_t playTime, std::uint32_t hard) {
    Bytes b(344, 0);
    SavePut32(b, 0, 344);
    SavePut32(b, 4 + 0x08, playTime);
    SavePut32(b, 4 + 0x0C, 5);
    SavePut32(b, 4 + 0x10, 0x3F000000);  // 0.5f
    SavePut32(b, 4 + 0x14, 6);
    SavePut32(b, 4 + 0x100, hard);
    return b;
}

// A save record of the game level with a loadout of its own: slot s holds
// reserve 10 + s and 20 + s rounds in the clip when it is carried (slots 1
// and 4), the selected weapon 4, grenades 1, 0, 2, 0 of kind 2, health 3.5,
// play time 65,000 ms, hard.
SaveGameRecord LoadoutRecord() {
    SaveGameRecord record = {};
    record.playTimeMs = 65000;
    record.gameLevelIndex = LEVEL_GAME;
    record.health = 3.5f;
    record.levelNumber = LEVEL_GAME + 1;
    for (int i = 0; i < CARRIED_SLOT_COUNT; ++i) {
        const bool carried = i == 1 || i == 4;
        record.slots[i] = {carried ? 10 + i : 0, carried ? 20 + i : 0, carried ? 1 : 0};
    }
    record.selectedWeapon = 4;
    record.grenades[0] = 1;
    record.grenades[2] = 2;
    record.grenadeType = 2;
    record.options = GameOptionsBuiltIn;
    record.options.hardDifficulty = 1;
    return record;
}

// The record as a whole save file (length word first).
Bytes RecordFile(const SaveGameRecord &record) {
    Bytes b(4 + SAVE_GAME_RECORD_SIZE, 0);
    SavePut32(b, 0, 4 + SAVE_GAME_RECORD_SIZE);
    SaveGameEncode(record, b.data() + 4);
    return b;
}

class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavesFiles = SavesSystemFileOps();
        home_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("qg_savegame_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Saves");
        fs::current_path(folder_);
    }
    void TearDown() override {
        SaveGameListRelease();
        SavesFiles = SavesSystemFileOps();
        fs::current_path(home_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    static void WriteFile(const std::string &name, const Bytes &bytes) {
        std::ofstream out(fs::path("Saves") / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes ReadFile(const std::string &name) {
        std::ifstream in(fs::path("Saves") / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string FreeName() {
        char name[SAVE_GAME_NAME_SIZE];
        return SaveGameFindFreeName(name, "qg") ? name : "";
    }
    static const SaveGameListEntry *Listed(const char *name) {
        const std::int32_t i = SaveGameFindByName(name);
        return i < 0 ? nullptr : &SaveList[i];
    }

    fs::path home_;
    fs::path folder_;
};

TEST_F(SaveFolderTest, TheListTakesSaveFilesOnlyAndDamagedOnesWithZeros) {
    WriteFile("qg1.sav", SaveFileBytes(90061000, 1));
    Bytes damaged(131, 0x5A);  // a length word that matches and a 127-byte payload
    SavePut32(damaged, 0, 131);
    WriteFile("qg2.sav", damaged);
    WriteFile("other.sav", SaveFileBytes(1, 1));
    WriteFile(std::string("qg") + std::string(60, '9') + ".sav", SaveFileBytes(1, 1));  // 66 characters
    fs::create_directories("Saves/qg5.sav");
    SaveGameListBuild();
    ASSERT_EQ(SaveListCount, 2);
    const SaveGameListEntry *good = Listed("qg1.sav");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->playTimeMs, 90061000);
    EXPECT_EQ(good->gameLevelIndex, 5);
    EXPECT_FLOAT_EQ(good->health, 0.5f);
    EXPECT_EQ(good->levelNumber, 6);
    EXPECT_EQ(good->hardFlag, 1);
    const SaveGameListEntry *bad = Listed("qg2.sav");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->playTimeMs, 0);
    EXPECT_EQ(bad->levelNumber, 0);
    EXPECT_EQ(bad->hardFlag, 0);
    char time[16];
    FormatPlayTime(good->playTimeMs, time, sizeof time);
    EXPECT_STREQ(time, "01:01:01");  // the day is dropped
    FormatPlayTime(bad->playTimeMs, time, sizeof time);
    EXPECT_STREQ(time, "00:00:00");
}

TEST_F(SaveFolderTest, AnEmptyFolderGivesAnEmptyListAndTheFirstName) {
    SaveList = nullptr;
    SaveListCount = 3;  // a stale count must not survive an empty folder
    SaveGameListBuild();
    EXPECT_EQ(SaveListCount, 0);
    EXPECT_EQ(SaveList, nullptr);
    EXPECT_EQ(SaveGameFindByName("qg1.sav"), -1);
    EXPECT_EQ(FreeName(), "qg1.sav");
}

TEST_F(SaveFolderTest, AFreeNameNeverTakesAFileOfTheFolder) {
    struct Row {
        std::vector<std::string> files;
        std::vector<std::string> afterTheList;  // made once the list was built
        const char *free;
    };
    const Row rows[] = {
        /* 0 */ {{"qg1.sav", "qg3.sav"}, {}, "qg2.sav"},
        /* 1 */ {{"qg1.sav", "QG2.SAV"}, {}, "qg3.sav"},
        /* 2 */ {{"qg1.sav"}, {"qg2.sav"}, "qg3.sav"},
        /* 3 */ {{"qg1.sav", "qg2.sav", "qg3.sav", "qg4.sav", "qg5.sav", "qg6.sav", "qg7.sav", "qg8.sav",
                  "qg9.sav", "qg10.sav"},
                 {},
                 ""},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        fs::remove_all("Saves");
        fs::create_directories("Saves");
        for (const std::string &f : rows[i].files) {
            WriteFile(f, SaveFileBytes(1, 0));
        }
        SaveGameListBuild();
        for (const std::string &f : rows[i].afterTheList) {
            WriteFile(f, SaveFileBytes(1, 0));
        }
        EXPECT_EQ(FreeName(), rows[i].free);
    }
}

TEST_F(SaveFolderTest, TheListSurvivesRunningOutOfMemory) {
    WriteFile("qg1.sav", SaveFileBytes(5, 0));
    WriteFile("qg2.sav", SaveFileBytes(6, 0));
    const int runs = fwtest::OutOfMemorySweep([] {
        SaveGameListBuild();
        const bool complete = SaveListCount == 2 && SaveList[0].playTimeMs + SaveList[1].playTimeMs == 11;
        // A failed run has an empty list or entries of zero headers, never
        // a count without a list.
        EXPECT_TRUE(SaveListCount == 0 ? SaveList == nullptr : SaveList != nullptr);
        SaveGameListRelease();
        return complete;
    });
    EXPECT_GT(runs, 1);
}

TEST_F(SaveFolderTest, ASaveReadBackBecomesTheCarriedLoadoutPlayTimeAndDifficulty) {
    InitialLoadResetCarried();
    GameOptions.hardDifficulty = 0;
    const SaveGameRecord record = LoadoutRecord();
    WriteFile("qg2.sav", RecordFile(record));
    std::int32_t level = -1;
    ASSERT_EQ(SaveGameLoad("qg2.sav", &level), 1);
    EXPECT_EQ(level, LEVEL_GAME);
    const CarriedLoadoutRecord &carried = CarriedLoadout;
    EXPECT_EQ(carried.CarriedLoadoutValid, 1);
    EXPECT_EQ(carried.CarriedWeaponSlot, 4);
    EXPECT_FLOAT_EQ(carried.CarriedHealth, 3.5f);
    for (int i = 0; i < CARRIED_SLOT_COUNT; ++i) {
        EXPECT_EQ(carried.CarriedSlots[i].reserve, record.slots[i].reserve) << i;
        EXPECT_EQ(carried.CarriedSlots[i].clipRounds, record.slots[i].clipRounds) << i;
        EXPECT_EQ(carried.CarriedSlots[i].carried, record.slots[i].carried) << i;
    }
    EXPECT_EQ(carried.CarriedGrenades[2], 2);
    EXPECT_EQ(carried.CarriedGrenadeType, 2);
    EXPECT_EQ(PlayTimeMs, 65000);
    EXPECT_EQ(GameOptions.hardDifficulty, 1);
    InitialLoadResetCarried();
    GameOptions = GameOptionsBuiltIn;
    PlayTimeMs = 0;
}

TEST_F(SaveFolderTest, ASaveThatCannotBeReadBackLeavesTheGameAsItWas) {
    struct Case {
        const char *what;
        Bytes file;  // empty: no file
    };
    SaveGameRecord shell = LoadoutRecord();
    shell.levelNumber = LEVEL_SHELL + 1;
    SaveGameRecord demoEnd = LoadoutRecord();
    demoEnd.levelNumber = LEVEL_DEMO_END + 1;
    SaveGameRecord outside = LoadoutRecord();
    outside.levelNumber = 0;
    SaveGameRecord slot = LoadoutRecord();
    slot.selectedWeapon = CARRIED_SLOT_COUNT;
    const auto withHealth = [](float health) {
        SaveGameRecord record = LoadoutRecord();
        record.health = health;
        return RecordFile(record);
    };
    Bytes cut = RecordFile(LoadoutRecord());
    cut.resize(100);
    SavePut32(cut, 0, 100);
    const Case cases[] = {
        {"no file", {}},
        {"a payload that is not a record", cut},
        {"the shell's level", RecordFile(shell)},
        {"the demo end's level", RecordFile(demoEnd)},
        {"no level", RecordFile(outside)},
        {"a weapon slot outside 0-10", RecordFile(slot)},
        {"health NaN", withHealth(std::numeric_limits<float>::quiet_NaN())},
        {"health infinite", withHealth(std::numeric_limits<float>::infinity())},
        {"no health", withHealth(0.0f)},
        {"health below zero", withHealth(-2.0f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(fs::path("Saves") / "qg1.sav");
        if (!c.file.empty()) {
            WriteFile("qg1.sav", c.file);
        }
        InitialLoadResetCarried();
        PlayTimeMs = 1234;
        std::int32_t level = -1;
        EXPECT_EQ(SaveGameLoad("qg1.sav", &level), 0);
        EXPECT_EQ(level, -1);
        EXPECT_EQ(CarriedLoadout.CarriedLoadoutValid, 0);
        EXPECT_EQ(PlayTimeMs, 1234);
        // The refused file stays as it was on disk.
        if (!c.file.empty()) {
            EXPECT_EQ(ReadFile("qg1.sav"), c.file);
        }
    }
    EXPECT_EQ(SaveGameLoad(nullptr, nullptr), 0);
    EXPECT_EQ(SaveGameLoad("", nullptr), 0);
    PlayTimeMs = 0;
}

TEST(SaveGameRecordTest, TheRecordIsWrittenFieldByField) {
    SaveGameRecord record = {};
    record.playTimeMs = 0x01020304;
    record.gameLevelIndex = 5;
    record.health = 1.0f;
    record.levelNumber = 6;
    for (int i = 0; i < CARRIED_SLOT_COUNT; ++i) {
        record.slots[i] = {100 + i, 200 + i, 1};
    }
    record.selectedWeapon = 7;
    for (int i = 0; i < CARRIED_GRENADE_KINDS; ++i) {
        record.grenades[i] = 10 + i;
    }
    record.grenadeType = 3;
    record.options = GameOptionsBuiltIn;
    record.options.hardDifficulty = 1;
    Bytes out(SAVE_GAME_RECORD_SIZE, 0xEE);
    SaveGameEncode(record, out.data());
    struct Field {
        std::size_t at;
        std::uint32_t value;
    };
    const Field fields[] = {
        {0x00, 0}, {0x04, 0}, {0x08, 0x01020304}, {0x0C, 5}, {0x10, 0x3F800000}, {0x14, 6},
        {0x18, 100}, {0x1C, 200}, {0x20, 1}, {0x18 + 12 * 10, 110}, {0x9C, 0}, {0xA4, 0}, {0xA8, 7},
        {0xAC, 10}, {0xB8, 13}, {0xBC, 3}, {0xC0 + 0x10, 0x3F800000}, {0x100, 1}, {0x140, 0}, {0x150, 0},
    };
    for (const Field &f : fields) {
        EXPECT_EQ(Get32(out, f.at), f.value) << std::hex << f.at;
    }
}

TEST(SaveGameRecordTest, EveryByteOfThePayloadIsPinnedAndReadsBackAsTheRecord) {
    SaveGameRecord record = {};
    record.playTimeMs = 0x11223344;
    record.gameLevelIndex = 5;
    record.health = 0.5f;
    record.levelNumber = 6;
    for (int i = 0; i < CARRIED_SLOT_COUNT; ++i) {
        record.slots[i] = {0x100 + i, 0x200 + i, i % 2};
    }
    record.selectedWeapon = 7;
    for (int i = 0; i < CARRIED_GRENADE_KINDS; ++i) {
        record.grenades[i] = 0x30 + i;
    }
    record.grenadeType = 2;
    record.options = GameOptionsBuiltIn;
    record.options.hardDifficulty = 1;
    record.options.effectsVolume = 0.25f;
    Bytes out(SAVE_GAME_RECORD_SIZE, 0xEE);
    SaveGameEncode(record, out.data());

    // Word by word up to the options block.
    const std::uint32_t head[] = {
        0, 0,                                          // reserved
        0x11223344, 5, 0x3F000000, 6,                  // play time, game level, health 0.5, level number
        0x100, 0x200, 0, 0x101, 0x201, 1,              // weapon slots 0 and 1: reserve, clip, carried
        0x102, 0x202, 0, 0x103, 0x203, 1,              //
        0x104, 0x204, 0, 0x105, 0x205, 1,              //
        0x106, 0x206, 0, 0x107, 0x207, 1,              //
        0x108, 0x208, 0, 0x109, 0x209, 1,              //
        0x10A, 0x20A, 0,                               // weapon slot 10
        0, 0, 0,                                       // reserved
        7, 0x30, 0x31, 0x32, 0x33, 2,                  // selected weapon, grenade counts, grenade type
    };
    static_assert(sizeof head == 0xC0, "the words before the options block");
    for (std::size_t i = 0; i < sizeof head / sizeof head[0]; ++i) {
        EXPECT_EQ(Get32(out, 4 * i), head[i]) << std::hex << 4 * i;
    }
    // The options block as the options file has it, its hard flag at 0x100.
    Bytes options(OPTIONS_FILE_PAYLOAD);
    GameOptionsEncode(record.options, options.data());
    EXPECT_EQ(Bytes(out.begin() + 0xC0, out.begin() + 0x140), options);
    EXPECT_EQ(Get32(out, 0x100), 1u);
    EXPECT_EQ(Bytes(out.begin() + 0x140, out.end()), Bytes(20, 0));  // reserved

    SaveGameRecord back;
    std::memset(&back, 0xCD, sizeof back);
    SaveGameDecode(out.data(), &back);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
}

// The save screen on the real tick.
class SaveScreenTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        TickClock = SixtiethClock;
        fakeNow = 100000;
        FrameworkStartedTest::SetUp();
        SavesFiles = SavesSystemFileOps();
        home_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("qg_savescreen_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Saves");
        fs::current_path(folder_);
        SaveCurrentName[0] = '\0';
        MenuInputLockFrames = 0;
        pad_ = new FakePad();
        SetRunningMode();
    }
    void TearDown() override {
        delete pad_;
        delete MemCardInstance();
        SaveGameListRelease();
        DeleteLevelManager();
        SavesFiles = SavesSystemFileOps();
        MemCardAskOnPause = 1;
        MenuInputLockFrames = 0;
        PauseMenuAllow();
        PlayTimeMs = 0;
        fs::current_path(home_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        FrameworkStartedTest::TearDown();
        TickClock = GetTimeMs;
    }
    // A "memCard" sent the level data's save commands.
    memCard *CreateSaving() {
        const auto bytes = fwtest::PacketBuilder().Class("memCard").Int(0, 1).Int(2, 1).End().Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        CEntityFactory::Create("memCard", packet);
        return MemCardInstance();
    }
    // A "memCard" at rest, answering the save event when one is named.
    memCard *CreateResting(const char *saveEvent = nullptr) {
        fwtest::PacketBuilder builder;
        builder.Class("memCard").Int(0, 0);
        if (saveEvent) {
            builder.Text(4, saveEvent);
        }
        const auto bytes = builder.End().Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        CEntityFactory::Create("memCard", packet);
        return MemCardInstance();
    }
    // One tick with the buttons held, then one with none (a press).
    void Press(std::uint16_t buttons) {
        pad_->buttons = buttons;
        TickFrame();
        pad_->buttons = 0;
        TickFrame();
    }
    static bool Shows(const memCard *card, const char *text) { return std::strstr(card->Text(), text) != nullptr; }
    // A plain HUD widget, shown or hidden by its packet.
    static std::unique_ptr<Hud> Widget(bool visible) {
        const auto bytes = fwtest::PacketBuilder().Class("Hud").Int(HUD_VISIBLE, visible ? 1 : 0).End().Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        return std::unique_ptr<Hud>(static_cast<Hud *>(CEntityFactory::Create("Hud", packet)));
    }
    static Bytes ReadFile(const std::string &name) {
        std::ifstream in(fs::path("Saves") / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    FakePad *pad_ = nullptr;
    fs::path home_;
    fs::path folder_;
};

TEST_F(SaveScreenTest, ANewSlotSaveWrites344BytesAndThePanelFadesToOpaque) {
    PlayTimeMs = 4321;
    const std::unique_ptr<Hud> shown = Widget(true), hidden = Widget(false);
    ASSERT_TRUE(shown && hidden);
    fwtest::EventCounter sceneOff("iMsgScreenEfxRenderOff");
    memCard *card = CreateSaving();
    ASSERT_NE(card, nullptr);
    TickFrame();  // start
    // The HUD hides under the screen; the scene behind the panel is drawn.
    EXPECT_FALSE(shown->IsVisible());
    EXPECT_EQ(sceneOff.count, 0) << "the scene went off behind the see-through panel";
    TickFrame();  // the list: empty, so the cursor is on the new slot
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_CHOOSE);
    EXPECT_EQ(MenuInputLockFrames, 300);
    Press(PAD_ACCEPT);
    TickFrame();  // the write
    const Bytes written = ReadFile("qg1.sav");
    ASSERT_EQ(written.size(), 344u);
    EXPECT_EQ(Get32(written, 0), 344u);
    EXPECT_EQ(Get32(written, 4 + 0x08), 4321u);
    EXPECT_EQ(std::string(SaveCurrentName), "qg1.sav");
    // Done: the panel goes from 175 to opaque over 2 s, then the widget
    // rests.
    TickFrame();
    EXPECT_EQ(card->State(), MEMCARD_FADE);
    EXPECT_EQ(card->PanelAlpha(), 175);
    for (int i = 0; i < 60; ++i) {
        TickFrame();
    }
    EXPECT_NEAR(card->PanelAlpha(), 215, 1);
    for (int i = 0; i < 61; ++i) {
        TickFrame();
    }
    EXPECT_EQ(card->State(), MEMCARD_IDLE);
    EXPECT_EQ(card->PanelAlpha(), 255);
    EXPECT_FALSE(MemCardIsActive());
    // It ends on black, the scene and the HUD off; the next "on" (the next
    // level's start) brings the HUD back as it was before the save.
    EXPECT_EQ(sceneOff.count, 1);
    EXPECT_FALSE(shown->IsVisible());
    std::uint32_t on = 0;
    SendGameEvent(GameEventIdFromName(&on, "iMsgScreenEfxRenderOn"), nullptr);
    EXPECT_TRUE(shown->IsVisible()) << "the save left the HUD hidden";
    EXPECT_FALSE(hidden->IsVisible());
}

TEST_F(SaveScreenTest, AFailedWriteOverASaveSaysSoAndLeavesItAsItWas) {
    const Bytes old = SaveFileBytes(777, 0);
    {
        std::ofstream out("Saves/qg1.sav", std::ios::binary);
        out.write(reinterpret_cast<const char *>(old.data()), static_cast<std::streamsize>(old.size()));
    }
    memCard *card = CreateSaving();
    ASSERT_NE(card, nullptr);
    TickFrame();
    TickFrame();
    EXPECT_EQ(SaveFlow.cursor, 0);  // the old save
    // Back asks whether to go on without saving, YES preselected; NO
    // returns to the slots.
    Press(PAD_PAUSE);
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_LEAVE);
    EXPECT_EQ(SaveFlow.answer, SAVE_ANSWER_YES);
    Press(MENU_BUTTON_DOWN);
    Press(PAD_ACCEPT);
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_CHOOSE);
    // The old slot asks to overwrite with NO preselected.
    Press(PAD_ACCEPT);
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_OVERWRITE);
    EXPECT_EQ(SaveFlow.answer, SAVE_ANSWER_NO);
    Press(MENU_BUTTON_UP);
    SavesFiles.write = [](void *, const void *, std::size_t count) { return count / 2; };
    Press(PAD_ACCEPT);
    card->FlushText();
    TickFrame();
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_FAILURE);
    EXPECT_TRUE(Shows(card, "UNABLE TO SAVE GAME.")) << card->Text();
    EXPECT_TRUE(Shows(card, "PRESS *D TO CONTINUE."));
    EXPECT_EQ(ReadFile("qg1.sav"), old);
    // With one save listed, continuing ends the flow without a save.
    Press(PAD_ACCEPT);
    TickFrame();
    EXPECT_EQ(card->State(), MEMCARD_FADE);
    EXPECT_EQ(ReadFile("qg1.sav"), old);
}

TEST_F(SaveScreenTest, TheFirstPauseGoesThroughTheAskStateToPausedMode) {
    memCard *card = CreateSaving();
    ASSERT_NE(card, nullptr);
    MemCardOpen();
    TickFrame();
    EXPECT_FALSE(IsPauseMenuAllowed());
    EXPECT_EQ(MemCardAskOnPause, 0);
    TickFrame();
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    TickFrame();
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    EXPECT_TRUE(IsPauseMenuAllowed());
    EXPECT_EQ(card->State(), MEMCARD_IDLE);
}

TEST_F(SaveScreenTest, ColoursLiftZeroBytesAndTextsThatOverflowAreDropped) {
    memCard *card = CreateSaving();
    ASSERT_NE(card, nullptr);
    card->AddColour(0, 10, 0, 0);
    const std::string colour = card->Text();
    EXPECT_EQ(colour, std::string("\x11\x01\x0A\x01\x01", 5));
    std::string line(200, 'A');
    for (int i = 0; i < 10; ++i) {
        card->Print(0.5f, 0.5f, line.c_str());
    }
    EXPECT_LT(std::strlen(card->Text()), static_cast<std::size_t>(MEMCARD_TEXT_SIZE));
}

TEST_F(SaveScreenTest, TheTitlesLoadListsTheSavesAndTheChosenOneStartsItsLevelWithItsLoadout) {
    InitialLoadResetCarried();
    {
        std::ofstream out("Saves/qg1.sav", std::ios::binary);
        const Bytes file = RecordFile(LoadoutRecord());
        out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    memCard *card = CreateResting();
    ASSERT_NE(card, nullptr);
    SetPausedMode();
    MemCardOpenLoad();
    TickFrame();  // start
    TickFrame();  // the list
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_CHOOSE);
    card->FlushText();
    TickFrame();
    EXPECT_TRUE(Shows(card, "PRESS *D TO LOAD.")) << card->Text();
    EXPECT_TRUE(Shows(card, "(qg1.sav)"));
    // The save was made on the game level (level number = index + 1): its
    // title is the game level's, not the demo end's.
    EXPECT_TRUE(Shows(card, GetLevelTitle(LEVEL_GAME))) << card->Text();
    EXPECT_FALSE(Shows(card, GetLevelTitle(LEVEL_DEMO_END)));
    EXPECT_FALSE(Shows(card, "NEW GAME")) << "a load offers no new slot";
    EXPECT_FALSE(Shows(card, "WARNING")) << "a load overwrites nothing";
    EXPECT_EQ(MenuInputLockFrames, 300) << "the menu shows through the list";
    EXPECT_EQ(CarriedLoadout.CarriedLoadoutValid, 0) << "nothing is read before a choice";
    Press(PAD_ACCEPT);
    EXPECT_FALSE(MemCardIsActive());
    EXPECT_EQ(card->State(), MEMCARD_IDLE);
    EXPECT_EQ(CarriedLoadout.CarriedLoadoutValid, 1);
    EXPECT_EQ(CarriedLoadout.CarriedWeaponSlot, 4);
    EXPECT_EQ(CarriedLoadout.CarriedSlots[4].reserve, 14);
    EXPECT_EQ(PlayTimeMs, 65000);
    CLevelManager *levels = GetLevelManager();
    for (int i = 0; i < 8; ++i) {
        levels->Update();
    }
    EXPECT_EQ(levels->CurrentLevel(), LEVEL_GAME);
    InitialLoadResetCarried();
    GameOptions = GameOptionsBuiltIn;
}

TEST_F(SaveScreenTest, TheTitlesLoadReturnsToTheMenuWithoutSavesOnBackAndAfterADamagedSave) {
    memCard *card = CreateResting();
    ASSERT_NE(card, nullptr);
    SetPausedMode();
    // No save: the screen says so over the hidden HUD until select, or back,
    // returns to the menu.
    fwtest::EventCounter hudOff("iMsgScreenEfxRenderOff");
    fwtest::EventCounter hudOn("iMsgScreenEfxRenderOn");
    for (const std::uint16_t leave : {PAD_ACCEPT, PAD_PAUSE}) {
        SCOPED_TRACE(leave);
        MemCardOpenLoad();
        TickFrame();
        card->FlushText();
        TickFrame();
        TickFrame();
        EXPECT_TRUE(Shows(card, "NO SAVED GAMES.")) << card->Text();
        EXPECT_TRUE(MemCardIsActive()) << "the screen went before it was read";
        EXPECT_FALSE(IsPauseMenuAllowed());
        EXPECT_EQ(MenuInputLockFrames, 300) << "the menu shows through the screen";
        Press(leave);
        EXPECT_FALSE(MemCardIsActive());
        EXPECT_TRUE(IsPauseMenuAllowed());
        EXPECT_EQ(MenuInputLockFrames, 2);
    }
    EXPECT_EQ(hudOff.count, 2);
    EXPECT_EQ(hudOn.count, 2) << "the HUD stayed hidden after the screen";
    // A damaged save says so, then the choice comes again; back leaves.
    {
        std::ofstream out("Saves/qg1.sav", std::ios::binary);
        const Bytes file = SaveFileBytes(5, 0);
        out.write(reinterpret_cast<const char *>(file.data()), 100);
    }
    MemCardOpenLoad();
    TickFrame();
    TickFrame();
    ASSERT_EQ(SaveFlow.step, SAVE_FLOW_CHOOSE);
    Press(PAD_ACCEPT);
    card->FlushText();
    TickFrame();
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_FAILURE);
    EXPECT_TRUE(Shows(card, "UNABLE TO LOAD GAME.")) << card->Text();
    EXPECT_TRUE(MemCardIsActive());
    Press(PAD_ACCEPT);
    EXPECT_EQ(SaveFlow.step, SAVE_FLOW_CHOOSE);
    Press(PAD_PAUSE);
    EXPECT_FALSE(MemCardIsActive());
    EXPECT_EQ(CarriedLoadout.CarriedLoadoutValid, 0);
}

TEST_F(SaveScreenTest, TheSavePointsEventPausesPlayForASaveAndPlayGoesOnAfterTheFade) {
    memCard *card = CreateResting("iMsgSavePoint");
    ASSERT_NE(card, nullptr);
    // While play may not pause (a dying hero, the level's end) the save
    // point does nothing.
    PauseMenuDisallow();
    std::uint32_t savePoint = 0;
    SendGameEvent(GameEventIdFromName(&savePoint, "iMsgSavePoint"), nullptr);
    EXPECT_FALSE(MemCardIsActive());
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    PauseMenuAllow();
    // The HUD is hidden under the screen and shown again after it, as it
    // was; the scene stays drawn behind the see-through panel throughout.
    const std::unique_ptr<Hud> shown = Widget(true), hidden = Widget(false);
    ASSERT_TRUE(shown && hidden);
    fwtest::EventCounter sceneOff("iMsgScreenEfxRenderOff");
    fwtest::EventCounter hudOff("iMsgHideHud");
    fwtest::EventCounter hudOn("iMsgShowHud");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, "iMsgSavePoint"), nullptr);
        EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
        EXPECT_TRUE(MemCardIsActive());
        EXPECT_FALSE(IsPauseMenuAllowed());
        EXPECT_EQ(card->PanelAlpha(), 175);
        // A second event while the screen is up changes nothing.
        SendGameEvent(&id, nullptr);
        TickFrame();
        TickFrame();
        ASSERT_EQ(SaveFlow.step, SAVE_FLOW_CHOOSE);
        EXPECT_FALSE(shown->IsVisible()) << "the HUD draws over the save screen";
        Press(round == 0 ? PAD_ACCEPT : PAD_PAUSE);  // a new slot; then leave without saving
        if (round == 1) {
            Press(PAD_ACCEPT);  // YES
        }
        TickFrame();
        EXPECT_EQ(card->State(), MEMCARD_FADE);
        for (int i = 0; i < 125 && card->State() == MEMCARD_FADE; ++i) {
            TickFrame();
        }
        EXPECT_EQ(card->State(), MEMCARD_IDLE);
        EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
        EXPECT_TRUE(IsPauseMenuAllowed());
        EXPECT_TRUE(shown->IsVisible()) << "a save in play left the HUD hidden";
        EXPECT_FALSE(hidden->IsVisible());
    }
    EXPECT_EQ(ReadFile("qg1.sav").size(), 344u);
    EXPECT_EQ(hudOff.count, 2);
    EXPECT_EQ(hudOn.count, 2);
    EXPECT_EQ(sceneOff.count, 0) << "the scene went off behind the see-through panel";
}

} // namespace

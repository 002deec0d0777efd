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
#include <string>
#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "heroservices.h"
#include "levelmanager.h"
#include "memcard.h"
#include "menutestpad.h"
#include "menupad.h"
#include "message.h"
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

void Put32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A save file built byte by byte: length word 344, play time, level index
// 5, health 0.5, level number 6 and the hard flag at 0x100.
Bytes SaveFileBytes(std::uint32_t playTime, std::uint32_t hard) {
    Bytes b(344, 0);
    Put32(b, 0, 344);
    Put32(b, 4 + 0x08, playTime);
    Put32(b, 4 + 0x0C, 5);
    Put32(b, 4 + 0x10, 0x3F000000);  // 0.5f
    Put32(b, 4 + 0x14, 6);
    Put32(b, 4 + 0x100, hard);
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
    Put32(damaged, 0, 131);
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
        CCommandHandler *entity = CEntityFactory::Find("memCard")(packet);
        if (entity) {
            entity->ApplyCommands(packet);
        }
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
    memCard *card = CreateSaving();
    ASSERT_NE(card, nullptr);
    TickFrame();  // start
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

} // namespace

// "UserPreference" and the options reset: the button codes a level chooses,
// the flags its commands clear, once per construction, and what a reset and
// a load keep.
#include <gtest/gtest.h>

#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "gameoptions.h"
#include "optionsfile.h"
#include "userpreference.h"

namespace {

// Each test runs on the global option blocks themselves, so both are set back to the built-in
// values before and after it. Without that, a button code or flag written by one test would decide
// the next one.
class UserPreferenceTest : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore() {
        GameOptions = GameOptionsBuiltIn;
        GameOptionsDefaults = GameOptionsBuiltIn;
    }
    static std::vector<std::uint8_t> Packet(const std::vector<std::pair<std::uint32_t, std::int32_t>> &commands) {
        fwtest::PacketBuilder b;
        b.Class("UserPreference");
        for (const auto &c : commands) {
            b.Int(c.first, c.second);
        }
        return b.End().Bytes();
    }
    // Builds the entity the way a level section does: the factory found by class name first, then
    // the same packet's commands. The packet is gone on return, while the entity passes to the
    // caller, who deletes it.
    static CCommandHandler *Create(const std::vector<std::uint8_t> &bytes) {
        const CCommandPacket packet(bytes.data(), bytes.size());
        CCommandHandler *entity = CEntityFactory::Find("UserPreference")(packet);
        if (entity) {
            entity->ApplyCommands(packet);
        }
        return entity;
    }
};

TEST_F(UserPreferenceTest, CommandsPickButtonCodesAndClearFlagsOnce) {
    GameOptions.unlimitedAmmunition = GameOptionsDefaults.unlimitedAmmunition = 1;
    GameOptions.endPointReport = GameOptionsDefaults.endPointReport = 1;
    GameOptions.pickupFlag = GameOptionsDefaults.pickupFlag = 1;
    // Value → code for every table entry and beyond, one command each.
    struct Row {
        std::uint32_t command;
        std::int32_t value;
        std::uint16_t code;
    };
    const Row rows[] = {
        /* 0 */ {16, 1, 0x0040},  {17, 2, 0x0080},  {18, 12, 0x0800}, {19, 14, 0x0010}, {20, 3, 0x0001},
        /* 5 */ {21, 4, 0x0002},  {22, 5, 0x0004},  {23, 6, 0x0008},  {24, 10, 0x8000}, {25, 9, 0x4000},
        /* 10 */ {26, 7, 0x1000}, {27, 8, 0x2000},  {28, 16, 0x0200},
    };
    // Commands 3 and 29 have no expectation below; they travel with the rows, whose codes must
    // come out right all the same.
    std::vector<std::pair<std::uint32_t, std::int32_t>> commands = {{0, 0}, {1, 0}, {3, 9}, {29, 1}};
    for (const Row &r : rows) {
        commands.push_back({r.command, r.value});
    }
    CCommandHandler *entity = Create(Packet(commands));
    ASSERT_NE(entity, nullptr);
    // Row i holds command 16 + i, so command 20 with value 3 must put 0x0001 in buttonCodes[4], in
    // the live block and in the defaults.
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_EQ(GameOptions.buttonCodes[i], rows[i].code) << i;
        EXPECT_EQ(GameOptionsDefaults.buttonCodes[i], rows[i].code) << i;
    }
    EXPECT_EQ(GameOptions.unlimitedAmmunition, 0);  // command 0
    EXPECT_EQ(GameOptions.endPointReport, 0);       // command 1
    EXPECT_EQ(GameOptions.pickupFlag, 1);           // command 2 was not sent
    EXPECT_EQ(GameOptions.userPreferenceApplied, 1);

    // The same packet with other values, sent again: nothing changes.
    const std::vector<std::uint8_t> again = Packet({{16, 5}, {2, 0}});
    // Had the commands run again, value 5 would turn buttonCodes[0] into 0x0004 and command 2
    // would clear pickupFlag.
    entity->ApplyCommands(CCommandPacket(again.data(), again.size()));
    EXPECT_EQ(GameOptions.buttonCodes[0], 0x0040);
    EXPECT_EQ(GameOptions.pickupFlag, 1);
    delete entity;
}

TEST_F(UserPreferenceTest, ValuesOutsideTheTableBindNoButton) {
    // The rows of the test above use values up to 16, so 17 is the first one past them; -1 covers
    // the negative side.
    for (const std::int32_t value : {17, 100, -1}) {
        EXPECT_EQ(UserPreferenceButtonCode(value), 0) << value;
    }
    // A nonzero code is put in first, so the 0 read afterwards shows that the command wrote "no
    // button" and was not just skipped.
    GameOptions.buttonCodes[0] = 0x0040;
    delete Create(Packet({{16, 17}}));
    EXPECT_EQ(GameOptions.buttonCodes[0], 0);
}

TEST_F(UserPreferenceTest, ResetAndLoadKeepTheLevelsCodesAndTheHardFlag) {
    // Both values differ from the built-in ones, which makes the reset visible.
    GameOptions.hardDifficulty = 1;
    GameOptions.stickSensitivity = 0.9f;
    // Not applied yet: the whole block, the hard flag too, becomes the
    // defaults before the load.
    UserPreference *entity = static_cast<UserPreference *>(Create(Packet({{20, 3}})));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(GameOptions.hardDifficulty, 0);
    EXPECT_FLOAT_EQ(GameOptions.stickSensitivity, 0.4f);
    EXPECT_EQ(GameOptions.buttonCodes[4], 0x0001);

    // The same two changes again, now with the preference applied: this time the hard flag has to
    // survive while the sensitivity returns to 0.4.
    GameOptions.hardDifficulty = 1;
    GameOptions.stickSensitivity = 0.9f;
    EXPECT_EQ(GameOptionsLoad(), 1);
    EXPECT_EQ(GameOptions.hardDifficulty, 1);
    EXPECT_FLOAT_EQ(GameOptions.stickSensitivity, 0.4f);
    EXPECT_EQ(GameOptions.buttonCodes[4], 0x0001);
    EXPECT_EQ(GameOptions.userPreferenceApplied, 0);  // a load clears it

    // Wiping the code first proves that ResetOptions writes the level's choice back.
    GameOptions.buttonCodes[4] = 0;
    entity->ResetOptions();
    EXPECT_EQ(GameOptions.buttonCodes[4], 0x0001);
    GameOptionsBlock block = GameOptionsBuiltIn;
    block.musicTrack = 3;
    entity->SetOptions(&block);
    EXPECT_EQ(GameOptions.musicTrack, 3);
    // A null block must leave the options alone, so the track set just before stays 3.
    entity->SetOptions(nullptr);
    EXPECT_EQ(GameOptions.musicTrack, 3);
    delete entity;
}

} // namespace

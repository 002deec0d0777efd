// Name hashes, game-event ids and the game's random generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crc32table.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "hashname.h"

namespace {

TEST(GameEventIdTest, NamesGiveTheCrcOfTheTrimmedUpperCasedText) {
    struct Case {
        const char *name;
        std::uint32_t id;
    };
    const Case cases[] = {
        {"abc", 0x5CC2DA5Au}, {"ABC", 0x5CC2DA5Au}, {" abc ", 0x5CC2DA5Au}, {"\t\r\nabc\v\f", 0x5CC2DA5Au},
        {"null", 0}, {"Null", 0}, {" NULL ", 0}, {"<none>", 0}, {"<NONE>", 0}, {"", 0}, {"   ", 0},
        {nullptr, 0},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::uint32_t id = 0xFFFFFFFFu;
        EXPECT_EQ(GameEventIdFromName(&id, cases[i].name), &id);
        EXPECT_EQ(id, cases[i].id) << "row " << i;
    }
    std::uint32_t nulls = 0;
    GameEventIdFromName(&nulls, "nulls");
    EXPECT_EQ(nulls, CCrc32Table::Instance().HashString("NULLS", 0));
    EXPECT_NE(nulls, 0u);
}

TEST(GameEventIdTest, LongNamesUseTheirFirst255Characters) {
    const std::string name = std::string(255, 'a') + "tail";
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name.c_str());
    EXPECT_EQ(id, CCrc32Table::Instance().HashString(std::string(255, 'A').c_str(), 0));
}

TEST(Crc32TableTest, StandardTableWithoutInversion) {
    // The standard CRC-32 of "123456789" is 0xCBF43926 with start and final
    // inversion; without them it is the complement after the same steps.
    const CCrc32Table &t = CCrc32Table::Instance();
    EXPECT_EQ(~t.Hash("123456789", 9, 0xFFFFFFFFu), 0xCBF43926u);
    EXPECT_EQ(t.HashString("abc", 7), t.Hash("abc", 3, 7));
    EXPECT_EQ(t.HashString(nullptr, 7), 7u);
}

TEST(HashNameNoCaseTest, CaseBlindShiftXor) {
    EXPECT_EQ(HashNameNoCase(nullptr), 0);
    EXPECT_EQ(HashNameNoCase(""), 0);
    EXPECT_EQ(HashNameNoCase("Render"), HashNameNoCase("RENDER"));
    // "AB": ((0 × 2) ^ 'A') × 2 ^ 'B' = 0x82 ^ 0x42.
    EXPECT_EQ(HashNameNoCase("ab"), (0x41 << 1) ^ 0x42);
    // Bytes above 0x7F count as negative values.
    EXPECT_EQ(HashNameNoCase("\xC1"), -63);
    const std::string longName(5000, 'x');
    EXPECT_NE(HashNameNoCase(longName.c_str()), 0);
}

TEST(GameRandomTest, StepsFromTheStartSeed) {
    GameRandomState = 12345;
    EXPECT_EQ(RandomNext(), 22082u);
    GameRandomState = 12345;
    EXPECT_NEAR(RandomFloat(), 0.157765f, 1e-6f);
    GameRandomState = 12345;
    EXPECT_NEAR(RandomRange(10.0f, 20.0f), 11.5776f, 1e-4f);
    GameRandomState = 12345;
    EXPECT_EQ(RandomJitter(1.0f, 0.0f), 2.0f);
    for (int i = 0; i < 1000; ++i) {
        const float v = RandomJitter(3.0f, 0.5f);
        EXPECT_GE(v, 3.0f * 1.5f - 1e-5f);
        EXPECT_LT(v, 3.0f * 2.5f);
    }
    SeedGameRandom();
    EXPECT_EQ(GameRandomState, 12345u);
}

TEST(GameRandomTest, StepsInWrapping32BitArithmeticAndScalesTheRangeLast) {
    // A state reseeded above the modulus: (x × 3877 + 29573) wraps at 2^32
    // before the modulus (reducing x first would give 59744).
    GameRandomState = 0xFFFFFFFFu;
    EXPECT_EQ(RandomNext(), 25696u);
    // The third draw from the start seed (x = 125040) is where
    // ((b − a) × x) × scale and (b − a) × (x × scale) part in the last bit.
    GameRandomState = 12345;
    RandomNext();
    RandomNext();
    EXPECT_EQ(RandomRange(10.0f, 20.0f), 18.9334717f);
}

} // namespace

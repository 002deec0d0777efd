// Enemy ranks from "enemyRanking", "changeRank", and the successor event's
// name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "changerank.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enemyrank.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "scripttask.h"

namespace {

// The rank table EnemyRanks is global, so the fixture saves it, clears it for each test and puts
// it back afterwards. Tests fill it through ranking packets and read it back through the EnemyRank
// functions, or run a changeRank behaviour on an enemy, which needs the task system created here.
class RankTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        std::memcpy(savedRanks_, EnemyRanks, sizeof EnemyRanks);
        // Zeroed so that a field no packet sets reads the same whatever the built-in ranks hold.
        std::memset(EnemyRanks, 0, sizeof EnemyRanks);
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    }
    void TearDown() override {
        TaskResetFreeList();
        // The built-in ranks back, for the enemies of the tests after.
        std::memcpy(EnemyRanks, savedRanks_, sizeof EnemyRanks);
        fwtest::FrameworkTest::TearDown();
    }
    static void Apply(fwtest::PacketBuilder &b) {
        CCommandHandler *made =
            CEntityFactory::Create("enemyRanking", CCommandPacket(b.End().Bytes().data(), b.Bytes().size()));
        ASSERT_NE(made, nullptr);
        // The entity can go at once: its values are already in EnemyRanks, where the checks read
        // them.
        delete made;
    }

private:
    // Copied with sizeof EnemyRanks, so it must be as large as that table.
    EnemyRank savedRanks_[kEnemyRankCount];
};

TEST_F(RankTest, RankingCommandsFillTheirFields) {
    fwtest::PacketBuilder b;
    b.Class("enemyRanking");
    // Command numbers here follow 5 + 20 * rank + field: 25 is rank 1 field 0, and 164 is rank 7
    // field 19, the last one.
    b.Float(25, 100.0f);                 // rank 1 turn speed
    b.Int(164, 0);                       // rank 7 attachment 12 hidden
    b.Int(9, 12);                        // rank 0 weapon type beyond 11
    b.Int(29, -3);                       // rank 1 weapon type below 0
    b.Int(49, 5);                        // rank 2 weapon type
    // Outfit commands count from 1 with 0 for none, so the stored variant is one less: 0 gives -1
    // and 3 gives 2.
    b.Int(14, 0);                        // rank 0 hat: none
    b.Int(34, 3);                        // rank 1 hat variant 2
    b.Int(12, 200).Int(13, -4);          // rank 0 face and body outfit, out of range
    b.Int(7, 1).Float(6, 2.5f);          // rank 0 tough and mass
    // 2 and 4 lie below the first rank's commands; 165 would open a rank 8, past the last.
    b.Int(2, 99).Int(4, 1).Int(165, 1);  // ignored commands
    Apply(b);
    EXPECT_EQ(EnemyRankTurnSpeed(1), 1.0f);
    EXPECT_EQ(EnemyRankOutfit(7)[12], -1);
    EXPECT_EQ(EnemyRankWeaponType(0), kEnemyNoWeapon);
    EXPECT_EQ(EnemyRankWeaponType(1), kEnemyNoWeapon);
    EXPECT_EQ(EnemyRankWeaponType(2), 5);
    EXPECT_EQ(EnemyRankOutfit(0)[ENEMY_OUTFIT_HAT], -1);
    EXPECT_EQ(EnemyRankOutfit(1)[ENEMY_OUTFIT_HAT], 2);
    EXPECT_EQ(EnemyRankOutfit(0)[ENEMY_OUTFIT_FACE], kEnemyOutfitFaceMax);
    EXPECT_EQ(EnemyRankOutfit(0)[ENEMY_OUTFIT_BODY], 0);
    EXPECT_EQ(EnemyRankToughness(0), 3.0f);
    EXPECT_EQ(EnemyRankMass(0), 2.5f);
    // Rank 1 was sent no toughness command, so this is the value for a cleared flag.
    EXPECT_EQ(EnemyRankToughness(1), 2.0f);
    EXPECT_EQ(EnemyRankToughness(-5), 3.0f) << "outside 0..7 reads rank 0";
    EXPECT_FALSE(EnemyRankIsFast(0));
    EXPECT_TRUE(EnemyRankWeaponIsNotRocket(0));
}

TEST_F(RankTest, ChangeRankSetsTheRankAndHandsOn) {
    const struct {
        std::int32_t packetRank;
        std::int32_t enemyRank;
        // A packet rank outside 0..7 gives rank 0; starting at 5 tells that apart from a rank left
        // alone.
        std::int32_t expected;
    } cases[] = {{3, 0, 3}, {9, 5, 0}, {-2, 5, 0}, {4, 4, 4}};
    for (const auto &c : cases) {
        fwtest::PacketBuilder b;
        b.Class("changeRank").Text(0, "promote").Int(1, c.packetRank).Text(2, "next");
        changeRank *behaviour = static_cast<changeRank *>(
            CEntityFactory::Create("changeRank", CCommandPacket(b.End().Bytes().data(), b.Bytes().size())));
        ASSERT_NE(behaviour, nullptr);
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        EnemyTestAccess::rank(enemy) = c.enemyRank;
        behaviour->Run(&enemy);
        // Run only starts the script; this one resume carries it to its end, which sets the handle
        // back to -1.
        TaskResume(enemy.taskHandle);
        EXPECT_EQ(enemy.Rank(), c.expected) << c.packetRank;
        std::uint32_t next = 0;
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), *GameEventIdFromName(&next, "next"));
        EXPECT_EQ(enemy.taskHandle, -1);
        delete behaviour;
    }
    Cenemy1 enemy;
    enemy.SetRank(-1);
    EXPECT_EQ(enemy.Rank(), 0);
}

TEST(EnemySuccessorName, Cases) {
    const struct {
        const char *name;
        const char *successor;
    } cases[] = {{"wave9", "_wave10"}, {"abc", "_abc1"}, {"_wave1", "_wave2"}, {"w99", "_w100"},
                 {"", "_1"},           {"_", "_1"},      {"x18446744073709551615", "_x18446744073709551616"}};
    for (const auto &c : cases) {
        char out[64];
        ASSERT_TRUE(EnemySuccessorName(c.name, out, sizeof out)) << c.name;
        EXPECT_EQ(std::string(out), c.successor) << c.name;
    }
    // "_wave10" takes 7 characters and a terminator: 6 bytes fail and leave an empty string, 8 are
    // just enough.
    char small[6];
    EXPECT_FALSE(EnemySuccessorName("wave9", small, sizeof small));
    EXPECT_EQ(small[0], '\0');
    char fits[8];
    EXPECT_TRUE(EnemySuccessorName("wave9", fits, sizeof fits));
}

} // namespace

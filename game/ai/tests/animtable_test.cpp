// The enemy animation table: its rows, the lookups by id and the ids outside
// the table, which every lookup ignores.
#include <gtest/gtest.h>

#include <cstring>

#include "enemyanimtable.h"

namespace {

// Counts how often each id occurs up to the row without a name. As many rows as ids, with each id
// seen once, leaves no room for a gap or a duplicate.
TEST(EnemyAnimTable, EveryIdHasOneRowAndTheTerminatorEndsIt) {
    int seen[kEnemyAnimCount] = {};
    int rows = 0;
    for (; EnemyAnimTable[rows].name != nullptr; ++rows) {
        // The id is used as an index unchecked, so a row with an id outside 0 to kEnemyAnimCount -
        // 1 would write outside the array before any expectation could report it.
        ++seen[EnemyAnimTable[rows].id];
    }
    EXPECT_EQ(rows, kEnemyAnimCount);
    EXPECT_EQ(EnemyAnimTable[rows].id, kEnemyAnimCount);
    for (int id = 0; id < kEnemyAnimCount; ++id) {
        EXPECT_EQ(seen[id], 1) << id;
        ASSERT_NE(EnemyAnimRow(id), nullptr);
        EXPECT_EQ(EnemyAnimRow(id)->id, id);
    }
    // 147 stands between 153 and 154.
    EXPECT_EQ(EnemyAnimTable[147].id, 148);
    // Rows are not in id order throughout: row 147 holds id 148 and row 153 holds id 147. Code
    // that wants the row of an id must go through EnemyAnimRow and not index the table with the
    // id.
    EXPECT_EQ(EnemyAnimTable[153].id, 147);
    EXPECT_STREQ(EnemyAnimRow(147)->name, "V319_gunbash2");
}

struct RowCase {
    std::int32_t id;
    const char *name;
    EnemyAnimState state;
    std::int32_t loop;
    float moveScale;
    float moveFactor;
    std::int32_t rearm;
};

// Kind, move scale and move factor are read through their lookup functions, the name, loop and
// rearm columns straight from the row. The sample includes both ends of the table, ids 0 and 219.
TEST(EnemyAnimTable, RowsAnswerTheirColumns) {
    const RowCase cases[] = {
        {0, "V001_run", AnimStateStand, 1, 0.6f, 0.5f, 0},
        {29, "V038_crouch_COVER_idle", AnimStateCrouchCover, 1, 0.4f, 0.5f, 1},
        {51, "V105_prone_hit", AnimStateProne, 0, 0.2f, 0.5f, 0},
        {57, "V115_sc_leanout_left_idle", AnimStateStandCover, 1, 1.0f, 1.0f, 0},
        {128, "V211_ceasefire_loop", AnimStateCeasefire, 1, 0.6f, 1.0f, 0},
        {149, "V321_detach_gun2station", AnimStateStand, 0, 0.4f, 0.5f, 0},
        {216, "V686_TOWER_DEATH_F2", AnimStateFree, 1, 0.4f, 1.0f, 0},
        {219, "V690_GRENADE_DEATH1", AnimStateFree, 0, 0.4f, 1.0f, 0},
    };
    for (const RowCase &c : cases) {
        const EnemyAnimDef *row = EnemyAnimRow(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(EnemyAnimationKind(c.id), c.state) << c.id;
        EXPECT_EQ(row->loop, c.loop) << c.id;
        EXPECT_FLOAT_EQ(EnemyAnimMoveScale(c.id), c.moveScale) << c.id;
        EXPECT_FLOAT_EQ(EnemyAnimMoveFactor(c.id), c.moveFactor) << c.id;
        EXPECT_EQ(row->rearm, c.rearm) << c.id;
    }
}

// 220 is the first id past the end. An unknown id gets factors of 1, which leave a product
// unchanged, and the kind AnimStateFree. Real rows such as 216 have that kind too, so only the
// null row tells an unknown id apart.
TEST(EnemyAnimTable, IdsOutsideTheTableAreIgnored) {
    for (const std::int32_t id : {-1, -2, 220, 221, 100000, -100000}) {
        EXPECT_EQ(EnemyAnimRow(id), nullptr) << id;
        EXPECT_EQ(EnemyAnimationKind(id), AnimStateFree) << id;
        EXPECT_FLOAT_EQ(EnemyAnimMoveFactor(id), 1.0f) << id;
        EXPECT_FLOAT_EQ(EnemyAnimMoveScale(id), 1.0f) << id;
    }
}

} // namespace

// Every row of the hero's animation table against the values the game's
// design gives each row: clip, direction, loop, rate, motion class, flags,
// aim type, stance class, steadiness floor, and each callback by its code,
// sampled over the clip's time and compared with the code's own formula
// written out here. A failure names the row, its clip and the column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heroanimdef.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

namespace {

// The part of a row that differs between neighbours. Everything else in a run of equal rows is
// held once in the Line that owns the clip.
struct Clip {
    // Compared with EXPECT_STREQ, which is case-sensitive, so the mixed spelling counts:
    // "H108_s_turn_left" and "H115_S_TURN_RIGHT" must each keep their own case.
    const char *name;
    // Rows 17 to 24 show the numbering: 1 is forward, then clockwise in steps of 45 degrees
    // through 3 for right, 5 for back and 7 for left, up to 8 for forward-left. Clips that carry
    // no such heading, such as row 11, have 0.
    int direction;
};

// Consecutive rows with equal values share a line, as in the design's table.
struct Line {
    // Both ends are inclusive, so a line for a single row has the same number twice, and 17 to 24
    // stands for eight rows.
    int first, last;
    // One entry per row, in row order: row id takes entry id - first. The test stops if the size
    // is not last - first + 1.
    std::vector<Clip> clips;
    int loop;
    float rate;
    int motion;
    // A code for GunBoneOf, not a bone number as such: "14", "15" and "none" hold for the whole
    // clip, while "g1" to "g12" change slot at a set time.
    const char *gun;
    // In this table each line with a floor above 0 also has flag 0x2 set. The reverse does not
    // hold: rows 234, 235 and 238 have the flag with a floor of 0.
    float floor;
    // Flags are compared as a whole number, so one extra or absent bit fails the row. The stance
    // value is either 0 or a single bit, from 0x01 up to 0x80.
    int flags, aim, stance;
    const char *w1, *w2, *w3, *w4, *point, *foot;
};

// Lines must stay in ascending row order with no gap or overlap, because the test expects each
// line to start where the one before ended. When one row of a shared line changes in anything but
// its clip name or direction, the line has to be split: giving row 1 another rate would turn {0,
// 2} into {0, 0}, {1, 1} and {2, 2}. Inserting a row shifts the numbers of all lines after it.
const Line kLines[] = {
    {0, 2, {{"H002_stance", 1}, {"H108_s_turn_left", 1}, {"H115_S_TURN_RIGHT", 1}}, 1, 1.0f, 1, "14", 0.995f, 0xB, 1, 0x01, "1", "1", "up", "1", "p0", "7"},
    {3, 3, {{"H110_s_switch_gun", 1}}, 0, 1.0f, 1, "14", 0.0f, 0x1, 1, 0x01, "r1", "r20", "r2", "1", "p0", "7"},
    {4, 4, {{"H025_s_shoot", 1}}, 1, 1.0f, 1, "14", 0.995f, 0xB, 1, 0x01, "1", "1", "up", "1", "p0", "7"},
    {5, 5, {{"H123_rpg_stand_fire", 1}}, 0, 1.0f, 1, "14", 0.995f, 0x3, 1, 0x01, "1", "1", "up", "1", "p0", "7"},
    {6, 6, {{"H123_STANCE_SINGLE_SHOT", 1}}, 0, 1.0f, 1, "14", 0.995f, 0x3, 1, 0x01, "1", "1", "r7", "1", "p0", "7"},
    {7, 7, {{"H086_s_throw_grenade", 1}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 1, 0x01, "1", "1", "r14", "0", "p0", "7"},
    {8, 8, {{"H160_stance_bash", 1}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 1, 0x01, "r3", "r4", "0", "r5", "p0", "7"},
    {9, 9, {{"H084_c2stand", 1}}, 0, 1.0f, 1, "14", 0.995f, 0xB, 1, 0x01, "1", "1", "up", "1", "p0", "7"},
    {10, 10, {{"H136_stance2relax", 0}}, 0, 1.0f, 1, "14", 0.0f, 0x1, 1, 0x02, "1-t", "1-t", "down", "1", "p0", "7"},
    {11, 11, {{"H137_relax_idle", 0}}, 1, 1.0f, 1, "14", 0.0f, 0x1, 1, 0x02, "0", "0", "down", "1", "p0", "7"},
    {12, 12, {{"H138_relax_idle_shrug", 0}}, 0, 1.0f, 1, "14", 0.0f, 0x1, 1, 0x02, "0", "0", "down", "r7", "p0", "7"},
    {13, 13, {{"H228_dive2fall", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "down", "0", "p0", "7"},
    {14, 14, {{"H229_dive_fall_land", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 8, 0x00, "0", "0", "down", "0", "p0", "7"},
    {15, 16, {{"H197_FALL2LAND", 0}, {"H198_LAND2STANCE", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 1, 0x01, "1", "1", "down", "0", "p0", "7"},
    {17, 24, {{"H003_walk", 1}, {"H171_WALK_45RIGHT", 2}, {"H121_WALK_RIGHT", 3}, {"H175_WALK_BACK_45RIGHT", 4}, {"H119_WALK_BACK", 5}, {"H177_WALK_BACK_45LEFT", 6}, {"H120_WALK_LEFT", 7}, {"H169_WALK_45LEFT", 8}}, 1, 1.0f, 1, "14", 0.97f, 0xB, 1, 0x04, "1", "1", "up", "1", "p0", "5"},
    {25, 30, {{"H173_WALK_FORWARD_SHOOT", 1}, {"H172_WALK_45RIGHT_SHOOT", 2}, {"H176_WALK_BACK_45RIGHT_SHOOT", 4}, {"H174_WALK_BACK_SHOOT", 5}, {"H178_WALK_BACK_45LEFT_SHOOT", 6}, {"H170_WALK_45LEFT_SHOOT", 8}}, 1, 1.0f, 1, "14", 0.97f, 0xB, 1, 0x04, "1", "1", "up", "0", "p0", "5"},
    {31, 38, {{"H187_WALK_THROW", 1}, {"H189_WALK_45RIGHT_THROW", 2}, {"H191_WALK_RIGHT_THROW", 3}, {"H193_WALK_BACK_45RIGHT_THROW", 4}, {"H192_WALK_BACK_THROW", 5}, {"H194_WALK_BACK_45LEFT_THROW", 6}, {"H190_WALK_LEFT_THROW", 7}, {"H188_WALK_45LEFT_THROW", 8}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 1, 0x04, "1", "1", "down", "0", "p0", "5"},
    {39, 46, {{"H001_run", 1}, {"H163_runright_45", 2}, {"H006_runright", 3}, {"H167_runback_45right", 4}, {"H004_runback", 5}, {"H165_runback_45left", 6}, {"H005_runleft", 7}, {"H161_runleft_45", 8}}, 1, 1.0f, 1, "14", 0.95f, 0x3, 1, 0x04, "1", "1", "up", "1", "p0", "5"},
    {47, 55, {{"H117_RPG_RUN", 1}, {"H030_run_shoot", 1}, {"H164_runright_45_shoot", 2}, {"H032_runleft_shoot", 3}, {"H168_runback_45right_shoot", 4}, {"H031_runback_shoot", 5}, {"H166_runback_45left_shoot", 6}, {"H033_runright_shoot", 7}, {"H162_runleft_45_shoot", 8}}, 1, 1.0f, 1, "14", 0.95f, 0x3, 1, 0x04, "1", "1", "up", "0", "p0", "5"},
    {56, 63, {{"H082_RUN_FORWARD_THROW", 1}, {"H181_RUN_45RIGHT_THROW", 2}, {"H182_RUNRIGHT_THROW", 3}, {"H185_RUNBACK_45RIGHT_THROW", 4}, {"H184_RUNBACK_THROW", 5}, {"H186_RUNBACK_45LEFT_THROW", 6}, {"H183_RUNLEFT_THROW", 7}, {"H180_RUN_45LEFT_THROW", 8}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 1, 0x04, "1", "1", "down", "0", "p0", "5"},
    {64, 65, {{"H008_stopleft2right", 7}, {"H007_stopright2left", 3}}, 0, 1.0f, 0, "14", 0.95f, 0xB, 1, 0x04, "1", "1", "up", "0", "p0", "5"},
    {66, 67, {{"H034_c_idle", 1}, {"H083_c_shoot", 1}}, 1, 1.0f, 1, "14", 0.995f, 0xB, 1, 0x20, "1", "1", "up", "1", "p0", "3"},
    {68, 68, {{"H179_C_IDLE_THROW", 1}}, 0, 1.0f, 0, "g1", 0.0f, 0x0, 1, 0x20, "1", "1", "r7", "0", "p0", "3"},
    {69, 79, {{"H239_C_TURN_LEFT", 1}, {"H240_C_TURN_RIGHT", 1}, {"H024_c_forward", 1}, {"H144_c_walk_right45", 2}, {"H036_c_right", 3}, {"H145_c_walk_right45_back", 4}, {"H029_c_backwards", 5}, {"H146_c_walk_left45_back", 6}, {"H035_c_left", 7}, {"H143_c_walk_left45", 8}, {"H028_c_forward_shoot", 1}}, 1, 1.0f, 1, "14", 0.97f, 0xB, 1, 0x40, "1", "1", "up", "1", "p0", "3"},
    {80, 87, {{"H152_walk_forward_throw", 1}, {"H148_c_walk_right45_throw", 2}, {"H154_c_right_throw", 3}, {"H149_c_walk_right45_back_throw", 4}, {"H151_c_walk_back_throw", 5}, {"H150_c_walk_left45_back_throw", 6}, {"H153_c_left_throw", 7}, {"H147_c_walk_left45_throw", 8}}, 0, 1.0f, 1, "15", 0.0f, 0x0, 1, 0x40, "1", "1", "0", "0", "p0", "3"},
    {88, 88, {{"H157_stance2pc_wall_idle", 1}}, 0, 1.0f, 0, "14", 0.0f, 0x1, 2, 0x08, "0", "0", "r14", "1", "p0", "7"},
    {89, 89, {{"H010_pc_wall_idle", 0}}, 1, 1.0f, 0, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {90, 90, {{"H203_PC_RELOAD", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "r20", "p0", "7"},
    {91, 91, {{"H011_pc2left", 7}}, 0, 1.0f, 1, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {92, 92, {{"H012_pc_left", 7}}, 1, 1.0f, 1, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {93, 93, {{"H013_pc_left2wall_idle", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {94, 94, {{"H014_pc2poke_left", 7}}, 0, 1.2f, 0, "14", 0.0f, 0x180, 2, 0x08, "t", "t", "r11", "1", "p0", "7"},
    {95, 96, {{"H015_pc_poke_left_idle", 7}, {"H016_pc_poke_left_shoot", 7}}, 1, 1.0f, 0, "14", 0.995f, 0x18A, 2, 0x08, "1", "1", "up", "1", "p0", "7"},
    {97, 97, {{"H017_pc_poke_left2wall_idle", 7}}, 0, 1.2f, 0, "14", 0.0f, 0x180, 2, 0x08, "0", "1-t", "r16", "1", "p0", "7"},
    {98, 98, {{"H075_pc_2blindfire_left", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x80, 2, 0x08, "0", "t", "down", "1", "p0>2", "7"},
    {99, 99, {{"H076_pc_blindfire_left", 7}}, 1, 1.0f, 0, "14", 0.95f, 0x92, 2, 0x08, "0", "1", "up", "1", "p2", "7"},
    {100, 100, {{"H077_blindfire_left2pc", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x80, 2, 0x08, "0", "1-t", "r12", "1", "p2>0", "7"},
    {101, 101, {{"H091_sc_left_grenade", 7}}, 0, 1.0f, 0, "g3", 0.0f, 0x80, 2, 0x08, "0", "0", "down", "r7", "p0", "7"},
    {102, 102, {{"H211_PC_POKE_LEFT_THROW", 7}}, 0, 1.0f, 0, "g3", 0.0f, 0x180, 2, 0x08, "1", "r17", "r7", "r7", "p0", "7"},
    {103, 103, {{"H018_pc2right", 3}}, 0, 1.0f, 1, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {104, 104, {{"H078_pc_right", 3}}, 1, 1.0f, 1, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {105, 105, {{"H019_pc_right2wall_idle", 3}}, 0, 1.0f, 0, "14", 0.0f, 0x81, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {106, 106, {{"H020_pc2poke_right", 3}}, 0, 1.0f, 0, "g7", 0.0f, 0x180, 2, 0x08, "t", "t", "r11", "r15", "p0", "7"},
    {107, 108, {{"H021_pc_poke_right_idle", 3}, {"H022_pc_poke_right_shoot", 3}}, 1, 1.0f, 0, "15", 0.995f, 0x18A, 2, 0x08, "1", "1", "up", "1", "p0", "7"},
    {109, 109, {{"H023_pc_poke_right2wall_idle", 3}}, 0, 0.5f, 0, "g5", 0.0f, 0x180, 2, 0x08, "0", "1-t", "r16", "r9", "p0", "7"},
    {110, 110, {{"H079_pc2blindfire_right", 3}}, 0, 1.0f, 0, "g2", 0.0f, 0x80, 2, 0x08, "0", "t", "down", "1", "p0", "7"},
    {111, 111, {{"H080_pc_blindfire_right", 3}}, 1, 1.0f, 0, "15", 0.95f, 0x92, 2, 0x08, "0", "1", "up", "1", "p2", "7"},
    {112, 112, {{"H081_blindfire_right2pc", 3}}, 0, 1.0f, 0, "g5", 0.0f, 0x80, 2, 0x08, "0", "1-t", "r16", "1", "p0", "7"},
    {113, 113, {{"H092_sc_right_grenade", 3}}, 0, 1.0f, 0, "14", 0.0f, 0x80, 2, 0x08, "0", "0", "down", "r7", "p0", "7"},
    {114, 114, {{"H212_PC_POKE_RIGHT_THROW", 3}}, 0, 1.0f, 0, "g4", 0.0f, 0x180, 2, 0x08, "1", "r17", "r7", "r7", "p0", "7"},
    {115, 115, {{"H159_pc_wall_idle2left_idle", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {116, 116, {{"H129_sc_left_idle", 7}}, 1, 1.0f, 0, "14", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {117, 117, {{"H200_SC_LEFT_RELOAD", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "r20", "p0", "7"},
    {118, 118, {{"H012_sc_left", 7}}, 1, 1.0f, 1, "14", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {119, 119, {{"H013_sc_left2wall_idle", 7}}, 0, 1.5f, 2, "14", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {120, 120, {{"H011_sc2left", 7}}, 0, 1.0f, 1, "14", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {121, 121, {{"H014_sc2poke_left", 7}}, 0, 1.0f, 2, "14", 0.0f, 0x140, 2, 0x08, "t", "r6", "r6", "1", "p0", "7"},
    {122, 123, {{"H015_sc_poke_left_idle", 7}, {"H016_sc_poke_left_shoot", 7}}, 1, 1.0f, 0, "14", 0.995f, 0x14A, 2, 0x08, "1", "1", "up", "1", "p0", "7"},
    {124, 124, {{"H017_sc_poke_left2wall_idle", 7}}, 0, 2.0f, 0, "14", 0.0f, 0x140, 2, 0x08, "0", "1-t", "down", "1", "p0", "7"},
    {125, 125, {{"H075_sc_2blindfire_left", 7}}, 0, 1.0f, 2, "14", 0.0f, 0x40, 2, 0x08, "0", "t", "down", "1", "p0>2", "7"},
    {126, 126, {{"H076_sc_blindfire_left", 7}}, 1, 1.0f, 0, "14", 0.95f, 0x52, 2, 0x08, "0", "1", "up", "1", "p2", "7"},
    {127, 127, {{"H077_blindfire_left2sc", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x40, 2, 0x08, "0", "1-t", "down", "1", "p2>0", "7"},
    {128, 128, {{"H125_sc_left_idle2throw", 7}}, 0, 1.0f, 0, "g3", 0.0f, 0x40, 2, 0x08, "0", "0", "down", "r7", "p0", "7"},
    {129, 129, {{"H124_sc_left_poke2throw", 7}}, 0, 1.0f, 0, "g3", 0.0f, 0x140, 2, 0x08, "1", "r17", "r7", "r7", "p0", "7"},
    {130, 130, {{"H126_sc_left2cc_left", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x41, 2, 0x10, "0", "0", "down", "1", "p0", "7>1.5"},
    {131, 131, {{"H128_sc_left2sc_right", 3}}, 0, 1.2f, 4, "g2", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "r8", "p0", "7"},
    {132, 132, {{"H158_pc_wall_idle2right_idle", 3}}, 0, 1.0f, 0, "g2", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {133, 133, {{"H130_sc_right_idle", 3}}, 1, 1.0f, 0, "15", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {134, 134, {{"H201_SC_RIGHT_RELOAD", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "r20", "p0", "7"},
    {135, 135, {{"H078_sc_right", 3}}, 1, 1.0f, 1, "15", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {136, 136, {{"H019_sc_right2wall_idle", 3}}, 0, 1.0f, 2, "15", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {137, 137, {{"H018_sc2right", 3}}, 0, 1.0f, 1, "15", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "1", "p0", "7"},
    {138, 138, {{"H020_sc2poke_right", 3}}, 0, 1.5f, 2, "15", 0.0f, 0x140, 2, 0x08, "t", "r6", "r6", "1", "p0", "7"},
    {139, 140, {{"H021_sc_poke_right_idle", 3}, {"H022_sc_poke_right_shoot", 3}}, 1, 1.0f, 0, "15", 0.995f, 0x14A, 2, 0x08, "1", "1", "up", "1", "p0", "7"},
    {141, 141, {{"H023_sc_poke_right2wall_idle", 3}}, 0, 2.0f, 0, "15", 0.0f, 0x140, 2, 0x08, "0", "1-t", "down", "1", "p0", "7"},
    {142, 142, {{"H079_sc2blindfire_right", 3}}, 0, 1.0f, 2, "15", 0.0f, 0x40, 2, 0x08, "0", "t", "down", "1", "p2>0", "7"},
    {143, 143, {{"H080_sc_blindfire_right", 3}}, 1, 1.0f, 0, "15", 0.95f, 0x52, 2, 0x08, "0", "1", "up", "1", "p2", "7"},
    {144, 144, {{"H081_blindfire_right2sc", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x40, 2, 0x08, "0", "1-t", "down", "1", "p2>0", "7"},
    {145, 145, {{"H132_sc_right_idle2throw", 3}}, 0, 1.0f, 0, "g4", 0.0f, 0x40, 2, 0x08, "0", "0", "down", "r7", "p0", "7"},
    {146, 146, {{"H131_sc_right_poke2throw", 3}}, 0, 1.0f, 0, "g4", 0.0f, 0x140, 2, 0x08, "1", "r17", "r7", "r7", "p0", "7"},
    {147, 147, {{"H133_sc_right2cc_right", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x41, 2, 0x10, "0", "0", "down", "1", "p0", "7>1.5"},
    {148, 148, {{"H135_sc_right2sc_left", 7}}, 0, 1.2f, 4, "g5", 0.0f, 0x41, 2, 0x08, "0", "0", "down", "r20", "p0", "7"},
    {149, 149, {{"H037_c_forward2cc_leftleft", 7}}, 0, 2.0f, 0, "14", 0.0f, 0x1, 2, 0x10, "0", "0", "r14", "r20", "p0", "1.5"},
    {150, 150, {{"H038_cc_left_idle", 7}}, 1, 1.0f, 0, "14", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {151, 151, {{"H199_CC_LEFT_RELOAD", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "r20", "p0", "1.5"},
    {152, 152, {{"H093_left_idle2move", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {153, 153, {{"H094_left_move", 7}}, 1, 1.0f, 1, "14", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {154, 154, {{"H095_cc_left_move2idle", 7}}, 0, 1.0f, 2, "14", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {155, 155, {{"H039_cc_left2poke", 7}}, 0, 1.0f, 2, "14", 0.0f, 0x120, 2, 0x10, "t", "r6", "r6", "1", "p0", "1.5"},
    {156, 157, {{"H040_cc_leftpoke_idle", 7}, {"H041_cc_leftpoke_shoot", 7}}, 1, 1.0f, 0, "14", 0.995f, 0x12A, 2, 0x10, "1", "1", "up", "1", "p0", "1.5"},
    {158, 158, {{"H042_cc_leftpoke2left_idle", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x120, 2, 0x10, "1-t", "1-t", "down", "1", "p0", "1.5"},
    {159, 159, {{"H062_cc_2blindfire_left", 7}}, 0, 1.0f, 2, "14", 0.0f, 0x20, 2, 0x10, "0", "t", "up", "0", "p0", "1.5"},
    {160, 160, {{"H063_cc_blindfire_left", 7}}, 1, 1.0f, 0, "14", 0.95f, 0x32, 2, 0x10, "0", "1", "up", "0", "p0", "1.5"},
    {161, 161, {{"H064_blindfire_left2cc", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x20, 2, 0x10, "0", "1-t", "down", "0", "p0", "1.5"},
    {162, 162, {{"H065_cc_2blindfire_upleft", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x20, 4, 0x10, "0", "t", "r13", "r14", "p0>4", "1.5"},
    {163, 163, {{"H066_cc_blindfire_upleft", 7}}, 1, 1.0f, 0, "14", 0.95f, 0x32, 4, 0x10, "0", "1", "1", "0", "p4", "1.5"},
    {164, 164, {{"H067_blindfire_upleft2cc", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x20, 4, 0x10, "0", "1-t", "r14", "r9", "p4>0", "1.5"},
    {165, 165, {{"H068_cc_left2right", 3}}, 0, 1.0f, 4, "g6", 0.0f, 0x20, 2, 0x10, "0", "0", "down", "r20", "p0", "1.5"},
    {166, 167, {{"H087_cc_upleft_grenade", 7}, {"H088_cc_leftside_grenade", 7}}, 0, 1.0f, 0, "g8", 0.0f, 0x20, 2, 0x10, "0", "0", "down", "r20", "p0", "1.5"},
    {168, 168, {{"H213_CC_LEFTPOKE_THROW", 7}}, 0, 1.0f, 0, "g8", 0.0f, 0x120, 2, 0x10, "1", "r17", "r20", "r20", "p0", "1.5"},
    {169, 170, {{"H127_cc_left2sc_left", 7}, {"H224_CC_LEFT2PC", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x21, 2, 0x08, "0", "0", "down", "1", "p0", "1.5>7"},
    {171, 171, {{"H049_cc_poke_up", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x20, 3, 0x08, "r19", "t", "r18", "1", "p0", "1.5"},
    {172, 173, {{"H050_cc_poke_up_idle", 7}, {"H051_cc_poke_shoot", 7}}, 1, 1.0f, 0, "14", 0.995f, 0x2A, 3, 0x08, "1", "1", "up", "1", "p0", "1.5"},
    {174, 174, {{"H052_cc_poke_up2down", 7}}, 0, 1.0f, 0, "14", 0.0f, 0x20, 3, 0x08, "r16", "1-t", "r10", "1", "p0", "1.5"},
    {175, 175, {{"H155_cc_poke_up_throw_l", 7}}, 0, 1.0f, 0, "15", 0.0f, 0x20, 3, 0x08, "1", "0", "down", "0", "p0", "1.5"},
    {176, 176, {{"H230_CC_LEFT2STANCE", 7}}, 0, 1.0f, 1, "15", 0.0f, 0x20, 2, 0x08, "1", "1", "down", "0", "p0", "1.5"},
    {177, 177, {{"H043_c_forward2cc_right", 3}}, 0, 2.0f, 0, "15", 0.0f, 0x1, 2, 0x10, "0", "0", "r14", "r20", "p0", "1.5"},
    {178, 178, {{"H044_cc_right_idle", 3}}, 1, 1.0f, 0, "15", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {179, 179, {{"H202_CC_RIGHT_RELOAD", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "r20", "p0", "1.5"},
    {180, 180, {{"H096_cc_right_idle2move", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {181, 181, {{"H097_cc_right_move", 3}}, 1, 1.0f, 1, "15", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {182, 182, {{"H098_cc_right_move2idle", 3}}, 0, 1.0f, 2, "15", 0.0f, 0x21, 2, 0x10, "0", "0", "down", "1", "p0", "1.5"},
    {183, 183, {{"H045_cc_right2poke", 3}}, 0, 1.0f, 2, "15", 0.0f, 0x120, 2, 0x10, "t", "r6", "r6", "1", "p0", "1.5"},
    {184, 185, {{"H046_cc_rightpoke_idle", 3}, {"H047_cc_rightpoke_shoot", 3}}, 1, 1.0f, 0, "15", 0.995f, 0x12A, 2, 0x10, "1", "1", "up", "1", "p0", "1.5"},
    {186, 186, {{"H048_cc_rightpoke2right_idle", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x120, 2, 0x10, "1-t", "1-t", "down", "1", "p0", "1.5"},
    {187, 187, {{"H069_cc_2blindfire_right", 3}}, 0, 1.0f, 2, "15", 0.0f, 0x20, 2, 0x10, "0", "t", "up", "1", "p0>2", "1.5"},
    {188, 188, {{"H071_cc_blindfire_right", 3}}, 1, 1.0f, 0, "15", 0.95f, 0x32, 2, 0x10, "0", "1", "up", "1", "p2", "1.5"},
    {189, 189, {{"H070_blindfire_right2cc", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x20, 2, 0x10, "0", "1-t", "down", "1", "p2>0", "1.5"},
    {190, 190, {{"H072_cc_2blindfire_upright", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x20, 4, 0x10, "0", "t", "r13", "r14", "p0>5", "1.5"},
    {191, 191, {{"H073_cc_blindfire_upright", 3}}, 1, 1.0f, 0, "15", 0.95f, 0x32, 4, 0x10, "0", "1", "1", "0", "p5", "1.5"},
    {192, 192, {{"H074_blindfire_upright2cc", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x20, 4, 0x10, "0", "1-t", "r14", "r9", "p5>0", "1.5"},
    {193, 193, {{"H055_cc_right2left", 7}}, 0, 1.0f, 4, "g9", 0.0f, 0x20, 2, 0x10, "0", "0", "down", "r20", "p0", "1.5"},
    {194, 195, {{"H089_cc_upright_grenade", 3}, {"H090_rightside_grenade", 3}}, 0, 1.0f, 0, "g10", 0.0f, 0x20, 2, 0x10, "0", "0", "down", "r20", "p0", "1.5"},
    {196, 196, {{"H214_CC_RIGHTPOKE_THROW", 3}}, 0, 1.0f, 0, "g10", 0.0f, 0x120, 2, 0x10, "1", "r17", "r20", "r20", "p0", "1.5"},
    {197, 197, {{"H134_cc_right2sc_right", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x21, 2, 0x08, "0", "0", "down", "1", "p0", "1.5>7"},
    {198, 198, {{"H223_CC_RIGHT2PC", 3}}, 0, 1.0f, 0, "g9", 0.0f, 0x21, 2, 0x08, "0", "0", "down", "r20", "p0", "1.5>7"},
    {199, 199, {{"H139_cc_poke_up_r", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x20, 3, 0x08, "r19", "t", "r18", "1", "p0", "1.5"},
    {200, 201, {{"H140_cc_poke_up_idle_r", 3}, {"H141_cc_poke_shoot_r", 3}}, 1, 1.0f, 0, "15", 0.995f, 0x2A, 3, 0x08, "1", "1", "up", "1", "p0", "1.5"},
    {202, 202, {{"H142_cc_poke_up2down_r", 3}}, 0, 1.0f, 0, "15", 0.0f, 0x20, 3, 0x08, "r16", "1-t", "r12", "1", "p0", "1.5"},
    {203, 203, {{"H156_cc_poke_up_throw_r", 3}}, 0, 1.0f, 0, "14", 0.0f, 0x20, 3, 0x08, "1", "0", "down", "0", "p0", "1.5"},
    {204, 204, {{"H231_CC_RIGHT2STANCE", 3}}, 0, 1.0f, 1, "14", 0.0f, 0x20, 2, 0x08, "1", "0", "down", "0", "p0", "1.5"},
    {205, 205, {{"H053_dive_forward", 1}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {206, 206, {{"H054_dive_forward_role", 1}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {207, 207, {{"H056_dive_left", 7}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {208, 208, {{"H057_dive_left_role", 7}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {209, 209, {{"H058_dive_right", 3}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {210, 210, {{"H059_dive_right_role", 3}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {211, 211, {{"H060_dive_back", 5}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {212, 212, {{"H061_dive_back_role", 5}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {213, 213, {{"H100_dive_left45", 8}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {214, 214, {{"H101_dive_left45_role", 8}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {215, 215, {{"H102_dive_right45", 2}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {216, 216, {{"H103_dive_right45_role", 2}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {217, 217, {{"H104_dive_back_left45", 6}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {218, 218, {{"H105_dive_back_left45_role", 6}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {219, 219, {{"H106_dive_back_right45", 4}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x80, "0", "0", "0", "0", "p0", "7"},
    {220, 220, {{"H107_dive_back_right45_role", 4}}, 0, 1.0f, 1, "14", 0.0f, 0x0, 0, 0x00, "0", "0", "0", "0", "p0", "7"},
    {221, 221, {{"H122_dive_air", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 5, 0x80, "0", "0", "0", "0", "p0", "7"},
    {222, 223, {{"H113_turret1_left", 0}, {"H114_turret1_right", 0}}, 0, 1.0f, 0, "14", 1.0f, 0x2, 1, 0x08, "0", "0", "down", "0", "p0", "7"},
    {224, 229, {{"H218_minigun_idle", 0}, {"H220_minigun_left", 0}, {"H219_minigun_right", 0}, {"H225_MG_turret_idle", 0}, {"H227_MG_turret_left", 0}, {"H226_MG_turret_right", 0}}, 1, 1.0f, 0, "14", 1.0f, 0x2, 7, 0x00, "1", "0", "down", "1", "p0", "7"},
    {230, 230, {{"H215_hit_back", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 1, 0x08, "0", "0", "down", "0", "p0", "7"},
    {231, 232, {{"H196_S2DIE_F45RIGHT", 0}, {"H217_spin_death", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x0, 8, 0x00, "0", "0", "down", "0", "p0", "7"},
    {233, 233, {{"H205_DIVE2ROPE", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {234, 235, {{"H206_ROPE_IDLE", 0}, {"H207_ROPE_SHOOT", 0}}, 1, 1.0f, 1, "14", 0.0f, 0xB, 6, 0x00, "1", "1", "up", "0", "p0", "7"},
    {236, 237, {{"H208_ROPE_UP2", 0}, {"H208_ROPE_UP1", 0}}, 0, 1.0f, 1, "14", 0.0f, 0x1, 6, 0x00, "0", "0", "down", "0", "p0", "7"},
    {238, 238, {{"H209_ROPE_DOWN", 0}}, 1, 1.0f, 1, "14", 0.0f, 0xB, 6, 0x00, "1", "1", "up", "0", "p0", "7"},
    {239, 240, {{"H221_rope_climb_down", 0}, {"H222_rope_climb_down2", 0}}, 0, 1.0f, 1, "14", 0.0f, 0x1, 6, 0x00, "1", "1", "down", "0", "p0", "7"},
    {241, 241, {{"H210_ROPE2GROUND", 0}}, 0, 1.0f, 0, "14", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {242, 242, {{"H232_STANCE2PLACEBOMB", 0}}, 0, 1.0f, 8, "g11", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {243, 243, {{"H233_PLACEBOMB", 0}}, 1, 1.0f, 8, "none", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {244, 244, {{"H234_PLACEBOMB2STANCE", 0}}, 0, 1.0f, 8, "g12", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {245, 245, {{"H236_STANCE2CHAT", 0}}, 0, 1.0f, 8, "14", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {246, 246, {{"H237_CHAT", 0}}, 1, 0.2f, 8, "14", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {247, 247, {{"H238_CHAT2STANCE", 0}}, 0, 1.0f, 8, "14", 0.0f, 0x1, 1, 0x00, "0", "0", "down", "0", "p0", "7"},
    {248, 248, {{"H235_PUSH_BUTTON", 0}}, 0, 1.0f, 8, "15", 0.0f, 0x0, 9, 0x01, "r20", "r17", "r20", "r20", "p0", "7"},
};

// The gun-bone codes: which bone slot holds the weapon at t.
int GunBoneOf(const std::string &code, float t) {
    // The codes without a switch come first and ignore t. The rest compare t with one or two
    // bounds, and whether a bound is strict matters, since SampleTimes hits each one exactly.
    if (code == "14") return 14;
    if (code == "15") return 15;
    // -1 means that no bone slot holds the weapon. Row 243 uses it for its whole clip, between g11
    // in row 242, which ends on -1, and g12 in row 244, which starts on it.
    if (code == "none") return -1;
    // The bound itself still belongs to the early part: t = 0.85 gives 15 and the next float above
    // it gives 14.
    if (code == "g1") return t > 0.85f ? 14 : 15;
    // Here the bound belongs to the late part: t = 0.5 already gives 15, unlike g1, where the
    // switch comes just after the bound.
    if (code == "g2") return t < 0.5f ? 14 : 15;
    // The other slot is used only strictly inside the interval, so t = 0.1 and t = 0.88 both still
    // give 14, and the clip begins and ends on the same slot.
    if (code == "g3") return t > 0.1f && t < 0.88f ? 15 : 14;
    // The same interval as g3 with the two slots exchanged, for clips that begin and end on 15.
    if (code == "g4") return t > 0.1f && t < 0.88f ? 14 : 15;
    if (code == "g5") return t < 0.5f ? 15 : 14;
    if (code == "g6") return t < 0.8f ? 14 : 15;
    if (code == "g7") return t < 0.2f ? 14 : 15;
    // Like g3, but the weapon is back in slot 14 from t = 0.8 on instead of 0.88. The code g10 is
    // its counterpart for slot 15.
    if (code == "g8") return t > 0.1f && t < 0.8f ? 15 : 14;
    if (code == "g9") return t < 0.6f ? 15 : 14;
    if (code == "g10") return t > 0.1f && t < 0.8f ? 14 : 15;
    if (code == "g11") return t < 0.5f ? 14 : -1;
    // The test is strict, so at t = 0.5 the answer is still -1. With g11, t = 0.5 is also -1, as
    // that code keeps 14 only below the bound.
    if (code == "g12") return t > 0.5f ? 14 : -1;
    // A mistyped code is recorded as a failure without leaving the function. The 0 returned after
    // it is a slot that no known code yields.
    ADD_FAILURE() << "unknown gun-bone code " << code;
    return 0;
}

// Falls from 1 at 0 to 0 at a, then 0 until b, then rises by the slope.
float Dip(float t, float a, float b, float slope) {
    // Dividing by a makes the fall start at exactly 1 whatever its length: with a = 0.1, t = 0.05
    // gives 0.05 * 10 = 0.5.
    if (t < a) return (a - t) * (1.0f / a);
    // The rise is not clamped, so the caller has to pass a slope near 1 / (1 - b) to end at 1. For
    // b = 0.8 that is 5: at t = 0.9 the result is 0.5, at t = 1 it is 1.
    return t < b ? 0.0f : (t - b) * slope;
}

// The weight codes at t, with the kept value and the frame steps.
float WeightOf(const std::string &code, float t, float previous, float n) {
    // Only "up" and "down" use previous and n. Every other code depends on t alone, so its result
    // must stay the same for all the kept values and steps the test feeds in.
    if (code == "0") return 0.0f;
    if (code == "1") return 1.0f;
    if (code == "t") return t;
    if (code == "1-t") return 1.0f - t;
    // A ramp of 0.1 per frame step that ignores the clip time. From 0.35 with n = 0.5 it gives
    // 0.40; from 0.97 with n = 3 the sum is 1.27 and the cap brings it to 1.
    if (code == "up") return std::fmin(1.0f, previous + 0.1f * n);
    // The same ramp downwards: 0.35 with n = 3 gives 0.05, and a kept value of 0 stays at 0
    // instead of going negative.
    if (code == "down") return std::fmax(0.0f, previous - 0.1f * n);
    if (code == "r1") {
        // Starts at 1, reaches 0 where the sine is one half, at t = 1/6, is negative until t = 5/6
        // and comes back to 1 at the end.
        const float a = 1.0f - 2.0f * std::sin(3.14159265f * t);
        // The clamp must come before the square. At the middle of the clip a is -1, and squaring
        // that would give full weight where the weight has to be 0.
        return a < 0.0f ? 0.0f : a * a;
    }
    // The slope is 1 / 0.15, so the rise that begins at 0.85 reaches 1 at the end of the clip.
    if (code == "r2") return Dip(t, 0.1f, 0.85f, 6.666668f);
    // The bounds are tested in ascending order, so each branch can rely on the ones before it. The
    // rise from 0.5 takes 0.3 of the clip, 0.3 * 3.3333333 = 1, and so meets the constant 1 at t =
    // 0.8 without a jump.
    if (code == "r3") return t < 0.1f ? (0.1f - t) * 10.0f : t < 0.5f ? 0.0f : t < 0.8f ? (t - 0.5f) * 3.3333333f : 1.0f;
    if (code == "r4") return t < 0.1f ? (0.1f - t) * 10.0f : t < 0.5f ? 0.0f : (t - 0.9f) * 9.999998f;
    // Like r3 with a quicker rise: 0.2 * 5 = 1 is reached at t = 0.7 and then held.
    if (code == "r5") return t < 0.1f ? (0.1f - t) * 10.0f : t < 0.5f ? 0.0f : t < 0.7f ? (t - 0.5f) * 5.0000005f : 1.0f;
    // Zero for the first half, then linear to 1 at the end: t = 0.75 gives 0.5.
    if (code == "r6") return t < 0.5f ? 0.0f : (t - 0.5f) * 2.0f;
    if (code == "r7") return Dip(t, 0.1f, 0.9f, 9.999998f);
    if (code == "r8") return Dip(t, 0.1f, 0.7f, 3.3333333f);
    if (code == "r9") return t < 0.8f ? 0.0f : (t - 0.8f) * 5.0000005f;
    // The factor is 1 / 0.35, so the weight falls from 1 at the start to 0 at t = 0.35 and stays
    // there.
    if (code == "r10") return t < 0.35f ? (0.35f - t) * 2.857143f : 0.0f;
    if (code == "r11") return t > 0.5f ? (t - 0.5f) * 2.0f : 0.0f;
    if (code == "r12") return t < 0.2f ? (0.2f - t) * 5.0f : 0.0f;
    if (code == "r13") return t < 0.9f ? 0.0f : (t - 0.9f) * 9.999998f;
    if (code == "r14") return t < 0.1f ? (0.1f - t) * 10.0f : 0.0f;
    // Falls to 0 by t = 0.1, rests until 0.4, then climbs for 0.3 of the clip: 0.3 * 3.3333335 = 1
    // at t = 0.7, where the constant takes over.
    if (code == "r15") return t < 0.1f ? (0.1f - t) * 10.0f : t < 0.4f ? 0.0f : t < 0.7f ? (t - 0.4f) * 3.3333335f : 1.0f;
    if (code == "r16") return t < 0.5f ? (0.5f - t) * 2.0f : 0.0f;
    if (code == "r17") return Dip(t, 0.2f, 0.8f, 5.0000005f);
    // The remaining 0.35 of the clip times 2.8571427 is 1, so the weight is full just as the clip
    // ends.
    if (code == "r18") return t < 0.65f ? 0.0f : (t - 0.65f) * 2.8571427f;
    // The same shape as r18 with an earlier start: 0.6 of the clip is left, and 0.6 * 1.6666666 =
    // 1.
    if (code == "r19") return t < 0.4f ? 0.0f : (t - 0.4f) * 1.6666666f;
    if (code == "r20") return Dip(t, 0.1f, 0.8f, 5.0000005f);
    // Reports a code that is in the table but not in this list. The 0 afterwards may happen to
    // match the row's weight, but the recorded failure still fails the test.
    ADD_FAILURE() << "unknown weight code " << code;
    return 0.0f;
}

// The free-hand points. Near: level with the muzzle's distance from the
// barrel, on the side away from world up. Pushed: the bone point onto the
// barrel, moved ahead along it.
Vector3 NearRef(const Vector3 &a, const Vector3 &o, const Vector3 &m) {
    // The foot of the muzzle on the barrel line through o. Dividing by a.Dot(a) makes this step
    // right for an axis of any length.
    const Vector3 q = o + Vector3::Scaled(a, a.Dot(m - o) / a.Dot(a));
    // The muzzle's distance from the barrel line, about 0.58 with the test's numbers. It would be
    // 0 for a muzzle on the line, and the result would then be q itself.
    const float d = (m - q).Length();
    // For a unit axis this is world up with its part along the barrel removed, then negated, so it
    // is at right angles to the barrel and points downwards. It shrinks to zero for a vertical
    // barrel, which has no such side; the test's axis leans well away from that.
    Vector3 v = Vector3::Scaled(a, a.y) - Vector3{0.0f, 1.0f, 0.0f};
    // Without this the offset below would be shorter than d whenever the barrel is not level.
    v.Normalize();
    return q + Vector3::Scaled(v, d);
}
Vector3 PushedRef(const Vector3 &a, const Vector3 &o, const Vector3 &b, float ahead) {
    // There is no division by the squared length here, so the axis must be a unit vector. With the
    // test's bone the projection is about -0.37, behind the origin, and an ahead of 2 puts the
    // point about 1.63 in front of it.
    return o + Vector3::Scaled(a, a.Dot(b - o) + ahead);
}
// Codes have three shapes: "p0" for the near point, "p" and a digit for a pushed point, and two of
// these joined by ">" for a blend over the clip, one side of which is the near point.
Vector3 PointOf(const std::string &code, float t, const Vector3 &a, const Vector3 &o, const Vector3 &m,
                const Vector3 &b) {
    const Vector3 nearPoint = NearRef(a, o, m);
    if (code == "p0") return nearPoint;
    // Tells which end of a blend is the near point, and with that where the digit for the pushed
    // point stands. Plain "p0" has already returned, so it cannot be mistaken for a pushed point
    // with distance 0.
    const bool fromNear = code.compare(0, 3, "p0>") == 0;  // p0>2, p0>4, p0>5
    // Reads one character as the distance: "p0>4" takes index 3 and "p2>0" takes index 1, giving 4
    // and 2. A distance of two digits or with a fraction does not fit this form.
    const float ahead = static_cast<float>((fromNear ? code[3] : code[1]) - '0');
    const Vector3 pushed = PushedRef(a, o, b, ahead);
    // Two characters mean no blend, so the pushed point holds for the whole clip. This must come
    // before the blends, as "p2" would otherwise fall through to the last line.
    if (code.size() == 2) return pushed;  // p2, p4, p5
    // At t = 0 this is the near point and at t = 1 the pushed one, so a clip coded "p0>2" ends
    // where a following "p2" clip holds still.
    if (fromNear) return Vector3::Scaled(nearPoint, 1.0f - t) + Vector3::Scaled(pushed, t);
    return Vector3::Scaled(pushed, 1.0f - t) + Vector3::Scaled(nearPoint, t);  // p2>0, p4>0, p5>0
}

// Gives the foot limit at t, which is constant unless the code holds a ">".
float FootOf(const std::string &code, float t) {
    // A straight blend between the two limits: t = 0.5 gives 3.5 + 0.75 = 4.25.
    if (code == "7>1.5") return 7.0f * (1.0f - t) + 1.5f * t;
    if (code == "1.5>7") return 1.5f * (1.0f - t) + 7.0f * t;
    // The blends have to be matched before this. std::stof stops at the first character it cannot
    // use, so "7>1.5" would quietly become a constant 7.
    return std::stof(code);
}

// Clip times to sample: an even spread and both sides of every bound the
// callbacks change at.
std::vector<float> SampleTimes() {
    std::vector<float> times;
    // The upper bound is included, giving 101 times with both ends of the clip among them.
    for (int k = 0; k <= 100; ++k) {
        times.push_back(static_cast<float>(k) / 100.0f);
    }
    // Has to contain every bound used in GunBoneOf and WeightOf. When a callback gets a new bound,
    // add it here, or a wrong comparison at that exact time can go unnoticed.
    for (float edge : {0.1f, 0.2f, 0.35f, 0.4f, 0.5f, 0.6f, 0.65f, 0.7f, 0.8f, 0.85f, 0.88f, 0.9f}) {
        // The neighbouring floats on both sides tell < from <=. For g2, the float just below 0.5
        // must give 14 and 0.5 itself 15; a callback with <= would differ only at that one time.
        times.push_back(std::nextafter(edge, 0.0f));
        times.push_back(edge);
        times.push_back(std::nextafter(edge, 1.0f));
    }
    // The times are not sorted. That does no harm, because the test passes the kept value to each
    // call itself and carries nothing from one time to the next.
    return times;
}

// Walks kLines and HeroAnimDefs side by side. The fixed columns use EXPECT, so one run lists every
// wrong one, while the sampled callbacks use ASSERT, so the first wrong sample ends the test
// instead of repeating itself for hundreds of samples.
TEST(HeroAnimTable, EveryRowHasTheDesignedColumns) {
    // A weapon frame off every axis, its muzzle and a bone point.
    const Vector3 a = Vector3{0.3f, 0.4f, 0.866f};
    Vector3 axis = a;
    // The squares of the three parts add up to slightly less than 1, and the reference formulas
    // need a unit axis.
    axis.Normalize();
    RzAffineMatrix w;
    // Only at and pos are set below, so the rest of the matrix gets its values from here.
    RzAffineMatrixSetIdentity(&w);
    // The barrel runs along the matrix's at vector. The reference formulas get the same direction
    // as axis.
    w.at = {axis.x, axis.y, axis.z};
    w.pos = {1.0f, 10.0f, 2.0f};
    // Must equal w.pos: the callback takes its origin from the matrix, while the reference formula
    // gets this copy.
    const Vector3 o = {1.0f, 10.0f, 2.0f};
    // Chosen off the barrel line, so that the near point has a real distance to keep and cannot
    // coincide with the foot on the barrel.
    const Vector3 muzzle = {1.5f, 11.0f, 5.0f};
    const Vector3 bone = {0.0f, 12.0f, 1.0f};
    const std::vector<float> times = SampleTimes();

    // The row that the next line has to start with. After the loop it is the number of rows
    // covered.
    int next = 0;
    for (const Line &line : kLines) {
        // Stops at once, since after a gap or an overlap the remaining lines could no longer be
        // trusted to match their rows.
        ASSERT_EQ(line.first, next) << "the lines leave a gap";
        // Guards the index into line.clips below, which would run past the end if a line had too
        // few clips.
        ASSERT_EQ(static_cast<int>(line.clips.size()), line.last - line.first + 1);
        for (int id = line.first; id <= line.last; ++id) {
            // The row is read before the total is compared at the end, so kLines must not name
            // rows beyond the table.
            const HeroAnimDef &row = HeroAnimDefs[id];
            const Clip &clip = line.clips[id - line.first];
            // Adds the row number and clip name to every failure reported until the end of this
            // loop pass, which is why the messages below name only the column.
            SCOPED_TRACE(testing::Message() << "row " << id << " (" << clip.name << ")");
            // Each row stores its own number, which must equal its position, as the table is
            // indexed by id.
            EXPECT_EQ(row.id, id);
            EXPECT_STREQ(row.name, clip.name);
            EXPECT_EQ(row.direction, clip.direction) << "direction";
            EXPECT_EQ(row.loop, line.loop) << "loop";
            EXPECT_FLOAT_EQ(row.rate, line.rate) << "rate";
            EXPECT_EQ(row.motionClass, line.motion) << "motion class";
            EXPECT_FLOAT_EQ(row.steadinessFloor, line.floor) << "steadiness floor";
            EXPECT_EQ(row.flags, line.flags) << "flags";
            EXPECT_EQ(row.aimType, line.aim) << "aim type";
            EXPECT_EQ(row.stanceClass, line.stance) << "stance class";
            // The order has to match weightCodes below, because both arrays are read with the same
            // index c.
            const HeroWeightFunc weights[4] = {row.aimWeight1, row.aimWeight2, row.aimWeight3, row.aimWeight4};
            const char *weightCodes[4] = {line.w1, line.w2, line.w3, line.w4};
            for (float t : times) {
                ASSERT_EQ(row.gunBone(t), GunBoneOf(line.gun, t)) << "gun bone " << line.gun << " at t=" << t;
                for (int c = 0; c < 4; ++c) {
                    // The kept values are picked for the ramps: 0 tries the lower limit of "down",
                    // 0.97 the upper limit of "up", and 0.35 lies between them.
                    for (float previous : {0.0f, 0.35f, 0.97f}) {
                        // A fraction of a step, one step and several steps show that the ramps
                        // scale with the frame time. With three kept values and four weights this
                        // makes 36 checks per sampled time.
                        for (float steps : {0.5f, 1.0f, 3.0f}) {
                            // The tolerance absorbs rounding in factors such as 9.999998, so a
                            // callback that uses a plain 10 passes as well.
                            ASSERT_NEAR(weights[c](t, previous, steps), WeightOf(weightCodes[c], t, previous, steps),
                                        1e-4f)
                                << "weight " << c + 1 << " " << weightCodes[c] << " at t=" << t
                                << " previous=" << previous << " steps=" << steps;
                        }
                    }
                }
                // Cleared for every sample, so a callback that writes nothing leaves the origin,
                // far from each expected point, and not the result of the sample before.
                Vector3 got = {};
                row.aimPoint(t, &w, &muzzle, &bone, &got);
                const Vector3 want = PointOf(line.point, t, axis, o, muzzle, bone);
                // One distance covers all three coordinates, so the message gives the code and
                // time but not which coordinate is off.
                ASSERT_NEAR((got - want).Length(), 0.0f, 1e-4f) << "point " << line.point << " at t=" << t;
                ASSERT_NEAR(row.footLimit(t), FootOf(line.foot, t), 1e-5f) << "foot " << line.foot << " at t=" << t;
            }
        }
        // Line ends are inclusive, so the next line must start one row further on.
        next = line.last + 1;
    }
    // Catches rows added to the end of the game's table without a line here, which the gap check
    // cannot see. With the last line at 248 the count has to be 249.
    EXPECT_EQ(next, HERO_ANIM_COUNT);
}

} // namespace

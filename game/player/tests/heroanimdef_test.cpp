// The hero's animation table: the rows, the callbacks at their edges and
// the lookups on a controller that has played nothing (the lookups on the
// hero's own controller are in hero_test.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "animcontroller.h"
#include "heroanimdef.h"
#include "heroskeleton.h"
#include "plcore/bamatrix.h"

namespace {

TEST(HeroAnimTable, RowsAreTheirIdsAndLookupsStayInside) {
    for (int i = 0; i < HERO_ANIM_COUNT; ++i) {
        ASSERT_EQ(HeroAnimDefs[i].id, i);
        ASSERT_NE(HeroAnimDefs[i].name, nullptr);
        ASSERT_EQ(HeroAnimDefs[i].name[0], 'H') << i;
        ASSERT_EQ(HeroAnimDefs[i].flags & 0x4, 0) << i;
    }
    EXPECT_STREQ(HeroAnimRow(HERO_ANIM_RELAX_IDLE)->name, "H137_relax_idle");
    EXPECT_STREQ(HeroAnimRow(HERO_ANIM_PUSH_BUTTON)->name, "H235_PUSH_BUTTON");
    EXPECT_EQ(HeroAnimRow(-1), nullptr);
    EXPECT_EQ(HeroAnimRow(HERO_ANIM_COUNT), nullptr);
    // A controller that has played nothing has no current row.
    AnimController empty;
    EXPECT_EQ(HeroCurrentAnim(&empty), -1);
    EXPECT_EQ(HeroCurrentRow(&empty), nullptr);
    EXPECT_EQ(HeroCurrentRow(nullptr), nullptr);
    EXPECT_FLOAT_EQ(HeroBlendAimWeight(&empty, HERO_AIM_WEIGHT_1, 0.5f, 1.0f), 0.0f);
    EXPECT_EQ(HeroPlayAnim(&empty, 5), 0);
    EXPECT_EQ(HeroPlayAnim(&empty, -1), 0);
}

// Callbacks of chosen rows at the edges where their rules change.
TEST(HeroAnimTable, CallbacksAtTheirEdges) {
    struct GunCase {
        int row;
        float t;
        int bone;
    } guns[] = {
        {68, 0.85f, 15},  {68, 0.86f, 14},   // taken to the right hand late
        {242, 0.49f, 14}, {242, 0.5f, -1},   // bomb: put away half way
        {243, 0.0f, -1},  {244, 0.51f, 14},  // and taken back
        {101, 0.1f, 14},  {101, 0.5f, 15}, {101, 0.88f, 14},
        {0, 0.3f, 14},    {248, 0.3f, 15},
    };
    for (const GunCase &c : guns) {
        EXPECT_EQ(HeroAnimDefs[c.row].gunBone(c.t), c.bone) << c.row << " at " << c.t;
    }
    struct WeightCase {
        int row;
        HeroWeightColumn column;
        float t, previous, steps, value;
    } weights[] = {
        {8, HERO_AIM_WEIGHT_2, 0.5f, 0.0f, 1.0f, -4.0f},   // the bash leans below zero, unclamped
        {8, HERO_AIM_WEIGHT_2, 0.05f, 0.0f, 1.0f, 0.5f},
        {0, HERO_AIM_WEIGHT_3, 0.0f, 0.95f, 1.0f, 1.0f},   // rising: capped at 1
        {0, HERO_AIM_WEIGHT_3, 0.7f, 0.2f, 2.0f, 0.4f},    // by a tenth a frame step
        {10, HERO_AIM_WEIGHT_3, 0.0f, 0.05f, 1.0f, 0.0f},  // falling: floored at 0
        {10, HERO_AIM_WEIGHT_1, 0.25f, 0.0f, 1.0f, 0.75f},
        {3, HERO_AIM_WEIGHT_1, 0.5f, 0.0f, 1.0f, 0.0f},    // 1 − 2 sin(π/2) is below 0: 0
        {3, HERO_AIM_WEIGHT_1, 0.0f, 0.0f, 1.0f, 1.0f},
        {94, HERO_AIM_WEIGHT_3, 0.75f, 0.0f, 1.0f, 0.5f},
        {7, HERO_AIM_WEIGHT_3, 0.05f, 0.0f, 1.0f, 0.5f},
        {7, HERO_AIM_WEIGHT_3, 0.95f, 0.0f, 1.0f, 0.0f},
    };
    for (const WeightCase &c : weights) {
        const HeroAnimDef &row = HeroAnimDefs[c.row];
        const HeroWeightFunc f = c.column == HERO_AIM_WEIGHT_1   ? row.aimWeight1
                                 : c.column == HERO_AIM_WEIGHT_2 ? row.aimWeight2
                                 : c.column == HERO_AIM_WEIGHT_3 ? row.aimWeight3
                                                                 : row.aimWeight4;
        EXPECT_NEAR(f(c.t, c.previous, c.steps), c.value, 1e-4f) << c.row << " at " << c.t;
    }
    EXPECT_FLOAT_EQ(HeroAnimDefs[130].footLimit(0.5f), 4.25f);
    EXPECT_FLOAT_EQ(HeroAnimDefs[169].footLimit(1.0f), 7.0f);
    EXPECT_FLOAT_EQ(HeroAnimDefs[150].footLimit(0.3f), 1.5f);
}

TEST(HeroAnimTable, FreeHandPoints) {
    // A weapon along +z at (0, 10, 0), its muzzle 1 unit above the barrel
    // 3 units out; a bone point at (0, 12, 1).
    RzAffineMatrix w;
    RzAffineMatrixSetIdentity(&w);
    w.pos = {0.0f, 10.0f, 0.0f};
    const Vector3 muzzle = {0.0f, 11.0f, 3.0f};
    const Vector3 bone = {0.0f, 12.0f, 1.0f};
    Vector3 out = {};
    HeroAnimDefs[0].aimPoint(0.0f, &w, &muzzle, &bone, &out);  // p0: below the axis, at the muzzle's distance
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 9.0f, 1e-5f);
    EXPECT_NEAR(out.z, 3.0f, 1e-5f);
    HeroAnimDefs[99].aimPoint(0.0f, &w, &muzzle, &bone, &out);  // p2: the bone on the axis, 2 further
    EXPECT_NEAR(out.y, 10.0f, 1e-5f);
    EXPECT_NEAR(out.z, 3.0f, 1e-5f);
    HeroAnimDefs[100].aimPoint(0.5f, &w, &muzzle, &bone, &out);  // p2 to p0, half way
    EXPECT_NEAR(out.y, 9.5f, 1e-5f);
    EXPECT_NEAR(out.z, 3.0f, 1e-5f);
}

// Across a cross-fade the post-animation update runs one aim: the first of
// the order that either row carries, whichever of the two carries it.
TEST(HeroAimChoice, FirstOfTheOrderThatEitherRowCarries) {
    struct Case {
        int incoming, current;  // rows, -1 for none
        std::int32_t type;
    } cases[] = {
        {HERO_ANIM_DIVE_AIR, HERO_ANIM_PUSH_BUTTON, HERO_AIM_DIVE_AIR},       // 5 before 9
        {HERO_ANIM_STANCE, HERO_ANIM_DIVE_AIR, HERO_AIM_DIVE_AIR},            // from the old row as well
        {HERO_ANIM_STANCE, HERO_ANIM_PUSH_BUTTON, HERO_AIM_BUTTON},           // 9 before 1
        {HERO_ANIM_CC_POKE_UP, HERO_ANIM_C_IDLE, HERO_AIM_STANDING},          // 1 before 3
        {HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, HERO_ANIM_CC_POKE_UP, HERO_AIM_CROUCH_POKE_UP},  // 3 before 4
        {HERO_ANIM_CC_LEFT_IDLE, HERO_ANIM_CC_BLINDFIRE_UPLEFT, HERO_AIM_BLIND_OVER_TOP},   // 4 before 2
        {HERO_ANIM_MINIGUN_IDLE, HERO_ANIM_PC_WALL_IDLE, HERO_AIM_COVER},     // 2 before 7
        {HERO_ANIM_SPIN_DEATH, HERO_ANIM_MG_TURRET_IDLE, HERO_AIM_STATIONARY_GUN},  // 7 before 8
        {HERO_ANIM_DIVE_FORWARD, HERO_ANIM_DIVE_FALL_LAND, HERO_AIM_GROUND},  // 8 before none
        {HERO_ANIM_DIVE_FORWARD, HERO_ANIM_ROPE_IDLE, HERO_AIM_NONE},         // 0 and 6 run nothing
        {-1, HERO_ANIM_PC_WALL_IDLE, HERO_AIM_COVER},
        {HERO_ANIM_PC_WALL_IDLE, -1, HERO_AIM_COVER},
        {-1, -1, HERO_AIM_NONE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HeroChooseAimType(HeroAnimRow(c.incoming), HeroAnimRow(c.current)), c.type)
            << "fading from row " << c.current << " to row " << c.incoming;
    }
}

// A weapon raised by a blocked barrel: up over 0.2 s, then, once free,
// kept up and unable to fire for the hold (2 s standing or crouched still
// with no stick touched, none otherwise) before it comes down over 0.2 s.
TEST(HeroWeaponRaise, HeldTwoSecondsWhenStillThenLowered) {
    EXPECT_FLOAT_EQ(HeroRaiseHoldTime(HERO_ANIM_STANCE, true), 2.0f);
    EXPECT_FLOAT_EQ(HeroRaiseHoldTime(HERO_ANIM_C_IDLE, true), 2.0f);
    EXPECT_FLOAT_EQ(HeroRaiseHoldTime(HERO_ANIM_STANCE, false), 0.0f);
    EXPECT_FLOAT_EQ(HeroRaiseHoldTime(HERO_ANIM_WALK, true), 0.0f);
    EXPECT_FLOAT_EQ(HeroRaiseHoldTime(HERO_ANIM_S_SHOOT, true), 0.0f);

    const float dt = 1.0f / 60.0f;
    struct Case {
        float hold;
        int framesUp;  // frames at 60 a second that the weapon stays raised once free
    } cases[] = {{2.0f, 120 + 12}, {0.0f, 12}};
    for (const Case &c : cases) {
        HeroSkeletonControl sk{};
        for (int i = 0; i < 30; ++i) {
            EXPECT_FALSE(sk.StepWeaponRaise(true, c.hold, dt));  // blocked: the weapon's own flag holds it
        }
        EXPECT_FLOAT_EQ(sk.raiseAmount, 0.2f) << "raised no higher than 0.2";
        int up = 0;
        while (sk.StepWeaponRaise(false, c.hold, dt) && up < 1000) {
            ++up;
            if (up <= static_cast<int>(c.hold * 60.0f)) {
                EXPECT_FLOAT_EQ(sk.raiseAmount, 0.2f) << "held at frame " << up;
            }
        }
        EXPECT_NEAR(up, c.framesUp, 2) << "hold " << c.hold;  // a frame either way at each end
        EXPECT_LE(sk.raiseAmount, 0.0f);
    }
    // Blocked again during the hold: the hold starts over.
    HeroSkeletonControl sk{};
    sk.StepWeaponRaise(true, 2.0f, 0.2f);
    sk.StepWeaponRaise(false, 2.0f, 1.5f);
    sk.StepWeaponRaise(true, 2.0f, dt);
    EXPECT_FLOAT_EQ(sk.raiseHoldTimer, 0.0f);
    sk.StepWeaponRaise(false, 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(sk.raiseAmount, 0.2f);
}

} // namespace

// The pose corrections on the generated hero through its post-animation
// update: the reload pose shows only while idle, walking or crouching.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "animcontroller.h"
#include "../../presentation/tests/figuretestfixture.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herotestlevel.h"

namespace {

float QuatDistance(const RztQuat &a, const RztQuat &b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
}

class HeroFigurePosesTest : public figuretest::FigureTest {};

TEST_F(HeroFigurePosesTest, TheReloadPoseShowsOnlyIdleWalkingAndCrouching) {
    const float start[3] = {3.0f, -15.0f, 32.0f};
    hero *h = herotest::ReadSampleHero(4002, start);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->Animation(), nullptr);
    h->Animation()->PlaySlot(0);  // "H002_stance": the gun in the right hand
    h->Animation()->Advance(0.25f, nullptr, nullptr);
    h->frameTime = 1.0f / 60.0f;
    h->frameSteps = 1.0f;
    const auto pose = [h](std::int32_t state, float reloadTimer, int bone) {
        h->state = state;
        h->weapons.reloadTimer = reloadTimer;
        h->PostAnimationUpdate();
        return h->skeletonControl.bones[bone].offsetRotation;
    };
    const struct {
        std::int32_t state;
        bool poses;
    } rows[] = {{HERO_STATE_IDLE, true},       {HERO_STATE_NORMAL, true},  {HERO_STATE_CROUCHING, true},
                {HERO_STATE_START, false},     {HERO_STATE_DIVING, false}, {HERO_STATE_STATIONARY_WEAPON, false},
                {HERO_STATE_DYING, false},     {HERO_STATE_BUTTON, false}};
    for (const auto &r : rows) {
        for (int bone : {HERO_SK_LEFT_UPPER_ARM, HERO_SK_SPINE3}) {
            const RztQuat still = pose(r.state, 0.0f, bone);
            const RztQuat reloading = pose(r.state, 0.44f, bone);  // the hand at the thigh
            EXPECT_EQ(QuatDistance(still, reloading) > 1e-4f, r.poses) << r.state << " bone " << bone;
        }
    }
}

// The generated clips of the rows that bend the whole body hold their
// poses: the dead hero lies on the ground, the diving one flies head first,
// both hands reach forward on a manned gun and the right one to a button;
// the stance stands upright with the hands at its sides.
TEST_F(HeroFigurePosesTest, TheWholeBodyRowsHoldTheirPoses) {
    const float start[3] = {3.0f, -15.0f, 32.0f};
    hero *h = herotest::ReadSampleHero(4002, start);
    ASSERT_NE(h, nullptr);
    AnimController *anim = h->Animation();
    ASSERT_NE(anim, nullptr);
    const struct {
        int row;
        float headUpLow, headUpHigh;  // the head's height above the feet
        bool headAhead;               // the head well ahead of the hips
        bool rightForward, leftForward;
    } rows[] = {
        {0, 12.0f, 20.0f, false, false, false},    // "H002_stance"
        {231, -1.0f, 4.0f, false, false, false},   // a death
        {205, 0.0f, 9.0f, true, false, false},     // a dive, arms ahead over the head
        {224, 12.0f, 20.0f, false, true, true},    // the minigun
        {248, 12.0f, 20.0f, false, true, false},   // the button
    };
    for (const auto &r : rows) {
        anim->PlaySlot(r.row);
        anim->Advance(1.0f, nullptr, nullptr);
        anim->Advance(0.5f, nullptr, nullptr);
        ASSERT_EQ(HeroCurrentAnim(anim), r.row);
        HeroSkeletonControl &sk = h->skeletonControl;
        sk.Refresh(anim->activeSkeleton, nullptr);
        const Vector3 feet = sk.Position(HERO_SK_ROOT);
        const Vector3 head = sk.Position(HERO_SK_HEAD);
        const Vector3 hips = sk.Position(HERO_SK_HIPS);
        EXPECT_GT(head.y - feet.y, r.headUpLow) << r.row;
        EXPECT_LT(head.y - feet.y, r.headUpHigh) << r.row;
        EXPECT_EQ(head.z - hips.z > 5.0f, r.headAhead) << r.row;
        // Standing, the figure faces +z: a hand forward is well ahead of its
        // shoulder.
        const float right = sk.Position(HERO_SK_RIGHT_HAND).z - sk.Position(HERO_SK_RIGHT_SHOULDER).z;
        const float left = sk.Position(HERO_SK_LEFT_HAND).z - sk.Position(HERO_SK_LEFT_SHOULDER).z;
        if (r.headUpLow > 0.0f && !r.headAhead) {
            EXPECT_EQ(right > 3.0f, r.rightForward) << r.row << " right " << right;
            EXPECT_EQ(left > 3.0f, r.leftForward) << r.row << " left " << left;
        }
    }
}

// The landing shows its plain animation: the hero landing does not turn
// his head to the look point, where the post-animation update would.
TEST_F(HeroFigurePosesTest, TheLandingShowsThePlainAnimation) {
    const float start[3] = {3.0f, -15.0f, 32.0f};
    hero *h = herotest::ReadSampleHero(4002, start);
    ASSERT_NE(h, nullptr);
    AnimController *anim = h->Animation();
    ASSERT_NE(anim, nullptr);
    anim->PlaySlot(16);  // landing to the stance, which looks at the aim
    anim->Advance(1.0f, nullptr, nullptr);
    anim->Advance(0.1f, nullptr, nullptr);
    ASSERT_EQ(HeroCurrentAnim(anim), 16);
    h->frameTime = 1.0f / 60.0f;
    h->frameSteps = 1.0f;
    h->camera.lookPoint = h->Position() + Vector3{40.0f, 30.0f, 5.0f};
    const RztQuat untouched = {0.0f, 0.0f, 0.0f, 1.0f};
    h->skeletonControl.bones[HERO_SK_HEAD].offsetRotation = untouched;
    h->state = h->prevState = HERO_STATE_LANDED;
    h->HeroLanded();
    EXPECT_LT(QuatDistance(h->skeletonControl.bones[HERO_SK_HEAD].offsetRotation, untouched), 1e-6f);
    // The same pose after the post-animation update turns the head.
    h->PostAnimationUpdate();
    EXPECT_GT(QuatDistance(h->skeletonControl.bones[HERO_SK_HEAD].offsetRotation, untouched), 1e-3f);
}

} // namespace

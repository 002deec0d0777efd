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
        h->reloadTimer = reloadTimer;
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

} // namespace

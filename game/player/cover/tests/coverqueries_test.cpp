// The hero answers its shadow's question about its cover: a hero in wall
// cover, poking out, with the light falling across the wall lowers its
// shadow's facing threshold; out of cover it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animcontroller.h"
#include "coverqueries.h"
#include "hero.h"
#include "heroanimids.h"
#include "probetestworld.h"
#include "shadowsystem.h"

// Named: the test files of this program share one unity source.
namespace coverqueriestest {

class CoverQueriesTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        owned.reset(new hero());
        // A controller without animations whose rows are set by hand.
        controller.slots = reinterpret_cast<AnimSlot *>(&slotStandIn);
        owned->animController = &controller;
    }
    void TearDown() override {
        owned->animController = nullptr;
        controller.slots = nullptr;
        owned.reset();
        probetest::ProbeWorldTest::TearDown();
    }
    // Plays row as the one fully shown (no blend runs).
    void Plays(int state, int row) {
        owned->state = state;
        controller.currentIndex = controller.previousIndex = row;
    }
    std::unique_ptr<hero> owned;
    AnimController controller;
    long long slotStandIn = 0;
};

TEST_F(CoverQueriesTest, TheHerosCoverReachesItsShadow) {
    hero &h = *owned;
    h.cover.side = 2;
    h.cover.heading = 0.5f;
    Plays(HERO_STATE_WALL_COVER, HERO_ANIM_PC_POKE_RIGHT_IDLE);
    ShadowHeroCover cover = {};
    ASSERT_TRUE(HeroShadowCover(&cover));  // the hero made itself the one asked
    EXPECT_EQ(cover.inCover, 1);
    EXPECT_EQ(cover.side, 2);
    EXPECT_FLOAT_EQ(cover.wallX, std::sin(0.5f));
    EXPECT_FLOAT_EQ(cover.wallZ, std::cos(0.5f));
    EXPECT_EQ(cover.leansOut, 1);
    EXPECT_EQ(cover.risenOverCover, 0);

    // Side 1 at a wall ahead along +z: the light along +x falls across it.
    // Leaning out lowers the shadow's facing threshold; risen over a crouch
    // cover the top of its box comes down instead. The row that fully shows
    // counts: while a blend runs, the one fading out.
    h.cover.side = 1;
    h.cover.heading = 0.0f;
    const float light[3] = {0.8f, -0.6f, 0.0f};
    const struct {
        int state, shown, incoming;
        float threshold, drop;
    } rows[] = {
        {HERO_STATE_WALL_COVER, HERO_ANIM_PC_TO_POKE_LEFT, -1, -0.45f, 0.0f},  // poking out at the wall
        {HERO_STATE_WALL_COVER, HERO_ANIM_BLINDFIRE_RIGHT_TO_PC, -1, -0.45f, 0.0f},
        {HERO_STATE_WALL_COVER, HERO_ANIM_PC_TO_POKE_RIGHT, -1, -0.2f, 0.0f},  // not yet out
        {HERO_STATE_CROUCH_COVER, HERO_ANIM_CC_LEFT_TO_POKE, -1, -0.45f, 0.0f},
        {HERO_STATE_CROUCH_COVER, HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC, -1, -0.45f, 0.0f},
        {HERO_STATE_WALL_COVER, HERO_ANIM_PC_WALL_IDLE, -1, -0.2f, 0.0f},  // the wall idle
        {HERO_STATE_NORMAL, HERO_ANIM_PC_TO_POKE_LEFT, -1, -0.2f, 0.0f},   // out of cover
        // Popped up over the block, on either side, to the last row of it.
        {HERO_STATE_CROUCH_POP_OUT, HERO_ANIM_CC_POKE_UP, -1, -0.2f, 8.0f},
        {HERO_STATE_CROUCH_POP_OUT, HERO_ANIM_CC_POKE_UP_THROW_L, -1, -0.2f, 8.0f},
        {HERO_STATE_CROUCH_POP_OUT, HERO_ANIM_CC_POKE_UP_R, -1, -0.2f, 8.0f},
        {HERO_STATE_CROUCH_POP_OUT, HERO_ANIM_CC_POKE_UP_THROW_R, -1, -0.2f, 8.0f},
        {HERO_STATE_CROUCH_COVER, HERO_ANIM_CC_RIGHT_TO_PC, -1, -0.2f, 0.0f},
        {HERO_STATE_CROUCH_COVER, HERO_ANIM_CC_RIGHTPOKE_THROW, -1, -0.2f, 0.0f},
        {HERO_STATE_PILLAR_CROUCH, HERO_ANIM_CC_POKE_UP_IDLE, -1, -0.2f, 8.0f},
        // Blending from the pop-up into the crouch: still up; and back.
        {HERO_STATE_CROUCH_COVER, HERO_ANIM_CC_POKE_UP_TO_DOWN, HERO_ANIM_CC_LEFT_IDLE, -0.2f, 8.0f},
        {HERO_STATE_CROUCH_COVER, HERO_ANIM_CC_LEFT_IDLE, HERO_ANIM_CC_POKE_UP, -0.2f, 0.0f},
    };
    for (const auto &r : rows) {
        Plays(r.state, r.shown);
        if (r.incoming >= 0) {
            controller.currentIndex = r.incoming;
            controller.blendRemaining = 0.1f;
        }
        EXPECT_FLOAT_EQ(ShadowFacingThresholdFor(0, light), r.threshold) << r.state << " " << r.shown;
        EXPECT_FLOAT_EQ(ShadowBoxTopDropFor(0), r.drop) << r.state << " " << r.shown;
        EXPECT_FLOAT_EQ(ShadowBoxTopDropFor(1), 0.0f) << r.state << " " << r.shown;
        controller.blendRemaining = 0.0f;
    }
    EXPECT_FALSE(HeroShadowCoverOf(nullptr, &cover));
}

} // namespace coverqueriestest

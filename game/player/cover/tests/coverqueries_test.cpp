// The hero answers its shadow's question about its cover: a hero in wall
// cover, poking out, with the light falling across the wall lowers its
// shadow's facing threshold; out of cover it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animcontroller.h"
#include "coverqueries.h"
#include "hero.h"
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
    h.coverSide = 2;
    h.coverHeading = 0.5f;
    Plays(HERO_STATE_WALL_COVER, 106);
    ShadowHeroCover cover = {};
    ASSERT_TRUE(HeroShadowCover(&cover));  // the hero made itself the one asked
    EXPECT_EQ(cover.inCover, 1);
    EXPECT_EQ(cover.side, 2);
    EXPECT_FLOAT_EQ(cover.wallX, std::sin(0.5f));
    EXPECT_FLOAT_EQ(cover.wallZ, std::cos(0.5f));
    EXPECT_EQ(cover.shownAnim, 106);

    // Side 1 at a wall ahead along +z: the light along +x falls across it.
    h.coverSide = 1;
    h.coverHeading = 0.0f;
    const float light[3] = {0.8f, -0.6f, 0.0f};
    const struct {
        int state, row;
        float threshold;
    } rows[] = {
        {HERO_STATE_WALL_COVER, 94, -0.45f},    // poking out at the wall
        {HERO_STATE_CROUCH_POP_OUT, 155, -0.45f},
        {HERO_STATE_WALL_COVER, 89, -0.2f},     // the wall idle
        {HERO_STATE_NORMAL, 94, -0.2f},         // out of cover
    };
    for (const auto &r : rows) {
        Plays(r.state, r.row);
        EXPECT_FLOAT_EQ(ShadowFacingThresholdFor(0, light), r.threshold) << r.state << " " << r.row;
    }
    EXPECT_FALSE(HeroShadowCoverOf(nullptr, &cover));
}

} // namespace coverqueriestest

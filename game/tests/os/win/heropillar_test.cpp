// The hero behind the cover yard's pillar in the running demo level, driven
// by the sample's pillar pad script through the input layer: from its start
// it strafes until the pillar stands ahead and walks up to it, into the
// pillar's shadowed patch of ground, where it is lit darker; holding cover
// with the stick toward the pillar, the pillar (a "CylindricalCover" of the
// level) answers the search and the hero stands behind it (state 19),
// facing its axis; it lets go, turns the camera a quarter and takes cover
// again with the stick toward the pillar: it goes round the pillar to the
// side the camera looks from, on the same circle, facing the axis again
// (the picture of it there is kept as heropillar.png).
// Then, brought to low health, the level's hero shows its static, and its
// packet gave the gun-butt blow its shake.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commandhandler.h"
#include "cylindricalcover.h"
#include "demoview.h"
#include "hero.h"
#include "heroservices.h"
#include "lightbox.h"
#include "padrun.h"
#include "samplecovercourse.h"
#include "screenefx.h"

namespace {

const std::int32_t kPillarId = 5900;

// One tick of the run as the hero left it.
struct TickRecord {
    std::int32_t state;
    Vector3 position;
    float heading;
    float brightness;
    const CoverPillar *pillar;
};

TickRecord Record(const hero &h) {
    return {h.state, h.Position(), h.heading, h.lightRecord.brightness, h.cover.pillar};
}

int FirstWith(const std::vector<TickRecord> &trace, int from, std::int32_t state) {
    for (int i = from; i < static_cast<int>(trace.size()); ++i) {
        if (trace[static_cast<std::size_t>(i)].state == state) {
            return i;
        }
    }
    return -1;
}

// Where the hero stands round the pillar's axis: its level distance and
// the yaw from the axis to him.
struct AroundAxis {
    float distance;
    float bearing;
    float facingError;  // his heading against the yaw toward the axis
};

AroundAxis Around(const TickRecord &t) {
    const float dx = t.position.x - sample::kCoverPillar[0];
    const float dz = t.position.z - sample::kCoverPillar[2];
    return {std::sqrt(dx * dx + dz * dz), std::atan2(dx, dz), WrapAngle(t.heading - std::atan2(-dx, -dz))};
}

bool InShade(const Vector3 &p) {
    return p.x > sample::kCoverShade[0] && p.x < sample::kCoverShade[1] && p.z > sample::kCoverShade[2] &&
           p.z < sample::kCoverShade[3];
}

TEST(HeroPillarTest, TheHeroTakesCoverBehindThePillarAndGoesRoundIt) {
    const std::string script = fwtest::ReadPadScript(QG_PILLAR_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_PILLAR_PAD_SCRIPT;
    ASSERT_TRUE(fwtest::UseScriptedPad("heropillar_run", script.c_str()));
    const int total = fwtest::PadStepTick(script, "end");
    const int first = fwtest::PadStepTick(script, "take-pillar-cover");
    const int round = fwtest::PadStepTick(script, "go-round");
    const int again = fwtest::PadStepTick(script, "take-pillar-cover-again");
    ASSERT_GT(first, 0);
    ASSERT_GT(round, first);
    ASSERT_GT(again, round);
    ASSERT_GT(total, again);

    std::vector<TickRecord> trace;
    bool started = false;
    const CoverPillar *levelPillar = nullptr;
    float lowHealthLevel = 0.0f, shakeBDuration = 0.0f;
    bool staticShown = false, staticBefore = true;
    fwtest::Shot picture;
    {
        fwtest::DemoView view;
        started = view.Start(320, 240, "heropillar_data");
        view.DrawTicks(false);  // nothing here reads a picture
        auto *pillar = started ? static_cast<CylindricalCover *>(FindEntityByInstanceId(kPillarId)) : nullptr;
        levelPillar = pillar ? &pillar->Shape() : nullptr;
        for (int i = 0; started && TheHero && i < total; ++i) {
            view.Run(1);
            trace.push_back(Record(*TheHero));
        }
        if (started && TheHero) {
            // The hero round the pillar, drawn for a person to look at.
            view.DrawTicks(true);
            view.Run(1);
            picture = view.Shoot("heropillar.png");
            view.DrawTicks(false);
            hero &h = *TheHero;
            lowHealthLevel = h.lowHealthLevel;
            shakeBDuration = h.ShakeB().duration;
            staticBefore = ScreenEfxCurrentKind() == SCREEN_EFX_TV_STATIC;
            h.health = 0.25f * h.maxHealth;
            for (int i = 0; i < 240 && !staticShown; ++i) {
                view.Run(1);
                staticShown = ScreenEfxCurrentKind() == SCREEN_EFX_TV_STATIC;
            }
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);
    ASSERT_NE(levelPillar, nullptr) << "the level has no pillar " << kPillarId;
    ASSERT_EQ(static_cast<int>(trace.size()), total);
    // For a person reading a failure: the states as they changed.
    std::string changes;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (i == 0 || trace[i].state != trace[i - 1].state || i % 30 == 0) {
            const AroundAxis a = Around(trace[i]);
            char line[200];
            std::snprintf(line, sizeof line,
                          "tick %zu state %d at %.1f %.1f %.1f heading %.2f light %.2f axis %.1f bearing %.2f\n", i,
                          trace[i].state, trace[i].position.x, trace[i].position.y, trace[i].position.z,
                          trace[i].heading, trace[i].brightness, a.distance, a.bearing);
            changes += line;
        }
    }
    SCOPED_TRACE(changes);

    // In full light at the start; darker in the pillar's shade.
    EXPECT_FLOAT_EQ(trace.front().brightness, 1.0f);
    const TickRecord &shaded = trace[static_cast<std::size_t>(first)];
    EXPECT_TRUE(InShade(shaded.position));
    EXPECT_FLOAT_EQ(shaded.brightness, ShadowLevelBrightness(3));
    EXPECT_LT(shaded.brightness, 1.0f);

    // Behind the pillar, the level's, facing its axis.
    const int in1 = FirstWith(trace, first, HERO_STATE_PILLAR_STAND);
    ASSERT_GT(in1, 0);
    ASSERT_LT(in1, round);
    const TickRecord &t1 = trace[static_cast<std::size_t>(round - 1)];
    EXPECT_EQ(t1.state, HERO_STATE_PILLAR_STAND);
    EXPECT_EQ(t1.pillar, levelPillar);
    const AroundAxis a1 = Around(t1);
    EXPECT_NEAR(a1.distance, sample::kCoverPillarRadius, 1.0f);
    EXPECT_LT(std::fabs(a1.facingError), 0.1f);
    // Out of cover while the camera turns, then behind the pillar again.
    EXPECT_NE(trace[static_cast<std::size_t>(again - 1)].state, HERO_STATE_PILLAR_STAND);
    const int in2 = FirstWith(trace, again, HERO_STATE_PILLAR_STAND);
    ASSERT_GT(in2, 0);
    const TickRecord &t2 = trace.back();
    EXPECT_EQ(t2.state, HERO_STATE_PILLAR_STAND);
    const AroundAxis a2 = Around(t2);
    EXPECT_LT(std::fabs(a2.facingError), 0.1f);
    // Round it: a quarter turn about the axis, on the same circle.
    EXPECT_GT(std::fabs(WrapAngle(a2.bearing - a1.bearing)), 1.0f);
    EXPECT_NEAR(a2.distance, a1.distance, 1.5f);

    EXPECT_FALSE(picture.Empty());

    // The level's hero: static at a third of full health, a shake for the
    // gun-butt blow.
    EXPECT_NEAR(lowHealthLevel, 2.0f, 1e-4f);
    EXPECT_GT(shakeBDuration, 0.0f);
    EXPECT_FALSE(staticBefore);
    EXPECT_TRUE(staticShown) << "no static at a quarter of full health";
}

} // namespace

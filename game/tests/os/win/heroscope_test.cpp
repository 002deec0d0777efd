// The hero's sniper scope in the running demo level. Under the pad script
// sample/pads/scope.txt the hero takes the scoped rifle, enters the scope and
// zooms it step by step until a press at the most zoom leaves it: each
// picture is read back (heroscope_<point>.png beside the test), showing the
// scope's dark surround, its round view of the level with the hairs and the
// red aim point in the middle, and the zoom readout with each step's
// magnification; after leaving, the level again. Entering the scope lends
// the world renderer the scope's near plane, and leaving gives the renderer
// its own plane back, read back from the camera the frames render through,
// while the hero keeps the scope's plane for the next time. One game start
// serves both.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "bacamera.h"
#include "cweapon.h"
#include "demosuite.h"
#include "entity.h"
#include "frameloop.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroscope.h"
#include "hud.h"
#include "hudcounter.h"
#include "padrun.h"
#include "samplehud.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

int Channel(std::uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); }

bool Dark(std::uint32_t p) { return Channel(p, 16) < 0x20 && Channel(p, 8) < 0x20 && Channel(p, 0) < 0x20; }

bool Red(std::uint32_t p) { return Channel(p, 16) > 0xC0 && Channel(p, 8) < 0x60 && Channel(p, 0) < 0x60; }

bool White(std::uint32_t p) { return Channel(p, 16) > 0xC8 && Channel(p, 8) > 0xC8 && Channel(p, 0) > 0xC8; }

// What one picture of the scope shows, in pixels of a 640 × 480 shot.
struct ScopeRead {
    int edgeDark = 0;   // of the left and right edges' middle strips
    int edgeArea = 0;
    int viewDark = 0;   // of four patches inside the round view, between the hairs
    int viewArea = 0;
    int dot = 0;        // red pixels within 3 of the middle
    bool hairRight = false;  // a dark pixel on the hair right of the middle
    int readout = 0;    // white pixels of the zoom readout's digit
};

ScopeRead ReadScope(const fwtest::Shot &shot) {
    ScopeRead r;
    if (shot.Empty()) {
        return r;
    }
    const int cx = shot.width / 2, cy = shot.height / 2;
    const int strip = shot.width / 12;
    r.edgeDark = shot.Count(0, cy - 40, strip, cy + 40, Dark) +
                 shot.Count(shot.width - strip, cy - 40, shot.width, cy + 40, Dark);
    r.edgeArea = 2 * strip * 80;
    // Halfway out along the diagonals, clear of the hairs.
    const int d = shot.height / 6;
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            const int x = cx + sx * d, y = cy + sy * d;
            r.viewDark += shot.Count(x - 6, y - 6, x + 6, y + 6, Dark);
            r.viewArea += 144;
        }
    }
    r.dot = shot.Count(cx - 3, cy - 3, cx + 4, cy + 4, Red);
    r.hairRight = shot.Count(cx + 50, cy - 3, cx + 51, cy + 4, Dark) > 0;
    const int zx = static_cast<int>(sample::kGameHudScopeZoomX) * shot.width / 640;
    const int zy = static_cast<int>(sample::kGameHudScopeZoomY) * shot.height / 480;
    r.readout = shot.Count(zx, zy, zx + 32 * shot.width / 640, zy + 32 * shot.height / 480, White);
    return r;
}

class HeroScopeGameTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() {
        script_ = fwtest::ReadPadScript(QG_SCOPE_PAD_SCRIPT);
        padBound_ = !script_.empty() && fwtest::UseScriptedPad("heroscope_run", script_.c_str());
        StartShared(kWidth, kHeight, "hero_scope_data", fwtest::WithoutEnemies());
    }
    static void TearDownTestSuite() {
        StopShared();
        if (padBound_) {
            fwtest::EndScriptedPad();
        }
    }

    // Ticks until the script stands `before` ticks short of the named
    // point; false when the point is missing or was not reached.
    bool RunUpTo(const char *point, int before) {
        const int at = fwtest::PadStepTick(script_, point);
        if (at < 0) {
            return false;
        }
        for (int i = 0; i < 4000 && fwtest::ScriptTick() < at - before; ++i) {
            view.Run(1);
        }
        return fwtest::ScriptTick() >= at - before;
    }

    static inline std::string script_;
    static inline bool padBound_ = false;
};

// The script's way through the scope: the first zoom and each step after
// it, then the press that leaves.
TEST_F(HeroScopeGameTest, ThePadTakesTheScopeStepByStepWithItsPictureAimPointAndZoomReadout) {
    ASSERT_TRUE(padBound_) << QG_SCOPE_PAD_SCRIPT;
    ASSERT_NE(TheHero, nullptr);
    HudCounter *readout = dynamic_cast<HudCounter *>(FindEntityByInstanceId(sample::kGameHudScopeZoomId));
    ASSERT_NE(readout, nullptr);
    hero &h = *TheHero;
    // Nothing before the scope is drawn: the waiting ticks run undrawn.
    view.DrawTicks(false);
    ASSERT_TRUE(RunUpTo("scope-in", 2)) << "the script did not reach the scope";
    ASSERT_NE(h.weapons.held, nullptr);
    ASSERT_GT(HeroScopeMaximumZoom(h), 1.0f) << "the next weapon is not the scoped rifle";
    EXPECT_EQ(h.scopeOn, 0);

    // Each point's picture just before the next press, and the zoom it
    // shows.
    struct Step {
        const char *point;     // the press that ends the step
        const char *picture;
        int zoom;              // the readout's magnification
    };
    const Step steps[] = {{"zoom-3", "heroscope_zoom2.png", 2},
                          {"zoom-5", "heroscope_zoom3.png", 3},
                          {"zoom-7", "heroscope_zoom5.png", 5},
                          {"zoom-8", "heroscope_zoom7.png", 7},
                          {"scope-out", "heroscope_zoom8.png", 8}};
    float lastTarget = 1.0f;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.point);
        ASSERT_TRUE(RunUpTo(step.point, 2));
        EXPECT_EQ(h.scopeOn, 1);
        EXPECT_GT(h.scopeZoomTarget, lastTarget) << "the press did not zoom";
        lastTarget = h.scopeZoomTarget;
        EXPECT_EQ(readout->Value(), step.zoom);
        HudForgetLastFrame();
        const ScopeRead r = ReadScope(view.Shoot(step.picture));
        EXPECT_GT(r.edgeDark, r.edgeArea * 9 / 10) << "no dark surround at the screen's sides";
        EXPECT_LT(r.viewDark, r.viewArea / 10) << "the round view is not clear";
        EXPECT_GE(r.dot, 9) << "no red aim point in the middle";
        EXPECT_TRUE(r.hairRight) << "no hair across the view";
        EXPECT_GT(r.readout, 20) << "the zoom readout shows no digit";
    }
    EXPECT_FLOAT_EQ(lastTarget, HeroScopeMaximumZoom(h));

    // The press at the most zoom leaves: the level again, behind the hero.
    ASSERT_TRUE(RunUpTo("done", 2));
    EXPECT_EQ(h.scopeOn, 0);
    EXPECT_FALSE(readout->IsVisible());
    HudForgetLastFrame();
    const ScopeRead out = ReadScope(view.Shoot("heroscope_out.png"));
    EXPECT_LT(out.edgeDark, out.edgeArea / 10) << "the surround stays after leaving";
    EXPECT_EQ(out.dot, 0) << "the aim point stays after leaving";
    EXPECT_EQ(out.readout, 0) << "the zoom readout stays after leaving";
}

TEST_F(HeroScopeGameTest, LeavingTheScopeGivesTheRendererItsNearPlaneBack) {
    view.Run(2);
    ASSERT_NE(TheHero, nullptr);
    ASSERT_NE(MainCamera, nullptr);
    const float before = MainCamera->nearPlane;
    const float scopePlane = TheHero->camera.nearPlaneSwap;
    // The standing stance allows the scope.
    HeroPlayAnim(TheHero->Animation(), 0);
    TheHero->Animation()->Advance(1.0f, nullptr, nullptr);
    HeroToggleScope(*TheHero, kHeroActionScope);
    EXPECT_EQ(TheHero->scopeOn, 1);
    view.Run(2);
    HeroLeaveSniperScope(*TheHero);
    EXPECT_EQ(TheHero->scopeOn, 0);
    view.Run(2);
    const float after = MainCamera->nearPlane;
    const float kept = TheHero->camera.nearPlaneSwap;
    EXPECT_FLOAT_EQ(after, before) << "the renderer's own plane";
    EXPECT_FLOAT_EQ(kept, scopePlane) << "the scope's plane for the next time";
}

} // namespace

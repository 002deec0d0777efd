// The generated demo level running on a real device, drawn by the world
// render from the placeholder hero's camera: sky, floor and blended panel in
// place, the scrolling stripe the only thing that moves in its view, the
// fountain's sparks, the room of the visibility boxes drawn only
// while the viewer stands inside them, the dust storm's dust, the lens
// flare's discs and the light glow. The screenshots are kept beside the test
// program as demoworld_*.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "basicemitter.h"
#include "demosuite.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "particlesystem.h"
#include "sampleparticles.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const std::uint32_t kSky = 0x78AAEBu;

class DemoWorldTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() { StartShared(kWidth, kHeight, "demoworld_data", fwtest::WithoutEnemies()); }
    static void TearDownTestSuite() { StopShared(); }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DemoSuite::SetUp());
        view.Run(3);
    }
};

int Red(std::uint32_t p) { return static_cast<int>(p >> 16); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// Whether `with` is `without` brightened by a spark: the sparks add their
// colour (yellow fading to red) scaled by their alpha, so red rises most,
// green less and blue least, and nothing falls (within rounding; a channel
// already full rises no further).
bool SparkOver(std::uint32_t with, std::uint32_t without) {
    const int r = Red(with) - Red(without), g = Green(with) - Green(without), b = Blue(with) - Blue(without);
    return r >= 24 && g >= 0 && g <= r + 4 && b >= 0 && b <= r / 2 + 4;
}

// The fountain: the level's one emitter of global additive particles, the
// owner of the oldest of them, which must still stand near its place.
BasicEmitter *Fountain() {
    const ParticleNode *spark = ParticleLayerList(PARTICLE_LAYER_ADDITIVE).head;
    if (!spark || std::fabs(spark->position[0] - sample::kSparksAt[0]) > 3.0f ||
        std::fabs(spark->position[2] - sample::kSparksAt[2]) > 3.0f) {
        return nullptr;
    }
    return static_cast<BasicEmitter *>(const_cast<CCommandHandler *>(spark->state.owner));
}

// From above the scene looking down across it to the low wall: the sky at
// the top corners, the stone floor along the bottom, the ".blend" panel
// (crate checks tinted blue by its prelight) left of the crate, and the
// fountain's additive sparks rising in front of the panel's edge.
TEST_F(DemoWorldTest, TheSceneShowsSkyFloorBlendedPanelAndParticles) {
    ASSERT_TRUE(view.Look({0.0f, 3.0f, 1.5f}, {0.0f, -1.0f, 18.0f}));
    view.Run(20);
    const fwtest::Shot shot = view.Shoot("demoworld_scene.png");
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    EXPECT_EQ(shot.At(0, 0), kSky);
    EXPECT_EQ(shot.At(kWidth - 1, 0), kSky);
    const int floor = shot.Count(0, kHeight - 4, kWidth, kHeight - 3, [](std::uint32_t p) {
        return Red(p) == Green(p) && Green(p) == Blue(p) && Red(p) >= 0x30;
    });
    EXPECT_GT(floor, kWidth * 3 / 4) << "floor";
    const int panel = shot.Count(0, 90, 100, 140, [](std::uint32_t p) { return Blue(p) > Red(p) + 80; });
    EXPECT_GT(panel, 400) << "blended panel";
    // The fountain's sparks, counted round the column over its place: the
    // pixels they brighten by their colour against the same view once the
    // fountain has stopped and its last sparks (half a second's life) are
    // gone. Over the panel's blue checks the added yellow shows nearly
    // white, so a plain colour test would miss it.
    BasicEmitter *emitter = Fountain();
    ASSERT_NE(emitter, nullptr);
    emitter->Stop();
    view.RunFor(1.0f);
    EXPECT_EQ(ParticleLayerList(PARTICLE_LAYER_ADDITIVE).count, 0);
    const fwtest::Shot without = view.Shoot("demoworld_scene_nosparks.png");
    ASSERT_EQ(without.width, kWidth);
    const RzV3d at = {sample::kSparksAt[0], sample::kSparksAt[1], sample::kSparksAt[2]};
    RzV3d fountain = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(ProjectToRaster(&fountain, &at));
    const int fx = static_cast<int>(fountain.x), fy = static_cast<int>(fountain.y);
    ASSERT_TRUE(fx >= 50 && fx + 50 <= kWidth && fy >= 60 && fy + 10 <= kHeight) << fx << ", " << fy;
    int sparks = 0;
    for (int y = fy - 60; y < fy + 10; ++y) {
        for (int x = fx - 50; x < fx + 50; ++x) {
            sparks += SparkOver(shot.At(x, y), without.At(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(sparks, 200) << "particles";
}

// Close to the stripe panel on the wall: a second of game time later only
// the panel's pixels have changed, and its stripe has moved.
TEST_F(DemoWorldTest, OnlyTheStripeMovesInASecond) {
    ASSERT_TRUE(view.Look({-5.0f, 1.0f, 14.0f}, {-5.0f, 0.5f, 19.0f}));
    view.Run(3);
    const fwtest::Shot first = view.Shoot("demoworld_stripe0.png");
    view.RunFor(1.0f);
    const fwtest::Shot second = view.Shoot("demoworld_stripe1.png");
    ASSERT_EQ(first.width, kWidth);
    ASSERT_EQ(second.pixels.size(), first.pixels.size());
    // The panel fills the middle band of the view (rows 55-181).
    const int top = 55, bottom = 182;
    int inPanel = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (first.At(x, y) != second.At(x, y)) {
                (y >= top && y < bottom ? inPanel : elsewhere) += 1;
            }
        }
    }
    EXPECT_GT(inPanel, 1000) << "the stripe did not move";
    EXPECT_EQ(elsewhere, 0) << "pixels changed outside the stripe panel";
}

// The room right of the scene has a sector of its own, which the two linked
// boxes round it hold: seen from outside the boxes it is not drawn (the sky
// shows through), from inside the first box its "crate" back wall fills the
// view.
TEST_F(DemoWorldTest, TheRoomSectorShowsOnlyWhileTheViewerIsInItsBoxes) {
    auto crateRed = [](std::uint32_t p) { return p == 0xA02020u; };
    ASSERT_TRUE(view.Look({-30.0f, 2.0f, -6.0f}, {-30.0f, 0.0f, 30.0f}));
    view.Run(3);
    const fwtest::Shot outside = view.Shoot("demoworld_roomout.png");
    ASSERT_EQ(outside.width, kWidth);
    EXPECT_EQ(outside.At(kWidth / 2, kHeight / 2), kSky);
    EXPECT_EQ(outside.Count(0, 0, kWidth, kHeight, crateRed), 0);

    ASSERT_TRUE(view.Look({-30.0f, 2.0f, 12.0f}, {-30.0f, 0.0f, 30.0f}));
    view.Run(3);
    const fwtest::Shot inside = view.Shoot("demoworld_roomin.png");
    ASSERT_EQ(inside.width, kWidth);
    EXPECT_GT(inside.Count(0, 0, kWidth, kHeight, crateRed), kWidth * kHeight / 20);

    // Out again: hidden again.
    ASSERT_TRUE(view.Look({-30.0f, 2.0f, -6.0f}, {-30.0f, 0.0f, 30.0f}));
    view.Run(3);
    EXPECT_EQ(view.Shoot().Count(0, 0, kWidth, kHeight, crateRed), 0);
}

// Pixels where `with` is `without` blended towards the dust's colour by one
// alpha for all three channels (within rounding), an alpha from a faint
// particle up to the several overlapping ones.
bool DustOver(std::uint32_t with, std::uint32_t without) {
    const int dust[3] = {Red(sample::kDustColour), Green(sample::kDustColour), Blue(sample::kDustColour)};
    const int on[3] = {Red(with), Green(with), Blue(with)};
    const int off[3] = {Red(without), Green(without), Blue(without)};
    float along = 0.0f, length = 0.0f;
    for (int c = 0; c < 3; ++c) {
        along += static_cast<float>((on[c] - off[c]) * (dust[c] - off[c]));
        length += static_cast<float>((dust[c] - off[c]) * (dust[c] - off[c]));
    }
    if (length < 24.0f * 24.0f) {
        return false;  // a background too near the dust's colour to tell
    }
    const float alpha = along / length;
    if (alpha < 0.03f || alpha > 0.9f) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(static_cast<float>(on[c] - off[c]) - alpha * static_cast<float>(dust[c] - off[c])) > 4.0f) {
            return false;
        }
    }
    return true;
}

// Of the pixels where `without` shows the deep blue beyond the level's
// world: those of `with` that are the same pixel blended towards the dust's
// colour, and those that differ at all. (The level's course lies beyond the
// storm: its road, seen from two steps apart, moves a little between them.)
struct DustCount {
    int dust = 0;
    int changed = 0;
};
DustCount CountDust(const fwtest::Shot &with, const fwtest::Shot &without) {
    const std::uint32_t beyond = 0x000080u;
    DustCount n;
    for (std::size_t i = 0; i < with.pixels.size() && i < without.pixels.size(); ++i) {
        if (without.pixels[i] == beyond && with.pixels[i] != without.pixels[i]) {
            n.changed += 1;
            n.dust += DustOver(with.pixels[i], without.pixels[i]) ? 1 : 0;
        }
    }
    return n;
}

// Behind the dust storm, looking back across it from just outside its
// off-box: its tan dust shows over the deep blue beyond the level's world.
// Two steps back, inside the off-box, looking the same way: the storm is off
// and its dust gone, every pixel it covered back to the background alone.
// Out again: the dust comes back.
TEST_F(DemoWorldTest, TheDustStormShowsItsDustUntilTheViewerEntersItsOffBox) {
    const float *storm = sample::kDustStormCentre;
    const float boxNear = sample::kDustOffBoxCentre[2] - 5.0f;
    const Vector3 ahead = {0.0f, -1.0f, -14.0f};
    const Vector3 outside = {storm[0], storm[1] + 1.0f, boxNear - 1.0f};
    const Vector3 inside = {storm[0], storm[1] + 1.0f, boxNear + 1.0f};
    ASSERT_TRUE(view.Look(outside, outside + ahead));
    view.Run(45);
    const fwtest::Shot dusty = view.Shoot("demoworld_dust.png");
    ASSERT_TRUE(view.Look(inside, inside + ahead));
    view.Run(3);
    const fwtest::Shot clear = view.Shoot("demoworld_dustoff.png");
    ASSERT_EQ(dusty.width, kWidth);
    ASSERT_EQ(clear.width, kWidth);
    const DustCount off = CountDust(dusty, clear);
    EXPECT_GT(off.dust, kWidth * kHeight / 20) << "dust";
    EXPECT_GT(off.dust, off.changed * 9 / 10) << "changes other than the dust";

    ASSERT_TRUE(view.Look(outside, outside + ahead));
    view.Run(45);
    const DustCount on = CountDust(view.Shoot(), clear);
    EXPECT_GT(on.dust, kWidth * kHeight / 20) << "dust after leaving the off-box";
}

// How much a pixel is redder than the sky: the flare and the glow add their
// colours to it, and each of their colours has some red.
int RedGain(std::uint32_t p) { return Red(p) - Red(kSky); }
int GreenGain(std::uint32_t p) { return Green(p) - Green(kSky); }

// The pixel nearest a point of the raster.
std::uint32_t Nearest(const fwtest::Shot &shot, float x, float y) {
    return shot.At(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f));
}

// The lens flare's light high over the wall's end, left of the view's centre:
// each of its four discs lies on the line from the light's place on the
// screen through the centre, at its own line position (the last as far past
// the centre as the light is before it), brightening the sky by its own
// colour (redder than greener where its colour is); beside the line the sky
// is untouched.
TEST_F(DemoWorldTest, TheLensFlaresDiscsLieOnTheLineThroughTheScreenCentre) {
    const Vector3 light = {sample::kFlareSource[0], sample::kFlareSource[1], sample::kFlareSource[2]};
    const Vector3 eye = light + Vector3{-3.0f, -1.5f, -13.5f};
    ASSERT_TRUE(view.Look(eye, eye + Vector3{0.0f, 0.5f, 13.5f}));
    view.Run(3);
    const fwtest::Shot shot = view.Shoot("demoworld_flare.png");
    ASSERT_EQ(shot.width, kWidth);
    const RzV3d source = {light.x, light.y, light.z};
    RzV3d shown = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(ProjectToRaster(&shown, &source));
    const float cx = kWidth * 0.5f, cy = kHeight * 0.5f;
    const float dx = shown.x - cx, dy = shown.y - cy;
    const float length = std::sqrt(dx * dx + dy * dy);
    ASSERT_GT(length, 40.0f) << "the light is not off the centre";
    // 20 pixels off the line, either side.
    const float nx = -dy / length * 20.0f, ny = dx / length * 20.0f;
    for (const sample::FlareLook &e : sample::kFlareElements) {
        SCOPED_TRACE(e.t);
        const float x = cx + e.t * dx, y = cy + e.t * dy;
        const std::uint32_t p = Nearest(shot, x, y);
        EXPECT_GE(RedGain(p), 24);
        EXPECT_GE(GreenGain(p), 0);
        EXPECT_GE(Blue(p), Blue(kSky));
        EXPECT_EQ(RedGain(p) > GreenGain(p), Red(e.colour) > Green(e.colour)) << std::hex << p;
        EXPECT_EQ(Nearest(shot, x + nx, y + ny), kSky);
        EXPECT_EQ(Nearest(shot, x - nx, y - ny), kSky);
    }
}

// The sum of the red gains over the square of side 2 × `half` round (x, y).
int RedGainAround(const fwtest::Shot &shot, float x, float y, int half) {
    int sum = 0;
    const int x0 = static_cast<int>(x + 0.5f), y0 = static_cast<int>(y + 0.5f);
    for (int py = y0 - half; py < y0 + half; ++py) {
        for (int px = x0 - half; px < x0 + half; ++px) {
            if (px >= 0 && py >= 0 && px < shot.width && py < shot.height) {
                sum += RedGain(shot.At(px, py));
            }
        }
    }
    return sum;
}

// A shot of a tick's glow. The glow records its discs on each tick for that
// tick's frame alone, and a shot draws the frame again after the tick's own
// frame has been shown: one more tick first records them again.
fwtest::Shot GlowShotOf(fwtest::DemoView &view, const char *png) {
    view.SendRunTick();
    return view.Shoot(png);
}

// The light glow above the wall: seen straight on, a warm disc brightens the
// sky at the view's centre; with the view turned 15 degrees from it, the
// disc where the glow now shows is dimmer.
TEST_F(DemoWorldTest, TheLightGlowIsBrightestSeenStraightOn) {
    const Vector3 glow = {sample::kGlowPosition[0], sample::kGlowPosition[1], sample::kGlowPosition[2]};
    const Vector3 eye = glow + Vector3{0.0f, 0.0f, -12.0f};
    ASSERT_TRUE(view.Look(eye, glow));
    view.Run(3);
    const fwtest::Shot straight = GlowShotOf(view, "demoworld_glow.png");
    ASSERT_EQ(straight.width, kWidth);
    const float cx = kWidth * 0.5f, cy = kHeight * 0.5f;
    const std::uint32_t centre = straight.At(kWidth / 2, kHeight / 2);
    EXPECT_GE(RedGain(centre), 80) << std::hex << centre;
    EXPECT_EQ(straight.At(0, kHeight / 2), kSky);

    // Turned away from the flare's light, so that the glow shows right of
    // the centre and the flare not at all.
    ASSERT_TRUE(view.Look(eye, eye + Vector3{12.0f * std::tan(0.2617994f), 0.0f, 12.0f}));
    view.Run(3);
    const fwtest::Shot turned = GlowShotOf(view, "demoworld_glowturned.png");
    const RzV3d at = {glow.x, glow.y, glow.z};
    RzV3d shown = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(ProjectToRaster(&shown, &at));
    EXPECT_GT(shown.x, cx + 60.0f);
    const int half = 30;
    const int full = RedGainAround(straight, cx, cy, half);
    const int dimmer = RedGainAround(turned, shown.x, shown.y, half);
    EXPECT_GT(dimmer, 0);
    EXPECT_LT(dimmer, full * 9 / 10);
}

} // namespace

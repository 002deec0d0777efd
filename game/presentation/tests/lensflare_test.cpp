// Lens flares and glows: intensity by distance from the centre, elements on
// the line through it (scaled from any raster into the 640 × 480 frame), the
// flare table's limit, and the glow's facing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "commandpacket.h"
#include "fwtestfixture.h"
#include "lensflare.h"
#include "lightglow.h"

namespace {

// Checks flare and glow arithmetic without drawing: a flare is built from a command packet, fed a
// projected light position and raster size, then asked for its visibility, intensity and element
// positions. Flares share a table of ten slots, which is emptied before each test so that flares
// left from earlier ones cannot fill it. The glow part calls a static function with a camera
// matrix and needs no fixture.
class LensFlareTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        LensFlareListClear();
    }
    static std::unique_ptr<LensFlare> Make(const std::vector<float> &ts = {}) {
        fwtest::PacketBuilder b;
        b.Class("LensFlare");
        // Entry 6·k + 1 carries element k's factor along the line, so four factors go out under
        // ids 1, 7, 13 and 19.
        for (std::size_t k = 0; k < ts.size(); ++k) b.Entry(static_cast<std::uint32_t>(6 * k + 1), &ts[k], 4);
        b.End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        std::unique_ptr<LensFlare> f(new LensFlare(packet));
        f->ApplyCommands(packet);
        return f;
    }
};

TEST_F(LensFlareTest, IntensityFallsWithDistanceFromTheCentre) {
    auto f = Make();
    struct Case {
        float px, py, rw, rh, intensity;
    };
    // Pixels of the raster are scaled into the 640 × 480 frame first.
    for (const Case c : {Case{720, 240, 640, 480, 0.0f}, Case{520, 240, 640, 480, 0.5f}, Case{320, 240, 640, 480, 1.0f},
                         Case{1040, 480, 1280, 960, 0.5f}}) {
        // (1040, 480) in a 1280 × 960 raster becomes (520, 240), 200 from the centre (320, 240),
        // and gives 0.5; at 400 the intensity is 0.
        f->UpdateFromProjection(true, c.px, c.py, c.rw, c.rh);
        EXPECT_TRUE(f->IsVisible());
        EXPECT_NEAR(f->Intensity(), c.intensity, 1e-5) << c.px;
    }
    f->UpdateFromProjection(false, 0, 0, 640, 480);
    EXPECT_FALSE(f->IsVisible());
}

TEST_F(LensFlareTest, ElementsSitOnTheLineThroughTheCentre) {
    auto f = Make({1.0f, 0.0f, -1.0f, 0.5f});
    f->UpdateFromProjection(true, 420, 340, 640, 480);
    // An element sits at centre + factor · (light − centre). The light is (100, 100) off the
    // centre, so −1 gives (220, 140) and 0.5 gives (370, 290).
    const float expected[4][2] = {{420, 340}, {320, 240}, {220, 140}, {370, 290}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(f->Element(k).x, expected[k][0], 1e-3) << k;
        EXPECT_NEAR(f->Element(k).y, expected[k][1], 1e-3) << k;
    }
}

TEST_F(LensFlareTest, AnEleventhFlareStaysOutOfTheTable) {
    std::vector<std::unique_ptr<LensFlare>> flares;
    for (int i = 0; i < 11; ++i) flares.push_back(Make());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(flares[static_cast<std::size_t>(i)]->InTable());
    EXPECT_FALSE(flares[10]->InTable());
    flares[3].reset();
    flares.push_back(Make());
    EXPECT_TRUE(flares.back()->InTable());  // a freed slot is taken again
}

TEST(LightGlowTest, FacingGrowsTowardsTheViewAxis) {
    RzAffineMatrix camera = {};
    camera.at = {0, 0, 1};
    const float kDeg = 3.14159265f / 180.0f;
    struct Case {
        float degrees, k;
    };
    // The expected values fit 2 · tan(35° − angle), limited to ±1: 20° gives 2 · tan 15° = 0.5359.
    for (const Case c : {Case{0, 1.0f}, Case{20, 0.5359f}, Case{35, 0.0f}, Case{120, -1.0f}}) {
        const float p[3] = {10 * std::sin(c.degrees * kDeg), 0, 10 * std::cos(c.degrees * kDeg)};
        EXPECT_NEAR(LightGlow::Facing(camera, p), c.k, 2e-3) << c.degrees;
    }
}

} // namespace

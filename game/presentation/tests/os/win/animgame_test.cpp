// The generated animation pieces in the running demo under Wine, seen from
// the hero's camera between the two arms (the waving one on the right of the
// screen, the blinking one on the left): over a second and a half of ticks
// the waving arm's pixels move, and the blinking arm is there in some
// screenshots and gone in others. The screenshots are kept as PNG.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demoview.h"
#include "sampleanimation.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// The arms' prelit orange and yellow.
bool ArmColour(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 200 && g >= 100 && g <= 235 && b < 80;
}

// Which pixels of the half (left or right of the screen's middle) show an arm.
std::vector<bool> ArmMask(const fwtest::Shot &shot, bool left) {
    std::vector<bool> mask;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = left ? 0 : shot.width / 2; x < (left ? shot.width / 2 : shot.width); ++x) {
            mask.push_back(ArmColour(shot.At(x, y)));
        }
    }
    return mask;
}

int Count(const std::vector<bool> &mask) {
    int n = 0;
    for (bool b : mask) n += b;
    return n;
}

TEST(AnimGameTest, TheArmWavesAndTheOtherBlinks) {
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "animgame_data", fwtest::WithoutEnemies()));
    // Between the arms, a little above their feet, looking along +z: +x is
    // on the screen's left.
    const float between = 0.5f * (sample::kArmPosition[0] + sample::kBlinkPosition[0]);
    const float z = sample::kArmPosition[2];
    ASSERT_TRUE(view.Look(Vector3{between, -2.0f, z - 4.5f}, Vector3{between, -2.5f, z}));
    std::vector<std::vector<bool>> waving, blinking;
    for (int shot = 0; shot < 12; ++shot) {
        view.Run(8);
        const std::string name = "animgame_" + std::to_string(shot) + ".png";
        const fwtest::Shot s = view.Shoot(name.c_str());
        ASSERT_EQ(s.width, kWidth);
        waving.push_back(ArmMask(s, false));
        blinking.push_back(ArmMask(s, true));
    }
    view.Stop();
    int moved = 0, fewest = kWidth * kHeight, most = 0;
    for (std::size_t i = 0; i < waving.size(); ++i) {
        EXPECT_GT(Count(waving[i]), 100) << "waving arm in shot " << i;
        int differing = 0;
        for (std::size_t k = 0; k < waving[i].size(); ++k) differing += waving[i][k] != waving[0][k];
        moved = differing > moved ? differing : moved;
        fewest = Count(blinking[i]) < fewest ? Count(blinking[i]) : fewest;
        most = Count(blinking[i]) > most ? Count(blinking[i]) : most;
    }
    EXPECT_GT(moved, 50) << "the waving arm moves between screenshots";
    // Hidden, only a few background pixels of the arms' colours remain.
    EXPECT_GT(most, 1000) << "the blinking arm shows";
    EXPECT_LT(fewest * 10, most) << "and hides";
}

} // namespace

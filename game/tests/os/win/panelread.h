// What the game HUD's weapon panel and ammunition counter show on a shot
// of the running demo level, for the Wine tests: the pixels of the weapon
// and grenade pictures' colours where the folded panel shows them, and the
// counter's white ones.
#ifndef PANELREAD_H
#define PANELREAD_H

#include <cstdint>
#include <cstdlib>

#include "demoview.h"
#include "samplehud.h"

namespace fwtest {

// Pixels of the weapon picture's colour where the folded panel shows the
// weapon, of the grenade picture's where it shows the grenade, and white
// ones in the counter's first two digits.
struct PanelRead {
    int weapon = 0;
    int grenade = 0;
    int ammunition = 0;
};

inline PanelRead ReadPanel(const fwtest::Shot &shot) {
    PanelRead r;
    if (shot.Empty()) {
        return r;
    }
    const auto channel = [](std::uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); };
    const auto like = [&](std::uint32_t p, std::uint32_t rgb) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(channel(p, shift) - channel(rgb, shift)) > 24) {
                return false;
            }
        }
        return true;
    };
    // Units of the 640 × 480 HUD to the shot's pixels.
    const auto px = [&](float x) { return static_cast<int>(x * static_cast<float>(shot.width) / 640.0f); };
    const auto py = [&](float y) { return static_cast<int>(y * static_cast<float>(shot.height) / 480.0f); };
    const float x = sample::kGameHudPanelX, y = sample::kGameHudPanelY;
    // Folded, the pictures hang from 20 to some 60 units below the panel's
    // top: the weapon 58 units in, the grenade 15.
    r.weapon = shot.Count(px(x + 58.0f), py(y + 20.0f), px(x + 124.0f), py(y + 64.0f),
                          [&](std::uint32_t p) { return like(p, sample::kGameHudWeaponPictureColour); });
    r.grenade = shot.Count(px(x + 15.0f), py(y + 20.0f), px(x + 55.0f), py(y + 64.0f),
                           [&](std::uint32_t p) { return like(p, sample::kGameHudGrenadePictureColour); });
    const float digit = 32.0f * sample::kGameHudAmmoScale;
    r.ammunition = shot.Count(px(sample::kGameHudAmmoX), py(sample::kGameHudAmmoY),
                              px(sample::kGameHudAmmoX + 2.0f * digit), py(sample::kGameHudAmmoY + digit),
                              [&](std::uint32_t p) { return like(p, 0xFFFFFF); });
    return r;
}

} // namespace fwtest

#endif

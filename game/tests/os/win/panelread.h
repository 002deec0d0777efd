// What the game HUD's weapon panel and ammunition counter show on a shot
// of the running demo level, for the Wine tests: the pixels of the weapon
// and grenade pictures' colours where the folded panel shows them, the
// counter's white ones, and what the panel's meter changes of the frame.
#ifndef PANELREAD_H
#define PANELREAD_H

#include <cstdint>
#include <cstdlib>

#include "demoview.h"
#include "hud.h"
#include "hudweapondisplay.h"
#include "samplehud.h"

namespace fwtest {

// One channel of a 0xRRGGBB pixel: 16 red, 8 green, 0 blue.
inline int PanelChannel(std::uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); }
// Units of the 640 × 480 HUD to the shot's pixels, across and down.
inline int HudPixelX(const fwtest::Shot &shot, float x) {
    return static_cast<int>(x * static_cast<float>(shot.width) / 640.0f);
}
inline int HudPixelY(const fwtest::Shot &shot, float y) {
    return static_cast<int>(y * static_cast<float>(shot.height) / 480.0f);
}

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
    const auto like = [](std::uint32_t p, std::uint32_t rgb) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(PanelChannel(p, shift) - PanelChannel(rgb, shift)) > 24) {
                return false;
            }
        }
        return true;
    };
    const auto px = [&](float x) { return HudPixelX(shot, x); };
    const auto py = [&](float y) { return HudPixelY(shot, y); };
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

// The weapon panel's meter as drawn over the frame: its share, and the
// pixels of its top rows (under the panel's cap, left of the bar beside it,
// where nothing else of the HUD draws) that it lightens, and that it
// darkens to red (green falling well below what red falls).
struct MeterLook {
    bool taken = false;
    float share = -1.0f;  // the clip's, as the hero last sent it
    float shown = -1.0f;
    int light = 0;
    int red = 0;
};

// Reads the meter of the panel from the frame shot twice, without the HUD
// and with it (kept as `png`); `share` is the clip's share it should show.
inline MeterLook ReadMeter(fwtest::DemoView &demo, const HudWeaponDisplay &panel, float share, const char *png) {
    MeterLook look;
    look.taken = true;
    look.share = share;
    look.shown = panel.Meter();
    // The frame again without its HUD (drawn once a frame), then with it.
    const fwtest::Shot bare = demo.Shoot();
    HudForgetLastFrame();
    const fwtest::Shot with = demo.Shoot(png);
    if (bare.Empty() || with.Empty() || bare.width != with.width) {
        return look;
    }
    const HudPosition &at = panel.Animated();
    const HudLayoutRecord &meter = panel.Element(1);
    const int x0 = HudPixelX(with, at.x + meter.x), x1 = HudPixelX(with, at.x + meter.x + 44.0f);
    const int y0 = HudPixelY(with, at.y + meter.y + 0.5f), y1 = HudPixelY(with, at.y + meter.y + 5.5f);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t a = bare.At(x, y), b = with.At(x, y);
            const int dr = PanelChannel(b, 16) - PanelChannel(a, 16), dg = PanelChannel(b, 8) - PanelChannel(a, 8);
            const int db = PanelChannel(b, 0) - PanelChannel(a, 0);
            look.light += db >= 30 && dg >= 15 && dr >= -5 ? 1 : 0;
            look.red += -dg >= 25 && -dg >= -dr + 20 ? 1 : 0;
        }
    }
    return look;
}

} // namespace fwtest

#endif

// The HUD in the running game on a real device, with the generated fonts
// (white glyphs drawn from a real font, their alpha the ink's coverage,
// compared with the font pictures the generator wrote): the frame-rate
// overlay of the game
// level and the shell's text widget, read back and in F11's screenshots,
// text drawn with the escapes and a button glyph, and the demo end's
// picture over 512 × 480 units. The read-back images are kept as
// hud_fps.png and hud_shell.png, and in the data folder hud_text.png and
// hud_demoend.png, with the black cover it fades in under and out to
// (hud_demoend_covered.png, hud_demoend_closing.png), and the maker's logo
// of the last boot level (hud_makerlogo.png). In play:
// the health bar full and the crosshair centred
// after the level start, and the left arrow lit by a hit from the left
// (hud_play.png, hud_arrow.png).
#include <gtest/gtest.h>

#include <windows.h>
// <windows.h> would turn the renderer's DrawText into DrawTextA.
#undef DrawText

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "baframe.h"
#include "baimage.h"
#include "batextur.h"
#include "alphapicture.h"
#include "d3d9fixture.h"
#include "demosuite.h"
#include "gamesystem.h"
#include "gameutilities.h"
#include "hero.h"
#include "heroservices.h"
#include "hudcrosshair.h"
#include "commandhandler.h"
#include "hud.h"
#include "hudrenderer.h"
#include "bacamera.h"
#include "uitexture.h"
#include "levelmanager.h"
#include "plcore/rzstring.h"
#include "rztbmp.h"
#include "samplehud.h"
#include "samplehudart.h"
#include "hudinfo.h"
#include "torvologo.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

using fwtest::AlphaPicture;
using fwtest::ReadAlpha;

// A glyph cell drawn one pixel a texel with its top-left corner at (x, y):
// where the cell's ink is solid (the texel and its eight neighbours fully
// covered) the screen shows the text's colour, and across the glyph's
// advance (`width` pixels, where no other glyph reaches) the screen holds no
// more pixels of that colour than the cell has texels with any ink.
struct InkCheck {
    int solid = 0;      // solid texels
    int matched = 0;    // of them, pixels in the colour
    int inked = 0;      // texels with any ink
    int coloured = 0;   // pixels of the cell's box in the colour
};

template <typename Pixel, typename Colour>
InkCheck CheckInk(const AlphaPicture &font, int side, int cell, int width, int x, int y, Pixel pixel,
                  Colour isColour) {
    const int perRow = font.width / side;
    const int u0 = cell % perRow * side, v0 = cell / perRow * side;
    InkCheck check;
    for (int v = 0; v < side; ++v) {
        for (int u = 0; u < side; ++u) {
            if (u < width) {
                check.inked += font.At(u0 + u, v0 + v) > 0 ? 1 : 0;
                check.coloured += isColour(pixel(x + u, y + v)) ? 1 : 0;
            }
            bool solid = true;
            for (int dv = -1; dv <= 1; ++dv) {
                for (int du = -1; du <= 1; ++du) {
                    solid = solid && u + du >= 0 && u + du < side && v + dv >= 0 && v + dv < side &&
                            font.At(u0 + u + du, v0 + v + dv) == 255;
                }
            }
            if (solid) {
                ++check.solid;
                check.matched += isColour(pixel(x + u, y + v)) ? 1 : 0;
            }
        }
    }
    return check;
}

bool Near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) {
            return false;
        }
    }
    return true;
}

// Within `tolerance` on each channel.
bool Close(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

// F11's screenshot of the next frame: the newest "screenshot%d.bmp" of the
// current directory, as 0xRRGGBB words.
fwtest::Shot ScreenshotOfNextFrame(fwtest::DemoView &view) {
    int before = 0;
    char name[32];
    for (;; ++before) {
        std::snprintf(name, sizeof name, "screenshot%d.bmp", before);
        if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
            break;
        }
    }
    ScreenshotRequested = 1;
    view.Run(1);
    fwtest::Shot shot;
    RzPixelImage *image = RztBmpImageRead(name);
    if (!image) {
        return shot;
    }
    shot.width = image->width;
    shot.height = image->height;
    const int step = image->depth == 32 ? 4 : 3;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const RzUInt8 *p = image->pixels + y * image->stride + step * x;
            shot.pixels.push_back(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
                                  p[2]);
        }
    }
    RzPixelImageDelete(image);
    return shot;
}

// A frame drawn again and read back.
fwtest::Shot ShootAgain(const char *png) {
    fwtest::Shot shot;
    HudForgetLastFrame();
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    shot.pixels = rzd3d9test::ReadBackBuffer(png, &shot.width, &shot.height);
    return shot;
}

// Frames of the demo end: its first (under the black cover), the first
// with the cover gone, and one in its last tenth of a second (the cover
// back).
fwtest::Shot demoEndCovered, demoEndShot, demoEndClosing;
bool shootDemoEnd = false;
const GameSystemRegistration demoEndCamera(
    "hudgametest", {{GAME_HOOK_FRAME_END, 90, "ShootDemoEnd", [](void *) {
                         const auto *cover = dynamic_cast<const HudInfo *>(FindEntityByInstanceId(62));
                         if (!shootDemoEnd || !cover || !LevelPicture ||
                             RzStringCompareNoCase(LevelPicture->name, "demoend.png") != 0) {
                             return true;
                         }
                         if (demoEndCovered.Empty()) {
                             demoEndCovered = ShootAgain("hud_demoend_covered.png");
                         } else if (demoEndShot.Empty() && cover->PictureAlpha() == 0) {
                             demoEndShot = ShootAgain("hud_demoend.png");
                         } else if (demoEndClosing.Empty() && cover->Timer() > cover->Duration() - 0.1f) {
                             demoEndClosing = ShootAgain("hud_demoend_closing.png");
                         }
                         return true;
                     }}});

// A frame of the last boot level, taken once its maker's logo has faded in.
fwtest::Shot makerLogoShot;
bool shootMakerLogo = false;
const GameSystemRegistration makerLogoCamera(
    "hudgametestlogo", {{GAME_HOOK_FRAME_END, 90, "ShootMakerLogo", [](void *) {
                             const auto *logo = dynamic_cast<const TorvoLogo *>(FindEntityByInstanceId(61));
                             if (shootMakerLogo && logo && logo->LogoAlpha() == 255) {
                                 makerLogoShot = ShootAgain("hud_makerlogo.png");
                                 shootMakerLogo = false;
                             }
                             return true;
                         }}});

// The game starts once for both cases; each has the game level loaded
// afresh (the first case ends in the shell and the demo end).
class HudGameTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() { StartShared(kWidth, kHeight, "hud_data", fwtest::WithoutEnemies()); }
    static void TearDownTestSuite() { StopShared(); }
};

TEST_F(HudGameTest, TheOverlayTheShellTextAndTheDemoEndPictureShow) {
    // The follow camera pulls in from its start over the first frames, and
    // the blended screen copy of those frames veils the overlay: let it
    // settle.
    view.Run(8);

    // "FPS" from (0.1, 0.9) of the screen: the cursor escape puts the pen at
    // (64, 431), the overlay's own offset (8, 8) is added, and glyphs of a
    // 64-pixel cell at scale 0.3 are 19.2 pixels square. Each letter's
    // advance shows white ink, and less of it than its box.
    const float scale = 0.3f;
    const float letters[3][2] = {{72.0f, 35}, {72.0f + 35 * scale, 40}, {72.0f + (35 + 40) * scale, 37}};
    const auto white = [](std::uint32_t p) { return Close(p, 0xFFFFFF, 40); };
    const auto expectFps = [&](const fwtest::Shot &fps, const char *what) {
        ASSERT_EQ(fps.width, kWidth) << what;
        for (const auto &letter : letters) {
            const int x0 = static_cast<int>(letter[0]), x1 = static_cast<int>(letter[0] + letter[1] * scale);
            const int ink = fps.Count(x0, 439, x1, 439 + 19, white);
            EXPECT_GE(ink, 8) << what << ": the glyph at " << x0;
            EXPECT_LT(ink, (x1 - x0) * 19 / 2) << what << ": the glyph at " << x0 << " is a block";
        }
    };
    expectFps(view.Shoot("hud_fps.png"), "read back");
    expectFps(ScreenshotOfNextFrame(view), "F11");

    // The shell: its text widget's first letter 'Q' (cell 32 of "falpha")
    // drawn a pixel a texel from (32, 24) in white.
    const AlphaPicture falpha = ReadAlpha("falpha.png");
    ASSERT_EQ(falpha.width, 8 * sample::kHudGlyphCellPixels);
    CLevelManager *levels = GetLevelManager();
    ASSERT_TRUE(levels);
    levels->RequestLevel(LEVEL_SHELL);
    ASSERT_EQ(levels->Update(), 1);
    ASSERT_EQ(levels->CurrentLevel(), LEVEL_SHELL);
    ASSERT_TRUE(levels->IsLoaded());
    view.Run(2);
    // The shot renders the frame again: the HUD, drawn once a frame, is let
    // draw once more.
    HudForgetLastFrame();
    const fwtest::Shot shell = view.Shoot("hud_shell.png");
    ASSERT_EQ(shell.width, kWidth);
    const auto isWhite = [](std::uint32_t p) { return Near(p, 0xFFFFFF); };
    const auto expectGlyph = [&](const InkCheck &q, const char *what) {
        EXPECT_GT(q.solid, 100) << what;
        EXPECT_GE(q.matched, q.solid * 9 / 10) << what << ": its solid ink is not on the screen";
        EXPECT_LE(q.coloured, q.inked) << what << ": more of the screen is white than the glyph has ink";
    };
    expectGlyph(CheckInk(falpha, sample::kHudGlyphCellPixels, 32, 50, 32, 24, [&](int x, int y) { return shell.At(x, y); },
                         isWhite),
                "the shell's 'Q'");

    // Text drawn straight into the camera with the generated font and
    // button pictures: "Ab1" from cells 0, 3 and 53, "*X" (no binding)
    // nothing, "*D" the fourth button cell (a dark key), 64 pixels square,
    // and after the scale escape 0x18 with byte 127 an 'A' at full size
    // again.
    HudFont font;
    HudFontLoad(&font);
    RzNamedTexture *buttons = LoadUiTexture("pc_butn");
    ASSERT_TRUE(font.textures[HUD_FONT_ALPHA] && font.textures[HUD_FONT_PUNCT] && buttons);
    ASSERT_TRUE(RzCameraStartRender(MainCamera));
    HudBeginStates();
    HudRenderer renderer;
    const HudPosition origin = {0.0f, 0.0f, 0.0f, 1.0f};
    const HudPlacement at = {100.0f, 200.0f, 0.0f, 1.0f};
    renderer.DrawText(font, buttons,
                      "Ab1*X*D\x18\x7F"
                      "A",
                      MainCamera, origin, at, 1.0f, 255, 255, 255, 255, 5, 6, 0xFFFFFFFFu);
    HudEndStates();
    RzCameraFinishRender(MainCamera);
    const std::vector<std::uint32_t> drawn = rzd3d9test::ReadBackBuffer("hud_text.png");
    HudFontRelease(&font);
    RzNamedTextureRelease(buttons);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(kWidth * kHeight));
    const auto pixel = [&](int x, int y) {
        return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0u : drawn[static_cast<std::size_t>(y * kWidth + x)];
    };
    const int button = 100 + 46 + 42 + 28;
    struct Mark {
        int x;
        int cell;
        int width;
    };
    const Mark marks[] = {{100, 0, 46}, {100 + 46, 3, 42}, {100 + 46 + 42, 53, 28}, {button + 64, 0, 46}};
    for (const Mark &m : marks) {
        expectGlyph(CheckInk(falpha, sample::kHudGlyphCellPixels, m.cell, m.width, m.x, 200, pixel, isWhite),
                    ("the glyph at " + std::to_string(m.x)).c_str());
    }
    // The key's dark face between its rim and its legend.
    EXPECT_TRUE(Near(pixel(button + 32, 210), 0x303840)) << std::hex << pixel(button + 32, 210);

    // The last boot level: the maker's logo, a disc of its colour, opaque
    // in the middle of the screen once it has faded in; round it the black
    // cover.
    levels->UnloadLevel(0);  // the boot shows it after the level before is gone
    shootMakerLogo = true;
    levels->RequestLevel(LEVEL_ENGINE_LOGO_END);
    levels->Update();
    shootMakerLogo = false;
    ASSERT_FALSE(makerLogoShot.Empty()) << "the logo never faded in";
    const auto logo = [](std::uint32_t p) { return Near(p, sample::kMakerLogoColour); };
    const int cx = static_cast<int>(sample::kMakerLogoX + sample::kMakerLogoSize / 2);
    const int cy = static_cast<int>(sample::kMakerLogoY + sample::kMakerLogoSize / 2);
    EXPECT_EQ(makerLogoShot.Count(cx - 18, cy - 18, cx + 18, cy + 18, logo), 36 * 36);
    EXPECT_EQ(makerLogoShot.Count(cx - 32, cy - 32, cx - 28, cy - 28, logo), 0) << "the picture's clear corner";
    EXPECT_EQ(makerLogoShot.Count(0, 0, kWidth, cy - 40, logo), 0);
    // The cover under it has darkened what the shell left on the screen.
    const auto darkened = [](std::uint32_t p) { return Close(p, 0, 24); };
    EXPECT_EQ(makerLogoShot.Count(0, 0, kWidth, cy - 40, darkened), kWidth * (cy - 40));

    // The demo end: its picture (64 × 64 pixels of checks) stretched over
    // 512 × 480 units from x = 64: the columns left and right of it keep
    // the clear colour, inside it the picture's two colours.
    shootDemoEnd = true;
    levels->RequestLevel(LEVEL_DEMO_END);
    levels->Update();
    shootDemoEnd = false;
    AppCloseRequested = 0;
    ASSERT_FALSE(demoEndShot.Empty()) << "the cover never went";
    const auto checks = [](std::uint32_t p) { return Near(p, 0x101010u) || Near(p, 0x60A060u); };
    EXPECT_GT(demoEndShot.Count(70, 10, 570, 470, checks), 500 * 460 / 2); // check borders blend
    EXPECT_EQ(demoEndShot.Count(0, 10, 60, 470, checks), 0);
    EXPECT_EQ(demoEndShot.Count(580, 10, 640, 470, checks), 0);
    // The black cover over the whole screen: nearly opaque in the first
    // frame, and back (at least 80 % opaque) in the last tenth of a second:
    // neither shows the picture's colours, and the first is dark all over.
    const auto dark = [](std::uint32_t p) { return Close(p, 0, 24); };
    ASSERT_FALSE(demoEndCovered.Empty());
    EXPECT_EQ(demoEndCovered.Count(0, 0, kWidth, kHeight, dark), kWidth * kHeight);
    ASSERT_FALSE(demoEndClosing.Empty()) << "the demo end closed before its cover came back";
    EXPECT_EQ(demoEndClosing.Count(0, 0, kWidth, kHeight, checks), 0);
}

TEST_F(HudGameTest, TheHealthBarIsFullTheCrosshairCentredAndAHitFromTheLeftLightsTheLeftArrow) {
    view.Run(8);
    ASSERT_NE(TheHero, nullptr);

    HudForgetLastFrame();
    const fwtest::Shot play = view.Shoot("hud_play.png");
    ASSERT_EQ(play.width, kWidth);
    // The bar: 128 × 16 from (32, 32) in its flat colour (the screen is
    // 640 × 480, one pixel a unit); a pixel in from each edge.
    const auto bar = [](std::uint32_t p) { return Near(p, sample::kGameHudBarColour); };
    const int x0 = static_cast<int>(sample::kGameHudBarX), y0 = static_cast<int>(sample::kGameHudBarY);
    const int x1 = x0 + static_cast<int>(sample::kGameHudBarWidth), y1 = y0 + static_cast<int>(sample::kGameHudBarHeight);
    EXPECT_EQ(play.Count(x0 + 1, y0 + 1, x1 - 1, y1 - 1, bar), (x1 - x0 - 2) * (y1 - y0 - 2)) << "the bar is full";
    EXPECT_EQ(play.Count(x1 + 2, y0 + 1, x1 + 40, y1 - 1, bar), 0) << "and ends at its width";

    // The crosshair: the box of its colour is centred across the screen,
    // and down it where the camera's tilt puts the aim (the offset angle
    // through the view window).
    const auto *crosshair = static_cast<const HudCrossHair *>(FindEntityByInstanceId(sample::kGameHudCrosshairId));
    ASSERT_NE(crosshair, nullptr);
    ASSERT_EQ(crosshair->Data().directionAngle, 0.0f);
    const double aimY = kHeight / 2 + std::tan(crosshair->Data().offsetAngle) / MainCamera->viewWindow.y * (kHeight / 2);
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = kHeight / 2 - 60; y < kHeight / 2 + 60; ++y) {
        for (int x = kWidth / 2 - 40; x < kWidth / 2 + 40; ++x) {
            if (Close(play.At(x, y), sample::kGameHudCrosshairColour, 8)) {
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
    }
    ASSERT_GE(right, left) << "no crosshair near the centre";
    EXPECT_NEAR((left + right + 1) / 2.0, kWidth / 2.0, 1.0);
    EXPECT_NEAR((top + bottom + 1) / 2.0, aimY, 1.0);

    // A shot from off to the left of the view, within its depth range (the
    // hero tells left from right on the view plane): of the points halfway
    // into the view and far to either side, the one left of it.
    RzAffineMatrix *camera = RzFrameWorldMatrix(RzCameraFrame(MainCamera));
    Vector3 from = {};
    bool found = false;
    const float depth = (MainCamera->nearPlane + MainCamera->farPlane) * 0.5f;
    for (float ahead : {-depth, depth}) {
        for (float side : {-8.0f * depth, 8.0f * depth}) {
            const RzV3d p = {camera->pos.x + camera->at.x * ahead + camera->right.x * side,
                             camera->pos.y + camera->at.y * ahead + camera->right.y * side,
                             camera->pos.z + camera->at.z * ahead + camera->right.z * side};
            RzV3d onPlane = {};
            if (!found && ProjectToViewPlane(&onPlane, &p) && onPlane.x < 0.0f) {
                from = {p.x, p.y, p.z};
                found = true;
            }
        }
    }
    ASSERT_TRUE(found);
    ShotHit hit;
    hit.point = TheHero->Position();
    // The game's checks start the hero spared all harm; this hit must count.
    HeroInvulnerable = 0;
    TheHero->TakeHit(hit, &from, nullptr, 1, nullptr);
    view.Run(1);
    HudForgetLastFrame();
    const fwtest::Shot arrow = view.Shoot("hud_arrow.png");
    ASSERT_EQ(arrow.width, kWidth);
    // The left arrow: 32 × 32 centred on its point, fading from full over
    // half a second; the right arrow stays dark.
    const auto lit = [](std::uint32_t p) { return Close(p, sample::kGameHudArrowColour, 40); };
    const int ax = static_cast<int>(sample::kGameHudArrowX), ay = static_cast<int>(sample::kGameHudArrowY);
    const int half = static_cast<int>(sample::kGameHudArrowSize / 2) - 2;
    EXPECT_GT(arrow.Count(ax - half, ay - half, ax + half, ay + half, lit), (2 * half) * (2 * half) * 9 / 10);
    EXPECT_EQ(arrow.Count(kWidth - ax - half, ay - half, kWidth - ax + half, ay + half, lit), 0);
}

} // namespace

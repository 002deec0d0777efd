// The HUD pictures the generator draws from a real font and from shapes:
// its glyph table against the game's, every glyph inside its cell and its
// advance, the same bytes on every run, the crosshairs symmetric, and a
// font file that cannot be read refused without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "alphapicture.h"
#include "baimage.h"
#include "hudfont.h"
#include "rztpng.h"
#include "samplefont.h"
#include "samplehud.h"
#include "samplehudart.h"
#include "samplerunfolder.h"
#include "rztestsupport.h"

namespace {

// The picture writer needs a started engine.
class SampleHudTest : public rztest::EngineTest {};

// A file that cannot be opened comes back as an empty vector, not as an error, so a caller
// comparing two files must also check that one of them holds something.
std::vector<char> Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two passes: the first compares the entries listed in the sample's table with the game's and
// marks their codes, the second looks for codes the game can draw that the first did not mark.
TEST_F(SampleHudTest, TheGlyphTableIsTheGames) {
    const HudFontTable &game = HudFontGlyphs();
    std::vector<bool> listed(256, false);
    for (int i = 0; i < sample::kHudGlyphCount; ++i) {
        const sample::HudGlyph &g = sample::kHudGlyphs[i];
        // The cast makes a failure print the code as a number, not as a raw character.
        SCOPED_TRACE(static_cast<int>(g.code));
        EXPECT_EQ(game.cell[g.code], g.cell);
        EXPECT_EQ(game.texture[g.code], g.texture);
        EXPECT_EQ(game.width[g.code], g.width);
        listed[g.code] = true;
    }
    // Every glyph of the game's table is drawn: listed, or sharing the cell
    // of a listed character ('@' the apostrophe's, codes 3 and 4 those of
    // '#' and '$', 0xC4 that of 'A').
    for (int code = 0; code < 256; ++code) {
        // Codes without a glyph and codes already compared above need no further look; what is
        // left must borrow a listed character's picture.
        if (game.cell[code] == HUD_FONT_NO_GLYPH || listed[code]) {
            continue;
        }
        bool shared = false;
        for (int i = 0; i < sample::kHudGlyphCount; ++i) {
            // Texture and cell must both match, because cell numbers start again at 0 in each
            // texture: cell 5 of texture 0 and cell 5 of texture 1 are different pictures.
            shared = shared || (sample::kHudGlyphs[i].texture == game.texture[code] &&
                                sample::kHudGlyphs[i].cell == game.cell[code]);
        }
        EXPECT_TRUE(shared) << "code " << code << " has a cell no character is drawn into";
    }
}

TEST_F(SampleHudTest, EveryGlyphHasInkInsideItsCellAndItsAdvance) {
    const std::string folder = sampletest::RunFolder("samplehud_glyphs");
    ASSERT_FALSE(folder.empty());
    // Cells along one side of each square texture, so textures 0 and 2 hold 64 cells and texture 1
    // holds 16.
    const int perRow[3] = {8, 4, 8};
    for (int texture = 0; texture < 3; ++texture) {
        SCOPED_TRACE(texture);
        const std::string path = folder + "/font" + std::to_string(texture) + ".png";
        ASSERT_TRUE(sample::WriteHudFontTexture(path, texture));
        const fwtest::AlphaPicture alpha = fwtest::ReadAlpha(path.c_str());
        const int side = sample::kHudGlyphCellPixels;
        ASSERT_EQ(alpha.width, perRow[texture] * side);
        ASSERT_EQ(alpha.height, perRow[texture] * side);
        // Indexed by cell number; -1 marks a cell no listed character uses, which keeps it apart
        // from a character whose advance is 0.
        std::vector<int> widths(static_cast<std::size_t>(perRow[texture] * perRow[texture]), -1);
        for (int i = 0; i < sample::kHudGlyphCount; ++i) {
            if (sample::kHudGlyphs[i].texture == texture) {
                // The cell number must be below the square of perRow for its texture, since the
                // vector has just that many entries.
                widths[sample::kHudGlyphs[i].cell] = sample::kHudGlyphs[i].width;
            }
        }
        for (std::size_t cell = 0; cell < widths.size(); ++cell) {
            // Cells run left to right, then down. In texture 1, with 4 to a row, cell 6 is column
            // 2 of row 1, so its corner is at x = 2 * side, y = side.
            const int x0 = static_cast<int>(cell) % perRow[texture] * side;
            const int y0 = static_cast<int>(cell) / perRow[texture] * side;
            int ink = 0, solid = 0, outside = 0, edge = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const int a = alpha.At(x0 + x, y0 + y);
                    ink += a > 0 ? 1 : 0;
                    solid += a == 255 ? 1 : 0;
                    // An advance of 10 allows ink in columns 0 to 9; column 10 already counts as
                    // outside.
                    outside += a > 0 && x >= widths[cell] ? 1 : 0;
                    edge += a > 0 && (y == 0 || y == side - 1) ? 1 : 0;
                }
            }
            // An unused cell must be wholly blank. The other counts mean nothing for it, as every
            // column is past a width of -1, hence the early continue.
            if (widths[cell] < 0) {
                EXPECT_EQ(ink, 0) << "cell " << cell << " has no character but ink";
                continue;
            }
            // Asks for fully opaque pixels, so a glyph that is only a faint smear fails.
            EXPECT_GT(solid, 8) << "cell " << cell;
            // The bound is three quarters of the area the glyph may fill: with a side of 32 and an
            // advance of 10, ink must stay below 240 pixels.
            EXPECT_LT(ink, side * widths[cell] * 3 / 4) << "cell " << cell << " is a block";
            EXPECT_EQ(outside, 0) << "cell " << cell << " reaches past its advance " << widths[cell];
            EXPECT_EQ(edge, 0) << "cell " << cell << " touches the cell's top or bottom";
        }
    }
}

TEST_F(SampleHudTest, ThePicturesAreTheSameBytesOnEveryRunAndTheCrosshairsSymmetric) {
    const std::string first = sampletest::RunFolder("samplehud_first");
    const std::string second = sampletest::RunFolder("samplehud_second");
    ASSERT_FALSE(first.empty() || second.empty());
    // Both sets are written by one process into differently named folders, so state left over from
    // the first pass, or a folder name reaching the output, would show as differing bytes.
    for (const std::string &folder : {first, second}) {
        ASSERT_TRUE(sample::WriteHudTextures(folder, "scene/"));
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(sample::WriteHudCrosshair(folder + "/xhair" + std::to_string(i) + ".png", i, 0xF020F0));
        }
        for (int i = 0; i < 11; ++i) {
            ASSERT_TRUE(sample::WriteHudWeaponIcon(folder + "/gun" + std::to_string(i) + ".png", i, 0xE0E8F0));
        }
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(sample::WriteHudGrenadeIcon(folder + "/gren" + std::to_string(i) + ".png", i, 0xB0C070));
        }
    }
    int files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(first)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        // The path below the first folder, subfolders included, names the counterpart in the
        // second.
        const std::string relative = std::filesystem::relative(entry.path(), first).string();
        SCOPED_TRACE(relative);
        const std::vector<char> bytes = Bytes(entry.path().string());
        EXPECT_FALSE(bytes.empty());
        // A counterpart that is missing reads as empty and so fails against the bytes found here.
        EXPECT_EQ(bytes, Bytes(second + "/" + relative));
        ++files;
    }
    // The fonts, the digits, the maker's logo and the logo levels' cover in
    // both folders, "pc_euro" and "pc_butn"; then the icons written here.
    EXPECT_EQ(files, 2 * 5 + 2 + 5 + 11 + 4);

    // The running game finds the crosshair by the middle of its marks.
    for (int i = 0; i < 5; ++i) {
        const fwtest::AlphaPicture a = fwtest::ReadAlpha((first + "/xhair" + std::to_string(i) + ".png").c_str());
        ASSERT_EQ(a.width, sample::kHudIconPixels);
        ASSERT_EQ(a.height, sample::kHudIconPixels);
        const int side = a.width;
        int asymmetric = 0, solid = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Each pixel is compared with its left-right and its top-bottom mirror; in a
                // picture 64 wide, column 0 pairs with column 63. A mismatched pair is counted
                // from both ends, which does no harm as only zero passes.
                asymmetric += a.At(x, y) != a.At(side - 1 - x, y) || a.At(x, y) != a.At(x, side - 1 - y) ? 1 : 0;
                solid += a.At(x, y) == 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(asymmetric, 0) << "crosshair " << i;
        // A blank picture is symmetric too, so the marks themselves have to be checked.
        EXPECT_GT(solid, 16) << "crosshair " << i;
        EXPECT_LT(solid, side * side / 4) << "crosshair " << i << " is a block";
    }

    // The panel's pictures keep their ink below the rows its folded layout
    // cuts off (a weapon's top 55 rows, a grenade's 51 at its 1.15 scale),
    // so the weapon and grenade in hand show while it is folded.
    const auto inkBelow = [](const fwtest::AlphaPicture &a, int cut) {
        // The row numbered `cut` counts as below: with a cut of 55, rows 0 to 54 are above.
        int above = 0, below = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                (y < cut ? above : below) += a.At(x, y) > 0 ? 1 : 0;
            }
        }
        return std::make_pair(above, below);
    };
    for (int i = 0; i < 11; ++i) {
        const fwtest::AlphaPicture a = fwtest::ReadAlpha((first + "/gun" + std::to_string(i) + ".png").c_str());
        // The cut is a fixed row number and holds only for a picture of this height, so the height
        // is settled first.
        ASSERT_EQ(a.height, sample::kHudPanelPicturePixels);
        const auto ink = inkBelow(a, 55);
        EXPECT_EQ(ink.first, 0) << "weapon picture " << i;
        // Without this an empty picture would pass the check above.
        EXPECT_GT(ink.second, 200) << "weapon picture " << i;
    }
    for (int i = 0; i < 4; ++i) {
        const fwtest::AlphaPicture a = fwtest::ReadAlpha((first + "/gren" + std::to_string(i) + ".png").c_str());
        ASSERT_EQ(a.height, sample::kHudPanelPicturePixels);
        const auto ink = inkBelow(a, 51);
        EXPECT_EQ(ink.first, 0) << "grenade picture " << i;
        EXPECT_GT(ink.second, 100) << "grenade picture " << i;
    }
}

TEST_F(SampleHudTest, AFontFileThatCannotBeReadIsRefused) {
    const std::string folder = sampletest::RunFolder("samplehud_badfont");
    ASSERT_FALSE(folder.empty());
    const std::string garbage = folder + "/garbage.ttf";
    {
        // The inner block closes the stream at its end, so the text is in the file before a
        // painter opens it.
        std::ofstream out(garbage, std::ios::binary);
        out << "not a font at all, only some text of no use";
    }
    // Three different failures: nothing at the path, a readable file that is no font, and a
    // directory.
    const std::string cases[] = {folder + "/missing.ttf", garbage, folder};
    for (const std::string &path : cases) {
        SCOPED_TRACE(path);
        sample::GlyphPainter painter(path);
        EXPECT_FALSE(painter.Ok());
        sample::Coverage into(8, 8);
        // A painter that failed to load must still take calls: it answers with a negative advance
        // and a false from Draw.
        EXPECT_LT(painter.Advance('A', 20.0f), 0.0f);
        EXPECT_FALSE(painter.Draw('A', 20.0f, 1.0f, 0.0f, 6, into));
    }
    sample::GlyphPainter font(sample::HudFontFile());
    // Has to stop the test here, since a painter without a font also gives a negative advance and
    // the next check would then pass for the wrong reason.
    ASSERT_TRUE(font.Ok()) << sample::HudFontFile();
    // U+4E00 is a Chinese ideograph; a loaded font reports a character it does not have the same
    // way a failed one does, by a negative advance.
    EXPECT_LT(font.Advance(0x4E00, 20.0f), 0.0f) << "a character the font lacks";
}

} // namespace

// Palette quantiser and image resampler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "baimage.h"
#include "baresamp.h"
#include "palquant.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

// Each test gets a freshly initialised quantiser and a list of images that the fixture deletes, so
// test bodies normally free nothing themselves.
class QuantiserTest : public rztest::EngineTest {
protected:
    QuantiserTest() { options.bootFlags = 1; }  // plain entries: leaked nodes or images show at shut-down

    void SetUp() override {
        rztest::EngineTest::SetUp();
        quantiser.reset(new RzPaletteQuantizer);
        ASSERT_TRUE(RzPaletteQuantInit(quantiser.get()));
    }
    // The quantiser's nodes and the images go back before the base class shuts the engine down,
    // since whatever is still held then counts as a leak.
    void TearDown() override {
        RzPaletteQuantDestroy(quantiser.get());
        for (RzPixelImage *image : images) {
            RzPixelImageDelete(image);
        }
        rztest::EngineTest::TearDown();
    }

    // A 32-bit image of one row holding the colours.
    RzPixelImage *Row(const std::vector<std::vector<RzUInt8>> &colours) {
        // Each colour must hold at least four bytes, as that many are copied without a check. With
        // a single row the stride plays no part.
        RzPixelImage *image = Image(static_cast<RzInt32>(colours.size()), 1, 32);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            std::memcpy(image->pixels + 4 * i, colours[i].data(), 4);
        }
        return image;
    }
    RzPixelImage *Image(RzInt32 width, RzInt32 height, RzInt32 depth) {
        RzPixelImage *image = RzPixelImageNew(width, height, depth);
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a pointer.
        EXPECT_NE(image, nullptr);
        EXPECT_NE(RzPixelImageAllocPixels(image), nullptr);
        images.push_back(image);
        return image;
    }
    // Returns one byte per pixel, with the image width as the output stride. The 0xEE filling
    // makes a pixel that was not written stand out, because the palettes here are too small for
    // that index.
    std::vector<RzUInt8> Match(RzPixelImage *image, RzInt32 depth = 8, RzBool pack = 0) {
        std::vector<RzUInt8> out(static_cast<std::size_t>(image->width * image->height), 0xEE);
        RzPaletteQuantMatchImage(out.data(), image->width, depth, pack, quantiser.get(), image);
        return out;
    }

    std::unique_ptr<RzPaletteQuantizer> quantiser;
    // Images in this list belong to the fixture, so a test must not delete them as well.
    std::vector<RzPixelImage *> images;
};

// Copies out the four bytes of entry i. The index is not checked against the palette's size.
std::vector<RzUInt8> Entry(const RzUInt8 *palette, RzInt32 i) {
    return {palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], palette[4 * i + 3]};
}

// ---------------------------------------------------------------------------
// Quantiser

TEST_F(QuantiserTest, FewColoursGiveOneEntryEachInTreeOrder) {
    // Ten reds in ten cells, added out of order; tree order is ascending red.
    const RzUInt8 reds[10] = {144, 16, 0, 128, 32, 112, 48, 96, 64, 80};
    std::vector<std::vector<RzUInt8>> colours;
    for (RzUInt8 r : reds) {
        colours.push_back({r, 0, 0, 255});
    }
    RzPixelImage *image = Row(colours);
    ASSERT_NE(RzPaletteQuantAddImage(quantiser.get(), image, 1.0f), nullptr);

    RzUInt8 palette[16 * 4];
    // The filling is not zero, so the later check proves that the call itself clears the unused
    // entries 10 to 15, which are bytes 40 to 63.
    std::memset(palette, 0xEE, sizeof palette);
    ASSERT_EQ(RzPaletteQuantMakePalette(palette, 16, quantiser.get()), 10);
    for (RzInt32 i = 0; i < 10; ++i) {
        EXPECT_EQ(Entry(palette, i), (std::vector<RzUInt8>{static_cast<RzUInt8>(16 * i), 0, 0, 255})) << i;
    }
    EXPECT_EQ(std::vector<RzUInt8>(palette + 40, palette + 64), std::vector<RzUInt8>(24, 0));
    EXPECT_EQ(Match(image), (std::vector<RzUInt8>{9, 1, 0, 8, 2, 7, 3, 6, 4, 5}));
}

TEST_F(QuantiserTest, SharedLeafGivesWeightedMean) {
    // Greens 128 and 131 differ only in their low two bits: one cell.
    RzPixelImage *heavy = Row({{0, 128, 0, 255}});
    RzPixelImage *light = Row({{0, 131, 0, 255}});
    RzPaletteQuantAddImage(quantiser.get(), heavy, 3.0f);
    RzPaletteQuantAddImage(quantiser.get(), light, 1.0f);
    RzUInt8 palette[16 * 4];
    // Two added colours yield one entry because they share a leaf. The mean is rounded, not
    // truncated, so 128.75 becomes 129.
    ASSERT_EQ(RzPaletteQuantMakePalette(palette, 16, quantiser.get()), 1);
    // (3 × 128 + 131) / 4 = 128.75; an unweighted mean would give 130.
    EXPECT_EQ(Entry(palette, 0), (std::vector<RzUInt8>{0, 129, 0, 255}));
}

TEST_F(QuantiserTest, ColourNeverAddedMatchesNearestEntry) {
    RzPixelImage *added = Row({{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}});
    RzPaletteQuantAddImage(quantiser.get(), added, 1.0f);
    RzUInt8 palette[256 * 4];
    // There is room for 256 entries, but only the three leaves that exist are returned, so nothing
    // has to be merged.
    ASSERT_EQ(RzPaletteQuantMakePalette(palette, 256, quantiser.get()), 3);
    RzPixelImage *probe = Row({{250, 10, 10, 255}, {20, 20, 20, 255}, {240, 240, 250, 255}});
    // The entries are compared by colour, not by index, so the test does not depend on their
    // order. The probe (250, 10, 10) is 225 away from red in squared distance and far more from
    // black or white.
    const std::vector<RzUInt8> indices = Match(probe);
    EXPECT_EQ(Entry(palette, indices[0]), (std::vector<RzUInt8>{255, 0, 0, 255}));
    EXPECT_EQ(Entry(palette, indices[1]), (std::vector<RzUInt8>{0, 0, 0, 255}));
    EXPECT_EQ(Entry(palette, indices[2]), (std::vector<RzUInt8>{255, 255, 255, 255}));
}

TEST_F(QuantiserTest, GradientSplitsIntoBoxesThatHoldTheirPixels) {
    RzPixelImage *gradient = Image(256, 1, 32);
    for (RzInt32 i = 0; i < 256; ++i) {
        RzUInt8 *p = gradient->pixels + 4 * i;
        p[0] = p[1] = p[2] = static_cast<RzUInt8>(i);
        p[3] = 255;
    }
    RzPaletteQuantAddImage(quantiser.get(), gradient, 1.0f);
    RzUInt8 palette[16 * 4];
    // There are 256 greys for 16 entries, so boxes must be split until the palette is full.
    ASSERT_EQ(RzPaletteQuantMakePalette(palette, 16, quantiser.get()), 16);
    const std::vector<RzUInt8> indices = Match(gradient);
    std::vector<bool> used(16, false);
    for (RzInt32 i = 0; i < 256; ++i) {
        // This has to be an ASSERT, because the index is used on the next line to address a vector
        // of 16.
        ASSERT_LT(indices[i], 16);
        used[indices[i]] = true;
        const std::vector<RzUInt8> entry = Entry(palette, indices[i]);
        for (RzInt32 c = 0; c < 3; ++c) {
            // An even split would put 16 greys in a box and leave its mean about 8 from the edges.
            // The limit of 24 leaves room for uneven boxes but still catches a pixel matched to a
            // distant one.
            EXPECT_LE(std::abs(entry[c] - i), 24) << "pixel " << i << " channel " << c;
        }
        EXPECT_EQ(entry[3], 255);
    }
    // An entry that no pixel maps to would be a wasted box, so all 16 must occur among the
    // indices.
    EXPECT_EQ(used, std::vector<bool>(16, true));
}

TEST_F(QuantiserTest, SplittingThatStopsEarlyReturnsOnlyTheBoxesMade) {
    // One weighted colour and three weightless ones in other cells: more
    // leaves than entries, but no box has any variance to split.
    RzPixelImage *weighted = Row({{200, 100, 50, 255}});
    RzPixelImage *weightless = Row({{0, 0, 0, 255}, {40, 40, 40, 255}, {90, 90, 90, 255}});
    RzPaletteQuantAddImage(quantiser.get(), weighted, 1.0f);
    // A weight of zero still creates the leaves but adds nothing to the sums, so these colours
    // cannot pull the mean away from (200, 100, 50).
    RzPaletteQuantAddImage(quantiser.get(), weightless, 0.0f);
    RzUInt8 palette[2 * 4];
    std::memset(palette, 0xEE, sizeof palette);
    // The count is the number of boxes made, 1, and not the 2 that were asked for. The second
    // entry must then be cleared, which the 0xEE filling makes visible.
    ASSERT_EQ(RzPaletteQuantMakePalette(palette, 2, quantiser.get()), 1);
    EXPECT_EQ(Entry(palette, 0), (std::vector<RzUInt8>{200, 100, 50, 255}));
    EXPECT_EQ(Entry(palette, 1), (std::vector<RzUInt8>{0, 0, 0, 0}));
    // With a single box every leaf belongs to it, so even black maps to entry 0 although that
    // entry is far from black.
    EXPECT_EQ(Match(weightless), (std::vector<RzUInt8>{0, 0, 0}));
}

TEST_F(QuantiserTest, PalettisedSourcesAndPackedFourBitOutput) {
    RzPixelImage *indexed = Image(3, 1, 4);
    // A 4-bit image has 16 palette entries of four bytes, hence 64 bytes, while its pixels still
    // take one byte each.
    std::memset(indexed->palette, 0, 64);
    const RzUInt8 blue[4] = {0, 0, 255, 255};
    const RzUInt8 green[4] = {0, 255, 0, 255};
    std::memcpy(indexed->palette + 4 * 2, blue, 4);
    std::memcpy(indexed->palette + 4 * 5, green, 4);
    indexed->pixels[0] = 5;
    indexed->pixels[1] = 2;
    indexed->pixels[2] = 0xF5;  // only the low nibble names an entry
    RzPaletteQuantAddImage(quantiser.get(), indexed, 1.0f);
    RzUInt8 palette[16 * 4];
    ASSERT_EQ(RzPaletteQuantMakePalette(palette, 16, quantiser.get()), 2);
    // At the root blue is child 3 (blue, alpha) and green child 5 (green, alpha).
    EXPECT_EQ(Entry(palette, 0), std::vector<RzUInt8>(blue, blue + 4));
    EXPECT_EQ(Entry(palette, 1), std::vector<RzUInt8>(green, green + 4));

    // Three pixels need two bytes when packed. The indices 1, 0, 1 give 0x01 and 0x01 because the
    // first pixel of a pair takes the low nibble; the other order would give 0x10 first.
    std::vector<RzUInt8> packed(2, 0xEE);
    RzPaletteQuantMatchImage(packed.data(), 2, 4, 1, quantiser.get(), indexed);
    EXPECT_EQ(packed, (std::vector<RzUInt8>{0x01, 0x01}));
    // The same indices without packing take a byte each, even though the depth is 4.
    EXPECT_EQ(Match(indexed, 4, 0), (std::vector<RzUInt8>{1, 0, 1}));
}

TEST_F(QuantiserTest, ImagesWithoutPixelsAddNothing) {
    // The image never gets a pixel buffer, so the Image helper cannot be used and it is put on the
    // deletion list by hand.
    RzPixelImage *bare = RzPixelImageNew(4, 4, 32);
    images.push_back(bare);
    EXPECT_EQ(RzPaletteQuantAddImage(quantiser.get(), bare, 1.0f), nullptr);
    RzUInt8 palette[4 * 4];
    // An empty tree gives zero entries and is not an error.
    EXPECT_EQ(RzPaletteQuantMakePalette(palette, 4, quantiser.get()), 0);
}

// ---------------------------------------------------------------------------
// Resampler

class ResampleTest : public QuantiserTest {};

TEST_F(ResampleTest, FourByFourToTwoByTwoAveragesBlocks) {
    RzPixelImage *source = Image(4, 4, 32);
    for (RzInt32 i = 0; i < 16; ++i) {
        RzUInt8 *p = source->pixels + 4 * i;
        // The factors keep each channel within a byte: red ends at 240 and green at 135. Each
        // channel varies differently, so mixed-up channels or blocks would show.
        p[0] = static_cast<RzUInt8>(16 * i);
        p[1] = static_cast<RzUInt8>(255 - 8 * i);
        p[2] = static_cast<RzUInt8>(i % 2 == 0 ? 0 : 200);
        p[3] = 255;
    }
    source->flags |= RZ_IMAGE_GAMMA_CORRECTED;
    RzPixelImage *result = RzPixelImageResample(source, 2, 2);
    ASSERT_NE(result, nullptr);
    // The resampler returns a new image that the caller must delete, so it goes on the fixture's
    // list.
    images.push_back(result);
    EXPECT_EQ(result->depth, 32);
    EXPECT_TRUE(result->flags & RZ_IMAGE_GAMMA_CORRECTED);
    for (RzInt32 by = 0; by < 2; ++by) {
        for (RzInt32 bx = 0; bx < 2; ++bx) {
            for (RzInt32 c = 0; c < 4; ++c) {
                RzInt32 sum = 0;
                for (RzInt32 i = 0; i < 4; ++i) {
                    // The index walks the 2 by 2 block of the source. For bx 0 and by 1 it visits
                    // pixels 8, 9, 12 and 13, whose reds sum to 672 and average 168.
                    sum += source->pixels[4 * ((2 * by + i / 2) * 4 + 2 * bx + i % 2) + c];
                }
                const RzInt32 got = result->pixels[result->stride * by + 4 * bx + c];
                EXPECT_NEAR(got, sum / 4.0, 1.0) << bx << "," << by << " channel " << c;
            }
        }
    }
}

TEST_F(ResampleTest, ThreeToTwoWeighsThePixelSplitBetweenSpans) {
    // Each target pixel covers one and a half source pixels, so the middle one counts half on both
    // sides. Red gives (0 + 75) / 1.5 = 50 and (75 + 255) / 1.5 = 220; alpha on the right gives
    // 127.5 / 1.5 = 85.
    RzPixelImage *source = Row({{0, 30, 90, 255}, {150, 30, 0, 255}, {255, 30, 60, 0}});
    RzPixelImage *result = RzPixelImageResample(source, 2, 1);
    ASSERT_NE(result, nullptr);
    images.push_back(result);
    // (p0 + p1 / 2) / 1.5 and (p1 / 2 + p2) / 1.5.
    const RzInt32 expected[2][4] = {{50, 30, 60, 255}, {220, 30, 40, 85}};
    for (RzInt32 x = 0; x < 2; ++x) {
        for (RzInt32 c = 0; c < 4; ++c) {
            EXPECT_NEAR(result->pixels[4 * x + c], expected[x][c], 1) << x << " channel " << c;
        }
    }
}

TEST_F(ResampleTest, PalettisedInputGivesTrueColourOutput) {
    RzPixelImage *source = Image(2, 2, 8);
    std::memset(source->palette, 0, 1024);
    const RzUInt8 entry[4] = {100, 200, 40, 255};
    std::memcpy(source->palette + 4 * 7, entry, 4);
    std::memset(source->pixels, 7, source->stride * 2);
    // The width grows while the height shrinks. All pixels are alike, so any correct weights
    // reproduce the colour and the comparison can be exact.
    RzPixelImage *result = RzPixelImageResample(source, 3, 1);
    ASSERT_NE(result, nullptr);
    images.push_back(result);
    EXPECT_EQ(result->depth, 32);
    EXPECT_EQ(result->palette, nullptr);
    for (RzInt32 x = 0; x < 3; ++x) {
        EXPECT_EQ(std::vector<RzUInt8>(result->pixels + 4 * x, result->pixels + 4 * x + 4),
                  std::vector<RzUInt8>(entry, entry + 4));
    }
}

TEST_F(ResampleTest, StretchRefusesWhatItCannotRead) {
    RzPixelImage *wide = Image(2, 2, 32);
    RzPixelImage *indexed = Image(2, 2, 8);
    RzPixelImage *bare = RzPixelImageNew(2, 2, 32);
    images.push_back(bare);
    // The images match in size, so the differing depth is what gets refused here. The bare image
    // below has the right depth and fails for its absent pixels instead.
    EXPECT_EQ(RzPixelImageStretch(wide, indexed), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), RZ_ERR_BAD_IMAGE_DEPTH);
    EXPECT_EQ(RzPixelImageStretch(wide, bare), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), RZ_ERR_NULL_ARGUMENT);
}

TEST_F(ResampleTest, ResampleOutOfMemoryFreesWhatItMade) {
    RzPixelImage *source = Image(4, 4, 8);
    std::memset(source->pixels, 0, source->stride * 4);
    rztest::OutOfMemoryOptions oom;
    oom.limit = 20;
    rztest::OutOfMemorySweep(
        [&] {
            // The step reports false when it ran out of memory and true when it succeeded. It
            // deletes the result itself, so a successful round leaves nothing allocated.
            RzPixelImage *result = RzPixelImageResample(source, 2, 2);
            if (result == nullptr) return false;
            RzPixelImageDelete(result);
            return true;
        },
        oom);
}

}  // namespace

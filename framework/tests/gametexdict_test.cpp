// Texture dictionaries in the game's layout: texels in Morton order,
// palettes, mip-maps and filtering by name, addressing, the "Base_Grime"
// rule, textures that cannot be placed, and bodies cut short or lying.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "baimage.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "fwtestfixture.h"
#include "fxgametexdict.h"
#include "gametexturedictionary.h"
#include "plcore/bastream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using rzfix::GameTexture;

// What the fake device was given for each raster.
struct RasterSeen {
    RzInt32 creationWord = 0;
    RzInt32 width = 0;
    RzInt32 height = 0;
    RzInt32 depth = 0;
    Bytes pixels;   // row-major, width × element bytes per row
    Bytes palette;  // 1024 bytes for 8-bit images
};
// Keyed by raster address and filled by the two recording functions below. The addresses serve
// only as keys, and a later raster may get the same one, so SetUp empties the map before each
// test.
std::map<const RzDeviceRaster *, RasterSeen> seen;

// Stands in for the driver's raster creation: the raster arrives as `in`, indexing the map makes
// its record, and 1 reports success.
RzBool RecordCreate(void *, void *in, RzInt32 word) {
    seen[static_cast<RzDeviceRaster *>(in)].creationWord = word;
    return 1;
}

// Here the raster is `out` and the image is `in`, unlike in RecordCreate. Pixels are copied row by
// row without the stride's padding, so tests can index them as y * width * bytes.
RzBool RecordImage(void *out, void *in, RzInt32) {
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    RasterSeen &s = seen[static_cast<RzDeviceRaster *>(out)];
    s.width = image->width;
    s.height = image->height;
    s.depth = image->depth;
    const int bytes = image->depth / 8;
    s.pixels.clear();
    for (int y = 0; y < image->height; ++y) {
        const std::uint8_t *row = image->pixels + y * image->stride;
        s.pixels.insert(s.pixels.end(), row, row + image->width * bytes);
    }
    // Copies 256 entries of 4 bytes whatever the texture's own entry count, so the image's palette
    // must be that long even for 32 entries.
    s.palette = image->palette ? Bytes(image->palette, image->palette + 1024) : Bytes();
    return 1;
}

class GameTexDictTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        seen.clear();
        // The overrides go in after the base set-up, so nothing it does to the driver can replace
        // them.
        rztest::Driver().slotOverride[RZ_STD_RASTER_CREATE] = RecordCreate;
        rztest::Driver().slotOverride[RZ_STD_RASTER_SET_IMAGE] = RecordImage;
    }
    // The dictionary goes before the base tear-down, while the engine is still up. A test that
    // deletes it itself must set the member to null, or it would be deleted twice here.
    void TearDown() override {
        if (dictionary) {
            RzTextureDictionaryDelete(dictionary);
        }
        fwtest::FrameworkTest::TearDown();
    }
    // Reads a body of `size` bytes followed by a marker; the stream must end
    // up at the marker whatever the body held.
    RzTextureDictionary *Read(const Bytes &body, std::uint32_t size) {
        // `size` may be smaller than the body, which cuts it short, but must not be larger.
        Bytes bytes(body.begin(), body.begin() + size);
        const Bytes marker = {0xA5, 0x5A, 0xC3, 0x3C};
        bytes.insert(bytes.end(), marker.begin(), marker.end());
        // The stream is opened over the vector's own storage, so `bytes` must stay unchanged until
        // the stream is closed.
        RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        if (!stream) {
            return nullptr;
        }
        RzTextureDictionary *read = ReadGameTextureDictionary(stream, size);
        std::uint8_t after[4] = {};
        EXPECT_TRUE(RzByteStreamReadRequired(stream, after, 4)) << "stream not at the body's end";
        EXPECT_EQ(Bytes(after, after + 4), marker);
        RzByteStreamClose(stream, nullptr);
        // Reading must not leave the new dictionary as the current one.
        EXPECT_EQ(RzTextureDictionaryCurrent(), nullptr);
        return read;
    }
    RzTextureDictionary *Read(const Bytes &body) { return Read(body, static_cast<std::uint32_t>(body.size())); }
    RzNamedTexture *Texture(const char *name) { return RzTextureDictionaryLookup(dictionary, name); }
    // Gives an empty record when the texture is missing or its raster was not recorded, so the
    // test fails on a size check and not on a null pointer. The record is static because a
    // reference to it is returned.
    const RasterSeen &Seen(const char *name) {
        static const RasterSeen none;
        RzNamedTexture *t = Texture(name);
        return t && seen.count(t->raster) ? seen[t->raster] : none;
    }
    RzTextureDictionary *dictionary = nullptr;
};

// An 8-bit texture of the given palette kind, entries and stored indices.
GameTexture Indexed(const char *name, RzUInt8 kind, int entries, RzUInt16 w, RzUInt16 h, const Bytes &pixels) {
    GameTexture t;
    t.name = name;
    t.depth = 8;
    t.paletteKind = kind;
    t.width = w;
    t.height = h;
    for (int i = 0; i < entries; ++i) {
        // The first byte is the entry's index, so a palette entry can be recognised after the
        // channels have been reordered.
        t.palette.insert(t.palette.end(), {static_cast<std::uint8_t>(i), 0x40, 0x80, 0xF0});  // B, G, R, A
    }
    t.pixels = pixels;
    return t;
}

GameTexture Plain(const char *name, RzUInt16 w, RzUInt16 h) {
    GameTexture t;
    t.name = name;
    t.width = w;
    t.height = h;
    // The cast comes first so that the product is computed in std::size_t and not in int.
    t.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0x11);
    return t;
}

TEST_F(GameTexDictTest, MortonOrderedTexelsPalettesAndAddressing) {
    // 4 × 4, 32-bit: stream element k is B = k, G = 0x40 + k, R = 0x80 + k, A = 0xC0 + k.
    GameTexture square = Plain("square", 4, 4);
    square.addressing = 0x13;
    square.pixels.clear();
    for (std::uint8_t k = 0; k < 16; ++k) {
        square.pixels.insert(square.pixels.end(), {k, static_cast<std::uint8_t>(0x40 + k),
                                                   static_cast<std::uint8_t>(0x80 + k),
                                                   static_cast<std::uint8_t>(0xC0 + k)});
    }
    square.pixels.insert(square.pixels.end(), 8, 0xEE);  // beyond the pixels: skipped
    // 64 × 32, 8-bit, 256 entries: the walk runs over 64 × 64; the upper
    // half's two 32 × 32 quadrants take 1024 indices each, the lower half none.
    Bytes wide;
    // Quadrant 0 holds the values 16 to 19 and quadrant 1 holds 32 to 35, so a pixel's value tells
    // both its quadrant and its place within a 2 × 2 block.
    for (int q = 0; q < 2; ++q) {
        for (int k = 0; k < 1024; ++k) {
            wide.push_back(static_cast<std::uint8_t>((q + 1) * 16 + k % 4));
        }
    }
    GameTexture wideTexture = Indexed("wide", 0x25, 256, 64, 32, wide);
    wideTexture.addressing = 0x04;
    // Index 31 names the last of the 32 entries, the highest this palette can serve.
    GameTexture small = Indexed("small", 0xC6, 32, 2, 2, {0, 1, 2, 31});
    small.addressing = 0x05;

    dictionary = Read(rzfix::GameTextureDictionaryBody({square, wideTexture, small, Plain("after", 2, 2)}));
    ASSERT_NE(dictionary, nullptr);

    const RasterSeen &s = Seen("square");
    ASSERT_EQ(s.pixels.size(), 64u);
    // The element number interleaves the coordinates' bits, x first: x = 3, y = 1 gives x bits at
    // 0 and 2 and a y bit at 1, so 1 + 4 + 2 = 7.
    const int element[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t k = static_cast<std::uint8_t>(element[y][x]);
            // A row is 16 bytes and a texel 4. At x = 3, y = 1 the offset is 28 and k is 7, so the
            // device must see 0x87, 0x47, 0x07, 0xC7: red and blue have changed places from the
            // stored order.
            const Bytes rgba(s.pixels.begin() + 16 * y + 4 * x, s.pixels.begin() + 16 * y + 4 * x + 4);
            EXPECT_EQ(rgba, (Bytes{static_cast<std::uint8_t>(0x80 + k), static_cast<std::uint8_t>(0x40 + k), k,
                                   static_cast<std::uint8_t>(0xC0 + k)}))
                << x << "," << y;
        }
    }
    EXPECT_EQ(s.depth, 32);
    // The low byte is the filter, U sits in bits 8 to 11 and V above it. U is the low nibble of
    // the addressing byte, 0x13 giving 3.
    EXPECT_EQ(Texture("square")->filterAddressing, 6u | 0x300u | 0x1000u);

    const RasterSeen &w = Seen("wide");
    ASSERT_EQ(w.pixels.size(), 64u * 32u);
    EXPECT_EQ(w.pixels[0], 16);
    EXPECT_EQ(w.pixels[1], 17);
    // Row 1, column 0 is element 2 of the first quadrant, so 16 + 2.
    EXPECT_EQ(w.pixels[64], 18);
    EXPECT_EQ(w.pixels[65], 19);
    // The quadrant's last element is 1023, and 1023 % 4 is 3, so 16 + 3.
    EXPECT_EQ(w.pixels[31 * 64 + 31], 19);
    EXPECT_EQ(w.pixels[32], 32);
    // Column 33, row 1 is element 3 of the second quadrant, so 32 + 3.
    EXPECT_EQ(w.pixels[64 + 33], 35);
    EXPECT_EQ(w.pixels[31 * 64 + 63], 35);
    ASSERT_EQ(w.palette.size(), 1024u);
    EXPECT_EQ(Bytes(w.palette.begin() + 4 * 200, w.palette.begin() + 4 * 201), (Bytes{0x80, 0x40, 200, 0xF0}));
    EXPECT_EQ(Texture("wide")->filterAddressing, 6u | 0x400u);  // U 4, V 0

    const RasterSeen &p = Seen("small");
    ASSERT_EQ(p.palette.size(), 1024u);
    EXPECT_EQ(Bytes(p.palette.begin() + 4 * 31, p.palette.begin() + 4 * 32), (Bytes{0x80, 0x40, 31, 0xF0}));
    // The 32 entries fill 128 bytes, and the other 896 must be zero rather than left undefined.
    EXPECT_EQ(Bytes(p.palette.begin() + 4 * 32, p.palette.end()), Bytes(1024 - 4 * 32, 0));
    EXPECT_EQ(p.pixels, (Bytes{0, 1, 2, 31}));
    // V is 1 although the high nibble of 0x05 is 0. In these tests V follows the lowest bit of the
    // addressing byte: 0x04 gives 0, and 0x05, 0x13 and 0x21 give 1.
    EXPECT_EQ(Texture("small")->filterAddressing, 6u | 0x500u | 0x1000u);  // U 5, V 1

    EXPECT_NE(Texture("after"), nullptr);  // nothing of the lower half was consumed
}

TEST_F(GameTexDictTest, XmpNamesHaveNoMipMapsAndBilinearFiltering) {
    dictionary = Read(rzfix::GameTextureDictionaryBody({Indexed("xmpWater", 0x25, 256, 2, 2, {0, 0, 0, 0}),
                                                        Indexed("XMPSand", 0x25, 256, 2, 2, {0, 0, 0, 0}),
                                                        Plain("xmpTrue", 2, 2)}));
    ASSERT_NE(dictionary, nullptr);
    const RzInt32 mips = RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP;
    // The prefix is matched with its case: "xmpWater" loses both mip-map bits, while "XMPSand",
    // otherwise alike, keeps them.
    EXPECT_EQ(Seen("xmpWater").creationWord & mips, 0);
    EXPECT_EQ(Texture("xmpWater")->filterAddressing & 0xFFu, 2u);
    EXPECT_EQ(Seen("XMPSand").creationWord & mips, mips);
    EXPECT_EQ(Texture("XMPSand")->filterAddressing & 0xFFu, 6u);
    EXPECT_EQ(Seen("xmpTrue").creationWord & mips, mips);  // the rule is for 8-bit textures
    EXPECT_EQ(Seen("XMPSand").creationWord & 0x0F07, (RZ_RASTER_FORMAT_8888 << 8) | RZ_RASTER_TEXTURE);
    // The library-wide mip settings must be off after the read, or textures created later would
    // take them over.
    EXPECT_EQ(RzNamedTextureMipLevelsOn(), 0);
    EXPECT_EQ(RzNamedTextureMipAutoGenerate(), 0);
}

TEST_F(GameTexDictTest, BaseGrimeIsBlankedOnlyInADictionaryOfSixtyTwo) {
    for (const int count : {61, 62}) {
        // The fillers number one less than `count`, so the grime texture brings the dictionary to
        // exactly 61 or 62.
        std::vector<GameTexture> textures(static_cast<std::size_t>(count - 1), Plain("filler", 2, 2));
        textures.push_back(Indexed("BASE_grime", 0x25, 256, 2, 2, {1, 2, 3, 4}));
        dictionary = Read(rzfix::GameTextureDictionaryBody(textures));
        ASSERT_NE(dictionary, nullptr);
        // The texture is stored as "BASE_grime", so both this lookup and the blanking rule have to
        // ignore case.
        const RasterSeen &s = Seen("Base_Grime");
        const bool blank = s.pixels == Bytes(4, 0) && s.palette == Bytes(1024, 0);
        EXPECT_EQ(blank, count == 62) << count;
        RzTextureDictionaryDelete(dictionary);
        dictionary = nullptr;
    }
}

TEST_F(GameTexDictTest, TexturesThatCannotBePlacedAreSkippedToTheirSizeFieldsEnd) {
    GameTexture unknownKind = Indexed("kind", 0x10, 0, 2, 2, {0, 0, 0, 0});
    // These 2000 bytes lie before the next texture, which is found only if the reader gets past
    // them without knowing the palette kind.
    unknownKind.palette.assign(2000, 0x77);
    GameTexture shortSize = Plain("short", 4, 4);
    // 4 × 4 texels of 4 bytes need 64, so the data is one texel short.
    shortSize.pixels.resize(60);
    GameTexture depth16 = Plain("depth", 2, 2);
    depth16.depth = 16;
    const struct {
        const char *what;
        GameTexture texture;
    } cases[] = {
        {"width not a power of two", Plain("odd", 3, 4)},
        {"larger side 1", Plain("one", 1, 1)},
        {"no pixels", Plain("empty", 0, 4)},
        {"unknown palette kind", unknownKind},
        {"size below the pixels", shortSize},
        {"depth 16", depth16},
    };
    for (const auto &c : cases) {
        // The bad texture comes first, so finding "next" shows that the reader resumed exactly at
        // the following record.
        dictionary = Read(rzfix::GameTextureDictionaryBody({c.texture, Plain("next", 2, 2)}));
        ASSERT_NE(dictionary, nullptr) << c.what;
        EXPECT_EQ(Texture(c.texture.name.c_str()), nullptr) << c.what;
        EXPECT_NE(Texture("next"), nullptr) << c.what;
        RzTextureDictionaryDelete(dictionary);
        dictionary = nullptr;
    }
    // A side of 1 beside a larger one is placed: the walk reads whole blocks
    // and keeps the elements inside.
    GameTexture column = Plain("column", 1, 4);
    column.pixels.assign(64, 0);
    column.pixels[16] = 0x99;  // second block, element 0: (0, 2)
    dictionary = Read(rzfix::GameTextureDictionaryBody({column}));
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(Seen("column").pixels.size(), 16u);
    // Each 2 × 2 block takes 16 bytes, so byte 16 opens the second block, at row 2. Rows are 4
    // bytes wide here, which puts the texel at 8, and its stored blue byte comes out third, at 8 +
    // 2.
    EXPECT_EQ(Seen("column").pixels[8 + 2], 0x99);
}

TEST_F(GameTexDictTest, BodiesCutOrLyingEndAtTheBodysEndWithNothingLeft) {
    const Bytes body = rzfix::GameTextureDictionaryBody(
        {Indexed("a", 0x45, 32, 2, 2, {0, 1, 2, 3}), Plain("b", 2, 2)});
    RzTextureDictionaryDelete(Read(body));  // the pools settle on a first read
    // Taken after the first read, so blocks the pools keep are part of the baseline and not
    // counted as leaks.
    const long live = rztest::Allocator().liveBlocks;
    // Cuts the body at each length short of the whole; Read also checks that the stream stops at
    // the cut.
    for (std::uint32_t n = 0; n < body.size(); ++n) {
        EXPECT_EQ(Read(body, n), nullptr) << n;
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << n;
        rztest::TakeError();
    }
    // Size fields that claim more than the body holds: the count, the first
    // texture's pixel size and its extension.
    const std::size_t firstRecord = 12 + 4 + 24;
    // Past the 92-byte record come 32 palette entries of 4 bytes and four 8-bit pixels: 40 + 92 +
    // 128 + 4 = 264.
    const std::size_t firstExtension = firstRecord + 92 + 128 + 4;
    const std::size_t sizeFields[] = {12, firstRecord + 88, firstExtension + 4};
    for (std::size_t at : sizeFields) {
        Bytes lying = body;
        // So close to the 32-bit limit that adding 16 wraps to 0, which a bounds check done by
        // addition would miss.
        RzStoreLE32(&lying[at], 0xFFFFFFF0u);
        EXPECT_EQ(Read(lying), nullptr) << at;
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << at;
        rztest::TakeError();
    }
}

TEST_F(GameTexDictTest, OutOfMemoryLeavesNothing) {
    const Bytes body = rzfix::GameTextureDictionaryBody(
        {Indexed("a", 0x25, 256, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}), Indexed("xmp", 0x45, 32, 2, 2, {0, 1, 2, 3}),
         Plain("b", 2, 2)});
    EXPECT_GT(rztest::OutOfMemorySweep([&] {
                  // Returns false when an allocation failed, and otherwise deletes the dictionary
                  // so that each run starts from the same state.
                  RzTextureDictionary *read = Read(body);
                  if (!read) {
                      return false;
                  }
                  RzTextureDictionaryDelete(read);
                  return true;
              }),
              0);
}

// One dictionary written out byte by byte: a 2 × 2 32-bit texture "gold",
// addressing 0x21, pixels stored B, G, R, A in Morton order, four bytes of
// padding beyond them and an extension of 3 bytes.
TEST_F(GameTexDictTest, GoldenDictionary) {
    Bytes body = {0x01, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18,  // structure
                  1,    0, 0, 0,                                      // one texture
                  0x15, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18,  // texture (size not read)
                  0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18}; // structure (size not read)
    // Bytes not set below stay zero, the palette kind among them, so no palette follows the
    // record.
    Bytes record(92, 0);
    record[5] = 0x21;
    // Copies five bytes so that the terminating zero goes along.
    std::memcpy(&record[8], "gold", 5);
    record[80] = 2;
    record[82] = 2;
    record[84] = 32;
    // 2 × 2 texels of 4 bytes make 16, and the 4 bytes of padding are counted too.
    record[88] = 20;
    body.insert(body.end(), record.begin(), record.end());
    body.insert(body.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0});
    body.insert(body.end(), {0x03, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18, 0xAA, 0xBB, 0xCC});
    // A second extension, empty, closes the dictionary; the one before it belongs to the texture.
    body.insert(body.end(), {0x03, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18});
    dictionary = Read(body);
    ASSERT_NE(dictionary, nullptr);
    ASSERT_NE(Texture("gold"), nullptr);
    EXPECT_EQ(Texture("gold")->filterAddressing, 0x1106u);  // U 1, V 1, filter 6
    // Morton order and row order agree for 2 × 2, so only the first and third byte of each texel
    // change places.
    EXPECT_EQ(Seen("gold").pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
}

} // namespace

// 2D fonts: the three metrics formats and their failures, the font cache,
// the typeface stream on good, truncated and corrupt data, string widths and
// the two renderers.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "baimage.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "fxchunk.h"
#include "fxpath.h"
#include "t2dtest.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;
using t2dtest::Im3dDraws;
using t2dtest::Outline;
using t2dtest::RenderStates;
using t2dtest::Toolkit2dDrawTest;

// Textures the fake loader makes, by name: their size, and the pixels the
// device hands back for them (32-bit RGBA rows).
struct FakeImage {
    RzInt32 width, height;
    // An empty vector will do for a page of which only the size matters. FakeImageFromRaster then
    // reports failure for any image that has an area, because 0 bytes never equal width * height *
    // 4.
    std::vector<RzUInt8> pixels;
};
// The loader and the image callback are plain functions without a context argument, so what they
// share with the tests lives in function statics. These outlive a test, which is why SetUp empties
// them.
std::map<std::string, FakeImage> &Images() {
    static std::map<std::string, FakeImage> images;
    return images;
}
// Links the two fakes: FakeLoad notes which name a raster was made for, and FakeImageFromRaster,
// which is handed only the raster, finds its pixels through that name. Entries hold bare addresses
// that a later raster may get again, so they must not survive into the next test.
std::map<const RzDeviceRaster *, std::string> &RasterNames() {
    static std::map<const RzDeviceRaster *, std::string> names;
    return names;
}
// One entry per call of the loader, in order, with an empty string where no mask was passed.
std::vector<std::string> &MasksAsked() {
    static std::vector<std::string> masks;
    return masks;
}

// Stands in for the texture loader. The mask is recorded before the name is looked up, so failed
// loads show up in MasksAsked as well. A name not registered in Images() is how a test makes a
// page fail to load.
RzNamedTexture *FakeLoad(const RzChar *name, const RzChar *mask) {
    MasksAsked().push_back(mask ? mask : "");
    auto it = Images().find(name);
    if (it == Images().end()) return nullptr;
    RzDeviceRaster *raster = RzDeviceRasterNew(it->second.width, it->second.height, 32, 0x0504);
    // Reached when the allocation sweep makes the raster fail; the caller then sees an ordinary
    // failed load.
    if (!raster) return nullptr;
    RasterNames()[raster] = name;
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    RzNamedTextureSetName(texture, name);
    return texture;
}

// Fills an image from the registered pixels. The lookups use operator[], so an unknown raster
// gives an empty FakeImage and ends in the size check instead of a crash.
RzBool FakeImageFromRaster(void *out, void *in, RzInt32) {
    RzPixelImage *image = static_cast<RzPixelImage *>(out);
    const FakeImage &source = Images()[RasterNames()[static_cast<RzDeviceRaster *>(in)]];
    // The pixels must cover the image exactly: a 32 × 40 page needs 5120 bytes. This also keeps
    // the copy below from reading past the end of the source.
    if (source.pixels.size() != static_cast<size_t>(image->width * image->height * 4)) return RZ_FALSE;
    for (RzInt32 y = 0; y < image->height; ++y) {
        // Copied row by row because the source rows are packed at width * 4 bytes while the target
        // rows lie stride bytes apart, which may be more.
        std::memcpy(image->pixels + y * image->stride, source.pixels.data() + y * image->width * 4,
                    static_cast<size_t>(image->width) * 4);
    }
    return RZ_TRUE;
}

class FontTest : public Toolkit2dDrawTest {
protected:
    // Set in the constructor so that the choice is already made when the base class's SetUp runs.
    FontTest() { options.memoryFiles = true; }
    void SetUp() override {
        Images().clear();
        RasterNames().clear();
        MasksAsked().clear();
        Toolkit2dDrawTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the lines below would go on to use an engine that may not have started.
        if (HasFatalFailure()) return;
        RzNamedTextureSetLoader(FakeLoad);
        // The slot belongs to the running engine instance, so it can be replaced only after the
        // base SetUp.
        RzEngineInstance->stdFunc.slots[RZ_STD_IMAGE_GET_RASTER] = FakeImageFromRaster;
        // The default page. Its 128 × 64 size gives the divisors of the texture coordinates
        // expected below.
        Images()["font.png"] = {128, 64, {}};
    }
    void TearDown() override {
        // The brush goes before the base class closes down. Because it is freed here and not in
        // the tests, a test that stops at a failed ASSERT frees it too.
        if (brush) Rzt2dBrushDestroy(brush);
        RzNamedTextureSetLoader(nullptr);
        Toolkit2dDrawTest::TearDown();
    }

    // Stores the text byte for byte under the path a find of this name opens, so a missing final
    // newline stays missing. Using a name again replaces the earlier file.
    static void File(const std::string &name, const std::string &text) {
        rztest::Files().files["fonts\\" + name + ".met"] = Bytes(text.begin(), text.end());
    }

    // The typeface belongs to the cache entry, so tests that get one here do not destroy it.
    static Rzt2dTypeface *Find(const char *name) {
        Rzt2dFontCacheEntry *entry = Rzt2dTypefaceFind(name);
        return entry ? entry->typeface : nullptr;
    }

    // Reads a typeface straight from memory, past the font cache: a test that gets one must
    // destroy it itself. The stream is closed whether or not the read succeeded.
    Rzt2dTypeface *Read(Bytes &bytes) {
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        Rzt2dTypeface *typeface = Rzt2dTypefaceReadStream(stream);
        RzByteStreamClose(stream, nullptr);
        return typeface;
    }

    Rzt2dBrush *brush = nullptr;
};

void ExpectRect(const Rzt2dGlyph *g, RzReal uL, RzReal vT, RzReal uR, RzReal vB, RzReal advance) {
    // Stops this helper before the null glyph is used; the calling test carries on with its next
    // line.
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->uL, uL);
    EXPECT_FLOAT_EQ(g->vT, vT);
    EXPECT_FLOAT_EQ(g->uR, uR);
    EXPECT_FLOAT_EQ(g->vB, vB);
    EXPECT_FLOAT_EQ(g->advance, advance);
}

TEST_F(FontTest, Metrics1ListsGlyphRectanglesOnOnePage) {
    // "mfont.png" beside the fonts is the page's mask.
    rztest::Files().files["fonts\\mfont.png"] = Bytes{0};
    // A glyph line is a code, then left, top, right and bottom in pixels. The line that does not
    // parse is skipped, which leaves two glyphs.
    File("Plain", "METRICS1\nfont.png\n12\n65 0 0 9 15\nnot a glyph\n0x263A 10 0 19 15\n");
    RzTextureDictionary *current = RzTextureDictionaryCurrent();
    Rzt2dTypeface *t = Find("Plain");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, RZT2D_TYPEFACE_BITMAP);
    EXPECT_EQ(t->renderer, Rzt2dTypefaceShowBitmap);
    EXPECT_EQ(MasksAsked(), std::vector<std::string>{"mfont.png"});
    EXPECT_EQ(t->glyphCount, 2);
    EXPECT_EQ(t->height, 15);
    // Vertical measures are fractions of the glyph height: the file's 12 over the 15 rows of the
    // rectangle.
    EXPECT_FLOAT_EQ(t->baseline, 12.0f / 15);
    // Texture coordinates are taken half a pixel in: the left edge 0 becomes 0.5 / 128 and the
    // right edge 9 becomes 9.5 / 128. The advance is the width over the height, 9 / 15.
    ExpectRect(Rzt2dTypefaceGlyph(t, 65), 0.5f / 128, 0.5f / 64, 9.5f / 128, 15.5f / 64, 9.0f / 15);
    EXPECT_EQ(Rzt2dTypefaceGlyph(t, 65)->page, t->pages[0]);
    // The code written 0x263A makes the typeface wide with a one-entry table.
    EXPECT_TRUE(Rzt2dTypefaceIsWide(t));
    EXPECT_EQ(t->highFirst, 0x263A);
    EXPECT_EQ(t->highCount, 1);
    ExpectRect(Rzt2dTypefaceGlyph(t, 0x263A), 10.5f / 128, 0.5f / 64, 19.5f / 128, 15.5f / 64, 9.0f / 15);
    EXPECT_EQ(Rzt2dTypefaceGlyph(t, 66), nullptr);
    // Wide strings: two bytes a code; codes without a glyph add nothing.
    const RzChar wide[] = {0x3A, 0x26, 65, 0, 66, 0, 0, 0};
    // The codes are stored low byte first: 0x263A, 65 and 66. The first two advance 9 / 15 each
    // and 66 has no glyph, so at size 2 the width is 2 * 18 / 15 = 2.4.
    EXPECT_FLOAT_EQ(Rzt2dTypefaceStringWidth(t, wide, 2), 2 * (18.0f / 15));
    // The page went into the font dictionary, which is not left current.
    EXPECT_EQ(t->pages[0]->dictionary, Rzt2dState()->fontDictionary);
    EXPECT_EQ(RzTextureDictionaryCurrent(), current);
}

TEST_F(FontTest, FindLoadsOnceAndCachesOnlyWhatLoads) {
    File("Plain", "METRICS1\nfont.png\n12\n65 0 0 9 15\n");
    // A path of the test's own, to show that the find, which loads a page, leaves the caller's
    // search path as it was.
    RzPixelImageSetSearchPath("images\\");
    Rzt2dFontCacheEntry *first = Rzt2dTypefaceFind("Plain");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(RzPixelImageSearchPath(), "images\\");
    EXPECT_EQ(Rzt2dTypefaceFind("Plain"), first);
    // The second find came from the cache: the metrics file was opened only once.
    EXPECT_EQ(rztest::Files().opened.size(), 1u);

    // Each text breaks one rule. Among the outline codes, F0 9F 98 80 is valid UTF-8 but stands
    // for 0x1F600, above 0xFFFF, while E2 98 is a three-byte sequence without its last byte.
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"unknown format", "METRICS9\nfont.png\n12\n"},
        {"first line without its newline", "METRICS1"},
        {"page that does not load", "METRICS1\nnone.png\n12\n65 0 0 9 15\n"},
        {"no page name", "METRICS1\n\n"},
        {"code beyond 16 bits", "METRICS1\nfont.png\n12\n0x10000 0 0 9 15\n"},
        {"negative code", "METRICS1\nfont.png\n12\n-1 0 0 9 15\n"},
        {"outline code not UTF-8", "METRICS3\nname\n \xff\n"},
        {"outline code beyond 16 bits", "METRICS3\nname\n \xf0\x9f\x98\x80\n"},
        {"outline code cut short", "METRICS3\nname\n \xe2\x98"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same name serves every case, so an entry left behind by one failure would be found
        // by the next case.
        File("Bad", c.text);
        EXPECT_EQ(Rzt2dTypefaceFind("Bad"), nullptr);
    }
    EXPECT_EQ(Rzt2dTypefaceFind("Missing"), nullptr);
    // The first font is still the head of the list and has no successor, so none of the failures
    // added an entry.
    EXPECT_EQ(Rzt2dState()->fontCache, first);
    EXPECT_EQ(first->next, nullptr);
}

TEST_F(FontTest, Metrics3BuildsOutlineGlyphs) {
    // A line of a space and one UTF-8 character starts a glyph, and its outline stands between
    // begin and end. The final moveto of 'A' draws nothing; its x, 0.6, becomes the advance.
    File("Outline",
         "METRICS3\nan outline font\n"
         " A\nbegin\nmoveto 0 0\nlineto 1 0\nlineto 1 1\nclosepath\nmoveto 0.6 0\nend\n"
         " \xe2\x98\xba\nbegin\nmoveto 0 0\ncurveto 0 1 1 1 0.8 0\nend\n");
    Rzt2dTypeface *t = Find("Outline");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, RZT2D_TYPEFACE_OUTLINE);
    EXPECT_EQ(t->renderer, Rzt2dTypefaceShowOutline);
    EXPECT_EQ(t->glyphCount, 2);
    const Rzt2dGlyph *a = Rzt2dTypefaceGlyph(t, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->advance, 0.6f);
    ASSERT_NE(a->path, nullptr);
    EXPECT_TRUE(Rzt2dPathIsLocked(a->path));
    EXPECT_EQ(a->path->next, nullptr);  // the trailing move is dropped
    // Three points and the line that closepath adds back to the start.
    EXPECT_EQ(Rzt2dPathVertexCount(a->path), 4);
    const Rzt2dGlyph *smile = Rzt2dTypefaceGlyph(t, 0x263A);
    ASSERT_NE(smile, nullptr);
    EXPECT_FLOAT_EQ(smile->advance, 0);  // the curve's first number
    EXPECT_FALSE(smile->path->flat);

    // "A?A" (16-bit codes: the typeface is wide) strokes the glyph twice.
    brush = Rzt2dBrushCreate();
    RzV2d anchor = {1, 0};
    const RzChar text[] = {'A', 0, '?', 0, 'A', 0, 0, 0};
    Rzt2dTypefaceShow(t, text, 2, &anchor, brush);
    // The outline renderer leaves the caller's anchor alone, whereas the bitmap renderer moves it
    // by the width of the string.
    EXPECT_EQ(anchor.x, 1);
    ASSERT_EQ(Im3dDraws().size(), 2u);
    // Two vertices for each of the path's four. The '?' has no glyph and so makes no draw.
    EXPECT_EQ(Im3dDraws()[0].vertices.size(), 8u);
    EXPECT_EQ(Rzt2dState()->depth, 0);
}

// A page image of 32 × 40 pixels: the marker colour at the top-left, in
// column 0 every 20 rows and between cells.
FakeImage CellPage(bool markRows) {
    FakeImage image = {32, 40, std::vector<RzUInt8>(32 * 40 * 4, 0)};
    // Pixels are packed 32 to a row, 4 bytes each: (0, 20) starts at byte 20 * 32 * 4 = 2560. The
    // marker is opaque magenta, and the rest of the page is all zero.
    auto mark = [&](int x, int y) {
        RzUInt8 *p = &image.pixels[static_cast<size_t>((y * 32 + x) * 4)];
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    };
    mark(0, 0);
    // Without this mark nothing in column 0 shows where the first band ends, so no cell height can
    // be found and the font must fail.
    if (markRows) mark(0, 20);
    mark(10, 0), mark(20, 0), mark(21, 0);  // cells 0..10, 10..20, then the end
    mark(8, 20), mark(9, 20);               // cell 0..8 of the second band
    return image;
}

TEST_F(FontTest, Metrics2FindsCellsInThePageImage) {
    Images()["cells.png"] = CellPage(true);
    // Each line of text names the cells of one band from left to right: 'A' and 0xE9 (UTF-8 C3 A9)
    // in the first, 'C' in the second.
    File("Cells", "METRICS2\ncells.png\n14\nA\xc3\xa9\nC\n");
    Rzt2dTypeface *t = Find("Cells");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->glyphCount, 3);
    // Bands are 20 rows apart, but the glyph's rectangle runs from 2.5 to 19.5, which is 17 rows.
    EXPECT_EQ(t->height, 17);
    EXPECT_FLOAT_EQ(t->baseline, 14.0f / 17);
    // The cell between the marks at 0 and 10 gives 2.5 to 9.5 across, a width of 7. The next
    // starts at its own mark, 10, hence 12.5; the 8-pixel cell of the second band gives a width of
    // 5.
    ExpectRect(Rzt2dTypefaceGlyph(t, 'A'), 2.5f / 32, 2.5f / 40, 9.5f / 32, 19.5f / 40, 7.0f / 17);
    ExpectRect(Rzt2dTypefaceGlyph(t, 0xE9), 12.5f / 32, 2.5f / 40, 19.5f / 32, 19.5f / 40, 7.0f / 17);
    ExpectRect(Rzt2dTypefaceGlyph(t, 'C'), 2.5f / 32, 22.5f / 40, 7.5f / 32, 39.5f / 40, 5.0f / 17);
    // 0xE9 lies above the 128 codes of the low table, so one accented letter is enough to make the
    // typeface wide.
    EXPECT_TRUE(Rzt2dTypefaceIsWide(t));

    struct Case {
        const char *what;
        bool markRows;
        std::string text;
    } cases[] = {
        {"no cell marker in column 0", false, "METRICS2\nbare.png\n14\nABC\n"},
        {"text not UTF-8", true, "METRICS2\nbare.png\n14\nA\x80\n"},
        {"page that does not load", true, "METRICS2\nnone.png\n14\nABC\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Registered anew for each case because the marks differ. "none.png" is never registered,
        // so its load fails.
        Images()["bare.png"] = CellPage(c.markRows);
        File("Bad", c.text);
        EXPECT_EQ(Rzt2dTypefaceFind("Bad"), nullptr);
    }
}

// A typeface stream: header, tables, glyphs (bitmap or outline).
struct TypefaceStream {
    RzInt32 kind = RZT2D_TYPEFACE_BITMAP;
    RzUInt32 version = 0x01000000;
    std::vector<RzInt16> high;  // high table from code highFirst
    RzInt32 highFirst = 0x100;
    // Glyph indices by code, with -1 for a code that has no glyph. The high table uses the same
    // values, counted from highFirst.
    RzInt16 low[128];
    std::vector<RzReal> advances;
    TypefaceStream() {
        for (RzInt16 &e : low) e = -1;
    }
    // The glyph of a low code.
    RzInt16 &Low(unsigned char code) { return low[code]; }
    // Writes nine 32-bit values, then the high table, then the low one: 36 + 256 = 292 bytes
    // without a high table. The glyph count is the caller's and is not checked against what
    // follows, so a test can make it wrong.
    Body Header(RzInt32 glyphs) const {
        Body b;
        b.u32(version).i32(kind).f32(16).f32(0.25f).f32(0.0625f).u32(high.empty() ? 0 : 2);
        b.i32(highFirst).i32(glyphs).i32(static_cast<RzInt32>(high.size()));
        for (RzInt16 e : high) b.u16(static_cast<RzUInt16>(e));
        for (RzInt16 e : low) b.u16(static_cast<RzUInt16>(e));
        return b;
    }
};

TEST_F(FontTest, BitmapStreamReadsAndRejectsEveryTruncation) {
    TypefaceStream s;
    s.Low('a') = 0;
    s.Low('b') = 1;
    // Entry 0 is code 0x100, without a glyph; entry 1 is code 0x101, which shows glyph 2.
    s.high = {-1, 2};  // code 0x101
    Body b = s.Header(3);
    // Four texture coordinates, the advance and a page number. Only glyph 2 is on the second page,
    // so the page checks below can tell the two apart.
    for (int g = 0; g < 3; ++g) b.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.5f + g).u8(g == 2 ? 1 : 0);
    Images()["page0"] = {64, 64, {}};
    Images()["page1"] = {64, 64, {}};
    char name[32] = "page0";
    // The page count, then one name field of a fixed 32 bytes per page.
    b.i32(2).raw(name, 32);
    name[4] = '1';
    b.raw(name, 32);

    Rzt2dTypeface *t = Read(b.bytes);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, RZT2D_TYPEFACE_BITMAP);
    EXPECT_EQ(t->glyphCount, 3);
    EXPECT_FLOAT_EQ(t->intergap, 0.0625f);
    ASSERT_NE(Rzt2dTypefaceGlyph(t, 0x101), nullptr);
    EXPECT_EQ(Rzt2dTypefaceGlyph(t, 0x101)->page, t->pages[1]);
    EXPECT_EQ(Rzt2dTypefaceGlyph(t, 'a')->page, t->pages[0]);
    EXPECT_EQ(Rzt2dTypefaceGlyph(t, 0x100), nullptr);
    EXPECT_EQ(t->pages[0]->dictionary, Rzt2dState()->fontDictionary);
    Rzt2dTypefaceDestroy(t);

    // Every proper prefix, from no bytes to all but the last, must be refused; the whole stream
    // was read above.
    for (size_t n = 0; n < b.bytes.size(); ++n) {
        Bytes cut(b.bytes.begin(), b.bytes.begin() + static_cast<long>(n));
        EXPECT_EQ(Read(cut), nullptr) << n;
    }
}

TEST_F(FontTest, CorruptStreamsFailCleanly) {
    // Builds a complete one-page-size stream around the header, so each case below can spoil a
    // single value. A negative glyph count writes no glyphs but still stands in the header.
    auto bitmap = [](TypefaceStream s, RzInt32 glyphs, RzUInt8 page, RzInt32 pages, const char *pageName) {
        Body b = s.Header(glyphs);
        for (int g = 0; g < glyphs; ++g) b.f32(0).f32(0).f32(1).f32(1).f32(1).u8(page);
        char name[32] = {};
        // At most 31 characters are copied into a zeroed buffer, so the name stays terminated.
        std::strncpy(name, pageName, 31);
        b.i32(pages);
        // For five pages all five names are written, so that stream is refused for its count and
        // not because it ends early.
        for (int p = 0; p < pages && p < 8; ++p) b.raw(name, 32);
        return b.bytes;
    };
    Images()["page0"] = {64, 64, {}};
    TypefaceStream good;
    good.Low('a') = 0;
    TypefaceStream zeroVersion = good;
    zeroVersion.version = 0x00FFFFFF;
    TypefaceStream lowBeyond = good;
    lowBeyond.Low('b') = 1;
    TypefaceStream highBeyond = good;
    highBeyond.high = {5};
    // High tables must lie within codes 128 to 0xFFFF: the glyph lookup
    // subtracts the first code from the code it is given.
    auto highFrom = [&](RzInt32 first) {
        TypefaceStream s = good;
        // Two entries cover the codes first and first + 1. Starting at 0xFFFF the second would be
        // 0x10000, one past the 16-bit codes. The entries themselves are valid, so only the range
        // can be at fault.
        s.high = {0, -1};
        s.highFirst = first;
        return s;
    };
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"version with a zero top byte", bitmap(zeroVersion, 1, 0, 1, "page0")},
        {"low table names a glyph beyond the count", bitmap(lowBeyond, 1, 0, 1, "page0")},
        {"high table names a glyph beyond the count", bitmap(highBeyond, 1, 0, 1, "page0")},
        {"glyph on a page without a texture", bitmap(good, 1, 1, 1, "page0")},
        {"page number beyond the four", bitmap(good, 1, 7, 1, "page0")},
        {"more than four pages", bitmap(good, 1, 0, 5, "page0")},
        {"page that does not load", bitmap(good, 1, 0, 1, "nothing")},
        {"negative glyph count", bitmap(good, -1, 0, 1, "page0")},
        {"high table from the lowest 32-bit code", bitmap(highFrom(-0x7FFFFFFF - 1), 1, 0, 1, "page0")},
        {"high table among the low codes", bitmap(highFrom(0x7F), 1, 0, 1, "page0")},
        {"high table beyond 16-bit codes", bitmap(highFrom(0xFFFF), 1, 0, 1, "page0")},
    };
    RzTextureDictionary *current = RzTextureDictionaryCurrent();
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), nullptr);
        // A read that fails must still put back the caller's texture dictionary.
        EXPECT_EQ(RzTextureDictionaryCurrent(), current);
    }
    // The unspoiled stream loads, which shows that the refusals above come from the changed
    // values.
    Bytes ok = bitmap(good, 1, 0, 1, "page0");
    Rzt2dTypeface *t = Read(ok);
    EXPECT_NE(t, nullptr);
    Rzt2dTypefaceDestroy(t);
}

TEST_F(FontTest, OutlineStreamReadsGlyphPaths) {
    TypefaceStream s;
    s.kind = RZT2D_TYPEFACE_OUTLINE;
    s.Low('o') = 0;
    s.Low('-') = 1;
    Body b = s.Header(2);
    Rzt2dPath *square = Outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    // This glyph has path chunks after its third value; the next one has 0 there and no chunks.
    b.i32(0).f32(0.75f).i32(5).append(rzfix::PathChunks(square)).i32(0).i32(0);
    b.i32(0).f32(0.5f).i32(0).i32(0);  // a glyph without a path
    Rzt2dPathDestroy(square);

    Rzt2dTypeface *t = Read(b.bytes);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->renderer, Rzt2dTypefaceShowOutline);
    const Rzt2dGlyph *o = Rzt2dTypefaceGlyph(t, 'o');
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->advance, 0.75f);
    ASSERT_NE(o->path, nullptr);
    EXPECT_EQ(Rzt2dPathVertexCount(o->path), 5);
    EXPECT_EQ(Rzt2dTypefaceGlyph(t, '-')->path, nullptr);
    // Each glyph adds its advance and the gap of 0.0625, the last one included, and 'x' adds
    // nothing: 2 * 1.375 = 2.75.
    EXPECT_FLOAT_EQ(Rzt2dTypefaceStringWidth(t, "o-x", 2), 2 * (0.75f + 0.0625f + 0.5f + 0.0625f));
    Rzt2dTypefaceDestroy(t);

    for (size_t n = 0; n < b.bytes.size(); ++n) {
        Bytes cut(b.bytes.begin(), b.bytes.begin() + static_cast<long>(n));
        EXPECT_EQ(Read(cut), nullptr) << n;
    }
}

// Failing each allocation in turn: every load fails cleanly until one
// succeeds (the fixture checks that nothing leaked).
TEST_F(FontTest, OutOfMemoryAnywhereFailsCleanly) {
    File("Plain", "METRICS1\nfont.png\n12\n65 0 0 9 15\n0x263A 10 0 19 15\n");
    File("Outline", "METRICS3\nx\n A\nbegin\nmoveto 0 0\ncurveto 0 1 1 1 1 0\nclosepath\nend\n");
    for (const char *name : {"Plain", "Outline"}) {
        SCOPED_TRACE(name);
        // A typeface that loaded stays in the cache: the next find makes nothing.
        Rzt2dFontCacheEntry *entry = nullptr;
        rztest::OutOfMemoryOptions oom;
        oom.limit = 500;
        // Pages loaded before a later step failed stay in the font dictionary
        // and the code scratch keeps its growth: blocks are not counted per
        // attempt; the fixture finds everything freed at the end.
        oom.live = [] { return 0L; };
        // The entry is captured by reference so that the one from the successful attempt can be
        // checked after the sweep.
        rztest::OutOfMemorySweep([&] { return (entry = Rzt2dTypefaceFind(name)) != nullptr; }, oom);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->typeface->glyphCount, name[0] == 'P' ? 2 : 1);
    }
}

TEST_F(FontTest, BitmapTextIsDrawnInBatchesOf64Quads) {
    // 'A' is 9 pixels wide and 'B' 15, both 15 high, so the advances are 0.6 and 1.
    File("Plain", "METRICS1\nfont.png\n3\n65 0 0 9 15\n66 10 0 25 15\n");
    Rzt2dTypeface *t = Find("Plain");
    ASSERT_NE(t, nullptr);
    brush = Rzt2dBrushCreate();
    const RzRGBA black = {0, 0, 0, 255}, red = {255, 0, 0, 255};
    // Edge B (bottom) black to red across the string, edge A white.
    const RzRGBA white = {255, 255, 255, 255};
    Rzt2dBrushSetRGBA(brush, &black, &red, &white, &white);

    RzV2d anchor = {0.5f, 0.25f};
    Rzt2dTypefaceShow(t, "AB", 0.1f, &anchor, brush);
    ASSERT_EQ(Im3dDraws().size(), 1u);
    const t2dtest::Im3dDraw &d = Im3dDraws()[0];
    EXPECT_EQ(d.primitiveType, RZ_PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(d.flags & 0x7u, 5u);
    ASSERT_EQ(d.vertices.size(), 12u);
    // Quad of 'A' through indices 0, 2, 3, 0, 3, 1: (x, 0), (x + a, 0), (x + a, 1).
    const RzReal a = 9.0f / 15, width = 9.0f / 15 + 1;
    EXPECT_FLOAT_EQ(d.vertices[0].position.x, 0);
    EXPECT_FLOAT_EQ(d.vertices[0].position.y, 0);
    EXPECT_FLOAT_EQ(d.vertices[1].position.x, a);
    EXPECT_FLOAT_EQ(d.vertices[2].position.y, 1);
    EXPECT_FLOAT_EQ(d.vertices[5].position.x, 0);
    EXPECT_FLOAT_EQ(d.vertices[5].position.y, 1);
    EXPECT_EQ(d.vertices[0].colour, 0xFF000000u);
    EXPECT_EQ(d.vertices[0].u, 0.5f / 128);
    // Image rows run downwards while y runs upwards, so the bottom corner at y = 0 takes the
    // larger v.
    EXPECT_EQ(d.vertices[0].v, 15.5f / 64);
    EXPECT_EQ(d.vertices[5].colour, 0xFFFFFFFFu);
    EXPECT_EQ(d.vertices[5].v, 0.5f / 64);
    // The last bottom-right corner is at t = 1: red.
    EXPECT_EQ(d.vertices[7].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(d.vertices[7].position.x, width);
    EXPECT_FLOAT_EQ(anchor.x, 0.5f + 0.1f * width);
    EXPECT_EQ(Rzt2dState()->depth, 0);
    // The page is bound once, filter before raster.
    using State = std::pair<RzInt32, RzUIntPtr>;
    const std::vector<State> states = {{9, t->pages[0]->filterAddressing & 0xFF},
                                       {1, reinterpret_cast<RzUIntPtr>(t->pages[0]->raster)}};
    // Comparing the whole list shows that the second glyph, on the same page, set no state again.
    EXPECT_EQ(RenderStates(), states);

    // 70 glyphs (and characters without one) make batches of 64 and 6 quads.
    Im3dDraws().clear();
    std::string text;
    // Even steps add a 'z', which has no glyph: 105 characters but 70 quads. At six vertices each,
    // that is 64 * 6 = 384 and 6 * 6 = 36.
    for (int i = 0; i < 70; ++i) text += i % 2 ? "A" : "Az";
    Rzt2dTypefaceShow(t, text.c_str(), 1, &anchor, brush);
    ASSERT_EQ(Im3dDraws().size(), 2u);
    EXPECT_EQ(Im3dDraws()[0].vertices.size(), 384u);
    EXPECT_EQ(Im3dDraws()[1].vertices.size(), 36u);
}

}  // namespace

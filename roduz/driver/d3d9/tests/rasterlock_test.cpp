// Locking, palettes, clears and raster drawing on the real device under
// Wine (palettised rasters stand on an L8 texture, Wine has no P8).
#include <gtest/gtest.h>

#include "batexpriv.h"
#include "d3d9rendst.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

// Runs whichever function the engine's table holds for `slot`, so the calls below take the path
// the engine itself would. What `out`, `in` and `n` mean depends on the slot.
RzBool Slot(RzInt32 slot, void *out, void *in, RzInt32 n) {
    return RzEngineInstance->stdFunc.slots[slot](out, in, n);
}

// ClearRect and RenderAt name no destination: they act on the raster set here, so a test sets the
// context again before it turns to another raster.
void SetContext(RzDeviceRaster *raster) { Slot(RZ_STD_SET_RASTER_CONTEXT, nullptr, raster, 0); }

// The pixel value travels in the signed number argument. The cast keeps its bits, so 0xFFFF0000
// arrives unchanged although it is negative as an RzInt32.
RzBool ClearRect(RzInt32 x, RzInt32 y, RzInt32 width, RzInt32 height, RzUInt32 value) {
    RzRasterRect rect = {x, y, width, height};
    return Slot(RZ_STD_RASTER_CLEAR_RECT, nullptr, &rect, static_cast<RzInt32>(value));
}

// The source goes in the `out` argument, and just a corner is given for the destination. The size
// of the copy comes from the source raster.
RzBool RenderAt(RzDeviceRaster *source, RzInt32 x, RzInt32 y) {
    RzInt32 point[2] = {x, y};
    return Slot(RZ_STD_RASTER_RENDER, source, point, 0);
}

// A carved sub-raster of `parent`.
RzDeviceRaster *Carve(RzDeviceRaster *parent, RzInt32 x, RzInt32 y, RzInt32 width, RzInt32 height) {
    // Made without a size or storage: carving gives it its place in the parent. The caller deletes
    // the result, and these tests do so before deleting the parent.
    RzDeviceRaster *sub = RzDeviceRasterNew(0, 0, 0, parent->type | RZ_RASTER_DONT_ALLOCATE);
    const RzRasterRect rect = {x, y, width, height};
    return sub != nullptr ? RzDeviceRasterCarve(sub, parent, &rect) : nullptr;
}

TEST_F(RasterTest, LockedLevelsReportTheirSize) {
    RzDeviceRaster *raster = RzDeviceRasterNew(256, 64, 0, RZ_RASTER_TEXTURE | 0x8500);
    ASSERT_NE(raster, nullptr);
    // Level 2 halves each side twice: 256 >> 2 = 64 and 64 >> 2 = 16. While the lock lasts, the
    // raster reports the level's size instead of its own.
    ASSERT_NE(RzDeviceRasterLock(raster, 2, RZ_RASTER_LOCK_READ), nullptr);
    EXPECT_EQ(raster->width, 64);
    EXPECT_EQ(raster->height, 16);
    EXPECT_EQ(raster->stride, RzD3D9RasterExt(raster)->lockedPitch);
    // A lower bound, since the device may pad its rows beyond 64 pixels of 4 bytes.
    EXPECT_GE(raster->stride, 64 * 4);
    // Masking with both lock bits proves two things at once: the read bit is set and the write bit
    // is not.
    EXPECT_EQ(raster->privateFlags & (RZ_RASTER_PRIVATE_LOCKED_READ | RZ_RASTER_PRIVATE_LOCKED_WRITE),
              RZ_RASTER_PRIVATE_LOCKED_READ);

    // One lock at a time holds for the whole raster: level 0 is refused while level 2 is locked.
    // The refusal must leave the first lock intact, or the unlock below would fail.
    EXPECT_EQ(RzDeviceRasterLock(raster, 0, RZ_RASTER_LOCK_READ), nullptr) << "already locked";
    ExpectError(0, RZ_ERR_RASTER_LOCK);
    ASSERT_NE(RzDeviceRasterUnlock(raster), nullptr);
    // Unlocking puts back the size of level 0 and sets the stride to 0, so a stride of 0 goes with
    // an unlocked raster here.
    EXPECT_EQ(raster->width, 256);
    EXPECT_EQ(raster->height, 64);
    EXPECT_EQ(raster->stride, 0);
    EXPECT_EQ(raster->privateFlags & RZ_RASTER_PRIVATE_LOCKED_READ, 0);
    EXPECT_EQ(RzDeviceRasterUnlock(raster), nullptr) << "not locked";
    ExpectError(0, 0x80000011u);

    // The narrow side runs out first: 256 >> 8 is 1, but 64 >> 8 is 0. The height has to be held
    // at 1.
    ASSERT_NE(RzDeviceRasterLock(raster, 8, RZ_RASTER_LOCK_WRITE), nullptr);
    EXPECT_EQ(raster->width, 1);
    EXPECT_EQ(raster->height, 1);
    RzDeviceRasterUnlock(raster);
    RzDeviceRasterDelete(raster);
}

// Rasters passed to the build callback, in call order. The list lives outside the test because the
// callback's arguments leave no room for a test's own data.
std::vector<RzDeviceRaster *> gBuilt;
// Takes the mip builder's place and builds nothing. The tests count its calls, not the pixels of
// the lower levels.
RzDeviceRaster *RecordBuild(RzDeviceRaster *raster, RzPixelImage *) {
    gBuilt.push_back(raster);
    return raster;
}

TEST_F(RasterTest, WritingLevelZeroRebuildsTheLowerLevels) {
    RzNamedTextureModule *textures = RzNamedTextureModuleData();
    ASSERT_NE(textures, nullptr);
    // The callback belongs to the module, not to a raster, so the old one is kept and put back at
    // the end for the tests that follow.
    const RzMipBuildCallback saved = textures->mipBuild;
    textures->mipBuild = RecordBuild;
    gBuilt.clear();

    // A device that makes no mip levels itself.
    RzD3D9State.caps.Caps2 &= ~static_cast<DWORD>(D3DCAPS2_CANAUTOGENMIPMAP);
    // Made after the caps bit is cleared, and its own flag is checked at once, so the steps below
    // are known to run without device-made levels.
    RzDeviceRaster *raster = RzDeviceRasterNew(64, 64, 0, RZ_RASTER_TEXTURE | 0x9500);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(RzD3D9RasterExt(raster)->mipAndCompression & RZ_D3D9_DEVICE_MIPS, 0);
    struct Step {
        int level;
        RzInt32 mode;
        size_t builds;
    };
    // `builds` is a running total. Writing level 0 gives 1, writing level 1 adds nothing, reading
    // level 0 adds nothing, and a combined read and write lock of level 0 counts as a write and
    // gives 2.
    for (const Step &step : {Step{0, RZ_RASTER_LOCK_WRITE, 1}, Step{1, RZ_RASTER_LOCK_WRITE, 1},
                             Step{0, RZ_RASTER_LOCK_READ, 1}, Step{0, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_READ, 2}}) {
        ASSERT_NE(RzDeviceRasterLock(raster, static_cast<RzUInt8>(step.level), step.mode), nullptr);
        RzDeviceRasterUnlock(raster);
        EXPECT_EQ(gBuilt.size(), step.builds) << "level " << step.level << " mode " << step.mode;
    }
    EXPECT_EQ(gBuilt.back(), raster);
    // 255 stands for no locked level. It cannot be mistaken for a real one, as a 64 × 64 raster
    // has levels 0 to 6.
    EXPECT_EQ(RzD3D9RasterExt(raster)->lockedLevel, 255);
    RzDeviceRasterDelete(raster);

    // The device makes them: nothing to build.
    RzD3D9State.caps = savedCaps;
    // Whether the device can make levels for this format depends on the machine, so this half runs
    // just where it can.
    if (RzD3D9AutoMipFormatOk(D3DFMT_A8R8G8B8)) {
        raster = RzDeviceRasterNew(64, 64, 0, RZ_RASTER_TEXTURE | 0x9500);
        EXPECT_NE(RzD3D9RasterExt(raster)->mipAndCompression & RZ_D3D9_DEVICE_MIPS, 0);
        WriteLevel(raster, 0, 4, [](int, int) { return 0u; });
        // Still the 2 from the loop above: this write to level 0 has added no build.
        EXPECT_EQ(gBuilt.size(), 2u);
        RzDeviceRasterDelete(raster);
    }
    textures->mipBuild = saved;
}

TEST_F(RasterTest, CameraLocksGoThroughSystemMemory) {
    RzDeviceRaster *camera = RzDeviceRasterNew(160, 120, 0, RZ_RASTER_CAMERA);
    ASSERT_NE(camera, nullptr);
    SetContext(camera);
    ASSERT_TRUE(ClearRect(0, 0, 160, 120, 0xFFFF0000u));

    // Reading copies what was drawn.
    Log().Clear();
    // The log is cleared first, so the counts below belong to this one lock and unlock.
    const std::vector<RzUInt32> drawn = ReadLevel(camera, 0, 4);
    ASSERT_EQ(drawn.size(), 160u * 120u);
    EXPECT_EQ(drawn[10 * 160 + 10] & 0xFFFFFF, 0xFF0000u);
    // The pixels are fetched once, and a lock for reading has nothing to send back at unlock.
    EXPECT_EQ(Log().Count("GetRenderTargetData"), 1);
    EXPECT_EQ(Log().Count("UpdateSurface"), 0);

    // A write-only lock fetches nothing and writes back at unlock.
    Log().Clear();
    RzUInt8 *pixels = RzDeviceRasterLock(camera, 0, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Log().Count("GetRenderTargetData"), 0);
    // Nothing was fetched, so the old contents cannot be relied on and the loop fills the whole
    // level.
    for (int y = 0; y < camera->height; y++) {
        for (int x = 0; x < camera->width; x++) {
            // The stride counts bytes, so the row offset is added before the cast to 32-bit
            // pixels.
            reinterpret_cast<RzUInt32 *>(pixels + y * camera->stride)[x] = 0xFF00FF00u;
        }
    }
    ASSERT_NE(RzDeviceRasterUnlock(camera), nullptr);
    EXPECT_EQ(Log().Count("UpdateSurface"), 1);
    // Read from the back buffer itself and not through another raster lock, so a pixel left behind
    // in system memory would not pass.
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 10, 10) & 0xFFFFFF, 0x00FF00u);

    // A sub-raster writes back to its own place.
    RzDeviceRaster *sub = Carve(camera, 16, 8, 32, 24);
    // The carved part covers x 16 to 47 and y 8 to 31. Of the points below, (20, 10) lies inside,
    // (10, 10) to its left, and (48, 10) is the first pixel past its right edge.
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(WriteLevel(sub, 0, 4, [](int, int) { return 0xFF0000FFu; }));
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 20, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 10, 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 48, 10) & 0xFFFFFF, 0x00FF00u);
    RzDeviceRasterDelete(sub);
    RzDeviceRasterDelete(camera);
}

TEST(PaletteNearest, FirstEntryWinsATie) {
    // The 200 filler goes in first and the three special entries overwrite it. Entries 3 and 9 are
    // identical, and 7 differs from them by 4 in the first byte.
    RzUInt8 palette[256][4] = {};
    for (int i = 0; i < 256; i++) {
        palette[i][0] = palette[i][1] = palette[i][2] = 200;
        palette[i][3] = 255;
    }
    const RzUInt8 a[4] = {10, 20, 30, 255};
    const RzUInt8 b[4] = {14, 20, 30, 255};
    std::memcpy(palette[7], b, 4);
    std::memcpy(palette[3], a, 4);
    std::memcpy(palette[9], a, 4);
    struct Case {
        RzUInt8 colour[4];
        RzInt32 index;
    };
    // With 12 as first byte the distance is 2 to both 10 and 14, and the lower index 3 wins. With
    // 13 it is 1 to entry 7 against 3 to entry 3. The filler colour matches most entries, so the
    // answer is 0.
    const Case cases[] = {
        {{12, 20, 30, 255}, 3},   // as near to 3 (and 9) as to 7
        {{10, 20, 30, 255}, 3},   // exact, twice in the palette
        {{13, 20, 30, 255}, 7},   // nearer to 7
        {{200, 200, 200, 255}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RzD3D9PaletteNearest(palette, c.colour), c.index);
    }
}

TEST_F(RasterTest, PalettesLockAndClearByNearestEntry) {
    RzDeviceRaster *raster = FakePalettised(8, 8, RZ_RASTER_FORMAT_888);
    ASSERT_NE(raster, nullptr);
    RzD3D9PaletteRecord *record = RzD3D9RasterExt(raster)->palette;
    RzUInt8 *palette = RzDeviceRasterLockPalette(raster, RZ_RASTER_LOCK_WRITE);
    // The lock hands out the record's own entries and not a copy, so writes land there directly.
    ASSERT_EQ(palette, &record->entries[0][0]);
    for (int i = 0; i < 256; i++) {
        // Entry i carries i in its first byte, which ties the clear value 77 below to index 77.
        palette[4 * i + 0] = static_cast<RzUInt8>(i);
        palette[4 * i + 3] = 255;
    }
    Log().Clear();
    ASSERT_NE(RzDeviceRasterUnlockPalette(raster), nullptr);
    // The device gets the palette at unlock, in one call under the record's number. Writing
    // through the pointer alone sends nothing.
    EXPECT_EQ(Log().Count("SetPaletteEntries", record->number), 1);
    EXPECT_EQ(raster->palette, nullptr);

    // The clear value read as red, green, blue, alpha bytes.
    SetContext(raster);
    ASSERT_TRUE(ClearRect(0, 0, 8, 8, 0xFF000000u | 77u));
    // Read at one byte per pixel: what comes back is the palette index that the clear chose, not a
    // colour.
    const std::vector<RzUInt32> indices = ReadLevel(raster, 0, 1);
    ASSERT_EQ(indices.size(), 64u);
    EXPECT_EQ(indices[0], 77u);
    EXPECT_EQ(indices[63], 77u);

    // Depth buffers have no palette to lock.
    RzDeviceRaster *depth = RzDeviceRasterNew(16, 16, 0, RZ_RASTER_DEPTH_BUFFER);
    EXPECT_EQ(RzDeviceRasterLockPalette(depth, RZ_RASTER_LOCK_READ), nullptr);
    ExpectError(0, RZ_ERR_RASTER_LOCK);
    EXPECT_EQ(RzDeviceRasterUnlockPalette(depth), nullptr);
    ExpectError(0, 0x80000011u);
    RzDeviceRasterDelete(depth);
    RzDeviceRasterDelete(raster);
}

TEST_F(RasterTest, ClearsLandInTheRectangle) {
    RzDeviceRaster *texture = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_TEXTURE);
    ASSERT_NE(texture, nullptr);
    SetContext(texture);
    ASSERT_TRUE(Slot(RZ_STD_RASTER_CLEAR, nullptr, nullptr, 0x11223344));
    // Covers x 4 to 11 and y 6 to 10. The checks take two opposite corners inside, (4, 6) and (11,
    // 10), then the first pixel to the right, (12, 6), and the first below, (4, 11).
    ASSERT_TRUE(ClearRect(4, 6, 8, 5, 0xFF00FF00u));
    std::vector<RzUInt32> pixels = ReadLevel(texture, 0, 4);
    EXPECT_EQ(pixels[6 * 32 + 4], 0xFF00FF00u);
    EXPECT_EQ(pixels[10 * 32 + 11], 0xFF00FF00u);
    EXPECT_EQ(pixels[6 * 32 + 12], 0x11223344u);
    EXPECT_EQ(pixels[11 * 32 + 4], 0x11223344u);

    // A sub-raster context clears its own place and never beyond it.
    RzDeviceRaster *sub = Carve(texture, 20, 2, 8, 8);
    SetContext(sub);
    // The rectangle is relative to the sub-raster and far larger than it. Cut to the 8 × 8 part at
    // (20, 2), it covers x 20 to 27 and y 2 to 9 of the parent, and the checks sit on both sides
    // of those edges.
    ASSERT_TRUE(ClearRect(-4, -4, 100, 100, 0xFF0000FFu));
    pixels = ReadLevel(texture, 0, 4);
    EXPECT_EQ(pixels[2 * 32 + 20], 0xFF0000FFu);
    EXPECT_EQ(pixels[9 * 32 + 27], 0xFF0000FFu);
    EXPECT_EQ(pixels[1 * 32 + 20], 0x11223344u);
    EXPECT_EQ(pixels[2 * 32 + 28], 0x11223344u);
    EXPECT_EQ(pixels[10 * 32 + 27], 0x11223344u);
    RzDeviceRasterDelete(sub);

    // 16-bit pixels take the value's low half.
    RzDeviceRaster *wide = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_TEXTURE | 0x0200);
    SetContext(wide);
    ASSERT_TRUE(ClearRect(0, 0, 8, 8, 0xABCDF800u));
    // Index 9 is row 1, column 1, so the second row is checked too. Of 0xABCDF800, 0xF800 is left.
    EXPECT_EQ(ReadLevel(wide, 0, 2)[9], 0xF800u);
    RzDeviceRasterDelete(wide);

    // Compressed levels hold blocks: clearing them is refused.
    RzDeviceRaster *dxt = RzD3D9RasterCreateWithFormat(16, 16, D3DFMT_DXT1, RZ_RASTER_TEXTURE);
    ASSERT_NE(dxt, nullptr);
    SetContext(dxt);
    EXPECT_FALSE(ClearRect(0, 0, 16, 16, 0xFFFFFFFFu));
    ExpectError(0, RZ_ERR_RASTER_CREATE);
    RzDeviceRasterDelete(dxt);

    // A camera clears the back buffer's rectangle; a camera texture its own.
    RzDeviceRaster *camera = RzDeviceRasterNew(160, 120, 0, RZ_RASTER_CAMERA);
    SetContext(camera);
    ASSERT_TRUE(Slot(RZ_STD_RASTER_CLEAR, nullptr, nullptr, 0xFF000000u));
    // Covers x 40 to 49 and y 30 to 39, so (39, 35) is just left of it and (45, 40) just below.
    ASSERT_TRUE(ClearRect(40, 30, 10, 10, 0xFFFF0000u));
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 45, 35, "raster_clear_rect") & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 39, 35) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 45, 40) & 0xFFFFFF, 0u);
    RzDeviceRaster *target = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_CAMERA_TEXTURE);
    SetContext(target);
    ASSERT_TRUE(ClearRect(0, 0, 32, 32, 0xFF000000u));
    // Covers 8 to 11 both ways: row 9 is inside and row 12 is the first one below.
    ASSERT_TRUE(ClearRect(8, 8, 4, 4, 0xFF00FF00u));
    const std::vector<RzUInt32> drawn = ReadLevel(target, 0, 4);
    EXPECT_EQ(drawn[9 * 32 + 9] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(drawn[12 * 32 + 9] & 0xFFFFFF, 0u);
    RzDeviceRasterDelete(target);
    RzDeviceRasterDelete(camera);
    RzDeviceRasterDelete(texture);
}

// Gives each texel of an 8 × 8 raster its own value, so a shifted copy shows. Pattern(2, 3) is
// 0xFF00283C. Both coordinates must stay at 12 or less, since 13 * 20 = 260 no longer fits a byte.
RzUInt32 Pattern(int x, int y) { return 0xFF000000u | static_cast<RzUInt32>(x * 20) << 8 | static_cast<RzUInt32>(y * 20); }

TEST_F(RasterTest, CopiesLandAtTheDestination) {
    RzDeviceRaster *source = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_TEXTURE);
    RzDeviceRaster *destination = RzDeviceRasterNew(32, 32, 0, RZ_RASTER_TEXTURE);
    ASSERT_TRUE(source && destination);
    ASSERT_TRUE(WriteLevel(source, 0, 4, Pattern));
    // Pattern values have a full top byte, so a 0 read back later means the copy did not touch
    // that pixel.
    ASSERT_TRUE(WriteLevel(destination, 0, 4, [](int, int) { return 0u; }));
    SetContext(destination);
    // The 8 × 8 source lands on x 10 to 17 and y 12 to 19, so its last texel (7, 7) ends at (17,
    // 19).
    ASSERT_TRUE(RenderAt(source, 10, 12));
    std::vector<RzUInt32> pixels = ReadLevel(destination, 0, 4);
    EXPECT_EQ(pixels[12 * 32 + 10], Pattern(0, 0));
    EXPECT_EQ(pixels[19 * 32 + 17], Pattern(7, 7));
    EXPECT_EQ(pixels[12 * 32 + 9], 0u);
    EXPECT_EQ(pixels[12 * 32 + 18], 0u);
    EXPECT_EQ(pixels[0], 0u) << "not at the source's own corner";

    // A sub-raster copies its own rectangle; a copy past the edge is cut.
    RzDeviceRaster *part = Carve(source, 2, 3, 4, 4);
    // Two of the part's four columns fit, 30 and 31. Destination (31, 3) is the part's (1, 3),
    // which is the source's (2 + 1, 3 + 3) = (3, 6).
    ASSERT_TRUE(RenderAt(part, 30, 0));
    pixels = ReadLevel(destination, 0, 4);
    EXPECT_EQ(pixels[0 * 32 + 30], Pattern(2, 3));
    EXPECT_EQ(pixels[3 * 32 + 31], Pattern(3, 6));
    RzDeviceRasterDelete(part);

    // A render target is read back first.
    RzDeviceRaster *camera = RzDeviceRasterNew(160, 120, 0, RZ_RASTER_CAMERA);
    SetContext(camera);
    ASSERT_TRUE(Slot(RZ_STD_RASTER_CLEAR, nullptr, nullptr, 0xFF0000FFu));
    RzDeviceRaster *shot = Carve(camera, 50, 50, 4, 4);
    SetContext(destination);
    // Four rows starting at 20 end at row 23, so row 24 still holds the 0 from the first fill.
    ASSERT_TRUE(RenderAt(shot, 0, 20));
    pixels = ReadLevel(destination, 0, 4);
    EXPECT_EQ(pixels[21 * 32 + 1] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixels[24 * 32 + 1], 0u);

    // Depth buffers are not drawn; a missing source fails quietly.
    RzDeviceRaster *depth = RzDeviceRasterNew(16, 16, 0, RZ_RASTER_DEPTH_BUFFER);
    EXPECT_FALSE(RenderAt(depth, 0, 0));
    ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_D3D9_RASTER);
    EXPECT_FALSE(RenderAt(nullptr, 0, 0));
    ExpectError(0, RZ_ERR_NONE);
    // The carved `shot` goes before `camera`, its parent.
    for (RzDeviceRaster *raster : {depth, shot, camera, destination, source}) {
        RzDeviceRasterDelete(raster);
    }
}

TEST_F(RasterTest, QuadDrawsIntoTheCameraAndRebindsTheTargets) {
    RzDeviceRaster *camera = RzDeviceRasterNew(160, 120, 0, RZ_RASTER_CAMERA);
    RzDeviceRaster *source = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_TEXTURE | 0x0600);
    ASSERT_TRUE(camera && source);
    ASSERT_TRUE(WriteLevel(source, 0, 4, [](int, int) { return 0xFF0000FFu; }));
    SetContext(camera);
    ASSERT_TRUE(Slot(RZ_STD_RASTER_CLEAR, nullptr, nullptr, 0xFF000000u));
    // A known depth-stencil surface is bound before the draw, so that the checks at the end can
    // tell whether it came back.
    ASSERT_TRUE(RzD3D9BindDepthStencil(RzD3D9State.deviceDepth));
    RzInt32 filter = 0;
    RzRenderStateQuery(RZ_RS_TEXTURE_FILTER, &filter);

    RzRasterRect rect = {20, 30, 16, 16};
    // Stretches the 8 × 8 source over x 20 to 35 and y 30 to 45. (28, 38) is the middle, while
    // (10, 10) and (37, 38) lie outside.
    ASSERT_TRUE(Slot(RZ_STD_RASTER_RENDER_SCALED, source, &rect, 0));
    CloseScene();
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 28, 38, "raster_quad") & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 10, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 37, 38) & 0xFFFFFF, 0u);

    // The depth-stencil surface and the states are what they were.
    EXPECT_EQ(RzD3D9State.depthStencilCache, RzD3D9State.deviceDepth);
    // The driver's cache and the device are asked separately, as one could be restored without the
    // other. GetDepthStencilSurface adds a reference, hence the Release.
    IDirect3DSurface9 *bound = nullptr;
    ASSERT_HRESULT_SUCCEEDED(RealDevice()->GetDepthStencilSurface(&bound));
    EXPECT_EQ(bound, RzD3D9State.deviceDepth);
    bound->Release();
    RzInt32 after = 0;
    RzRenderStateQuery(RZ_RS_TEXTURE_FILTER, &after);
    EXPECT_EQ(after, filter);
    // The draw must not leave its source on stage 0, as that raster is deleted next.
    EXPECT_EQ(RzD3D9StageRaster(0), nullptr);
    RzDeviceRasterDelete(source);
    RzDeviceRasterDelete(camera);
}

}  // namespace
}  // namespace rzd3d9test

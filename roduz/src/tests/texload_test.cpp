// Texture loading from image files on a fake device: one file or one file
// per mip level, names with mip suffixes, shared palettes, the mip builder
// and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "badevice.h"
#include "baimage.h"
#include "baimras.h"
#include "baraster.h"
#include "batexload.h"
#include "batextur.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

// ---------------------------------------------------------------------------
// A small image format ".tst" read through the engine's file table:
// width (2 bytes), height (2), depth (1: 8 or 32), then red, green, blue,
// alpha. A 32-bit file fills every pixel with that colour; an 8-bit file has
// 16 palette entries {red + i, green, blue, alpha} and index (x + y) % 16.

std::vector<RzUInt8> TstFile(RzInt32 width, RzInt32 height, RzInt32 depth, RzUInt8 red, RzUInt8 green = 0,
                             RzUInt8 blue = 0, RzUInt8 alpha = 255) {
    // Sizes are stored low byte first: a width of 300 becomes 44, 1, and ImageFromHead gets it
    // back as 44 | (1 << 8).
    return {static_cast<RzUInt8>(width), static_cast<RzUInt8>(width >> 8), static_cast<RzUInt8>(height),
            static_cast<RzUInt8>(height >> 8), static_cast<RzUInt8>(depth), red, green, blue, alpha};
}

// An image as a ".tst" file with the given 9 head bytes describes it.
RzPixelImage *ImageFromHead(const RzUInt8 *head) {
    const RzInt32 width = head[0] | (head[1] << 8);
    const RzInt32 height = head[2] | (head[3] << 8);
    // The caller owns the returned image and frees it with RzPixelImageDelete.
    RzPixelImage *image = RzPixelImageNew(width, height, head[4]);
    if (image == nullptr) {
        return nullptr;
    }
    if (RzPixelImageAllocPixels(image) == nullptr) {
        // The image already exists here, so it must go too; the out-of-memory sweep would
        // otherwise count it as left behind.
        RzPixelImageDelete(image);
        return nullptr;
    }
    for (RzInt32 y = 0; y < height; ++y) {
        // Rows are found through the stride, which may be larger than the bytes that the pixels of
        // a row take.
        RzUInt8 *row = image->pixels + image->stride * y;
        for (RzInt32 x = 0; x < width; ++x) {
            if (image->depth == 32) {
                std::memcpy(row + 4 * x, head + 5, 4);
            } else {
                row[x] = static_cast<RzUInt8>((x + y) % 16);
            }
        }
    }
    if (image->palette != nullptr) {
        // Entries 16 to 255 are not used by any pixel but are cleared, so that the palette's
        // content is the same on each run.
        std::memset(image->palette, 0, 4 * 256);
        for (RzInt32 i = 0; i < 16; ++i) {
            RzUInt8 *entry = image->palette + 4 * i;
            // Red alone tells the entries apart: a red of 10 gives 10 to 25, while green, blue and
            // alpha are equal in all 16.
            entry[0] = static_cast<RzUInt8>(head[5] + i);
            entry[1] = head[6];
            entry[2] = head[7];
            entry[3] = head[8];
        }
    }
    return image;
}

RzPixelImage *ReadTst(const RzChar *name) {
    RzFileIoTable *files = RzEngineFileIoTable();
    void *file = files->open(name, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    RzUInt8 head[9];
    // With an item size of 1 the result is a byte count, which can be compared with sizeof head to
    // detect a short file.
    const std::size_t got = files->read(head, 1, sizeof head, file);
    // Closed before the length is judged, so a short file does not stay open.
    files->close(file);
    return got == sizeof head ? ImageFromHead(head) : nullptr;
}

// ---------------------------------------------------------------------------
// The fake device: each raster keeps one 32-bit buffer per level; what is
// written into a level and how is recorded.

struct FakeRaster {
    // Pixels take 4 bytes here even when the raster calls itself 8-bit, so tests can read colours
    // without a palette.
    std::vector<std::vector<RzUInt8>> levels;
    // The level between FakeLock and FakeUnlock, -1 while the raster is not locked.
    RzInt32 lockedLevel = -1;
    // Kept from the lock because FakeUnlock needs it to decide whether the lower levels must be
    // rebuilt.
    RzInt32 lockMode = 0;
};

// Size and depth are those of the image handed over, not of the level, so an image that was not
// fitted shows up in the comparison.
struct LevelWrite {
    RzInt32 level;
    RzInt32 width;
    RzInt32 height;
    RzInt32 depth;
    bool operator==(const LevelWrite &o) const {
        return level == o.level && width == o.width && height == o.height && depth == o.depth;
    }
};

// An entry lives from FakeCreate to FakeDestroy, so an empty map means no raster is left. Lookups
// with [] add an entry for an unknown pointer; use them only for live rasters.
std::map<RzDeviceRaster *, FakeRaster> fakeRasters;
std::vector<LevelWrite> writes;
bool powerOfTwo = false;    // slot 9 rounds sizes down to powers of two
bool refuseFormat = false;  // slot 9 refuses
bool palettiseIndexed = true;  // slot 9 gives 4-bit and 8-bit images a palettised raster
bool failLevelLock = false;   // locks of levels above 0 fail

// Largest power of two not above v: 100 gives 64 and 60 gives 32. Values below 1 give 1.
RzInt32 FloorPowerOfTwo(RzInt32 v) {
    RzInt32 p = 1;
    while (p * 2 <= v) {
        p *= 2;
    }
    return p;
}

// Halves the side per level but stops at 1: for a 16 x 4 raster, level 3 is 2 x 1, since 4 >> 3
// would be 0.
RzInt32 LevelSide(RzInt32 side, RzInt32 level) { return std::max(1, side >> level); }

// Only describes the raster that would suit the image; the level buffers are made later by
// FakeCreate, from the width, height and format settled by then.
RzBool FakeBestFormat(void *out, void *in, RzInt32 flags) {
    if (refuseFormat) {
        return 0;
    }
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    raster->width = powerOfTwo ? FloorPowerOfTwo(image->width) : image->width;
    raster->height = powerOfTwo ? FloorPowerOfTwo(image->height) : image->height;
    // An indexed image gets a 32-bit raster when palettiseIndexed is off, which makes depth and
    // format change together.
    const bool indexed = image->depth != 32 && palettiseIndexed;
    raster->depth = indexed ? 8 : 32;
    raster->type = static_cast<RzUInt8>(flags & RZ_RASTER_TYPE_MASK);
    // The format bits sit one byte higher in the flags than in the raster's own field, hence the
    // shift by 8. Only the two mip bits are taken from the request; the colour format follows from
    // the image.
    raster->format = static_cast<RzUInt8>((indexed ? RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_888
                                                   : RZ_RASTER_FORMAT_8888) |
                                          ((flags >> 8) & (RZ_RASTER_FORMAT_MIPMAP | RZ_RASTER_FORMAT_AUTO_MIPMAP)));
    return 1;
}

// The low byte of the word carries type and creation flags, the next byte the format. Width and
// height must already be in the raster, as the buffers are sized from them.
RzBool FakeCreate(void *, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    raster->type = static_cast<RzUInt8>(word & RZ_RASTER_TYPE_MASK);
    raster->creationFlags = static_cast<RzUInt8>(word & RZ_RASTER_CREATION_FLAGS_MASK);
    raster->format = static_cast<RzUInt8>(word >> 8);
    FakeRaster &fake = fakeRasters[raster];
    RzInt32 count = 1;
    if (raster->format & RZ_RASTER_FORMAT_MIPMAP) {
        // Counts halvings of the longer side down to 1: 64 gives 7 levels, 16 gives 5 and 4 gives
        // 3. Without the mipmap bit there is just level 0.
        for (RzInt32 side = std::max(raster->width, raster->height); side > 1; side >>= 1) {
            ++count;
        }
    }
    for (RzInt32 level = 0; level < count; ++level) {
        fake.levels.emplace_back(4 * LevelSide(raster->width, level) * LevelSide(raster->height, level), 0);
    }
    return 1;
}

RzBool FakeDestroy(void *, void *in, RzInt32) {
    fakeRasters.erase(static_cast<RzDeviceRaster *>(in));
    return 1;
}

RzBool FakeMipCount(void *out, void *in, RzInt32) {
    *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(fakeRasters[static_cast<RzDeviceRaster *>(in)].levels.size());
    return 1;
}

// The low byte of the word is the lock mode and the next one the level. While the lock lasts, the
// raster itself shows the size, stride and pixels of that level.
RzBool FakeLock(void *out, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    FakeRaster &fake = fakeRasters[raster];
    const RzInt32 level = (word >> 8) & 0xFF;
    // Refusals come before the first change, so a failed lock leaves the raster as it was.
    // Non-null pixels mean that a lock is already held.
    if (raster->pixels != nullptr || level >= static_cast<RzInt32>(fake.levels.size()) ||
        (failLevelLock && level > 0)) {
        return 0;
    }
    fake.lockedLevel = level;
    fake.lockMode = word & 0xFF;
    // The full size is saved before being overwritten, because LevelSide works from level 0's
    // sides and FakeUnlock has to put them back.
    raster->savedWidth = raster->width;
    raster->savedHeight = raster->height;
    raster->width = LevelSide(raster->width, level);
    raster->height = LevelSide(raster->height, level);
    // Follows the 4-byte pixels of the fake's buffers, not the raster's depth.
    raster->stride = 4 * raster->width;
    raster->pixels = fake.levels[static_cast<std::size_t>(level)].data();
    *static_cast<void **>(out) = raster->pixels;
    return 1;
}

RzBool FakeUnlock(void *, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    FakeRaster &fake = fakeRasters[raster];
    if (raster->pixels == nullptr) {
        return 0;
    }
    // The full size has to return before the rebuild below; a level locked then would otherwise be
    // computed from an already reduced size.
    raster->width = raster->savedWidth;
    raster->height = raster->savedHeight;
    raster->stride = 0;
    raster->pixels = nullptr;
    // Worked out while lockedLevel still holds the level, as it is reset just below. Only a write
    // to level 0 makes the other levels out of date.
    const bool rebuild = (fake.lockMode & RZ_RASTER_LOCK_WRITE) && fake.lockedLevel == 0 &&
                         (raster->format & RZ_RASTER_FORMAT_AUTO_MIPMAP);
    fake.lockedLevel = -1;
    if (rebuild) {
        // By now pixels is null again, which matters because FakeLock turns down a raster that is
        // still locked.
        return RzDeviceRasterBuildMipLevels(raster, nullptr);
    }
    return 1;
}

// Image into the locked level (or level 0 through a lock of its own): the
// 32-bit colours of the image are stored.
RzBool FakeImageToRaster(void *out, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    RzPixelImage *image = static_cast<RzPixelImage *>(in);
    // Null pixels mean that the caller holds no lock. The function then takes one on level 0 and
    // must give it back itself; a caller's lock is left alone.
    const bool ownLock = raster->pixels == nullptr;
    if (ownLock && RzDeviceRasterLock(raster, 0, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH) == nullptr) {
        return 0;
    }
    const FakeRaster &fake = fakeRasters[raster];
    // Recorded before the size check, so that a wrongly sized image is still seen by the tests
    // although its pixels are not stored.
    writes.push_back({fake.lockedLevel, image->width, image->height, image->depth});
    if (image->width == raster->width && image->height == raster->height) {
        for (RzInt32 y = 0; y < image->height; ++y) {
            for (RzInt32 x = 0; x < image->width; ++x) {
                // An indexed pixel is looked up in the image's own palette, so the level receives
                // the final colour and not the index.
                const RzUInt8 *source = image->depth == 32 ? image->pixels + image->stride * y + 4 * x
                                                           : image->palette + 4 * image->pixels[image->stride * y + x];
                std::memcpy(raster->pixels + raster->stride * y + 4 * x, source, 4);
            }
        }
    }
    // Giving back its own lock may start the mip rebuild in FakeUnlock, so a failure there becomes
    // the result of this call too.
    return ownLock ? (RzDeviceRasterUnlock(raster) != nullptr) : 1;
}

RzBool FakeRasterToImage(void *out, void *in, RzInt32) {
    RzPixelImage *image = static_cast<RzPixelImage *>(out);
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    // Reads level 0 whatever is locked. The row length below comes from raster->width, which is
    // level 0's width only while no smaller level is locked.
    const std::vector<RzUInt8> &level0 = fakeRasters[raster].levels[0];
    for (RzInt32 y = 0; y < image->height; ++y) {
        std::memcpy(image->pixels + image->stride * y, level0.data() + 4 * raster->width * y, 4 * image->width);
    }
    return 1;
}

class TextureLoadTest : public rztest::EngineTest {
protected:
    TextureLoadTest() {
        options.bootFlags = 1;  // plain entries: leaks show at shut-down
        options.memoryFiles = true;
    }
    void SetUp() override {
        // The map, the write log and the switches are globals shared by the tests, so each test
        // starts by resetting them.
        fakeRasters.clear();
        writes.clear();
        powerOfTwo = false;
        refuseFormat = false;
        palettiseIndexed = true;
        failLevelLock = false;
        rztest::EngineTest::SetUp();
        rztest::FakeDriver &driver = rztest::Driver();
        // From here on the engine's raster and image calls that go through these slots end in the
        // fakes above, which work together on fakeRasters.
        driver.slotOverride[RZ_STD_IMAGE_FIND_RASTER_FORMAT] = FakeBestFormat;
        driver.slotOverride[RZ_STD_RASTER_CREATE] = FakeCreate;
        driver.slotOverride[RZ_STD_RASTER_DESTROY] = FakeDestroy;
        driver.slotOverride[RZ_STD_RASTER_GET_MIP_LEVELS] = FakeMipCount;
        driver.slotOverride[RZ_STD_RASTER_LOCK] = FakeLock;
        driver.slotOverride[RZ_STD_RASTER_UNLOCK] = FakeUnlock;
        driver.slotOverride[RZ_STD_RASTER_SET_IMAGE] = FakeImageToRaster;
        driver.slotOverride[RZ_STD_IMAGE_GET_RASTER] = FakeRasterToImage;
        ASSERT_TRUE(RzPixelImageAddFileFormat("tst", ReadTst, nullptr));
    }
    void TearDown() override {
        // The base tear-down goes first, so that rasters released during it are not reported as
        // left over.
        rztest::EngineTest::TearDown();
        EXPECT_TRUE(fakeRasters.empty()) << "rasters left on the device";
    }
    void AddFile(const std::string &name, const std::vector<RzUInt8> &bytes) { rztest::Files().files[name] = bytes; }
    // Names read (opened by the reader), in order, each once.
    std::vector<std::string> NamesRead() {
        std::vector<std::string> names;
        for (const std::string &name : rztest::Files().opened) {
            // A file opened twice is listed once, at its first place, so the tests fix the order
            // of names and not the number of opens.
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        return names;
    }
};


// ---------------------------------------------------------------------------

TEST_F(TextureLoadTest, MipLevelNamesAppendLowerCaseHexDigits) {
    // Levels 1 to 15 add "m" and one hex digit; 0, 16 and -1 leave both names alone yet still
    // succeed. An empty mask stays empty, so no mask named just "m1" comes about.
    struct Case {
        RzInt32 level;
        const char *mask;
        const char *name;
        const char *maskAfter;
    } cases[] = {
        {0, "", "wall", ""},         {1, "", "wallm1", ""},       {9, "hole", "wallm9", "holem9"},
        {10, "hole", "wallma", "holema"}, {15, "", "wallmf", ""}, {16, "hole", "wall", "hole"},
        {-1, "hole", "wall", "hole"},
    };
    for (const Case &c : cases) {
        // The suffix is written into the caller's buffers, so both are filled afresh for each case
        // and have the loader's full buffer size.
        RzChar name[RZ_TEXTURE_LOAD_NAME_BUFFER] = "wall";
        RzChar mask[RZ_TEXTURE_LOAD_NAME_BUFFER];
        std::strcpy(mask, c.mask);
        EXPECT_TRUE(RzNamedTextureMipLevelName(name, mask, c.level, 0x8004));
        EXPECT_STREQ(name, c.name) << c.level;
        EXPECT_STREQ(mask, c.maskAfter) << c.level;
    }
}

TEST_F(TextureLoadTest, ImageIsFittedToThePowerOfTwoRasterAndStaysPalettised) {
    // The 100 x 60 image below is thereby offered a 64 x 32 raster, and the loader has to resample
    // it.
    powerOfTwo = true;
    AddFile("wall.tst", TstFile(100, 60, 8, 10, 20, 30));
    RzNamedTexture *texture = RzNamedTextureLoadFromImage("wall", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->raster->width, 64);
    EXPECT_EQ(texture->raster->height, 32);
    EXPECT_EQ(texture->raster->format, RZ_RASTER_FORMAT_PAL8 | RZ_RASTER_FORMAT_888);
    EXPECT_STREQ(texture->name, "wall");
    EXPECT_STREQ(texture->mask, "");
    EXPECT_EQ(texture->refCount, 1);
    EXPECT_EQ(texture->dictionary, nullptr);
    // The device received one 8-bit image of the raster's size.
    EXPECT_EQ(writes, (std::vector<LevelWrite>{{0, 64, 32, 8}}));
    // The palette colours survive the resampling (the source used 16 of them).
    const std::vector<RzUInt8> &pixels = fakeRasters[texture->raster].levels[0];
    // The 16 entries used have reds from 10 to 25, and resampling may pick a different one of
    // them. Green and blue are equal in all 16, so they must match exactly.
    EXPECT_GE(pixels[0], 10);
    EXPECT_LE(pixels[0], 25);
    EXPECT_EQ(pixels[1], 20);
    EXPECT_EQ(pixels[2], 30);
    // Drops the only reference, which must destroy the raster as well, or TearDown reports it.
    RzNamedTextureRelease(texture);
}

TEST_F(TextureLoadTest, EachMipLevelIsReadFromItsOwnFileAtItsSize) {
    RzNamedTextureSetMipLevelsOn(1);
    // Level files of the wrong sizes: each is fitted to its level.
    AddFile("grass.tst", TstFile(64, 64, 32, 0));
    // A 64 x 64 raster has levels 0 to 6, of 64 down to 1 pixels a side, hence six more files.
    for (RzInt32 level = 1; level <= 6; ++level) {
        // The red value names the level: 10 for level 1 up to 60 for level 6. A file stored in the
        // wrong level is seen below.
        AddFile("grassm" + std::to_string(level) + ".tst", TstFile(8, 8, 32, static_cast<RzUInt8>(level * 10)));
    }
    RzNamedTexture *texture = RzNamedTextureLoadFromImage("grass", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(NamesRead(), (std::vector<std::string>{"grass.tst", "grassm1.tst", "grassm2.tst", "grassm3.tst",
                                                     "grassm4.tst", "grassm5.tst", "grassm6.tst"}));
    std::vector<LevelWrite> expected;
    for (RzInt32 level = 0; level <= 6; ++level) {
        // Each image must reach the device already fitted, in order of level: 64, 32, 16 and so on
        // to 1.
        expected.push_back({level, 64 >> level, 64 >> level, 32});
    }
    EXPECT_EQ(writes, expected);
    for (RzInt32 level = 1; level <= 6; ++level) {
        EXPECT_EQ(fakeRasters[texture->raster].levels[static_cast<std::size_t>(level)][0], level * 10);
    }
    RzNamedTextureRelease(texture);
}

TEST_F(TextureLoadTest, DeviceGeneratedLevelsReadOnlyLevelZeroAndBuildTheRestOnce) {
    RzNamedTextureSetMipLevelsOn(1);
    RzNamedTextureSetMipAutoGenerate(1);
    // Gamma other than 1 shows a level corrected twice.
    RzPixelImageSetGammaValue(2.0f);
    AddFile("sand.tst", TstFile(16, 16, 32, 64, 128, 192));
    // This file is there to be ignored: reading it would add a name to the list and bring black
    // into level 1.
    AddFile("sandm1.tst", TstFile(8, 8, 32, 0));
    RzNamedTexture *texture = RzNamedTextureLoadFromImage("sand", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(NamesRead(), (std::vector<std::string>{"sand.tst"}));
    FakeRaster &fake = fakeRasters[texture->raster];
    // Sides of 16, 8, 4, 2 and 1 make five levels.
    ASSERT_EQ(fake.levels.size(), 5u);
    // Every level, level 0 too, holds the colour corrected exactly once.
    RzPixelImage *once = ImageFromHead(TstFile(1, 1, 32, 64, 128, 192).data());
    // The expected colour comes from the engine's own correction, applied once to a single pixel.
    ASSERT_NE(RzPixelImageApplyGamma(once), nullptr);
    const std::vector<RzUInt8> level0(once->pixels, once->pixels + 4);
    RzPixelImageDelete(once);
    // Guards the comparison below: if gamma left 64 as it is, one and two corrections would look
    // the same.
    EXPECT_NE(level0[0], 64);
    for (std::size_t level = 0; level < fake.levels.size(); ++level) {
        // The source has one colour throughout, so averaging it down cannot change it, and the
        // first pixel can stand for its level.
        EXPECT_EQ(std::vector<RzUInt8>(fake.levels[level].begin(), fake.levels[level].begin() + 4), level0) << level;
    }
    // The automatic-mip bit is back once the levels are built.
    EXPECT_TRUE(texture->raster->format & RZ_RASTER_FORMAT_AUTO_MIPMAP);
    RzNamedTextureRelease(texture);
}

TEST_F(TextureLoadTest, LongNamesLeaveRoomForExtensionAndMipSuffix) {
    RzNamedTextureSetMipLevelsOn(1);
    const std::string name(300, 'n');
    const std::string cut(255, 'n');
    // A 4 x 4 image needs levels of 4, 2 and 1 pixels a side, so the files with m1 and m2 complete
    // the set. The suffix follows the 255 characters kept and does not replace any of them.
    AddFile(cut + ".tst", TstFile(4, 4, 32, 1));
    AddFile(cut + "m1.tst", TstFile(2, 2, 32, 2));
    AddFile(cut + "m2.tst", TstFile(1, 1, 32, 3));
    RzNamedTexture *texture = RzNamedTextureLoadFromImage(name.c_str(), nullptr);
    ASSERT_NE(texture, nullptr);
    // Cutting the name is reported as an error although the load succeeds, so both the texture and
    // the error are expected.
    rztest::ExpectError(0, RZ_ERR_STRING_CUT);
    EXPECT_EQ(NamesRead(), (std::vector<std::string>{cut + ".tst", cut + "m1.tst", cut + "m2.tst"}));
    // The texture's own name is cut further, to 31 characters, independently of the name used for
    // the files.
    EXPECT_EQ(std::string(texture->name), std::string(31, 'n'));
    RzNamedTextureRelease(texture);

    // The single-file path cuts the same way.
    RzNamedTextureSetMipLevelsOn(0);
    // The long name is passed as the mask as well, so that both arguments are too long.
    texture = RzNamedTextureLoadFromImage(name.c_str(), name.c_str());
    ASSERT_NE(texture, nullptr);
    rztest::ExpectError(0, RZ_ERR_STRING_CUT);
    RzNamedTextureRelease(texture);
}

TEST_F(TextureLoadTest, PalettesOfLevelsAreKeptWhenSharedAndMergedOtherwise) {
    std::vector<RzPixelImage *> images;
    for (RzInt32 i = 0; i < 3; ++i) {
        // Images 0 and 1 get reds from 10 to 25, image 2 reds from 100 to 115, so only the last
        // palette differs.
        const std::vector<RzUInt8> head = TstFile(4, 4, 8, i == 2 ? 100 : 10, 20, 30);
        images.push_back(ImageFromHead(head.data()));
    }
    // Keeps the old pointers, because unifying may replace the entries of images.
    const std::vector<RzPixelImage *> originals = images;
    RzUInt8 palette[1024];

    // Levels 0 and 1 share a palette: it is handed back, the images stay.
    ASSERT_TRUE(RzPixelImageUnifyPalettes(palette, nullptr, images.data(), 2, 8));
    // 64 bytes are the 16 entries of 4 bytes that the pixels use.
    EXPECT_EQ(std::memcmp(palette, images[0]->palette, 64), 0);
    EXPECT_EQ(images[0], originals[0]);
    EXPECT_EQ(images[1], originals[1]);

    // With level 2's different palette every image is mapped to one new
    // palette; the kept image is left to its owner.
    ASSERT_TRUE(RzPixelImageUnifyPalettes(palette, originals[0], images.data(), 3, 8));
    for (RzInt32 i = 0; i < 3; ++i) {
        EXPECT_NE(images[i], originals[i]);
        ASSERT_EQ(images[i]->depth, 8);
        // Comparing all 1024 bytes shows that each image carries the whole common palette, not
        // just the colours it needs itself.
        EXPECT_EQ(std::memcmp(images[i]->palette, palette, 1024), 0);
        // Each pixel keeps its colour, within the quantiser's 6-bit buckets.
        // Pixel 1 used entry 1: {red + 1, 20, 30}.
        const RzUInt8 *mapped = palette + 4 * images[i]->pixels[1];
        // A 6-bit bucket spans 256 / 64 = 4 values, so two colours in the same one differ by at
        // most 3 per channel.
        EXPECT_NEAR(mapped[0], i == 2 ? 101 : 11, 3) << i;
        EXPECT_NEAR(mapped[1], 20, 3) << i;
        EXPECT_NEAR(mapped[2], 30, 3) << i;
        RzPixelImageDelete(images[i]);
    }
    // Only the kept image is still the test's to delete; the other two originals were given up to
    // the call that replaced them.
    RzPixelImageDelete(originals[0]);
}

TEST_F(TextureLoadTest, FailuresFreeEverythingTheLoaderMade) {
    RzNamedTextureSetMipLevelsOn(1);
    AddFile("rock.tst", TstFile(8, 8, 32, 1));
    AddFile("rockm1.tst", TstFile(4, 4, 32, 1));
    // No rockm2: the third level is missing.
    EXPECT_EQ(RzNamedTextureLoadFromImage("rock", nullptr), nullptr);

    // With sides of 8, 4, 2 and 1 now all present, the failing lock is the only reason left for
    // the load to fail.
    AddFile("rockm2.tst", TstFile(2, 2, 32, 1));
    AddFile("rockm3.tst", TstFile(1, 1, 32, 1));
    // Level 0 can still be locked, so the failure comes when the raster exists and part of it may
    // be filled.
    failLevelLock = true;
    EXPECT_EQ(RzNamedTextureLoadFromImage("rock", nullptr), nullptr);
    failLevelLock = false;

    RzNamedTextureSetMipLevelsOn(0);
    refuseFormat = true;
    // Clears what the failures above may have left, so that the next check sees the error of this
    // load alone.
    TakeError();
    EXPECT_EQ(RzNamedTextureLoadFromImage("rock", nullptr), nullptr);
    rztest::ExpectError(0, RZ_ERR_BAD_IMAGE_DEPTH);
    refuseFormat = false;

    // No file at all: null from the loader; the texture module reports 22.
    EXPECT_EQ(RzNamedTextureLoadFromImage("nothing", nullptr), nullptr);
    // The same missing file, now through the texture module, which turns the loader's plain null
    // into an error.
    EXPECT_EQ(RzNamedTextureLoad("nothing", nullptr), nullptr);
    const RzErrorInfo e = TakeError();
    EXPECT_EQ(e.pluginId, 1);
    EXPECT_EQ(e.code, RZ_CORE_ERR_TEXTURE_NOT_FOUND);
}

TEST_F(TextureLoadTest, OutOfMemoryAtEveryStepLeavesNothingBehind) {
    RzNamedTextureSetMipLevelsOn(1);
    powerOfTwo = true;
    // The 10 x 9 image is fitted to 8 x 8, which has four levels. One 32-bit file among the 8-bit
    // ones takes the sweep through mixed depths as well.
    AddFile("moss.tst", TstFile(10, 9, 8, 1));
    AddFile("mossm1.tst", TstFile(4, 4, 8, 2));
    AddFile("mossm2.tst", TstFile(2, 2, 32, 3));
    AddFile("mossm3.tst", TstFile(1, 1, 8, 4));
    rztest::OutOfMemoryOptions oom;
    // Runs after a failed attempt, when the loader must already have destroyed its raster; n tells
    // which allocation was refused.
    oom.afterFailure = [&](long n) { EXPECT_TRUE(fakeRasters.empty()) << "allocation " << n; };
    rztest::OutOfMemorySweep(
        [&] {
            // Counted before the load, so that the comparison after the release covers just what
            // this attempt allocated.
            const long live = rztest::Allocator().liveBlocks;
            RzNamedTexture *texture = RzNamedTextureLoadFromImage("moss", nullptr);
            // False tells the sweep that the refused allocation made the load fail; true means
            // that a texture was had.
            if (texture == nullptr) return false;
            // A missing mip level is tolerated: the texture is had all the same.
            RzNamedTextureRelease(texture);
            EXPECT_EQ(rztest::Allocator().liveBlocks, live);
            EXPECT_TRUE(fakeRasters.empty());
            return true;
        },
        oom);
}

}  // namespace

// Textures loaded from image files through the real driver under Wine: the
// size the device gives an image (power-of-two caps injected), one file per
// mip level, and levels the device (or the mip builder) makes from level 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baimage.h"
#include "batexload.h"
#include "batextur.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

// ".tst" files: width, height (2 bytes each), then red, green, blue of a
// 32-bit opaque image of that one colour. Read through the file table.
std::vector<RzUInt8> TstFile(RzInt32 width, RzInt32 height, RzUInt8 red, RzUInt8 green, RzUInt8 blue) {
    // The order is low byte then high byte, so a width of 100 becomes 100, 0 and one of 300 would
    // become 44, 1. ReadTst puts the pairs together the same way, and its 7-byte header has to
    // stay in step with this list.
    return {static_cast<RzUInt8>(width), static_cast<RzUInt8>(width >> 8), static_cast<RzUInt8>(height),
            static_cast<RzUInt8>(height >> 8), red, green, blue};
}

// The reader registered for the tst extension. It returns a new 32-bit image that the caller owns,
// or null when the file cannot be opened, is shorter than 7 bytes or the pixels cannot be
// allocated.
RzPixelImage *ReadTst(const RzChar *name) {
    RzFileIoTable *files = RzEngineFileIoTable();
    void *file = files->open(name, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    RzUInt8 head[7];
    // With an element size of 1 the result counts bytes, so a short file shows up as a count below
    // 7. The file is closed before that check, so both outcomes leave it closed.
    const std::size_t got = files->read(head, 1, sizeof head, file);
    files->close(file);
    if (got != sizeof head) {
        return nullptr;
    }
    RzPixelImage *image = RzPixelImageNew(head[0] | (head[1] << 8), head[2] | (head[3] << 8), 32);
    if (image == nullptr || RzPixelImageAllocPixels(image) == nullptr) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    for (RzInt32 y = 0; y < image->height; ++y) {
        for (RzInt32 x = 0; x < image->width; ++x) {
            // Rows are found by stride and not by 4 times the width, because an image row may
            // carry padding.
            RzUInt8 *p = image->pixels + y * image->stride + 4 * x;
            p[0] = head[4];
            p[1] = head[5];
            p[2] = head[6];
            p[3] = 255;
        }
    }
    return image;
}

// X8R8G8B8 / A8R8G8B8 word of an opaque colour.
RzUInt32 Argb(RzUInt8 red, RzUInt8 green, RzUInt8 blue) {
    // The colour (10, 200, 30) gives 0xFF0AC81E.
    return 0xFF000000u | static_cast<RzUInt32>(red) << 16 | static_cast<RzUInt32>(green) << 8 | blue;
}

class ImageTextureTest : public RasterTest {
protected:
    void BeforeOpen() override { rztest::InstallMemoryFiles(); }
    void SetUp() override {
        RasterTest::SetUp();
        // The loads below pass bare names such as "wall", while the stored files are called
        // "wall.tst"; this registration ties the extension to ReadTst. It comes after the base
        // SetUp.
        ASSERT_TRUE(RzPixelImageAddFileFormat("tst", ReadTst, nullptr));
        // The gamma tables stay the identity, so colours arrive unchanged.
        RzPixelImageSetGammaValue(1.0f);
    }
    static void AddFile(const std::string &name, const std::vector<RzUInt8> &bytes) {
        // An entry with the same name is replaced, so a test can overwrite a file it added
        // earlier.
        rztest::Files().files[name] = bytes;
    }
    // The names the reader opened, each once, in order.
    static std::vector<std::string> NamesRead() {
        // The log of opened files may hold a name more than once. Keeping the first occurrence
        // lets a test compare the order of files without depending on how often one was opened.
        std::vector<std::string> names;
        for (const std::string &name : rztest::Files().opened) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        return names;
    }
    static RzUInt32 FirstPixel(RzDeviceRaster *raster, RzInt32 level) {
        const std::vector<RzUInt32> pixels = ReadLevel(raster, level, 4);
        // The top byte of an X8R8G8B8 pixel carries no meaning, so it is forced to 255 to match
        // Argb. A failed read gives 0, which cannot equal an Argb result because those have the
        // top byte set.
        return pixels.empty() ? 0 : pixels[0] | 0xFF000000u;
    }
};

TEST_F(ImageTextureTest, ImageIsFittedToThePowerOfTwoSizeTheDeviceNeeds) {
    // Both bits matter: POW2 demands power-of-two sizes, and NONPOW2CONDITIONAL would relax that
    // demand under conditions. They are changed before the load, which is where the size is
    // chosen.
    RzD3D9State.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    RzD3D9State.caps.TextureCaps &= ~static_cast<DWORD>(D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    AddFile("wall.tst", TstFile(100, 60, 10, 200, 30));
    RzNamedTexture *texture = RzNamedTextureLoadFromImage("wall", nullptr);
    ASSERT_NE(texture, nullptr);
    // Both sides go down to the next power of two: 100 to 64 and 60 to 32, although 64 would be
    // nearer to 60.
    EXPECT_EQ(texture->raster->width, 64);
    EXPECT_EQ(texture->raster->height, 32);
    // The image has one colour, so resampling it to 64 x 32 must leave that colour exact.
    EXPECT_EQ(FirstPixel(texture->raster, 0), Argb(10, 200, 30));
    RzNamedTextureRelease(texture);
}

TEST_F(ImageTextureTest, EachMipLevelComesFromItsOwnFile) {
    RzNamedTextureSetMipLevelsOn(1);
    AddFile("grass.tst", TstFile(64, 64, 0, 100, 0));
    // The sizes run from 32 x 32 at level 1 to 1 x 1 at level 6. Red is 40 times the level, 40 to
    // 240, which fits in a byte and tells which file a level came from.
    for (RzInt32 level = 1; level <= 6; ++level) {
        AddFile("grassm" + std::to_string(level) + ".tst",
                TstFile(64 >> level, 64 >> level, static_cast<RzUInt8>(40 * level), 100, 0));
    }
    RzNamedTexture *texture = RzNamedTextureLoadFromImage("grass", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(NamesRead(), (std::vector<std::string>{"grass.tst", "grassm1.tst", "grassm2.tst", "grassm3.tst",
                                                     "grassm4.tst", "grassm5.tst", "grassm6.tst"}));
    // Halving 64 down to 1 gives seven levels, the base included.
    ASSERT_EQ(RzDeviceRasterMipLevelCount(texture->raster), 7);
    for (RzInt32 level = 0; level <= 6; ++level) {
        EXPECT_EQ(FirstPixel(texture->raster, level), Argb(static_cast<RzUInt8>(40 * level), 100, 0)) << level;
    }
    RzNamedTextureRelease(texture);
}

TEST_F(ImageTextureTest, LevelsMadeFromLevelZeroReadOnlyItsFile) {
    RzNamedTextureSetMipLevelsOn(1);
    RzNamedTextureSetMipAutoGenerate(1);
    AddFile("sand.tst", TstFile(32, 32, 200, 150, 100));
    // A black decoy for level 1: if it were read, its name would turn up in the list of opened
    // files.
    AddFile("sandm1.tst", TstFile(16, 16, 0, 0, 0));
    struct Case {
        const char *what;
        bool deviceMakesLevels;
    } cases[] = {{"device makes the levels", true}, {"the mip builder makes them", false}};
    for (const Case &c : cases) {
        // The capability is cleared and not set again inside the loop, so the case that needs it
        // has to come first.
        if (!c.deviceMakesLevels) {
            RzD3D9State.caps.Caps2 &= ~static_cast<DWORD>(D3DCAPS2_CANAUTOGENMIPMAP);
        }
        // The log is emptied so that the names checked below belong to this load alone.
        rztest::Files().opened.clear();
        RzNamedTexture *texture = RzNamedTextureLoadFromImage("sand", nullptr);
        ASSERT_NE(texture, nullptr) << c.what;
        EXPECT_EQ(NamesRead(), std::vector<std::string>{"sand.tst"}) << c.what;
        const bool deviceMips = (RzD3D9RasterExt(texture->raster)->mipAndCompression & RZ_D3D9_DEVICE_MIPS) != 0;
        EXPECT_EQ(deviceMips, c.deviceMakesLevels) << c.what;
        // The level count and the smallest level are checked just for the mip builder. There 32 x
        // 32 gives six levels, and level 5 is the single pixel that must still have the colour of
        // level 0.
        if (!deviceMips) {
            ASSERT_EQ(RzDeviceRasterMipLevelCount(texture->raster), 6);
            EXPECT_EQ(FirstPixel(texture->raster, 5), Argb(200, 150, 100)) << c.what;
        }
        EXPECT_EQ(FirstPixel(texture->raster, 0), Argb(200, 150, 100)) << c.what;
        RzNamedTextureRelease(texture);
    }
}

}  // namespace
}  // namespace rzd3d9test

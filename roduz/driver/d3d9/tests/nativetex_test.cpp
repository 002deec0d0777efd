// Native texture structs on the real device under Wine: textures written
// and read back pixel-equal (mip levels, cube faces, DXT block rows), the
// size of a texture without raster, stored byte counts checked against the
// level, device-made levels, and dictionaries of native textures (one written out
// byte by byte here).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "babintex.h"
#include "batexdict.h"
#include "batextur.h"
#include "d3d9hooks.h"
#include "d3d9texdic.h"
#include "plcore/babinary.h"
#include "plcore/batkbin.h"
#include "plcore/bastream.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

typedef std::vector<RzUInt8> Bytes;

// Offsets in a written struct (its chunk header included).
const std::size_t kStructLengthAt = 4;
// The chunk header takes 12 bytes and the head 72: platform, filter word and two 32-byte names.
// The description that follows is 16 bytes long and its last byte holds the flags, so they sit at
// offset 99 and the first level's byte count at 100.
const std::size_t kFlagsAt = 12 + 72 + 15;
const std::size_t kFirstCountAt = 100;

// Helpers for a round trip: Fill puts a known pattern into a raster, Write turns its texture into
// bytes, Read makes a second texture from them, and ExpectSamePixels compares the two rasters. The
// static helpers lock and unlock one level at a time, on the face that SetFace chose last.
class NativeTextureTest : public RasterTest {
protected:
    // The struct of a texture as slots 25 and 27 write it.
    static Bytes Write(RzNamedTexture *texture) {
        RzInt32 size = 0;
        // The size is asked for first because the writer takes it as an argument and refuses one
        // that does not match the texture.
        EXPECT_TRUE(RzD3D9NativeTextureSize(&size, texture, 0));
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        EXPECT_NE(stream, nullptr);
        EXPECT_TRUE(RzD3D9NativeTextureWrite(stream, texture, size));
        RzMemoryStreamResult result = {nullptr, 0};
        // Closing the write stream hands its buffer over through result. The bytes are copied out
        // before the buffer is freed, so the returned vector stands on its own.
        RzByteStreamClose(stream, &result);
        const RzUInt8 *bytes = static_cast<const RzUInt8 *>(result.buffer);
        Bytes out(bytes, bytes + result.length);
        RzEngineFree(result.buffer);
        // The announced size covers the 12-byte chunk header as well, so it must equal the whole
        // length of the output.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(size));
        return out;
    }

    // A texture read back by slot 26, or null.
    static RzNamedTexture *Read(Bytes &bytes) {
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzNamedTexture *texture = nullptr;
        // The stream stands at the struct's own chunk header here, not at its payload; the reader
        // takes the header itself.
        const RzBool read = RzD3D9NativeTextureRead(stream, &texture, 0);
        // The return value and the pointer must agree: a texture on success and null on failure.
        // Tests that expect a refusal rely on this when they check for null.
        EXPECT_EQ(read != 0, texture != nullptr);
        RzByteStreamClose(stream, nullptr);
        return texture;
    }

    static void SetFace(RzDeviceRaster *raster, RzInt32 face) {
        RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
        // The low four bits hold the cube flag and the high four the face, so face 3 of a cube map
        // gives 0x31. Masking with 0x0F keeps the flag while the old face is dropped.
        ext->cube = static_cast<RzUInt8>((ext->cube & 0x0F) | (face << 4));
    }

    // Fills every row's pixel bytes of a level with values of the seed.
    static bool Fill(RzDeviceRaster *raster, RzInt32 level, RzUInt32 seed) {
        RzUInt8 *pixels = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_WRITE);
        if (pixels == nullptr) {
            return false;
        }
        RzUInt32 rows = 0;
        RzUInt32 rowBytes = 0;
        // This is asked while the level is locked, as the raster's size and stride then describe
        // that level. For a block-compressed format the rows are rows of blocks, so a 12 x 12 DXT1
        // level gives 3 rows of 24 bytes.
        RzD3D9LockedLevelRows(raster, RzD3D9RasterExt(raster)->format, &rows, &rowBytes);
        for (RzUInt32 row = 0; row < rows; ++row) {
            for (RzUInt32 i = 0; i < rowBytes; ++i) {
                // The value wraps at 256; seed 1, row 2, byte 3 gives 31 + 14 + 9 = 54. As 31 is
                // odd, seeds that differ by less than 256 give different first bytes, so a level
                // or face in the wrong place is noticed. Bytes between rowBytes and the stride
                // stay untouched.
                pixels[row * raster->stride + i] = static_cast<RzUInt8>(seed * 31 + row * 7 + i * 3);
            }
        }
        return RzDeviceRasterUnlock(raster) != nullptr;
    }

    // The pixel bytes of a level, row after row.
    static Bytes Pixels(RzDeviceRaster *raster, RzInt32 level) {
        Bytes out;
        const RzUInt8 *pixels = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_READ);
        if (pixels == nullptr) {
            // An empty result stands for a failed lock, and ExpectSamePixels rejects it, so two
            // failed locks do not pass as equal pixels.
            return out;
        }
        RzUInt32 rows = 0;
        RzUInt32 rowBytes = 0;
        RzD3D9LockedLevelRows(raster, RzD3D9RasterExt(raster)->format, &rows, &rowBytes);
        for (RzUInt32 row = 0; row < rows; ++row) {
            // Padding at the end of a row is left out, which makes the result comparable between
            // rasters of different stride and with the packed rows of a written struct.
            out.insert(out.end(), pixels + row * raster->stride, pixels + row * raster->stride + rowBytes);
        }
        RzDeviceRasterUnlock(raster);
        return out;
    }

    // Every face and level of two rasters hold the same pixels.
    static void ExpectSamePixels(RzDeviceRaster *a, RzDeviceRaster *b, RzInt32 faces) {
        const RzInt32 levels = RzDeviceRasterMipLevelCount(a);
        // A failed assertion here returns from this helper and not from the test that called it.
        ASSERT_EQ(RzDeviceRasterMipLevelCount(b), levels);
        for (RzInt32 face = 0; face < faces; ++face) {
            // Both rasters have to point at the same face before their levels are locked. Plain
            // textures pass a face count of 1 and stay on face 0.
            SetFace(a, face);
            SetFace(b, face);
            for (RzInt32 level = 0; level < levels; ++level) {
                const Bytes expected = Pixels(a, level);
                EXPECT_FALSE(expected.empty());
                EXPECT_EQ(Pixels(b, level), expected) << "face " << face << " level " << level;
            }
        }
        // The rasters are put back on face 0, so later code does not go on with the last face
        // compared.
        SetFace(a, 0);
        SetFace(b, 0);
    }

    // Wraps a raster, or null, in a texture with both names set. The tests do not delete a raster
    // that went through here; they release the texture that holds it, or delete the dictionary the
    // texture was put into.
    static RzNamedTexture *Named(RzDeviceRaster *raster, const char *name, const char *mask) {
        RzNamedTexture *texture = RzNamedTextureNew(raster);
        RzNamedTextureSetName(texture, name);
        RzNamedTextureSetMaskName(texture, mask);
        return texture;
    }

    // Reads a little-endian word without a bounds check, so the caller must keep at + 4 within the
    // bytes.
    static RzUInt32 Load32(const Bytes &bytes, std::size_t at) { return RzLoadLE32(bytes.data() + at); }
};

TEST_F(NativeTextureTest, MipMapped8888TextureReadsBackPixelEqual) {
    RzDeviceRaster *raster = RzDeviceRasterNew(32, 16, 0,
                                               RZ_RASTER_TEXTURE | RZ_RASTER_CREATE_MIPMAP | (RZ_RASTER_FORMAT_8888 << 8));
    ASSERT_NE(raster, nullptr);
    // The levels are 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1; the shorter side stops at 1
    // while the longer one still halves.
    ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 6);
    for (RzInt32 level = 0; level < 6; ++level) {
        ASSERT_TRUE(Fill(raster, level, static_cast<RzUInt32>(level)));
    }
    RzNamedTexture *texture = Named(raster, "brick", "brickmask");
    // The parts of this word differ from one another (filter 6, U 3, V 2), so an exchange of two
    // of them would be noticed after the read.
    texture->filterAddressing = 0x2306;
    Bytes bytes = Write(texture);
    // Header, head, description, then 4 + 4 w h bytes per level.
    EXPECT_EQ(bytes.size(), 100u + 6 * 4 + 4 * (512 + 128 + 32 + 8 + 2 + 1));
    // The stored length leaves out the 12 bytes of its own header: 2856 bytes in all give 2844.
    EXPECT_EQ(Load32(bytes, kStructLengthAt), bytes.size() - 12);

    RzNamedTexture *copy = Read(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "brick");
    EXPECT_STREQ(copy->mask, "brickmask");
    EXPECT_EQ(copy->filterAddressing, 0x2306u);
    EXPECT_EQ(copy->raster->format, raster->format);
    EXPECT_EQ(RzD3D9RasterExt(copy->raster)->format, static_cast<RzUInt32>(D3DFMT_A8R8G8B8));
    EXPECT_EQ(RzD3D9RasterExt(copy->raster)->alpha, 1);
    EXPECT_EQ(copy->raster->width, 32);
    EXPECT_EQ(copy->raster->height, 16);
    ExpectSamePixels(raster, copy->raster, 1);
    RzNamedTextureRelease(copy);
    RzNamedTextureRelease(texture);
}

TEST_F(NativeTextureTest, ThreeLevelCubeMapReadsBackEveryFace) {
    // The raster starts without a texture so that the cube flag can be set first; the call that
    // makes the texture comes after the flag.
    RzDeviceRaster *raster =
        RzDeviceRasterNew(8, 8, 0,
                          RZ_RASTER_TEXTURE | RZ_RASTER_DONT_ALLOCATE | RZ_RASTER_CREATE_MIPMAP |
                              (RZ_RASTER_FORMAT_8888 << 8));
    ASSERT_NE(raster, nullptr);
    RzD3D9RasterExt(raster)->cube = 1;
    // Three levels are asked for although 8 x 8 would allow four, so the reader has to take the
    // count from the struct and not work it out from the size.
    ASSERT_TRUE(RzD3D9RasterMakeManagedTexture(raster, D3DFMT_A8R8G8B8, 3, 0));
    for (RzInt32 face = 0; face < 6; ++face) {
        SetFace(raster, face);
        for (RzInt32 level = 0; level < 3; ++level) {
            // The seeds run from 0 to 52 without a repeat, because the level stays below 10. No
            // two surfaces of the cube share a pattern.
            ASSERT_TRUE(Fill(raster, level, static_cast<RzUInt32>(10 * face + level)));
        }
    }
    SetFace(raster, 0);
    RzNamedTexture *texture = Named(raster, "sky", "");
    Bytes bytes = Write(texture);
    // Each face brings its own levels of 256, 64 and 16 bytes with a count before each one. That
    // is 348 bytes per face and 2188 for the whole struct.
    EXPECT_EQ(bytes.size(), 100u + 6 * (4 + 256 + 4 + 64 + 4 + 16));
    EXPECT_TRUE(bytes[kFlagsAt] & RZ_D3D9_NATIVE_CUBE);

    RzNamedTexture *copy = Read(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RzD3D9RasterCubeFlag(copy->raster), 1);
    ExpectSamePixels(raster, copy->raster, 6);
    RzNamedTextureRelease(copy);
    RzNamedTextureRelease(texture);
}

TEST_F(NativeTextureTest, DxtLevelsKeepEveryRowOfBlocks) {
    // 12 × 12 DXT1: levels of 3, 2, 1 and 1 rows of blocks (6 × 6 has two).
    RzDeviceRaster *raster =
        RzD3D9RasterCreateWithFormat(12, 12, D3DFMT_DXT1, RZ_RASTER_TEXTURE | RZ_RASTER_CREATE_MIPMAP);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 4);
    for (RzInt32 level = 0; level < 4; ++level) {
        ASSERT_TRUE(Fill(raster, level, static_cast<RzUInt32>(level + 1)));
    }
    RzNamedTexture *texture = Named(raster, "grate", "");
    Bytes bytes = Write(texture);
    EXPECT_TRUE(bytes[kFlagsAt] & RZ_D3D9_NATIVE_COMPRESSED);
    const RzUInt32 level0 = Load32(bytes, kFirstCountAt);
    // A DXT1 block covers 4 x 4 pixels in 8 bytes, so 12 pixels across take 3 blocks or 24 bytes,
    // and 12 down take 3 such rows: 72 bytes.
    EXPECT_EQ(level0, 3u * 24);
    // The second count follows the first level's data, at 100 + 4 + 72 = 176. A 6 x 6 level needs
    // 2 blocks each way, hence 32 bytes; rounding the block count down would store one row and
    // lose the pixels below it.
    EXPECT_EQ(Load32(bytes, kFirstCountAt + 4 + level0), 2u * 16);

    RzNamedTexture *copy = Read(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(RzD3D9RasterExt(copy->raster)->mipAndCompression & RZ_D3D9_COMPRESSED);
    EXPECT_EQ(RzD3D9RasterExt(copy->raster)->format, static_cast<RzUInt32>(D3DFMT_DXT1));
    ExpectSamePixels(raster, copy->raster, 1);
    RzNamedTextureRelease(copy);
    RzNamedTextureRelease(texture);
}

TEST_F(NativeTextureTest, TextureWithoutRasterIsHeaderAndHead) {
    RzNamedTexture *texture = Named(nullptr, "empty", "");
    RzInt32 size = 0;
    ASSERT_TRUE(RzD3D9NativeTextureSize(&size, texture, 0));
    EXPECT_EQ(size, RZ_D3D9_NATIVE_SIZE_NO_RASTER);
    Bytes bytes = Write(texture);
    // The platform id is the first word of the payload, directly behind the 12-byte header.
    EXPECT_EQ(Load32(bytes, 12), static_cast<RzUInt32>(RZ_D3D9_NATIVE_PLATFORM_ID));
    // A struct without raster description reads back as nothing.
    EXPECT_EQ(Read(bytes), nullptr);
    // A size that does not match the texture writes nothing.
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    EXPECT_FALSE(RzD3D9NativeTextureWrite(stream, texture, size + 4));
    RzByteStreamClose(stream, nullptr);
    RzNamedTextureRelease(texture);
}

TEST_F(NativeTextureTest, StoredByteCountsMustBeWholeRowsOfTheLevel) {
    RzDeviceRaster *raster = RzDeviceRasterNew(4, 4, 0, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
    ASSERT_NE(raster, nullptr);
    ASSERT_TRUE(Fill(raster, 0, 5));
    RzNamedTexture *texture = Named(raster, "tile", "");
    const Bytes bytes = Write(texture);
    // Four rows of 16 bytes, the value that the changed counts below depart from.
    ASSERT_EQ(Load32(bytes, kFirstCountAt), 64u);

    // Counts that are not whole rows, or reach past the struct, are refused.
    for (RzUInt32 count : {60u, 68u, 0x7FFFFFF0u}) {
        // A fresh copy per round, so that a single count is wrong each time. 60 would mean rows of
        // 15 bytes where 16 are needed, while 68 and 0x7FFFFFF0 ask for more than the 64 bytes
        // left in the struct.
        Bytes bad = bytes;
        RzStoreLE32(bad.data() + kFirstCountAt, count);
        EXPECT_EQ(Read(bad), nullptr) << count;
        // Takes the error left by the refused read, so that it is not carried into the next round.
        rztest::TakeError();
    }

    // Rows stored at a wider pitch (another device's) are copied row by row.
    Bytes padded(bytes.begin(), bytes.begin() + kFirstCountAt);
    // The count 80 in little-endian order: 4 rows of 20 bytes, where the pixels need 16.
    const Bytes count = {80, 0, 0, 0};
    padded.insert(padded.end(), count.begin(), count.end());
    for (int row = 0; row < 4; ++row) {
        // Source rows are packed, so row 2 starts at 100 + 4 + 32 = 136.
        const auto start = bytes.begin() + kFirstCountAt + 4 + 16 * row;
        padded.insert(padded.end(), start, start + 16);
        // The filler differs from zero so that it would show up in the pixels if the reader took
        // the rows as packed.
        padded.insert(padded.end(), 4, 0xEE);
    }
    // The struct grew by 16 bytes, to 184, so its length field must become 172. With the old
    // length the new byte count would reach past the end of the struct.
    RzStoreLE32(padded.data() + kStructLengthAt, static_cast<RzUInt32>(padded.size() - 12));
    RzNamedTexture *copy = Read(padded);
    ASSERT_NE(copy, nullptr);
    ExpectSamePixels(raster, copy->raster, 1);
    RzNamedTextureRelease(copy);
    RzNamedTextureRelease(texture);
}

TEST_F(NativeTextureTest, DeviceMadeLevelsNeedADeviceThatMakesThem) {
    RzDeviceRaster *raster = RzDeviceRasterNew(
        16, 16, 0,
        RZ_RASTER_TEXTURE | RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP | (RZ_RASTER_FORMAT_8888 << 8));
    ASSERT_NE(raster, nullptr);
    ASSERT_TRUE(RzD3D9RasterExt(raster)->mipAndCompression & RZ_D3D9_DEVICE_MIPS)
        << "Wine makes the levels of A8R8G8B8 textures";
    // Just level 0 gets a pattern, as the levels below it are the device's work and are not
    // stored.
    ASSERT_TRUE(Fill(raster, 0, 9));
    RzNamedTexture *texture = Named(raster, "auto", "");
    Bytes bytes = Write(texture);
    // Only level 0 is stored.
    EXPECT_EQ(bytes.size(), 100u + 4 + 16 * 16 * 4);
    EXPECT_TRUE(bytes[kFlagsAt] & RZ_D3D9_NATIVE_DEVICE_MIPS);

    // The old capability bits are kept because the same bytes are read again afterwards. The
    // second read succeeding shows that the first was refused for the missing capability and not
    // for a fault in the struct.
    const DWORD caps2 = RzD3D9State.caps.Caps2;
    RzD3D9State.caps.Caps2 &= ~static_cast<DWORD>(D3DCAPS2_CANAUTOGENMIPMAP);
    EXPECT_EQ(Read(bytes), nullptr);
    RzD3D9State.caps.Caps2 = caps2;

    RzNamedTexture *copy = Read(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Pixels(copy->raster, 0), Pixels(raster, 0));
    RzNamedTextureRelease(copy);
    RzNamedTextureRelease(texture);
}

TEST_F(NativeTextureTest, DictionaryOfTwoNativeTexturesReadsBack) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    ASSERT_NE(dictionary, nullptr);
    RzDeviceRaster *mipped = RzDeviceRasterNew(8, 8, 0,
                                               RZ_RASTER_TEXTURE | RZ_RASTER_CREATE_MIPMAP | (RZ_RASTER_FORMAT_8888 << 8));
    RzDeviceRaster *compressed = RzD3D9RasterCreateWithFormat(8, 8, D3DFMT_DXT1, RZ_RASTER_TEXTURE);
    ASSERT_NE(mipped, nullptr);
    ASSERT_NE(compressed, nullptr);
    for (RzInt32 level = 0; level < RzDeviceRasterMipLevelCount(mipped); ++level) {
        ASSERT_TRUE(Fill(mipped, level, static_cast<RzUInt32>(level)));
    }
    ASSERT_TRUE(Fill(compressed, 0, 77));
    // The two textures differ in format, level count and mask name, so mixing them up on the way
    // through the dictionary would be noticed.
    RzNamedTexture *originals[2] = {Named(mipped, "first", "firstmask"), Named(compressed, "second", "")};
    for (RzNamedTexture *texture : originals) {
        // From here the dictionary holds the originals; the test does not release them itself but
        // deletes the dictionary at the end.
        RzTextureDictionaryInsert(dictionary, texture);
    }
    RzByteStream *out = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    ASSERT_NE(RzTextureDictionaryChunkWrite(dictionary, out), nullptr);
    RzMemoryStreamResult written = {nullptr, 0};
    RzByteStreamClose(out, &written);

    // Read as the game's resource code does: the dictionary's struct, then
    // each native texture chunk through slot 26 and its extension chunk.
    RzByteStream *in = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &written);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    ASSERT_TRUE(RzByteStreamReadChunkHeader(in, &type, &length, nullptr, nullptr));
    EXPECT_EQ(type, RZ_CHUNK_TEXTURE_DICTIONARY);
    // A chunk length does not count its own 12-byte header, and this chunk is the whole of the
    // stream.
    EXPECT_EQ(length, written.length - 12);
    ASSERT_TRUE(RzByteStreamSeekChunk(in, RZ_CHUNK_STRUCT, &length, nullptr));
    RzUInt16 count = 0;
    RzUInt16 deviceId = 0;
    // The two 16-bit values make up the dictionary's struct, so after them the stream stands at
    // the first native texture chunk.
    ASSERT_NE(RzByteStreamReadUInt16(in, &count), nullptr);
    ASSERT_NE(RzByteStreamReadUInt16(in, &deviceId), nullptr);
    ASSERT_EQ(count, 2);
    std::vector<RzNamedTexture *> copies;
    for (RzUInt16 i = 0; i < count; ++i) {
        ASSERT_TRUE(RzByteStreamReadChunkHeader(in, &type, &length, nullptr, nullptr));
        EXPECT_EQ(type, RZ_CHUNK_TEXTURE_NATIVE);
        RzNamedTexture *copy = nullptr;
        // The outer header has been consumed by now and the struct's header comes next, which is
        // where this reader must start. It leaves the stream at the texture's extension chunk.
        ASSERT_TRUE(RzD3D9NativeTextureRead(in, &copy, 0));
        // The extension chunk has to be read even if it is empty, or the next round would take its
        // header for that of a texture.
        ASSERT_NE(RzExtensionChunkRead(RzNamedTextureRegistry(), in, copy), nullptr);
        copies.push_back(copy);
    }
    EXPECT_NE(RzExtensionChunkRead(RzTextureDictionaryRegistry(), in, dictionary), nullptr);
    // Ending exactly on the last byte shows that the chunk lengths and the bytes consumed agree
    // all the way through.
    EXPECT_EQ(in->u.memory.position, written.length);
    RzByteStreamClose(in, nullptr);
    // The read stream worked on this buffer, so it is freed after that stream is closed.
    RzEngineFree(written.buffer);

    // Newest first, as the dictionary lists them.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_STREQ(copies[0]->name, "second");
    EXPECT_STREQ(copies[1]->name, "first");
    EXPECT_STREQ(copies[1]->mask, "firstmask");
    ExpectSamePixels(compressed, copies[0]->raster, 1);
    ExpectSamePixels(mipped, copies[1]->raster, 1);
    // The copies were not put into the dictionary, so they are released here one by one, apart
    // from the originals.
    for (RzNamedTexture *copy : copies) {
        RzNamedTextureRelease(copy);
    }
    RzTextureDictionaryDelete(dictionary);
}

// A dictionary chunk written out here byte by byte from the layouts (never
// by the engine's writer), holding one mip-mapped 4 x 2 8888 texture, read
// as the game's resource code reads one.
TEST_F(NativeTextureTest, GoldenDictionaryOfOneMipMappedTexture) {
    // A small byte builder whose methods return the object, so fields can be chained in file
    // order. Nested chunks are built from the inside out, because a header needs the finished
    // length of its body.
    struct Golden {
        Bytes b;
        Golden &u8(RzUInt32 v) {
            b.push_back(static_cast<RzUInt8>(v));
            return *this;
        }
        // Low byte first, and u32 builds on this with the low half first: 0x2104 as a 32-bit value
        // becomes 04 21 00 00.
        Golden &u16(RzUInt32 v) { return u8(v & 0xFF).u8(v >> 8); }
        Golden &u32(RzUInt32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
        Golden &name(const char *text) {
            const std::size_t n = std::strlen(text);
            // Names take 32 bytes, filled up with zeros; a text of 32 characters or more would be
            // cut there and have no terminator.
            for (std::size_t i = 0; i < 32; ++i) u8(i < n ? static_cast<RzUInt8>(text[i]) : 0);
            return *this;
        }
        Golden &header(RzUInt32 type, std::size_t length) {
            return u32(type).u32(static_cast<RzUInt32>(length)).u32(0x1803FFFFu);  // version 0x36003, build 0xFFFF
        }
        Golden &chunk(RzUInt32 type, const Golden &body) {
            header(type, body.b.size());
            b.insert(b.end(), body.b.begin(), body.b.end());
            return *this;
        }
    };
    // Levels of 4 x 2, 2 x 1 and 1 x 1 pixels, 4 bytes each, rows unpadded.
    std::vector<Bytes> levels;
    // The byte values start at 96, 24 and 12 for the three levels, so their contents differ as
    // well as their sizes.
    for (RzUInt32 count : {32u, 8u, 4u}) {
        Bytes level;
        for (RzUInt32 i = 0; i < count; ++i) level.push_back(static_cast<RzUInt8>(count * 3 + i * 5));
        levels.push_back(level);
    }
    Golden native;
    native.u32(9).u32(0x2104).name("golden").name("goldenmask");  // platform, filter 4, U 1, V 2
    native.u32(0x8500).u32(21);                                  // mip-mapped 8888, D3DFMT_A8R8G8B8
    // Width, height, depth in bits, level count, raster type and flags; with the two words above
    // they make the 16-byte description.
    native.u16(4).u16(2).u8(32).u8(3).u8(RZ_RASTER_TEXTURE).u8(0x01);
    for (const Bytes &level : levels) {
        // The level's byte count goes in front of its data. With 36, 12 and 8 bytes for the
        // levels, the native struct comes to 72 + 16 + 56 = 144 bytes.
        native.u32(static_cast<RzUInt32>(level.size()));
        native.b.insert(native.b.end(), level.begin(), level.end());
    }
    // An empty body, so an extension chunk made from it is a bare 12-byte header with length 0.
    const Golden none;
    Golden texture;
    texture.chunk(RZ_CHUNK_STRUCT, native).chunk(RZ_CHUNK_EXTENSION, none);
    Golden counts;
    counts.u16(1).u16(2);  // one texture, device id 2
    Golden body;
    body.chunk(RZ_CHUNK_STRUCT, counts).chunk(RZ_CHUNK_TEXTURE_NATIVE, texture).chunk(RZ_CHUNK_EXTENSION, none);
    Golden dictionaryChunk;
    // The sizes add up from the inside: the texture's body is 156 + 12 = 168 bytes, the
    // dictionary's is 16 + 180 + 12 = 208, and the whole stream is 220.
    dictionaryChunk.chunk(RZ_CHUNK_TEXTURE_DICTIONARY, body);

    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    ASSERT_NE(dictionary, nullptr);
    RzMemoryStreamResult block = {dictionaryChunk.b.data(), static_cast<RzUInt32>(dictionaryChunk.b.size())};
    RzByteStream *in = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    ASSERT_TRUE(RzByteStreamReadChunkHeader(in, &type, &length, nullptr, nullptr));
    ASSERT_TRUE(RzByteStreamSeekChunk(in, RZ_CHUNK_STRUCT, &length, nullptr));
    RzUInt16 count = 0;
    RzUInt16 deviceId = 0;
    ASSERT_NE(RzByteStreamReadUInt16(in, &count), nullptr);
    ASSERT_NE(RzByteStreamReadUInt16(in, &deviceId), nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(deviceId, 2);
    ASSERT_TRUE(RzByteStreamReadChunkHeader(in, &type, &length, nullptr, nullptr));
    EXPECT_EQ(type, RZ_CHUNK_TEXTURE_NATIVE);
    RzNamedTexture *read = nullptr;
    ASSERT_TRUE(RzD3D9NativeTextureRead(in, &read, 0));
    ASSERT_NE(read, nullptr);
    EXPECT_NE(RzExtensionChunkRead(RzNamedTextureRegistry(), in, read), nullptr);
    // The dictionary takes the texture over, so deleting the dictionary is the only clean-up the
    // texture gets here.
    RzTextureDictionaryInsert(dictionary, read);
    EXPECT_NE(RzExtensionChunkRead(RzTextureDictionaryRegistry(), in, dictionary), nullptr);
    EXPECT_EQ(in->u.memory.position, dictionaryChunk.b.size());
    RzByteStreamClose(in, nullptr);

    // The stored name is in lower case, so this also shows that lookup ignores case.
    EXPECT_EQ(RzTextureDictionaryLookup(dictionary, "GOLDEN"), read);
    EXPECT_STREQ(read->mask, "goldenmask");
    EXPECT_EQ(read->filterAddressing, 0x2104u);
    RzDeviceRaster *raster = read->raster;
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->width, 4);
    EXPECT_EQ(raster->height, 2);
    // The raster keeps its format without the low byte of the creation word: 0x8500 becomes 0x85,
    // with the mip-map bit still set.
    EXPECT_EQ(raster->format, 0x85);
    ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 3);
    for (RzInt32 level = 0; level < 3; ++level) {
        EXPECT_EQ(Pixels(raster, level), levels[static_cast<std::size_t>(level)]) << "level " << level;
    }
    RzTextureDictionaryDelete(dictionary);
}

}  // namespace
}  // namespace rzd3d9test

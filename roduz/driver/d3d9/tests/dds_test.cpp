// DDS files on the real device under Wine: compressed files kept as they
// are, the software path when a format is refused, DXT1 opacity, levels and
// faces the raster lacks, broken files, and loading by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batextur.h"
#include "d3d9dxttex.h"
#include "ddsfile.h"
#include "dxtdecode.h"
#include "plcore/bastream.h"
#include "rasterfixture.h"

namespace rzd3d9test {
namespace {

typedef std::vector<RzUInt8> DdsBytes;

// As numbers, red (0xF800) is above blue (0x001F). The DXT1 tests rely on this: putting red or
// blue first chooses which of the format's two block modes a colour block uses.
const RzUInt16 kRed565 = 0xF800;
const RzUInt16 kBlue565 = 0x001F;

// The header fields a test varies. The defaults describe a 4 x 4 DXT1 image without a mip count,
// whose data is a single 8-byte block, so a test sets just what differs from that.
struct DdsShape {
    RzUInt32 width = 4;
    RzUInt32 height = 4;
    RzUInt32 mipCount = 0;  // 0: the header has no count
    RzUInt32 pfFlags = RZ_DDS_PF_FOURCC;
    RzUInt32 fourCC = RZ_FOURCC_DXT1;
    RzUInt32 bitCount = 0;
    RzUInt32 masks[4] = {0, 0, 0, 0};
    RzUInt32 caps2 = 0;  // cube map and face bits
};

// A square uncompressed shape with 32 bits a pixel. The fourCC must be cleared here because the
// default shape names DXT1, and `bitCount` must be set because LevelBytes computes the size of
// uncompressed levels from it.
DdsShape Argb8888(RzUInt32 side) {
    DdsShape s;
    s.width = s.height = side;
    s.pfFlags = RZ_DDS_PF_RGBA;
    s.fourCC = 0;
    s.bitCount = 32;
    s.masks[0] = 0xFF0000;
    s.masks[1] = 0xFF00;
    s.masks[2] = 0xFF;
    s.masks[3] = 0xFF000000u;
    return s;
}

// Writes the value low byte first, whatever the byte order of the machine. The caller must have
// sized `bytes` to at least `at + 4`, since indexing past the end is not checked.
void Put32(DdsBytes &bytes, std::size_t at, RzUInt32 value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<RzUInt8>(value >> (8 * i));
    }
}

// The magic and header of a file, byte by byte.
DdsBytes DdsHead(const DdsShape &s) {
    // Starting from zeros lets the code below write just the fields that matter. Offsets count
    // from the start of the file, so they include the four bytes of the magic.
    DdsBytes bytes(RZ_DDS_FILE_HEAD_BYTES, 0);
    Put32(bytes, 0, RZ_DDS_MAGIC);
    Put32(bytes, 4, 124);
    // The mip count flag goes in only with a nonzero count, so a shape with `mipCount` 0 gives a
    // header that makes no claim about levels, not one that claims zero of them.
    Put32(bytes, 8, 0x1007 | (s.mipCount != 0 ? RZ_DDS_FLAG_MIPMAP_COUNT : 0));
    Put32(bytes, 12, s.height);
    Put32(bytes, 16, s.width);
    Put32(bytes, 28, s.mipCount);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, s.pfFlags);
    Put32(bytes, 84, s.fourCC);
    Put32(bytes, 88, s.bitCount);
    for (int i = 0; i < 4; ++i) {
        Put32(bytes, 92 + 4 * i, s.masks[i]);
    }
    Put32(bytes, 108, 0x1000 | (s.caps2 != 0 ? RZ_DDS_CAPS1_COMPLEX : 0) | (s.mipCount != 0 ? 0x400008 : 0));
    Put32(bytes, 112, s.caps2);
    return bytes;
}

// DdsBytes a level of the file holds.
RzUInt32 LevelBytes(const DdsShape &s, RzUInt32 level) {
    // Halving stops at 1, so levels past the smallest keep a size. A 16 x 16 DXT1 file has levels
    // of 128, 32 and 8 bytes, and 8 bytes for each one after that.
    const RzUInt32 w = std::max(1u, s.width >> level);
    const RzUInt32 h = std::max(1u, s.height >> level);
    if (s.pfFlags == RZ_DDS_PF_FOURCC) {
        // Sides round up to whole 4 x 4 blocks, so a 1 x 1 level still takes a full block: (1 + 3)
        // / 4 = 1, which is 8 bytes in DXT1 and 16 otherwise.
        return (w + 3) / 4 * ((h + 3) / 4) * (s.fourCC == RZ_FOURCC_DXT1 ? 8 : 16);
    }
    return w * h * s.bitCount / 8;
}

// Level bytes whose values tell level, face and position apart.
DdsBytes DdsPattern(RzUInt32 bytes, RzUInt32 seed) {
    DdsBytes out(bytes);
    for (RzUInt32 i = 0; i < bytes; ++i) {
        // The sum wraps to a byte. Seed 3 starts 111, 122, 133. Both factors are odd, so seeds
        // below 256 differ in their first byte, and within one pattern values repeat only after
        // 256 bytes, which exposes shifted or swapped data.
        out[i] = static_cast<RzUInt8>(seed * 37 + i * 11);
    }
    return out;
}

// One 8-byte DXT1 colour block: two endpoint colours, low byte first, then one byte of four 2-bit
// indices for each row. All rows get the same byte: 0xFF gives index 3 everywhere, 0xAA index 2
// everywhere, and 0x03 index 3 in the first texel of each row.
DdsBytes ColourBlock(RzUInt16 c0, RzUInt16 c1, RzUInt8 indices) {
    return {static_cast<RzUInt8>(c0), static_cast<RzUInt8>(c0 >> 8), static_cast<RzUInt8>(c1),
            static_cast<RzUInt8>(c1 >> 8), indices, indices, indices, indices};
}

void Append(DdsBytes &to, const DdsBytes &from) { to.insert(to.end(), from.begin(), from.end()); }

class DdsTest : public RasterTest {
protected:
    void BeforeOpen() override { rztest::InstallMemoryFiles(); }

    // Reads a file from a memory stream; the stream's position afterwards
    // tells how much was read.
    RzDeviceRaster *Read(DdsBytes &file, RzUInt32 *position = nullptr) {
        // The stream is opened on the bytes of `file` themselves, so the vector must stay alive
        // and unresized until the stream is closed.
        RzMemoryStreamResult block = {file.data(), static_cast<RzUInt32>(file.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return nullptr;
        }
        RzDeviceRaster *raster = RzD3D9DdsRead(stream);
        // The position is part of the stream, so it has to be taken before the close below. It is
        // reported even when no raster came back.
        if (position != nullptr) {
            *position = stream->u.memory.position;
        }
        RzByteStreamClose(stream, nullptr);
        return raster;
    }

    // The bytes of a level (of a face), `rowBytes` of each of `rows` rows.
    static DdsBytes Stored(RzDeviceRaster *raster, RzInt32 face, RzInt32 level, RzUInt32 rowBytes, RzUInt32 rows) {
        RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
        // The face to lock is chosen through the upper four bits of `cube`, while the lower four
        // are kept. Face 5 turns a low part of 1 into 0x51.
        ext->cube = static_cast<RzUInt8>((ext->cube & 0x0F) | (face << 4));
        DdsBytes out;
        const RzUInt8 *pixels = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_READ);
        if (pixels != nullptr) {
            for (RzUInt32 row = 0; row < rows; ++row) {
                // Rows are `stride` apart in the locked memory but only `rowBytes` of each are
                // compared, which leaves out any padding. For a compressed level a row is a row of
                // blocks: 256 x 256 in DXT5 is 64 rows of 64 * 16 bytes.
                out.insert(out.end(), pixels + row * raster->stride, pixels + row * raster->stride + rowBytes);
            }
            RzDeviceRasterUnlock(raster);
        }
        // Goes back to face 0, so a later lock of this raster does not land on the face chosen
        // here.
        ext->cube &= 0x0F;
        return out;
    }

    static RzUInt32 RawPixel16(RzDeviceRaster *raster, RzInt32 level) {
        const std::vector<RzUInt32> pixels = ReadLevel(raster, level, 2);
        // The fallback 0xDEAD equals neither pixel value the tests expect, so a level that could
        // not be read fails the comparison.
        return pixels.empty() ? 0xDEAD : pixels[0];
    }
};

TEST_F(DdsTest, Dxt5FileOnADeviceHoldingDxt5KeepsItsBlocks) {
    DdsShape s;
    s.width = s.height = 256;
    // Nine levels are the full chain from 256 down to 1, so the file and the raster agree in their
    // level count and nothing has to be skipped or generated.
    s.mipCount = 9;
    s.fourCC = RZ_FOURCC_DXT5;
    DdsBytes file = DdsHead(s);
    std::vector<DdsBytes> levels;
    for (RzUInt32 level = 0; level < 9; ++level) {
        levels.push_back(DdsPattern(LevelBytes(s, level), level));
        Append(file, levels.back());
    }
    RzUInt32 position = 0;
    RzDeviceRaster *raster = Read(file, &position);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(position, file.size());
    EXPECT_TRUE(RzD3D9RasterHoldsDxt(raster));
    EXPECT_EQ(RzD3D9RasterExt(raster)->format, static_cast<RzUInt32>(D3DFMT_DXT5));
    EXPECT_EQ(raster->format, RZ_RASTER_FORMAT_MIPMAP | RZ_RASTER_FORMAT_4444);
    EXPECT_EQ(raster->depth, 16);
    EXPECT_EQ(RzD3D9RasterExt(raster)->alpha, 1);
    ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 9);
    EXPECT_EQ(Stored(raster, 0, 0, 64 * 16, 64), levels[0]);
    // Level 5 is 8 x 8 texels, two rows of two blocks. Level 8 below is 1 x 1 and still holds one
    // whole block.
    EXPECT_EQ(Stored(raster, 0, 5, 2 * 16, 2), levels[5]);
    EXPECT_EQ(Stored(raster, 0, 8, 16, 1), levels[8]);
    RzDeviceRasterDelete(raster);
}

TEST_F(DdsTest, Dxt5RefusedIsDecodedFromTheTopLevelWithLevelsMadeFromIt) {
    struct Case {
        bool a4r4g4b4Held;
        RzUInt8 pixelFormat;
        D3DFORMAT d3dFormat;
        // With four bits a channel, 248 >> 4 = 15 gives 0xFF00. With five bits, 248 >> 3 = 31
        // under a set alpha bit gives 0xFC00.
        RzUInt32 redPixel;  // opaque red (248, 0, 0) packed
    } cases[] = {
        {true, RZ_RASTER_FORMAT_4444, D3DFMT_A4R4G4B4, 0xFF00},
        {false, RZ_RASTER_FORMAT_1555, D3DFMT_A1R5G5B5, 0xFC00},
    };
    DdsShape s;
    s.width = s.height = 256;
    s.mipCount = 9;
    s.fourCC = RZ_FOURCC_DXT5;
    // Every block: alpha 255 (both endpoints' index 0 is 255), colour red.
    DdsBytes block = {255, 0, 0, 0, 0, 0, 0, 0};
    Append(block, ColourBlock(kRed565, 0, 0));
    DdsBytes file = DdsHead(s);
    const RzUInt32 topBytes = LevelBytes(s, 0);
    for (RzUInt32 i = 0; i < topBytes / 16; ++i) {
        Append(file, block);
    }
    for (RzUInt32 level = 1; level < 9; ++level) {
        // The smaller levels hold filler that does not decode to opaque red, so red in the
        // raster's lowest level can come only from the top level.
        Append(file, DdsBytes(LevelBytes(s, level), 0x55));
    }
    for (const Case &c : cases) {
        // The assignment replaces the whole set, so each case starts with DXT5 alone refused and
        // does not inherit what the previous one added.
        RefusedFormats() = {D3DFMT_DXT5};
        if (!c.a4r4g4b4Held) {
            RefusedFormats().insert(D3DFMT_A4R4G4B4);
        }
        RzUInt32 position = 0;
        RzDeviceRaster *raster = Read(file, &position);
        ASSERT_NE(raster, nullptr);
        // Only the top level was read.
        EXPECT_EQ(position, RZ_DDS_FILE_HEAD_BYTES + topBytes);
        EXPECT_FALSE(RzD3D9RasterHoldsDxt(raster));
        EXPECT_EQ(raster->format, RZ_RASTER_FORMAT_MIPMAP | RZ_RASTER_FORMAT_AUTO_MIPMAP | c.pixelFormat);
        EXPECT_EQ(RzD3D9RasterExt(raster)->format, static_cast<RzUInt32>(c.d3dFormat));
        ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 9);
        EXPECT_EQ(RawPixel16(raster, 0), c.redPixel);
        // The lowest level was made from the top one.
        EXPECT_EQ(RawPixel16(raster, 8), c.redPixel);
        RzDeviceRasterDelete(raster);
    }
}

// In DXT1, index 3 is an opaque blend when the first endpoint is the larger number, and
// transparent when it is smaller or equal. Both the endpoint order and the indices therefore
// decide, and the cases vary each of them.
TEST_F(DdsTest, Dxt1OpacityFollowsBlocksWithTransparentTexels) {
    const DdsBytes opaque = ColourBlock(kRed565, kBlue565, 0x00);
    struct Case {
        const char *what;
        DdsBytes special;       // the last block of level 0
        DdsBytes secondLevel;   // the block of level 1 (empty: one level)
        bool transparent;
    } cases[] = {
        {"first colour above the second, index 3", ColourBlock(kRed565, kBlue565, 0xFF), {}, false},
        {"first colour below the second, index 3", ColourBlock(kBlue565, kRed565, 0xFF), {}, true},
        {"first colour below the second, no index 3", ColourBlock(kBlue565, kRed565, 0xAA), {}, false},
        {"equal colours, one texel with index 3", ColourBlock(kRed565, kRed565, 0x03), {}, true},
        {"transparent texel on level 1 only", opaque, ColourBlock(kBlue565, kRed565, 0xFF), true},
    };
    for (const Case &c : cases) {
        DdsShape s;
        s.width = s.height = 8;
        s.mipCount = c.secondLevel.empty() ? 0 : 2;
        DdsBytes file = DdsHead(s);
        // An 8 x 8 level has four blocks. Three opaque ones come before the special one, so the
        // reader must look through to the end of the level to find a transparent texel.
        for (int i = 0; i < 3; ++i) {
            Append(file, opaque);
        }
        Append(file, c.special);
        Append(file, c.secondLevel);
        RzDeviceRaster *raster = Read(file);
        ASSERT_NE(raster, nullptr) << c.what;
        EXPECT_EQ(raster->format & RZ_RASTER_FORMAT_PIXEL_MASK,
                  c.transparent ? RZ_RASTER_FORMAT_1555 : RZ_RASTER_FORMAT_565)
            << c.what;
        EXPECT_EQ(RzD3D9RasterExt(raster)->alpha, c.transparent ? 1 : 0) << c.what;
        EXPECT_EQ(raster->depth, 16);
        RzDeviceRasterDelete(raster);
    }
}

TEST_F(DdsTest, LevelsBeyondTheRastersAreSkipped) {
    // A 16 × 16 file claiming 8 levels: the raster has 5, the three 1 × 1
    // levels after them are passed over.
    DdsShape flat;
    flat.width = flat.height = 16;
    flat.mipCount = 8;
    DdsBytes file = DdsHead(flat);
    std::vector<DdsBytes> levels;
    for (RzUInt32 level = 0; level < 8; ++level) {
        levels.push_back(DdsPattern(LevelBytes(flat, level), level));
        Append(file, levels.back());
    }
    RzUInt32 position = 0;
    RzDeviceRaster *raster = Read(file, &position);
    ASSERT_NE(raster, nullptr);
    // The skipped levels still have to be consumed: ending at the file's size shows that the
    // reader moved past all 208 bytes of level data.
    EXPECT_EQ(position, file.size());
    ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 5);
    EXPECT_EQ(Stored(raster, 0, 4, 8, 1), levels[4]);
    RzDeviceRasterDelete(raster);

    // A cube map with 4 levels on a device that cannot mip-filter cube
    // textures: one level per face, the other three skipped on each face.
    RzD3D9State.caps.CubeTextureFilterCaps &= ~0x30000u;
    DdsShape cube = Argb8888(8);
    cube.mipCount = 4;
    cube.caps2 = 0xFE00;
    file = DdsHead(cube);
    std::vector<DdsBytes> faces;
    for (RzUInt32 face = 0; face < 6; ++face) {
        for (RzUInt32 level = 0; level < 4; ++level) {
            // A face's four levels (256, 64, 16 and 4 bytes) lie together before the next face
            // starts. If the 84 bytes after level 0 were not skipped on each face, the next face
            // would be read from the wrong place.
            const DdsBytes bytes = DdsPattern(LevelBytes(cube, level), 10 * face + level);
            if (level == 0) {
                faces.push_back(bytes);
            }
            Append(file, bytes);
        }
    }
    raster = Read(file, &position);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(position, file.size());
    EXPECT_EQ(RzD3D9RasterCubeFlag(raster), 1);
    ASSERT_EQ(RzDeviceRasterMipLevelCount(raster), 1);
    for (RzInt32 face = 0; face < 6; ++face) {
        EXPECT_EQ(Stored(raster, face, 0, 32, 8), faces[static_cast<std::size_t>(face)]) << face;
    }
    RzDeviceRasterDelete(raster);
}

TEST_F(DdsTest, CubeMapWithOnlyPositiveXReadsThatFace) {
    DdsShape s = Argb8888(4);
    s.caps2 = 0x200 | RZ_DDS_CAPS2_FACE_POSITIVE_X;
    DdsBytes file = DdsHead(s);
    // The file holds one face of 4 x 4 x 4 = 64 bytes. A reader that expected six would run out of
    // data, so the header's face bits must decide how many are read.
    const DdsBytes face = DdsPattern(64, 3);
    Append(file, face);
    RzUInt32 position = 0;
    RzDeviceRaster *raster = Read(file, &position);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(position, file.size());
    EXPECT_EQ(RzD3D9RasterCubeFlag(raster), 1);
    EXPECT_EQ(raster->format & RZ_RASTER_FORMAT_PIXEL_MASK, RZ_RASTER_FORMAT_8888);
    EXPECT_EQ(RzD3D9RasterExt(raster)->alpha, 1);
    EXPECT_EQ(Stored(raster, 0, 0, 16, 4), face);
    RzDeviceRasterDelete(raster);
}

TEST_F(DdsTest, BrokenFilesGiveNoRaster) {
    struct Case {
        const char *what;
        DdsBytes file;
    };
    std::vector<Case> cases;
    DdsShape two;
    two.width = two.height = 8;
    two.mipCount = 2;
    DdsBytes truncated = DdsHead(two);
    // Four of the 40 data bytes are missing, so level 0 is complete and the read fails in level 1.
    Append(truncated, DdsBytes(LevelBytes(two, 0) + LevelBytes(two, 1) - 4, 0));
    cases.push_back({"a level cut short", truncated});
    DdsShape many = two;
    many.mipCount = 40;
    cases.push_back({"40 levels", DdsHead(many)});
    // 40000 * 40000 * 32 is 51,200,000,000, far above what 32 bits hold. The file has no level
    // data at all.
    DdsShape huge = Argb8888(40000);
    cases.push_back({"width x height x bits beyond 32 bits", DdsHead(huge)});
    DdsShape cubeL8;
    cubeL8.pfFlags = 0x20000;
    cubeL8.fourCC = 0;
    cubeL8.bitCount = 8;
    cubeL8.masks[0] = 0xFF;
    cubeL8.caps2 = 0xFE00;
    DdsBytes cubeFile = DdsHead(cubeL8);
    // All six faces of 16 bytes are present, so the refusal cannot come from missing data.
    Append(cubeFile, DdsBytes(6 * 16, 0));
    cases.push_back({"cube map of a luminance format", cubeFile});
    const DdsBytes head = DdsHead(two);
    // The first 100 bytes end before the caps fields at offsets 108 and 112.
    cases.push_back({"header cut short", DdsBytes(head.begin(), head.begin() + 100)});
    for (Case &c : cases) {
        EXPECT_EQ(Read(c.file), nullptr) << c.what;
        rztest::TakeError();
    }

    // A cube map in a format the device refuses for cube textures.
    RefusedFormats() = {D3DFMT_A8R8G8B8};
    // The data is complete for six faces of 64 bytes, and the format is one that the positive X
    // test loads as a cube map, which leaves the device's refusal as the reason for failing.
    DdsShape cube = Argb8888(4);
    cube.caps2 = 0xFE00;
    DdsBytes file = DdsHead(cube);
    Append(file, DdsBytes(6 * 64, 0));
    EXPECT_EQ(Read(file), nullptr);
}

TEST_F(DdsTest, LoadingByNameFollowsTheSearchPathAndRecordsNothingWhenAbsent) {
    DdsShape s;
    DdsBytes wall = DdsHead(s);
    Append(wall, ColourBlock(kRed565, kBlue565, 0));
    // The file exists only under the second folder of the search path, so finding it requires a
    // miss in `maps\` first. The name passed in has no extension; the loader adds `.dds`.
    rztest::Files().files["tex\\wall.dds"] = wall;
    ASSERT_NE(RzPixelImageSetSearchPath("maps\\;tex\\"), nullptr);

    RzNamedTexture *texture = RzD3D9LoadDdsTexture("wall", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "wall");
    // The filter follows the level count: this file without mipmaps gives 2, and the four-level
    // file at the end of the test gives 6.
    EXPECT_EQ(texture->filterAddressing & RZ_TEXTURE_FILTER_MASK, 2u);
    EXPECT_EQ(texture->refCount, 1);
    const std::vector<std::string> &probed = rztest::Files().probed;
    const auto first = std::find(probed.begin(), probed.end(), "maps\\wall.dds");
    const auto second = std::find(probed.begin(), probed.end(), "tex\\wall.dds");
    // Finding both names is not enough; the order of the probes must match the order of the
    // folders in the search path.
    EXPECT_TRUE(first != probed.end() && second != probed.end() && first < second);
    RzNamedTextureRelease(texture);

    // Not a DDS texture: no texture and no error (the image files come next).
    rztest::TakeError();
    EXPECT_EQ(RzD3D9LoadDdsTexture("nothing", nullptr), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NONE);

    // An absolute name is read as it stands and named after its last part.
    DdsShape mipped;
    mipped.width = mipped.height = 8;
    mipped.mipCount = 4;
    DdsBytes rock = DdsHead(mipped);
    for (RzUInt32 level = 0; level < 4; ++level) {
        Append(rock, DdsPattern(LevelBytes(mipped, level), level));
    }
    rztest::Files().files["c:\\art\\rock.dds"] = rock;
    texture = RzD3D9LoadDdsTexture("c:\\art\\rock", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "rock");
    EXPECT_EQ(texture->filterAddressing & RZ_TEXTURE_FILTER_MASK, 6u);
    RzNamedTextureRelease(texture);
}

}  // namespace
}  // namespace rzd3d9test

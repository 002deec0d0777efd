#include "gametexturedictionary.h"

#include <cstring>

#include "baimage.h"
#include "baimras.h"
#include "baraster.h"
#include "barendst.h"
#include "batexdict.h"
#include "batextur.h"
#include "plcore/baerr.h"
#include "plcore/bastream.h"
#include "plcore/rzstring.h"

namespace {

const RzUInt32 kHeaderBytes = 12;
const RzUInt32 kRecordBytes = 92;
// What lies between the record and the pixels of an 8-bit texture of a
// palette kind the game does not know.
const RzUInt32 kUnknownPaletteBytes = 2000;
// "Base_Grime" is blanked in the one dictionary that holds this many textures.
const RzUInt32 kGrimeDictionaryCount = 62;

// Record fields (byte offsets).
const int kAddressingAt = 5;
const int kNameAt = 8;
const int kPaletteKindAt = 73;
const int kWidthAt = 80;
const int kHeightAt = 82;
const int kDepthAt = 84;
const int kDataSizeAt = 88;

// The part of the dictionary's chunk body not read yet. Every read and skip
// stays inside it, so a size field that lies fails here instead of reading
// into whatever follows the chunk.
struct BodyReader {
    RzByteStream *stream;
    RzUInt32 left;

    bool Read(void *buffer, RzUInt32 n) {
        if (n > left) {
            return RzErrorFalse(RZ_ERR_STREAM_READ);
        }
        left -= n;
        return RzByteStreamReadRequired(stream, buffer, n) != nullptr;
    }
    bool Skip(RzUInt32 n) {
        if (n > left) {
            return RzErrorFalse(RZ_ERR_STREAM_READ);
        }
        left -= n;
        return n == 0 || RzByteStreamSkip(stream, n) != nullptr;
    }
    // A chunk header: its body length (id and version are not looked at).
    bool Header(RzUInt32 *length) {
        RzUInt8 header[kHeaderBytes];
        if (!Read(header, kHeaderBytes)) {
            return false;
        }
        *length = RzLoadLE32(header + 4);
        return true;
    }
    // Goes to the body's end.
    void Finish() {
        if (left != 0) {
            RzByteStreamSkip(stream, left);
            left = 0;
        }
    }
};

bool PowerOfTwo(RzInt32 n) { return n > 0 && (n & (n - 1)) == 0; }

RzUInt32 PaletteEntries(RzUInt8 kind) {
    switch (kind) {
    case 0x25:
    case 0x26:
    case 0xA6: return 256;
    case 0x45:
    case 0x46:
    case 0xC6: return 32;
    default: return 0;
    }
}

// The Morton walk: visit(x, y, s) splits the square of side s at (x, y) into
// four quarters of side s / 2 and visits them top left, top right, bottom
// left, bottom right; a 2 × 2 block hands its four cells, in that same order, the
// next four source elements. Quadrants outside the image take nothing, so
// the walk costs what the image holds, not the square around it. Elements of
// a block that fall outside an image one element wide or high are read and
// dropped. 32-bit elements turn from B, G, R, A into R, G, B, A.
struct MortonWalk {
    BodyReader *reader;
    RzPixelImage *image;
    RzUInt32 elementBytes;
    bool ok;

    void Visit(RzInt32 x, RzInt32 y, RzInt32 s) {
        if (!ok || x >= image->width || y >= image->height) {
            return;
        }
        if (s > 2) {
            const RzInt32 h = s / 2;
            Visit(x, y, h);
            Visit(x + h, y, h);
            Visit(x, y + h, h);
            Visit(x + h, y + h, h);
            return;
        }
        RzUInt8 block[16];
        if (!reader->Read(block, 4 * elementBytes)) {
            ok = false;
            return;
        }
        for (RzInt32 k = 0; k < 4; ++k) {
            const RzInt32 px = x + (k & 1);
            const RzInt32 py = y + (k >> 1);
            if (px >= image->width || py >= image->height) {
                continue;
            }
            const RzUInt8 *from = block + k * elementBytes;
            RzUInt8 *to = image->pixels + static_cast<std::size_t>(py) * image->stride +
                          static_cast<std::size_t>(px) * elementBytes;
            if (elementBytes == 1) {
                to[0] = from[0];
            } else {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        }
    }
};

// One texture's record fields.
struct TextureRecord {
    RzChar name[RZ_TEXTURE_NAME_SIZE];
    RzUInt8 addressing;
    RzUInt8 paletteKind;
    RzInt32 width;
    RzInt32 height;
    RzUInt8 depth;
    RzUInt32 dataSize;
};

TextureRecord ParseRecord(const RzUInt8 *record) {
    TextureRecord r;
    std::memcpy(r.name, record + kNameAt, RZ_TEXTURE_NAME_SIZE);
    r.name[RZ_TEXTURE_NAME_SIZE - 1] = '\0';
    r.addressing = record[kAddressingAt];
    r.paletteKind = record[kPaletteKindAt];
    r.width = RzLoadLE16(record + kWidthAt);
    r.height = RzLoadLE16(record + kHeightAt);
    r.depth = record[kDepthAt];
    r.dataSize = RzLoadLE32(record + kDataSizeAt);
    return r;
}

// Makes the texture of a filled image and puts it into the dictionary: false
// when the device or memory failed (nothing is left then).
bool AddTexture(RzTextureDictionary *dictionary, RzPixelImage *image, const TextureRecord &r, bool mipMapped) {
    RzInt32 word = RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8);
    if (mipMapped) {
        word |= RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP;
    } else {
        // Off for this raster only.
        RzNamedTextureSetMipLevelsOn(0);
        RzNamedTextureSetMipAutoGenerate(0);
    }
    RzDeviceRaster *raster = RzDeviceRasterNew(r.width, r.height, 32, word);
    if (raster != nullptr && RzDeviceRasterFromImage(raster, image) == nullptr) {
        RzDeviceRasterDelete(raster);
        raster = nullptr;
    }
    if (!mipMapped) {
        RzNamedTextureSetMipLevelsOn(1);
        RzNamedTextureSetMipAutoGenerate(1);
    }
    if (raster == nullptr) {
        return false;
    }
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    if (texture == nullptr) {
        RzDeviceRasterDelete(raster);
        return false;
    }
    RzNamedTextureSetName(texture, r.name);
    const RzUInt32 u = r.addressing & 0x0Fu;
    const RzUInt32 v = r.addressing > 4 ? 1u : 0u;
    const RzUInt32 filter = mipMapped ? RZ_TEXTURE_FILTER_LINEAR_MIP_LINEAR : RZ_TEXTURE_FILTER_LINEAR;
    texture->filterAddressing = filter | (u << 8) | (v << 12);
    RzTextureDictionaryInsert(dictionary, texture);
    return true;
}

// Reads one texture after its record. Returns false when the dictionary
// cannot go on (cut body, lying size, no memory); a texture the reader
// refuses is skipped and true returned.
bool ReadTexture(BodyReader *reader, RzTextureDictionary *dictionary, const TextureRecord &r, RzUInt32 count) {
    const bool eightBit = r.depth == 8;
    const RzUInt32 entries = eightBit ? PaletteEntries(r.paletteKind) : 0;
    RzUInt32 paletteBytes = 4 * entries;
    if (eightBit && entries == 0) {
        paletteBytes = kUnknownPaletteBytes;
    }
    const RzUInt32 elementBytes = eightBit ? 1 : 4;
    // The walk reads whole 2 × 2 blocks, also where a side is 1.
    const RzUInt64 walked = static_cast<RzUInt64>(r.width < 2 ? 2 : r.width) * (r.height < 2 ? 2 : r.height) *
                            elementBytes;
    const bool placeable = ((eightBit && entries != 0) || r.depth == 32) && PowerOfTwo(r.width) &&
                           PowerOfTwo(r.height) && (r.width >= 2 || r.height >= 2) && r.dataSize >= walked;
    if (!placeable) {
        return reader->Skip(paletteBytes) && reader->Skip(r.dataSize);
    }
    if (static_cast<RzUInt64>(paletteBytes) + r.dataSize > reader->left) {
        return RzErrorFalse(RZ_ERR_STREAM_READ);  // before allocating for it
    }
    RzPixelImage *image = RzPixelImageNewWithPixels(r.width, r.height, eightBit ? 8 : 32);
    if (image == nullptr) {
        return false;
    }
    bool ok = true;
    if (eightBit) {
        RzUInt8 palette[4 * 256];
        ok = reader->Read(palette, paletteBytes);
        std::memset(image->palette, 0, 4 * 256);
        for (RzUInt32 i = 0; ok && i < entries; ++i) {
            image->palette[4 * i + 0] = palette[4 * i + 2];
            image->palette[4 * i + 1] = palette[4 * i + 1];
            image->palette[4 * i + 2] = palette[4 * i + 0];
            image->palette[4 * i + 3] = palette[4 * i + 3];
        }
    }
    MortonWalk walk = {reader, image, elementBytes, ok};
    walk.Visit(0, 0, r.width > r.height ? r.width : r.height);
    ok = walk.ok && reader->Skip(static_cast<RzUInt32>(r.dataSize - walked));
    if (ok && eightBit && count == kGrimeDictionaryCount && RzStringCompareNoCase(r.name, "Base_Grime") == 0) {
        std::memset(image->pixels, 0, static_cast<std::size_t>(image->stride) * image->height);
        std::memset(image->palette, 0, 4 * 256);
    }
    const bool mipMapped = !(eightBit && std::strncmp(r.name, "xmp", 3) == 0);
    ok = ok && AddTexture(dictionary, image, r, mipMapped);
    RzPixelImageDelete(image);
    return ok;
}

bool ReadTextures(BodyReader *reader, RzTextureDictionary *dictionary) {
    RzUInt32 length = 0;
    RzUInt8 countBytes[4];
    if (!reader->Header(&length) || !reader->Read(countBytes, 4)) {
        return false;
    }
    const RzUInt32 count = RzLoadLE32(countBytes);
    // Each texture takes at least its headers and record, so a count that
    // lies ends at the body's end.
    for (RzUInt32 i = 0; i < count; ++i) {
        RzUInt8 record[kRecordBytes];
        if (!reader->Header(&length) || !reader->Header(&length) || !reader->Read(record, kRecordBytes) ||
            !ReadTexture(reader, dictionary, ParseRecord(record), count) || !reader->Header(&length) ||
            !reader->Skip(length)) {
            return false;
        }
    }
    return reader->Header(&length);
}

} // namespace

RzTextureDictionary *ReadGameTextureDictionary(RzByteStream *stream, std::uint32_t size) {
    BodyReader reader = {stream, size};
    RzNamedTextureSetMipLevelsOn(1);
    RzNamedTextureSetMipAutoGenerate(1);
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    if (dictionary != nullptr) {
        RzTextureDictionaryMakeCurrent(dictionary);
        if (!ReadTextures(&reader, dictionary)) {
            RzTextureDictionaryDelete(dictionary);
            dictionary = nullptr;
        }
    }
    reader.Finish();
    RzTextureDictionaryMakeCurrent(nullptr);
    RzNamedTextureSetMipLevelsOn(0);
    RzNamedTextureSetMipAutoGenerate(0);
    return dictionary;
}

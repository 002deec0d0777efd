// Windows bitmap files: reading (file header, core or 40-byte info header,
// palette, uncompressed or 8-bit run-length rows stored bottom row first)
// and writing (40-byte info header, 4-, 8- or 24-bit rows).
#include "rztbmp.h"

#include <cstring>

#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

namespace {

const RzMemoryHint kRowHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, 0);
const RzUInt32 kFileHeaderBytes = 14;
const RzUInt32 kCoreHeaderBytes = 12;
const RzUInt32 kInfoHeaderBytes = 40;
const RzUInt32 kCompressionNone = 0;
const RzUInt32 kCompressionRle8 = 1;
const RzUInt32 kCompressionRle4 = 2;
// Most bytes of rows one byte of 8-bit run-length data can give.
const RzUInt32 kRle8Expansion = 128;
// Unsupported header, compression or size; unsupported row conversion.
const RzUInt32 kErrUnsupported = RZ_ERR_BAD_IMAGE_DEPTH;
const RzUInt32 kErrConversion = RZ_ERR_BAD_GAMMA_DEPTH;

// What the headers of a bitmap say.
struct BmpHeader {
    RzUInt32 dataOffset;
    RzUInt32 infoSize;
    RzInt32 width;
    RzInt32 height;
    RzInt32 bits;
    RzUInt32 compression;
    RzUInt32 colours;  // palette entries stored in the file (0 above 8 bits)
};

void Raise(RzUInt32 code) { RzErrorSet(RZT_BMP_PLUGIN_ID, static_cast<RzInt32>(code)); }

bool BitsSupported(RzInt32 bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Reads the file header and the info header; false with the error raised.
bool ReadHeader(RzByteStream *stream, BmpHeader *header) {
    RzUInt8 bytes[kInfoHeaderBytes];
    if (RzByteStreamReadRequired(stream, bytes, 4) == nullptr) {
        return false;
    }
    if (RzLoadLE16(bytes) != 0x4D42) {
        Raise(kErrUnsupported);
        return false;
    }
    // Rest of the file size, two reserved words, data offset, info size.
    if (RzByteStreamReadRequired(stream, bytes, 14) == nullptr) {
        return false;
    }
    header->dataOffset = RzLoadLE32(bytes + 6);
    header->infoSize = RzLoadLE32(bytes + 10);
    header->compression = kCompressionNone;
    RzUInt32 coloursUsed = 0;
    if (header->infoSize == kCoreHeaderBytes) {
        if (RzByteStreamReadRequired(stream, bytes, 8) == nullptr) {
            return false;
        }
        header->width = static_cast<RzInt16>(RzLoadLE16(bytes));
        header->height = static_cast<RzInt16>(RzLoadLE16(bytes + 2));
        header->bits = RzLoadLE16(bytes + 6);
    } else if (header->infoSize >= kInfoHeaderBytes) {
        // Longer headers start like the 40-byte one; the rest is skipped.
        if (RzByteStreamReadRequired(stream, bytes, kInfoHeaderBytes - 4) == nullptr ||
            RzByteStreamSkip(stream, header->infoSize - kInfoHeaderBytes) == nullptr) {
            return false;
        }
        header->width = RzLoadLEInt32(bytes);
        header->height = RzLoadLEInt32(bytes + 4);
        header->bits = RzLoadLE16(bytes + 10);
        header->compression = RzLoadLE32(bytes + 12);
        coloursUsed = RzLoadLE32(bytes + 28);
    } else {
        Raise(kErrUnsupported);
        return false;
    }
    // A negative height (rows stored top row first) is not supported.
    if (header->width < 1 || header->height < 1) {
        Raise(kErrUnsupported);
        return false;
    }
    if (header->compression == kCompressionRle4) {
        Raise(kErrUnsupported);
        return false;
    }
    if (!BitsSupported(header->bits)) {
        Raise(kErrConversion);
        return false;
    }
    // Rows other than 24- and 32-bit ones are plain or 8-bit run-length; a
    // compression the reader does not know is refused before any image is
    // made for it.
    const bool direct = header->bits == 24 || header->bits == 32;
    if (!direct && header->compression != kCompressionNone && header->compression != kCompressionRle8) {
        Raise(kErrUnsupported);
        return false;
    }
    header->colours = 0;
    if (header->bits <= 8) {
        const RzUInt32 most = 1u << header->bits;
        header->colours = coloursUsed >= 1 && coloursUsed <= most ? coloursUsed : most;
    }
    return true;
}

// Reads the palette into the image's: {blue, green, red} after a core
// header, {blue, green, red, reserved} after a 40-byte one.
bool ReadPalette(RzByteStream *stream, const BmpHeader &header, RzPixelImage *image) {
    RzUInt32 entryBytes;
    if (header.infoSize == kCoreHeaderBytes) {
        entryBytes = 3;
    } else if (header.infoSize == kInfoHeaderBytes) {
        entryBytes = 4;
    } else {
        Raise(kErrUnsupported);
        return false;
    }
    for (RzUInt32 i = 0; i < header.colours; ++i) {
        RzUInt8 entry[4];
        if (RzByteStreamReadRequired(stream, entry, entryBytes) == nullptr) {
            return false;
        }
        RzUInt8 *out = image->palette + 4 * i;
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
        out[3] = 255;
    }
    return true;
}

// Decodes one row of an 8-bit run-length bitmap into the zeroed buffer.
// 1 at the end of the row, 2 at the end of the bitmap, 0 on failure.
int DecodeRle8Row(RzByteStream *stream, RzUInt8 *buffer, RzUInt32 capacity) {
    RzUInt32 x = 0;
    for (;;) {
        RzUInt8 pair[2];
        if (RzByteStreamReadRequired(stream, pair, 2) == nullptr) {
            return 0;
        }
        const RzUInt32 count = pair[0];
        const RzUInt32 value = pair[1];
        if (count > 0) {
            if (count > capacity - x) {
                Raise(RZ_ERR_STREAM_READ);  // a run past the end of the row
                return 0;
            }
            std::memset(buffer + x, static_cast<int>(value), count);
            x += count;
        } else if (value == 0) {
            return 1;
        } else if (value == 1) {
            return 2;
        } else if (value == 2) {
            Raise(kErrUnsupported);  // deltas are not supported
            return 0;
        } else {
            if (value > capacity - x) {
                Raise(RZ_ERR_STREAM_READ);
                return 0;
            }
            if (RzByteStreamReadRequired(stream, buffer + x, value) == nullptr ||
                ((value & 1) != 0 && RzByteStreamSkip(stream, 1) == nullptr)) {
                return 0;
            }
            x += value;
        }
    }
}

// Reads every row, bottom row first, into the image.
// Bytes of one stored row: whole bytes of pixels, padded to 4.
RzInt64 FileRowBytes(const BmpHeader &header) {
    return ((header.bits * static_cast<RzInt64>(header.width) + 7) / 8 + 3) & ~static_cast<RzInt64>(3);
}

bool ReadRows(RzByteStream *stream, const BmpHeader &header, RzPixelImage *image) {
    const RzInt64 width = header.width;
    const RzInt64 fileRow = FileRowBytes(header);
    RzInt64 capacity = ((width + 7) & ~static_cast<RzInt64>(7)) * ((header.bits + 7) / 8);
    if (capacity < fileRow) {
        capacity = fileRow;
    }
    if (capacity > RZ_IMAGE_MAX_BYTES) {
        Raise(RZ_ERR_NO_MEMORY);
        return false;
    }
    RzUInt8 *buffer = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(capacity), kRowHint));
    if (buffer == nullptr) {
        Raise(RZ_ERR_NO_MEMORY);
        return false;
    }
    const bool raw = header.bits == 24 || header.bits == 32 || header.compression == kCompressionNone;
    bool ok = true;
    for (RzInt32 y = header.height - 1; ok && y >= 0; --y) {
        RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->stride);
        if (raw) {
            ok = RzByteStreamReadRequired(stream, buffer, static_cast<RzUInt32>(fileRow)) != nullptr &&
                 RztBmpRowUnpack(row, image->depth, buffer, header.bits, header.width);
            continue;
        }
        std::memset(buffer, 0, static_cast<std::size_t>(capacity));
        const int end = DecodeRle8Row(stream, buffer, static_cast<RzUInt32>(capacity));
        ok = end != 0 && RztBmpRowUnpack(row, image->depth, buffer, header.bits, header.width);
        if (end == 2) {
            break;  // end of bitmap: the rows above stay as they are
        }
    }
    RzEngineFree(buffer);
    return ok;
}

RzPixelImage *ReadStream(RzByteStream *stream) {
    BmpHeader header;
    if (!ReadHeader(stream, &header)) {
        return nullptr;
    }
    const RzInt32 depth = header.bits == 1 || header.bits == 4 ? 4 : header.bits == 8 ? 8 : 32;
    // Plain rows must all be in the file. Run-length rows must be within
    // what the file's bytes could expand to: a run of two bytes gives at
    // most 255, so no byte gives more than 128. Rows left out through the
    // end codes count as if they were written, so a few bytes of codes are
    // never taken for a huge picture.
    const bool raw = header.bits == 24 || header.bits == 32 || header.compression == kCompressionNone;
    const RzInt64 rowBytes = raw ? FileRowBytes(header) : (header.bits * static_cast<RzInt64>(header.width) + 7) / 8;
    if (!RztBmpStreamHoldsRows(stream, rowBytes, header.height, raw ? 1 : kRle8Expansion)) {
        return nullptr;
    }
    RzPixelImage *image = RztBmpImageNewCleared(header.width, header.height, depth);
    if (image == nullptr) {
        return nullptr;
    }
    RzUInt64 position = kFileHeaderBytes + static_cast<RzUInt64>(header.infoSize);
    bool ok = true;
    if (header.bits <= 8) {
        ok = ReadPalette(stream, header, image);
        position += static_cast<RzUInt64>(header.colours) * (header.infoSize == kCoreHeaderBytes ? 3 : 4);
    }
    // Pixel data starts at its offset; an offset inside what was read is
    // taken to mean "right here".
    if (ok && header.dataOffset > position) {
        ok = RzByteStreamSkip(stream, static_cast<RzUInt32>(header.dataOffset - position)) != nullptr;
    }
    if (!ok || !ReadRows(stream, header, image)) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    return image;
}

// Writes the 54 header bytes.
bool WriteHeader(RzByteStream *stream, const RzPixelImage *image, RzInt32 bits, RzUInt32 rowBytes,
                 RzUInt32 paletteBytes) {
    RzUInt8 bytes[kFileHeaderBytes + kInfoHeaderBytes];
    std::memset(bytes, 0, sizeof bytes);
    const RzUInt32 colours = bits <= 8 ? 1u << bits : 0;
    bytes[0] = 'B';
    bytes[1] = 'M';
    RzStoreLE32(bytes + 2, rowBytes * static_cast<RzUInt32>(image->height) + paletteBytes + 54);
    RzStoreLE32(bytes + 10, paletteBytes + 54);
    RzUInt8 *info = bytes + kFileHeaderBytes;
    RzStoreLE32(info, kInfoHeaderBytes);
    RzStoreLE32(info + 4, static_cast<RzUInt32>(image->width));
    RzStoreLE32(info + 8, static_cast<RzUInt32>(image->height));
    RzStoreLE16(info + 12, 1);
    RzStoreLE16(info + 14, static_cast<RzUInt16>(bits));
    RzStoreLE32(info + 32, colours);
    RzStoreLE32(info + 36, colours);
    return RzByteStreamWrite(stream, bytes, sizeof bytes) != nullptr;
}

bool WriteBody(RzByteStream *stream, const RzPixelImage *image, RzInt32 bits, RzUInt32 rowBytes) {
    if (bits <= 8) {
        const RzInt32 entries = 1 << bits;
        for (RzInt32 i = 0; i < entries; ++i) {
            const RzUInt8 *in = image->palette + 4 * i;
            const RzUInt8 entry[4] = {in[2], in[1], in[0], 255};
            if (RzByteStreamWrite(stream, entry, 4) == nullptr) {
                return false;
            }
        }
    }
    RzUInt8 *buffer = static_cast<RzUInt8 *>(RzMalloc(rowBytes, kRowHint));
    if (buffer == nullptr) {
        Raise(RZ_ERR_NO_MEMORY);
        return false;
    }
    bool ok = true;
    for (RzInt32 y = image->height - 1; ok && y >= 0; --y) {
        const RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->stride);
        RztBmpRowPack(buffer, rowBytes, bits, row, image->width);
        ok = RzByteStreamWrite(stream, buffer, rowBytes) != nullptr;
    }
    RzEngineFree(buffer);
    return ok;
}

}  // namespace

RzBool RztBmpRowUnpack(RzUInt8 *destination, RzInt32 depth, const RzUInt8 *source, RzInt32 bits, RzInt32 width) {
    const bool indexed = depth == 4 || depth == 8;
    if (indexed && (bits == 1 || (bits == 4) || (bits == 8 && depth == 8))) {
        for (RzInt32 x = 0; x < width; ++x) {
            if (bits == 1) {
                destination[x] = (source[x >> 3] >> (7 - (x & 7))) & 1;
            } else if (bits == 4) {
                destination[x] = (x & 1) != 0 ? source[x >> 1] & 0x0F : source[x >> 1] >> 4;
            } else {
                destination[x] = source[x];
            }
        }
        return RZ_TRUE;
    }
    if (depth != 32 || (bits != 15 && bits != 16 && bits != 24 && bits != 32)) {
        Raise(kErrConversion);
        return RZ_FALSE;
    }
    for (RzInt32 x = 0; x < width; ++x) {
        RzUInt8 *out = destination + 4 * x;
        if (bits == 15 || bits == 16) {
            const RzUInt32 w = RzLoadLE16(source + 2 * x);
            if (bits == 15) {
                out[0] = static_cast<RzUInt8>((w >> 7) & 0xF8);
                out[1] = static_cast<RzUInt8>((w >> 2) & 0xF8);
            } else {
                out[0] = static_cast<RzUInt8>((w >> 8) & 0xF8);
                out[1] = static_cast<RzUInt8>((w >> 3) & 0xFC);
            }
            out[2] = static_cast<RzUInt8>(w << 3);
        } else {
            const RzUInt8 *in = source + (bits / 8) * x;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        out[3] = 255;
    }
    return RZ_TRUE;
}

void RztBmpRowPack(RzUInt8 *destination, RzUInt32 rowBytes, RzInt32 bits, const RzUInt8 *source, RzInt32 width) {
    std::memset(destination, 0, rowBytes);
    if (bits == 4) {
        for (RzInt32 x = 0; x < width; ++x) {
            const RzUInt8 index = source[x] & 0x0F;
            destination[x / 2] |= (x & 1) != 0 ? index : static_cast<RzUInt8>(index << 4);
        }
    } else if (bits == 8) {
        std::memcpy(destination, source, static_cast<std::size_t>(width));
    } else {
        for (RzInt32 x = 0; x < width; ++x) {
            destination[3 * x] = source[4 * x + 2];
            destination[3 * x + 1] = source[4 * x + 1];
            destination[3 * x + 2] = source[4 * x];
        }
    }
}

RzBool RztBmpStreamHoldsRows(RzByteStream *stream, RzInt64 rowBytes, RzInt64 rows, RzUInt32 expansion) {
    const RzUInt32 held = RzByteStreamAvailable(stream);
    // Rows beyond the largest image are left to the allocation to refuse
    // (out of memory, as for any image too large to make).
    if (held == RZ_STREAM_UNKNOWN_SIZE || rowBytes <= 0 || rows <= 0 || rows > RZ_IMAGE_MAX_BYTES / rowBytes) {
        return RZ_TRUE;
    }
    const RzUInt64 reach = static_cast<RzUInt64>(held) * expansion;
    if (static_cast<RzUInt64>(rows) > reach / static_cast<RzUInt64>(rowBytes)) {
        RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

RzPixelImage *RztBmpImageNewCleared(RzInt32 width, RzInt32 height, RzInt32 depth) {
    RzPixelImage *image = RzPixelImageNewWithPixels(width, height, depth);
    if (image == nullptr) {
        return nullptr;
    }
    std::memset(image->pixels, 0, static_cast<std::size_t>(image->stride) * static_cast<std::size_t>(image->height));
    if (image->palette != nullptr) {
        std::memset(image->palette, 0, 4 * static_cast<std::size_t>(RzPixelImagePaletteEntries(depth)));
    }
    return image;
}

RzPixelImage *RztBmpImageReadFile(const RzChar *name, RzPixelImage *(*read)(RzByteStream *stream)) {
    if (name == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, name);
    if (stream == nullptr) {
        return nullptr;
    }
    RzPixelImage *image = read(stream);
    RzByteStreamClose(stream, nullptr);
    return image;
}

RzPixelImage *RztBmpImageRead(const RzChar *name) { return RztBmpImageReadFile(name, ReadStream); }

RzInt32 RztBmpWriteBits(const RzPixelImage *image, const RzChar *name, RzInt32 pluginId) {
    if (image == nullptr || name == nullptr || image->pixels == nullptr) {
        RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
        return 0;
    }
    RzInt32 bits;
    if (image->depth == 4 || image->depth == 8) {
        if (image->palette == nullptr) {
            RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
            return 0;
        }
        bits = image->depth;
    } else if (image->depth == 32) {
        bits = 24;
    } else {
        RzErrorSet(pluginId, static_cast<RzInt32>(kErrConversion));
        return 0;
    }
    if (image->width < 1 || image->height < 1) {
        RzErrorSetCommon(RZ_ERR_IMAGE_SIZE_MISMATCH);
        return 0;
    }
    return bits;
}

RzPixelImage *RztBmpImageWrite(RzPixelImage *image, const RzChar *name) {
    const RzInt32 bits = RztBmpWriteBits(image, name, RZT_BMP_PLUGIN_ID);
    if (bits == 0) {
        return nullptr;
    }
    const RzUInt32 rowBytes = static_cast<RzUInt32>((static_cast<RzInt64>(bits) * image->width + 31) / 32 * 4);
    const RzUInt32 paletteBytes = bits <= 8 ? 4u << bits : 0;
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_WRITE, name);
    if (stream == nullptr) {
        return nullptr;
    }
    const bool ok = WriteHeader(stream, image, bits, rowBytes, paletteBytes) && WriteBody(stream, image, bits, rowBytes);
    const bool closed = RzByteStreamClose(stream, nullptr) != 0;
    return ok && closed ? image : nullptr;
}

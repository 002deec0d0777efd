// Sun raster files: a big-endian 32-byte header, an optional colour map and
// rows padded to 2 bytes, top row first, stored plainly or byte-encoded.
#include "rztras.h"

#include <cstring>

#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"
#include "rztbmp.h"

namespace {

// Converts between Sun raster streams and pixel images. Reading takes header, colour map and rows
// in file order from one stream, so each step must consume exactly its own bytes, even those it
// drops. The image is allocated only after the header has passed its checks. All rows share one
// buffer and one run state, and are unpacked into 4-, 8- or 32-bit images. Writing follows the
// same order with plain rows and reverses gamma correction on copies, leaving the caller's image
// as it was.
const RzMemoryHint kBufferHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZT_RAS_PLUGIN_ID);
const RzUInt32 kHeaderBytes = 32;
// Unsupported header, depth or type.
const RzUInt32 kErrUnsupported = RZ_ERR_BAD_IMAGE_DEPTH;

struct RasHeader {
    RzUInt32 magic;
    RzUInt32 width;
    RzUInt32 height;
    RzUInt32 depth;
    RzUInt32 length;
    RzUInt32 type;
    RzUInt32 mapType;
    RzUInt32 mapLength;
};

void Raise(RzUInt32 code) { RzErrorSet(RZT_RAS_PLUGIN_ID, static_cast<RzInt32>(code)); }

// The shifted bytes are widened first: a plain b[0] would promote to signed int, and 0x80 or more
// shifted by 24 would reach its sign bit. Bytes 59 A6 6A 95 give 0x59A66A95.
RzUInt32 LoadBE32(const RzUInt8 *b) {
    return (static_cast<RzUInt32>(b[0]) << 24) | (static_cast<RzUInt32>(b[1]) << 16) |
           (static_cast<RzUInt32>(b[2]) << 8) | b[3];
}

void StoreBE32(RzUInt8 *b, RzUInt32 value) {
    b[0] = static_cast<RzUInt8>(value >> 24);
    b[1] = static_cast<RzUInt8>(value >> 16);
    b[2] = static_cast<RzUInt8>(value >> 8);
    b[3] = static_cast<RzUInt8>(value);
}

// Bytes of one stored row: whole bytes, padded to an even count.
RzInt64 RowSize(RzInt64 depth, RzInt64 width) { return ((depth * width + 7) / 8 + 1) & ~static_cast<RzInt64>(1); }

bool ReadHeader(RzByteStream *stream, RasHeader *header) {
    RzUInt8 bytes[kHeaderBytes];
    if (RzByteStreamReadRequired(stream, bytes, kHeaderBytes) == nullptr) {
        return false;
    }
    // Must list the fields in file order, since word i is taken from byte 4 * i; depth, for one,
    // is word 3 at bytes 12 to 15.
    RzUInt32 *words[8] = {&header->magic, &header->width,  &header->height,  &header->depth,
                          &header->length, &header->type, &header->mapType, &header->mapLength};
    for (int i = 0; i < 8; ++i) {
        *words[i] = LoadBE32(bytes + 4 * i);
    }
    const RzUInt32 d = header->depth;
    // Limiting both sizes to 0x7FFFFFFF lets ReadStream cast them to RzInt32 without turning
    // negative. The types are unsigned, so an upper bound is enough.
    if (header->magic != RZT_RAS_MAGIC || header->width < 1 || header->width > 0x7FFFFFFFu || header->height < 1 ||
        header->height > 0x7FFFFFFFu || (d != 1 && d != 4 && d != 8 && d != 24 && d != 32) ||
        header->type > RZT_RAS_TYPE_RGB || header->mapType > RZT_RAS_MAP_RAW) {
        Raise(kErrUnsupported);
        return false;
    }
    return true;
}

// Reads `count` bytes of which the first `keep` (at most 256) land in out
// and the rest are skipped.
bool ReadPart(RzByteStream *stream, RzUInt8 *out, RzUInt32 keep, RzUInt32 count) {
    // A keep beyond count would make count - keep below wrap round, and would read into whatever
    // follows this part.
    if (keep > count) {
        keep = count;
    }
    return (keep == 0 || RzByteStreamReadRequired(stream, out, keep) != nullptr) &&
           (count == keep || RzByteStreamSkip(stream, count - keep) != nullptr);
}

// Fills the image's palette from the colour map (or the defaults without
// one). Map entries the palette has no room for are read and dropped.
bool ReadColourMap(RzByteStream *stream, const RasHeader &header, RzPixelImage *image) {
    const RzUInt32 entries = static_cast<RzUInt32>(RzPixelImagePaletteEntries(image->depth));
    RzUInt8 *palette = image->palette;
    // A map type of none may still come with a length; those bytes are skipped below so that the
    // rows start at the right place. A 4-bit file without a map keeps the palette the new image
    // came with.
    if (header.mapType == RZT_RAS_MAP_NONE || header.mapLength == 0) {
        if (header.depth == 1) {
            const RzUInt8 defaults[8] = {0, 0, 0, 255, 255, 255, 255, 255};
            std::memcpy(palette, defaults, sizeof defaults);
        } else if (header.depth == 8) {
            for (RzUInt32 i = 0; i < entries; ++i) {
                std::memset(palette + 4 * i, static_cast<int>(i), 3);
                palette[4 * i + 3] = 255;
            }
        }
        return ReadPart(stream, nullptr, 0, header.mapLength);
    }
    RzUInt8 part[256];
    if (header.mapType == RZT_RAS_MAP_EQUAL_RGB) {
        // The map holds the first channel of every entry, then the second, then the third, n bytes
        // each. With mapLength 770, n is 256 and the 2 bytes left over are skipped at the end.
        const RzUInt32 n = header.mapLength / 3;
        const RzUInt32 used = n < entries ? n : entries;
        for (RzUInt32 channel = 0; channel < 3; ++channel) {
            if (!ReadPart(stream, part, used, n)) {
                return false;
            }
            for (RzUInt32 i = 0; i < used; ++i) {
                palette[4 * i + channel] = part[i];
                palette[4 * i + 3] = 255;
            }
        }
        return ReadPart(stream, nullptr, 0, header.mapLength - 3 * n);
    }
    // One byte per entry here, copied to all three colours: 20 bytes in a 4-bit file fill 16
    // entries and the last 4 are skipped.
    const RzUInt32 used = header.mapLength < entries ? header.mapLength : entries;
    if (!ReadPart(stream, part, used, header.mapLength)) {
        return false;
    }
    for (RzUInt32 i = 0; i < used; ++i) {
        std::memset(palette + 4 * i, part[i], 3);
        palette[4 * i + 3] = 255;
    }
    return true;
}

// The byte-encoded stream: runs may carry over from one row to the next.
struct RunState {
    RzUInt32 left;
    RzUInt8 value;
};

bool DecodeRow(RzByteStream *stream, RunState *run, RzUInt8 *row, RzUInt32 size) {
    // x has no step in the loop header because a pass may write several bytes, one byte or, when
    // it only loads a run, none.
    for (RzUInt32 x = 0; x < size;) {
        if (run->left > 0) {
            // A run is cut at the end of the row and the rest stays in run for the next call: six
            // copies with 4-byte rows give 4 now and 2 next time.
            const RzUInt32 n = run->left < size - x ? run->left : size - x;
            std::memset(row + x, run->value, n);
            x += n;
            run->left -= n;
            continue;
        }
        RzUInt8 b;
        if (RzByteStreamReadRequired(stream, &b, 1) == nullptr) {
            return false;
        }
        if (b != 0x80) {
            row[x++] = b;
            continue;
        }
        RzUInt8 count;
        if (RzByteStreamReadRequired(stream, &count, 1) == nullptr) {
            return false;
        }
        // 0x80 introduces a run, so a literal 0x80 has to be stored as the pair 0x80 0.
        if (count == 0) {
            row[x++] = 0x80;
            continue;
        }
        // Reached only with run->left at 0, so no pending run loses its value.
        if (RzByteStreamReadRequired(stream, &run->value, 1) == nullptr) {
            return false;
        }
        // The count is stored less one: 0x80 5 7 means six 7s, and 255 means 256 copies, more than
        // a byte could hold.
        run->left = static_cast<RzUInt32>(count) + 1;
    }
    return true;
}

// 24-bit pixels are three colour bytes; 32-bit pixels a pad byte and then the
// same three. Types other than RGB store blue first.
void UnpackDirect(RzUInt8 *out, const RzUInt8 *in, const RasHeader &header) {
    // Step is 3 or 4, so moving in on by step - 3 passes the pad byte of the first 32-bit pixel
    // and leaves in on a colour byte for the whole loop.
    const RzUInt32 step = header.depth / 8;
    const bool bgr = header.type != RZT_RAS_TYPE_RGB;
    in += step - 3;
    for (RzUInt32 x = 0; x < header.width; ++x, in += step, out += 4) {
        out[0] = bgr ? in[2] : in[0];
        out[1] = in[1];
        out[2] = bgr ? in[0] : in[2];
        out[3] = 255;
    }
}

bool ReadRows(RzByteStream *stream, const RasHeader &header, RzPixelImage *image) {
    const RzInt64 size = RowSize(header.depth, header.width);
    if (size > RZ_IMAGE_MAX_BYTES) {
        Raise(RZ_ERR_NO_MEMORY);
        return false;
    }
    RzUInt8 *buffer = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(size), kBufferHint));
    if (buffer == nullptr) {
        Raise(RZ_ERR_NO_MEMORY);
        return false;
    }
    RunState run = {0, 0};
    bool ok = true;
    for (RzUInt32 y = 0; ok && y < header.height; ++y) {
        ok = header.type == RZT_RAS_TYPE_BYTE_ENCODED
                 ? DecodeRow(stream, &run, buffer, static_cast<RzUInt32>(size))
                 : RzByteStreamReadRequired(stream, buffer, static_cast<RzUInt32>(size)) != nullptr;
        if (!ok) {
            break;
        }
        RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->stride);
        // The buffer holds the padded row, but only width pixels are unpacked, so the padding is
        // dropped here.
        if (header.depth <= 8) {
            ok = RztBmpRowUnpack(row, image->depth, buffer, static_cast<RzInt32>(header.depth),
                                 static_cast<RzInt32>(header.width)) != 0;
        } else {
            UnpackDirect(row, buffer, header);
        }
    }
    RzEngineFree(buffer);
    return ok;
}

RzPixelImage *ReadStream(RzByteStream *stream) {
    RasHeader header;
    if (!ReadHeader(stream, &header)) {
        return nullptr;
    }
    const RzInt32 depth = header.depth <= 4 ? 4 : header.depth == 8 ? 8 : 32;
    // Every row is stored; a byte-encoded run gives at most 256 bytes for 3.
    const RzUInt32 expansion = header.type == RZT_RAS_TYPE_BYTE_ENCODED ? 86 : 1;
    // Rejects a header whose rows the stream cannot supply before memory is taken for the image.
    // The factor 86 is 256 / 3, about 85.3, rounded up so that a file made of full runs still
    // passes.
    if (!RztBmpStreamHoldsRows(stream, RowSize(header.depth, header.width), header.height, expansion)) {
        return nullptr;
    }
    RzPixelImage *image =
        RztBmpImageNewCleared(static_cast<RzInt32>(header.width), static_cast<RzInt32>(header.height), depth);
    if (image == nullptr) {
        return nullptr;
    }
    bool ok;
    if (image->palette != nullptr) {
        ok = ReadColourMap(stream, header, image);
    } else {
        ok = ReadPart(stream, nullptr, 0, header.mapLength);  // not used by direct colours
    }
    // The map precedes the rows in the file, so it must be consumed first. On failure the partly
    // filled image is deleted here.
    if (!ok || !ReadRows(stream, header, image)) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    return image;
}

bool WriteColourMap(RzByteStream *stream, const RzPixelImage *image) {
    const RzInt32 entries = 1 << image->depth;
    // Works on a copy, so reversing the gamma leaves the image's own palette corrected.
    RzUInt8 palette[4 * 256];
    std::memcpy(palette, image->palette, 4 * static_cast<std::size_t>(entries));
    if (image->flags & RZ_IMAGE_GAMMA_CORRECTED) {
        RzPixelRowApplyReverseGamma(palette, palette, entries);
    }
    RzUInt8 channel[256];
    // Mirrors the equal-RGB branch of ReadColourMap: one full plane per colour, so a 4-bit image
    // writes 3 times 16 bytes.
    for (RzInt32 c = 0; c < 3; ++c) {
        for (RzInt32 i = 0; i < entries; ++i) {
            channel[i] = palette[4 * i + c];
        }
        if (RzByteStreamWrite(stream, channel, static_cast<RzUInt32>(entries)) == nullptr) {
            return false;
        }
    }
    return true;
}

bool WriteRows(RzByteStream *stream, const RzPixelImage *image, RzInt32 depth, RzUInt32 rowSize) {
    // Images with a palette have their correction reversed in WriteColourMap; their rows hold
    // indices, which must not be altered.
    const bool gamma = depth == 24 && (image->flags & RZ_IMAGE_GAMMA_CORRECTED) != 0;
    const std::size_t extra = gamma ? 4 * static_cast<std::size_t>(image->width) : 0;
    // One allocation serves both rows: the packed one in front and, with gamma, the corrected
    // 32-bit one after it.
    RzUInt8 *buffer = static_cast<RzUInt8 *>(RzMalloc(rowSize + extra, kBufferHint));
    if (buffer == nullptr) {
        Raise(RZ_ERR_NO_MEMORY);
        return false;
    }
    RzUInt8 *corrected = buffer + rowSize;
    bool ok = true;
    for (RzInt32 y = 0; ok && y < image->height; ++y) {
        const RzUInt8 *row = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->stride);
        if (gamma) {
            RzPixelRowApplyReverseGamma(corrected, row, image->width);
            row = corrected;
        }
        RztBmpRowPack(buffer, rowSize, depth, row, image->width);
        ok = RzByteStreamWrite(stream, buffer, rowSize) != nullptr;
    }
    RzEngineFree(buffer);
    return ok;
}

}  // namespace

RzPixelImage *RztRasImageRead(const RzChar *name) { return RztBmpImageReadFile(name, ReadStream); }

RzPixelImage *RztRasImageWrite(RzPixelImage *image, const RzChar *name) {
    const RzInt32 depth = RztBmpWriteBits(image, name, RZT_RAS_PLUGIN_ID);
    if (depth == 0) {
        return nullptr;
    }
    // Three planes of 2^depth bytes: 48 for depth 4 and 768 for depth 8.
    const RzUInt32 mapLength = depth <= 8 ? 3u << depth : 0;
    const RzInt64 rowSize = RowSize(depth, image->width);
    const RzUInt32 words[8] = {RZT_RAS_MAGIC,
                               static_cast<RzUInt32>(image->width),
                               static_cast<RzUInt32>(image->height),
                               static_cast<RzUInt32>(depth),
                               static_cast<RzUInt32>(rowSize * image->height),
                               RZT_RAS_TYPE_STANDARD,
                               mapLength != 0 ? RZT_RAS_MAP_EQUAL_RGB : RZT_RAS_MAP_NONE,
                               mapLength};
    RzUInt8 header[kHeaderBytes];
    for (int i = 0; i < 8; ++i) {
        StoreBE32(header + 4 * i, words[i]);
    }
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_WRITE, name);
    if (stream == nullptr) {
        return nullptr;
    }
    // The chain stops at the first failed write, but the stream is closed either way, and a failed
    // close also makes the result null.
    const bool ok = RzByteStreamWrite(stream, header, kHeaderBytes) != nullptr &&
                    (mapLength == 0 || WriteColourMap(stream, image)) &&
                    WriteRows(stream, image, depth, static_cast<RzUInt32>(rowSize));
    const bool closed = RzByteStreamClose(stream, nullptr) != 0;
    return ok && closed ? image : nullptr;
}

// PNG files through libpng. libpng reports errors by a long jump back to the
// point its callers set up: the functions that set it up (ReadPng, WritePng)
// and every callback libpng calls own only plain data, so the jump skips no
// destructor. What outlives the jump (the image, the row pointers, the
// palette arrays) is kept in a state record that the caller frees.
#include "rztpng.h"

#include <png.h>

#include <cstring>

#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

namespace {

const RzMemoryHint kPngHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT_PNG_PLUGIN_ID);
const RzUInt32 kErrUnsupported = RZ_ERR_BAD_IMAGE_DEPTH;
const RzUInt32 kErrConversion = RZ_ERR_BAD_GAMMA_DEPTH;

struct PngState {
    RzByteStream *stream;
    RzPixelImage *image;     // read: the image being filled
    png_bytep *rows;         // row pointers
    png_colorp colours;      // write: PLTE entries
    png_bytep alphas;        // write: tRNS values
    RzUInt32 error;          // code to raise when the run fails, 0: by what happened
    RzBool outOfMemory;      // an allocation of libpng's failed
};

void Raise(RzUInt32 code) { RzErrorSet(RZT_PNG_PLUGIN_ID, static_cast<RzInt32>(code)); }

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp, png_const_charp) {}

png_voidp PngMalloc(png_structp png, png_alloc_size_t size) {
    void *block = RzMalloc(size, kPngHint);
    if (block == nullptr) {
        static_cast<PngState *>(png_get_mem_ptr(png))->outOfMemory = RZ_TRUE;
    }
    return block;
}

void PngFree(png_structp, png_voidp block) {
    if (block != nullptr) {
        RzEngineFree(block);
    }
}

void PngRead(png_structp png, png_bytep data, png_size_t n) {
    PngState *state = static_cast<PngState *>(png_get_io_ptr(png));
    if (n > 0xFFFFFFFFu || RzByteStreamRead(state->stream, data, static_cast<RzUInt32>(n)) != n) {
        png_error(png, "short read");
    }
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    PngState *state = static_cast<PngState *>(png_get_io_ptr(png));
    if (n > 0xFFFFFFFFu || RzByteStreamWrite(state->stream, data, static_cast<RzUInt32>(n)) == nullptr) {
        png_error(png, "write failed");
    }
}

void PngFlush(png_structp) {}

// Fails the run from inside the protected part with a code of our own.
void Fail(png_structp png, PngState *state, RzUInt32 code) {
    state->error = code;
    png_error(png, "");
}

// Row pointers into the image for libpng.
void MakeRows(png_structp png, PngState *state, const RzPixelImage *image) {
    state->rows = static_cast<png_bytep *>(
        RzMalloc(sizeof(png_bytep) * static_cast<std::size_t>(image->height), kPngHint));
    if (state->rows == nullptr) {
        Fail(png, state, RZ_ERR_NO_MEMORY);
    }
    for (RzInt32 y = 0; y < image->height; ++y) {
        state->rows[y] = image->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->stride);
    }
}

// Deflate turns one compressed byte into at most about 1032 bytes; the
// slack covers rounding and the smallest streams.
const RzUInt64 kInflateMaxRatio = 1032;
const RzUInt64 kInflateSlack = 65536;

// Whether the bytes left in the stream could hold the image data the header
// describes: its pixels at the file's own bits per pixel (filter bytes not
// counted), compressed at deflate's best ratio. True when the stream cannot
// tell how much it holds.
bool StreamCanHoldImage(RzByteStream *stream, png_uint_32 width, png_uint_32 height, RzUInt32 bitsPerPixel) {
    const RzUInt32 held = RzByteStreamAvailable(stream);
    if (held == RZ_STREAM_UNKNOWN_SIZE) {
        return true;
    }
    // Bits of a row (below 2^37) against the bits the stream could give per
    // row, so nothing overflows 64 bits.
    const RzUInt64 reachBits = (static_cast<RzUInt64>(held) * kInflateMaxRatio + kInflateSlack) * 8;
    const RzUInt64 rowBits = static_cast<RzUInt64>(width) * bitsPerPixel;
    return height == 0 || rowBits <= reachBits / height;
}

// Chooses the transforms for the file's colour type, then makes the image
// and its palette from the header and the palette chunks. An image larger
// than what is left of the file could inflate to is refused before it is
// made.
void ReadHeader(png_structp png, png_infop info, PngState *state) {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    const RzUInt32 bitsPerPixel = static_cast<RzUInt32>(bitDepth) * png_get_channels(png, info);
    png_set_strip_16(png);
    RzInt32 depth = 32;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        depth = 8;
        if (bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        depth = bitDepth < 8 ? 4 : 8;
        if (bitDepth < 8) {
            png_set_packing(png);
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        break;
    default:
        Fail(png, state, kErrUnsupported);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Whatever the transforms gave must be the image's row exactly.
    const png_size_t pixelBytes = depth == 32 ? 4 : 1;
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || png_get_rowbytes(png, info) != pixelBytes * width) {
        Fail(png, state, kErrConversion);
    }
    if (!StreamCanHoldImage(state->stream, width, height, bitsPerPixel)) {
        Fail(png, state, RZ_ERR_STREAM_READ);
    }
    state->image = RzPixelImageNew(static_cast<RzInt32>(width), static_cast<RzInt32>(height), depth);
    if (state->image == nullptr || RzPixelImageAllocPixels(state->image) == nullptr) {
        Fail(png, state, RZ_ERR_NO_MEMORY);
    }
    RzPixelImage *image = state->image;
    if (depth == 32) {
        return;
    }
    const int entries = RzPixelImagePaletteEntries(depth);
    for (int i = 0; i < entries; ++i) {
        std::memset(image->palette + 4 * i, i, 3);
        image->palette[4 * i + 3] = 255;
    }
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count && i < entries; ++i) {
            image->palette[4 * i] = colours[i].red;
            image->palette[4 * i + 1] = colours[i].green;
            image->palette[4 * i + 2] = colours[i].blue;
        }
    }
    png_bytep alphas = nullptr;
    if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_tRNS(png, info, &alphas, &count, nullptr) != 0) {
        for (int i = 0; i < count && i < entries; ++i) {
            image->palette[4 * i + 3] = alphas[i];
        }
    }
}

bool ReadPng(PngState *state) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning, state, PngMalloc,
                                               PngFree);
    if (png == nullptr) {
        state->error = RZ_ERR_NO_MEMORY;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        state->error = RZ_ERR_NO_MEMORY;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, PngRead);
    // Only the header, palette, transparency and image data make the image:
    // every other chunk is skipped unread, so its length (up to 2 GB) never
    // sizes a buffer.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    ReadHeader(png, info, state);
    MakeRows(png, state, state->image);
    png_read_image(png, state->rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Header, palette and transparency of the image being written.
void WriteHeader(png_structp png, png_infop info, PngState *state, const RzPixelImage *image) {
    const bool palette = image->depth != 32;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
                 palette ? image->depth : 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette) {
        return;
    }
    const int entries = RzPixelImagePaletteEntries(image->depth);
    state->colours = static_cast<png_colorp>(RzMalloc(sizeof(png_color) * static_cast<std::size_t>(entries), kPngHint));
    state->alphas = static_cast<png_bytep>(RzMalloc(static_cast<std::size_t>(entries), kPngHint));
    if (state->colours == nullptr || state->alphas == nullptr) {
        Fail(png, state, RZ_ERR_NO_MEMORY);
    }
    for (int i = 0; i < entries; ++i) {
        state->colours[i].red = image->palette[4 * i];
        state->colours[i].green = image->palette[4 * i + 1];
        state->colours[i].blue = image->palette[4 * i + 2];
        state->alphas[i] = image->palette[4 * i + 3];
    }
    png_set_PLTE(png, info, state->colours, entries);
    png_set_tRNS(png, info, state->alphas, entries, nullptr);
}

bool WritePng(PngState *state, const RzPixelImage *image) {
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning, state, PngMalloc,
                                                PngFree);
    if (png == nullptr) {
        state->error = RZ_ERR_NO_MEMORY;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        state->error = RZ_ERR_NO_MEMORY;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, state, PngWrite, PngFlush);
    WriteHeader(png, info, state, image);
    png_write_info(png, info);
    png_set_packing(png);
    MakeRows(png, state, image);
    png_write_image(png, state->rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Frees what a run left and raises the error of a failed one.
void Finish(PngState *state, bool ok, RzUInt32 otherwise) {
    PngFree(nullptr, state->rows);
    PngFree(nullptr, state->colours);
    PngFree(nullptr, state->alphas);
    if (!ok) {
        Raise(state->error != 0 ? state->error : state->outOfMemory ? RZ_ERR_NO_MEMORY : otherwise);
    }
}

}  // namespace

RzPixelImage *RztPngImageRead(const RzChar *name) {
    if (name == nullptr) {
        Raise(RZ_ERR_NULL_ARGUMENT);
        return nullptr;
    }
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, name);
    if (stream == nullptr) {
        return nullptr;
    }
    PngState state = {stream, nullptr, nullptr, nullptr, nullptr, 0, RZ_FALSE};
    const bool ok = ReadPng(&state);
    Finish(&state, ok, RZ_ERR_STREAM_READ);
    RzByteStreamClose(stream, nullptr);
    if (!ok) {
        if (state.image != nullptr) {
            RzPixelImageDelete(state.image);
        }
        return nullptr;
    }
    return state.image;
}

RzPixelImage *RztPngImageWrite(RzPixelImage *image, const RzChar *name) {
    if (image == nullptr || name == nullptr || image->pixels == nullptr ||
        ((image->depth == 4 || image->depth == 8) && image->palette == nullptr)) {
        Raise(RZ_ERR_NULL_ARGUMENT);
        return nullptr;
    }
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
        Raise(kErrConversion);
        return nullptr;
    }
    if (image->width < 1 || image->height < 1) {
        Raise(RZ_ERR_IMAGE_SIZE_MISMATCH);
        return nullptr;
    }
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_WRITE, name);
    if (stream == nullptr) {
        return nullptr;
    }
    PngState state = {stream, nullptr, nullptr, nullptr, nullptr, 0, RZ_FALSE};
    const bool ok = WritePng(&state, image);
    Finish(&state, ok, RZ_ERR_STREAM_WRITE);
    const bool closed = RzByteStreamClose(stream, nullptr) != 0;
    return ok && closed ? image : nullptr;
}

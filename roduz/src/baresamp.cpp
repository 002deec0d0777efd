// Box-filter resampling of 32-bit images in 16.16 fixed point.
#include "baresamp.h"

#include "baimage.h"
#include "plcore/baerr.h"

// Shrinks or enlarges images by averaging, for each destination pixel, the source rectangle it
// covers. RzPixelImageStretch checks both images, walks the destination in 16.16 steps, gets
// column averages from RowSpanAverage, blends the rows by coverage and rounds the result to bytes.
// It handles 32-bit images only; RzPixelImageResample adds the allocation of the result and a
// temporary 32-bit copy for other depths.
static const RzReal kByteToUnit = 0.003921569f;
static const RzInt64 kOne = 65536;  // 1.0 in 16.16

// Does no bounds check: callers clamp x and y first. The 4 bytes per pixel hold only for 32-bit
// images.
static const RzUInt8 *SourcePixel(const RzPixelImage *image, RzInt64 x, RzInt64 y) {
    return image->pixels + static_cast<std::size_t>(image->stride) * static_cast<std::size_t>(y) +
           4 * static_cast<std::size_t>(x);
}

static void AddWeighted(RzReal *sum, const RzUInt8 *rgba, RzReal weight) {
    for (RzInt32 c = 0; c < 4; ++c) {
        sum[c] += static_cast<RzReal>(rgba[c]) * kByteToUnit * weight;
    }
}

// Limits from above only, so values must not be negative.
static RzInt64 Clamp(RzInt64 value, RzInt64 limit) { return value < limit ? value : limit; }

// Average of one source row over the columns [a, b] (16.16): a span inside
// one pixel gives that pixel; otherwise the end pixels count by the part of
// them the span covers, and the sum is divided by the span's length.
static void RowSpanAverage(RzReal *out, const RzPixelImage *source, RzInt64 y, RzInt64 a, RzInt64 b) {
    const RzInt64 limit = source->width - 1;
    const RzInt64 first = Clamp(a >> 16, limit);
    // Float rounding in Step can push a span past the edge: 1000 columns to 3 give a step of
    // 21845334, and the last span ends in column 1000. The clamp brings it back to 999.
    const RzInt64 last = Clamp(b >> 16, limit);
    for (RzInt32 c = 0; c < 4; ++c) {
        out[c] = 0.0f;
    }
    // Also covers a span of zero length (a equal to b), which would otherwise divide by zero
    // below.
    if (first == last) {
        AddWeighted(out, SourcePixel(source, first, y), 1.0f);
        return;
    }
    AddWeighted(out, SourcePixel(source, first, y), static_cast<RzReal>(kOne - (a & 0xFFFF)) / kOne);
    for (RzInt64 x = first + 1; x < last; ++x) {
        AddWeighted(out, SourcePixel(source, x, y), 1.0f);
    }
    AddWeighted(out, SourcePixel(source, last, y), static_cast<RzReal>(b & 0xFFFF) / kOne);
    // The weights add up to this length. For 3 columns to 2 the first span is 0 to 98303: pixel 0
    // counts 1, pixel 1 counts 32767/65536, and the length is 98303/65536.
    const RzReal length = static_cast<RzReal>(b - a) / kOne;
    for (RzInt32 c = 0; c < 4; ++c) {
        out[c] /= length;
    }
}

static RzUInt8 ChannelByte(RzReal value) {
    const RzReal v = value * 255.0f + 0.5f;
    // Written as a negated test so that a NaN also ends up as 0 and never reaches the cast.
    if (!(v >= 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<RzUInt8>(v);
}

// Step of the destination over the source in 16.16 (at least one unit).
static RzInt64 Step(RzInt32 sourceSize, RzInt32 destinationSize) {
    const RzReal step = static_cast<RzReal>(sourceSize) / static_cast<RzReal>(destinationSize) * 65536.0f;
    const RzInt64 whole = static_cast<RzInt64>(step);
    // A step of 0 would make the inclusive end of the first span -1, a negative pixel index that
    // Clamp lets through. Typical steps are 131072 for 4 to 2 and 32768 for 2 to 4.
    return whole > 0 ? whole : 1;
}

static bool Stretchable(const RzPixelImage *image) {
    return image->pixels != nullptr && image->stride >= RzPixelImageRowBytes(image);
}

RzPixelImage *RzPixelImageStretch(RzPixelImage *destination, const RzPixelImage *source) {
    if (destination == nullptr || source == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    if (destination->depth != 32 || source->depth != 32) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_BAD_IMAGE_DEPTH);
    }
    // Sizes below 1 must be refused before Step divides by the destination size and before the
    // last row and column are computed.
    if (source->width < 1 || source->height < 1 || destination->width < 1 || destination->height < 1) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_IMAGE_SIZE_MISMATCH);
    }
    if (!Stretchable(destination) || !Stretchable(source)) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    destination->flags |= source->flags & RZ_IMAGE_GAMMA_CORRECTED;
    const RzInt64 sx = Step(source->width, destination->width);
    const RzInt64 sy = Step(source->height, destination->height);
    const RzInt64 lastRow = source->height - 1;

    for (RzInt32 y = 0; y < destination->height; ++y) {
        const RzInt64 top = y * sy;
        // The end is inclusive, so neighbouring spans do not overlap: with a step of 131072, row 0
        // covers 0 to 131071, which is source rows 0 and 1.
        const RzInt64 bottom = top + sy - 1;
        const RzInt64 firstRow = Clamp(top >> 16, lastRow);
        const RzInt64 endRow = Clamp(bottom >> 16, lastRow);
        RzUInt8 *out = destination->pixels + static_cast<std::size_t>(destination->stride) * static_cast<std::size_t>(y);
        for (RzInt32 x = 0; x < destination->width; ++x, out += 4) {
            const RzInt64 left = x * sx;
            const RzInt64 right = left + sx - 1;
            RzReal value[4];
            RowSpanAverage(value, source, firstRow, left, right);
            // When the span stays in one source row, the column average is already the result.
            if (endRow != firstRow) {
                // Rows combine like pixels: the end rows by the part covered.
                RzReal row[4];
                const RzReal topWeight = static_cast<RzReal>(kOne - (top & 0xFFFF)) / kOne;
                for (RzInt32 c = 0; c < 4; ++c) {
                    value[c] *= topWeight;
                }
                for (RzInt64 r = firstRow + 1; r <= endRow; ++r) {
                    const RzReal weight = r == endRow ? static_cast<RzReal>(bottom & 0xFFFF) / kOne : 1.0f;
                    RowSpanAverage(row, source, r, left, right);
                    for (RzInt32 c = 0; c < 4; ++c) {
                        value[c] += row[c] * weight;
                    }
                }
                // Equals bottom - top, the same measure RowSpanAverage uses for columns. It cannot
                // be 0 here, because two different rows need a step of at least 2.
                const RzReal length = static_cast<RzReal>(sy - 1) / kOne;
                for (RzInt32 c = 0; c < 4; ++c) {
                    value[c] /= length;
                }
            }
            for (RzInt32 c = 0; c < 4; ++c) {
                out[c] = ChannelByte(value[c]);
            }
        }
    }
    return destination;
}

// Leaves the input unchanged and returns a new 32-bit image that the caller owns; each failure
// path deletes what was made so far.
RzPixelImage *RzPixelImageResample(const RzPixelImage *image, RzInt32 width, RzInt32 height) {
    if (image == nullptr) {
        return RzErrorNull<RzPixelImage>(RZ_ERR_NULL_ARGUMENT);
    }
    RzPixelImage *result = RzPixelImageNew(width, height, 32);
    if (result == nullptr) {
        return nullptr;
    }
    if (RzPixelImageAllocPixels(result) == nullptr) {
        RzPixelImageDelete(result);
        return nullptr;
    }
    RzPixelImage *wide = nullptr;
    const RzPixelImage *source = image;
    // RzPixelImageStretch refuses other depths, so the source is first copied into a 32-bit image
    // of the same size.
    if (image->depth != 32) {
        wide = RzPixelImageNew(image->width, image->height, 32);
        if (wide == nullptr || RzPixelImageAllocPixels(wide) == nullptr || RzPixelImageCopy(wide, image) == nullptr) {
            RzPixelImageDelete(wide);
            RzPixelImageDelete(result);
            return nullptr;
        }
        source = wide;
    }
    RzPixelImage *stretched = RzPixelImageStretch(result, source);
    // Still null when the input was already 32 bits deep, so RzPixelImageDelete has to accept
    // null.
    RzPixelImageDelete(wide);
    if (stretched == nullptr) {
        RzPixelImageDelete(result);
        return nullptr;
    }
    return result;
}

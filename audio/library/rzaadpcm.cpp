/*
 * Converts 16-bit PCM to and from three 4-bit ADPCM codings (PSX, DSP and IMA) and repacks PSX
 * blocks as DSP frames without decoding them. Each coding rests on functions that handle one block
 * or frame; buffer loops call these, and the Convert functions on top choose the direction,
 * compute sizes and place interleaved channels. Sample history, rounding errors or the step index
 * pass from block to block in state the caller holds, so one channel's blocks must be encoded in
 * order. DSP data also needs a header in the format's extra block, which holds the coefficients
 * and the first two samples and must be read before the first frame.
 */
#include "rzaadpcm.h"

#include <cstring>

#include "badevice.h"

namespace {

const RzMemoryHint kHeaderHint = RZA_MEMHINT_EVENT(RZA_MODULE_WAVES);

// Samples are read and written through memcpy: buffers carry no alignment
// promise beyond bytes.
RzInt16 LoadSample(const void *base, RzUInt32 index) {
    RzInt16 v;
    std::memcpy(&v, static_cast<const RzUInt8 *>(base) + 2 * static_cast<std::size_t>(index), 2);
    return v;
}
// Keeps the low 16 bits without clamping, so a caller whose value can leave the 16-bit range has
// to clamp it first.
void StoreSample(void *base, RzUInt32 index, RzInt32 value) {
    RzInt16 v = static_cast<RzInt16>(static_cast<RzUInt16>(static_cast<RzUInt32>(value)));
    std::memcpy(static_cast<RzUInt8 *>(base) + 2 * static_cast<std::size_t>(index), &v, 2);
}

RzInt32 Clamp16(RzInt32 v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

RzInt32 TruncToInt(RzReal value) {
    // Converting a float outside the integer range is undefined in C++, so such values saturate.
    // The negated test also catches NaN, which becomes INT32_MAX.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return value < 0.0f ? INT32_MIN : INT32_MAX;
    return static_cast<RzInt32>(value);
}

// Arithmetic shift right of a two's-complement value.
RzInt32 ShiftRight(RzInt32 v, RzUInt32 n) { return v >= 0 ? v >> n : -1 - ((-1 - v) >> n); }

RzUInt32 LoadLE32(const RzUInt8 *p) {
    // Built byte by byte, so the result does not depend on the host's byte order or on alignment.
    return static_cast<RzUInt32>(p[0]) | static_cast<RzUInt32>(p[1]) << 8 | static_cast<RzUInt32>(p[2]) << 16 |
           static_cast<RzUInt32>(p[3]) << 24;
}
void StoreLE32(RzUInt8 *p, RzUInt32 v) {
    p[0] = static_cast<RzUInt8>(v);
    p[1] = static_cast<RzUInt8>(v >> 8);
    p[2] = static_cast<RzUInt8>(v >> 16);
    p[3] = static_cast<RzUInt8>(v >> 24);
}
RzInt16 LoadBE16(const RzUInt8 *p) { return static_cast<RzInt16>(static_cast<RzUInt16>(p[0] << 8 | p[1])); }
RzUInt32 LoadBE32(const RzUInt8 *p) {
    return static_cast<RzUInt32>(p[0]) << 24 | static_cast<RzUInt32>(p[1]) << 16 | static_cast<RzUInt32>(p[2]) << 8 | p[3];
}
void StoreBE16(RzUInt8 *p, RzInt32 v) {
    p[0] = static_cast<RzUInt8>(static_cast<RzUInt32>(v) >> 8);
    p[1] = static_cast<RzUInt8>(v);
}
void StoreBE32(RzUInt8 *p, RzUInt32 v) {
    p[0] = static_cast<RzUInt8>(v >> 24);
    p[1] = static_cast<RzUInt8>(v >> 16);
    p[2] = static_cast<RzUInt8>(v >> 8);
    p[3] = static_cast<RzUInt8>(v);
}

// Sign-extends the low four bits: 7 stays 7, 8 becomes -8 and 15 becomes -1. Higher bits are
// ignored, so callers may pass a whole byte.
RzInt32 Nibble(RzUInt32 n) { return static_cast<RzInt32>(n & 0xF) - ((n & 0x8) != 0 ? 16 : 0); }

// PSX filters: the decoder's integers (× 65536) and the encoder's negated reals.
const RzInt32 kPsxC1[5] = {0, 61440, 117760, 100352, 124928};
const RzInt32 kPsxC2[5] = {0, 0, -53248, -56320, -61440};
// The signs are opposite to the decoder's, so the encoder adds these products to get a residual.
// The sizes agree: 60/64 × 65536 = 61440.
const RzReal kPsxF0[5] = {0.0f, -60.0f / 64.0f, -115.0f / 64.0f, -98.0f / 64.0f, -122.0f / 64.0f};
const RzReal kPsxF1[5] = {0.0f, 0.0f, 52.0f / 64.0f, 55.0f / 64.0f, 60.0f / 64.0f};

// DSP coefficient pairs.
const RzReal kDspC1[8] = {0.0f, 0.9375f, 1.796875f, 1.53125f, 1.90625f, 1.28515625f, 1.94140625f, 1.73828125f};
const RzReal kDspC2[8] = {0.0f, 0.0f, -0.8125f, -0.859375f, -0.9375f, -0.828125f, -0.9609375f, -0.7578125f};

// Indexed by the step index, which must stay within 0 to 88.
const RzInt32 kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Small codes (magnitude 0 to 3) lower the step index by 1, larger ones raise it by 2 to 8. The
// second half repeats the first because bit 3 is just the sign.
const RzInt32 kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

bool IsPcm(const RzaSampleFormat *format) { return RzaSampleFormatIs(format, &rzaDATATYPE_PCM); }
bool IsIma(const RzaSampleFormat *format) {
    return RzaSampleFormatIs(format, &rzaDATATYPE_IMAADPCM) || RzaSampleFormatIs(format, &rzaDATATYPE_IMAADPCM2);
}

}  // namespace

// ---------------------------------------------------------------------------
// PSX

RzBool RzaPsxAdpcmDecodeOne(const RzUInt8 *block, RzInt32 *history1, RzInt32 *history2, void *output) {
    // The first byte holds the filter in its high nibble and the shift in its low one: 0x23 is
    // filter 2, shift 3. The second byte is not read.
    const RzUInt32 filter = block[0] >> 4;
    const RzUInt32 shift = block[0] & 0xF;
    // Only five filters exist: a block naming another is corrupt.
    if (filter > 4) return 0;
    // The histories are worked on in locals and stored after the last sample. A block refused
    // above has changed neither them nor the output.
    RzInt32 h1 = *history1, h2 = *history2;
    for (RzUInt32 i = 0; i < 28; ++i) {
        const RzUInt8 byte = block[2 + i / 2];
        // The low nibble comes first, so byte 2 gives sample 0 from its low half and sample 1 from
        // its high half.
        const RzInt32 x = Nibble((i & 1) == 0 ? byte : byte >> 4);
        // The sum wraps in 32 bits (products above 2^31 occur).
        const RzUInt32 scaled = shift <= 28 ? static_cast<RzUInt32>(x) << (28 - shift) : 0u;
        // Everything is added at a scale of 65536. A code ends up worth 4096 >> shift after the
        // final shift by 16: code 3 at shift 2 is 3 << 26, which comes out as 3072.
        const RzUInt32 sum = scaled + static_cast<RzUInt32>(kPsxC1[filter]) * static_cast<RzUInt32>(h1) +
                             static_cast<RzUInt32>(kPsxC2[filter]) * static_cast<RzUInt32>(h2);
        // The upper half of a 32-bit sum fits 16 bits by itself, so no clamp is needed before
        // storing. A sum that overflows wraps round instead of saturating.
        const RzInt32 sample = ShiftRight(static_cast<RzInt32>(sum), 16);
        StoreSample(output, i, sample);
        // The older history must be moved first, or the previous sample would be lost.
        h2 = h1;
        h1 = sample;
    }
    *history1 = h1;
    *history2 = h2;
    return 1;
}

RzBool RzaPsxAdpcmDecode(const RzUInt8 *blocks, RzInt16 *output, RzUInt32 blockCount) {
    // The histories start at 0 and run through all the blocks, which makes the input one
    // continuous channel. Each 16 bytes give 28 samples, and a corrupt block ends the loop with
    // the earlier output already written.
    RzInt32 h1 = 0, h2 = 0;
    for (RzUInt32 b = 0; b < blockCount; ++b) {
        if (!RzaPsxAdpcmDecodeOne(blocks + 16 * static_cast<std::size_t>(b), &h1, &h2,
                                  output + 28 * static_cast<std::size_t>(b))) {
            return 0;
        }
    }
    return 1;
}

// Measures the prediction residual under the filters, keeps the filter with the smallest peak,
// then quantises that residual to 4 bits. The histories carry the block's last two clamped input
// samples, not decoded ones; the two errors make up for the difference. All four values must come
// from the preceding block of the same channel, or be 0 at its start.
void RzaPsxAdpcmEncodeBlock(const RzInt16 *samples, RzUInt8 *block, RzInt32 *history1, RzInt32 *history2,
                            RzReal *error1, RzReal *error2) {
    RzInt32 x[28];
    for (int i = 0; i < 28; ++i) {
        RzInt32 v = samples[i];
        // Leaves room for the rounding below: with filter 0, shift 0 and no carried error, 30719 +
        // 2048 is 32767, which still fits 16 bits and gives code 7.
        x[i] = v < -30720 ? -30720 : (v > 30719 ? 30719 : v);
    }
    RzReal best[28];
    RzReal bestPeak = 0.0f;
    RzUInt32 filter = 0;
    for (RzUInt32 f = 0; f < 5; ++f) {
        RzReal d[28];
        RzReal peak = 0.0f;
        // Each filter is tried from the same starting history, that of the preceding block.
        RzReal i1 = static_cast<RzReal>(*history1), i2 = static_cast<RzReal>(*history2);
        for (int i = 0; i < 28; ++i) {
            d[i] = static_cast<RzReal>(x[i]) + i1 * kPsxF0[f] + i2 * kPsxF1[f];
            i2 = i1;
            i1 = static_cast<RzReal>(x[i]);
            const RzReal magnitude = d[i] < 0.0f ? -d[i] : d[i];
            if (magnitude > peak) peak = magnitude;
        }
        // The strict comparison lets the earlier filter win a tie. The first filter is taken
        // unconditionally, because there is no peak to compare with yet.
        if (f == 0 || peak < bestPeak) {
            bestPeak = peak;
            filter = f;
            std::memcpy(best, d, sizeof(best));
        }
        // Filter 0 predicts nothing, so its residuals are the samples themselves. When none is
        // larger than 7 in magnitude, the other filters are not tried.
        if (f == 0 && peak <= 7.0f) break;
    }
    *history1 = x[27];
    *history2 = x[26];
    RzInt32 p = Clamp16(TruncToInt(bestPeak));
    RzUInt32 shift = 0;
    // Looks for the largest useful shift, adding an eighth of the tested bit to leave headroom.
    // For a peak of 900, 900 + 128 reaches bit 1024, so the shift is 4 and the peak scales to
    // 14400. The bare top bit would give shift 5 and 28800, close to the limit of the codes.
    for (RzInt32 mask = 0x4000; shift < 12 && (mask & (p + (mask >> 3))) == 0; mask >>= 1) ++shift;
    block[0] = static_cast<RzUInt8>(filter << 4 | shift);
    block[1] = 0;
    for (int i = 0; i < 28; ++i) {
        // The decoder predicts from its own rounded samples, while the residual was taken against
        // the real ones. Passing the last two errors through the same filter corrects for that, so
        // rounding errors do not build up.
        const RzReal s0 = best[i] + *error1 * kPsxF0[filter] + *error2 * kPsxF1[filter];
        RzInt32 q = TruncToInt(s0 * static_cast<RzReal>(1 << shift));
        // Adding half a unit before clearing the low 12 bits rounds to the nearest multiple of
        // 4096: 5000 becomes 7048 and then 4096, code 1. The unsigned sum avoids signed overflow.
        q = static_cast<RzInt32>((static_cast<RzUInt32>(q) + 0x800u) & 0xFFFFF000u);
        // Rounding can go just past the range: 32768 is cut to 32767, which the shift below turns
        // into code 7 instead of one that reads back as -8.
        q = Clamp16(q);
        const RzUInt32 code = static_cast<RzUInt32>(ShiftRight(q, 12)) & 0xF;
        RzUInt8 &byte = block[2 + i / 2];
        // The even sample assigns the byte and so clears what the output held before; the odd one
        // adds its code in the high nibble.
        if ((i & 1) == 0) byte = static_cast<RzUInt8>(code);
        else byte = static_cast<RzUInt8>(byte | code << 4);
        *error2 = *error1;
        *error1 = static_cast<RzReal>(ShiftRight(q, shift)) - s0;
    }
}

void RzaPsxAdpcmEncodeOne(const void *samples, RzUInt32 stride, RzUInt32 available, RzaPsxEncoder *encoder,
                          RzUInt8 *block) {
    RzInt16 group[28];
    // Gathers one channel out of interleaved data and fills the rest of the group with silence.
    // With nothing available the source is not read at all.
    for (RzUInt32 i = 0; i < 28; ++i) group[i] = i < available ? LoadSample(samples, i * stride) : 0;
    RzaPsxAdpcmEncodeBlock(group, block, &encoder->history1, &encoder->history2, &encoder->error1, &encoder->error2);
    // Replaces the 0 that the block encoder stored; the decoder above does not look at this byte.
    block[1] = 2;
}

// How many of the `want` samples of one channel from `at` on (stride apart)
// lie below `count`.
static RzUInt32 SamplesLeft(RzUInt64 at, RzUInt32 stride, RzUInt32 count, RzUInt32 want) {
    if (at >= count) return 0;
    // Rounds up so that a last partial stride counts: from index 4 below 10 with stride 2 the
    // samples are 4, 6 and 8, and (6 + 1) / 2 gives 3. The test above keeps the difference from
    // going negative.
    const RzUInt64 left = (count - at + stride - 1) / stride;
    return left < want ? static_cast<RzUInt32>(left) : want;
}

RzUInt32 RzaPsxAdpcmEncode(const RzInt16 *samples, RzUInt32 byteCount, RzUInt8 *output, RzUInt32 stride,
                           RzUInt32 first, RzUInt32 outputLimit) {
    if (stride == 0) stride = 1;
    const RzUInt32 count = byteCount / 2;
    RzaPsxEncoder encoder = {};
    RzUInt32 written = 0;
    RzUInt64 at = first;
    // The output limit ends the loop, not the input: whole blocks are written while they fit, and
    // those past the end of the samples encode silence. A limit of 40 yields 32 bytes.
    while (written + 16 <= outputLimit) {
        const RzUInt32 available = SamplesLeft(at, stride, count, 28);
        // Past the end the pointer falls back to the start, so no address beyond the buffer is
        // formed; a count of 0 keeps it from being read.
        RzaPsxAdpcmEncodeOne(available > 0 ? samples + at : samples, stride, available, &encoder, output + written);
        written += 16;
        at += 28u * static_cast<RzUInt64>(stride);
    }
    return written;
}

RzUInt32 RzaPsxAdpcmConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    RzUInt32 to, result;
    // Any pair of formats other than PCM to PSX is handled as decoding.
    const bool encode = IsPcm(source) && RzaSampleFormatIs(target, &rzaDATATYPE_PSXADPCM);
    const RzUInt32 channels = source->channels > 0 ? source->channels : 1;
    // The bytes for one channel: 56 bytes of PCM (28 samples) become 16, a ratio of 2/7, rounded
    // up to whole blocks. For 100 bytes, 200 / 7 is 28, which rounds up to 32, two blocks for 50
    // samples.
    const RzUInt32 d = encode ? ((2 * (source->dataSize / channels) / 7) + 15) & ~15u : 0;
    if (encode) {
        to = (2 * sourceOffset / 7 + 15) & ~15u;
        result = channels * d;
    } else {
        // Decoding grows the data by 7/2: a 16-byte block becomes 56 bytes.
        to = sourceOffset * 7 >> 1;
        result = source->dataSize * 7 >> 1;
    }
    if (targetOffset != nullptr) *targetOffset = to;
    // Without a buffer the call just reports the size and the offset, so a caller can ask first
    // and allocate after.
    if (targetBuffer == nullptr) return result;
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    std::memset(out + to, 0, result > to ? result - to : 0);
    if (!encode) {
        RzaPsxAdpcmDecode(static_cast<const RzUInt8 *>(sourceData), reinterpret_cast<RzInt16 *>(out),
                          source->dataSize / 16);
        return result;
    }
    // Each channel is coded where it lies in the interleaved source, and its
    // blocks go to their places in the interleaved output (16 bytes each).
    const RzUInt32 perChannel = source->dataSize / 2 / channels;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    for (RzUInt32 c = 0; c < channels; ++c) {
        // Each channel starts with a zeroed encoder, because history and errors of one channel
        // mean nothing to another.
        RzaPsxEncoder encoder = {};
        for (RzUInt32 k = 0; k < d / 16; ++k) {
            const RzUInt32 available = SamplesLeft(28u * static_cast<RzUInt64>(k), 1, perChannel, 28);
            // In stereo, block 1 of channel 1 starts at sample 28 × 1 × 2 + 1 = 57, byte 114 of
            // the source, and is written at byte 16 × 3 = 48.
            const RzUInt8 *group = available > 0 ? in + 2 * (static_cast<std::size_t>(28) * k * channels + c) : in;
            RzaPsxAdpcmEncodeOne(group, channels, available, &encoder,
                                 out + 16 * (static_cast<std::size_t>(k) * channels + c));
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// DSP

RzUInt32 RzaDspAdpcmHeaderBuild(RzInt16 history1, RzInt16 history2, RzUInt32 sourceBytes,
                                const RzaSampleFormat *source, RzaSampleFormat *target) {
    // An extra block that is large enough is reused with its ownership unchanged; a smaller one is
    // released so that a new one can be allocated below.
    if (target->extra != nullptr && target->extraSize < RZA_DSP_HEADER_SIZE) RzaSampleFormatFreeExtra(target);
    if (target->extra == nullptr) {
        target->extra = RzaAlloc(RZA_DSP_HEADER_SIZE, kHeaderHint);
        if (target->extra == nullptr) return 0;
        // The size and the ownership flag have to follow the new pointer: this block belongs to
        // the format, even if the one before it did not.
        target->extraSize = RZA_DSP_HEADER_SIZE;
        target->flags &= ~RZA_FORMAT_EXTRA_NOT_OWNED;
    }
    RzUInt8 *h = static_cast<RzUInt8 *>(target->extra);
    std::memset(h, 0, RZA_DSP_HEADER_SIZE);
    RzUInt32 n = 0;
    // A PSX block of 16 bytes holds 28 samples, hence 7/4. Source formats not named here leave the
    // count at 0.
    if (RzaSampleFormatIs(source, &rzaDATATYPE_PSXADPCM)) n = sourceBytes * 7 / 4;
    else if (IsPcm(source) && source->bits == 16) n = sourceBytes / 2;
    else if (IsPcm(source) && source->bits == 8) n = sourceBytes;
    StoreBE32(h, n);
    // Counts nibbles: each full frame of 14 samples takes 16, its header byte included, and the
    // remaining samples one each, rounded up to an even number. For 31 samples that is 32 + 3,
    // rounded up to 36.
    StoreBE32(h + 4, ((n / 14) * 16 + n % 14 + 1) & ~1u);
    for (int j = 0; j < 8; ++j) {
        // The coefficients are stored in units of 1/2048, which the decoder undoes with its shift
        // by 11: 0.9375 becomes 1920. The eight pairs fill bytes 28 to 59.
        StoreBE16(h + 28 + 4 * j, static_cast<RzInt32>(kDspC1[j] * 2048.0f));
        StoreBE16(h + 30 + 4 * j, static_cast<RzInt32>(kDspC2[j] * 2048.0f));
    }
    RzaDspAdpcmHeaderSetHistory(h, history1, history2);
    return RZA_DSP_HEADER_SIZE;
}

// The first argument is the older sample. It goes to byte 64, which the decoder loads as its
// history2, and the newer one to byte 66, loaded as history1.
void RzaDspAdpcmHeaderSetHistory(void *header, RzInt16 history1, RzInt16 history2) {
    RzUInt8 *h = static_cast<RzUInt8 *>(header);
    StoreBE16(h + 64, history1);
    StoreBE16(h + 66, history2);
}

void RzaDspAdpcmEncoderStart(RzaDspEncoder *encoder, RzInt16 first, RzInt16 second) {
    // The first sample is the older of the two, so it becomes history2. The errors start at 0
    // because the header stores both samples exactly.
    encoder->history2 = static_cast<RzReal>(first) / 32768.0f;
    encoder->history1 = static_cast<RzReal>(second) / 32768.0f;
    encoder->error1 = 0.0f;
    encoder->error2 = 0.0f;
}

void RzaDspAdpcmEncodeOne(const void *samples, RzUInt32 stride, RzUInt32 available, RzaDspEncoder *encoder,
                          RzUInt8 *frame) {
    RzReal x[14];
    for (RzUInt32 i = 0; i < 14; ++i) {
        // Samples are scaled to the range -1 to 1, and positions past the end count as silence.
        x[i] = i < available ? static_cast<RzReal>(LoadSample(samples, i * stride)) / 32768.0f : 0.0f;
    }
    // The coefficient pair with the smallest peak residual, a later pair
    // winning a tie. The residuals are taken against the actual samples, so
    // the choice needs nothing of the quantisation below.
    RzReal smallest = 0.0f;
    RzUInt32 j = 0;
    for (RzUInt32 pair = 0; pair < 8; ++pair) {
        // Each pair starts from the history at the beginning of the frame, so the peaks can be
        // compared.
        RzReal a1 = encoder->history1, a2 = encoder->history2, peak = 0.0f;
        for (RzUInt32 i = 0; i < 14; ++i) {
            const RzReal r = x[i] - (a1 * kDspC1[pair] + a2 * kDspC2[pair]);
            a2 = a1;
            a1 = x[i];
            const RzReal magnitude = r < 0.0f ? -r : r;
            if (magnitude > peak) peak = magnitude;
        }
        if (pair == 0 || peak <= smallest) {
            smallest = peak;
            j = pair;
        }
    }
    // Scale and codes of that pair, the errors carried from frame to frame.
    RzReal h1 = encoder->history1, h2 = encoder->history2;
    RzReal residual[14];
    RzReal peak = 0.0f;
    for (RzUInt32 i = 0; i < 14; ++i) {
        residual[i] = (x[i] - (h1 * kDspC1[j] + h2 * kDspC2[j])) * 32767.0f;
        h2 = h1;
        h1 = x[i];
        const RzReal magnitude = residual[i] < 0.0f ? -residual[i] : residual[i];
        if (magnitude > peak) peak = magnitude;
    }
    // The history keeps the real input samples for the next frame. What the decoder will have
    // instead is covered by the two error values.
    encoder->history1 = h1;
    encoder->history2 = h2;
    const RzInt32 p = Clamp16(TruncToInt(peak));
    RzInt32 scale = 12;
    // Starts at the coarsest scale and goes down while the peak does not need it, adding an eighth
    // of the tested bit as headroom. A peak of 5000 fails at 16384 and 8192 but reaches 4096, so
    // the scale is 10 and one code step is worth 1024.
    for (RzInt32 mask = 0x4000; scale > 0 && (mask & (p + (mask >> 3))) == 0; mask >>= 1) --scale;
    // The codes are ORed in below, so the frame has to start as zeros.
    std::memset(frame, 0, 8);
    frame[0] = static_cast<RzUInt8>(j << 4 | static_cast<RzUInt32>(scale));
    RzReal e1 = encoder->error1, e2 = encoder->error2;
    for (RzUInt32 i = 0; i < 14; ++i) {
        // Takes the effect of the last two rounding errors out of the residual. They are
        // subtracted because these coefficients are positive where the PSX encoder's are negated.
        const RzReal y = residual[i] - (e1 * kDspC1[j] + e2 * kDspC2[j]);
        RzInt32 q = TruncToInt(y * static_cast<RzReal>(1 << (12 - scale)));
        // Rounds to the nearest multiple of 4096: a value of 5000 at scale 10 is 20000, plus 2048
        // gives 22048, and the code is 5.
        q = static_cast<RzInt32>((static_cast<RzUInt32>(q) + 2048u) & ~0xFFFu);
        q = Clamp16(q);
        const RzUInt32 code = static_cast<RzUInt32>(ShiftRight(q, 12)) & 0xF;
        RzUInt8 &byte = frame[1 + i / 2];
        // The first sample goes into the high nibble, the reverse of the PSX order.
        byte = static_cast<RzUInt8>((i & 1) == 0 ? byte | code << 4 : byte | code);
        e2 = e1;
        // The error is brought back to sample units before it is kept, since the next frame may
        // use another scale.
        e1 = static_cast<RzReal>(ShiftRight(q, static_cast<RzUInt32>(12 - scale))) - y;
    }
    encoder->error1 = e1;
    encoder->error2 = e2;
}

RzUInt32 RzaDspAdpcmEncode(const RzInt16 *samples, RzUInt32 byteCount, RzUInt8 *output, RzUInt32 stride,
                           RzUInt32 first, RzUInt32 outputLimit) {
    if (stride == 0) stride = 1;
    const RzUInt32 total = byteCount / 2;
    // The channel's own samples, rounded up for a last partial stride: 10 values from index 1 with
    // stride 2 give (9 + 1) / 2 = 5.
    const RzUInt32 count = total > first ? (total - first + stride - 1) / stride : 0;
    // The count still includes the two samples that go into the header, so the last frame can be
    // all silence: 15 samples give 2 frames although 13 remain to be coded.
    RzUInt32 frames = (count + 13) / 14;
    if (frames > outputLimit / 8) frames = outputLimit / 8;
    // Returning here keeps the reads of the first samples below away from an empty channel or a
    // start beyond the data.
    if (frames == 0) return 0;
    // The first two samples are the header's history; frames code the rest.
    const RzInt16 *channel = samples + first;
    RzaDspEncoder encoder;
    RzaDspAdpcmEncoderStart(&encoder, channel[0], count > 1 ? LoadSample(channel, stride) : 0);
    for (RzUInt32 f = 0; f < frames; ++f) {
        const RzUInt64 at = 2 + 14u * static_cast<RzUInt64>(f);
        const RzUInt32 available = SamplesLeft(at, 1, count, 14);
        RzaDspAdpcmEncodeOne(available > 0 ? channel + at * stride : channel, stride, available, &encoder,
                             output + 8 * static_cast<std::size_t>(f));
    }
    return 8 * frames;
}

void RzaDspAdpcmDecoderStart(RzaDspDecoder *decoder, const void *header) {
    // Reads up to byte 67 without checking the size, so the caller must have made sure that the
    // header is complete.
    const RzUInt8 *h = static_cast<const RzUInt8 *>(header);
    for (int j = 0; j < 8; ++j) {
        decoder->c1[j] = LoadBE16(h + 28 + 4 * j);
        decoder->c2[j] = LoadBE16(h + 30 + 4 * j);
    }
    decoder->history2 = LoadBE16(h + 64);
    decoder->history1 = LoadBE16(h + 66);
}

void RzaDspAdpcmDecodeOne(RzaDspDecoder *decoder, const RzUInt8 *frame, RzUInt32 count, void *output) {
    // The mask keeps the pair number within the eight pairs of the table, whatever the frame
    // holds.
    const RzUInt32 j = (frame[0] >> 4) & 7;
    const RzUInt32 k = frame[0] & 0xF;
    RzInt32 h1 = decoder->history1, h2 = decoder->history2;
    // The count cuts the last frame short, so nothing is written past the end of the output.
    for (RzUInt32 i = 0; i < 14 && i < count; ++i) {
        const RzUInt8 byte = frame[1 + i / 2];
        const RzInt32 x = Nibble((i & 1) == 0 ? byte >> 4 : byte);
        // Each product is brought down by 11 bits on its own before the sum, and the result
        // saturates. With zero histories, code 5 at scale 10 gives 5 × 1024 = 5120. The
        // multiplication stands in for a left shift of a possibly negative code.
        const RzInt32 sample =
            Clamp16(x * (1 << k) + ShiftRight(decoder->c2[j] * h2, 11) + ShiftRight(decoder->c1[j] * h1, 11));
        StoreSample(output, i, sample);
        h2 = h1;
        h1 = sample;
    }
    decoder->history1 = h1;
    decoder->history2 = h2;
}

RzUInt32 RzaDspAdpcmSampleCount(const RzaSampleFormat *format, RzUInt32 frameBytes) {
    if (format->extra == nullptr || format->extraSize < RZA_DSP_HEADER_SIZE) return 0;
    const RzUInt32 n = LoadBE32(static_cast<const RzUInt8 *>(format->extra));
    // The header's count is trusted no further than the frames present.
    const RzUInt32 available = 2 + frameBytes / 8 * 14;
    // Two frames and the two header samples allow 2 + 28 = 30 samples, so a header claiming 100 is
    // cut to 30.
    return n < available ? n : available;
}

RzUInt32 RzaDspAdpcmDecode(const RzaSampleFormat *format, const RzUInt8 *frames, RzUInt32 frameBytes, RzInt16 *output) {
    const RzUInt32 n = RzaDspAdpcmSampleCount(format, frameBytes);
    // A missing or short header also gives a count of 0, so this test guards the header read
    // below.
    if (n == 0) return 0;
    RzaDspDecoder decoder;
    RzaDspAdpcmDecoderStart(&decoder, format->extra);
    // The first two samples of the output come straight from the header, the older one first, and
    // the frames continue with the third.
    StoreSample(output, 0, decoder.history2);
    if (n < 2) return 1;
    StoreSample(output, 1, decoder.history1);
    RzUInt32 out = 2;
    // The count was limited to what the frames hold, so this loop does not read beyond them.
    for (RzUInt32 f = 0; out < n; ++f) {
        const RzUInt32 count = n - out < 14 ? n - out : 14;
        RzaDspAdpcmDecodeOne(&decoder, frames + 8 * static_cast<std::size_t>(f), count, output + out);
        out += count;
    }
    return n;
}

// Splits the 28 codes of a PSX block into two frames of 14 without decoding. This works because
// the five PSX filters equal the first five DSP coefficient pairs, such as 115/64 = 1.796875, so
// the filter number can be copied as it is.
void RzaPsxToDspOne(const RzUInt8 *block, RzUInt8 *frames) {
    // The DSP scale is 12 - shift, and a DSP frame has no scale below 0: a
    // shift past 12 (which the PSX decoder scales below shift 12) is taken
    // as 12, the nearest scale the frame can hold, so it never spills into
    // the coefficient-pair nibble.
    const RzUInt32 shift = (block[0] & 0xFu) > 12 ? 12 : block[0] & 0xFu;
    // Filter 2 with shift 3 becomes 0x29. A code is worth the same on both sides: 4096 >> 3 and 1
    // << 9 are both 512.
    const RzUInt8 head = static_cast<RzUInt8>((12 - shift) | (block[0] >> 4) << 4);
    for (int half = 0; half < 2; ++half) {
        frames[8 * half] = head;
        for (int i = 0; i < 7; ++i) {
            const RzUInt8 code = block[2 + 7 * half + i];
            // The nibbles are swapped because PSX keeps the earlier sample in the low half and DSP
            // in the high half.
            frames[8 * half + 1 + i] = static_cast<RzUInt8>(code << 4 | code >> 4);
        }
    }
}

RzUInt32 RzaPsxToDspFrames(const RzUInt8 *blocks, RzUInt32 byteCount, RzUInt8 *output) {
    // A partial last block is converted too: read as if zero codes padded
    // it, and written only as far as its bytes go.
    for (RzUInt32 at = 0; at < byteCount; at += 16) {
        const RzUInt32 n = byteCount - at < 16 ? byteCount - at : 16;
        // Going through local arrays lets the output be the same buffer as the input: a block is
        // read completely before its frames are written.
        RzUInt8 block[16] = {};
        std::memcpy(block, blocks + at, n);
        RzUInt8 frames[16];
        RzaPsxToDspOne(block, frames);
        std::memcpy(output + at, frames, n);
    }
    return byteCount;
}

RzUInt32 RzaPsxToDspConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    // Each 16-byte block becomes two 8-byte frames of the same size, a
    // partial last block as many bytes as it has.
    const RzUInt64 size = static_cast<RzUInt64>(source->dataSize) * (source->channels > 0 ? source->channels : 1);
    // The product is formed in 64 bits, so a size too large for 32 bits answers 0 instead of
    // wrapping to a small one.
    if (size > 0xFFFFFFFFu) return 0;
    const RzUInt32 result = static_cast<RzUInt32>(size);
    if (targetOffset != nullptr) *targetOffset = sourceOffset;
    // A size query ends here, before the target format is given a header.
    if (targetBuffer == nullptr) return result;
    std::memset(targetBuffer, 0, result);
    // A history of 0 matches the start of the PSX decoder, so the first codes predict from the
    // same values. Without memory for the header the result is 0.
    if (RzaDspAdpcmHeaderBuild(0, 0, source->dataSize, source, target) == 0) return 0;
    RzaPsxToDspFrames(static_cast<const RzUInt8 *>(sourceData), source->dataSize, static_cast<RzUInt8 *>(targetBuffer));
    return result;
}

RzUInt32 RzaDspAdpcmConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const bool encode = IsPcm(source) && RzaSampleFormatIs(target, &rzaDATATYPE_DSPADPCM);
    const RzUInt32 channels = source->channels > 0 ? source->channels : 1;
    if (!encode) {
        const RzUInt32 n = RzaDspAdpcmSampleCount(source, source->dataSize);
        const bool header = source->extra != nullptr && source->extraSize >= RZA_DSP_HEADER_SIZE;
        // With a header the size follows its sample count. Without one a query gets an estimate of
        // 28 bytes for each 8-byte frame, but a real conversion is refused below, because the
        // coefficients are missing.
        const RzUInt32 result = header ? 2 * n : source->dataSize / 8 * 28;
        if (targetOffset != nullptr) *targetOffset = sourceOffset / 8 * 28;
        if (targetBuffer == nullptr) return result;
        if (!header) return 0;
        std::memset(targetBuffer, 0, result);
        RzaDspAdpcmDecode(source, static_cast<const RzUInt8 *>(sourceData), source->dataSize,
                          static_cast<RzInt16 *>(targetBuffer));
        return result;
    }
    // Bytes for one channel, in whole frames: 200 bytes of stereo are 50 samples each, (50 + 13) /
    // 14 gives 4 frames or 32 bytes, and 64 for both channels.
    const RzUInt32 d = (source->dataSize / channels / 2 + 13) / 14 * 8;
    const RzUInt32 result = channels * d;
    if (targetOffset != nullptr) *targetOffset = (sourceOffset / 2 + 13) / 14 * 8;
    if (targetBuffer == nullptr) return result;
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    std::memset(out, 0, result);
    // One header for the data: its count is one channel's, its history the
    // last channel's first two samples (each channel's header would differ
    // in the history only, and the last one built stays).
    const RzUInt32 perChannel = source->dataSize / 2 / channels;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    const RzUInt32 last = channels - 1;
    const RzInt16 first = perChannel > 0 ? LoadSample(in, last) : 0;
    const RzInt16 second = perChannel > 1 ? LoadSample(in, channels + last) : 0;
    if (RzaDspAdpcmHeaderBuild(first, second, perChannel * 2, source, target) == 0) return 0;
    // Each channel is coded where it lies in the interleaved source, and its
    // frames go to their places in the interleaved output (8 bytes each).
    for (RzUInt32 c = 0; c < channels; ++c) {
        RzaDspEncoder encoder;
        RzaDspAdpcmEncoderStart(&encoder, perChannel > 0 ? LoadSample(in, c) : 0,
                                perChannel > 1 ? LoadSample(in, channels + c) : 0);
        for (RzUInt32 f = 0; f < d / 8; ++f) {
            // The frames begin after the two samples that serve as starting history.
            const RzUInt64 at = 2 + 14u * static_cast<RzUInt64>(f);
            const RzUInt32 available = SamplesLeft(at, 1, perChannel, 14);
            // In stereo, frame 1 of channel 0 starts at sample 16 of that channel, which is byte 2
            // × 16 × 2 = 64 of the interleaved source.
            const RzUInt8 *frame = available > 0 ? in + 2 * (at * channels + c) : in;
            RzaDspAdpcmEncodeOne(frame, channels, available, &encoder,
                                 out + 8 * (static_cast<std::size_t>(f) * channels + c));
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// IMA

void RzaImaAdpcmDecodeSample(RzUInt32 code, RzInt32 *predictor, RzInt32 *index) {
    const RzInt32 step = kImaSteps[*index];
    // The change is an odd number of eighths of the step, with the low three bits as magnitude:
    // code 5 at step 16 gives 16 × 11 / 8 = 22. Bit 3 decides whether it is added or subtracted.
    const RzInt32 delta = (step * (2 * static_cast<RzInt32>(code & 7) + 1)) >> 3;
    *predictor = Clamp16((code & 8) != 0 ? *predictor - delta : *predictor + delta);
    // The index must arrive within 0 to 88, since the step is read before anything is limited;
    // clamping the new value keeps that true for the next call.
    RzInt32 next = *index + kImaIndex[code & 0xF];
    *index = next < 0 ? 0 : (next > 88 ? 88 : next);
}

// Finds the code by comparing the difference with the step, its half and its quarter in turn, then
// moves the predictor and index along for the next sample.
RzUInt32 RzaImaAdpcmEncodeSample(RzInt32 sample, RzInt32 *predictor, RzInt32 *index) {
    RzInt32 step = kImaSteps[*index];
    RzInt32 diff = sample - *predictor;
    RzUInt32 code = 0;
    if (diff < 0) {
        code = 8;
        // The sign goes into bit 3, so the comparisons below work on the magnitude.
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 1;
        diff -= step;
    }
    // The step is now an eighth of the original, the rounding term the decoder also adds. What
    // remains in diff was not coded, so removing it gives the new predictor. From 100 to 120 at
    // step 16 the code is 5 with nothing left over, and the predictor becomes 120 + 2 = 122.
    step >>= 1;
    *predictor = Clamp16((code & 8) != 0 ? sample + diff - step : sample - diff + step);
    RzInt32 next = *index + kImaIndex[code];
    *index = next < 0 ? 0 : (next > 88 ? 88 : next);
    return code;
}

void RzaImaAdpcmEncodeOne(const void *samples, RzUInt32 stride, RzUInt32 available, RzInt32 *index,
                          RzUInt8 *output, RzUInt32 wordStride) {
    const RzInt32 first = available > 0 ? LoadSample(samples, 0) : 0;
    // The first sample is stored as it is in the low half, with the step index above it. The mask
    // stops a negative sample's sign bits from overwriting the index: index 5 and sample -1 give
    // 0x0005FFFF.
    StoreLE32(output, static_cast<RzUInt32>(*index) << 16 | (static_cast<RzUInt32>(first) & 0xFFFFu));
    RzInt32 predictor = first;
    RzUInt32 word = 0;
    for (RzUInt32 i = 0; i < 64; ++i) {
        // 63 codes for the samples after the first, a 64th for a silent one.
        const RzInt32 sample = i < 63 && i + 1 < available ? LoadSample(samples, (i + 1) * stride) : 0;
        const RzUInt32 code = RzaImaAdpcmEncodeSample(sample, &predictor, index);
        // Each code enters at the top and moves down, so after eight of them the earliest lies in
        // the lowest nibble.
        word = word >> 4 | code << 28;
        // Word 0 is the header, so codes start at word 1. The word stride leaves room for other
        // channels: with a stride of 2 the first code word goes to byte 8.
        if ((i & 7) == 7) StoreLE32(output + 4 * static_cast<std::size_t>(1 + i / 8) * wordStride, word);
    }
}

RzUInt32 RzaImaAdpcmEncodeMono(const RzInt16 *samples, RzUInt8 *output, RzUInt32 sampleCount) {
    // A partial block is written in full, padded with silence: 100 samples give 2 blocks, 72
    // bytes.
    const RzUInt32 blocks = (sampleCount + 63) / 64;
    RzInt32 index = 0;
    for (RzUInt32 b = 0; b < blocks; ++b) {
        const RzUInt32 left = sampleCount - 64 * b;
        RzaImaAdpcmEncodeOne(samples + 64 * static_cast<std::size_t>(b), 1, left < 64 ? left : 64, &index,
                             output + 36 * static_cast<std::size_t>(b), 1);
    }
    return 36 * blocks;
}

RzUInt32 RzaImaAdpcmEncodeChannel(const RzInt16 *samples, RzUInt32 byteCount, RzUInt8 *output, RzUInt32 channels) {
    // Just one channel is supported; any other number encodes nothing and answers 0.
    if (channels != 1) return 0;
    return RzaImaAdpcmEncodeMono(samples, output, byteCount / 2);
}

RzBool RzaImaAdpcmDecodeOneMono(const RzUInt8 *block, void *output) {
    const RzUInt32 header = LoadLE32(block);
    RzInt32 predictor = static_cast<RzInt16>(header & 0xFFFF);
    RzInt32 index = static_cast<RzInt32>((header >> 16) & 0x7F);
    // Seven bits can hold up to 127, but the step table ends at 88. The check comes before the
    // first sample is stored, so a corrupt block leaves its output untouched.
    if (index > 88) return 0;
    StoreSample(output, 0, predictor);
    for (RzUInt32 i = 0; i < 63; ++i) {
        const RzUInt32 word = LoadLE32(block + 4 + 4 * (i / 8));
        // The code is passed with the higher nibbles still above it; the callee masks what it
        // needs.
        RzaImaAdpcmDecodeSample(word >> (4 * (i % 8)), &predictor, &index);
        StoreSample(output, 1 + i, predictor);
    }
    return 1;
}

RzBool RzaImaAdpcmDecodeOneStereo(const RzUInt8 *block, void *output) {
    RzInt32 predictor[2], index[2];
    for (int c = 0; c < 2; ++c) {
        const RzUInt32 header = LoadLE32(block + 4 * c);
        predictor[c] = static_cast<RzInt16>(header & 0xFFFF);
        index[c] = static_cast<RzInt32>((header >> 16) & 0x7F);
        // Both headers are checked before any sample is stored, so a bad second channel also
        // leaves the output untouched.
        if (index[c] > 88) return 0;
    }
    StoreSample(output, 0, predictor[0]);
    StoreSample(output, 1, predictor[1]);
    RzUInt32 out = 2;
    for (RzUInt32 i = 0; i < 63; ++i) {
        for (int c = 0; c < 2; ++c) {
            // After the two headers the channels alternate word by word: codes 8 to 15 of channel
            // 1 lie at byte 8 + 8 + 4 = 20.
            const RzUInt32 word = LoadLE32(block + 8 + 8 * (i / 8) + 4 * c);
            RzaImaAdpcmDecodeSample(word >> (4 * (i % 8)), &predictor[c], &index[c]);
            StoreSample(output, out++, predictor[c]);
        }
    }
    return 1;
}

RzBool RzaImaAdpcmDecodeMono(const RzUInt8 *blocks, RzInt16 *output, RzUInt32 blockCount) {
    // Blocks are independent of each other, since each header restates the predictor and index.
    // The first corrupt one ends the loop, and the output before it stays.
    for (RzUInt32 b = 0; b < blockCount; ++b) {
        if (!RzaImaAdpcmDecodeOneMono(blocks + 36 * static_cast<std::size_t>(b), output + 64 * static_cast<std::size_t>(b))) {
            return 0;
        }
    }
    return 1;
}

RzBool RzaImaAdpcmDecodeStereo(const RzUInt8 *blocks, RzInt16 *output, RzUInt32 blockCount) {
    for (RzUInt32 b = 0; b < blockCount; ++b) {
        // A block of 72 bytes gives 128 values, 64 for each channel, already interleaved.
        if (!RzaImaAdpcmDecodeOneStereo(blocks + 72 * static_cast<std::size_t>(b),
                                        output + 128 * static_cast<std::size_t>(b))) {
            return 0;
        }
    }
    return 1;
}

RzBool RzaImaAdpcmDecodeBlocks(const RzaSampleFormat *format, const RzUInt8 *blocks, RzInt16 *output) {
    // The division drops an incomplete last block. More than two channels, or none, answer 0.
    if (format->channels == 1) return RzaImaAdpcmDecodeMono(blocks, output, format->dataSize / 36);
    if (format->channels == 2) return RzaImaAdpcmDecodeStereo(blocks, output, format->dataSize / 72);
    return 0;
}

RzUInt32 RzaImaAdpcmConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const bool encode = IsPcm(source) && IsIma(target);
    const RzUInt32 channels = source->channels > 0 ? source->channels : 1;
    RzUInt32 to, total;
    RzUInt32 d = 0;
    if (encode) {
        // Bytes for one channel, in whole blocks of 64 samples: 400 bytes of stereo are 100
        // samples each, so 2 blocks or 72 bytes, and 144 in total.
        d = ((source->dataSize / channels / 2 + 63) >> 6) * 36;
        to = ((sourceOffset / 2 + 63) >> 6) * 36;
        total = channels * d;
    } else if (channels == 2) {
        // Each 72-byte stereo block decodes to 128 values of 2 bytes, 256 bytes; a mono block of
        // 36 bytes gives 128.
        to = sourceOffset / 72 * 256;
        total = source->dataSize / 72 * 256;
    } else {
        to = sourceOffset / 36 * 128;
        total = source->dataSize / 36 * 128;
    }
    if (targetOffset != nullptr) *targetOffset = to;
    // The size is what follows the offset, and the comparison keeps the subtraction from wrapping
    // when the offset lies past the end.
    const RzUInt32 result = total > to ? total - to : 0;
    if (targetBuffer == nullptr) return result;
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    std::memset(out + to, 0, result);
    if (!encode) {
        RzaImaAdpcmDecodeBlocks(source, static_cast<const RzUInt8 *>(sourceData), reinterpret_cast<RzInt16 *>(out));
        return result;
    }
    // Each channel is coded where it lies in the interleaved source, and its
    // blocks' words go to their places in the interleaved output (a block
    // of all the channels is 36 bytes per channel, words alternating).
    const RzUInt32 perChannel = source->dataSize / 2 / channels;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    for (RzUInt32 c = 0; c < channels; ++c) {
        // Each channel has its own step index, starting at 0 and carried through its blocks.
        RzInt32 index = 0;
        for (RzUInt32 b = 0; b < d / 36; ++b) {
            // The block count was rounded up from the same number of samples, so at least one
            // sample is left here and the difference cannot wrap.
            const RzUInt32 left = perChannel - 64 * b;
            // In stereo, block 1 of channel 1 reads from sample 64 × 2 + 1 = 129 and writes from
            // byte 72 + 4 = 76, with its words 8 bytes apart.
            RzaImaAdpcmEncodeOne(in + 2 * (static_cast<std::size_t>(64) * b * channels + c), channels,
                                 left < 64 ? left : 64, &index, out + 36 * static_cast<std::size_t>(b) * channels + 4 * c,
                                 channels);
        }
    }
    return result;
}

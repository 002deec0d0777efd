/*
 * Converts sound data between sample formats by chaining table rows that each make one change,
 * such as data type, sample width, channel count or rate. A search over the shared range entries
 * finds the chain, and a small locked cache keeps the chains of more than one row. Size and offset
 * queries run the chain's converters without an output buffer. The conversion runs as a stream:
 * begin fixes each step's size, push drives pieces through the steps to a sink, and end flushes
 * and pads them in order. The whole-buffer PCM converters and the stream steps share the
 * per-sample helpers.
 */
#include "rzaconvert.h"

#include <cstddef>
#include <cstring>

#include "badevice.h"
#include "rzaadpcm.h"
#include "rzaos.h"

namespace {

const RzUInt32 kAnyRate = 0xFFFFFFFFu;
const RzUInt8 kU = RZA_FORMAT_UNSIGNED;
const RzUInt8 kCodec = 0x2;  // carried by every non-PCM range

// The shared ranges: converters chain where one's target range is the very
// entry another takes as its source.
const RzaFormatRange rPsxMono = {&rzaDATATYPE_PSXADPCM, 4, 1, 1, 192000, kCodec};
const RzaFormatRange rPsxStereo = {&rzaDATATYPE_PSXADPCM, 4, 2, 1, 192000, kCodec};
const RzaFormatRange rDspMono = {&rzaDATATYPE_DSPADPCM, 4, 1, 1, kAnyRate, kCodec};
const RzaFormatRange rDspStereo = {&rzaDATATYPE_DSPADPCM, 4, 2, 1, kAnyRate, kCodec};
const RzaFormatRange rPcm8MonoU = {&rzaDATATYPE_PCM, 8, 1, 1, kAnyRate, kU};
const RzaFormatRange rPcm8Mono = {&rzaDATATYPE_PCM, 8, 1, 1, kAnyRate, 0};
const RzaFormatRange rPcm8StereoU = {&rzaDATATYPE_PCM, 8, 2, 1, kAnyRate, kU};
const RzaFormatRange rPcm8Stereo = {&rzaDATATYPE_PCM, 8, 2, 1, kAnyRate, 0};
const RzaFormatRange rPcm16MonoU = {&rzaDATATYPE_PCM, 16, 1, 1, kAnyRate, kU};
const RzaFormatRange rPcm16Mono = {&rzaDATATYPE_PCM, 16, 1, 1, kAnyRate, 0};
const RzaFormatRange rPcm16StereoU = {&rzaDATATYPE_PCM, 16, 2, 1, kAnyRate, kU};
const RzaFormatRange rPcm16Stereo = {&rzaDATATYPE_PCM, 16, 2, 1, kAnyRate, 0};
const RzaFormatRange rPcm16Quad = {&rzaDATATYPE_PCM, 16, 4, 1, kAnyRate, 0};
const RzaFormatRange rPcm16Six = {&rzaDATATYPE_PCM, 16, 6, 1, kAnyRate, 0};
const RzaFormatRange rW32Mono = {&rzaDATATYPE_WORD32, 32, 1, 1, kAnyRate, kCodec};
const RzaFormatRange rImaMono = {&rzaDATATYPE_IMAADPCM, 4, 1, 1, kAnyRate, kCodec};
const RzaFormatRange rImaStereo = {&rzaDATATYPE_IMAADPCM, 4, 2, 1, kAnyRate, kCodec};
const RzaFormatRange rImaQuad = {&rzaDATATYPE_IMAADPCM, 4, 4, 1, kAnyRate, kCodec};
const RzaFormatRange rImaSix = {&rzaDATATYPE_IMAADPCM, 4, 6, 1, kAnyRate, kCodec};
const RzaFormatRange rIma2Mono = {&rzaDATATYPE_IMAADPCM2, 4, 1, 1, kAnyRate, kCodec};
const RzaFormatRange rIma2Stereo = {&rzaDATATYPE_IMAADPCM2, 4, 2, 1, kAnyRate, kCodec};

const RzUInt32 kRate = RZA_CONVERTER_CHANGES_RATE;

// The order decides every tie of the search.
const RzaConverter kConverters[RZA_CONVERTER_COUNT] = {
    {&rPsxMono, &rDspMono, 0, RzaPsxToDspConvert},             // 0
    {&rPcm8MonoU, &rPcm8MonoU, kRate, RzaPcmResample},         // 1
    {&rPcm8MonoU, &rPcm8Mono, 0, RzaPcmFormatConvert},         // 2
    {&rPcm8MonoU, &rPcm16MonoU, 0, RzaPcmFormatConvert},       // 3
    {&rPcm8MonoU, &rPcm16Mono, 0, RzaPcmFormatConvert},        // 4
    {&rPcm8MonoU, &rPcm8StereoU, 0, RzaPcmChannelConvert},     // 5
    {&rPcm8StereoU, &rPcm8MonoU, 0, RzaPcmChannelConvert},     // 6
    {&rPcm8StereoU, &rPcm8StereoU, kRate, RzaPcmResample},     // 7
    {&rPcm8Mono, &rPcm8Mono, kRate, RzaPcmResample},           // 8
    {&rPcm8Mono, &rPcm8MonoU, 0, RzaPcmFormatConvert},         // 9
    {&rPcm8Mono, &rPcm16Mono, 0, RzaPcmFormatConvert},         // 10
    {&rPcm8Mono, &rPcm16MonoU, 0, RzaPcmFormatConvert},        // 11
    {&rPcm8Mono, &rPcm8Stereo, 0, RzaPcmChannelConvert},       // 12
    {&rPcm8Stereo, &rPcm8Mono, 0, RzaPcmChannelConvert},       // 13
    {&rPcm8Stereo, &rPcm8Stereo, kRate, RzaPcmResample},       // 14
    {&rPcm16MonoU, &rPcm16MonoU, kRate, RzaPcmResample},       // 15
    {&rPcm16MonoU, &rPcm16Mono, 0, RzaPcmFormatConvert},       // 16
    {&rPcm16MonoU, &rPcm8MonoU, 0, RzaPcmFormatConvert},       // 17
    {&rPcm16MonoU, &rPcm8Mono, 0, RzaPcmFormatConvert},        // 18
    {&rPcm16MonoU, &rPcm16StereoU, 0, RzaPcmChannelConvert},   // 19
    {&rPcm16StereoU, &rPcm16MonoU, 0, RzaPcmChannelConvert},   // 20
    {&rPcm16StereoU, &rPcm16StereoU, kRate, RzaPcmResample},   // 21
    {&rPcm16Mono, &rPcm16Mono, kRate, RzaPcmResample},         // 22
    {&rPcm16Mono, &rPcm16MonoU, 0, RzaPcmFormatConvert},       // 23
    {&rPcm16Mono, &rPcm8Mono, 0, RzaPcmFormatConvert},         // 24
    {&rPcm16Mono, &rPcm8MonoU, 0, RzaPcmFormatConvert},        // 25
    {&rPcm16Mono, &rW32Mono, 0, RzaPcmWord32Convert},          // 26
    {&rW32Mono, &rPcm16Mono, 0, RzaPcmWord32Convert},          // 27
    {&rPcm16Mono, &rPsxMono, 0, RzaPsxAdpcmConvert},           // 28
    {&rPsxMono, &rPcm16Mono, 0, RzaPsxAdpcmConvert},           // 29
    {&rPsxMono, &rPsxMono, 0, RzaPsxAdpcmConvert},             // 30
    {&rPcm16Mono, &rPcm16Stereo, 0, RzaPcmChannelConvert},     // 31
    {&rPcm16Stereo, &rPcm16Mono, 0, RzaPcmChannelConvert},     // 32
    {&rPcm16Stereo, &rPcm16Stereo, kRate, RzaPcmResample},     // 33
    {&rPcm16Stereo, &rPsxStereo, 0, RzaPsxAdpcmConvert},       // 34
    {&rPcm16Mono, &rDspMono, 0, RzaDspAdpcmConvert},           // 35
    {&rDspMono, &rPcm16Mono, 0, RzaDspAdpcmConvert},           // 36
    {&rPcm16Stereo, &rDspStereo, 0, RzaDspAdpcmConvert},       // 37
    {&rPcm16Quad, &rPcm16Quad, kRate, RzaPcmResample},         // 38
    {&rPcm16Six, &rPcm16Six, kRate, RzaPcmResample},           // 39
    {&rPcm16Mono, &rImaMono, 0, RzaImaAdpcmConvert},           // 40
    {&rPcm16Stereo, &rImaStereo, 0, RzaImaAdpcmConvert},       // 41
    {&rImaMono, &rPcm16Mono, 0, RzaImaAdpcmConvert},           // 42
    {&rImaStereo, &rPcm16Stereo, 0, RzaImaAdpcmConvert},       // 43
    {&rImaMono, &rImaMono, 0, RzaImaAdpcmConvert},             // 44
    {&rPcm16Quad, &rImaQuad, 0, RzaImaAdpcmConvert},           // 45
    {&rPcm16Six, &rImaSix, 0, RzaImaAdpcmConvert},             // 46
    {&rPcm16Mono, &rIma2Mono, 0, RzaImaAdpcmConvert},          // 47
    {&rPcm16Stereo, &rIma2Stereo, 0, RzaImaAdpcmConvert},      // 48
    {&rIma2Mono, &rPcm16Mono, 0, RzaImaAdpcmConvert},          // 49
    {&rIma2Stereo, &rPcm16Stereo, 0, RzaImaAdpcmConvert},      // 50
};

// One remembered path of several rows. A length of 0 marks an unused entry, so zeroed memory is an
// empty cache. The chain pointers refer to the constant converter table and stay valid for the
// whole run.
struct CacheEntry {
    RzaSampleFormat sourceKey;
    RzaSampleFormat targetKey;
    RzInt32 length;
    const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN];
};
struct PathCache {
    CacheEntry entries[5];
    // Slot that the next new path overwrites; it goes round the five entries, so the oldest path
    // is replaced first.
    RzInt32 next;
};
PathCache cache = {};
// Null until the lock is opened and again after it is closed; the cache code tests for that and
// then works without locking.
RzaSemaphore cacheLock = nullptr;

// Turns a range and a rate into a plain format that can be compared. Formats that match the same
// range at the same rate thus share one cache entry, whatever their data size or extra data.
RzaSampleFormat Key(const RzaFormatRange *range, RzUInt32 rate) {
    RzaSampleFormat key;
    RzaFormatFromRange(range, &key, 1);
    key.rate = rate;
    return key;
}

// Tells whether a row may end a path: the rate must be right already, or the row must be one that
// changes it. Row 10 (8-bit to 16-bit mono) cannot end a path from 22050 to 44100 unless an
// earlier row changed the rate.
bool Usable(const RzaConverter &row, RzUInt32 rate, RzUInt32 targetRate) {
    return rate == targetRate || (row.flags & RZA_CONVERTER_CHANGES_RATE) != 0;
}

// Depth-first search from one range to the target. work holds the rows tried on the current path,
// and chain receives a copy when a path reaches the target. The result is the index of the path's
// last row, one less than its length, and 0 when nothing was found; best carries the same kind of
// index, with -1 for none yet.
RzInt32 Search(const RzaFormatRange *range, RzUInt32 rate, const RzaFormatRange *targetRange, RzUInt32 targetRate,
               const RzaConverter **chain, const RzaConverter **work, RzInt32 maxLength, RzInt32 depth,
               RzInt32 best) {
    if (depth == maxLength) return 0;
    for (RzInt32 row = 0; row < RZA_CONVERTER_COUNT; ++row) {
        const RzaConverter *converter = &kConverters[row];
        if (converter->source != range) continue;
        bool used = false;
        // A row may appear once in a path. Without this the rows that lead back to their own
        // range, or pairs such as 2 and 9, would be walked round until the length limit.
        for (RzInt32 i = 0; i < depth; ++i) used = used || work[i] == converter;
        if (used) continue;
        if (converter->target == targetRange && Usable(*converter, rate, targetRate)) {
            work[depth] = converter;
            for (RzInt32 i = 0; i <= depth; ++i) chain[i] = work[i];
            return depth > 0 ? depth : 1;
        }
        work[depth] = converter;
        // Going deeper could only give a path longer than the best one, so this level gives up at
        // its first row that does not finish. A level whose first row does finish still replaces a
        // path of equal length: for 8-bit to 16-bit mono from 22050 to 44100, rows 8 and 10 are
        // found first and rows 10 and 22 then take their place.
        if (depth == best) return 0;
        // A row that changes the rate goes to the target rate in one move; no intermediate rates
        // are tried.
        const RzUInt32 nextRate = (converter->flags & RZA_CONVERTER_CHANGES_RATE) != 0 ? targetRate : rate;
        RzInt32 found = Search(converter->target, nextRate, targetRange, targetRate, chain, work, maxLength,
                               depth + 1, best);
        if (found != 0) best = found;
    }
    if (best == -1) return 0;
    return best;
}

// The format between two rows: the converter's target range gives everything but the rate, which
// stays as it was unless this row changes it. The data size is not known yet; the callers fill it
// in from the converter's answer.
RzaSampleFormat NextFormat(const RzaConverter *converter, const RzaSampleFormat &current, const RzaSampleFormat *target) {
    RzaSampleFormat next;
    RzaFormatFromRange(converter->target, &next, 1);
    next.rate = (converter->flags & RZA_CONVERTER_CHANGES_RATE) != 0 ? target->rate : current.rate;
    return next;
}

// Looks up the two range entries and asks for the path between them. The result is the number of
// rows, or 0 when either format matches no table range or no path joins them. The final -1 tells
// the search that no path is known yet.
RzInt32 FindChain(const RzaSampleFormat *source, const RzaSampleFormat *target, const RzaConverter **chain) {
    const RzaFormatRange *from = RzaConverterFindRange(source, RZA_RANGE_SOURCE);
    const RzaFormatRange *to = RzaConverterFindRange(target, RZA_RANGE_TARGET);
    if (from == nullptr || to == nullptr) return 0;
    const RzaConverter *work[RZA_CONVERT_MAX_CHAIN] = {};
    return RzaConvertPathFind(from, source->rate, to, target->rate, chain, work, RZA_CONVERT_MAX_CHAIN, 0, -1);
}

// Float to integer without undefined behaviour for values out of range.
RzInt32 TruncToInt(RzReal value) {
    // Written as a negated test so that NaN, which fails both comparisons, gives 0 as well. The
    // bounds are powers of two that a float holds exactly.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<RzInt32>(value);
}
RzUInt32 TruncToUnsigned(RzReal value) {
    // As above, NaN ends here too; negative values give 0 instead of wrapping to a large size.
    if (!(value >= 0.0f && value < 4294967296.0f)) return 0;
    return static_cast<RzUInt32>(value);
}

RzInt32 GetSample(const RzUInt8 *p, RzUInt32 bits, bool isUnsigned) {
    // Any width other than 8 is read as 16 bits, so callers must have ruled out other widths. The
    // inner cast to a signed byte is what makes 0xFF read as -1 and not 255.
    if (bits == 8) return isUnsigned ? static_cast<RzInt32>(p[0]) : static_cast<RzInt32>(static_cast<RzInt8>(p[0]));
    RzUInt16 u;
    // Copied bytewise because a sample in a caller's buffer need not lie on an even address.
    std::memcpy(&u, p, 2);
    return isUnsigned ? static_cast<RzInt32>(u) : static_cast<RzInt32>(static_cast<RzInt16>(u));
}

void PutSample(RzUInt8 *p, RzUInt32 bits, RzInt32 value) {
    if (bits == 8) {
        // Keeps the low bits without clamping: 300 would be stored as 44. The value has to be
        // brought into range before it gets here.
        p[0] = static_cast<RzUInt8>(value);
        return;
    }
    RzUInt16 u = static_cast<RzUInt16>(value);
    std::memcpy(p, &u, 2);
}

bool IsUnsigned(const RzaSampleFormat *format) { return (format->flags & RZA_FORMAT_UNSIGNED) != 0; }

// One PCM sample in other bits or signedness: scaled through the
// single-precision factors and truncated toward zero, or shifted by the
// bias between the two signednesses.
RzInt32 SampleConverted(RzInt32 s, RzUInt32 inBytes, bool inUnsigned, RzUInt32 outBytes, bool outUnsigned) {
    const RzReal kUp = 255.99609375f, kUpSigned = 255.9921875f;
    const RzReal kDown = 0.0038909912109375f, kDownSigned = 0.003875732421875f;
    // Widening example: unsigned 255 becomes 65279 as unsigned 16-bit, and 127 * 255.9921875,
    // truncated to 32511, as signed. Unsigned 0 is shifted to -128 first and ends at -32767, not
    // at the lowest 16-bit value.
    if (inBytes == 1 && outBytes == 2) {
        if (outUnsigned) return TruncToInt(static_cast<RzReal>(inUnsigned ? s : s + 128) * kUp);
        return TruncToInt(static_cast<RzReal>(inUnsigned ? s - 128 : s) * kUpSigned);
    }
    // Narrowing example: the signed factor is 127 / 32768, so 32767 gives 126.996, truncated to
    // 126, and -32768 gives -127. The unsigned factor is 255 / 65536, so 65535 becomes 254.
    if (inBytes == 2 && outBytes == 1) {
        if (inUnsigned) {
            return outUnsigned ? TruncToInt(static_cast<RzReal>(s) * kDown)
                               : TruncToInt(static_cast<RzReal>(s - 32768) * kDownSigned);
        }
        return outUnsigned ? TruncToInt(static_cast<RzReal>(s + 32768) * kDownSigned)
                           : TruncToInt(static_cast<RzReal>(s) * kDownSigned);
    }
    if (inUnsigned != outUnsigned) {
        // Equal widths only need the midpoint moved: unsigned 8-bit 128 and signed 0 are the same
        // level, as are 32768 and 0 for 16 bits.
        const RzInt32 bias = inBytes == 1 ? 128 : 32768;
        return inUnsigned ? s - bias : s + bias;
    }
    return s;
}

// The mono sample of a stereo pair.
RzInt32 PairMixed(RzInt32 left, RzInt32 right, bool isUnsigned) {
    // The sum of two samples of at most 16 bits cannot overflow here. The signed branch divides
    // instead of shifting, so it rounds toward zero: -3 and 0 mix to -1.
    return isUnsigned ? static_cast<RzInt32>((static_cast<RzUInt32>(left) + static_cast<RzUInt32>(right)) >> 1)
                      : (left + right) / 2;
}

// A 16-bit sample as a 32-bit float of full scale 1.0, and back (the low
// 16 bits of the scaled value, unclamped; values no integer holds give 0).
void FloatOfSample(const RzUInt8 *in, RzUInt8 *out) {
    RzInt16 s;
    std::memcpy(&s, in, 2);
    // Exact for every 16-bit value, since a float has 24 significant bits: 16384 gives 0.5 and
    // -32768 gives -1.0.
    const RzReal f = static_cast<RzReal>(s) * (1.0f / 32768.0f);
    std::memcpy(out, &f, 4);
}
void SampleOfFloat(const RzUInt8 *in, RzUInt8 *out) {
    RzReal f;
    std::memcpy(&f, in, 4);
    // The trip through an unsigned type makes the cut to 16 bits well defined for negative values.
    // An input of 1.0 scales to 32768, whose bits read back as -32768.
    const RzUInt16 v = static_cast<RzUInt16>(static_cast<RzUInt32>(TruncToInt(f * 32768.0f)));
    std::memcpy(out, &v, 2);
}

// One output frame of the resampler: each channel's sample read now (in
// the source frame at `current`) blended with the one read at the output
// step before, by the fraction of the position; the samples read now become
// the previous ones. Channels past RZA_CONVERT_MAX_CHANNELS blend nothing.
void ResampleFrame(RzReal position, const RzUInt8 *current, RzUInt32 channels, RzUInt32 bits, bool isUnsigned,
                   RzReal *previous, RzUInt8 *out) {
    // A position of exactly 1.0 has fraction 0, so that output is wholly the previous sample. At
    // step 0.5 the positions run 0, 0.5, 1.0, 0.5, 1.0, and source samples a, b come out as a, a,
    // a, (a + b) / 2, b.
    const RzReal frac = position - static_cast<RzReal>(static_cast<RzInt32>(position));
    const RzReal w = 1.0f - frac;
    const RzUInt32 bytes = bits / 8u;
    const RzUInt32 kept = channels < RZA_CONVERT_MAX_CHANNELS ? channels : RZA_CONVERT_MAX_CHANNELS;
    for (RzUInt32 c = 0; c < channels; ++c) {
        const RzReal now = static_cast<RzReal>(GetSample(current + c * bytes, bits, isUnsigned));
        // Channels without a stored previous sample blend the current one with itself; the two
        // weights add up to 1, so the sample passes through.
        const RzReal before = c < kept ? previous[c] : now;
        PutSample(out + c * bytes, bits, TruncToInt(w * before + frac * now));
        // Updated on each output frame, even when the source frame did not change. When several
        // source frames are skipped, the blend is therefore with the frame last read, not with the
        // direct neighbour.
        if (c < kept) previous[c] = now;
    }
}

// Moves the resampler's position on by one output step, counting the
// source frames it passes; the position stays in (0, 1].
void ResampleAdvance(RzReal *position, RzReal step, RzUInt32 *frame) {
    *position += step;
    // Loops because a step above 1 can pass several source frames: at step 2.5 the position goes
    // from 0 to 0.5 with two frames passed, then to 1.0 with two more.
    while (*position > 1.0f) {
        *position -= 1.0f;
        ++*frame;
    }
}

}  // namespace

const RzaConverter *RzaConverterTable(void) { return kConverters; }

RzInt32 RzaConverterRow(const RzaConverter *converter) {
    // A pointer that does not lie in the table gives -1, so the result can be tested before it is
    // used as a row number.
    if (converter < kConverters || converter >= kConverters + RZA_CONVERTER_COUNT) return -1;
    return static_cast<RzInt32>(converter - kConverters);
}

const RzaFormatRange *RzaConverterFindRange(const RzaSampleFormat *format, RzInt32 side) {
    // Returns the table's own range pointer for the first row that matches. The path search
    // compares ranges by address, so a copy with equal contents would never connect to anything.
    // Any side other than RZA_RANGE_SOURCE looks through the targets.
    for (const RzaConverter &row : kConverters) {
        const RzaFormatRange *range = side == RZA_RANGE_SOURCE ? row.source : row.target;
        if (RzaFormatRangeMatch(range, format)) return range;
    }
    return nullptr;
}

// Entry to the path search. At depth 0 it tries a single row, then the cache, then the full
// search, and returns the number of rows. A positive depth continues a search already begun and
// returns the last row's index instead, as Search does.
RzInt32 RzaConvertPathFind(const RzaFormatRange *sourceRange, RzUInt32 sourceRate, const RzaFormatRange *targetRange,
                           RzUInt32 targetRate, const RzaConverter **chain, const RzaConverter **work,
                           RzInt32 maxLength, RzInt32 depth, RzInt32 best) {
    if (depth == maxLength) return 0;
    if (depth > 0) {
        return Search(sourceRange, sourceRate, targetRange, targetRate, chain, work, maxLength, depth, best);
    }
    // Direct one-row answers are found by a scan and not cached.
    for (const RzaConverter &row : kConverters) {
        if (row.source == sourceRange && row.target == targetRange && Usable(row, sourceRate, targetRate)) {
            chain[0] = &row;
            return 1;
        }
    }
    const RzaSampleFormat sourceKey = Key(sourceRange, sourceRate);
    const RzaSampleFormat targetKey = Key(targetRange, targetRate);
    // The lookup and the copy happen under one hold of the lock: once it is released, another
    // thread may overwrite this entry with a different path.
    if (cacheLock != nullptr) RzaSemaphoreWait(cacheLock);
    for (const CacheEntry &entry : cache.entries) {
        if (entry.length != 0 && RzaSampleFormatEqual(&entry.sourceKey, &sourceKey) &&
            RzaSampleFormatEqual(&entry.targetKey, &targetKey)) {
            for (RzInt32 i = 0; i < entry.length; ++i) chain[i] = entry.chain[i];
            const RzInt32 length = entry.length;
            if (cacheLock != nullptr) RzaSemaphoreRelease(cacheLock);
            return length;
        }
    }
    if (cacheLock != nullptr) RzaSemaphoreRelease(cacheLock);

    // Runs without the lock, so a long search does not hold up other threads. Two threads that
    // miss at the same time may both store the same path; that costs a slot but does not change
    // the answer.
    const RzInt32 found = Search(sourceRange, sourceRate, targetRange, targetRate, chain, work, maxLength, 0, best);
    if (found == 0) return 0;
    // From an index to a count: 8-bit unsigned mono to 16-bit signed stereo at one rate takes row
    // 4 and then row 31, so the search gives 1 and the length is 2.
    const RzInt32 length = found + 1;
    if (length > maxLength) return 0;
    if (cacheLock != nullptr) RzaSemaphoreWait(cacheLock);
    CacheEntry &entry = cache.entries[cache.next];
    entry.sourceKey = sourceKey;
    entry.targetKey = targetKey;
    entry.length = length;
    for (RzInt32 i = 0; i < length; ++i) entry.chain[i] = chain[i];
    cache.next = (cache.next + 1) % 5;
    if (cacheLock != nullptr) RzaSemaphoreRelease(cacheLock);
    return length;
}

// Walks the chain without converting anything: each converter reports its output size and where
// the offset lands, and both feed the next one. Returns the final size, or 0 when there is no
// chain or a converter reports 0.
RzUInt32 RzaConvertQuery(const RzaSampleFormat *source, const void *sourceData, const RzaSampleFormat *target,
                         RzUInt32 sourceOffset, RzUInt32 *offsetOut) {
    if (RzaSampleFormatEqual(source, target)) {
        if (offsetOut != nullptr) *offsetOut = sourceOffset;
        return source->dataSize;
    }
    const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN] = {};
    const RzInt32 length = FindChain(source, target, chain);
    RzaSampleFormat current = *source;
    RzUInt32 offset = sourceOffset;
    RzUInt32 result = 0;
    for (RzInt32 i = 0; i < length; ++i) {
        RzaSampleFormat next = NextFormat(chain[i], current, target);
        RzUInt32 nextOffset = 0;
        result = chain[i]->convert(&current, sourceData, offset, &next, nullptr, &nextOffset);
        // Leaves without writing the offset, so a caller that reads it must have set it
        // beforehand, as RzaConvertOffset does with 0.
        if (result == 0) return 0;
        // The next converter works out its own size from its source's data size, so this has to be
        // set before moving on.
        next.dataSize = result;
        current = next;
        offset = nextOffset;
    }
    if (offsetOut != nullptr) *offsetOut = offset;
    return result;
}

RzUInt32 RzaConvertOffset(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                          const RzaSampleFormat *target) {
    RzUInt32 offset = 0;
    RzaConvertQuery(source, sourceData, target, sourceOffset, &offset);
    return offset;
}

RzUInt32 RzaConvertedSize(const RzaSampleFormat *source, const void *sourceData, const RzaSampleFormat *target) {
    return RzaConvertQuery(source, sourceData, target, 0, nullptr);
}

namespace {

// A sink that copies each piece to its place in one buffer.
RzBool CopyToBuffer(void *context, RzUInt32 offset, const void *data, RzUInt32 bytes) {
    // The offset counts from the start of the whole output, so pieces of any size land in place.
    // This sink reports success for every piece and so never makes the stream fail.
    std::memcpy(static_cast<RzUInt8 *>(context) + offset, data, bytes);
    return 1;
}

}  // namespace

// Converts a whole buffer by running it through a stream as one piece. The target buffer must have
// room for the full converted size, because the end of the stream pads up to it with zeros. The
// third parameter is not used.
RzUInt32 RzaConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32, RzaSampleFormat *target,
                    void *targetBuffer) {
    if (RzaSampleFormatEqual(source, target)) {
        std::memcpy(targetBuffer, sourceData, source->dataSize);
        return source->dataSize;
    }
    RzaConvertStream stream;
    if (RzaConvertStreamBegin(&stream, source, target, CopyToBuffer, targetBuffer) == nullptr) return 0;
    // The result need not be tested: a failed stream stays failed, and its end then returns 0.
    RzaConvertStreamPush(&stream, sourceData, source->dataSize);
    return RzaConvertStreamEnd(&stream);
}

RzBool RzaConvertLockOpen(void) {
    // Opening twice keeps the first semaphore; replacing it would leave a thread that holds the
    // old one releasing the new one.
    if (cacheLock != nullptr) return 1;
    return RzaSemaphoreCreate(&cacheLock, 1, 1) != nullptr;
}

void RzaConvertLockClose(void) {
    RzaSemaphoreClose(cacheLock);
    cacheLock = nullptr;
}

void RzaConvertCacheReset(void) {
    if (cacheLock != nullptr) RzaSemaphoreWait(cacheLock);
    // Zeroes every length, which empties the entries, and sends the next store back to slot 0.
    // Chains already handed out are unaffected, as they were copied and point into the constant
    // table.
    std::memset(static_cast<void *>(&cache), 0, sizeof(cache));
    if (cacheLock != nullptr) RzaSemaphoreRelease(cacheLock);
}

RzInt32 RzaConvertCacheEntry(RzInt32 i, const RzaConverter **chain) {
    // An index outside 0 to 4 and an unused entry both give 0 and leave chain untouched; otherwise
    // chain needs room for the returned number of rows.
    if (i < 0 || i >= 5) return 0;
    for (RzInt32 k = 0; k < cache.entries[i].length; ++k) chain[k] = cache.entries[i].chain[k];
    return cache.entries[i].length;
}

// ---------------------------------------------------------------------------
// PCM

RzUInt32 RzaPcmConvertedSize(const RzaSampleFormat *source, const RzaSampleFormat *target) {
    // These three are divisors below; a zero in any of them gives size 0.
    if (source->channels == 0 || source->bits == 0 || source->rate == 0) return 0;
    // Scales the size by the three ratios: 1000 bytes of 16-bit mono at 44100 become 2 * 0.5 * 0.5
    // * 1000 = 500 bytes as 8-bit stereo at 22050. The sum is done in single precision, so past
    // 16777216 bytes the result can differ a little from the exact product.
    const RzReal product = static_cast<RzReal>(target->channels) / static_cast<RzReal>(source->channels) *
                           (static_cast<RzReal>(target->bits) / static_cast<RzReal>(source->bits)) *
                           (static_cast<RzReal>(target->rate) / static_cast<RzReal>(source->rate)) *
                           static_cast<RzReal>(source->dataSize);
    RzUInt32 size = TruncToUnsigned(product);
    const RzUInt32 sampleBytes = target->bits / 8u;
    // Rounds up to whole samples: 5 bytes of 16-bit output become 6.
    if (sampleBytes > 1) size = (size + sampleBytes - 1) / sampleBytes * sampleBytes;
    return TruncToUnsigned(static_cast<RzReal>(size));
}

// Maps a byte offset in the source to the matching place in the output, in proportion to the two
// whole sizes.
RzUInt32 RzaPcmConvertOffset(const RzaSampleFormat *source, RzUInt32 offset, const RzaSampleFormat *target) {
    if (source->dataSize == 0) return 0;
    const RzUInt32 total = RzaPcmConvertedSize(source, target);
    RzUInt32 x = TruncToUnsigned(static_cast<RzReal>(total) / static_cast<RzReal>(source->dataSize) *
                                 static_cast<RzReal>(offset));
    const RzUInt32 d = target->bits / 8u;
    // Brings the offset back to a sample boundary; for 16-bit output an odd 5 becomes (5 - 1) / 2
    // * 2 = 4.
    if (d > 1 && x % d != 0) x = (x - d / 2) / d * d;
    return x;
}

RzUInt32 RzaPcmChannelConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                              RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const RzUInt32 to = RzaPcmConvertOffset(source, sourceOffset, target);
    const RzUInt32 total = RzaPcmConvertedSize(source, target);
    if (targetOffset != nullptr) *targetOffset = to;
    // A null buffer makes the call a size and offset query, which is how the chain walk and the
    // stream set-up use it. The return value is the size of the whole output, not the bytes
    // written from this offset on.
    if (targetBuffer == nullptr || total == 0) return total;
    const RzUInt32 bytes = source->bits / 8u;
    const bool isUnsigned = IsUnsigned(source);
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    RzUInt32 at = to;
    if (source->channels == 1 && target->channels == 2) {
        // Both bounds are tested, because the rounded output size and the source size need not end
        // on the same frame. A sample cut off at the end of the source is not read.
        for (RzUInt32 i = sourceOffset; i + bytes <= source->dataSize && at + 2 * bytes <= total; i += bytes) {
            std::memcpy(out + at, in + i, bytes);
            std::memcpy(out + at + bytes, in + i, bytes);
            at += 2 * bytes;
        }
    } else if (source->channels == 2 && target->channels == 1) {
        for (RzUInt32 i = sourceOffset; i + 2 * bytes <= source->dataSize && at + bytes <= total; i += 2 * bytes) {
            const RzInt32 left = GetSample(in + i, source->bits, isUnsigned);
            const RzInt32 right = GetSample(in + i + bytes, source->bits, isUnsigned);
            PutSample(out + at, source->bits, PairMixed(left, right, isUnsigned));
            at += bytes;
        }
    } else {
        // Other channel combinations are not mixed: the bytes are copied as they are, up to the
        // shorter of the remaining source and the remaining room.
        const RzUInt32 available = sourceOffset < source->dataSize ? source->dataSize - sourceOffset : 0;
        const RzUInt32 room = to < total ? total - to : 0;
        std::memcpy(out + to, in + sourceOffset, available < room ? available : room);
    }
    return total;
}

RzUInt32 RzaPcmFormatConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    // The table names this function while the work sits in RzaPcmSampleConvert. The stream set-up
    // recognises both pointers, so either may stand in a chain.
    return RzaPcmSampleConvert(source, sourceData, sourceOffset, target, targetBuffer, targetOffset);
}

RzUInt32 RzaPcmSampleConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const RzUInt32 to = RzaPcmConvertOffset(source, sourceOffset, target);
    if (targetOffset != nullptr) *targetOffset = to;
    const RzUInt32 inBytes = source->bits / 8u;
    const RzUInt32 outBytes = target->bits / 8u;
    if (inBytes == 0 || outBytes == 0) return 0;
    // Counted in whole samples with integers, so a trailing odd byte is dropped: 5 bytes of 16-bit
    // input give 2 samples and 2 bytes of 8-bit output.
    const RzUInt32 total = source->dataSize / inBytes * outBytes;
    if (targetBuffer == nullptr) return total;
    const bool inUnsigned = IsUnsigned(source);
    const bool outUnsigned = IsUnsigned(target);
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    RzUInt32 at = to;
    for (RzUInt32 i = sourceOffset; i + inBytes <= source->dataSize && at + outBytes <= total; i += inBytes) {
        const RzInt32 s = GetSample(in + i, source->bits, inUnsigned);
        PutSample(out + at, target->bits, SampleConverted(s, inBytes, inUnsigned, outBytes, outUnsigned));
        at += outBytes;
    }
    return total;
}

RzUInt32 RzaPcmResample(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                        RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const RzUInt32 to = RzaPcmConvertOffset(source, sourceOffset, target);
    const RzUInt32 total = RzaPcmConvertedSize(source, target);
    if (targetOffset != nullptr) *targetOffset = to;
    const RzUInt32 result = total > to ? total - to : 0;
    if (targetBuffer == nullptr) return result;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    // Equal rates are copied instead of blended. The blend lags behind its input: at step 1 the
    // samples a, b, c would come out as a, a, a, b.
    if (source->rate == target->rate) {
        const RzUInt32 available = sourceOffset < source->dataSize ? source->dataSize - sourceOffset : 0;
        std::memcpy(out + to, in + sourceOffset, available < result ? available : result);
        return result;
    }
    const RzUInt32 n = source->channels;
    const RzUInt32 bytes = target->bits / 8u;
    if (n == 0 || bytes == 0) return 0;
    // Whole frames only: output never passes the converted size.
    RzUInt32 count = result / bytes;
    // Both numbers count samples, not frames: 5 stereo samples are cut to 4, so the loop below
    // ends on a frame boundary. What is cut stays zero from the clearing that follows.
    count -= count % n;
    std::memset(out + to, 0, result);
    const RzUInt32 frameBytes = n * bytes;
    const RzUInt32 frames = sourceOffset < source->dataSize ? (source->dataSize - sourceOffset) / frameBytes : 0;
    // Without one whole source frame there is nothing to read, so the cleared output stands as it
    // is.
    if (frames == 0) return total;
    const bool isUnsigned = IsUnsigned(target);
    const RzUInt8 *first = in + sourceOffset;
    RzReal previous[RZA_CONVERT_MAX_CHANNELS];
    const RzUInt32 kept = n < RZA_CONVERT_MAX_CHANNELS ? n : RZA_CONVERT_MAX_CHANNELS;
    // Primes the blend with the first frame. The first output is taken wholly from the previous
    // samples, so without this it would be built from unset values.
    for (RzUInt32 c = 0; c < kept; ++c) previous[c] = static_cast<RzReal>(GetSample(first + c * bytes, target->bits, isUnsigned));
    // Source frames per output frame: 44100 to 22050 gives 2, the other way 0.5.
    const RzReal step = static_cast<RzReal>(source->rate) / static_cast<RzReal>(target->rate);
    RzReal position = 0.0f;
    RzUInt32 frame = 0;
    RzUInt32 written = 0;
    RzUInt8 *at = out + to;
    while (written < count) {
        // The position can run one frame past the last at the very end.
        const RzUInt8 *current = first + (frame < frames ? frame : frames - 1) * frameBytes;
        ResampleFrame(position, current, n, target->bits, isUnsigned, previous, at);
        at += frameBytes;
        written += n;
        ResampleAdvance(&position, step, &frame);
    }
    return total;
}

RzUInt32 RzaPcmWord32Convert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const bool toFloat = RzaSampleFormatIs(target, &rzaDATATYPE_WORD32);
    // Two bytes of 16-bit sample stand against four of float, so sizes and offsets simply double
    // or halve, with none of the rounding of the PCM size rules.
    const RzUInt32 to = toFloat ? 2 * sourceOffset : sourceOffset / 2;
    const RzUInt32 total = toFloat ? 2 * source->dataSize : source->dataSize / 2;
    if (targetOffset != nullptr) *targetOffset = to;
    if (targetBuffer == nullptr) return total;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    if (toFloat) {
        for (RzUInt32 i = sourceOffset, at = to; i + 2 <= source->dataSize && at + 4 <= total; i += 2, at += 4) {
            FloatOfSample(in + i, out + at);
        }
    } else {
        for (RzUInt32 i = sourceOffset, at = to; i + 4 <= source->dataSize && at + 2 <= total; i += 4, at += 2) {
            SampleOfFloat(in + i, out + at);
        }
    }
    return total;
}

// ---------------------------------------------------------------------------
// Streamed conversion
//
// Each converter of the chain is a step that takes its input a unit at a
// time (a sample, a frame, a codec block, an encoder's group of frames),
// gathering a unit that straddles two pieces in `pending`, and writes what a
// unit gives to its output buffer. A full buffer is handed on to the next
// step, which takes all of it before the first one goes on; the last step
// hands its pieces to the sink. No step ever passes the output size of the
// whole conversion of its input, and at the end each pads up to it with
// zeros, as the whole conversion's cleared buffers hold.

namespace {

// The work a stream step does, chosen once by StepStart. Copying and resampling are handled apart
// in StepTake; the other kinds go through StepUnit, one unit at a time.
enum StepKind : RzUInt32 {
    kStepCopy,          // same data (equal rates, equal channel counts)
    kStepSample,        // bits and signedness of PCM samples
    kStepMonoToStereo,
    kStepStereoToMono,
    kStepToFloat,       // 16-bit samples to 32-bit floats
    kStepFromFloat,
    kStepResample,
    kStepPsxDecode,
    kStepPsxEncode,
    kStepPsxToDsp,
    kStepDspDecode,
    kStepDspEncode,
    kStepImaDecode,
    kStepImaEncode,
};

bool IsPcmData(const RzaSampleFormat *format) { return RzaSampleFormatIs(format, &rzaDATATYPE_PCM); }
bool IsImaData(const RzaSampleFormat *format) {
    return RzaSampleFormatIs(format, &rzaDATATYPE_IMAADPCM) || RzaSampleFormatIs(format, &rzaDATATYPE_IMAADPCM2);
}

// Free bytes in the step's output buffer. A unit is converted only when its full output fits, so
// produced never passes the buffer size and this cannot wrap.
RzUInt32 Room(const RzaConvertStep *step) { return RZA_CONVERT_PIECE - step->produced; }

// Samples of one channel in the step's whole input.
RzUInt32 SamplesPerChannel(const RzaConvertStep *step) { return step->in.dataSize / 2 / step->in.channels; }

// The step of one converter: what it is and how it takes its input, as the
// converter would decide from the two formats. False for what the chain
// never holds (a header-building step before the last, more channels than
// a step keeps).
bool StepStart(RzaConvertStep *step, const RzaConverter *converter, const RzaSampleFormat &in,
               const RzaSampleFormat &out, bool last) {
    // Clears the members declared before pending and leaves the rest alone, as held and produced
    // at 0 already say that the buffers hold nothing. A member that has to start at zero must
    // therefore stay ahead of pending.
    std::memset(static_cast<void *>(step), 0, offsetof(RzaConvertStep, pending));
    step->in = in;
    step->out = out;
    step->started = 1;
    const RzaConvertFunc convert = converter->convert;
    const RzUInt32 channels = in.channels;
    // The encoders take 16-bit frames and, like the resampler, keep state
    // per channel.
    const bool encode = IsPcmData(&in) && (RzaSampleFormatIs(&out, &rzaDATATYPE_PSXADPCM) ||
                                       RzaSampleFormatIs(&out, &rzaDATATYPE_DSPADPCM) || IsImaData(&out));
    // The encoder states and the resampler's previous samples sit in arrays of this many channels;
    // more would write past them.
    if ((encode || convert == RzaPcmResample) && (channels == 0 || channels > RZA_CONVERT_MAX_CHANNELS)) return false;
    if (encode && in.bits != 16) return false;
    RzUInt32 unit = 1, unitOut = 1;
    RzUInt32 kind = kStepCopy;
    if (convert == RzaPcmResample) {
        const RzUInt32 bytes = out.bits / 8u;
        if (bytes == 0) return false;
        // With equal rates the kind stays a plain copy with units of one byte, matching the
        // whole-buffer resampler.
        if (in.rate != out.rate) {
            kind = kStepResample;
            unit = unitOut = channels * bytes;
            auto &r = step->state.resample;
            r.step = static_cast<RzReal>(in.rate) / static_cast<RzReal>(out.rate);
            r.frames = in.dataSize / unit;
            r.count = out.dataSize / bytes;
            r.count -= r.count % channels;  // whole frames only
        }
    } else if (convert == RzaPcmFormatConvert || convert == RzaPcmSampleConvert) {
        kind = kStepSample;
        unit = in.bits / 8u;
        unitOut = out.bits / 8u;
    } else if (convert == RzaPcmChannelConvert) {
        const RzUInt32 bytes = in.bits / 8u;
        if (bytes == 0) return false;
        if (channels == 1 && out.channels == 2) {
            kind = kStepMonoToStereo;
            unit = bytes;
            unitOut = 2 * bytes;
        } else if (channels == 2 && out.channels == 1) {
            kind = kStepStereoToMono;
            unit = 2 * bytes;
            unitOut = bytes;
        }
    } else if (convert == RzaPcmWord32Convert) {
        const bool toFloat = RzaSampleFormatIs(&out, &rzaDATATYPE_WORD32);
        kind = toFloat ? kStepToFloat : kStepFromFloat;
        unit = toFloat ? 2 : 4;
        unitOut = toFloat ? 4 : 2;
    } else if (convert == RzaPsxToDspConvert) {
        // Rewriting to DSP ADPCM needs a header, which is built on the stream's final target; an
        // intermediate step has no such place to put it.
        if (!last) return false;
        kind = kStepPsxToDsp;
        unit = unitOut = 16;
    } else if (convert == RzaPsxAdpcmConvert) {
        if (encode) {
            kind = kStepPsxEncode;
            // One unit is 28 frames of 16-bit samples and gives one 16-byte block per channel: for
            // stereo, 112 bytes in and 32 out. The limit counts such units, not bytes.
            unit = 28 * 2 * channels;
            unitOut = 16 * channels;
            step->limit = out.dataSize / unitOut;
        } else {
            kind = kStepPsxDecode;
            unit = 16;
            unitOut = 56;
        }
    } else if (convert == RzaDspAdpcmConvert) {
        if (encode) {
            if (!last) return false;
            kind = kStepDspEncode;
            unit = 2 * 2 * channels;  // the first two frames: the history
            unitOut = 8 * channels;
            step->limit = out.dataSize / unitOut;
            // Marks that the history has not been read yet. Once the first two frames are in,
            // StepUnit sets this and switches the unit to the normal 14 frames.
            step->started = 0;
        } else {
            // The decoder cannot start without the header, so a source that carries none, or one
            // that is too short, is refused here.
            if (in.extra == nullptr || in.extraSize < RZA_DSP_HEADER_SIZE) return false;
            kind = kStepDspDecode;
            unit = 8;
            unitOut = 28;
            step->limit = RzaDspAdpcmSampleCount(&in, in.dataSize);
            RzaDspAdpcmDecoderStart(&step->state.dspDecoder, in.extra);
            // The two history words come first, as far as the count goes.
            PutSample(step->output, 16, step->state.dspDecoder.history2);
            PutSample(step->output + 2, 16, step->state.dspDecoder.history1);
            // The limit counts samples. With 20 of them the two history samples come first, then a
            // block of 14, then 4 from the last block; with a limit of 1 only one of the two
            // history samples is counted.
            step->done = step->limit < 2 ? step->limit : 2;
            step->produced = 2 * step->done;
        }
    } else if (convert == RzaImaAdpcmConvert) {
        if (encode) {
            kind = kStepImaEncode;
            unit = 64 * 2 * channels;
            unitOut = 36 * channels;
            step->limit = out.dataSize / unitOut;
        } else {
            kind = kStepImaDecode;
            // A stereo unit holds both channels: 72 bytes decode to 64 frames of 4 bytes, 256 in
            // all; a mono unit of 36 gives 128.
            unit = channels == 2 ? 72 : 36;
            unitOut = channels == 2 ? 256 : 128;
            step->stopped = channels != 1 && channels != 2;  // no decoder: silence
        }
    } else {
        return false;
    }
    // A unit of 0, or one whose output is larger than the buffer, would leave Feed looping for
    // ever, as the step could never make progress. A unit larger than UNIT_MAX could not be
    // gathered in pending.
    if (unit == 0 || unitOut == 0 || unit > RZA_CONVERT_UNIT_MAX || unitOut > RZA_CONVERT_PIECE) return false;
    step->kind = kind;
    step->unit = unit;
    step->unitOut = unitOut;
    // Only the header above is read from the input's extra data.
    step->in.extra = nullptr;
    step->in.extraSize = 0;
    return true;
}

// The next whole unit of input: where it lies in the input when nothing of
// it is held, else gathered in `pending`. Null when the input ends inside
// it (its bytes are then held for the next piece).
const RzUInt8 *NextUnit(RzaConvertStep *step, const RzUInt8 **in, RzUInt32 *n) {
    const RzUInt32 unit = step->unit;
    // With nothing held and a whole unit at hand, the caller's memory is used directly. The
    // returned pointer is then only good as long as the input piece is.
    if (step->held == 0 && *n >= unit) {
        const RzUInt8 *whole = *in;
        *in += unit;
        *n -= unit;
        return whole;
    }
    // Completes a unit begun in an earlier piece: with a unit of 16 and 10 bytes held, 6 of the
    // next 20 are taken and the other 14 wait for the next call.
    const RzUInt32 take = unit - step->held < *n ? unit - step->held : *n;
    std::memcpy(step->pending + step->held, *in, take);
    *in += take;
    *n -= take;
    step->held += take;
    if (step->held < unit) return nullptr;
    // Only the count is reset; the bytes stay in pending for the caller to read before the next
    // unit is gathered.
    step->held = 0;
    return step->pending;
}

// Converts one unit of input into `out`; the bytes written.
RzUInt32 StepUnit(RzaConvertStream *stream, RzaConvertStep *step, const RzUInt8 *unit, RzUInt8 *out) {
    const RzUInt32 channels = step->in.channels;
    switch (step->kind) {
        case kStepSample: {
            const RzUInt32 inBytes = step->unit, outBytes = step->unitOut;
            const bool inUnsigned = IsUnsigned(&step->in), outUnsigned = IsUnsigned(&step->out);
            const RzInt32 s = GetSample(unit, step->in.bits, inUnsigned);
            PutSample(out, step->out.bits, SampleConverted(s, inBytes, inUnsigned, outBytes, outUnsigned));
            return outBytes;
        }
        case kStepMonoToStereo:
            std::memcpy(out, unit, step->unit);
            std::memcpy(out + step->unit, unit, step->unit);
            return step->unitOut;
        case kStepStereoToMono: {
            const bool isUnsigned = IsUnsigned(&step->in);
            const RzInt32 left = GetSample(unit, step->in.bits, isUnsigned);
            const RzInt32 right = GetSample(unit + step->unitOut, step->in.bits, isUnsigned);
            PutSample(out, step->in.bits, PairMixed(left, right, isUnsigned));
            return step->unitOut;
        }
        case kStepToFloat:
            FloatOfSample(unit, out);
            return 4;
        case kStepFromFloat:
            SampleOfFloat(unit, out);
            return 2;
        case kStepPsxDecode:
            if (step->stopped) return 0;
            // The two history values carry over from block to block. When the decoder returns
            // false the step stops for good: later blocks are still consumed but give nothing, and
            // the end of the stream fills the gap with zeros.
            if (!RzaPsxAdpcmDecodeOne(unit, &step->state.psxHistory[0], &step->state.psxHistory[1], out)) {
                step->stopped = 1;
                return 0;
            }
            return 56;
        case kStepPsxToDsp:
            RzaPsxToDspOne(unit, out);
            return 16;
        case kStepDspDecode: {
            if (step->done >= step->limit) return 0;
            // The last block may hold fewer than 14 samples that count; the rest of it is not
            // written.
            const RzUInt32 count = step->limit - step->done < 14 ? step->limit - step->done : 14;
            RzaDspAdpcmDecodeOne(&step->state.dspDecoder, unit, count, out);
            step->done += count;
            return 2 * count;
        }
        case kStepImaDecode:
            if (step->stopped) return 0;
            if (!(channels == 2 ? RzaImaAdpcmDecodeOneStereo(unit, out) : RzaImaAdpcmDecodeOneMono(unit, out))) {
                step->stopped = 1;
                return 0;
            }
            return step->unitOut;
        case kStepPsxEncode:
            if (step->done >= step->limit) return 0;
            for (RzUInt32 c = 0; c < channels; ++c) {
                // Input samples are interleaved, so each channel starts 2 * c bytes in and steps
                // by the channel count, while the output holds one whole 16-byte block per channel
                // in turn.
                RzaPsxAdpcmEncodeOne(unit + 2 * c, channels, 28, &step->state.psx[c], out + 16 * c);
            }
            ++step->done;
            return step->unitOut;
        case kStepDspEncode:
            if (!step->started) {
                // Each channel starts from its first two samples; the
                // header's history is the last channel's.
                for (RzUInt32 c = 0; c < channels; ++c) {
                    RzaDspAdpcmEncoderStart(&step->state.dsp[c], static_cast<RzInt16>(GetSample(unit + 2 * c, 16, false)),
                                            static_cast<RzInt16>(GetSample(unit + 2 * (channels + c), 16, false)));
                }
                const RzUInt32 last = channels - 1;
                // Goes to the caller's target format, whose header the stream's begin has already
                // built with zero history.
                RzaDspAdpcmHeaderSetHistory(stream->target->extra,
                                            static_cast<RzInt16>(GetSample(unit + 2 * last, 16, false)),
                                            static_cast<RzInt16>(GetSample(unit + 2 * (channels + last), 16, false)));
                step->started = 1;
                // From here on a unit is 14 frames. Returning 0 means the two history frames
                // produce no block of their own.
                step->unit = 14 * 2 * channels;
                return 0;
            }
            if (step->done >= step->limit) return 0;
            for (RzUInt32 c = 0; c < channels; ++c) {
                RzaDspAdpcmEncodeOne(unit + 2 * c, channels, 14, &step->state.dsp[c], out + 8 * c);
            }
            ++step->done;
            return step->unitOut;
        case kStepImaEncode:
            if (step->done >= step->limit) return 0;
            for (RzUInt32 c = 0; c < channels; ++c) {
                // The channels share one 36 * channels unit: each starts 4 bytes after the one
                // before and is given the channel count as its stride, so their data interleaves.
                RzaImaAdpcmEncodeOne(unit + 2 * c, channels, 64, &step->state.imaIndex[c], out + 4 * c, channels);
            }
            ++step->done;
            return step->unitOut;
        default:
            return 0;
    }
}

// Keeps a source frame of the resampler as the one read now (the first
// also as the one read before).
void ResampleTakeFrame(RzaConvertStep *step, const RzUInt8 *frame) {
    auto &r = step->state.resample;
    // Copied because the pointer may lead into an input piece that is gone by the time the next
    // outputs need this frame.
    std::memcpy(r.current, frame, step->unit);
    if (r.received == 0) {
        const RzUInt32 bytes = step->out.bits / 8u;
        for (RzUInt32 c = 0; c < step->in.channels; ++c) {
            r.previous[c] = static_cast<RzReal>(GetSample(frame + c * bytes, step->out.bits, IsUnsigned(&step->out)));
        }
    }
    ++r.received;
}

void ResampleMake(RzaConvertStep *step) {
    // Makes one output frame through the same helpers as the whole-buffer resampler. The caller
    // has made sure that there is room for it and that the frame held is the one the position asks
    // for.
    auto &r = step->state.resample;
    ResampleFrame(r.position, r.current, step->in.channels, step->out.bits, IsUnsigned(&step->out), r.previous,
                  step->output + step->produced);
    step->produced += step->unitOut;
    r.written += step->in.channels;
    ResampleAdvance(&r.position, r.step, &r.frame);
}

// The resampler reads the source frame its position is in (the last one
// once it runs past the end) for each output frame, so it takes frames as
// its position reaches them and may make many outputs of one.
RzUInt32 ResampleTake(RzaConvertStep *step, const RzUInt8 *in, RzUInt32 n) {
    auto &r = step->state.resample;
    const RzUInt32 start = n;
    for (;;) {
        // Reports everything as taken although it is unread. Reporting less would make Feed offer
        // the same bytes again without end.
        if (r.written >= r.count || r.frames == 0) return start;  // nothing more to make of any input
        const RzUInt32 need = r.frame < r.frames ? r.frame : r.frames - 1;
        // Frames the position has jumped over are still taken one by one, each overwriting the
        // last. At step 2.5 the second output needs frame 2, so frames 1 and 2 are taken and only
        // frame 2 is read.
        while (r.received <= need) {
            const RzUInt8 *frame = NextUnit(step, &in, &n);
            if (frame == nullptr) return start - n;
            ResampleTakeFrame(step, frame);
        }
        // The frame just taken is kept in the step, so the next call goes on from it without
        // needing that input again.
        if (Room(step) < step->unitOut) return start - n;
        ResampleMake(step);
    }
}

// Takes what it can of n bytes of input into the step's output buffer; the
// bytes taken. It stops early only when its buffer is full.
RzUInt32 StepTake(RzaConvertStream *stream, RzaConvertStep *step, const RzUInt8 *in, RzUInt32 n) {
    if (step->kind == kStepCopy) {
        const RzUInt32 take = n < Room(step) ? n : Room(step);
        std::memcpy(step->output + step->produced, in, take);
        step->produced += take;
        return take;
    }
    if (step->kind == kStepResample) return ResampleTake(step, in, n);
    const RzUInt32 start = n;
    // Room is checked before a unit is taken, so input is not consumed without a place for its
    // output. Bytes of an incomplete unit count as taken, because the step now holds them.
    while (n > 0 && Room(step) >= step->unitOut) {
        const RzUInt8 *unit = NextUnit(step, &in, &n);
        if (unit == nullptr) break;
        step->produced += StepUnit(stream, step, unit, step->output + step->produced);
    }
    return start - n;
}

// Finishes the step at the end of its input, as far as its output buffer
// allows; true while more remains. Decoders leave an incomplete last unit
// undecoded (the padding makes it silence); encoders code theirs padded
// with zeros, then code silence up to their block count; the rewriting of
// PSX blocks converts a partial block as far as its bytes go; the resampler
// runs on, reading the last frame it has.
bool StepFlush(RzaConvertStream *stream, RzaConvertStep *step) {
    switch (step->kind) {
        case kStepResample: {
            auto &r = step->state.resample;
            // When fewer frames were pushed than announced, the last one received becomes the last
            // there is, and the remaining outputs repeat it.
            if (r.received < r.frames) r.frames = r.received;  // the input fell short
            if (r.frames == 0) return false;
            while (r.written < r.count) {
                if (Room(step) < step->unitOut) return true;
                ResampleMake(step);
            }
            return false;
        }
        case kStepPsxEncode:
        case kStepDspEncode:
        case kStepImaEncode: {
            const RzUInt32 frameBytes = 2 * step->in.channels;
            // The test on started covers a DSP encoder that got fewer than two frames: its first
            // pass reads the history from the padded unit, and the later passes code blocks up to
            // the limit.
            while (!step->started || step->done < step->limit) {
                // True asks the caller to hand the full buffer on and call again; the step's state
                // is kept between the calls.
                if (Room(step) < step->unitOut) return true;
                // Whole frames only: a sample of a frame cut short is not coded.
                const RzUInt32 whole = step->held / frameBytes * frameBytes;
                std::memset(step->pending + whole, 0, step->unit - whole);
                // Later passes of the loop then see nothing held and code units made wholly of
                // zeros.
                step->held = 0;
                step->produced += StepUnit(stream, step, step->pending, step->output + step->produced);
            }
            return false;
        }
        case kStepPsxToDsp:
            if (step->held > 0) {
                if (Room(step) < step->unitOut) return true;
                std::memset(step->pending + step->held, 0, step->unit - step->held);
                RzUInt8 frames[16];
                RzaPsxToDspOne(step->pending, frames);
                // Only as many bytes as were held are passed on, so the zeros added to complete
                // the block do not lengthen the output.
                std::memcpy(step->output + step->produced, frames, step->held);
                step->produced += step->held;
                step->held = 0;
            }
            return false;
        default:
            step->held = 0;
            return false;
    }
}

// Declared ahead because Feed and HandOn call each other, once for each step down the chain.
bool Feed(RzaConvertStream *stream, RzInt32 i, const RzUInt8 *in, RzUInt32 n);

// Hands step i's output on to the step after it (or the sink), never past
// the step's whole output.
bool HandOn(RzaConvertStream *stream, RzInt32 i) {
    RzaConvertStep *step = &stream->steps[i];
    const RzUInt32 left = step->out.dataSize - step->emitted;
    const RzUInt32 bytes = step->produced < left ? step->produced : left;
    // Cleared before the data is passed on. The buffer is not written again until Feed returns,
    // and by then the next step has taken or copied all of it.
    step->produced = 0;
    if (bytes == 0) return true;
    step->emitted += bytes;
    return Feed(stream, i + 1, step->output, bytes);
}

bool Deliver(RzaConvertStream *stream, const RzUInt8 *data, RzUInt32 n) {
    // Cuts off what goes past the announced total, so a sink never sees an offset or a length
    // beyond it.
    const RzUInt32 left = stream->total - stream->delivered;
    if (n > left) n = left;
    if (n == 0) return true;
    if (!stream->sink(stream->context, stream->delivered, data, n)) {
        // A refusal by the sink is final: Feed and the stream functions test this mark and do no
        // more work.
        stream->failed = 1;
        return false;
    }
    stream->delivered += n;
    return true;
}

// Gives n bytes of input to step i (past the last step: to the sink). A
// step's output waits in its buffer until the buffer is full or the
// conversion ends, so pieces stay large whatever the input's.
bool Feed(RzaConvertStream *stream, RzInt32 i, const RzUInt8 *in, RzUInt32 n) {
    if (stream->failed) return false;
    // The index past the last step stands for the sink. A stream of equal formats has length 0, so
    // its data arrives here at once.
    if (i == stream->length) return Deliver(stream, in, n);
    RzaConvertStep *step = &stream->steps[i];
    for (;;) {
        const RzUInt32 used = StepTake(stream, step, in, n);
        in += used;
        n -= used;
        if (stream->failed) return false;
        // With room left the step took everything (or, done with its
        // output, dropped it).
        if (Room(step) >= step->unitOut) return true;
        if (!HandOn(stream, i)) return false;
    }
}

}  // namespace

// Sets up one step per converter and works out the size of each from the source's data size,
// before any data is seen. That size must therefore be the full length of what will be pushed.
// Returns null when there is no chain or a step cannot be set up.
RzaConvertStream *RzaConvertStreamBegin(RzaConvertStream *stream, const RzaSampleFormat *source,
                                        RzaSampleFormat *target, RzaConvertSink sink, void *context) {
    stream->length = 0;
    stream->total = 0;
    stream->delivered = 0;
    // Kept as a pointer, so the target format must outlive the stream: the DSP encoder writes its
    // history through it during the conversion. The source format is copied into the first step
    // instead.
    stream->target = target;
    stream->sink = sink;
    stream->context = context;
    stream->failed = 0;
    if (RzaSampleFormatEqual(source, target)) {
        stream->total = source->dataSize;
        return stream;
    }
    const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN] = {};
    const RzInt32 length = FindChain(source, target, chain);
    if (length == 0) return nullptr;
    RzaSampleFormat current = *source;
    for (RzInt32 i = 0; i < length; ++i) {
        RzaSampleFormat next = NextFormat(chain[i], current, target);
        const RzUInt32 size = chain[i]->convert(&current, nullptr, 0, &next, nullptr, nullptr);
        if (size == 0) return nullptr;
        // Set before StepStart, which derives its block limits and sample counts from it.
        next.dataSize = size;
        if (!StepStart(&stream->steps[i], chain[i], current, next, i == length - 1)) return nullptr;
        current = next;
    }
    // A DSP ADPCM target has its header from the start: its sample count is
    // known from the sizes; the encoder writes the history into it with the
    // first samples.
    RzaConvertStep *last = &stream->steps[length - 1];
    if (last->kind == kStepPsxToDsp || last->kind == kStepDspEncode) {
        // The header needs the data size as its source kind counts it. For 1000 stereo frames,
        // 4000 bytes, the encoder case gives 1000 samples per channel and so 2000 bytes.
        const RzUInt32 bytes = last->kind == kStepPsxToDsp ? last->in.dataSize : SamplesPerChannel(last) * 2;
        if (RzaDspAdpcmHeaderBuild(0, 0, bytes, &last->in, target) == 0) return nullptr;
    }
    // Set only when everything has succeeded. After a failed begin, length and total are still 0,
    // so ending such a stream delivers nothing.
    stream->length = length;
    stream->total = current.dataSize;
    return stream;
}

// Takes the next piece of input, of any size; units that straddle two pieces are joined inside the
// steps. Null means the sink has refused data, now or earlier.
RzaConvertStream *RzaConvertStreamPush(RzaConvertStream *stream, const void *data, RzUInt32 bytes) {
    if (stream->failed) return nullptr;
    if (bytes == 0) return stream;
    return Feed(stream, 0, static_cast<const RzUInt8 *>(data), bytes) ? stream : nullptr;
}

RzUInt32 RzaConvertStreamEnd(RzaConvertStream *stream) {
    if (stream->failed) return 0;
    // The steps are finished in chain order: what one still holds has to reach the next before
    // that one is flushed, or its last units would be lost.
    for (RzInt32 i = 0; i < stream->length; ++i) {
        RzaConvertStep *step = &stream->steps[i];
        for (;;) {
            const bool more = StepFlush(stream, step);
            // Handed on even when the flush added nothing, since the buffer may still hold output
            // from the last push.
            if (!HandOn(stream, i)) return 0;
            if (!more) break;
        }
        // Brings the step up to its planned size. The zeros pass through HandOn like any other
        // output, so the following steps convert them as input and their own sizes work out too.
        while (step->emitted < step->out.dataSize) {
            const RzUInt32 left = step->out.dataSize - step->emitted;
            step->produced = left < RZA_CONVERT_PIECE ? left : RZA_CONVERT_PIECE;
            std::memset(step->output, 0, step->produced);
            if (!HandOn(stream, i)) return 0;
        }
    }
    if (stream->length == 0) {
        // Data passed as it is: what was not pushed reads as zeros.
        RzUInt8 zeros[256] = {};
        while (stream->delivered < stream->total) {
            const RzUInt32 left = stream->total - stream->delivered;
            if (!Deliver(stream, zeros, left < sizeof(zeros) ? left : static_cast<RzUInt32>(sizeof(zeros)))) return 0;
        }
    }
    // The number of bytes the sink accepted, which equals the total once the padding has run.
    return stream->failed ? 0 : stream->delivered;
}

#include "rzaconvert.h"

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

struct CacheEntry {
    RzaSampleFormat sourceKey;
    RzaSampleFormat targetKey;
    RzInt32 length;
    const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN];
};
struct PathCache {
    CacheEntry entries[5];
    RzInt32 next;
};
PathCache cache = {};
RzaSemaphore cacheLock = nullptr;

const RzMemoryHint kWorkHint = RZA_MEMHINT_TEMP(RZA_MODULE_WAVES);

RzaSampleFormat Key(const RzaFormatRange *range, RzUInt32 rate) {
    RzaSampleFormat key;
    RzaFormatFromRange(range, &key, 1);
    key.rate = rate;
    return key;
}

bool Usable(const RzaConverter &row, RzUInt32 rate, RzUInt32 targetRate) {
    return rate == targetRate || (row.flags & RZA_CONVERTER_CHANGES_RATE) != 0;
}

RzInt32 Search(const RzaFormatRange *range, RzUInt32 rate, const RzaFormatRange *targetRange, RzUInt32 targetRate,
               const RzaConverter **chain, const RzaConverter **work, RzInt32 maxLength, RzInt32 depth,
               RzInt32 best) {
    if (depth == maxLength) return 0;
    for (RzInt32 row = 0; row < RZA_CONVERTER_COUNT; ++row) {
        const RzaConverter *converter = &kConverters[row];
        if (converter->source != range) continue;
        bool used = false;
        for (RzInt32 i = 0; i < depth; ++i) used = used || work[i] == converter;
        if (used) continue;
        if (converter->target == targetRange && Usable(*converter, rate, targetRate)) {
            work[depth] = converter;
            for (RzInt32 i = 0; i <= depth; ++i) chain[i] = work[i];
            return depth > 0 ? depth : 1;
        }
        work[depth] = converter;
        if (depth == best) return 0;
        const RzUInt32 nextRate = (converter->flags & RZA_CONVERTER_CHANGES_RATE) != 0 ? targetRate : rate;
        RzInt32 found = Search(converter->target, nextRate, targetRange, targetRate, chain, work, maxLength,
                               depth + 1, best);
        if (found != 0) best = found;
    }
    if (best == -1) return 0;
    return best;
}

RzaSampleFormat NextFormat(const RzaConverter *converter, const RzaSampleFormat &current, const RzaSampleFormat *target) {
    RzaSampleFormat next;
    RzaFormatFromRange(converter->target, &next, 1);
    next.rate = (converter->flags & RZA_CONVERTER_CHANGES_RATE) != 0 ? target->rate : current.rate;
    return next;
}

RzInt32 FindChain(const RzaSampleFormat *source, const RzaSampleFormat *target, const RzaConverter **chain) {
    const RzaFormatRange *from = RzaConverterFindRange(source, RZA_RANGE_SOURCE);
    const RzaFormatRange *to = RzaConverterFindRange(target, RZA_RANGE_TARGET);
    if (from == nullptr || to == nullptr) return 0;
    const RzaConverter *work[RZA_CONVERT_MAX_CHAIN] = {};
    return RzaConvertPathFind(from, source->rate, to, target->rate, chain, work, RZA_CONVERT_MAX_CHAIN, 0, -1);
}

// Float to integer without undefined behaviour for values out of range.
RzInt32 TruncToInt(RzReal value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<RzInt32>(value);
}
RzUInt32 TruncToUnsigned(RzReal value) {
    if (!(value >= 0.0f && value < 4294967296.0f)) return 0;
    return static_cast<RzUInt32>(value);
}

RzInt32 GetSample(const RzUInt8 *p, RzUInt32 bits, bool isUnsigned) {
    if (bits == 8) return isUnsigned ? static_cast<RzInt32>(p[0]) : static_cast<RzInt32>(static_cast<RzInt8>(p[0]));
    RzUInt16 u;
    std::memcpy(&u, p, 2);
    return isUnsigned ? static_cast<RzInt32>(u) : static_cast<RzInt32>(static_cast<RzInt16>(u));
}

void PutSample(RzUInt8 *p, RzUInt32 bits, RzInt32 value) {
    if (bits == 8) {
        p[0] = static_cast<RzUInt8>(value);
        return;
    }
    RzUInt16 u = static_cast<RzUInt16>(value);
    std::memcpy(p, &u, 2);
}

bool IsUnsigned(const RzaSampleFormat *format) { return (format->flags & RZA_FORMAT_UNSIGNED) != 0; }

}  // namespace

const RzaConverter *RzaConverterTable(void) { return kConverters; }

RzInt32 RzaConverterRow(const RzaConverter *converter) {
    if (converter < kConverters || converter >= kConverters + RZA_CONVERTER_COUNT) return -1;
    return static_cast<RzInt32>(converter - kConverters);
}

const RzaFormatRange *RzaConverterFindRange(const RzaSampleFormat *format, RzInt32 side) {
    for (const RzaConverter &row : kConverters) {
        const RzaFormatRange *range = side == RZA_RANGE_SOURCE ? row.source : row.target;
        if (RzaFormatRangeMatch(range, format)) return range;
    }
    return nullptr;
}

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

    const RzInt32 found = Search(sourceRange, sourceRate, targetRange, targetRate, chain, work, maxLength, 0, best);
    if (found == 0) return 0;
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
        if (result == 0) return 0;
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

RzUInt32 RzaConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32, RzaSampleFormat *target,
                    void *targetBuffer) {
    if (RzaSampleFormatEqual(source, target)) {
        std::memcpy(targetBuffer, sourceData, source->dataSize);
        return source->dataSize;
    }
    const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN] = {};
    const RzInt32 length = FindChain(source, target, chain);
    if (length == 0) return 0;

    // Every step sizes its output and converts at offset 0: a size asked at
    // another offset would not match what the conversion writes.
    RzUInt32 aCapacity = source->dataSize > 0 ? source->dataSize : 1;
    RzUInt8 *a = static_cast<RzUInt8 *>(RzaAlloc(aCapacity, kWorkHint));
    if (a == nullptr) return 0;
    std::memcpy(a, sourceData, source->dataSize);
    RzUInt8 *b = nullptr;
    RzUInt32 bCapacity = 0;
    RzaSampleFormat current = *source;
    current.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;  // the source's extra data stays the caller's
    RzUInt32 result = 0;
    for (RzInt32 i = 0; i < length; ++i) {
        const bool last = i == length - 1;
        RzaSampleFormat next = NextFormat(chain[i], current, target);
        const RzUInt32 size = chain[i]->convert(&current, a, 0, &next, nullptr, nullptr);
        if (size == 0) {
            result = 0;
            break;
        }
        if (size > bCapacity) {
            RzEngineFree(b);
            b = static_cast<RzUInt8 *>(RzaAlloc(size, kWorkHint));
            bCapacity = b != nullptr ? size : 0;
            if (b == nullptr) {
                result = 0;
                break;
            }
        }
        const bool targetHadExtra = target->extra != nullptr;
        next.extra = target->extra;
        next.extraSize = target->extraSize;
        const RzUInt8 targetOwnership = last ? (target->flags & RZA_FORMAT_EXTRA_NOT_OWNED) : RZA_FORMAT_EXTRA_NOT_OWNED;
        next.flags = static_cast<RzUInt8>((next.flags & ~RZA_FORMAT_EXTRA_NOT_OWNED) | targetOwnership);
        result = chain[i]->convert(&current, a, 0, &next, b, nullptr);
        if (last) {
            // A converter may have built the target's extra data.
            target->extra = next.extra;
            target->extraSize = next.extraSize;
            target->flags = static_cast<RzUInt8>((target->flags & ~RZA_FORMAT_EXTRA_NOT_OWNED) |
                                                 (next.flags & RZA_FORMAT_EXTRA_NOT_OWNED));
        } else if (!targetHadExtra) {
            RzaSampleFormatFreeExtra(&next);
        }
        if (result != size) {
            result = 0;
            break;
        }
        next.dataSize = result;
        current = next;
        current.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
        RzUInt8 *t = a;
        a = b;
        b = t;
        RzUInt32 c = aCapacity;
        aCapacity = bCapacity;
        bCapacity = c;
    }
    if (result != 0) std::memcpy(targetBuffer, a, result);
    RzEngineFree(a);
    RzEngineFree(b);
    return result;
}

RzBool RzaConvertLockOpen(void) {
    if (cacheLock != nullptr) return 1;
    return RzaSemaphoreCreate(&cacheLock, 1, 1) != nullptr;
}

void RzaConvertLockClose(void) {
    RzaSemaphoreClose(cacheLock);
    cacheLock = nullptr;
}

void RzaConvertCacheReset(void) {
    if (cacheLock != nullptr) RzaSemaphoreWait(cacheLock);
    std::memset(static_cast<void *>(&cache), 0, sizeof(cache));
    if (cacheLock != nullptr) RzaSemaphoreRelease(cacheLock);
}

RzInt32 RzaConvertCacheEntry(RzInt32 i, const RzaConverter **chain) {
    if (i < 0 || i >= 5) return 0;
    for (RzInt32 k = 0; k < cache.entries[i].length; ++k) chain[k] = cache.entries[i].chain[k];
    return cache.entries[i].length;
}

// ---------------------------------------------------------------------------
// PCM

RzUInt32 RzaPcmConvertedSize(const RzaSampleFormat *source, const RzaSampleFormat *target) {
    if (source->channels == 0 || source->bits == 0 || source->rate == 0) return 0;
    const RzReal product = static_cast<RzReal>(target->channels) / static_cast<RzReal>(source->channels) *
                           (static_cast<RzReal>(target->bits) / static_cast<RzReal>(source->bits)) *
                           (static_cast<RzReal>(target->rate) / static_cast<RzReal>(source->rate)) *
                           static_cast<RzReal>(source->dataSize);
    RzUInt32 size = TruncToUnsigned(product);
    const RzUInt32 sampleBytes = target->bits / 8u;
    if (sampleBytes > 1) size = (size + sampleBytes - 1) / sampleBytes * sampleBytes;
    return TruncToUnsigned(static_cast<RzReal>(size));
}

RzUInt32 RzaPcmConvertOffset(const RzaSampleFormat *source, RzUInt32 offset, const RzaSampleFormat *target) {
    if (source->dataSize == 0) return 0;
    const RzUInt32 total = RzaPcmConvertedSize(source, target);
    RzUInt32 x = TruncToUnsigned(static_cast<RzReal>(total) / static_cast<RzReal>(source->dataSize) *
                                 static_cast<RzReal>(offset));
    const RzUInt32 d = target->bits / 8u;
    if (d > 1 && x % d != 0) x = (x - d / 2) / d * d;
    return x;
}

RzUInt32 RzaPcmChannelConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                              RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const RzUInt32 to = RzaPcmConvertOffset(source, sourceOffset, target);
    const RzUInt32 total = RzaPcmConvertedSize(source, target);
    if (targetOffset != nullptr) *targetOffset = to;
    if (targetBuffer == nullptr || total == 0) return total;
    const RzUInt32 bytes = source->bits / 8u;
    const bool isUnsigned = IsUnsigned(source);
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    RzUInt32 at = to;
    if (source->channels == 1 && target->channels == 2) {
        for (RzUInt32 i = sourceOffset; i + bytes <= source->dataSize && at + 2 * bytes <= total; i += bytes) {
            std::memcpy(out + at, in + i, bytes);
            std::memcpy(out + at + bytes, in + i, bytes);
            at += 2 * bytes;
        }
    } else if (source->channels == 2 && target->channels == 1) {
        for (RzUInt32 i = sourceOffset; i + 2 * bytes <= source->dataSize && at + bytes <= total; i += 2 * bytes) {
            const RzInt32 left = GetSample(in + i, source->bits, isUnsigned);
            const RzInt32 right = GetSample(in + i + bytes, source->bits, isUnsigned);
            const RzInt32 mixed = isUnsigned ? static_cast<RzInt32>((static_cast<RzUInt32>(left) + static_cast<RzUInt32>(right)) >> 1)
                                             : (left + right) / 2;
            PutSample(out + at, source->bits, mixed);
            at += bytes;
        }
    } else {
        const RzUInt32 available = sourceOffset < source->dataSize ? source->dataSize - sourceOffset : 0;
        const RzUInt32 room = to < total ? total - to : 0;
        std::memcpy(out + to, in + sourceOffset, available < room ? available : room);
    }
    return total;
}

RzUInt32 RzaPcmFormatConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    return RzaPcmSampleConvert(source, sourceData, sourceOffset, target, targetBuffer, targetOffset);
}

RzUInt32 RzaPcmSampleConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const RzUInt32 to = RzaPcmConvertOffset(source, sourceOffset, target);
    if (targetOffset != nullptr) *targetOffset = to;
    const RzUInt32 inBytes = source->bits / 8u;
    const RzUInt32 outBytes = target->bits / 8u;
    if (inBytes == 0 || outBytes == 0) return 0;
    const RzUInt32 total = source->dataSize / inBytes * outBytes;
    if (targetBuffer == nullptr) return total;
    const bool inUnsigned = IsUnsigned(source);
    const bool outUnsigned = IsUnsigned(target);
    const RzReal kUp = 255.99609375f, kUpSigned = 255.9921875f;
    const RzReal kDown = 0.0038909912109375f, kDownSigned = 0.003875732421875f;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    RzUInt32 at = to;
    for (RzUInt32 i = sourceOffset; i + inBytes <= source->dataSize && at + outBytes <= total; i += inBytes) {
        const RzInt32 s = GetSample(in + i, source->bits, inUnsigned);
        RzInt32 v = s;
        if (inBytes == 1 && outBytes == 2) {
            if (outUnsigned) v = TruncToInt(static_cast<RzReal>(inUnsigned ? s : s + 128) * kUp);
            else v = TruncToInt(static_cast<RzReal>(inUnsigned ? s - 128 : s) * kUpSigned);
        } else if (inBytes == 2 && outBytes == 1) {
            if (inUnsigned) v = outUnsigned ? TruncToInt(static_cast<RzReal>(s) * kDown)
                                            : TruncToInt(static_cast<RzReal>(s - 32768) * kDownSigned);
            else v = outUnsigned ? TruncToInt(static_cast<RzReal>(s + 32768) * kDownSigned)
                                 : TruncToInt(static_cast<RzReal>(s) * kDownSigned);
        } else if (inUnsigned != outUnsigned) {
            const RzInt32 bias = inBytes == 1 ? 128 : 32768;
            v = inUnsigned ? s - bias : s + bias;
        }
        PutSample(out + at, target->bits, v);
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
    count -= count % n;
    std::memset(out + to, 0, result);
    const RzUInt32 frameBytes = n * bytes;
    const RzUInt32 frames = sourceOffset < source->dataSize ? (source->dataSize - sourceOffset) / frameBytes : 0;
    if (frames == 0) return total;
    const bool isUnsigned = IsUnsigned(target);
    const RzUInt8 *first = in + sourceOffset;
    RzReal previous[8];
    const RzUInt32 channels = n < 8 ? n : 8;
    for (RzUInt32 c = 0; c < channels; ++c) previous[c] = static_cast<RzReal>(GetSample(first + c * bytes, target->bits, isUnsigned));
    const RzReal step = static_cast<RzReal>(source->rate) / static_cast<RzReal>(target->rate);
    RzReal position = 0.0f;
    RzUInt32 frame = 0;
    RzUInt32 written = 0;
    RzUInt8 *at = out + to;
    while (written < count) {
        const RzReal frac = position - static_cast<RzReal>(static_cast<RzInt32>(position));
        const RzReal w = 1.0f - frac;
        // The position can run one frame past the last at the very end.
        const RzUInt8 *current = first + (frame < frames ? frame : frames - 1) * frameBytes;
        for (RzUInt32 c = 0; c < n; ++c) {
            const RzReal now = static_cast<RzReal>(GetSample(current + c * bytes, target->bits, isUnsigned));
            const RzReal before = c < channels ? previous[c] : now;
            PutSample(at, target->bits, TruncToInt(w * before + frac * now));
            if (c < channels) previous[c] = now;
            at += bytes;
        }
        written += n;
        position += step;
        while (position > 1.0f) {
            position -= 1.0f;
            ++frame;
        }
    }
    return total;
}

RzUInt32 RzaPcmWord32Convert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset) {
    const bool toFloat = RzaSampleFormatIs(target, &rzaDATATYPE_WORD32);
    const RzUInt32 to = toFloat ? 2 * sourceOffset : sourceOffset / 2;
    const RzUInt32 total = toFloat ? 2 * source->dataSize : source->dataSize / 2;
    if (targetOffset != nullptr) *targetOffset = to;
    if (targetBuffer == nullptr) return total;
    const RzUInt8 *in = static_cast<const RzUInt8 *>(sourceData);
    RzUInt8 *out = static_cast<RzUInt8 *>(targetBuffer);
    if (toFloat) {
        for (RzUInt32 i = sourceOffset, at = to; i + 2 <= source->dataSize && at + 4 <= total; i += 2, at += 4) {
            RzInt16 s;
            std::memcpy(&s, in + i, 2);
            const RzReal f = static_cast<RzReal>(s) * (1.0f / 32768.0f);
            std::memcpy(out + at, &f, 4);
        }
    } else {
        for (RzUInt32 i = sourceOffset, at = to; i + 4 <= source->dataSize && at + 2 <= total; i += 4, at += 2) {
            RzReal f;
            std::memcpy(&f, in + i, 4);
            // Low 16 bits, no clamping; values no integer holds give 0.
            const RzUInt16 v = static_cast<RzUInt16>(static_cast<RzUInt32>(TruncToInt(f * 32768.0f)));
            std::memcpy(out + at, &v, 2);
        }
    }
    return total;
}

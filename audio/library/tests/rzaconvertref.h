// The conversion of whole buffers, one converter at a time: each converter
// of the chain turns the whole output of the one before into a buffer of
// its own, the way the library converted before it streamed. The tests
// hold the streamed conversion to it byte for byte. Its buffers start
// zeroed, so bytes a converter leaves unwritten read as the zeros the
// streamed conversion pads with.
#ifndef RZACONVERTREF_H
#define RZACONVERTREF_H

#include <cstring>
#include <vector>

#include "rzaconvert.h"

namespace rzatest {

// The target's data in one buffer; empty when there is no chain or a step
// fails. Like RzaConvert, it may build the target's extra data (the DSP
// ADPCM header), which then belongs to the target.
inline std::vector<RzUInt8> ReferenceConvert(const RzaSampleFormat &source, const void *data, RzaSampleFormat *target) {
    const RzUInt8 *bytes = static_cast<const RzUInt8 *>(data);
    if (RzaSampleFormatEqual(&source, target)) return std::vector<RzUInt8>(bytes, bytes + source.dataSize);
    const RzaFormatRange *from = RzaConverterFindRange(&source, RZA_RANGE_SOURCE);
    const RzaFormatRange *to = RzaConverterFindRange(target, RZA_RANGE_TARGET);
    if (from == nullptr || to == nullptr) return {};
    const RzaConverter *chain[RZA_CONVERT_MAX_CHAIN] = {};
    const RzaConverter *work[RZA_CONVERT_MAX_CHAIN] = {};
    const RzInt32 length =
        RzaConvertPathFind(from, source.rate, to, target->rate, chain, work, RZA_CONVERT_MAX_CHAIN, 0, -1);
    std::vector<RzUInt8> a(bytes, bytes + source.dataSize);
    RzaSampleFormat current = source;
    current.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    for (RzInt32 i = 0; i < length; ++i) {
        const bool last = i == length - 1;
        RzaSampleFormat next;
        RzaFormatFromRange(chain[i]->target, &next, 1);
        next.rate = (chain[i]->flags & RZA_CONVERTER_CHANGES_RATE) != 0 ? target->rate : current.rate;
        const RzUInt32 size = chain[i]->convert(&current, a.data(), 0, &next, nullptr, nullptr);
        if (size == 0) return {};
        std::vector<RzUInt8> b(size, 0);
        const bool targetHadExtra = target->extra != nullptr;
        next.extra = target->extra;
        next.extraSize = target->extraSize;
        const RzUInt8 owner = last ? (target->flags & RZA_FORMAT_EXTRA_NOT_OWNED) : RZA_FORMAT_EXTRA_NOT_OWNED;
        next.flags = static_cast<RzUInt8>((next.flags & ~RZA_FORMAT_EXTRA_NOT_OWNED) | owner);
        const RzUInt32 result = chain[i]->convert(&current, a.data(), 0, &next, b.data(), nullptr);
        if (last) {
            target->extra = next.extra;
            target->extraSize = next.extraSize;
            target->flags = static_cast<RzUInt8>((target->flags & ~RZA_FORMAT_EXTRA_NOT_OWNED) |
                                                 (next.flags & RZA_FORMAT_EXTRA_NOT_OWNED));
        } else if (!targetHadExtra) {
            RzaSampleFormatFreeExtra(&next);
        }
        if (result != size) return {};
        next.dataSize = size;
        current = next;
        current.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
        a.swap(b);
    }
    if (length == 0) return {};
    return a;
}

}  // namespace rzatest

#endif

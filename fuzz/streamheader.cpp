// Fuzz target: the bytes as the header of a stream in a ".rzs" stream file,
// parsed into its native records (which are walked, so every pointer in them
// is used) and released again.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "rzaruntime.h"
#include "rzastreamheader.h"

namespace {

bool OpenAudio() { return RzaOpen(nullptr, 1) && RzaRegisterCoreInterfaces(); }

// Touches everything the records point at.
RzUInt32 Walk(const RzaStreamHeader *h) {
    RzUInt32 sum = h->id.name != nullptr ? h->id.name[0] : 0u;
    for (RzUInt32 s = 0; s < h->segmentCount; ++s) {
        const RzaStreamSegment &seg = h->segments[s];
        for (RzUInt32 i = 0; i < h->subStreamCount; ++i) sum += RzaStreamSegmentLength(h, &seg, i);
        for (RzUInt32 m = 0; m < seg.markerCount; ++m) {
            if (seg.markers[m].id.name != nullptr) sum += seg.markers[m].id.name[0];
        }
        if (seg.id.name != nullptr) sum += seg.id.name[0];
    }
    for (RzUInt32 i = 0; i < h->subStreamCount; ++i) {
        const RzaSubStream &sub = h->subStreams[i];
        sum += RzaSubStreamChannels(&sub) + sub.format->rate;
        if (sub.format->extraSize > 0) sum += static_cast<const RzUInt8 *>(sub.format->extra)[sub.format->extraSize - 1];
        sum += RzaStreamFraction(sub.bytesPerPacket - 1, sub.bytesPerPacket);
        if (sub.id.name != nullptr) sum += sub.id.name[0];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, OpenAudio);
    rzfuzz::InputScope scope;
    if (size > 0xFFFFFFFFu) return 0;
    RzaStreamHeader *header =
        RzaStreamHeaderParse(data, static_cast<RzUInt32>(size), RzaStreamAllocDefault, nullptr);
    if (header != nullptr) {
        volatile RzUInt32 sum = Walk(header);
        (void)sum;
        RzaStreamFreeDefault(header, nullptr);
    }
    return 0;
}

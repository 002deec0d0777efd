// Chunk headers and string chunks: the first byte picks what reads the rest
// (string chunks into new blocks, string chunks into a short buffer, a walk
// over chunk headers that skips bodies and enters containers, or a seek for
// an extension chunk).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "plcore/babinary.h"
#include "plcore/bamemory.h"
#include "plcore/rzstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    if (size < 1) {
        return 0;
    }
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data + 1, size - 1);
    switch (data[0] & 3) {
    case 0:
        while (RzChar *text = RzStringChunkRead(nullptr, 0, stream)) {
            RzEngineFree(text);
        }
        break;
    case 1: {
        RzChar buffer[16];
        while (RzStringChunkRead(buffer, sizeof buffer, stream) != nullptr) {
        }
        break;
    }
    case 2: {
        RzChunkInfo info;
        while (RzByteStreamReadChunkInfo(stream, &info) != nullptr) {
            if (!info.isContainer && RzByteStreamSkip(stream, info.length) == nullptr) {
                break;
            }
        }
        break;
    }
    default: {
        RzUInt32 length = 0;
        RzUInt32 version = 0;
        while (RzByteStreamSeekChunk(stream, rzID_EXTENSION, &length, &version) &&
               RzByteStreamSkip(stream, length) != nullptr) {
        }
        break;
    }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

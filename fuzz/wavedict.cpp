// Fuzz target: the bytes as the payload of a sound bank's 0x809 chunk, read
// into a new wave dictionary through a memory stream. The engine (on the
// test support's fake driver and counting allocator) and the audio library
// open once; every input's dictionary, waves and stream are freed again.
#include <cstddef>
#include <cstdint>

#include "badevice.h"
#include "plcore/bastream.h"
#include "rzaruntime.h"
#include "rztestsupport.h"
#include "rzawave.h"

namespace {

bool OpenOnce() {
    static const bool opened = [] {
        rztest::EngineOptions options;
        return rztest::StartEngine(options) && RzaOpen(nullptr, 1) && RzaRegisterCoreInterfaces();
    }();
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!OpenOnce() || size > 0xFFFFFFFFu) return 0;
    // The test allocator's record of every hint would grow without end over a run.
    rztest::Allocator().hints.clear();
    RzMemoryStreamResult memory = {const_cast<uint8_t *>(data), static_cast<RzUInt32>(size)};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (stream == nullptr) return 0;
    RzaWaveDict *dictionary = RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0);
    RzaWaveDictDestroy(dictionary);
    RzByteStreamClose(stream, nullptr);
    rztest::TakeError();
    return 0;
}

// Fuzz target: the bytes as the payload of a sound bank's 0x809 chunk, read
// into a new wave dictionary through a memory stream. The engine and the
// audio library open once; every input's dictionary, waves and stream are
// freed again.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "rzaruntime.h"
#include "rzawave.h"

namespace {

bool OpenAudio() { return RzaOpen(nullptr, 1) && RzaRegisterCoreInterfaces(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, OpenAudio);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzaWaveDictDestroy(RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0));
    RzByteStreamClose(stream, nullptr);
    return 0;
}

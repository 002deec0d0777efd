// 2D directors: the bytes as a director stream (labels, the scene chunk,
// buttons, message lists and messages, animations with their cels and
// keyframe-set chunks). The engine with the world module, the 2D toolkit on
// its camera and the 2D animation toolkit open once; every input's director
// is deleted again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzsupport.h"
#include "gstate.h"
#include "rzt2danim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::Open2dToolkit();
    static const bool open = Rzt2dAnimToolkitOpen() != 0;
    if (!open) {
        std::fprintf(stderr, "the 2D animation toolkit did not open\n");
        std::abort();
    }
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    Rzt2dDirectorDelete(Rzt2dDirectorReadStream(nullptr, stream));
    RzByteStreamClose(stream, nullptr);
    // The fill builder keeps its index scratch, grown to the largest fill,
    // until the toolkit closes: freed here so it is not taken for a leak.
    Rzt2dToolkitState *state = Rzt2dState();
    RzEngineFree(state->fillIndexScratch);
    state->fillIndexScratch = nullptr;
    state->fillIndexCapacity = 0;
    return 0;
}

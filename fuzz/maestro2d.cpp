// 2D directors: the bytes as a director stream (labels, the scene chunk,
// buttons, message lists and messages, animations with their cels and
// keyframe-set chunks). The engine with the world module, the 2D toolkit on
// its camera and the 2D animation toolkit open once; a director read is
// driven by a few messages and what they queue, then deleted.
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
    if (Rzt2dDirector *director = Rzt2dDirectorReadStream(nullptr, stream)) {
        // Drive what was read: the pointer onto the middle of the view and
        // pressed, a button transition, keyframe moves and a list; then
        // carry out what they queued, a bounded number of times.
        Rzt2dMessage messages[] = {{10, -1, 240, 240}, {11, -1, 1, 0}, {13, 0, 7, 0x20}, {3, 0, 0, 0},
                                   {5, 0, 1, 0},       {6, 0, 0, 0},   {4, 0, 0, 0},     {8, -1, 0, 0},
                                   {11, -1, 0, 0},     {10, -1, 0, 0}};
        for (Rzt2dMessage &message : messages) director->handler(director, &message);
        Rzt2dMessageQueue *queue = director->queue;
        for (int handled = 0; handled < 256 && queue->position < queue->count; ++handled) {
            Rzt2dMessage message = queue->messages[queue->position++];
            director->handler(director, &message);
        }
        Rzt2dDirectorDelete(director);
    }
    RzByteStreamClose(stream, nullptr);
    // The fill builder keeps its index scratch, grown to the largest fill,
    // until the toolkit closes: freed here so it is not taken for a leak.
    Rzt2dToolkitState *state = Rzt2dState();
    RzEngineFree(state->fillIndexScratch);
    state->fillIndexScratch = nullptr;
    state->fillIndexCapacity = 0;
    return 0;
}

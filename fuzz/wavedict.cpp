// Fuzz target: the bytes as the payload of a sound bank's 0x809 chunk, read
// into a new wave dictionary twice: through a memory stream, and through a
// file stream over an in-memory file (a file stream knows its size only by
// asking the file, so sizes in the bank are checked against another
// source). The engine and the audio library open once; every input's
// dictionaries, waves and streams are freed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzsupport.h"
#include "rzaptrlist.h"
#include "rzaruntime.h"
#include "rzawave.h"
#include "rztestengine.h"
#include "rztestsupport.h"

namespace {

bool OpenAudio() { return RzaOpen(nullptr, 1) && RzaRegisterCoreInterfaces(); }

// The pointer lists keep the node blocks they grow. Grown here, before the
// input is measured, to a node for every wave an input of this size could
// hold (a wave takes three chunk headers at least), they are not taken for
// what the input left behind.
void GrowPointerListNodes(size_t size) {
    static size_t grown = 0;
    const size_t nodes = size / 36 + 1;
    if (nodes <= grown) return;
    RzaPtrListNode head;
    RzaPtrListInit(&head);
    for (size_t i = 0; i < nodes && RzaPtrListAdd(&head, &head) != nullptr; ++i) {
    }
    while (RzaPtrListRemove(&head, &head) != nullptr) {
    }
    grown = nodes;
}

void ReadBank(RzByteStream *stream, size_t size) {
    rztest::Allocator().requestedBytes = 0;
    RzaWaveDictDestroy(RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0));
    RzByteStreamClose(stream, nullptr);
    const size_t asked = rztest::Allocator().requestedBytes;
    // What one read asks for, all its blocks together, stays within the
    // library's budget for a bank of its size, whatever its headers claim
    // and whatever its waves convert to: a reader whose total grows faster
    // than its input is stopped here long before it runs out of memory.
    if (asked > RzaBankReadBudget(size)) {
        std::fprintf(stderr, "a bank of %zu bytes asked for %zu bytes in all\n", size, asked);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, OpenAudio);
    GrowPointerListNodes(size);
    rzfuzz::InputScope scope;
    ReadBank(rzfuzz::OpenInput(data, size), size);
    rztest::Files().files["in.rzs"].assign(data, data + size);
    if (RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, "in.rzs")) {
        ReadBank(stream, size);
    }
    return 0;
}

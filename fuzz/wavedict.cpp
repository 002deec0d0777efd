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

// What one read of a bank may ask for, all its blocks together: the
// shared scratch buffer, then a small multiple of the bank's bytes. A wave
// keeps at most 32 times the data its own chunk carries, and converting it
// passes through temporary buffers of as much again, twice; its record,
// names and formats take less than the bytes of its headers. A reader whose
// total grows faster than its input (waves sized by what the rest of the
// file could hold, each time over) is stopped here long before it runs out
// of memory.
const size_t kReadBudgetPerByte = 128;
const size_t kReadBudgetFixed = 256 * 1024;

void ReadBank(RzByteStream *stream, size_t size) {
    rztest::Allocator().requestedBytes = 0;
    RzaWaveDictDestroy(RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0));
    RzByteStreamClose(stream, nullptr);
    const size_t asked = rztest::Allocator().requestedBytes;
    if (asked > kReadBudgetFixed + kReadBudgetPerByte * size) {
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

// Fuzz target: the bytes as a ".rzs" stream file in the in-memory file
// table, opened by the stream reader through the file thread (chunk search,
// prefix, identity, header, data chunk), a range of its first sub-stream
// read directly, then read to its end through a splice ring after a seek
// into the first packet, and closed; then opened again selecting the stream
// named "b". The engine, the audio library and the file thread start once.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "rzaruntime.h"
#include "rzastreamreader.h"
#include "rztestsupport.h"

namespace {

std::atomic<int> startCalls{0};
std::atomic<RzUInt32> startStatus{0};

void OnStart(RzaStreamReader *, RzUInt32 status, void *) {
    startStatus = status;
    ++startCalls;
}

// Opens the input as "in.rzs"; false when the start-up did not end well.
bool Start(RzaStreamReader *reader, const RzChar *select = nullptr) {
    RzaStreamReaderParams params;
    RzaStreamReaderParamsInit(&params);
    params.selectName = select;
    params.source = "in.rzs";
    params.sourceKind = RZA_STREAM_SOURCE_NAME;
    params.spliceSlots = 2;
    params.callback = OnStart;
    startCalls = 0;
    if (!RzaStreamReaderOpen(reader, &params)) return false;
    while (startCalls == 0) RzaSleep(0);
    return startStatus == 0;
}

std::atomic<int> directCalls{0};
void OnDirect(RzaStreamDirectRead *, RzUInt32, RzUInt32) { ++directCalls; }

// Reads a range of sub-stream 0 from the middle of its first packet over
// the next two packets.
void ReadDirect(RzaStreamReader *reader) {
    static RzUInt8 buffer[4096];
    const RzUInt32 bpp = reader->header->subStreams[0].bytesPerPacket;
    RzaStreamDirectRead request = {};
    request.reader = reader;
    request.position = bpp / 2;
    request.count = 2 * bpp < sizeof(buffer) ? 2 * bpp : static_cast<RzUInt32>(sizeof(buffer));
    request.buffer = buffer;
    request.callback = OnDirect;
    directCalls = 0;
    if (!RzaStreamReaderDirectRead(&request)) return;
    while (directCalls == 0) RzaSleep(0);
}

// Reads every packet until the worker reports the end (a short file leaves
// packets unread: a bounded number of idle rounds ends the reading).
void ReadAll(RzaStreamReader *reader) {
    RzaStreamReaderSeek(reader, 0, reader->header->subStreams[0].bytesPerPacket / 2);
    RzaStreamReaderFlush(reader);
    int idle = 0;
    while (idle < 2000) {
        RzaStreamReaderPump(reader);
        const RzInt32 fill = RzaStreamReaderFill(reader);
        RzaStreamSlot *slot = nullptr;
        if (RzUInt8 *data = RzaStreamReaderTakePacket(reader, &slot, nullptr)) {
            idle = 0;
            volatile RzUInt32 position = RzaStreamReaderPacketPosition(reader, slot, 0);
            (void)position;
            RzaStreamReaderReturnPacket(reader, data);
            continue;
        }
        if (fill == RZA_FILL_END && reader->packetsToTake == 0) break;
        ++idle;
        RzaSleep(0);
    }
}

bool OpenAudio() {
    if (!RzaOpen(nullptr, 1) || !RzaRegisterCoreInterfaces() || !RzaFileThreadStart()) return false;
    // The file thread keeps the file records it once made: one made here is
    // not taken for what an input left behind.
    RzaStreamReader reader;
    Start(&reader);
    RzaStreamReaderClose(&reader);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, OpenAudio);
    rzfuzz::InputScope scope;
    rztest::Files().files["in.rzs"].assign(data, data + size);
    RzaStreamReader reader;
    if (Start(&reader)) {
        ReadDirect(&reader);
        ReadAll(&reader);
    }
    RzaStreamReaderClose(&reader);
    if (Start(&reader, "b")) ReadAll(&reader);
    RzaStreamReaderAbort(&reader);
    rztest::Files().files.erase("in.rzs");
    return 0;
}

// Fuzz target: the generator's readers of the build's spoken lines. The
// bytes are read as a WAVE file of 16-bit mono PCM, whose samples are then
// trimmed, brought to the voice peak and encoded as a bank wave, and as an
// MP3 file of the sample streams' frames, which become a stream.
#include <cstddef>
#include <cstdint>

#include "samplestreams.h"
#include "samplevoices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const samplevoices::Bytes bytes(data, data + size);
    samplevoices::MonoPcm pcm;
    if (samplevoices::ReadMonoWav(bytes, &pcm)) {
        const rzfix::BankWave wave = samplevoices::VoiceWave("fuzz", pcm, true);
        volatile std::size_t sink = wave.data.size();
        (void)sink;
    }
    samplevoices::Bytes frames;
    if (samplevoices::ReadMp3Frames(bytes, &frames)) {
        const samplestreams::Stream stream = samplestreams::Mp3FramesStream(frames, 43);
        volatile std::size_t sink = samplestreams::StreamChunk(stream).size();
        (void)sink;
    }
    return 0;
}

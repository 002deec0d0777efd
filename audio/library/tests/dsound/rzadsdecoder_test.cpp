// The DirectShow source and renderer filters and the decoder node: the
// sample ring, the source thread's hand-over and shutdown, the renderer's
// queue, and PCM passed unchanged through Wine's filter graph.
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

// The fixture first: the COM headers define "interface" as a macro.
#include "../rzatestfixture.h"
#include "../rzaoomsweep.h"
#include "rzadsdecoder.h"
#include "rzamemalloc.h"
#include "rzastreamnode.h"
#include "samplestreams.h"

#include <mmreg.h>
#include <uuids.h>

namespace {

const auto kBound = std::chrono::seconds(10);

RzaSampleFormat Pcm16(RzUInt32 rate, RzUInt8 channels) {
    RzaSampleFormat f = {};
    f.rate = rate;
    f.dataType = &rzaDATATYPE_PCM;
    f.bits = 16;
    f.channels = channels;
    return f;
}

// A downstream input pin whose Receive can be held up: on a gate, or in a
// waiting GetBuffer (as a decoder filter waits for an output buffer).
struct GatePin : RzaInputPin {
    HANDLE gate = nullptr;            // Receive waits for it when set
    IMemAllocator *waitOn = nullptr;  // Receive asks it for a buffer and waits
    std::atomic<int> received{0};
    std::atomic<HRESULT> bufferResult{S_OK};
    STDMETHODIMP Receive(IMediaSample *) override {
        ++received;
        if (gate != nullptr) WaitForSingleObject(gate, INFINITE);
        if (waitOn != nullptr) {
            IMediaSample *extra = nullptr;
            bufferResult = waitOn->GetBuffer(&extra, nullptr, nullptr, 0);
            if (extra != nullptr) extra->Release();
        }
        return S_OK;
    }
};

class DSFiltersTest : public rzatest::AudioTest {
protected:
    void SetUp() override {
        rzatest::AudioTest::SetUp();
        ASSERT_TRUE(RzaDSWaveFormatHeapOpen());
        format = Pcm16(48000, 1);
        sink.references = 0;  // made by the tests that connect a source
    }
    void TearDown() override {
        if (sink.references != 0) {
            sink.Stop();
            sink.Release();
        }
        RzaDSWaveFormatHeapClose();
        rzatest::AudioTest::TearDown();
    }
    // A source of 4 buffers of 256 bytes connected to the gate pin.
    RzaDSSource *ConnectedSource() {
        RzaDSSource *source = RzaDSSourceCreate(&format, 256, 4, nullptr, 0, nullptr, nullptr);
        if (source == nullptr) return nullptr;
        RzaBaseFilterInit(&sink, 0, nullptr, L"Sink");
        RzaBasePinInit(&pin, 0, &sink, PINDIR_INPUT, L"In");
        RzaInputPinInit(&pin);
        EXPECT_EQ(source->pin.Connect(&pin, nullptr), S_OK);
        sink.Run(0);
        return source;
    }
    // Drops the connection both ways (each pin holds the other), so the
    // source's last reference is the caller's.
    void Unhook(RzaDSSource *source) {
        sink.Stop();
        pin.Disconnect();
        source->pin.Disconnect();
    }
    // Waits (bounded) until the pin has seen n samples.
    bool Received(int n) {
        auto until = std::chrono::steady_clock::now() + kBound;
        while (pin.received < n && std::chrono::steady_clock::now() < until) Sleep(1);
        return pin.received >= n;
    }
    RzaSampleFormat format;
    RzaBaseFilter sink;
    GatePin pin;
};

TEST_F(DSFiltersTest, RingHoldsItsCapacityInOrder) {
    RzaMemAllocator *allocator = RzaMemAllocatorCreate();
    ALLOCATOR_PROPERTIES p = {5, 16, 1, 0}, actual;
    allocator->SetProperties(&p, &actual);
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample *samples[5];
    for (IMediaSample *&s : samples) ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    RzaDSSampleRing ring;
    ASSERT_NE(RzaDSSampleRingCreate(&ring, nullptr, 4), nullptr);
    EXPECT_FALSE(RzaDSSampleRingCount(&ring));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(RzaDSSampleRingPut(&ring, samples[i]));
    EXPECT_FALSE(RzaDSSampleRingPut(&ring, samples[4]));
    EXPECT_EQ(RzaDSSampleRingGet(&ring), samples[0]);
    samples[0]->Release();  // the ring's reference
    EXPECT_TRUE(RzaDSSampleRingPut(&ring, samples[4]));
    EXPECT_EQ(RzaDSSampleRingGet(&ring), samples[1]);
    samples[1]->Release();
    RzaDSSampleRingFlush(&ring);
    EXPECT_FALSE(RzaDSSampleRingCount(&ring));
    EXPECT_EQ(RzaDSSampleRingGet(&ring), nullptr);
    RzaDSSampleRingDestroy(&ring);
    for (IMediaSample *s : samples) EXPECT_EQ(s->Release(), 1u);  // only the allocator's own remains
    allocator->Release();
}

TEST_F(DSFiltersTest, AFullRingRefusesAndReleaseEndsTheThreadWithSamplesQueued) {
    pin.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RzaDSSource *source = ConnectedSource();
    ASSERT_NE(source, nullptr);
    IMediaSample *samples[5];
    IMediaSample *first = RzaDSSourceGetEmptySample(source);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(RzaDSSourceDeliver(source, first));
    ASSERT_TRUE(Received(1));  // the thread holds the first inside Receive
    // The allocator has 4 buffers; a fifth comes from a second allocator.
    RzaMemAllocator *more = RzaMemAllocatorCreate();
    ALLOCATOR_PROPERTIES p = {2, 256, 1, 0}, actual;
    more->SetProperties(&p, &actual);
    more->Commit();
    for (int i = 0; i < 3; ++i) ASSERT_NE(samples[i] = RzaDSSourceGetEmptySample(source), nullptr);
    EXPECT_EQ(RzaDSSourceGetEmptySample(source), nullptr);  // none free: no waiting
    more->GetBuffer(&samples[3], nullptr, nullptr, 0);
    more->GetBuffer(&samples[4], nullptr, nullptr, 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(RzaDSSourceDeliver(source, samples[i])) << i;
    EXPECT_FALSE(RzaDSSourceDeliver(source, samples[4]));
    samples[4]->Release();
    // Released with four queued: the thread finishes the one it holds, leaves,
    // and every queued sample goes back.
    Unhook(source);
    auto released = std::async(std::launch::async, [&] { source->Release(); });
    SetEvent(pin.gate);
    ASSERT_EQ(released.wait_for(kBound), std::future_status::ready);
    released.get();
    EXPECT_EQ(source->references, 0);
    EXPECT_EQ(more->Release(), 0u);  // its two buffers came home
    CloseHandle(pin.gate);
}

TEST_F(DSFiltersTest, ReleaseWakesAThreadWaitingForABuffer) {
    // The thread waits in Receive for a buffer of an allocator whose only
    // buffer is out: releasing the source decommits it, so the wait ends.
    RzaMemAllocator *output = RzaMemAllocatorCreate();
    ALLOCATOR_PROPERTIES p = {1, 64, 1, 0}, actual;
    output->SetProperties(&p, &actual);
    ASSERT_EQ(output->Commit(), S_OK);
    IMediaSample *held = nullptr;
    ASSERT_EQ(output->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    pin.waitOn = output;
    RzaDSSource *source = ConnectedSource();
    ASSERT_NE(source, nullptr);
    RzaDSSourceSetWakeAllocator(source, output);
    IMediaSample *sample = RzaDSSourceGetEmptySample(source);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(RzaDSSourceDeliver(source, sample));
    ASSERT_TRUE(Received(1));
    Unhook(source);
    auto released = std::async(std::launch::async, [&] { source->Release(); });
    if (released.wait_for(kBound) != std::future_status::ready) {
        ADD_FAILURE() << "releasing the source waits for its blocked thread";
        held->Release();  // unblock it so the test can end
        held = nullptr;
        released.wait();
    }
    EXPECT_EQ(pin.bufferResult.load(), RZA_VFW_E_TIMEOUT);
    if (held != nullptr) held->Release();
    EXPECT_EQ(output->Release(), 0u);
}

TEST_F(DSFiltersTest, RendererRingFollowsTheNotifiedCountAndFlushes) {
    RzaDSRenderer *renderer = RzaDSRendererCreate(&format, 256, 4, nullptr);
    ASSERT_NE(renderer, nullptr);
    IMemInputPin *input = &renderer->pin;
    RzaMemAllocator *allocator = RzaMemAllocatorCreate();
    ALLOCATOR_PROPERTIES p = {4, 256, 1, 0}, actual, wanted;
    allocator->SetProperties(&p, &actual);
    allocator->Commit();
    IMediaSample *sample = nullptr;
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    EXPECT_EQ(input->Receive(sample), S_FALSE);  // no allocator notified yet
    EXPECT_EQ(RzaDSRendererTakeSample(renderer), nullptr);
    sample->Release();
    ASSERT_EQ(input->NotifyAllocator(allocator, FALSE), S_OK);
    IMediaSample **slots = renderer->ring.slots;
    EXPECT_EQ(renderer->ring.capacity, 4u);
    ASSERT_EQ(input->NotifyAllocator(allocator, FALSE), S_OK);
    EXPECT_EQ(renderer->ring.slots, slots);  // same count: the same ring
    allocator->Decommit();
    p.cBuffers = 8;
    allocator->SetProperties(&p, &actual);
    allocator->Commit();
    ASSERT_EQ(input->NotifyAllocator(allocator, FALSE), S_OK);
    EXPECT_EQ(renderer->ring.capacity, 8u);
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    EXPECT_EQ(input->GetAllocatorRequirements(&wanted), S_OK);
    EXPECT_EQ(wanted.cBuffers, 8);
    EXPECT_EQ(wanted.cbBuffer, 256);
    EXPECT_EQ(input->Receive(sample), S_OK);
    EXPECT_EQ(input->Receive(sample), S_OK);
    EXPECT_EQ(static_cast<IPin *>(&renderer->pin)->BeginFlush(), S_OK);
    EXPECT_EQ(RzaDSRendererTakeSample(renderer), nullptr);
    EXPECT_EQ(input->Receive(sample), S_OK);
    IMediaSample *taken = RzaDSRendererTakeSample(renderer);
    EXPECT_EQ(taken, sample);
    taken->Release();
    EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE);
    sample->Release();
    EXPECT_EQ(renderer->Release(), 0u);
    EXPECT_EQ(allocator->Release(), 0u);
}

// --- the decoder node in Wine's filter graph ----------------------------------------

// An upstream node handing out generated packets in order.
struct Producer {
    RzaSourceNode node;
    std::vector<std::vector<RzUInt8>> packets;
    std::vector<RzaStreamPosition> positions;
    std::vector<RzaPacketDesc> descs;
    RzaPacketRelease release;
    size_t next = 0, returned = 0;
    std::vector<int> returnsOf;      // times each packet came back
    std::function<void()> onReturn;  // runs as a packet comes back

    static void Return(RzaPacketDesc *desc, void *context) {
        Producer *p = static_cast<Producer *>(context);
        ++p->returned;
        ++p->returnsOf[static_cast<size_t>(desc - p->descs.data())];
        if (p->onReturn) p->onReturn();
    }
    static RzaPacketDesc *Pull(RzaSourceNode *, void *context) {
        Producer *p = static_cast<Producer *>(context);
        return p->next < p->descs.size() ? &p->descs[p->next++] : nullptr;
    }
    // count packets of size bytes of 16-bit samples counting up from 0; the
    // last is marked.
    Producer(size_t count, RzUInt32 size) : release{Return, this} {
        packets.resize(count);
        positions.resize(count);
        descs.resize(count);
        returnsOf.resize(count);
        RzUInt16 value = 0;
        for (size_t i = 0; i < count; ++i) {
            packets[i].resize(size);
            for (RzUInt32 j = 0; j < size; j += 2, ++value) std::memcpy(&packets[i][j], &value, 2);
            positions[i] = RzaStreamPosition{nullptr, RZA_SEGMENT_BY_INDEX, static_cast<RzUInt32>(i * size / 2), 0,
                                             RZA_POSITION_FRAMES, 0};
            descs[i] = RzaPacketDesc{i + 1 == count ? RZA_PACKET_LAST : 0u, packets[i].data(), size, &positions[i],
                                     &release};
        }
    }
};

class DSDecoderTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        rzatest::LibraryTest::SetUp();
        comReady = SUCCEEDED(CoInitialize(nullptr));
        ASSERT_TRUE(RzaNodeInterfacesRegister());
        klass = RzaDSDecoderRegister();
        ASSERT_NE(klass, nullptr);
        ASSERT_TRUE(RzaDSWaveFormatHeapOpen());
    }
    void TearDown() override {
        RzaDSDecoderUnregister();
        RzaNodeInterfacesUnregister();
        RzaDSWaveFormatHeapClose();
        if (comReady) CoUninitialize();
        rzatest::LibraryTest::TearDown();
    }
    RzaObject *Open(const RzaSampleFormat &in, const RzaSampleFormat &out, RzUInt32 bufferSize) {
        RzaDSDecoderParams p;
        RzaClassDefaultParams(klass, &p);
        p.input = in;
        p.output = out;
        p.bufferSize = bufferSize;
        return RzaObjectCreate(klass, nullptr, 0, &p, nullptr, nullptr);
    }
    bool comReady = false;
    RzaClass *klass = nullptr;
};

TEST_F(DSDecoderTest, AFormatWithoutBlockSizeDoesNotOpen) {
    RzaSampleFormat in = Pcm16(48000, 1);
    in.dataType = &rzaDATATYPE_DSHOW;
    EXPECT_EQ(Open(in, Pcm16(48000, 1), 1024), nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 0u);
}

TEST_F(DSDecoderTest, PcmPassesThroughTheGraphUnchanged) {
    const RzaSampleFormat pcm = Pcm16(48000, 1);
    RzaObject *object = Open(pcm, pcm, 1024);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 1u);
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    EXPECT_EQ(RzaNodeGetState(&d->node), RZA_NODE_STOPPED);
    Producer producer(12, 1024);
    RzaNodeConnect(&producer.node, Producer::Pull, &producer, &d->node);
    RzaNodeSetRequestedState(&d->node, RZA_REQUEST_PLAY);

    std::vector<RzUInt8> got;
    bool last = false;
    std::vector<RzUInt32> frames;
    auto until = std::chrono::steady_clock::now() + kBound;
    while (!last && std::chrono::steady_clock::now() < until) {
        RzaDSDecoderPump(object);
        while (RzaPacketDesc *packet = RzaDSDecoderPull(&d->node, d)) {
            got.insert(got.end(), packet->data, packet->data + packet->size);
            frames.push_back(packet->position->frames);
            last = (packet->flags & RZA_PACKET_LAST) != 0;
            RzaPacketDescRelease(packet);
            if (last) break;
        }
        Sleep(1);
    }
    ASSERT_TRUE(last) << got.size() << " bytes came through";
    ASSERT_EQ(got.size(), 12u * 1024u);
    for (size_t i = 0; i < producer.packets.size(); ++i)
        EXPECT_EQ(std::memcmp(&got[i * 1024], producer.packets[i].data(), 1024), 0) << "packet " << i;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], i * 512u) << i;
    EXPECT_EQ(RzaNodeGetState(&d->node), RZA_NODE_PLAYING);
    EXPECT_EQ(producer.returned, producer.descs.size());
    RzaObjectDestroy(object, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 0u);
}

// Packets of MP3 frames of a tone, decoded by the decoder Wine's graph
// inserts, and what came out so far.
struct Mp3Fed {
    static constexpr RzUInt32 kFrames = 60, kPacketFrames = 3;
    Mp3Fed(RzaObject *decoder) : object(decoder) {
        const samplestreams::Bytes frames = samplestreams::Mp3ToneFrames(kFrames, 20, 200);
        const RzUInt32 size = kPacketFrames * samplestreams::kMp3FrameBytes;
        const size_t count = frames.size() / size;
        packets.resize(count);
        positions.resize(count);
        descs.resize(count);
        for (size_t i = 0; i < count; ++i) {
            packets[i].assign(frames.begin() + i * size, frames.begin() + (i + 1) * size);
            positions[i] = RzaStreamPosition{nullptr, RZA_SEGMENT_BY_INDEX,
                                             static_cast<RzUInt32>(i * kPacketFrames * samplestreams::kMp3FrameSamples), 0,
                                             RZA_POSITION_FRAMES, 0};
            descs[i] = RzaPacketDesc{i + 1 == count ? RZA_PACKET_LAST : 0u, packets[i].data(), size, &positions[i],
                                     &release};
        }
        RzaDSDecoder *d = RzaDSDecoderOf(object);
        RzaNodeConnect(&node, Pull, this, &d->node);
        RzaNodeSetRequestedState(&d->node, RZA_REQUEST_PLAY);
    }
    // The frames' format: mono 48 kHz MP3, its bit rate in the extra data.
    static RzaSampleFormat Format() {
        static RzUInt32 bitRate = 128000;
        RzaSampleFormat f = Pcm16(48000, 1);
        f.dataType = &rzaDATATYPE_MP3;
        f.extra = &bitRate;
        f.extraSize = sizeof(bitRate);
        return f;
    }
    static void Return(RzaPacketDesc *, void *) {}
    static RzaPacketDesc *Pull(RzaSourceNode *, void *context) {
        Mp3Fed *f = static_cast<Mp3Fed *>(context);
        return f->next < f->descs.size() ? &f->descs[f->next++] : nullptr;
    }
    // One pass of the decoder, then every packet it has ready.
    void Pass() {
        RzaDSDecoder *d = RzaDSDecoderOf(object);
        RzaDSDecoderPump(object);
        while (!last) {
            RzaPacketDesc *packet = RzaDSDecoderPull(&d->node, d);
            if (packet == nullptr) break;
            const RzInt16 *samples = reinterpret_cast<const RzInt16 *>(packet->data);
            for (RzUInt32 i = 0; i < packet->size / 2; ++i)
                if (samples[i] > 1000 || samples[i] < -1000) ++loud;
            decoded += packet->size / 2;
            last = (packet->flags & RZA_PACKET_LAST) != 0;
            RzaPacketDescRelease(packet);
        }
    }
    // Most of the tone came out, loud, and the end with it.
    bool Whole() const { return last && decoded >= (kFrames - 4) * samplestreams::kMp3FrameSamples && loud > decoded / 4; }
    RzaObject *object;
    std::vector<samplestreams::Bytes> packets;
    std::vector<RzaStreamPosition> positions;
    std::vector<RzaPacketDesc> descs;
    RzaPacketRelease release = {Return, nullptr};
    RzaSourceNode node = {};
    size_t next = 0;
    RzUInt32 decoded = 0, loud = 0;
    bool last = false;
};

TEST_F(DSDecoderTest, AnMp3StreamPlaysWholeWhileAnotherDecoderOpensAndCloses) {
    // A second decoder opens while the first plays, and the first closes
    // while the second plays: each stream is decoded to its end. (A graph
    // shared by both stopped for each open and close, and Wine's MP3
    // decoder, fed while stopped, refused the rest of the stream.)
    const RzaSampleFormat mp3 = Mp3Fed::Format();
    const RzaSampleFormat pcm = Pcm16(48000, 1);
    const RzUInt32 buffer = Mp3Fed::kPacketFrames * samplestreams::kMp3FrameBytes;
    auto playUntil = [](std::initializer_list<Mp3Fed *> fed, const std::function<bool()> &done) {
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (!done() && std::chrono::steady_clock::now() < until) {
            for (Mp3Fed *f : fed) f->Pass();
            Sleep(1);
        }
        return done();
    };
    RzaObject *first = Open(mp3, pcm, buffer);
    ASSERT_NE(first, nullptr) << "Wine's graph finds no MP3 decoder";
    auto a = std::make_unique<Mp3Fed>(first);
    ASSERT_TRUE(playUntil({a.get()}, [&] { return a->decoded >= 4 * 1152; })) << "the first decoder plays alone";
    RzaObject *second = Open(mp3, pcm, buffer);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 2u);
    auto b = std::make_unique<Mp3Fed>(second);
    playUntil({a.get(), b.get()}, [&] { return a->last && b->last; });
    EXPECT_TRUE(a->Whole()) << "first: " << a->decoded << " samples, " << a->loud << " loud";
    EXPECT_TRUE(b->Whole()) << "second: " << b->decoded << " samples, " << b->loud << " loud";
    RzaObjectDestroy(first, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 1u);
    RzaObjectDestroy(second, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 0u);

    // The second plays on after the first closes mid-stream.
    first = Open(mp3, pcm, buffer);
    second = Open(mp3, pcm, buffer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto c = std::make_unique<Mp3Fed>(first);
    auto d = std::make_unique<Mp3Fed>(second);
    playUntil({c.get(), d.get()}, [&] { return d->decoded >= 4 * 1152; });
    RzaObjectDestroy(first, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 1u);
    playUntil({d.get()}, [&] { return d->last; });
    EXPECT_TRUE(d->Whole()) << "after the first closed: " << d->decoded << " samples, " << d->loud << " loud";
    RzaObjectDestroy(second, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 0u);
}

TEST_F(DSDecoderTest, AfterAFlushAnMp3StreamDecodesAgainFromItsStart) {
    // A seek flushes the decoder mid-stream; the stream is then fed again
    // from its start and decoded whole.
    const RzaSampleFormat mp3 = Mp3Fed::Format();
    RzaObject *object = Open(mp3, Pcm16(48000, 1), Mp3Fed::kPacketFrames * samplestreams::kMp3FrameBytes);
    ASSERT_NE(object, nullptr);
    Mp3Fed fed(object);
    auto until = std::chrono::steady_clock::now() + kBound;
    while (fed.decoded < 8 * 1152 && std::chrono::steady_clock::now() < until) {
        fed.Pass();
        Sleep(1);
    }
    ASSERT_GE(fed.decoded, 8u * 1152u);
    RzaDSDecoderFlush(RzaDSDecoderOf(object), 1);
    fed.next = 0;
    fed.decoded = fed.loud = 0;
    fed.last = false;
    until = std::chrono::steady_clock::now() + kBound;
    while (!fed.last && std::chrono::steady_clock::now() < until) {
        fed.Pass();
        Sleep(1);
    }
    EXPECT_TRUE(fed.Whole()) << "after the flush: " << fed.decoded << " samples, " << fed.loud << " loud";
    RzaObjectDestroy(object, nullptr, nullptr);
}

TEST_F(DSDecoderTest, AFlushFromAnotherThreadWaitsForThePassInProgress) {
    // A seek flushes the decoder on the player thread while the game
    // thread's pass feeds it. Here the flush comes while the pass gives its
    // used-up input packet back. Run inside the pass, the flush released
    // what the pass still held: the packet came back twice, and a media
    // sample the pass went on to deliver went home twice, so its allocator
    // was never freed.
    const RzaSampleFormat pcm = Pcm16(48000, 1);
    RzaObject *object = Open(pcm, pcm, 1024);
    ASSERT_NE(object, nullptr);
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    Producer producer(2, 1024);
    HANDLE inPass = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE flushed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD passThread = GetCurrentThreadId();
    std::atomic<bool> held{false};
    producer.onReturn = [&] {
        if (GetCurrentThreadId() != passThread || held.exchange(true)) return;
        SetEvent(inPass);
        // Time for a flush that does not wait for the pass to end.
        WaitForSingleObject(flushed, 200);
    };
    RzaNodeConnect(&producer.node, Producer::Pull, &producer, &d->node);
    RzaNodeSetRequestedState(&d->node, RZA_REQUEST_PLAY);
    auto flush = std::async(std::launch::async, [&] {
        if (WaitForSingleObject(inPass, 10000) != WAIT_OBJECT_0) return false;
        RzaDSDecoderFlush(d, 1);
        SetEvent(flushed);
        return true;
    });
    RzaDSDecoderPump(object);
    EXPECT_TRUE(flush.get()) << "the pass gave no packet back";
    for (size_t i = 0; i < producer.returnsOf.size(); ++i) EXPECT_EQ(producer.returnsOf[i], 1) << "packet " << i;
    EXPECT_EQ(d->fill.kind, RZA_CURSOR_EMPTY);
    EXPECT_EQ(d->in.kind, RZA_CURSOR_EMPTY);
    CloseHandle(inPass);
    CloseHandle(flushed);
    RzaObjectDestroy(object, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 0u);
}

TEST_F(DSDecoderTest, AnOpenWhoseAllocationFailsFailsWholeAndLeavesNothing) {
    // Each allocation of an open fails in turn, those made inside Wine's
    // graph while it connects the chain among them (the enumerators and
    // allocators of our filters): the open fails, the graph is let go, and
    // every block comes back; with none failing it opens.
    const RzaSampleFormat pcm = Pcm16(48000, 1);
    const RzaSampleFormat mp3 = Mp3Fed::Format();
    const struct {
        const char *what;
        RzaSampleFormat in;
        RzUInt32 buffer;
    } cases[] = {{"PCM", pcm, 1024},
                 {"MP3", mp3, Mp3Fed::kPacketFrames * samplestreams::kMp3FrameBytes}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RzaObject *object = nullptr;
        const int failures = rzatest::SweepAllocationFailures(
            [&] {
                object = Open(c.in, pcm, c.buffer);
                return object != nullptr;
            },
            [&] { RzaObjectDestroy(object, nullptr, nullptr); });
        EXPECT_GT(failures, 0);
        EXPECT_EQ(RzaDSGraphOpenCount(), 0u);
    }
}

// Stands in for the input pin downstream of a source: Receive waits on a
// gate, as a system decoder may wait inside it.
struct GateInput : IMemInputPin {
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> received{0};
    ~GateInput() { CloseHandle(gate); }
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetAllocator(IMemAllocator **) override { return E_NOTIMPL; }
    STDMETHODIMP NotifyAllocator(IMemAllocator *, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample *) override {
        ++received;
        WaitForSingleObject(gate, INFINITE);
        return S_OK;
    }
    STDMETHODIMP ReceiveMultiple(IMediaSample **, long, long *) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }
};

TEST_F(DSDecoderTest, APassNeverWaitsForABusySourceThread) {
    // The source's allocator hands out more buffers than its ring holds (as a
    // system decoder's may) while the thread is stuck delivering: the ring
    // fills, and the pass must end instead of waiting for the thread.
    const RzaSampleFormat pcm = Pcm16(48000, 1);
    RzaObject *object = Open(pcm, pcm, 1024);
    ASSERT_NE(object, nullptr);
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    IMemAllocator *allocator = d->source->pin.allocator;
    ALLOCATOR_PROPERTIES p = {}, actual;
    allocator->GetProperties(&p);
    allocator->Decommit();
    p.cBuffers = 8;
    ASSERT_EQ(allocator->SetProperties(&p, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    GateInput gate;
    IMemInputPin *renderer = d->source->pin.peerInput;
    d->source->pin.peerInput = &gate;
    Producer producer(8, 1024);
    RzaNodeConnect(&producer.node, Producer::Pull, &producer, &d->node);
    RzaNodeSetRequestedState(&d->node, RZA_REQUEST_PLAY);
    auto pass = std::async(std::launch::async, [&] { RzaDSDecoderPump(object); });
    const bool ended = pass.wait_for(kBound) == std::future_status::ready;
    // The thread may take its first sample only after the pass has ended.
    auto until = std::chrono::steady_clock::now() + kBound;
    while (gate.received == 0 && std::chrono::steady_clock::now() < until) Sleep(1);
    d->source->pin.peerInput = renderer;
    SetEvent(gate.gate);
    EXPECT_TRUE(ended) << "the pass waits for the source thread";
    pass.wait();
    EXPECT_EQ(gate.received, 1);
    EXPECT_NE(d->fill.kind, RZA_CURSOR_EMPTY);  // the sample the ring refused stays for the next pass
    RzaObjectDestroy(object, nullptr, nullptr);
    EXPECT_EQ(RzaDSGraphOpenCount(), 0u);
}

// The pull transport of the source: a byte stream whose reads and length
// are those of one sub-stream of the stream node upstream (the sample
// writer's two pattern sub-streams; the second is 122 bytes long).
class DSSourcePullTest : public rzatest::LibraryTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        rzatest::LibraryTest::SetUp();
        ASSERT_TRUE(RzaFileThreadStart());
        ASSERT_TRUE(RzaDSWaveFormatHeapOpen());
    }
    void TearDown() override {
        if (constructed) RzaStreamDestruct(&stream);
        RzaDSWaveFormatHeapClose();
        RzaFileThreadStop();
        rztest::Files().files.clear();
        rzatest::LibraryTest::TearDown();
    }
    static void Notified(RzaSourceNode *, void *user) { ++*static_cast<std::atomic<int> *>(user); }
    void Construct() {
        rztest::Files().files["pull.rzs"] = samplestreams::StreamChunk(samplestreams::TwoPatternSubStreams());
        const RzaNodeNotify notify = {Notified, &notified};
        RzaStreamReaderParams params;
        RzaStreamReaderParamsInit(&params);
        params.source = "pull.rzs";
        params.sourceKind = RZA_STREAM_SOURCE_NAME;
        ASSERT_TRUE(RzaStreamConstruct(&stream, &params, 0, 0, &notify));
        constructed = true;
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (notified == 0 && std::chrono::steady_clock::now() < until) Sleep(1);
        ASSERT_EQ(RzaNodeGetState(&stream.node), RZA_NODE_STOPPED);
        RzaNodeConstruct(&consumer, 0, 0, nullptr);
        RzaStreamConnect(&stream, &consumer);
    }
    std::atomic<int> notified{0};
    RzaStream stream;
    RzaSourceNode consumer;
    bool constructed = false;
};

TEST_F(DSSourcePullTest, ReadsAndLengthComeFromTheUpstreamSubStream) {
    Construct();
    const RzaSampleFormat format = Pcm16(48000, 1);
    RzaDSSource *source = RzaDSSourceCreate(&format, 256, 4, &consumer.input, 1, nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->pin.transport, RZA_TRANSPORT_PULL);
    EXPECT_TRUE(source->type.majortype == MEDIATYPE_Stream);
    EXPECT_EQ(source->thread.handle, nullptr);  // nothing pushes
    IAsyncReader *reader = static_cast<IAsyncReader *>(&source->pin);
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 122);
    EXPECT_EQ(available, 122);
    BYTE buffer[60] = {};
    ASSERT_EQ(reader->SyncRead(20, 60, buffer), S_OK);
    for (int k = 0; k < 60; ++k) ASSERT_EQ(buffer[k], static_cast<BYTE>(3 * (20 + k) + 101)) << k;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(available, 62);
    // Past the end the read delivers what there is.
    std::memset(buffer, 0xEE, sizeof(buffer));
    ASSERT_EQ(reader->SyncRead(110, 20, buffer), S_OK);
    EXPECT_EQ(buffer[11], static_cast<BYTE>(3 * 121 + 101));
    EXPECT_EQ(buffer[12], 0xEE);
    // Every read gives its reference back, on the file thread just after it
    // woke the reader.
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (source->pin.references != 1 && std::chrono::steady_clock::now() < until) Sleep(1);
    EXPECT_EQ(source->pin.references, 1);
    EXPECT_EQ(source->Release(), 0u);
}

TEST_F(DSSourcePullTest, WithoutAStreamUpstreamAReadCannotStart) {
    Construct();
    const RzaSampleFormat format = Pcm16(48000, 1);
    RzaPullRecord other = consumer.input;
    other.pull = RzaDSDecoderPull;  // not a stream
    RzaDSSource *source = RzaDSSourceCreate(&format, 256, 4, &other, 0, nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    BYTE buffer[8];
    EXPECT_EQ(static_cast<IAsyncReader *>(&source->pin)->SyncRead(0, 8, buffer), E_OUTOFMEMORY);
    EXPECT_EQ(source->pin.references, 1);
    EXPECT_EQ(source->Release(), 0u);
}

}  // namespace

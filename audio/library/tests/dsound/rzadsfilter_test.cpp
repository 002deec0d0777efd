// The DirectShow filter framework: filter state and pins, enumerators, type
// matching and negotiation, connection with the allocator decision, the
// push delivery and the pull transport's reads.
#include <cstring>

// The fixture first: the COM headers define "interface" as a macro.
#include "../rzatestfixture.h"
#include "rzadsfilter.h"
#include "rzamemalloc.h"

#include <mmreg.h>
#include <uuids.h>

namespace {

// Builds a 16-bit PCM format whose derived fields agree with each other. Pcm(2, 48000) gives 4
// bytes per block and 192000 bytes per second. The zero initialisation leaves cbSize at 0, so no
// extra format bytes are announced.
WAVEFORMATEX Pcm(WORD channels, DWORD rate) {
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = channels;
    wf.nSamplesPerSec = rate;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = static_cast<WORD>(2 * channels);
    wf.nAvgBytesPerSec = wf.nBlockAlign * rate;
    return wf;
}

// Counts the Pause calls that reach the filter, including the one Run makes by itself, then
// forwards to the base so the state still changes.
struct CountingFilter : RzaBaseFilter {
    int pauses = 0;
    STDMETHODIMP Pause() override {
        ++pauses;
        return RzaBaseFilter::Pause();
    }
};

// An output pin that asks for {3, 256, 1, 0} and reads a counting pattern.
struct TestOutputPin : RzaOutputPin {
    int reads = 0;
    // Overwrites whatever properties the caller passed in. The 3 buffers of 256 bytes show up
    // again in the allocator checks of the push and the pull tests.
    RzBool DecideBuffers(IMemAllocator *, ALLOCATOR_PROPERTIES *p) override {
        *p = {3, 256, 1, 0};
        return 1;
    }
    HRESULT Read(BYTE *buffer, LONGLONG position, LONG length) override {
        ++reads;
        LONG give = length > 100 ? 100 : length;  // a short read past 100 bytes
        // Each byte is the low 8 bits of its stream position, so a test can tell from the data
        // which offset was read: position 20 fills the buffer with 20, 21, 22 and so on.
        for (LONG i = 0; i < give; ++i) buffer[i] = static_cast<BYTE>(position + i);
        // The request completes inside Read with the count really delivered, not the count asked
        // for. That is why the tests can wait with a timeout of 0 and still see the short read.
        RzaReadRequestComplete(this, give);
        return S_OK;
    }
};

class FilterTest : public rzatest::AudioTest {
protected:
    // Builds a source with one pull output pin and a sink with one input pin, both listing the
    // same mono 48000 Hz type, so they can agree on a format. A filter is initialised before its
    // pins because the pin takes a pointer to it.
    void SetUp() override {
        rzatest::AudioTest::SetUp();
        wf = Pcm(1, 48000);
        RzaDSMediaTypeFromWaveFormat(&pcm, &wf);
        RzaBaseFilterInit(&source, 0, &kSourceId, L"Source");
        ASSERT_TRUE(RzaBasePinInit(&out, 0, &source, PINDIR_OUTPUT, L"Output"));
        ASSERT_TRUE(RzaOutputPinInit(&out, RZA_TRANSPORT_PULL));
        RzaBasePinAddMediaType(&out, &pcm);
        // No class ID here, in contrast to the source; the GetClassID checks depend on that
        // difference.
        RzaBaseFilterInit(&sink, 0, nullptr, L"Sink");
        ASSERT_TRUE(RzaBasePinInit(&in, 0, &sink, PINDIR_INPUT, L"Input"));
        RzaInputPinInit(&in);
        RzaBasePinAddMediaType(&in, &pcm);
    }
    void TearDown() override {
        // Expecting 0 from the last Release is a leak check: a pin reference holds its filter, so
        // a pin that a test forgot to release leaves the count above 0.
        if (source.references != 0) {
            EXPECT_EQ(source.Release(), 0u);
        }
        if (sink.references != 0) {
            EXPECT_EQ(sink.Release(), 0u);
        }
        rzatest::AudioTest::TearDown();
    }
    static constexpr CLSID kSourceId = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    WAVEFORMATEX wf;
    AM_MEDIA_TYPE pcm;
    CountingFilter source, sink;
    TestOutputPin out;
    RzaInputPin in;
    // Not initialised by SetUp. A test that needs one of these initialises it itself, so the sink
    // starts out with just the pin "in".
    RzaInputPin more[2], open;  // further pins of the sink
    RzaOutputPin second;
};

TEST_F(FilterTest, RunOnAStoppedFilterPausesFirstAndStatesAnswerAtOnce) {
    // Starts at a value other than the expected one, so the check proves that GetState wrote the
    // state.
    FILTER_STATE state = State_Paused;
    EXPECT_EQ(source.GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(source.Run(42), S_OK);
    EXPECT_EQ(source.pauses, 1);
    EXPECT_EQ(source.GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(source.startTime, 42);
    EXPECT_EQ(source.Run(43), S_OK);  // running: no second pause
    EXPECT_EQ(source.pauses, 1);
    source.Stop();
    CLSID id = {};
    EXPECT_EQ(source.GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, kSourceId));
    // The sink was initialised with a null class ID, so it has none to report.
    EXPECT_EQ(sink.GetClassID(&id), E_FAIL);
}

TEST_F(FilterTest, FindPinByIdAndVendorText) {
    IPin *pin = nullptr;
    EXPECT_EQ(source.FindPin(L"Nothing", &pin), RZA_VFW_E_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    ASSERT_EQ(source.FindPin(L"Output", &pin), S_OK);
    // The pin also implements IAsyncReader, so the cast picks the IPin base whose address is
    // compared.
    EXPECT_EQ(pin, static_cast<IPin *>(&out));
    EXPECT_EQ(source.references, 2);  // a pin reference holds its filter
    pin->Release();
    EXPECT_EQ(source.references, 1);
    LPWSTR vendor = nullptr;
    ASSERT_EQ(source.QueryVendorInfo(&vendor), S_OK);
    EXPECT_EQ(wcscmp(vendor, L"Roduz Software"), 0);
    // The vendor string belongs to the caller and comes from the COM task allocator.
    CoTaskMemFree(vendor);
    IPin *found = RzaFilterFindPin(&source, PINDIR_OUTPUT, 0);
    EXPECT_EQ(found, static_cast<IPin *>(&out));
    if (found != nullptr) found->Release();
    // The index counts from 0 among the pins of one direction. The source has a single output pin,
    // so an input pin at 0 and an output pin at 1 both give null.
    EXPECT_EQ(RzaFilterFindPin(&source, PINDIR_INPUT, 0), nullptr);
    EXPECT_EQ(RzaFilterFindPin(&source, PINDIR_OUTPUT, 1), nullptr);
}

TEST_F(FilterTest, EnumeratorsStopAtTheEnd) {
    // Three pins on the sink filter: Next and Skip past the end.
    for (RzaInputPin &pin : more) {
        ASSERT_TRUE(RzaBasePinInit(&pin, 0, &sink, PINDIR_INPUT, L"More"));
        RzaInputPinInit(&pin);
    }
    IEnumPins *pins = nullptr;
    ASSERT_EQ(sink.EnumPins(&pins), S_OK);
    struct Case { int op; ULONG n; HRESULT hr; ULONG fetched; };  // op 0 Next, 1 Skip, 2 Reset
    // The rows share one enumerator, so their order matters. With three pins, Next(2) moves to 2,
    // the second Next(2) finds one pin left, and the third call finds none. After a Reset, Skip(4)
    // fails but still ends past the last pin, which the final Next shows by fetching 0.
    const Case cases[] = {{0, 2, S_OK, 2}, {0, 2, S_FALSE, 1}, {0, 1, S_FALSE, 0}, {2, 0, S_OK, 0},
                          {1, 2, S_OK, 0}, {0, 5, S_FALSE, 1}, {2, 0, S_OK, 0},    {1, 4, S_FALSE, 0},
                          {0, 1, S_FALSE, 0}};
    int row = 0;
    for (const Case &c : cases) {
        ++row;
        if (c.op == 2) {
            EXPECT_EQ(pins->Reset(), S_OK);
            continue;
        }
        if (c.op == 1) {
            EXPECT_EQ(pins->Skip(c.n), c.hr) << row;
            continue;
        }
        IPin *got[5] = {};
        // A value Next cannot return here, so a fetched count of 0 must have been written by the
        // call.
        ULONG fetched = 99;
        EXPECT_EQ(pins->Next(c.n, got, &fetched), c.hr) << row;
        EXPECT_EQ(fetched, c.fetched) << row;
        for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
    }
    IEnumPins *clone = nullptr;
    ASSERT_EQ(pins->Clone(&clone), S_OK);
    clone->Release();
    pins->Release();

    IEnumMediaTypes *types = nullptr;
    ASSERT_EQ(out.EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE *got[2] = {};
    ULONG fetched = 0;
    // The pin lists one type, so asking for two returns S_FALSE with that one filled in.
    EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(std::memcmp(got[0]->pbFormat, &wf, sizeof(wf)), 0);
    EXPECT_NE(got[0]->pbFormat, reinterpret_cast<BYTE *>(&wf));  // a copy
    RzaDSMediaTypeFree(got[0]);
    EXPECT_EQ(types->Skip(1), S_FALSE);
    types->Release();
    // Back to the starting counts: neither the enumerators nor the pins handed out kept a
    // reference.
    EXPECT_EQ(out.references, 1);
    EXPECT_EQ(source.references, 1);
}

TEST_F(FilterTest, WithoutMemoryEnumPinsStillHandsOutOneWorkingEnumerator) {
    // Wine's graph walks what EnumPins gave without looking at the result:
    // with every allocation failing, the filter's spare enumerator walks its
    // pins; a second one while it is out fails with no enumerator, and once
    // it is back the spare serves again.
    rztest::Allocator().failAt = rztest::Allocator().totalCalls;
    // Combined with failAt set to the calls made so far, this makes the failure last for all later
    // allocations instead of hitting one.
    rztest::Allocator().failAll = true;
    IEnumPins *pins = nullptr;
    ASSERT_EQ(source.EnumPins(&pins), S_OK);
    ASSERT_NE(pins, nullptr);
    // A non-null start value, so the null check proves that the failed call cleared the pointer.
    // This local hides the fixture's pin of the same name.
    IEnumPins *second = reinterpret_cast<IEnumPins *>(1);
    EXPECT_EQ(source.EnumPins(&second), E_OUTOFMEMORY);
    EXPECT_EQ(second, nullptr);
    IPin *pin = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(1, &pin, &fetched), S_OK);
    EXPECT_EQ(pin, static_cast<IPin *>(&out));
    pin->Release();
    pins->Release();
    // Works only because the Release above gave the spare back.
    ASSERT_EQ(source.EnumPins(&pins), S_OK);
    pins->Release();
    // The pin's type enumerator can be had without memory as well.
    IEnumMediaTypes *types = nullptr;
    ASSERT_EQ(out.EnumMediaTypes(&types), S_OK);
    types->Release();
    rztest::Allocator().failAt = -1;
    rztest::Allocator().failAll = false;
    EXPECT_EQ(out.references, 1);
    EXPECT_EQ(source.references, 1);
}

TEST_F(FilterTest, TypeMatch) {
    WAVEFORMATEX stereo = Pcm(2, 48000);
    AM_MEDIA_TYPE other;
    RzaDSMediaTypeFromWaveFormat(&other, &stereo);
    // GUID_NULL in the offered major type or subtype matches anything. The format block counts
    // only when a format type is named: the stereo block is refused in row 2 but passes in row 4,
    // where the format type is GUID_NULL.
    struct Case { GUID major, sub, format; bool otherFormat; HRESULT hr; };
    const Case cases[] = {
        {MEDIATYPE_Audio, pcm.subtype, FORMAT_WaveFormatEx, false, S_OK},
        {MEDIATYPE_Audio, pcm.subtype, FORMAT_WaveFormatEx, true, S_FALSE},  // another format block
        {GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, false, S_OK},
        {GUID_NULL, GUID_NULL, GUID_NULL, true, S_OK},  // no format type: the block is not compared
        {GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, true, S_FALSE},
        {MEDIATYPE_Video, GUID_NULL, GUID_NULL, false, S_FALSE},
        {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, GUID_NULL, false, S_FALSE},
        {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx, false, S_FALSE},
    };
    int row = 0;
    for (const Case &c : cases) {
        ++row;
        // A shallow copy: the format block is still shared with the fixture's type or the local
        // one, so it must not be freed through this copy.
        AM_MEDIA_TYPE offered = c.otherFormat ? other : pcm;
        offered.majortype = c.major;
        offered.subtype = c.sub;
        offered.formattype = c.format;
        EXPECT_EQ(in.QueryAccept(&offered), c.hr) << row;
    }
    // A pin without types of its own accepts everything.
    ASSERT_TRUE(RzaBasePinInit(&open, 0, &sink, PINDIR_INPUT, L"Open"));
    RzaInputPinInit(&open);
    EXPECT_EQ(open.QueryAccept(&other), S_OK);
}

TEST_F(FilterTest, ConnectRefusalsLeaveThePinsUnconnected) {
    ASSERT_TRUE(RzaBasePinInit(&second, 0, &sink, PINDIR_OUTPUT, L"Out2"));
    ASSERT_TRUE(RzaOutputPinInit(&second, RZA_TRANSPORT_PUSH));
    // Both pins are outputs, and the refusal is reported as a type that was not accepted.
    EXPECT_EQ(out.Connect(&second, nullptr), RZA_VFW_E_TYPE_NOT_ACCEPTED);
    IPin *peer = reinterpret_cast<IPin *>(1);
    EXPECT_EQ(out.ConnectedTo(&peer), RZA_VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(out.Disconnect(), S_FALSE);
    WAVEFORMATEX stereo = Pcm(2, 48000);
    AM_MEDIA_TYPE other;
    RzaDSMediaTypeFromWaveFormat(&other, &stereo);
    // Naming a type does not bypass the check: the sink's pin lists mono, the offer is stereo.
    EXPECT_EQ(out.Connect(&in, &other), RZA_VFW_E_TYPE_NOT_ACCEPTED);
    // Pausing one of the two filters is enough to block the connection.
    source.Pause();
    EXPECT_EQ(out.Connect(&in, nullptr), RZA_VFW_E_NOT_STOPPED);
    source.Stop();
    AM_MEDIA_TYPE type;
    EXPECT_EQ(in.ConnectionMediaType(&type), RZA_VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out.EndOfStream(), E_UNEXPECTED);
    // Both base interfaces have a BeginFlush, and the cast selects which one is asked. The output
    // pin rejects the IPin call, while the reader interface answers S_FALSE.
    EXPECT_EQ(static_cast<IPin *>(&out)->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(static_cast<IAsyncReader *>(&out)->BeginFlush(), S_FALSE);
}

TEST_F(FilterTest, ConnectionDecidesTheAllocatorAndDelivers) {
    // A null type leaves the choice to the types the two pins list.
    ASSERT_EQ(out.Connect(&in, nullptr), S_OK);
    IPin *peer = nullptr;
    ASSERT_EQ(in.ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer, static_cast<IPin *>(&out));
    peer->Release();
    EXPECT_EQ(out.Connect(&in, nullptr), RZA_VFW_E_ALREADY_CONNECTED);
    // The input pin's own allocator, sized by the output pin and committed.
    ASSERT_NE(out.allocator, nullptr);
    EXPECT_EQ(out.allocator, in.allocator);
    EXPECT_EQ(in.notified, in.allocator);
    ALLOCATOR_PROPERTIES p = {};
    out.allocator->GetProperties(&p);
    EXPECT_EQ(p.cBuffers, 3);
    EXPECT_EQ(p.cbBuffer, 256);
    AM_MEDIA_TYPE type;
    ASSERT_EQ(in.ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(std::memcmp(type.pbFormat, &wf, sizeof(wf)), 0);
    // The structure itself is on the stack, so only its copied format block is freed.
    CoTaskMemFree(type.pbFormat);

    IMediaSample *sample = nullptr;
    ASSERT_EQ(out.allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    sample->SetActualDataLength(100);
    REFERENCE_TIME start = 10, stop = 20;
    sample->SetTime(&start, &stop);
    EXPECT_EQ(RzaOutputPinDeliver(&out, sample), RZA_VFW_E_WRONG_STATE);  // sink stopped
    sink.Run(0);
    ASSERT_EQ(RzaOutputPinDeliver(&out, sample), S_OK);
    EXPECT_EQ(in.lastProperties.lActual, 100);
    EXPECT_EQ(in.lastProperties.tStart, 10);
    EXPECT_TRUE(in.lastProperties.dwSampleFlags & AM_SAMPLE_TIMEVALID);
    in.BeginFlush();
    // The sink is still running, so this refusal comes from the flush alone. It is S_FALSE and not
    // an error code.
    EXPECT_EQ(RzaOutputPinDeliver(&out, sample), S_FALSE);
    in.EndFlush();
    sample->Release();
    // The running sink blocks the disconnect, so it has to be stopped first. Each pin then drops
    // its own side of the connection.
    EXPECT_EQ(in.Disconnect(), RZA_VFW_E_NOT_STOPPED);
    sink.Stop();
    EXPECT_EQ(in.Disconnect(), S_OK);
    EXPECT_EQ(out.Disconnect(), S_OK);
    EXPECT_EQ(out.peerInput, nullptr);
    EXPECT_EQ(out.allocator, nullptr);
}

TEST_F(FilterTest, PullReadsAndTheLastPosition) {
    out.totalLength = 1000;
    BYTE buffer[200] = {};
    // The position lies far past the 1000 bytes, so the call answers S_FALSE without ever reaching
    // Read.
    EXPECT_EQ(out.SyncRead(0xFFFFFFFFll, 10, buffer), S_FALSE);
    EXPECT_EQ(out.reads, 0);
    EXPECT_EQ(out.SyncRead(5, 10, buffer), S_OK);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[9], 14);
    LONGLONG total = 0, available = 0;
    out.Length(&total, &available);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 990);

    RzaMemAllocator *allocator = RzaMemAllocatorCreate();
    ASSERT_NE(allocator, nullptr);
    ALLOCATOR_PROPERTIES p = {}, actual = {};
    IMemAllocator *chosen = nullptr;
    // The pin takes the offered allocator and fills the zeroed properties with its own request.
    // The chosen pointer carries its own reference, hence the two releases at the end.
    ASSERT_EQ(out.RequestAllocator(allocator, &p, &chosen), S_OK);
    EXPECT_EQ(chosen, static_cast<IMemAllocator *>(allocator));
    EXPECT_EQ(p.cbBuffer, 256);
    ASSERT_EQ(chosen->SetProperties(&p, &actual), S_OK);
    ASSERT_EQ(chosen->Commit(), S_OK);
    IMediaSample *sample = nullptr;
    ASSERT_EQ(chosen->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    struct Case { LONGLONG from; LONG length; HRESULT hr; };
    const Case cases[] = {{20, 50, S_OK}, {0, 200, S_FALSE}};  // 200 bytes asked, 100 delivered
    for (const Case &c : cases) {
        // Sample times carry byte positions, at 10000000 units per byte. The first row runs from
        // 200000000 to 700000000, which is 50 bytes from position 20.
        REFERENCE_TIME start = c.from * 10000000, stop = (c.from + c.length) * 10000000;
        sample->SetTime(&start, &stop);
        // The 7 is the caller's own value, and WaitForNext hands it back with the sample.
        ASSERT_EQ(out.Request(sample, 7), S_OK);
        IMediaSample *done = nullptr;
        DWORD_PTR user = 0;
        EXPECT_EQ(out.WaitForNext(0, &done, &user), c.hr) << c.from;
        EXPECT_EQ(done, sample);
        EXPECT_EQ(user, 7u);
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        // Byte 1 is 21 in the first row and 1 in the second, so data left over from the earlier
        // read would be noticed.
        EXPECT_EQ(data[1], static_cast<BYTE>(c.from + 1));
    }
    IMediaSample *none = nullptr;
    DWORD_PTR user = 0;
    // Both requests have been collected, so a wait of 0 times out at once.
    EXPECT_EQ(out.WaitForNext(0, &none, &user), RZA_VFW_E_TIMEOUT);
    EXPECT_EQ(out.references, 1);  // every read gave its reference back
    sample->Release();
    chosen->Release();
    allocator->Release();
}

}  // namespace

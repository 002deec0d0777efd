// The memory allocator and its media samples.
#include <atomic>
#include <thread>

// The fixture first: the COM headers define "interface" as a macro.
#include "../rzatestfixture.h"
#include "rzamemalloc.h"

#include <mmreg.h>
#include <uuids.h>

namespace {

// Exercises an allocator that cuts one block of memory into equal media samples, and the media
// types that describe their contents. Sizes are set first, then Commit makes buffers available,
// GetBuffer lends them out and releasing a sample returns it. Decommit stops the lending at once,
// but the block stays until the last sample is back. Tests on one thread cover refusals, times and
// flags; others block or race threads against Decommit. The last tests build media types from
// sample formats and wave formats.
const HRESULT kTimeout = static_cast<HRESULT>(0x8004022E);

class MemAllocTest : public rzatest::AudioTest {
protected:
    void SetUp() override {
        rzatest::AudioTest::SetUp();
        allocator = RzaMemAllocatorCreate();
        ASSERT_NE(allocator, nullptr);
    }
    void TearDown() override {
        if (allocator != nullptr) {
            // Anything but 0 means that a test body left a reference to the allocator behind.
            EXPECT_EQ(allocator->Release(), 0u);
        }
        rzatest::AudioTest::TearDown();
    }
    // Sets the sizes before committing, since Commit refuses without them. A failed ASSERT in here
    // leaves only this helper, not the test that called it.
    void Commit(long count, long size, long align, long prefix) {
        ALLOCATOR_PROPERTIES request = {count, size, align, prefix}, actual = {};
        ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
        EXPECT_EQ(actual.cBuffers, count);
        EXPECT_EQ(actual.cbPrefix, prefix);
        ASSERT_EQ(allocator->Commit(), S_OK);
    }
    RzaMemAllocator *allocator = nullptr;
};

TEST_F(MemAllocTest, StrideCoversSizeAndPrefixAtTheAlignment) {
    struct Case { long size, align, prefix; RzUInt32 stride; };
    // The stride is size plus prefix, rounded up to a multiple of the alignment: 10 + 3 = 13
    // becomes 16 at alignment 4, while 9 + 3 = 12 stays. Alignments 0 and 1 both mean no rounding.
    const Case cases[] = {{1024, 1, 0, 1024}, {1000, 16, 8, 1008}, {10, 0, 0, 10}, {10, 4, 3, 16}, {9, 4, 3, 12}, {13, 4, 0, 16}};
    for (const Case &c : cases) {
        ALLOCATOR_PROPERTIES p = {1, c.size, c.align, c.prefix};
        EXPECT_EQ(RzaMemAllocatorStride(&p), c.stride) << c.size;
    }
}

TEST_F(MemAllocTest, FourBuffersThenATimeOutUntilOneComesBack) {
    Commit(4, 1024, 1, 0);
    IMediaSample *samples[4] = {};
    BYTE *pointers[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(allocator->GetBuffer(&samples[i], nullptr, nullptr, 0), S_OK);
        samples[i]->GetPointer(&pointers[i]);
        EXPECT_EQ(samples[i]->GetSize(), 1024);
        for (int j = 0; j < i; ++j) EXPECT_NE(pointers[i], pointers[j]);
    }
    EXPECT_EQ(pointers[1] - pointers[0], 1024);
    // A non-null start value shows that a failed GetBuffer clears the pointer. AM_GBF_NOWAIT is
    // essential here: with flags 0 the request would wait for a buffer that this same thread
    // holds.
    IMediaSample *fifth = reinterpret_cast<IMediaSample *>(1);
    EXPECT_EQ(allocator->GetBuffer(&fifth, nullptr, nullptr, AM_GBF_NOWAIT), kTimeout);
    EXPECT_EQ(fifth, nullptr);
    samples[2]->Release();
    REFERENCE_TIME start = 5, stop = 9;
    ASSERT_EQ(allocator->GetBuffer(&fifth, &start, &stop, AM_GBF_NOWAIT), S_OK);
    BYTE *again = nullptr;
    fifth->GetPointer(&again);
    // Only buffer 2 was free, so the new sample must have the same memory.
    EXPECT_EQ(again, pointers[2]);
    LONGLONG mediaStart = 0, mediaStop = 0;
    // The start and stop passed to GetBuffer come back as the sample's media time.
    EXPECT_EQ(fifth->GetMediaTime(&mediaStart, &mediaStop), S_OK);
    EXPECT_EQ(mediaStart, 5);
    EXPECT_EQ(mediaStop, 9);
    fifth->Release();
    for (int i : {0, 1, 3}) samples[i]->Release();
}

TEST_F(MemAllocTest, RefusalsChangeNothing) {
    IMediaSample *sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), static_cast<HRESULT>(0x80040211));
    EXPECT_EQ(allocator->Commit(), static_cast<HRESULT>(0x80040212));  // sizes not set
    Commit(2, 64, 1, 0);
    ALLOCATOR_PROPERTIES request = {8, 8, 1, 0}, actual = {};
    // Sizes are fixed while committed. The refused request for 8 buffers must leave the count at
    // 2.
    EXPECT_EQ(allocator->SetProperties(&request, &actual), static_cast<HRESULT>(0x8004020F));
    ALLOCATOR_PROPERTIES now = {};
    allocator->GetProperties(&now);
    EXPECT_EQ(now.cBuffers, 2);
    EXPECT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), static_cast<HRESULT>(0x80040211));
}

TEST_F(MemAllocTest, ABufferStillOutKeepsTheBlockUntilItReturns) {
    Commit(2, 100, 1, 0);
    IMediaSample *sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE *data = nullptr;
    sample->GetPointer(&data);
    // Succeeds with a sample still out, but only marks the allocator as decommitted; the block
    // cannot go while someone may write to it.
    EXPECT_EQ(allocator->Decommit(), S_OK);
    EXPECT_NE(allocator->block, nullptr);
    data[99] = 7;  // still the sample's
    // A new block cannot be set up while the old one is still lent out, so Commit refuses until
    // the sample returns.
    EXPECT_EQ(allocator->Commit(), static_cast<HRESULT>(0x80040210));
    sample->Release();
    // Returning the last sample is what frees the block after a Decommit.
    EXPECT_EQ(allocator->block, nullptr);
    EXPECT_EQ(allocator->Commit(), S_OK);
}

TEST_F(MemAllocTest, AWaitingRequestWokenByDecommitTimesOut) {
    Commit(1, 16, 1, 0);
    IMediaSample *held = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    std::atomic<HRESULT> answer{S_OK};
    // The only buffer is held by the test, so this request with flags 0 has to wait. The answer
    // starts as S_OK, so a timeout can only come from the call.
    std::thread waiter([&] {
        IMediaSample *sample = nullptr;
        answer = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    });
    while (InterlockedCompareExchange(&allocator->waiting, 0, 0) == 0) Sleep(1);
    // The loop above made sure that the waiter is already inside GetBuffer. Had Decommit come
    // first, the request would have failed as not committed instead of timing out.
    allocator->Decommit();
    waiter.join();
    EXPECT_EQ(answer.load(), kTimeout);
    held->Release();
    EXPECT_EQ(allocator->block, nullptr);
}

TEST_F(MemAllocTest, SampleFlagsLengthsAndTimes) {
    Commit(1, 256, 1, 0);
    IMediaSample *s = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(s->SetActualDataLength(256), S_OK);
    EXPECT_EQ(s->GetActualDataLength(), 256);
    EXPECT_EQ(s->SetActualDataLength(257), static_cast<HRESULT>(0x8004020D));
    REFERENCE_TIME start = 0, stop = 0;
    // A sample has no time until SetTime is called, and GetTime reports that as an error, not as
    // zeros.
    EXPECT_EQ(s->GetTime(&start, &stop), static_cast<HRESULT>(0x80040251));
    REFERENCE_TIME a = 100, b = 200;
    EXPECT_EQ(s->SetTime(&a, &b), S_OK);
    EXPECT_EQ(s->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(stop, 200);
    EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
    s->SetSyncPoint(TRUE);
    EXPECT_EQ(s->IsSyncPoint(), S_OK);
    EXPECT_EQ(s->IsDiscontinuity(), S_OK);  // a sync point marks data discontinuity too
    s->SetSyncPoint(FALSE);
    EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
    s->SetPreroll(TRUE);
    EXPECT_EQ(s->IsPreroll(), S_OK);

    AM_MEDIA_TYPE *type = reinterpret_cast<AM_MEDIA_TYPE *>(1);
    // With no type set the answer is S_FALSE, which still passes SUCCEEDED, so callers have to
    // look at the pointer, which is cleared.
    EXPECT_EQ(s->GetMediaType(&type), S_FALSE);
    EXPECT_EQ(type, nullptr);
    // 18 bytes, the size of a WAVEFORMATEX: little-endian tag 1, then 2 channels. Byte 2 is
    // checked below to show that the contents were copied.
    BYTE format[18] = {1, 0, 2, 0};
    AM_MEDIA_TYPE mine = {};
    mine.cbFormat = sizeof(format);
    mine.pbFormat = format;
    mine.lSampleSize = 4;
    EXPECT_EQ(s->SetMediaType(&mine), S_OK);
    EXPECT_EQ(s->SetMediaType(&mine), S_OK);  // the old copy is freed
    ASSERT_EQ(s->GetMediaType(&type), S_OK);
    EXPECT_EQ(type->lSampleSize, 4u);
    // The format block is copied, not shared, so the caller owns what GetMediaType returns and
    // frees it with RzaDSMediaTypeFree.
    EXPECT_NE(type->pbFormat, format);
    EXPECT_EQ(type->pbFormat[2], 2);
    RzaDSMediaTypeFree(type);

    IMediaSample2 *two = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&two)), S_OK);
    AM_SAMPLE2_PROPERTIES props = {};
    EXPECT_EQ(two->GetProperties(sizeof(props), reinterpret_cast<BYTE *>(&props)), S_OK);
    EXPECT_EQ(props.cbData, sizeof(AM_SAMPLE2_PROPERTIES));
    // Still 256: the refused length of 257 left the old one in place.
    EXPECT_EQ(props.lActual, 256);
    two->Release();
    s->Release();
}

TEST_F(MemAllocTest, TwoThreadsTakeAndReturnBuffersWhileTheAllocatorIsDecommitted) {
    // Three buffers for two workers that hold one each at most, so a committed allocator always
    // has one to give.
    Commit(3, 64, 8, 0);
    std::atomic<bool> done{false};
    std::atomic<int> served{0};
    auto worker = [&] {
        while (!done) {
            IMediaSample *s = nullptr;
            // Mixes waiting and non-waiting requests. Both threads change the counter, so the
            // pattern is not exact and need not be.
            HRESULT hr = allocator->GetBuffer(&s, nullptr, nullptr, served % 2 ? AM_GBF_NOWAIT : 0);
            if (hr == S_OK) {
                BYTE *p = nullptr;
                s->GetPointer(&p);
                // Touches the memory, so a block freed while a sample is out would be written to
                // after its release.
                p[0] = 1;
                ++served;
                s->Release();
            } else {
                Sleep(0);
            }
        }
    };
    std::thread a(worker), b(worker);
    // Until both threads have been served a while (counts, not times).
    for (int round = 0; round < 100000 && (round < 300 || served < 200); ++round) {
        allocator->Decommit();
        Sleep(0);
        allocator->Commit();  // may find buffers still out
        Sleep(0);
    }
    done = true;
    // Wakes a worker that may be waiting in GetBuffer; without it join could hang. Nobody commits
    // again, so once both workers have returned their samples the block has to be gone.
    allocator->Decommit();
    a.join();
    b.join();
    EXPECT_GT(served.load(), 0);
    EXPECT_EQ(allocator->block, nullptr);
}

}  // namespace

namespace {

// Media types of the library's pins: PCM formats with their WAVEFORMATEX
// from the wave-format heap.
TEST_F(MemAllocTest, PcmFormatsBecomeAudioMediaTypesWithAnEighteenByteWaveFormat) {
    // The format block comes from this heap, so it is opened before the first type is built and
    // closed only after the type has been cleared.
    ASSERT_TRUE(RzaDSWaveFormatHeapOpen());
    RzaSampleFormat f{};
    f.dataType = &rzaDATATYPE_PCM;
    f.rate = 22050;
    f.bits = 16;
    f.channels = 2;
    AM_MEDIA_TYPE type;
    ASSERT_TRUE(RzaDSMediaTypeFromFormat(&type, &f));
    EXPECT_TRUE(IsEqualGUID(type.majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_PCM));
    EXPECT_TRUE(IsEqualGUID(type.formattype, FORMAT_WaveFormatEx));
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.lSampleSize, 4u);
    ASSERT_EQ(type.cbFormat, 18u);
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat);
    EXPECT_EQ(wf->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wf->nChannels, 2);
    EXPECT_EQ(wf->nSamplesPerSec, 22050u);
    // 22050 frames a second times 4 bytes a frame, which is 2 channels of 2 bytes.
    EXPECT_EQ(wf->nAvgBytesPerSec, 88200u);
    EXPECT_EQ(wf->nBlockAlign, 4);
    EXPECT_EQ(wf->wBitsPerSample, 16);
    EXPECT_EQ(wf->cbSize, 0);
    RzaDSMediaTypeClear(&type);
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(type.pbFormat, nullptr);

    f.dataType = &rzaDATATYPE_IMAADPCM;
    EXPECT_FALSE(RzaDSMediaTypeFromFormat(&type, &f));
    RzaDSWaveFormatHeapClose();
}

TEST_F(MemAllocTest, SubtypesComeFromTheTagOrTheExtensibleSubFormat) {
    // The tag becomes the first field of a GUID whose other fields are fixed, so 0x55 differs from
    // the PCM subtype in that field alone.
    const GUID mp3 = RzaDSSubtypeFromTag(0x55);
    const GUID expected = {0x55, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_TRUE(IsEqualGUID(mp3, expected));
    EXPECT_TRUE(IsEqualGUID(RzaDSSubtypeFromTag(WAVE_FORMAT_PCM), MEDIASUBTYPE_PCM));
    WAVEFORMATEXTENSIBLE ext = {};
    ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // 22 extra bytes after the 18 of WAVEFORMATEX give the format size of 40 expected below.
    ext.Format.cbSize = 22;
    ext.Format.nBlockAlign = 8;
    ext.SubFormat = MEDIASUBTYPE_IEEE_FLOAT;
    AM_MEDIA_TYPE type;
    RzaDSMediaTypeFromWaveFormat(&type, &ext.Format);
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_IEEE_FLOAT));
    EXPECT_EQ(type.cbFormat, 40u);
    EXPECT_EQ(type.lSampleSize, 8u);
    // No copy is made here: the type points at the caller's structure, which must outlive it and
    // is not the type's to free.
    EXPECT_EQ(type.pbFormat, reinterpret_cast<BYTE *>(&ext));
}

}  // namespace

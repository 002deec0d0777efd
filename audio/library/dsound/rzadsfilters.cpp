/*
 * Feeds media samples into a DirectShow graph and collects what the graph produces. The source
 * filter either pushes samples from its own thread or, given an upstream record, serves byte reads
 * from a stream reader; the renderer filter stores what arrives until a caller takes it. In push
 * mode a caller gets an empty sample, fills it and delivers it to a ring, and the source thread
 * passes it downstream. Both filters hold samples in the same kind of ring, which keeps one
 * reference per stored sample. A source must be connected, so that its pin has an allocator,
 * before empty samples can be had.
 */
#include "rzadsfilters.h"

#include <cstring>
#include <new>

#include "rzamemalloc.h"
#include "rzamemory.h"
#include "rzastreamnode.h"

static const RzMemoryHint kRingHint = 0x30800;
static const CLSID kSourceClassId = {0x89A499D6, 0x99A4, 0x49C9, {0x8A, 0x38, 0x92, 0xE9, 0x4C, 0xD2, 0x31, 0x15}};
static const CLSID kRendererClassId = {0x5455AFF9, 0x33D7, 0x487F, {0xB2, 0xD5, 0xFC, 0x3C, 0xC9, 0x14, 0x1E, 0x37}};

// --- sample ring -------------------------------------------------------------------

RzaDSSampleRing *RzaDSSampleRingCreate(RzaDSSampleRing *ring, IMediaSample **slots, RzUInt32 capacity) {
    // A null slot means empty, so the ring needs no separate count: it is full when the slot at
    // write is taken and empty when the slot at read is null. Slots passed in stay the caller's
    // memory; allocated ones are marked so that destroying the ring frees them.
    ring->write = ring->read = 0;
    ring->capacity = capacity;
    ring->flags = 0;
    ring->lock = nullptr;
    ring->slots = slots;
    if (slots == nullptr) {
        // At least one slot is requested even for capacity 0, where Put stores nothing and Get
        // finds nothing.
        ring->slots = static_cast<IMediaSample **>(RzaAlloc(sizeof(IMediaSample *) * (capacity ? capacity : 1), kRingHint));
        if (ring->slots == nullptr) return nullptr;
        ring->flags |= RZA_RING_OWNS_SLOTS;
    }
    // A semaphore with a single count, free at the start, serves as the mutex around the slots and
    // both indices.
    if (RzaSemaphoreCreate(&ring->lock, 1, 1) == nullptr) {
        if (ring->flags & RZA_RING_OWNS_SLOTS) RzEngineFree(ring->slots);
        ring->slots = nullptr;
        return nullptr;
    }
    for (RzUInt32 i = 0; i < capacity; ++i) ring->slots[i] = nullptr;
    return ring;
}

// Stores the sample with a reference of the ring's own, so the caller still holds its own. Returns
// 0 without waiting when the ring is full.
RzBool RzaDSSampleRingPut(RzaDSSampleRing *ring, IMediaSample *sample) {
    RzaSemaphoreWait(ring->lock);
    RzBool stored = 0;
    if (ring->capacity > 0 && ring->slots[ring->write] == nullptr) {
        sample->AddRef();
        ring->slots[ring->write] = sample;
        // The index wraps: with capacity 3, a store in slot 2 moves write to (2 + 1) % 3 = 0.
        ring->write = (ring->write + 1) % ring->capacity;
        stored = 1;
    }
    RzaSemaphoreRelease(ring->lock);
    return stored;
}

// Hands the oldest sample over together with the ring's reference, which the caller must release.
// Null when the ring is empty.
IMediaSample *RzaDSSampleRingGet(RzaDSSampleRing *ring) {
    RzaSemaphoreWait(ring->lock);
    IMediaSample *sample = nullptr;
    if (ring->capacity > 0 && ring->slots[ring->read] != nullptr) {
        sample = ring->slots[ring->read];
        ring->slots[ring->read] = nullptr;
        ring->read = (ring->read + 1) % ring->capacity;
    }
    RzaSemaphoreRelease(ring->lock);
    return sample;
}

void RzaDSSampleRingFlush(RzaDSSampleRing *ring) {
    while (IMediaSample *sample = RzaDSSampleRingGet(ring)) sample->Release();
}

// Tells only whether a sample is waiting, 1 or 0, not how many there are.
RzBool RzaDSSampleRingCount(RzaDSSampleRing *ring) {
    RzaSemaphoreWait(ring->lock);
    RzBool any = ring->capacity > 0 && ring->slots[ring->read] != nullptr;
    RzaSemaphoreRelease(ring->lock);
    return any;
}

void RzaDSSampleRingDestroy(RzaDSSampleRing *ring) {
    // The lock doubles as the mark of a live ring, so destroying a zeroed or already destroyed
    // ring does nothing.
    if (ring->lock == nullptr) return;
    RzaDSSampleRingFlush(ring);
    RzaSemaphoreClose(ring->lock);
    ring->lock = nullptr;
    if (ring->flags & RZA_RING_OWNS_SLOTS) RzEngineFree(ring->slots);
    ring->slots = nullptr;
    ring->capacity = 0;
}

// --- source ------------------------------------------------------------------------

RzBool RzaDSSourcePin::DecideBuffers(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *properties) {
    // Starts from what the allocator reports and fills in only the fields it left at zero. An
    // allocator reporting 4 buffers of size 0 keeps its 4 buffers and takes the source's
    // bufferSize.
    if (FAILED(allocator->GetProperties(properties))) return 0;
    if (properties->cbBuffer == 0) properties->cbBuffer = static_cast<long>(source->bufferSize);
    if (properties->cBuffers == 0) properties->cBuffers = static_cast<long>(source->bufferCount);
    if (properties->cbAlign == 0) properties->cbAlign = 1;
    return 1;
}

// A direct read of the pull transport ended (on the file thread).
static void SourceReadDone(RzaStreamDirectRead *request, RzUInt32, RzUInt32 bytes) {
    RzaDSSource *source = static_cast<RzaDSSource *>(request->user);
    RzaReadRequestComplete(&source->pin, static_cast<LONG>(bytes));
}

HRESULT RzaDSSourcePin::Read(BYTE *buffer, LONGLONG position, LONG length) {
    // The request carries 32-bit positions, so a position of 0xFFFFFFFF still passes and the next
    // one is refused.
    RzaStreamReader *reader = RzaStreamReaderOfPull(source->upstream);
    if (reader == nullptr || position < 0 || position > 0xFFFFFFFFll || length < 0) return E_OUTOFMEMORY;
    // The request record lives in the source rather than on the stack because the read ends later,
    // in SourceReadDone. There is one record, so only one read can be under way at a time.
    RzaStreamDirectRead &read = source->read;
    read = RzaStreamDirectRead{};
    read.reader = reader;
    read.segment = reader->activeSegment;
    read.subStream = source->subStream;
    read.position = static_cast<RzUInt32>(position);
    read.count = static_cast<RzUInt32>(length);
    read.buffer = buffer;
    read.callback = SourceReadDone;
    read.user = source;
    return RzaStreamReaderDirectRead(&read) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RzaDSSourcePin::Length(LONGLONG *total, LONGLONG *available) {
    // The total is the sub-stream's length in the segment being read.
    const RzaStreamReader *reader = RzaStreamReaderOfPull(source->upstream);
    // Without a header or a matching sub-stream, totalLength keeps its earlier value and the base
    // answers with that.
    if (reader != nullptr && reader->header != nullptr && source->subStream < reader->header->subStreamCount) {
        const RzaStreamHeader *h = reader->header;
        totalLength = RzaStreamSegmentLength(h, &h->segments[reader->activeSegment], source->subStream);
    }
    return RzaOutputPin::Length(total, available);
}

// The end mark is readable only through IMediaSample2; a sample without that interface, or whose
// properties cannot be read, counts as not the last.
static bool SampleEndsStream(IMediaSample *sample) {
    IMediaSample2 *sample2 = nullptr;
    AM_SAMPLE2_PROPERTIES p = {};
    if (FAILED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&sample2)))) return false;
    const bool ends = SUCCEEDED(sample2->GetProperties(sizeof(p), reinterpret_cast<BYTE *>(&p))) &&
                      (p.dwSampleFlags & 0x200u) != 0;  // AM_SAMPLE_ENDOFSTREAM
    sample2->Release();
    return ends;
}

static RzUInt32 SourceThread(void *argument) {
    RzaDSSource *source = static_cast<RzaDSSource *>(argument);
    for (;;) {
        // RzaDSSourceDeliver adds one count per stored sample, and LastRelease adds one to wake
        // the thread for its exit.
        RzaSemaphoreWait(source->queue);
        // Checked after the wait and before the ring, so a stop leaves queued samples where they
        // are; LastRelease releases them with the ring.
        if (!source->run.load()) break;
        IMediaSample *sample = RzaDSSampleRingGet(&source->ring);
        if (sample == nullptr) continue;
        // The graph's decoding runs inside this call, on this thread.
        RzaOutputPinDeliver(&source->pin, sample);
        // A decoder of the graph keeps no mark of a sample: the end of the
        // input is told to it after its last sample.
        if (SampleEndsStream(sample)) RzaBaseFilterDeliverEndOfStream(source);
        // Drops the reference that came out of the ring; a downstream filter that keeps the sample
        // holds its own.
        sample->Release();
    }
    return 0;
}

void RzaDSSource::LastRelease() {
    // A pull source, or one whose creation failed early, has no thread and goes straight to the
    // releases below.
    if (thread.handle != nullptr) {
        // The flag must be cleared before the semaphore is released, or the thread could wake,
        // still see 1 and wait again.
        run.store(0);
        RzaSemaphoreRelease(queue);
        // The thread may be waiting inside a downstream GetBuffer for a
        // buffer that never comes back: a decommit wakes it with a failure,
        // so joining cannot wait for ever.
        if (pin.allocator != nullptr) pin.allocator->Decommit();
        if (wake != nullptr) wake->Decommit();
        // The join comes before the queue, ring and pin are torn down, since the thread uses all
        // three.
        RzaThreadJoin(&thread);
    }
    if (wake != nullptr) wake->Release();
    wake = nullptr;
    RzaSemaphoreClose(queue);
    queue = nullptr;
    RzaDSSampleRingDestroy(&ring);
    RzaDSMediaTypeClear(&type);
    // Comes last because it releases the pin and then clears or frees the record holding these
    // fields.
    RzaBaseFilter::LastRelease();
}

RzaDSSource *RzaDSSourceCreate(const RzaSampleFormat *input, RzUInt32 bufferSize, RzUInt32 bufferCount,
                               const RzaPullRecord *upstream, RzUInt32 subStream, IMediaSample **slots,
                               void *storage) {
    RzUInt32 ownership = 0;
    if (storage == nullptr) {
        storage = RzaAlloc(sizeof(RzaDSSource), kRingHint);
        if (storage == nullptr) return nullptr;
        ownership = RZA_COM_ALLOCATED;
    }
    RzaDSSource *s = new (storage) RzaDSSource();
    RzaBaseFilterInit(s, ownership, &kSourceClassId, L"RzaDSSource");
    new (&s->pin) RzaDSSourcePin();
    s->pin.source = s;
    // From here the fields get empty values before any step that can fail. Each failure below
    // calls Release, whose LastRelease looks at the thread handle, wake, the queue, the ring's
    // lock and the type.
    s->type = AM_MEDIA_TYPE{};
    s->bufferSize = bufferSize;
    s->bufferCount = bufferCount;
    s->upstream = upstream;
    s->subStream = subStream;
    s->read = RzaStreamDirectRead{};
    s->ring = RzaDSSampleRing{};
    s->queue = nullptr;
    s->thread = RzaThread{};
    s->run.store(0);
    s->wake = nullptr;
    RzaBasePinInit(&s->pin, 0, s, PINDIR_OUTPUT, L"Output");
    if (upstream != nullptr) {
        // A byte stream read by the graph: no ring, no thread.
        if (!RzaOutputPinInit(&s->pin, RZA_TRANSPORT_PULL) || !RzaDSMediaTypeFromFormat(&s->type, input)) {
            s->Release();
            return nullptr;
        }
        // Set before the type is added: the pin keeps its own shallow copy, which a later change
        // here would not reach.
        s->type.majortype = MEDIATYPE_Stream;
        if (!RzaBasePinAddMediaType(&s->pin, &s->type)) {
            s->Release();
            return nullptr;
        }
        return s;
    }
    // The steps run left to right and stop at the first failure. The queue starts at 0 and its
    // limit equals the ring's capacity, one count for each sample that fits.
    if (!RzaOutputPinInit(&s->pin, RZA_TRANSPORT_PUSH) || !RzaDSMediaTypeFromFormat(&s->type, input) ||
        !RzaBasePinAddMediaType(&s->pin, &s->type) || RzaDSSampleRingCreate(&s->ring, slots, bufferCount) == nullptr ||
        RzaSemaphoreCreate(&s->queue, 0, static_cast<RzInt32>(bufferCount)) == nullptr) {
        s->Release();
        return nullptr;
    }
    // Must be 1 before samples arrive, or the thread would leave at its first wake-up.
    s->run.store(1);
    RzaThreadInit(&s->thread, SourceThread, 0, 0);
    if (RzaThreadStart(&s->thread, s) == nullptr) {
        // A null handle keeps LastRelease from joining a thread that never started.
        s->thread.handle = nullptr;
        s->Release();
        return nullptr;
    }
    return s;
}

// On 1 the caller's reference has been used up; on 0 the ring was full and the caller still owns
// the sample. The sample is stored before the queue is released, so the woken thread finds it.
RzBool RzaDSSourceDeliver(RzaDSSource *source, IMediaSample *sample) {
    if (!RzaDSSampleRingPut(&source->ring, sample)) return 0;
    sample->Release();
    RzaSemaphoreRelease(source->queue);
    return 1;
}

IMediaSample *RzaDSSourceGetEmptySample(RzaDSSource *source) {
    // The allocator the connection decided on is the one the peer reads.
    IMemAllocator *allocator = source->pin.allocator;
    if (allocator == nullptr) return nullptr;
    IMediaSample *sample = nullptr;
    // AM_GBF_NOWAIT makes this fail at once when every buffer is in use, so null can simply mean
    // try later. A returned sample carries a reference for the caller.
    if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT))) return nullptr;
    return sample;
}

RzBool RzaDSSourceGetAllocatorSize(RzaDSSource *source, RzUInt32 *bufferSize, RzUInt32 *count) {
    ALLOCATOR_PROPERTIES p = {};
    if (source->pin.allocator == nullptr || FAILED(source->pin.allocator->GetProperties(&p))) return 0;
    *bufferSize = static_cast<RzUInt32>(p.cbBuffer);
    *count = static_cast<RzUInt32>(p.cBuffers);
    return 1;
}

void RzaDSSourceSetWakeAllocator(RzaDSSource *source, IMemAllocator *allocator) {
    // The new allocator is referenced before the old one is released, so passing the same one
    // again cannot drop its last reference in between.
    if (allocator != nullptr) allocator->AddRef();
    if (source->wake != nullptr) source->wake->Release();
    source->wake = allocator;
}

// --- renderer ----------------------------------------------------------------------

STDMETHODIMP RzaDSRendererPin::NotifyAllocator(IMemAllocator *given, BOOL givenReadOnly) {
    if (given == nullptr) return E_POINTER;
    ALLOCATOR_PROPERTIES p = {};
    HRESULT hr = given->GetProperties(&p);
    if (FAILED(hr)) return hr;
    RzUInt32 count = static_cast<RzUInt32>(p.cBuffers);
    // The ring gets one slot per buffer of the allocator, so all of its samples fit at once. If
    // the renderer asked for 4 buffers and the allocator has 6, ring and bufferCount both become
    // 6. A changed count discards samples still queued.
    if (!renderer->hasRing || count != renderer->ring.capacity) {
        if (renderer->hasRing) RzaDSSampleRingDestroy(&renderer->ring);
        renderer->hasRing = 0;
        if (RzaDSSampleRingCreate(&renderer->ring, nullptr, count) == nullptr) return E_OUTOFMEMORY;
        renderer->hasRing = 1;
        renderer->bufferCount = count;
    }
    // Kept so a closing decoder can decommit what the upstream filter waits on.
    return RzaInputPin::NotifyAllocator(given, givenReadOnly);
}

STDMETHODIMP RzaDSRendererPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *out) {
    if (out == nullptr) return E_POINTER;
    out->cBuffers = static_cast<long>(renderer->bufferCount);
    out->cbBuffer = static_cast<long>(renderer->bufferSize);
    out->cbAlign = 1;
    out->cbPrefix = 0;
    return S_OK;
}

// Never waits for room: with a full ring, or before an allocator was notified, the sample is not
// kept and the upstream filter gets S_FALSE.
STDMETHODIMP RzaDSRendererPin::Receive(IMediaSample *sample) {
    if (sample == nullptr) return E_POINTER;
    if (!renderer->hasRing) return S_FALSE;
    return RzaDSSampleRingPut(&renderer->ring, sample) ? S_OK : S_FALSE;
}

STDMETHODIMP RzaDSRendererPin::BeginFlush() {
    // Queued samples are released, which lets their buffers return to the allocator, and the end
    // mark is cleared so that a new run can follow.
    if (renderer->hasRing) RzaDSSampleRingFlush(&renderer->ring);
    renderer->ended.store(0);
    return S_OK;
}

STDMETHODIMP RzaDSRendererPin::EndOfStream() {
    // Only sets a mark; samples already in the ring can still be taken afterwards.
    renderer->ended.store(1);
    return S_OK;
}

void RzaDSRenderer::LastRelease() {
    RzaDSMediaTypeClear(&type);
    if (hasRing) RzaDSSampleRingDestroy(&ring);
    hasRing = 0;
    RzaBaseFilter::LastRelease();
}

RzaDSRenderer *RzaDSRendererCreate(const RzaSampleFormat *output, RzUInt32 bufferSize, RzUInt32 bufferCount,
                                   void *storage) {
    RzUInt32 ownership = 0;
    if (storage == nullptr) {
        storage = RzaAlloc(sizeof(RzaDSRenderer), kRingHint);
        if (storage == nullptr) return nullptr;
        ownership = RZA_COM_ALLOCATED;
    }
    RzaDSRenderer *r = new (storage) RzaDSRenderer();
    RzaBaseFilterInit(r, ownership, &kRendererClassId, L"RzaDSRenderer");
    new (&r->pin) RzaDSRendererPin();
    r->pin.renderer = r;
    r->ended.store(0);
    r->type = AM_MEDIA_TYPE{};
    r->bufferSize = bufferSize;
    r->bufferCount = bufferCount;
    r->ring = RzaDSSampleRing{};
    // No ring exists until NotifyAllocator learns the real buffer count; until then bufferCount is
    // only the number the pin asks for.
    r->hasRing = 0;
    RzaBasePinInit(&r->pin, 0, r, PINDIR_INPUT, L"Input");
    RzaInputPinInit(&r->pin);
    if (!RzaDSMediaTypeFromFormat(&r->type, output) || !RzaBasePinAddMediaType(&r->pin, &r->type)) {
        r->Release();
        return nullptr;
    }
    return r;
}

// The caller receives the ring's reference and must release it. Null covers both an empty ring and
// a renderer not yet given an allocator.
IMediaSample *RzaDSRendererTakeSample(RzaDSRenderer *renderer) {
    if (!renderer->hasRing) return nullptr;
    return RzaDSSampleRingGet(&renderer->ring);
}

// The library's two DirectShow filters that a decoder node puts into the
// filter graph: RzaDSSource offers compressed input as media samples, pushed
// into the graph from a thread of its own, and RzaDSRenderer queues the
// decoded samples it receives. Both hand samples over through a small ring
// of counted sample pointers.
#ifndef RZADSFILTERS_H
#define RZADSFILTERS_H

#include <atomic>

#include "rzadsfilter.h"
#include "rzaos.h"
#include "rzasourcenode.h"
#include "rzastreamreader.h"

// A fixed ring of counted media-sample pointers; its one-count semaphore is
// held for one slot operation only.
struct RzaDSSampleRing {
    RzUInt32 write, read, capacity;
    IMediaSample **slots;
    RzaSemaphore lock;
    RzUInt32 flags;  // RZA_RING_OWNS_SLOTS
};
#define RZA_RING_OWNS_SLOTS 0x1u

// Allocates the slots when none are given: the ring, or null.
RzaDSSampleRing *RzaDSSampleRingCreate(RzaDSSampleRing *ring, IMediaSample **slots, RzUInt32 capacity);
// Stores the sample with a reference of its own: 1, or 0 when full.
RzBool RzaDSSampleRingPut(RzaDSSampleRing *ring, IMediaSample *sample);
// The oldest sample (the caller gets the ring's reference), or null.
IMediaSample *RzaDSSampleRingGet(RzaDSSampleRing *ring);
void RzaDSSampleRingFlush(RzaDSSampleRing *ring);
// Non-zero when the ring holds samples.
RzBool RzaDSSampleRingCount(RzaDSSampleRing *ring);
void RzaDSSampleRingDestroy(RzaDSSampleRing *ring);

struct RzaDSSource;
struct RzaDSSourcePin : public RzaOutputPin {
    RzaDSSource *source;
    RzBool DecideBuffers(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *properties) override;
    // The pull transport: reads of the upstream stream's sub-stream, and
    // its length as the total.
    HRESULT Read(BYTE *buffer, LONGLONG position, LONG length) override;
    STDMETHODIMP Length(LONGLONG *total, LONGLONG *available) override;
};

struct RzaDSSource : public RzaBaseFilter {
    RzaDSSourcePin pin;
    AM_MEDIA_TYPE type;  // of the input format, its block from the wave-format heap
    RzUInt32 bufferSize, bufferCount;
    // The pull transport's upstream node (its pull record) and sub-stream,
    // and its one read in flight.
    const RzaPullRecord *upstream;
    RzUInt32 subStream;
    RzaStreamDirectRead read;
    RzaDSSampleRing ring;
    RzaSemaphore queue;  // one count per queued sample
    RzaThread thread;
    std::atomic<RzUInt32> run;
    // An allocator a downstream filter may block on inside Receive (the one
    // feeding the renderer): decommitted before the thread is joined.
    IMemAllocator *wake;  // counted

    void LastRelease() override;
};

struct RzaDSRenderer;
struct RzaDSRendererPin : public RzaInputPin {
    RzaDSRenderer *renderer;
    STDMETHODIMP NotifyAllocator(IMemAllocator *allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *out) override;
    STDMETHODIMP Receive(IMediaSample *sample) override;
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
    STDMETHODIMP BeginFlush() override;
    // The stream upstream ended: every sample that came before is queued.
    STDMETHODIMP EndOfStream() override;
};

struct RzaDSRenderer : public RzaBaseFilter {
    RzaDSRendererPin pin;
    AM_MEDIA_TYPE type;
    RzUInt32 bufferSize, bufferCount;
    RzaDSSampleRing ring;
    RzBool hasRing;
    std::atomic<RzUInt32> ended;  // an end of stream came after the queued samples

    void LastRelease() override;
};

// Builds the source in storage (null: allocated) with one reference: its
// output pin offers the input format, decides buffers of the given size and
// count, and its thread pushes what RzaDSSourceDeliver queues. Slots (null:
// allocated) hold the ring of bufferCount entries. With an upstream pull
// record the source pushes nothing: its pin offers the format as a byte
// stream (MEDIATYPE_Stream) that the graph reads through IAsyncReader, each
// read a direct read of the sub-stream from the stream behind that record
// (no ring or thread is made). Null on failure, nothing left made. The
// wave-format heap must be open.
RzaDSSource *RzaDSSourceCreate(const RzaSampleFormat *input, RzUInt32 bufferSize, RzUInt32 bufferCount,
                               const RzaPullRecord *upstream, RzUInt32 subStream, IMediaSample **slots,
                               void *storage);
// Queues a filled sample for the source thread and takes over the caller's
// reference: 1, or 0 (the caller keeps it) when the ring is full.
RzBool RzaDSSourceDeliver(RzaDSSource *source, IMediaSample *sample);
// An empty sample of the pin's allocator without waiting, or null.
IMediaSample *RzaDSSourceGetEmptySample(RzaDSSource *source);
// The pin's allocator's buffer size and count: 1, or 0 without one.
RzBool RzaDSSourceGetAllocatorSize(RzaDSSource *source, RzUInt32 *bufferSize, RzUInt32 *count);
// Keeps (counted) the allocator to decommit at the last release.
void RzaDSSourceSetWakeAllocator(RzaDSSource *source, IMemAllocator *allocator);

// Builds the renderer in storage (null: allocated) with one reference: one
// input pin accepting only the output format. Null on failure.
RzaDSRenderer *RzaDSRendererCreate(const RzaSampleFormat *output, RzUInt32 bufferSize, RzUInt32 bufferCount,
                                   void *storage);
// Takes the earliest queued sample out of the queue (its reference passes
// to the caller); null when nothing is queued.
IMediaSample *RzaDSRendererTakeSample(RzaDSRenderer *renderer);

#endif

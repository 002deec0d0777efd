// The library's DirectShow memory allocator: a fixed number of equal buffers
// served from one block, each wrapped by a media sample; a bitmap of free
// buffers and a counting semaphore of them. Buffers still out when the
// allocator is decommitted keep the block until the last one returns.
#ifndef RZAMEMALLOC_H
#define RZAMEMALLOC_H

#include <strmif.h>

#include "rzabitmap.h"
#include "rzaformat.h"

struct RzaMemAllocator;

struct RzaMediaSample : public IMediaSample2 {
    LONG references;            // 1: free (the allocator's own reference)
    RzaMemAllocator *allocator;
    RzUInt32 ownFlags;          // RZA_SAMPLE_*
    AM_SAMPLE2_PROPERTIES properties;
    REFERENCE_TIME mediaStart, mediaStop;
    RzUInt32 index;             // of the buffer in the allocator's block

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetPointer(BYTE **out) override;
    STDMETHODIMP_(long) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override;
    STDMETHODIMP SetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL on) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL on) override;
    STDMETHODIMP_(long) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(long n) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE **out) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE *type) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL on) override;
    STDMETHODIMP GetMediaTime(LONGLONG *start, LONGLONG *stop) override;
    STDMETHODIMP SetMediaTime(LONGLONG *start, LONGLONG *stop) override;
    STDMETHODIMP GetProperties(DWORD size, BYTE *out) override;
    STDMETHODIMP SetProperties(DWORD size, const BYTE *in) override;
};
#define RZA_SAMPLE_OWNS_TYPE 0x1u
#define RZA_SAMPLE_MEDIA_TIME 0x2u

struct RzaMemAllocator : public IMemAllocator {
    LONG references;
    ALLOCATOR_PROPERTIES properties;
    void *block;
    RzaMediaSample *samples;
    RzaBitmap *bitmap;
    CRITICAL_SECTION lock;
    HANDLE semaphore;  // counts free buffers
    LONG waiting;      // threads waiting for a buffer
    BOOL committed;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES *out) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample **out, REFERENCE_TIME *start, REFERENCE_TIME *stop, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample *sample) override;
};

// A new allocator (reference count 1) or null.
RzaMemAllocator *RzaMemAllocatorCreate(void);
// Gives a returned sample's buffer back (the sample holds only the
// allocator's reference again).
void RzaMemAllocatorFreeSample(RzaMemAllocator *allocator, RzaMediaSample *sample);
// The distance between buffers for the properties (alignment 0 counts as 1).
RzUInt32 RzaMemAllocatorStride(const ALLOCATOR_PROPERTIES *properties);

// A copy of a media type and its format block in task memory, or null;
// RzaDSMediaTypeFree frees both.
AM_MEDIA_TYPE *RzaDSMediaTypeCopy(const AM_MEDIA_TYPE *type);
void RzaDSMediaTypeFree(AM_MEDIA_TYPE *copy);

// The heap of the WAVEFORMATEX blocks that media types made here carry. The
// output device opens it with its first object and closes it with its last;
// open answers 1 (also when it is open already) or 0 without memory.
RzBool RzaDSWaveFormatHeapOpen(void);
void RzaDSWaveFormatHeapClose(void);
// A media type describing 16-bit, 8-bit or other PCM of the sample format,
// its WAVEFORMATEX block from the heap: 1, or 0 for a data type no pin of the
// library describes yet or without a block.
RzBool RzaDSMediaTypeFromFormat(AM_MEDIA_TYPE *out, const RzaSampleFormat *format);
// An audio media type around the wave format (kept, not copied): subtype from
// the tag (or the extensible format's sub-format), fixed-size samples of the
// block align, format size 18 for PCM, else 18 + the extra size. Returns out.
AM_MEDIA_TYPE *RzaDSMediaTypeFromWaveFormat(AM_MEDIA_TYPE *out, WAVEFORMATEX *format);
// The DirectShow subtype of a wave-format tag: the tag, then the base GUID.
GUID RzaDSSubtypeFromTag(RzUInt32 tag);
// Returns the format block to the heap; format size and block become 0.
void RzaDSMediaTypeClear(AM_MEDIA_TYPE *type);

#endif

/*
 * Builds DirectShow media types from the library's sample formats and implements a COM memory
 * allocator with the media samples it hands out. Commit carves one memory block into aligned
 * buffers, their sample objects and a bitmap of those in use, and creates a semaphore that counts
 * the free buffers. GetBuffer waits on the semaphore, picks a bit and returns the sample; the
 * sample's last outside Release clears the bit and raises the semaphore again. A sample that is
 * out holds a reference on the allocator, so the block outlives a Decommit until the last buffer
 * is home. SetProperties has to come before Commit, and Commit before GetBuffer.
 */
#include "rzamemalloc.h"

#include <cstring>
#include <new>

#include <mmreg.h>
#include <uuids.h>

#include "rzaheap.h"
#include "rzamemory.h"

static const RzMemoryHint kComHint = 0x30800;
static const RzMemoryHint kBlockHint = 0x10800;

// The casts are needed because these values have the top bit set and exceed the positive range of
// HRESULT; that same bit makes FAILED() true for each of them.
static const HRESULT kAlreadyCommitted = static_cast<HRESULT>(0x8004020F);
static const HRESULT kSizeNotSet = static_cast<HRESULT>(0x80040212);
static const HRESULT kNotCommitted = static_cast<HRESULT>(0x80040211);
static const HRESULT kTimeout = static_cast<HRESULT>(0x8004022E);
static const HRESULT kBufferOverflow = static_cast<HRESULT>(0x8004020D);
static const HRESULT kTimeNotSet = static_cast<HRESULT>(0x80040251);
static const HRESULT kBuffersOutstanding = static_cast<HRESULT>(0x80040210);

// --- media types ------------------------------------------------------------------

AM_MEDIA_TYPE *RzaDSMediaTypeCopy(const AM_MEDIA_TYPE *type) {
    // The structure and its format block both come from the COM task allocator, so
    // RzaDSMediaTypeFree can release either with CoTaskMemFree. The result is a deep copy that
    // shares no format memory with the source.
    AM_MEDIA_TYPE *copy = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (copy == nullptr) return nullptr;
    *copy = *type;
    // Dropped at once because the plain assignment above copied the source's pointer, which the
    // copy must not keep.
    copy->pbFormat = nullptr;
    if (type->cbFormat != 0 && type->pbFormat != nullptr) {
        copy->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(type->cbFormat));
        if (copy->pbFormat == nullptr) {
            CoTaskMemFree(copy);
            return nullptr;
        }
        std::memcpy(copy->pbFormat, type->pbFormat, type->cbFormat);
    } else {
        // Size and pointer must agree: a source with a size but no block, or a block but no size,
        // becomes a copy with neither.
        copy->cbFormat = 0;
    }
    // The reference is taken only after the last step that can fail, so the error path above has
    // nothing to release.
    if (copy->pUnk != nullptr) copy->pUnk->AddRef();
    return copy;
}

// Counterpart of RzaDSMediaTypeCopy. It does not suit types filled by RzaDSMediaTypeFromFormat,
// whose format block comes from another heap and is given back by RzaDSMediaTypeClear.
void RzaDSMediaTypeFree(AM_MEDIA_TYPE *copy) {
    if (copy == nullptr) return;
    if (copy->pUnk != nullptr) copy->pUnk->Release();
    CoTaskMemFree(copy->pbFormat);
    CoTaskMemFree(copy);
}

// --- media types -----------------------------------------------------------------

static RzaHeap *waveFormatHeap = nullptr;
static const RzUInt32 kWaveFormatBytes = 18;  // a WAVEFORMATEX as it travels
static_assert(sizeof(WAVEFORMATEX) == kWaveFormatBytes, "WAVEFORMATEX is packed to 18 bytes");

// Can be called again while the heap exists: it then keeps the heap and reports success.
// RzaDSMediaTypeFromFormat returns 0 until this has succeeded.
RzBool RzaDSWaveFormatHeapOpen(void) {
    if (waveFormatHeap == nullptr) waveFormatHeap = RzaHeapCreate(kWaveFormatBytes, 8, 1, 0, nullptr);
    return waveFormatHeap != nullptr;
}

void RzaDSWaveFormatHeapClose(void) {
    RzaHeapDestroy(waveFormatHeap);
    // The null pointer lets a later open create a new heap, and tells RzaDSMediaTypeClear that
    // there is no heap left to give blocks back to.
    waveFormatHeap = nullptr;
}

// Puts the tag in the first field of the fixed GUID that wave format tags share. Tag 0x55 gives
// 00000055-0000-0010-8000-00AA00389B71.
GUID RzaDSSubtypeFromTag(RzUInt32 tag) {
    GUID subtype = {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    return subtype;
}

AM_MEDIA_TYPE *RzaDSMediaTypeFromWaveFormat(AM_MEDIA_TYPE *out, WAVEFORMATEX *format) {
    *out = AM_MEDIA_TYPE{};
    // The result borrows the format: pbFormat points at the caller's structure, which must stay
    // alive as long as the media type is used.
    out->majortype = MEDIATYPE_Audio;
    // An extensible format carries its subtype GUID behind the 18 byte header, so with this tag
    // the caller must pass a whole WAVEFORMATEXTENSIBLE.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        out->subtype = reinterpret_cast<WAVEFORMATEXTENSIBLE *>(format)->SubFormat;
    else
        out->subtype = RzaDSSubtypeFromTag(format->wFormatTag);
    out->bFixedSizeSamples = TRUE;
    out->bTemporalCompression = FALSE;
    out->lSampleSize = format->nBlockAlign;
    out->formattype = FORMAT_WaveFormatEx;
    out->pUnk = nullptr;
    // For PCM cbSize is ignored and the size is 18. Other formats add their extra bytes: layer III
    // with 12 of them gives 18 + 12 = 30.
    out->cbFormat = format->wFormatTag == WAVE_FORMAT_PCM ? kWaveFormatBytes : kWaveFormatBytes + format->cbSize;
    out->pbFormat = reinterpret_cast<BYTE *>(format);
    return out;
}

// Fills the media type with a format block from waveFormatHeap, which the caller gives back with
// RzaDSMediaTypeClear. It returns 0 and leaves the output untouched when the heap is not open, an
// allocation fails, the format is neither PCM nor MP3, or an MP3 format lacks its bit rate.
RzBool RzaDSMediaTypeFromFormat(AM_MEDIA_TYPE *out, const RzaSampleFormat *format) {
    if (waveFormatHeap == nullptr) return 0;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_MP3)) {
        // The standard layer III wave format; the bit rate comes from the
        // extra data, without which there is none.
        if (format->extra == nullptr || format->extraSize < 4) return 0;
        RzUInt32 bitRate = 0;
        // Copied bytewise, so the extra data needs no particular alignment.
        std::memcpy(&bitRate, format->extra, 4);
        const RzUInt32 block = RzaSampleFormatBlockBytes(format);
        MPEGLAYER3WAVEFORMAT *mp3 =
            static_cast<MPEGLAYER3WAVEFORMAT *>(RzaHeapAlloc(waveFormatHeap, sizeof(MPEGLAYER3WAVEFORMAT)));
        if (mp3 == nullptr) return 0;
        mp3->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        mp3->wfx.nChannels = format->channels;
        mp3->wfx.nSamplesPerSec = format->rate;
        // The rate arrives in bits and the field wants bytes: 128000 bits per second become 16000.
        mp3->wfx.nAvgBytesPerSec = bitRate / 8;
        mp3->wfx.nBlockAlign = static_cast<WORD>(block);
        mp3->wfx.wBitsPerSample = format->bits;
        mp3->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
        mp3->wID = MPEGLAYER3_ID_MPEG;
        mp3->fdwFlags = 0;
        mp3->nBlockSize = static_cast<WORD>(block);
        mp3->nFramesPerBlock = 1;
        mp3->nCodecDelay = 0;
        RzaDSMediaTypeFromWaveFormat(out, &mp3->wfx);
        return 1;
    }
    if (!RzaSampleFormatIs(format, &rzaDATATYPE_PCM)) return 0;
    WAVEFORMATEX *wf = static_cast<WAVEFORMATEX *>(RzaHeapAlloc(waveFormatHeap, kWaveFormatBytes));
    if (wf == nullptr) return 0;
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = format->channels;
    wf->nSamplesPerSec = format->rate;
    // Bytes per sample come first, then the channels: 16 bits in stereo give 16 / 8 * 2 = 4, and
    // at 44100 Hz the next line yields 176400 bytes per second.
    wf->nBlockAlign = static_cast<WORD>(format->bits / 8 * format->channels);
    wf->nAvgBytesPerSec = wf->nBlockAlign * format->rate;
    wf->wBitsPerSample = format->bits;
    wf->cbSize = 0;
    RzaDSMediaTypeFromWaveFormat(out, wf);
    return 1;
}

// Meant for types from RzaDSMediaTypeFromFormat, as the block must belong to waveFormatHeap. A
// second call does nothing more, because the pointer is null by then. pUnk needs no release: it
// was set to null when the type was built.
void RzaDSMediaTypeClear(AM_MEDIA_TYPE *type) {
    if (type->pbFormat != nullptr && waveFormatHeap != nullptr) RzaHeapFree(waveFormatHeap, type->pbFormat);
    type->cbFormat = 0;
    type->pbFormat = nullptr;
}

// --- media sample -----------------------------------------------------------------

STDMETHODIMP RzaMediaSample::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    // IMediaSample2 derives from IMediaSample, so one pointer answers all three interfaces.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaSample) || IsEqualIID(iid, IID_IMediaSample2)) {
        *out = static_cast<IMediaSample2 *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Each reference taken here also takes one on the allocator, which keeps the allocator alive while
// a sample is out. The first reference of a sample is set directly by Commit and has no such
// partner.
STDMETHODIMP_(ULONG) RzaMediaSample::AddRef() {
    allocator->AddRef();
    return static_cast<ULONG>(InterlockedIncrement(&references));
}

STDMETHODIMP_(ULONG) RzaMediaSample::Release() {
    // One atomic decrement decides: at 1 only the allocator's own reference
    // is left and the buffer goes home. The sample lives in the allocator's
    // block, which going home may free: nothing of it is read afterwards.
    RzaMemAllocator *owner = allocator;
    LONG count = InterlockedDecrement(&references);
    if (count == 1) {
        // Two to one is the way home: GetBuffer raised the count from 1 to 2, and this release
        // undoes it.
        RzaMemAllocatorFreeSample(owner, this);
    } else if (count == 0) {
        if ((ownFlags & RZA_SAMPLE_OWNS_TYPE) != 0) RzaDSMediaTypeFree(properties.pMediaType);
        properties.pMediaType = nullptr;
        ownFlags &= ~RZA_SAMPLE_OWNS_TYPE;
    }
    // Pairs with the allocator reference taken in AddRef; at zero the sample gave up its unpaired
    // first reference, so nothing is owed. It comes last because it may destroy the allocator,
    // whose lock RzaMemAllocatorFreeSample still needs.
    if (count > 0) owner->Release();
    return static_cast<ULONG>(count);
}

STDMETHODIMP RzaMediaSample::GetPointer(BYTE **out) {
    if (out == nullptr) return E_POINTER;
    *out = properties.pbBuffer;
    return S_OK;
}

STDMETHODIMP_(long) RzaMediaSample::GetSize() { return properties.cbBuffer; }

STDMETHODIMP RzaMediaSample::GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) {
    // Without valid times the output arguments stay untouched.
    if ((properties.dwSampleFlags & AM_SAMPLE_TIMEVALID) == 0) return kTimeNotSet;
    if (start != nullptr) *start = properties.tStart;
    if (stop != nullptr) *stop = properties.tStop;
    return S_OK;
}

STDMETHODIMP RzaMediaSample::SetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) {
    // Two null pointers withdraw the times. With only one given, the other keeps its stored value
    // and the pair still counts as valid.
    if (start == nullptr && stop == nullptr) {
        properties.dwSampleFlags &= ~AM_SAMPLE_TIMEVALID;
        return S_OK;
    }
    if (start != nullptr) properties.tStart = *start;
    if (stop != nullptr) properties.tStop = *stop;
    properties.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    return S_OK;
}

STDMETHODIMP RzaMediaSample::IsSyncPoint() { return (properties.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

STDMETHODIMP RzaMediaSample::SetSyncPoint(BOOL on) {
    if (on) {
        // The sync point and discontinuity flags are linked: switching a sync point on for a
        // sample with neither discontinuity flag also sets the data one, so IsDiscontinuity then
        // answers S_OK. Switching it off clears the data flag but leaves the time flag.
        if ((properties.dwSampleFlags & (AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEDISCONTINUITY)) == 0)
            properties.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        properties.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    } else {
        properties.dwSampleFlags &= ~(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY);
    }
    return S_OK;
}

STDMETHODIMP RzaMediaSample::IsPreroll() { return (properties.dwSampleFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

STDMETHODIMP RzaMediaSample::SetPreroll(BOOL on) {
    if (on)
        properties.dwSampleFlags |= AM_SAMPLE_PREROLL;
    else
        properties.dwSampleFlags &= ~AM_SAMPLE_PREROLL;
    return S_OK;
}

STDMETHODIMP_(long) RzaMediaSample::GetActualDataLength() { return properties.lActual; }

STDMETHODIMP RzaMediaSample::SetActualDataLength(long n) {
    // The length may be anything from 0 to the full buffer size; outside that range the old length
    // stays.
    if (n < 0 || n > properties.cbBuffer) return kBufferOverflow;
    properties.lActual = n;
    return S_OK;
}

// Hands out a fresh copy that the caller must free. S_FALSE with a null pointer means that no type
// change is attached to this sample.
STDMETHODIMP RzaMediaSample::GetMediaType(AM_MEDIA_TYPE **out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if ((properties.dwSampleFlags & AM_SAMPLE_TYPECHANGED) == 0 || properties.pMediaType == nullptr) return S_FALSE;
    *out = RzaDSMediaTypeCopy(properties.pMediaType);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RzaMediaSample::SetMediaType(AM_MEDIA_TYPE *type) {
    // The old type goes first, so if the copy below fails the sample is left with no type and with
    // the changed flag clear. The argument must not be the sample's own stored type, which is
    // freed here before the copy is read.
    if ((ownFlags & RZA_SAMPLE_OWNS_TYPE) != 0) RzaDSMediaTypeFree(properties.pMediaType);
    properties.pMediaType = nullptr;
    ownFlags &= ~RZA_SAMPLE_OWNS_TYPE;
    properties.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
    if (type == nullptr) return S_OK;
    properties.pMediaType = RzaDSMediaTypeCopy(type);
    if (properties.pMediaType == nullptr) return E_OUTOFMEMORY;
    ownFlags |= RZA_SAMPLE_OWNS_TYPE;
    properties.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP RzaMediaSample::IsDiscontinuity() {
    return (properties.dwSampleFlags & (AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEDISCONTINUITY)) ? S_OK : S_FALSE;
}

STDMETHODIMP RzaMediaSample::SetDiscontinuity(BOOL on) {
    if (on) {
        // A sample that is already a sync point gets only the time flag here; any other gets both.
        if ((properties.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) == 0) properties.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        properties.dwSampleFlags |= AM_SAMPLE_TIMEDISCONTINUITY;
    } else {
        properties.dwSampleFlags &= ~(AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEDISCONTINUITY);
    }
    return S_OK;
}

STDMETHODIMP RzaMediaSample::GetMediaTime(LONGLONG *start, LONGLONG *stop) {
    // Media times live beside the properties block, so their validity is kept in ownFlags and not
    // in dwSampleFlags.
    if ((ownFlags & RZA_SAMPLE_MEDIA_TIME) == 0) return kTimeNotSet;
    if (start != nullptr) *start = mediaStart;
    if (stop != nullptr) *stop = mediaStop;
    return S_OK;
}

STDMETHODIMP RzaMediaSample::SetMediaTime(LONGLONG *start, LONGLONG *stop) {
    if (start == nullptr && stop == nullptr) {
        ownFlags &= ~RZA_SAMPLE_MEDIA_TIME;
        return S_OK;
    }
    if (start != nullptr) mediaStart = *start;
    if (stop != nullptr) mediaStop = *stop;
    ownFlags |= RZA_SAMPLE_MEDIA_TIME;
    return S_OK;
}

// The copies stay inside the properties block.
STDMETHODIMP RzaMediaSample::GetProperties(DWORD size, BYTE *out) {
    if (out == nullptr) return E_POINTER;
    // A smaller size yields just the leading fields. A pMediaType copied out this way is still the
    // sample's own pointer, unlike the copy that GetMediaType returns.
    std::memcpy(out, &properties, size < sizeof(properties) ? size : sizeof(properties));
    return S_OK;
}

STDMETHODIMP RzaMediaSample::SetProperties(DWORD size, const BYTE *in) {
    if (in == nullptr) return E_POINTER;
    std::memcpy(&properties, in, size < sizeof(properties) ? size : sizeof(properties));
    return S_OK;
}

// --- allocator --------------------------------------------------------------------

RzUInt32 RzaMemAllocatorStride(const ALLOCATOR_PROPERTIES *p) {
    // The distance from one buffer to the next: buffer plus prefix, rounded up to the alignment,
    // with 0 treated as 1. For 1000 bytes, no prefix and alignment 16 the span is 1015, and taking
    // off 1015 % 16 = 7 leaves 1008.
    RzUInt32 align = p->cbAlign > 0 ? static_cast<RzUInt32>(p->cbAlign) : 1;
    RzUInt32 span = static_cast<RzUInt32>(p->cbBuffer) + static_cast<RzUInt32>(p->cbPrefix) + align - 1;
    return span - span % align;
}

// Rounds up by division, so the alignment need not be a power of two, but it must not be zero.
// 1001 with alignment 16 becomes 1016 / 16 * 16 = 1008.
static std::uintptr_t AlignUp(std::uintptr_t value, std::uintptr_t align) { return (value + align - 1) / align * align; }

// Frees the block once every buffer is home (lock held).
static void FreeBlockWhenHome(RzaMemAllocator *a) {
    // Called from Decommit and from each buffer that comes home after one; whichever finds all the
    // bits clear frees the block. A null block means that there is nothing to free.
    if (a->block == nullptr) return;
    const RzUInt32 count = static_cast<RzUInt32>(a->properties.cBuffers);
    // A buffer is home when its bit is clear: the bit changes under the lock,
    // while a sample's count may already have fallen on its way home.
    for (RzUInt32 i = 0; i < count; ++i) {
        // Eight buffers share a byte: buffer 10 is bit 2 of byte 1.
        if ((a->bitmap->bits[i >> 3] >> (i & 7)) & 1u) return;
    }
    for (RzUInt32 i = 0; i < count; ++i) {
        RzaMediaSample *s = &a->samples[i];
        // Coming home does not detach a media type, so a sample can still own one here.
        if ((s->ownFlags & RZA_SAMPLE_OWNS_TYPE) != 0) RzaDSMediaTypeFree(s->properties.pMediaType);
        s->~RzaMediaSample();
    }
    // The samples and the bitmap lie inside the block, so they must be finished with before the
    // block is freed.
    RzaBitmapRelease(a->bitmap);
    CloseHandle(a->semaphore);
    RzEngineFree(a->block);
    a->semaphore = nullptr;
    a->block = nullptr;
    a->samples = nullptr;
    a->bitmap = nullptr;
}

STDMETHODIMP RzaMemAllocator::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMemAllocator)) {
        *out = static_cast<IMemAllocator *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) RzaMemAllocator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references)); }

STDMETHODIMP_(ULONG) RzaMemAllocator::Release() {
    LONG count = InterlockedDecrement(&references);
    if (count == 0) {
        // Every sample that is out holds an allocator reference, so at zero all are home and this
        // frees the block. It must run before the lock is deleted, since it enters that lock.
        Decommit();
        DeleteCriticalSection(&lock);
        this->~RzaMemAllocator();
        RzEngineFree(this);
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP RzaMemAllocator::SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual) {
    if (request == nullptr || actual == nullptr) return E_POINTER;
    EnterCriticalSection(&lock);
    HRESULT hr = kAlreadyCommitted;
    // Refused while committed. The values are stored as given and echoed back; their range is
    // checked only in Commit, so S_OK here does not promise that they can be allocated.
    if (!committed) {
        properties = *request;
        *actual = properties;
        hr = S_OK;
    }
    LeaveCriticalSection(&lock);
    return hr;
}

STDMETHODIMP RzaMemAllocator::GetProperties(ALLOCATOR_PROPERTIES *out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(&lock);
    *out = properties;
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaMemAllocator::Commit() {
    // A repeated commit starts afresh: the old block goes if all its buffers are home. If not, it
    // remains, the allocator stays decommitted and the check below reports it.
    Decommit();
    EnterCriticalSection(&lock);
    HRESULT hr = S_OK;
    if (block != nullptr) {
        // Buffers of the earlier commit are still out and hold that block.
        hr = kBuffersOutstanding;
    } else if (properties.cBuffers <= 0 || properties.cbBuffer <= 0 || properties.cbPrefix < 0 || properties.cbAlign < 0) {
        hr = kSizeNotSet;
    } else {
        const RzUInt32 count = static_cast<RzUInt32>(properties.cBuffers);
        const RzUInt32 align = properties.cbAlign > 0 ? static_cast<RzUInt32>(properties.cbAlign) : 1;
        const RzUInt64 stride = RzaMemAllocatorStride(&properties);
        // Worked out in 64 bits so that a large count cannot wrap before the limit below is
        // tested. The extra align and alignof terms are room for the AlignUp steps, each of which
        // may skip some bytes.
        const RzUInt64 bytes = align + stride * count + alignof(RzaMediaSample) + sizeof(RzaMediaSample) * RzUInt64(count) +
                               alignof(RzaBitmap) + RzaBitmapSize(count);
        HANDLE sem = nullptr;
        void *memory = bytes < 0x7FFFFFFFu ? RzaAlloc(static_cast<std::size_t>(bytes), kBlockHint) : nullptr;
        // Starts full, with one count for each free buffer, and can rise no higher than the number
        // of buffers.
        if (memory != nullptr) sem = CreateSemaphoreW(nullptr, static_cast<LONG>(count), static_cast<LONG>(count), nullptr);
        if (memory == nullptr || sem == nullptr) {
            RzEngineFree(memory);
            hr = E_OUTOFMEMORY;
        } else {
            // Lays out the block in the order buffers, samples, bitmap record, bitmap bytes. The
            // order and sizes must match the sum in bytes above.
            std::uintptr_t cursor = AlignUp(reinterpret_cast<std::uintptr_t>(memory), align);
            BYTE *firstBuffer = reinterpret_cast<BYTE *>(cursor);
            cursor = AlignUp(cursor + stride * count, alignof(RzaMediaSample));
            RzaMediaSample *sampleArray = reinterpret_cast<RzaMediaSample *>(cursor);
            cursor = AlignUp(cursor + sizeof(RzaMediaSample) * count, alignof(RzaBitmap));
            RzaBitmap *record = reinterpret_cast<RzaBitmap *>(cursor);
            RzaBitmapInit(count, record, reinterpret_cast<RzUInt8 *>(record + 1));
            // Without this a search could return a bit past the last sample. With 10 buffers and a
            // byteCount of 4, the 22 bits from bit 10 on are set; FreeBlockWhenHome looks at the
            // first 10 only, so they do not hold the block.
            RzaBitmapSetRange(record, count, record->byteCount * 8 - count, 1);  // spare bits never handed out
            for (RzUInt32 i = 0; i < count; ++i) {
                RzaMediaSample *s = new (&sampleArray[i]) RzaMediaSample();
                // The allocator's own reference, which marks the sample as home. It is not counted
                // on the allocator, or the two would keep each other alive.
                s->references = 1;
                s->allocator = this;
                s->ownFlags = 0;
                std::memset(&s->properties, 0, sizeof(s->properties));
                s->properties.cbData = sizeof(s->properties);
                s->properties.pbBuffer = firstBuffer + stride * i;
                s->properties.cbBuffer = properties.cbBuffer;
                s->mediaStart = s->mediaStop = 0;
                s->index = i;
            }
            // The members are set only once everything has succeeded, so a failed commit leaves no
            // half-built state behind.
            block = memory;
            samples = sampleArray;
            bitmap = record;
            semaphore = sem;
            committed = TRUE;
        }
    }
    LeaveCriticalSection(&lock);
    return hr;
}

STDMETHODIMP RzaMemAllocator::Decommit() {
    EnterCriticalSection(&lock);
    if (block != nullptr) {
        // Cleared before the waiters are woken, so that each sees it when it takes the lock in
        // GetBuffer.
        committed = FALSE;
        // Waiters wake, find the allocator decommitted and answer a time-out.
        while (InterlockedCompareExchange(&waiting, 0, 0) > 0) {
            ReleaseSemaphore(semaphore, 1, nullptr);
            Sleep(0);
        }
        FreeBlockWhenHome(this);
    }
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaMemAllocator::GetBuffer(IMediaSample **out, REFERENCE_TIME *start, REFERENCE_TIME *stop, DWORD flags) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    EnterCriticalSection(&lock);
    if (!committed) {
        LeaveCriticalSection(&lock);
        return kNotCommitted;
    }
    if ((flags & AM_GBF_NOWAIT) != 0) {
        // A zero wait cannot block, so it can be done with the lock held and needs no entry in
        // waiting.
        DWORD polled = WaitForSingleObject(semaphore, 0);
        LeaveCriticalSection(&lock);
        if (polled != WAIT_OBJECT_0) return kTimeout;
    } else {
        // Counted under the lock, so a decommit cannot close the semaphore
        // while this thread is about to wait on it.
        InterlockedIncrement(&waiting);
        HANDLE sem = semaphore;
        LeaveCriticalSection(&lock);
        // The lock is released first, as a buffer coming home needs it to raise the semaphore.
        WaitForSingleObject(sem, INFINITE);
        InterlockedDecrement(&waiting);
    }
    EnterCriticalSection(&lock);
    // A decommit may have woken this thread.
    RzUInt32 slot = 0;
    // The lock was free for a moment even on the polling path, so the state has to be tested again
    // before the bitmap is used.
    if (!committed || block == nullptr || !RzaBitmapFindRun(bitmap, 1, &slot)) {
        LeaveCriticalSection(&lock);
        return kTimeout;
    }
    RzaMediaSample *s = &samples[slot & ((1u << bitmap->shift) - 1)];
    // Raises the sample's count from 1 to 2 and takes the reference on the allocator; the caller
    // gives both back with a single Release.
    s->QueryInterface(IID_IMediaSample, reinterpret_cast<void **>(out));
    if (start != nullptr && stop != nullptr) s->SetMediaTime(start, stop);
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaMemAllocator::ReleaseBuffer(IMediaSample *sample) {
    if (sample != nullptr) sample->Release();
    return S_OK;
}

// Called by RzaMediaSample::Release when only the allocator's reference is left. The caller still
// holds its reference on the allocator, so the lock stays valid to the end, even if the block with
// the sample in it is freed here.
void RzaMemAllocatorFreeSample(RzaMemAllocator *a, RzaMediaSample *sample) {
    EnterCriticalSection(&a->lock);
    RzaBitmapSetRange(a->bitmap, sample->index, 1, 0);
    // The count goes up before a decommit may close the semaphore.
    ReleaseSemaphore(a->semaphore, 1, nullptr);
    if (!a->committed) FreeBlockWhenHome(a);
    LeaveCriticalSection(&a->lock);
}

// Returns an allocator with one reference, owned by the caller, or null when memory runs out. The
// zeroed properties make Commit fail with kSizeNotSet until SetProperties has supplied a buffer
// count and size.
RzaMemAllocator *RzaMemAllocatorCreate(void) {
    void *storage = RzaAlloc(sizeof(RzaMemAllocator), kComHint);
    if (storage == nullptr) return nullptr;
    RzaMemAllocator *a = new (storage) RzaMemAllocator();
    a->references = 1;
    std::memset(&a->properties, 0, sizeof(a->properties));
    a->block = nullptr;
    a->samples = nullptr;
    a->bitmap = nullptr;
    InitializeCriticalSection(&a->lock);
    a->semaphore = nullptr;
    a->waiting = 0;
    a->committed = FALSE;
    return a;
}

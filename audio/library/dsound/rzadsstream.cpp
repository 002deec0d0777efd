/*
 * Puts COM objects behind the plain function tables of the streaming code. A looping DirectSound
 * buffer supplies position, lock and unlock. A reverb media object supplies processing from one
 * block to another and, where it offers the in-place interface, processing within one block. The
 * first of these goes through two small media buffers that are pointed at the caller's memory for
 * the length of a call. The tables hold bare pointers and add no references, so the buffer and the
 * reverb record must outlive them.
 */
#include "rzadsstream.h"

#include <uuids.h>

#include <new>

#include "rzamemory.h"

static const RzMemoryHint kComHint = 0x30800;

// --- media buffer -------------------------------------------------------------

STDMETHODIMP RzaMediaBuffer::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaBuffer)) {
        *out = static_cast<IMediaBuffer *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) RzaMediaBuffer::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references)); }

// The returned count is kept in a local because the object may be gone by then. Memory set through
// RzaMediaBufferSet is not freed here; it belongs to whoever supplied it.
STDMETHODIMP_(ULONG) RzaMediaBuffer::Release() {
    LONG count = InterlockedDecrement(&references);
    if (count == 0) {
        // The data is detached; the object's own storage goes back.
        data = nullptr;
        length = maximumLength = 0;
        if (ownsStorage) {
            // The object was built in raw storage, so the destructor is called by hand before the
            // storage is freed. Its own data bytes lie in the same block and go with it.
            this->~RzaMediaBuffer();
            RzEngineFree(this);
        }
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP RzaMediaBuffer::SetLength(DWORD n) {
    // A length equal to the maximum is accepted. Since the check uses the current maximum, memory
    // must be set before its length.
    if (n > maximumLength) return E_INVALIDARG;
    length = n;
    return S_OK;
}

STDMETHODIMP RzaMediaBuffer::GetMaxLength(DWORD *out) {
    if (out == nullptr) return E_POINTER;
    *out = maximumLength;
    return S_OK;
}

STDMETHODIMP RzaMediaBuffer::GetBufferAndLength(BYTE **outData, DWORD *outLength) {
    if (outData == nullptr || outLength == nullptr) return E_POINTER;
    *outData = data;
    *outLength = length;
    return S_OK;
}

// One allocation holds the object and its bytes. With a maximum of 0 there are no bytes and data
// is null until RzaMediaBufferSet supplies some.
RzaMediaBuffer *RzaMediaBufferCreate(DWORD maximumLength) {
    void *storage = RzaAlloc(sizeof(RzaMediaBuffer) + maximumLength, kComHint);
    if (storage == nullptr) return nullptr;
    RzaMediaBuffer *buffer = new (storage) RzaMediaBuffer();
    buffer->references = 1;
    buffer->length = 0;
    buffer->maximumLength = maximumLength;
    buffer->data = maximumLength != 0 ? reinterpret_cast<BYTE *>(buffer + 1) : nullptr;
    buffer->ownsStorage = 1;
    return buffer;
}

// Replaces the area without freeing the old one and resets the length to 0, so an input buffer
// needs a SetLength afterwards.
void RzaMediaBufferSet(RzaMediaBuffer *buffer, void *data, DWORD maximumLength) {
    buffer->data = static_cast<BYTE *>(data);
    buffer->maximumLength = maximumLength;
    buffer->length = 0;
}

// --- reverb media object ------------------------------------------------------

RzaReverb *RzaReverbCreate(REFCLSID clsid, RzUInt32 channels, RzUInt32 rate, RzUInt32 bits, RzaReverb *record) {
    *record = RzaReverb{};
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IMediaObject,
                                reinterpret_cast<void **>(&record->mediaObject))))
        return nullptr;
    // The in-place interface is optional: without it the record still works, and RzaReverbEffectOf
    // leaves that function null.
    if (FAILED(record->mediaObject->QueryInterface(IID_IMediaObjectInPlace, reinterpret_cast<void **>(&record->inPlace))))
        record->inPlace = nullptr;
    // Both are made empty, as RzaReverbProcess points them at the caller's blocks. A failed
    // allocation is caught below together with the type calls.
    record->input = RzaMediaBufferCreate(0);
    record->output = RzaMediaBufferCreate(0);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = static_cast<WORD>(bits);
    // For 16-bit stereo at 48000 Hz this gives 16 / 8 * 2 = 4 bytes a frame and 192000 bytes a
    // second.
    format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    DMO_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = bits / 8;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof(format);
    // The type refers to the local format block, which lives until both type calls have returned.
    type.pbFormat = reinterpret_cast<BYTE *>(&format);
    if (record->input == nullptr || record->output == nullptr || FAILED(record->mediaObject->SetInputType(0, &type, 0)) ||
        FAILED(record->mediaObject->SetOutputType(0, &type, 0))) {
        RzaReverbRelease(record);
        return nullptr;
    }
    return record;
}

// Copes with a partly built record, so creation uses it on failure. Clearing the record at the end
// makes a second call do nothing.
void RzaReverbRelease(RzaReverb *record) {
    if (record->inPlace != nullptr)
        record->inPlace->Release();
    else if (record->mediaObject != nullptr)
        record->mediaObject->Flush();
    if (record->mediaObject != nullptr) record->mediaObject->Release();
    if (record->input != nullptr) record->input->Release();
    if (record->output != nullptr) record->output->Release();
    *record = RzaReverb{};
}

// Needs a record from a successful RzaReverbCreate, as neither the media object nor the buffers
// are tested. Input and output have the same size, since the effect keeps the format.
RzaReverb *RzaReverbProcess(RzaReverb *record, const void *in, void *out, RzUInt32 bytes) {
    RzaMediaBufferSet(record->input, const_cast<void *>(in), bytes);
    record->input->SetLength(bytes);
    HRESULT hr = record->mediaObject->ProcessInput(0, record->input, DMO_INPUT_DATA_BUFFERF_SYNCPOINT, 0, 0);
    RzaMediaBufferSet(record->input, nullptr, 0);
    if (FAILED(hr)) return nullptr;
    // The length starts at 0 and the capacity is the caller's block, so the media object has room
    // for exactly the bytes that went in.
    RzaMediaBufferSet(record->output, out, bytes);
    DMO_OUTPUT_DATA_BUFFER buffer = {};
    buffer.pBuffer = record->output;
    DWORD status = 0;
    hr = record->mediaObject->ProcessOutput(1, 1, &buffer, &status);
    RzaMediaBufferSet(record->output, nullptr, 0);
    return FAILED(hr) ? nullptr : record;
}

// The parameter interface is fetched and released within the call, so the record keeps no extra
// reference.
RzBool RzaReverbSetEnvironment(RzaReverb *record, const RzaEnvironment *e) {
    IDirectSoundFXI3DL2Reverb8 *reverb = nullptr;
    if (record->mediaObject == nullptr ||
        FAILED(record->mediaObject->QueryInterface(IID_IDirectSoundFXI3DL2Reverb8, reinterpret_cast<void **>(&reverb))))
        return 0;
    // Filled by position, so the order must stay that of the DSFXI3DL2Reverb members.
    DSFXI3DL2Reverb p = {e->room,        e->roomHF,      e->roomRolloffFactor, e->decayTime,
                         e->decayHFRatio, e->reflections, e->reflectionsDelay,  e->reverb,
                         e->reverbDelay, e->diffusion,   e->density,           e->hfReference};
    HRESULT hr = reverb->SetAllParameters(&p);
    reverb->Release();
    return SUCCEEDED(hr);
}

// Does not test inPlace, because RzaReverbEffectOf hands this function out only when the interface
// exists.
static RzBool ReverbInPlace(void *context, RzInt16 *block, RzUInt32 bytes) {
    RzaReverb *record = static_cast<RzaReverb *>(context);
    return SUCCEEDED(record->inPlace->Process(bytes, reinterpret_cast<BYTE *>(block), 0, 0));
}

static RzBool ReverbTo(void *context, const RzInt16 *in, RzInt16 *out, RzUInt32 bytes) {
    return RzaReverbProcess(static_cast<RzaReverb *>(context), in, out, bytes) != nullptr;
}

RzaReverbEffect *RzaReverbEffectOf(RzaReverb *record, RzaReverbEffect *out) {
    out->context = record;
    out->processInPlace = record->inPlace != nullptr ? &ReverbInPlace : nullptr;
    out->processTo = &ReverbTo;
    return out;
}

// --- looping buffer -----------------------------------------------------------

static RzBool BufferCursor(void *context, RzUInt32 *bytes) {
    DWORD play = 0, write = 0;
    if (FAILED(static_cast<IDirectSoundBuffer *>(context)->GetCurrentPosition(&play, &write))) return 0;
    *bytes = play;
    return 1;
}

// Only the first locked region is passed on. A range that ends within the buffer comes back whole
// in it, so callers must split ranges at the buffer's end.
static RzBool BufferLock(void *context, RzUInt32 offset, RzUInt32 bytes, void **part, RzUInt32 *partBytes) {
    void *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(static_cast<IDirectSoundBuffer *>(context)->Lock(offset, bytes, part, &firstBytes, &second, &secondBytes, 0)))
        return 0;
    *partBytes = firstBytes;
    return 1;
}

// Takes the pointer and size that BufferLock gave; the null second region matches the single part
// in use there.
static RzBool BufferUnlock(void *context, void *part, RzUInt32 partBytes) {
    return SUCCEEDED(static_cast<IDirectSoundBuffer *>(context)->Unlock(part, partBytes, nullptr, 0));
}

// The context is stored as IDirectSoundBuffer and cast back to that same type in the three
// functions; storing another interface pointer would break those casts.
RzaStreamTarget *RzaDSoundStreamTargetOf(IDirectSoundBuffer *buffer, RzaStreamTarget *out) {
    out->context = buffer;
    out->playCursor = &BufferCursor;
    out->lock = &BufferLock;
    out->unlock = &BufferUnlock;
    return out;
}

// Windows side of the device's streaming: the DirectSound looping buffer and
// the I3DL2 reverb media object behind the feeder's seams (rzastream.h), and
// the IMediaBuffer the reverb reads and writes through.
#ifndef RZADSSTREAM_H
#define RZADSSTREAM_H

#include <dsound.h>
#include <mediaobj.h>

#include "rzadsoundmode.h"
#include "rzastream.h"

// An IMediaBuffer over a memory area: either its own bytes just behind the
// object or external data set with RzaMediaBufferSet.
struct RzaMediaBuffer : public IMediaBuffer {
    LONG references;
    DWORD length;
    DWORD maximumLength;
    BYTE *data;
    RzBool ownsStorage;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetLength(DWORD n) override;
    STDMETHODIMP GetMaxLength(DWORD *out) override;
    STDMETHODIMP GetBufferAndLength(BYTE **data, DWORD *length) override;
};

// A buffer of maximumLength bytes of its own (reference count 1), or null.
RzaMediaBuffer *RzaMediaBufferCreate(DWORD maximumLength);
// Points the buffer at external data with length 0.
void RzaMediaBufferSet(RzaMediaBuffer *buffer, void *data, DWORD maximumLength);

struct RzaReverb {
    IMediaObject *mediaObject;
    IMediaObjectInPlace *inPlace;  // may be absent
    RzaMediaBuffer *input;
    RzaMediaBuffer *output;
};

// Creates the media object of clsid for 16-bit PCM of channels and rate on
// stream 0 (input and output); null with nothing left when a step fails.
RzaReverb *RzaReverbCreate(REFCLSID clsid, RzUInt32 channels, RzUInt32 rate, RzUInt32 bits, RzaReverb *record);
void RzaReverbRelease(RzaReverb *record);
// Processes bytes of in into out through the input and output media
// buffers; the record, or null when a call fails.
RzaReverb *RzaReverbProcess(RzaReverb *record, const void *in, void *out, RzUInt32 bytes);
// The twelve listener properties through IDirectSoundFXI3DL2Reverb8.
RzBool RzaReverbSetEnvironment(RzaReverb *record, const RzaEnvironment *environment);
// The feeder's seam over the record.
RzaReverbEffect *RzaReverbEffectOf(RzaReverb *record, RzaReverbEffect *out);

// The feeder's seam over a looping DirectSound buffer.
RzaStreamTarget *RzaDSoundStreamTargetOf(IDirectSoundBuffer *buffer, RzaStreamTarget *out);

#endif

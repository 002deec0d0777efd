// The DirectSound voices and the DirectSound wave handler.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "plcore/bamatrix.h"
#include "rzadsdevice.h"
#include "rzalistener.h"
#include "rzamemory.h"
#include "rzanumber.h"
#include "rzasoftmixer.h"
#include "rzasoftwave.h"

const RzaGuid rzaCLASS_DSOUND_VOICE = {0xBA40A87E, 0x606C, 0x4CA2, {0x95, 0xCC, 0x0B, 0x61, 0x41, 0xEB, 0xC7, 0xBC}};
const RzaGuid rzaIID_DSOUND_VOICE = {0xBE4B60D3, 0x41F2, 0x4C7E, {0x97, 0x9F, 0x8B, 0xF4, 0xB3, 0x01, 0xB5, 0x23}};

namespace {

const RzMemoryHint kVoiceClassHint = 0x3080D;

const GUID kI3DL2BufferSet = {0xDA0F0521, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kEax1BufferSet = {0x4A4E6FC0, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kEax2BufferSet = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID kZoomFxSet = {0xCD5368E0, 0x3450, 0x11D3, {0x8B, 0x6E, 0x00, 0x10, 0x5A, 0x9B, 0x7B, 0xBC}};

// These are totals with the 16 own rows included, which leaves 12 settable and 13 readable rows
// for the 3D voice interface. VoiceSet and VoiceGet use the same numbers as case labels.
const RzInt32 kSettableCount = 28;
const RzInt32 kReadableCount = 29;
const RzInt32 kOwnRows = 16;

// Rows 0-15 are the voice's own; the rest are the 3D voice interface's.
const RzaAttributeDesc kOwnSettable[kOwnRows] = {
    {{0xE304A5E0, 0x52EB, 0x4398, {0x98, 0xC0, 0x14, 0xA9, 0xA3, 0xEE, 0xB0, 0xC4}}, &rzaTYPE_VECTOR},   // cone orientation
    {{0x31A95701, 0xE2EB, 0x4470, {0x9B, 0x9B, 0xA0, 0xE6, 0x2F, 0xC5, 0xB9, 0xED}}, &rzaTYPE_UINT},     // inside cone angle
    {{0x3899510C, 0x4DE2, 0x4107, {0x81, 0x19, 0x7A, 0xC7, 0x4C, 0x13, 0xFB, 0x3B}}, &rzaTYPE_UINT},     // outside cone angle
    {{0x5A90FD46, 0xE3C7, 0x4BC7, {0x9A, 0x16, 0x31, 0xF7, 0x86, 0x6C, 0x1A, 0xD0}}, &rzaTYPE_REAL},     // cone outside volume
    {{0x2DBAE289, 0x4F8D, 0x43F2, {0xA2, 0xC8, 0x25, 0xBB, 0xD6, 0xF9, 0xCA, 0xEE}}, &rzaTYPE_REAL},     // ZoomFX macro FX
    {{0xCB38CCAE, 0x5D52, 0x4911, {0x9A, 0x8C, 0xDF, 0x56, 0x02, 0x3E, 0x1F, 0x37}}, &rzaTYPE_VECTOR},   // ZoomFX box minimum
    {{0xC454EB6A, 0xA83C, 0x4C69, {0x80, 0x99, 0x5E, 0xEA, 0x54, 0xF7, 0x59, 0x7A}}, &rzaTYPE_VECTOR},   // ZoomFX box maximum
    {{0x62069569, 0x007F, 0x4635, {0x83, 0x40, 0xCE, 0x3C, 0xE3, 0x0C, 0x09, 0x8A}}, &rzaTYPE_MATRIX},   // ZoomFX orientation
    {{0xF0A97802, 0xAD79, 0x42EA, {0x8D, 0x80, 0x71, 0x13, 0xE5, 0x70, 0x65, 0x8D}}, &rzaTYPE_VECTOR},   // ZoomFX front
    {{0x68F95CA6, 0x4C37, 0x4650, {0xAE, 0x47, 0x3C, 0x96, 0xE3, 0xC5, 0x15, 0xD1}}, &rzaTYPE_VECTOR},   // ZoomFX top
    {{0x1BCB8ADC, 0xE8E3, 0x4A44, {0xB1, 0x7E, 0x72, 0xEC, 0xBC, 0xF0, 0xA4, 0xB0}}, &rzaTYPE_INT32},    // direct
    {{0xEA6E5EA3, 0x71F9, 0x4B09, {0xA7, 0x99, 0x5C, 0x9E, 0x79, 0x63, 0x3D, 0x83}}, &rzaTYPE_INT32},    // obstruction
    {{0x8C6908B6, 0xB517, 0x4895, {0xA7, 0xA8, 0xF3, 0x59, 0x15, 0xE6, 0xD8, 0xC0}}, &rzaTYPE_REAL},     // obstruction LF
    {{0xBD0DBD24, 0xB587, 0x4D7A, {0xBB, 0x94, 0x1F, 0x1D, 0x07, 0xC8, 0xAF, 0xFE}}, &rzaTYPE_INT32},    // occlusion
    {{0x6E52DCF8, 0xA709, 0x431C, {0x95, 0xDF, 0x29, 0xDC, 0xA3, 0x0E, 0x20, 0xA2}}, &rzaTYPE_REAL},     // occlusion LF
    {{0xA68F48F1, 0x488A, 0x4B97, {0x9C, 0x2B, 0xEF, 0x63, 0x96, 0x95, 0xDB, 0x2B}}, &rzaTYPE_POINTER},  // environment
};
// In the order and with the types of the settable table, so row n here reads back what row n there
// sets, under an id of its own.
const RzaAttributeDesc kOwnReadable[kOwnRows] = {
    {{0x9E3C0B4C, 0x7DE4, 0x4B94, {0xAB, 0xDD, 0x43, 0xE5, 0x44, 0x3A, 0xAE, 0xAA}}, &rzaTYPE_VECTOR},
    {{0x150B914F, 0xEA55, 0x4FF4, {0xA2, 0x9E, 0x52, 0x76, 0x40, 0xF7, 0x58, 0x12}}, &rzaTYPE_UINT},
    {{0xFA834E76, 0x51CA, 0x476A, {0x92, 0xE0, 0x98, 0xA3, 0x78, 0xBC, 0xC1, 0xE7}}, &rzaTYPE_UINT},
    {{0xA7C4D028, 0x9F8D, 0x430B, {0x97, 0x96, 0x69, 0xCE, 0x69, 0x07, 0x27, 0xC1}}, &rzaTYPE_REAL},
    {{0x38A089F9, 0x3E55, 0x448C, {0xA2, 0x14, 0x2D, 0x23, 0xD0, 0x05, 0xE4, 0x41}}, &rzaTYPE_REAL},
    {{0x9A7AC52E, 0x1673, 0x4887, {0xB9, 0x31, 0xB5, 0x79, 0xC2, 0xA3, 0x52, 0x40}}, &rzaTYPE_VECTOR},
    {{0xA8C6C6AA, 0x964D, 0x4044, {0xBF, 0xF3, 0x74, 0x37, 0x4F, 0x49, 0x4B, 0x9E}}, &rzaTYPE_VECTOR},
    {{0xAF75516B, 0xBAE0, 0x44D7, {0xB0, 0x34, 0xFA, 0xBF, 0x7F, 0x21, 0x36, 0x90}}, &rzaTYPE_MATRIX},
    {{0x6ABF78F3, 0xFF10, 0x4A81, {0xA9, 0x6E, 0x78, 0xA7, 0xA0, 0x24, 0x93, 0xA6}}, &rzaTYPE_VECTOR},
    {{0x8BCF0AEF, 0x8F44, 0x4E8A, {0x92, 0xC1, 0xD0, 0x82, 0xE6, 0x2E, 0x4A, 0x60}}, &rzaTYPE_VECTOR},
    {{0x3A3205BA, 0x65E2, 0x455F, {0x9E, 0x54, 0x85, 0x36, 0x14, 0xAE, 0x2C, 0x44}}, &rzaTYPE_INT32},
    {{0x8066E255, 0xDAE0, 0x4697, {0xA5, 0x62, 0xCB, 0x97, 0x91, 0xFE, 0x22, 0x76}}, &rzaTYPE_INT32},
    {{0xA1F85A15, 0x4E8A, 0x4769, {0xAC, 0xE7, 0xF7, 0x9A, 0x8D, 0xE0, 0x40, 0xFB}}, &rzaTYPE_REAL},
    {{0xB4AFAE90, 0x11A1, 0x4264, {0xBF, 0x72, 0x8C, 0x64, 0x8A, 0x74, 0xB6, 0x4C}}, &rzaTYPE_INT32},
    {{0xF6A4DC7C, 0x4CD2, 0x4274, {0x9E, 0x5F, 0x95, 0xBC, 0xB0, 0x0C, 0x91, 0x5C}}, &rzaTYPE_REAL},
    {{0x2E40BBE8, 0x7197, 0x4EB8, {0xA2, 0x77, 0xF9, 0xE5, 0xBD, 0xD7, 0xC1, 0xF0}}, &rzaTYPE_POINTER},
};

// Joined at registration from the own rows and the 3D voice rows. These tables are static because
// the interface and the class are given pointers to them.
RzaAttributeDesc settableDesc[kSettableCount];
RzaAttributeDesc readableDesc[kReadableCount];
RzaClass *voiceClass = nullptr;
RzaInterface voiceInterface;
RzaInterfaceEntry interfaceSettable[kSettableCount];
RzaInterfaceEntry interfaceReadable[kReadableCount];
RzaAttributeEntry classSettable[kSettableCount];
RzaAttributeEntry classReadable[kReadableCount];

// One record serves all DirectSound waves. Its address is also the mark by which
// RzaDSoundVoiceSetWave knows that a wave's private data is a RzaDSoundBuffer.
RzaDataHandler waveHandler;


const RzaFormatRange kPcm16Mono = {&rzaDATATYPE_PCM, 16, 1, 1, 0xFFFFFFFFu, 0};
const RzaFormatRange kPcm8Mono = {&rzaDATATYPE_PCM, 8, 1, 1, 0xFFFFFFFFu, RZA_FORMAT_UNSIGNED};
const RzaFormatRange kPcm16Stereo = {&rzaDATATYPE_PCM, 16, 2, 1, 0xFFFFFFFFu, 0};
const RzaFormatRange kPcm8Stereo = {&rzaDATATYPE_PCM, 8, 2, 1, 0xFFFFFFFFu, RZA_FORMAT_UNSIGNED};
const RzaFormatRange *const kRanges[] = {&kPcm16Mono, &kPcm8Mono, &kPcm16Stereo, &kPcm8Stereo};

RzBool SoftMode(const RzaDSoundDevice *d) { return (d->flags & RZA_DSDEV_SOFTMIXER) != 0; }
RzBool EnvSupport(const RzaDSoundDevice *d) { return (d->flags & RZA_DSDEV_ENV_SUPPORT) != 0; }

// DirectSound's coordinates: the engine's x negated.
D3DVECTOR ToDS(const RzReal *v) { return D3DVECTOR{-v[0], v[1], v[2]}; }
// The same negation as ToDS, so a value that goes in and comes out again is unchanged: x = 1 is
// kept as -1 and read back as 1.
void FromDS(RzReal *out, const D3DVECTOR &v) {
    out[0] = -v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Bytes of one stored frame, 4 for 16-bit stereo. An empty format gives 1 instead of 0, because
// callers divide by the result.
RzUInt32 FrameBytes(const RzaWave *wave) {
    const RzUInt32 bytes = (wave->stored.bits / 8u) * wave->stored.channels;
    return bytes != 0 ? bytes : 1;
}

RzaObject *Mixer(const RzaDSoundDevice *d) { return d->mixer; }

void SetReal(RzaObject *softVoice, RzInt32 row, RzReal value) { RzaSoftVoiceSet(softVoice, row, &value); }

void *VoiceCommit(RzaObject *object);

// Chooses the voice's mode for life: on a software-mixer device it gets a software voice,
// otherwise it will hold a DirectSound buffer. The other functions tell the modes apart by the
// device flag or by softVoice, so that voice is made before any of them is called.
void *VoiceConstruct(RzaObject *object, RzaObject *parent, void *params, RzaAllocFunc, void *) {
    RzaDSoundVoice *v = new (object->data) RzaDSoundVoice();
    RzaDSoundDevice *d = RzaDSoundDeviceData(parent);
    v->device = d;
    // Of the caller's word only the two lowest bits are kept, so it cannot set the change or
    // pending flags that share this field.
    v->flags = params != nullptr ? *static_cast<const RzUInt32 *>(params) & 0x3u : RZA_DSVOICE_ZOOMFX_PARAMS;
    if (SoftMode(d)) {
        v->softVoice = RzaSoftVoiceCreate(Mixer(d), 0, nullptr, nullptr);
        if (v->softVoice == nullptr) return nullptr;
    }
    // Puts the wave, buffer and gains into the state of a voice without a wave, before the
    // defaults are filled in.
    RzaDSoundVoiceSetWave(object, nullptr);
    v->frequency = 48000.0f;
    v->volume = 1.0f;
    v->pan = 0.0f;
    v->distanceGain = v->dopplerRatio = 1.0f;
    if (EnvSupport(d)) {
        v->environment = kRzaDefaultEnvironment;
        v->environment.room = 0;
        v->environment.roomHF = 0;
        v->environment.roomRolloffFactor = 10.0f;
    }
    v->obstructionLFRatio = v->occlusionLFRatio = 0.25f;
    v->minimumDistance = 1.0f;
    v->buffer3D.dwSize = sizeof(DS3DBUFFER);
    v->buffer3D.dwInsideConeAngle = v->buffer3D.dwOutsideConeAngle = 360;
    v->buffer3D.vConeOrientation = D3DVECTOR{0.0f, 0.0f, 1.0f};
    // DirectSound does not attenuate a source nearer than the minimum distance. With 9999 of 10000
    // it leaves almost the whole range alone, and the falloff comes from distanceGain instead.
    v->buffer3D.flMinDistance = 9999.0f;
    v->buffer3D.flMaxDistance = 10000.0f;
    v->buffer3D.dwMode = (v->flags & RZA_DSVOICE_HEAD_RELATIVE) != 0 ? DS3DMODE_HEADRELATIVE : DS3DMODE_NORMAL;
    v->zoomFx.front = D3DVECTOR{0.0f, 0.0f, 1.0f};
    v->zoomFx.top = D3DVECTOR{0.0f, 1.0f, 0.0f};
    // Everything is marked as changed so that the first commit with a wave writes the full state.
    // The commit just below finds no wave and returns early, which leaves these marks in place.
    v->flags |= RZA_DSVOICE_3D_CHANGED | RZA_DSVOICE_FREQUENCY_CHANGED | RZA_DSVOICE_VOLUME_CHANGED |
                RZA_DSVOICE_PAN_CHANGED;
    if (EnvSupport(d)) v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED | RZA_DSVOICE_ENV_CHANGED;
    VoiceCommit(object);
    return object;
}

// The wave is detached while the software voice still exists, because detaching goes through that
// voice; in buffer mode it releases the voice's buffer.
void VoiceDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    RzaDSoundVoiceSetWave(object, nullptr);
    if (v->softVoice != nullptr) RzaObjectDestroy(v->softVoice, nullptr, nullptr);
    v->softVoice = nullptr;
    v->~RzaDSoundVoice();
}

// Writes the environment through one property set, taking the first that the device has in the
// order I3DL2, EAX 1, EAX 2. The caller has checked that the buffer has a property interface.
void ApplyEnvironment(RzaDSoundVoice *v) {
    const RzaDSoundDevice *d = v->device;
    IKsPropertySet *set = v->buffer.properties;
    const RzaDSoundSeam *seam = RzaDSoundSeamInUse();
    const RzaEnvironment &e = v->environment;
    if ((d->flags & RZA_DSDEV_I3DL2) != 0) {
        struct {
            LONG direct, directHF, room, roomHF;
            FLOAT rolloff;
            LONG obstruction;
            FLOAT obstructionLF;
            LONG occlusion;
            FLOAT occlusionLF;
        } block = {v->direct, 0, e.room, e.roomHF, e.roomRolloffFactor, v->obstruction, v->obstructionLFRatio,
                   v->occlusion, v->occlusionLFRatio};
        // The driver reads the block as raw bytes, so the order and width of the fields are fixed:
        // nine fields of 4 bytes make 36.
        static_assert(sizeof(block) == 36, "I3DL2 buffer properties are 36 bytes");
        seam->setProperty(set, kI3DL2BufferSet, 0, &block, sizeof(block));
    } else if ((d->flags & RZA_DSDEV_EAX1) != 0) {
        // This set takes a linear mix instead of a level in hundredths of a decibel: room 0
        // becomes 1.0 and room -2000 becomes 0.1.
        FLOAT mix = std::pow(10.0f, e.room / 2000.0f);
        seam->setProperty(set, kEax1BufferSet, 0, &mix, sizeof(mix));
    } else if ((d->flags & RZA_DSDEV_EAX2) != 0) {
        struct {
            LONG direct, directHF, room, roomHF;
            FLOAT rolloff;
            LONG obstruction;
            FLOAT obstructionLF;
            LONG occlusion;
            FLOAT occlusionLF, occlusionRoom;
            LONG outsideVolumeHF;
            FLOAT airAbsorption;
            DWORD flags;
        } block = {v->direct,          0,     e.room, e.roomHF, e.roomRolloffFactor, v->obstruction,
                   v->obstructionLFRatio, v->occlusion, v->occlusionLFRatio, 0.5f, e.roomHF, 1.0f, 1};
        static_assert(sizeof(block) == 52, "EAX 2.0 buffer properties are 52 bytes");
        seam->setProperty(set, kEax2BufferSet, 1, &block, sizeof(block));
    }
}

// Turns the flags that the setters left into DirectSound or software-voice calls, then reads the
// position back. The order matters: the 3D step may mark volume and frequency as changed, so it
// comes before those are written, and the play request comes after them so that a sound starts
// with its new values. A flag is cleared when its change has been handled and otherwise waits for
// a later commit.
void *VoiceCommit(RzaObject *object) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    RzaDSoundDevice *d = v->device;
    // Without a wave there is no buffer to write to. The flags stay as they are and are applied
    // once a wave has been set.
    if (v->wave == nullptr) {
        v->playCursor = 0;
        return object;
    }
    const RzBool soft = SoftMode(d);
    IDirectSoundBuffer *buffer = v->buffer.buffer;
    // Asked before the play request is handled below, so a pending start or stop already counts
    // here.
    RzBool playing = RzaDSoundVoiceIsPlaying(object);
    if ((v->wave->flags & RZA_WAVE_POSITIONAL) != 0 && d->listener != nullptr) {
        if (!soft) {
            RzaVoice3DSource source;
            FromDS(source.position, v->buffer3D.vPosition);
            FromDS(source.velocity, v->buffer3D.vVelocity);
            source.minimumDistance = v->minimumDistance;
            source.maximumDistance = v->buffer3D.flMaxDistance;
            RzaVoice3DResult result;
            RzaVoice3DCompute(d->listener, &source, &result, d->outputMode);
            // A new wave starts at its computed gain. After that each commit goes half of the
            // remaining way, which softens jumps: from 1.0 towards 0.2 the steps are 0.6, 0.4 and
            // 0.3.
            if ((v->flags & RZA_DSVOICE_WAVE_CHANGED) != 0)
                v->distanceGain = result.gain;
            else
                v->distanceGain += (result.gain - v->distanceGain) * 0.5f;
            // Set on each such commit, since the gain may still be moving even when nobody changed
            // the volume.
            v->flags |= RZA_DSVOICE_VOLUME_CHANGED;
            if ((d->flags & RZA_DSDEV_LIBRARY3D) != 0) {
                v->dopplerRatio = result.doppler;
                v->flags |= RZA_DSVOICE_FREQUENCY_CHANGED;
                // The side runs from 0 to 1 across the listener and becomes a pan from -5000 to
                // 5000, with 0.5 in the middle giving 0.
                buffer->SetPan(static_cast<LONG>(5000.0f * (2.0f * result.side - 1.0f)));
            } else if ((v->flags & RZA_DSVOICE_3D_CHANGED) != 0 && v->buffer.buffer3D != nullptr) {
                // The immediate mode applies the block at once, so no separate commit of deferred
                // settings is needed. If the buffer has no 3D interface the flag stays set.
                v->buffer.buffer3D->SetAllParameters(&v->buffer3D, DS3D_IMMEDIATE);
                v->flags &= ~RZA_DSVOICE_3D_CHANGED;
            }
        } else if ((v->flags & RZA_DSVOICE_3D_CHANGED) != 0) {
            // The software voice gets position, velocity and distances as they are, in the
            // engine's coordinates. No gain or Doppler is computed here in this mode.
            RzReal p[3], u[3];
            FromDS(p, v->buffer3D.vPosition);
            FromDS(u, v->buffer3D.vVelocity);
            SetReal(v->softVoice, RZA_SOFTVOICE_SET_MIN_DISTANCE, v->minimumDistance);
            SetReal(v->softVoice, RZA_SOFTVOICE_SET_MAX_DISTANCE, v->buffer3D.flMaxDistance);
            RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_POSITION, p);
            RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_VELOCITY, u);
            v->flags &= ~RZA_DSVOICE_3D_CHANGED;
        }
    }
    // Comes after the gain step, which needs to see the flag, and before the frequency is written.
    // If no frequency has been marked since the wave was set, the voice takes the rate the wave is
    // stored at.
    if ((v->flags & RZA_DSVOICE_WAVE_CHANGED) != 0) {
        if ((v->flags & RZA_DSVOICE_FREQUENCY_CHANGED) == 0) {
            v->frequency = static_cast<RzReal>(v->wave->stored.rate);
            v->flags |= RZA_DSVOICE_FREQUENCY_CHANGED;
        }
        v->flags &= ~RZA_DSVOICE_WAVE_CHANGED;
    }
    if (EnvSupport(d) && (v->flags & RZA_DSVOICE_ZOOMFX_CHANGED) != 0 &&
        (v->flags & RZA_DSVOICE_ZOOMFX_PARAMS) != 0 && v->buffer.properties != nullptr) {
        static_assert(sizeof(v->zoomFx) == 52, "the ZoomFX block is 52 bytes");
        RzaDSoundSeamInUse()->setProperty(v->buffer.properties, kZoomFxSet, 0, &v->zoomFx, sizeof(v->zoomFx));
        v->flags &= ~RZA_DSVOICE_ZOOMFX_CHANGED;
    }
    // Software-mixer mode has no buffer: the software voice takes the values.
    if ((v->flags & RZA_DSVOICE_FREQUENCY_CHANGED) != 0) {
        // The Doppler ratio is applied to the buffer alone and v->frequency keeps the plain value.
        // At 44100 Hz a ratio of 1.05 plays at 46305 Hz.
        if (soft)
            SetReal(v->softVoice, RZA_SOFTVOICE_SET_FREQUENCY, v->frequency);
        else
            buffer->SetFrequency(static_cast<DWORD>(v->dopplerRatio * v->frequency));
        v->flags &= ~RZA_DSVOICE_FREQUENCY_CHANGED;
    }
    if ((v->flags & RZA_DSVOICE_VOLUME_CHANGED) != 0) {
        // For a buffer, the three linear gains are multiplied before the change to hundredths of a
        // decibel. The software voice gets its own volume alone.
        if (soft)
            SetReal(v->softVoice, RZA_SOFTVOICE_SET_VOLUME, v->volume);
        else
            buffer->SetVolume(RzaGainToMillibels(d->masterVolume * v->distanceGain * v->volume));
        v->flags &= ~RZA_DSVOICE_VOLUME_CHANGED;
    }
    // A positional wave gets its left-right placement from the 3D step, so the pan is held back.
    // Its flag stays set and takes effect if a wave without position follows.
    if ((v->flags & RZA_DSVOICE_PAN_CHANGED) != 0 && (v->wave->flags & RZA_WAVE_POSITIONAL) == 0) {
        if (soft)
            SetReal(v->softVoice, RZA_SOFTVOICE_SET_PAN, v->pan);
        else
            buffer->SetPan(static_cast<LONG>(5000.0f * v->pan));
        v->flags &= ~RZA_DSVOICE_PAN_CHANGED;
    }
    if ((v->flags & RZA_DSVOICE_PLAY_PENDING) != 0) {
        v->flags &= ~RZA_DSVOICE_PLAY_PENDING;
        bool apply = true;
        if (soft) {
            RzUInt32 state = 0;
            // RzaDSoundVoiceSetPlay has already passed the request to the software voice, so this
            // just reads back what came of it.
            RzaSoftVoiceGet(v->softVoice, RZA_SOFTVOICE_SET_PLAY, &state);
            playing = state != 0;
        } else {
            DWORD status = 0;
            if (SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0) {
                // A running buffer is stopped first even when the request is to play, so asking
                // again restarts the sound. If the stop fails, the rest of the request is dropped
                // and the buffer keeps running.
                if (FAILED(buffer->Stop()))
                    apply = false;
                else
                    v->playCursor = 0;
            }
            if (apply && (v->flags & RZA_DSVOICE_PLAY) != 0) {
                DWORD at = 0;
                // A pending cursor is used up here, so playback begins at the requested byte.
                // Without one the sound begins at 0.
                if ((v->flags & RZA_DSVOICE_CURSOR_PENDING) != 0) {
                    at = v->cursorRequest;
                    v->flags &= ~RZA_DSVOICE_CURSOR_PENDING;
                }
                buffer->SetCurrentPosition(at);
                playing = SUCCEEDED(buffer->Play(0, 0, (v->flags & RZA_DSVOICE_LOOP) != 0 ? DSBPLAY_LOOPING : 0));
            } else if (apply) {
                buffer->SetCurrentPosition(0);
                playing = 0;
            }
        }
        // The play flag holds a request, not a state. Once the request is handled,
        // RzaDSoundVoiceIsPlaying asks the buffer or the software voice.
        v->flags &= ~RZA_DSVOICE_PLAY;
    }
    // Still pending here when no start used it up: this moves a buffer that goes on playing or has
    // stopped. A software voice got its cursor when it was set.
    if ((v->flags & RZA_DSVOICE_CURSOR_PENDING) != 0) {
        if (!soft) buffer->SetCurrentPosition(v->cursorRequest);
        v->flags &= ~RZA_DSVOICE_CURSOR_PENDING;
    }
    // A stopped voice reports frame 0. For a playing buffer the byte position is divided by the
    // frame size, so byte 4096 of a 16-bit stereo wave is frame 1024.
    if (!playing) {
        v->playCursor = 0;
    } else if (soft) {
        RzaSoftVoiceGet(v->softVoice, RZA_SOFTVOICE_SET_CURSOR, &v->playCursor);
    } else {
        DWORD play = 0, write = 0;
        if (SUCCEEDED(buffer->GetCurrentPosition(&play, &write))) v->playCursor = play / FrameBytes(v->wave);
    }
    if ((v->flags & RZA_DSVOICE_ENV_CHANGED) != 0) {
        // On a buffer without a property interface the change is dropped, as the flag is cleared
        // either way.
        if (v->buffer.properties != nullptr) ApplyEnvironment(v);
        v->flags &= ~RZA_DSVOICE_ENV_CHANGED;
    }
    return object;
}

void SetVector(D3DVECTOR *to, const void *value) { *to = ToDS(static_cast<const RzReal *>(value)); }

// Most rows store the value, mark what changed and leave the device calls to VoiceCommit. Play,
// cursor, loop, wave and reverb go through the public functions, because a software voice takes
// these at once.
RzBool VoiceSet(RzaObject *object, RzInt32 row, void *value) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    // Rows 7, 15 and 25 carry a matrix, an environment and a wave, which must not be read as a
    // number. For the other rows the value is read both as a real and as a word, and the case
    // picks the one it needs.
    const RzReal real = (row == 7 || row == 15 || row == 25 || value == nullptr) ? 0.0f
                                                                               : *static_cast<const RzReal *>(value);
    const RzUInt32 word = (row == 7 || row == 15 || row == 25 || value == nullptr)
                              ? 0
                              : *static_cast<const RzUInt32 *>(value);
    switch (row) {
    case 0: SetVector(&v->buffer3D.vConeOrientation, value); v->flags |= RZA_DSVOICE_3D_CHANGED; return 1;
    case 1: v->buffer3D.dwInsideConeAngle = word; v->flags |= RZA_DSVOICE_3D_CHANGED; return 1;
    case 2: v->buffer3D.dwOutsideConeAngle = word; v->flags |= RZA_DSVOICE_3D_CHANGED; return 1;
    case 3:
        // The gain is kept in the hundredths of a decibel that DS3DBUFFER uses. VoiceGet turns it
        // back with a power of ten.
        v->buffer3D.lConeOutsideVolume = RzaGainToMillibels(real);
        v->flags |= RZA_DSVOICE_3D_CHANGED;
        return 1;
    // Kept as a whole number of hundredths: 1.5 is stored as 150, and a finer fraction is cut off.
    case 4: v->zoomFx.macroFx = static_cast<LONG>(real * 100.0f); v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED; return 1;
    case 5: SetVector(&v->zoomFx.boxMinimum, value); v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED; return 1;
    case 6: SetVector(&v->zoomFx.boxMaximum, value); v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED; return 1;
    case 7: {
        if (value == nullptr) return 0;
        const RzAffineMatrix *m = static_cast<const RzAffineMatrix *>(value);
        // Only the up and at axes are stored. VoiceGet works out the right axis from them.
        const RzReal up[3] = {m->up.x, m->up.y, m->up.z}, at[3] = {m->at.x, m->at.y, m->at.z};
        v->zoomFx.top = ToDS(up);
        v->zoomFx.front = ToDS(at);
        v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED;
        return 1;
    }
    case 8: SetVector(&v->zoomFx.front, value); v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED; return 1;
    case 9: SetVector(&v->zoomFx.top, value); v->flags |= RZA_DSVOICE_ZOOMFX_CHANGED; return 1;
    case 10: v->direct = static_cast<RzInt32>(word); v->flags |= RZA_DSVOICE_ENV_CHANGED; return 1;
    case 11: v->obstruction = static_cast<RzInt32>(word); v->flags |= RZA_DSVOICE_ENV_CHANGED; return 1;
    case 12: v->obstructionLFRatio = real; v->flags |= RZA_DSVOICE_ENV_CHANGED; return 1;
    case 13: v->occlusion = static_cast<RzInt32>(word); v->flags |= RZA_DSVOICE_ENV_CHANGED; return 1;
    case 14: v->occlusionLFRatio = real; v->flags |= RZA_DSVOICE_ENV_CHANGED; return 1;
    case 15:
        if (value == nullptr) return 0;
        v->environment = *static_cast<const RzaEnvironment *>(value);
        v->flags |= RZA_DSVOICE_ENV_CHANGED;
        return 1;
    case 16: SetVector(&v->buffer3D.vPosition, value); v->flags |= RZA_DSVOICE_3D_CHANGED; return 1;
    case 17: SetVector(&v->buffer3D.vVelocity, value); v->flags |= RZA_DSVOICE_3D_CHANGED; return 1;
    // Zero, a negative number and a NaN all fail the comparison and become 0.00001, so the
    // distance calculation gets a positive minimum.
    case 18: v->minimumDistance = real > 0.0f ? real : 0.00001f; v->flags |= RZA_DSVOICE_3D_CHANGED; return 1;
    case 19:
        v->buffer3D.flMaxDistance = real;
        // The minimum sits a ten-thousandth below the maximum, the same relation as in the
        // defaults: 10000 gives 9999. The distance kept for row 18 is separate from this one.
        v->buffer3D.flMinDistance = real - real * 0.0001f;
        v->flags |= RZA_DSVOICE_3D_CHANGED;
        return 1;
    case 20: v->frequency = real; v->flags |= RZA_DSVOICE_FREQUENCY_CHANGED; return 1;
    case 21: v->volume = real; v->flags |= RZA_DSVOICE_VOLUME_CHANGED; return 1;
    case 22: RzaDSoundVoiceSetPlay(object, word != 0); return 1;
    case 23: RzaDSoundVoiceSetCursor(object, word); return 1;
    case 24: RzaDSoundVoiceSetLoop(object, word != 0); return 1;
    // Here the value is the wave itself, not a pointer to it, and null takes the current wave
    // away.
    case 25: RzaDSoundVoiceSetWave(object, static_cast<RzaWave *>(value)); return 1;
    case 26: v->pan = real; v->flags |= RZA_DSVOICE_PAN_CHANGED; return 1;
    case 27: RzaDSoundVoiceSetReverbMix(object, real); return 1;
    default: return 0;
    }
}

void GetVector(void *value, const D3DVECTOR &v) { FromDS(static_cast<RzReal *>(value), v); }

// Follows the setter's rows up to 26. From 27 on they differ: 27 tells whether the voice can be
// panned, and the reverb mix is read at 28.
RzBool VoiceGet(RzaObject *object, RzInt32 row, void *value) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    RzReal *real = static_cast<RzReal *>(value);
    RzUInt32 *word = static_cast<RzUInt32 *>(value);
    switch (row) {
    case 0: GetVector(value, v->buffer3D.vConeOrientation); return 1;
    case 1: *word = v->buffer3D.dwInsideConeAngle; return 1;
    case 2: *word = v->buffer3D.dwOutsideConeAngle; return 1;
    case 3: *real = std::pow(10.0f, v->buffer3D.lConeOutsideVolume / 2000.0f); return 1;
    case 4: *real = v->zoomFx.macroFx * 0.01f; return 1;
    case 5: GetVector(value, v->zoomFx.boxMinimum); return 1;
    case 6: GetVector(value, v->zoomFx.boxMaximum); return 1;
    case 7: {
        RzAffineMatrix *m = static_cast<RzAffineMatrix *>(value);
        RzReal up[3], at[3];
        FromDS(up, v->zoomFx.top);
        FromDS(at, v->zoomFx.front);
        m->up = RzV3d{up[0], up[1], up[2]};
        m->at = RzV3d{at[0], at[1], at[2]};
        // The right axis is up cross at. With up (0, 1, 0) and at (0, 0, 1) it comes out as (1, 0,
        // 0). The matrix's other members are left as the caller had them.
        m->right = RzV3d{up[1] * at[2] - up[2] * at[1], up[2] * at[0] - up[0] * at[2], up[0] * at[1] - up[1] * at[0]};
        return 1;
    }
    case 8: GetVector(value, v->zoomFx.front); return 1;
    case 9: GetVector(value, v->zoomFx.top); return 1;
    case 10: *word = static_cast<RzUInt32>(v->direct); return 1;
    case 11: *word = static_cast<RzUInt32>(v->obstruction); return 1;
    case 12: *real = v->obstructionLFRatio; return 1;
    case 13: *word = static_cast<RzUInt32>(v->occlusion); return 1;
    case 14: *real = v->occlusionLFRatio; return 1;
    case 15: {
        // Unlike in VoiceSet, the value points to a pointer to the caller's block, which is filled
        // with a copy. A null block gives 0.
        RzaEnvironment *out = *static_cast<RzaEnvironment **>(value);
        if (out == nullptr) return 0;
        *out = v->environment;
        return 1;
    }
    case 16: GetVector(value, v->buffer3D.vPosition); return 1;
    case 17: GetVector(value, v->buffer3D.vVelocity); return 1;
    case 18: *real = v->minimumDistance; return 1;
    case 19: *real = v->buffer3D.flMaxDistance; return 1;
    // This is the frequency without the Doppler ratio, so it may differ from the rate the buffer
    // is playing at.
    case 20: *real = v->frequency; return 1;
    case 21: *real = v->volume; return 1;
    case 22: *word = RzaDSoundVoiceIsPlaying(object); return 1;
    // As of the last commit or cursor request, in frames.
    case 23: *word = v->playCursor; return 1;
    case 24: *word = (v->flags & RZA_DSVOICE_LOOP) != 0; return 1;
    case 25: *static_cast<RzaWave **>(value) = v->wave; return 1;
    case 26: *real = v->pan; return 1;
    // True for a wave without position, the only kind for which VoiceCommit applies the pan.
    // Without a wave the answer is 0.
    case 27: *word = v->wave != nullptr && (v->wave->flags & RZA_WAVE_POSITIONAL) == 0; return 1;
    case 28: *real = RzaDSoundVoiceGetReverbMix(object); return 1;
    default: return 0;
    }
}

// --- wave handler ----------------------------------------------------------------

RzaDSoundBuffer *WaveBuffer(RzaWave *wave) { return static_cast<RzaDSoundBuffer *>(wave->privateData); }

RzBool IsDevice(RzaObject *object) { return RzaGuidCompare(object->klass->id.guid, &rzaCLASS_DSOUND_DEVICE) == 0; }

// Returns 1 to go on with the next object and 0 to stop, so the device stored is the first one
// met.
RzBool FindDevice(RzaObject *object, void *userData) {
    if (!IsDevice(object)) return 1;
    *static_cast<RzaObject **>(userData) = object;
    return 0;
}

// Gives the wave its storage on the device: a software wave held in wave->data, or a DirectSound
// buffer in its private data. The other handler functions test wave->data to see which of the two
// they have.
RzBool WaveCreate(RzaWave *wave, void *user) {
    // Without an owner (a bank read for the default handler) the waves go to
    // the first device.
    RzaObject *owner = static_cast<RzaObject *>(user);
    if (owner == nullptr) RzaObjectForEach(FindDevice, &owner);
    wave->handlerWord = wave->stored.dataSize;
    if (owner == nullptr || !IsDevice(owner)) return 0;
    RzaDSoundDevice *d = RzaDSoundDeviceData(owner);
    if (SoftMode(d)) {
        // The software wave handler takes 16-bit PCM only: 8-bit waves are
        // stored widened.
        RzaSampleFormat inner = wave->stored;
        inner.bits = 16;
        inner.flags &= static_cast<RzUInt8>(~RZA_FORMAT_UNSIGNED);
        // Goes through the frame count: 1000 bytes of 8-bit stereo are 500 frames, which need 500
        // * 2 * 2 = 2000 bytes at 16 bits.
        inner.dataSize = wave->stored.dataSize / FrameBytes(wave) * 2u * wave->stored.channels;
        RzaWave *copy = RzaSoftWaveCreate(Mixer(d), &wave->stored, &inner,
                                          (wave->flags & RZA_WAVE_POSITIONAL) != 0, nullptr);
        if (copy == nullptr) return 0;
        // The copy belongs to this wave alone, and WaveDestroy releases it. It must not turn up in
        // a dictionary as a wave of its own.
        RzaWaveRemoveFromAll(copy);
        wave->data = copy;
        return 1;
    }
    DWORD flags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC;
    const RzBool positional = (wave->flags & RZA_WAVE_POSITIONAL) != 0;
    const RzBool library3D = (d->flags & RZA_DSDEV_LIBRARY3D) != 0;
    // DirectSound does not allow pan control together with 3D control on one buffer. Positional
    // waves get it when the library does the 3D work itself and places them by pan.
    if (!positional || library3D) flags |= DSBCAPS_CTRLPAN;
    // Deferred location lets DirectSound choose between hardware and software when the buffer is
    // played.
    flags |= (d->flags & RZA_DSDEV_SOFTWARE) != 0 ? DSBCAPS_LOCSOFTWARE : DSBCAPS_LOCDEFER;
    // With global focus the buffer stays audible while another application has the input focus.
    if ((d->flags & RZA_DSDEV_GLOBAL_FOCUS) != 0) flags |= DSBCAPS_GLOBALFOCUS;
    return RzaDSoundBufferCreate(d->dsound, &wave->stored, positional && !library3D, 1, flags, WaveBuffer(wave)) !=
           nullptr;
}

// Releases whichever storage WaveCreate made.
void WaveDestroy(RzaWave *wave) {
    if (wave->data != nullptr) {
        RzaWaveRelease(static_cast<RzaWave *>(wave->data));
        wave->data = nullptr;
    } else {
        RzaDSoundBufferRelease(WaveBuffer(wave));
    }
}

RzaWave *WaveWrite(RzaWave *wave, RzUInt32 offset, const void *data, RzUInt32 length) {
    if (wave->data != nullptr) {
        return RzaWaveWrite(static_cast<RzaWave *>(wave->data), offset, data, length) != nullptr ? wave : nullptr;
    }
    IDirectSoundBuffer *buffer = WaveBuffer(wave)->buffer;
    // Subtracting after the first test avoids the overflow that offset + length could have. With
    // 8192 bytes stored, 200 bytes at offset 8000 are refused, as 192 remain.
    if (offset > wave->stored.dataSize || length > wave->stored.dataSize - offset) return nullptr;
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (buffer == nullptr || FAILED(buffer->Lock(offset, length, &part1, &bytes1, &part2, &bytes2, 0))) return nullptr;
    const RzUInt8 *from = static_cast<const RzUInt8 *>(data);
    // Both copies are limited to the locked sizes and to the caller's length, so neither side is
    // overrun if DirectSound locks a different amount.
    const DWORD first = bytes1 < length ? bytes1 : length;
    std::memcpy(part1, from, first);
    if (part2 != nullptr && length > first) std::memcpy(part2, from + first, std::min<DWORD>(bytes2, length - first));
    // Unlock gets the regions exactly as Lock returned them. If it fails the write counts as
    // failed, although the bytes were copied.
    return SUCCEEDED(buffer->Unlock(part1, bytes1, part2, bytes2)) ? wave : nullptr;
}

RzaWave *WaveRead(RzaWave *wave, const RzaSampleFormat *format, RzUInt32 offset, void *out) {
    if (wave->data != nullptr) {
        RzaWave *inner = static_cast<RzaWave *>(wave->data);
        RzaSampleFormat requested = *format;
        // The caller's offset counts in this wave's frames, and the software copy may have wider
        // ones: byte 100 of an 8-bit stereo wave is frame 50, which is byte 200 of the copy.
        const RzUInt32 innerOffset = offset / FrameBytes(wave) * FrameBytes(inner);
        return RzaWaveRead(inner, &requested, innerOffset, out) != nullptr ? wave : nullptr;
    }
    IDirectSoundBuffer *buffer = WaveBuffer(wave)->buffer;
    // The number of bytes to read is the dataSize of the requested format, under the same bounds
    // as a write.
    if (offset > wave->stored.dataSize || format->dataSize > wave->stored.dataSize - offset) return nullptr;
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    const DWORD length = format->dataSize;
    if (buffer == nullptr || FAILED(buffer->Lock(offset, length, &part1, &bytes1, &part2, &bytes2, 0))) return nullptr;
    RzUInt8 *to = static_cast<RzUInt8 *>(out);
    const DWORD first = bytes1 < length ? bytes1 : length;
    std::memcpy(to, part1, first);
    if (part2 != nullptr && length > first) std::memcpy(to + first, part2, std::min<DWORD>(bytes2, length - first));
    return SUCCEEDED(buffer->Unlock(part1, bytes1, part2, bytes2)) ? wave : nullptr;
}

}  // namespace

RzaDSoundVoice *RzaDSoundVoiceData(RzaObject *voice) { return static_cast<RzaDSoundVoice *>(voice->data); }

// Needs the device class, under which the voice class is made. When a later step fails, what was
// made before it is undone, so null leaves no voice class or interface behind.
RzaClass *RzaDSoundVoiceRegister(void) {
    if (voiceClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSOUND_VOICE, nullptr) == voiceClass) return voiceClass;
    RzaClass *deviceClass = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
    if (deviceClass == nullptr) return nullptr;
    for (RzInt32 i = 0; i < kOwnRows; ++i) {
        settableDesc[i] = kOwnSettable[i];
        readableDesc[i] = kOwnReadable[i];
    }
    // The interface's own row numbers start at 0, so 16 is subtracted: row 20 here is its row 4.
    for (RzInt32 i = kOwnRows; i < kSettableCount; ++i) settableDesc[i] = rzaVOICE3D_SETTABLE[i - kOwnRows];
    for (RzInt32 i = kOwnRows; i < kReadableCount; ++i) readableDesc[i] = rzaVOICE3D_READABLE[i - kOwnRows];
    RzaClass *klass = RzaClassCreate(deviceClass, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, kVoiceClassHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_DSOUND_VOICE, nullptr);
    RzaClassEntriesFill(classSettable, settableDesc, kSettableCount, VoiceSet);
    RzaClassEntriesFill(classReadable, readableDesc, kReadableCount, VoiceGet);
    RzaInterface *iface =
        RzaClassSetAttributes(klass, classSettable, kSettableCount, classReadable, kReadableCount) == nullptr
            ? nullptr
            : RzaInterfaceRegisterStatic(&voiceInterface, &rzaIID_DSOUND_VOICE, interfaceSettable, settableDesc,
                                         kSettableCount, interfaceReadable, readableDesc, kReadableCount);
    // A null iface stands for a failure of either the attributes or the interface registration, so
    // the interface is destroyed only if it came into being.
    if (iface == nullptr || RzaClassSetInterface(klass, iface) == nullptr) {
        if (iface != nullptr) RzaInterfaceDestroy(iface);
        RzaClassDestroy(klass);
        return nullptr;
    }
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaDSoundVoice)) | (3u << 28);
    klass->paramSize = sizeof(RzUInt32);
    klass->instancesPerBlock = 1;
    klass->construct = VoiceConstruct;
    klass->commit = VoiceCommit;
    klass->destruct = VoiceDestruct;
    // The same value that VoiceConstruct takes when it gets no parameters; the two should stay
    // equal.
    klass->defaults = [](RzInt32, void *params) { *static_cast<RzUInt32 *>(params) = RZA_DSVOICE_ZOOMFX_PARAMS; };
    voiceClass = klass;
    return klass;
}

// Both lookups compare with this module's own records, so an interface or class that is already
// gone, or that another registration put under the same id, is left alone.
void RzaDSoundVoiceUnregister(void) {
    if (RzaInterfaceFind(&rzaIID_DSOUND_VOICE) == &voiceInterface) RzaInterfaceDestroy(&voiceInterface);
    if (voiceClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSOUND_VOICE, nullptr) == voiceClass)
        RzaClassDestroy(voiceClass);
    voiceClass = nullptr;
}

RzaObject *RzaDSoundVoiceCreate(RzaObject *device, RzUInt32 *params, RzUInt32 objectFlags, RzaAllocFunc alloc,
                                void *allocData) {
    // Needs RzaDSoundVoiceRegister to have run; before that, or without a device, the result is
    // null.
    if (voiceClass == nullptr || device == nullptr) return nullptr;
    return RzaObjectCreate(voiceClass, device, objectFlags, params, alloc, allocData);
}

// Records the request; a DirectSound buffer starts or stops at the next commit. A software voice
// is told at once as well. Of several requests before a commit, the last one counts.
void RzaDSoundVoiceSetPlay(RzaObject *object, RzBool flag) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    v->flags = (v->flags & ~RZA_DSVOICE_PLAY) | (flag ? RZA_DSVOICE_PLAY : 0) | RZA_DSVOICE_PLAY_PENDING;
    if (v->softVoice != nullptr) {
        RzUInt32 word = flag ? 1 : 0;
        RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_PLAY, &word);
    }
}

RzBool RzaDSoundVoiceIsPlaying(RzaObject *object) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    // A request not yet committed decides the answer, so a caller sees the state it asked for
    // before the device has followed.
    if ((v->flags & RZA_DSVOICE_PLAY_PENDING) != 0) return (v->flags & RZA_DSVOICE_PLAY) != 0;
    if (v->wave == nullptr) return 0;
    if (v->softVoice != nullptr) {
        RzUInt32 state = 0;
        RzaSoftVoiceGet(v->softVoice, RZA_SOFTVOICE_SET_PLAY, &state);
        return state != 0;
    }
    DWORD status = 0;
    return v->buffer.buffer != nullptr && SUCCEEDED(v->buffer.buffer->GetStatus(&status)) &&
           (status & DSBSTATUS_PLAYING) != 0;
}

// Takes frames and keeps bytes for the buffer: frame 1000 of a 16-bit stereo wave is byte 4000.
// The stored cursor changes at once, so it reads as the new position before the commit.
void RzaDSoundVoiceSetCursor(RzaObject *object, RzUInt32 frames) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    if (v->softVoice != nullptr) {
        RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_CURSOR, &frames);
        return;
    }
    if (v->wave == nullptr) return;  // the byte offset needs the wave's format
    v->playCursor = frames;
    v->cursorRequest = frames * FrameBytes(v->wave);
    v->flags |= RZA_DSVOICE_CURSOR_PENDING;
}

// For a buffer the flag is read when a play request is committed, so changing it during playback
// takes effect at the next start.
void RzaDSoundVoiceSetLoop(RzaObject *object, RzBool flag) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    if (v->softVoice != nullptr) {
        RzUInt32 word = flag ? 1 : 0;
        RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_LOOP, &word);
    }
    v->flags = (v->flags & ~RZA_DSVOICE_LOOP) | (flag ? RZA_DSVOICE_LOOP : 0);
}

// Detaches the old wave completely before trying the new one, so a failure leaves the voice
// without a wave and not with the old one. As nothing is returned, callers compare v->wave to
// learn the result. The voice takes no reference here, so the wave must stay alive while it is
// set.
void RzaDSoundVoiceSetWave(RzaObject *object, RzaWave *wave) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    RzaDSoundDevice *d = v->device;
    // Asks for a stop, so that playback does not carry over to the new wave without a new play
    // request.
    if (RzaDSoundVoiceIsPlaying(object)) RzaDSoundVoiceSetPlay(object, 0);
    if (v->softVoice != nullptr)
        RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_WAVE, wave != nullptr ? wave->data : nullptr);
    else
        RzaDSoundBufferRelease(&v->buffer);
    v->wave = nullptr;
    v->distanceGain = v->dopplerRatio = 1.0f;
    if (wave == nullptr) return;
    if (v->softVoice == nullptr) {
        // Only waves of this handler keep a RzaDSoundBuffer in their private data, so the handler
        // is checked before WaveBuffer is used. The voice then plays from a buffer of its own,
        // made from the wave's.
        if (wave->handler != &waveHandler ||
            RzaDSoundBufferDuplicate(d->dsound, WaveBuffer(wave), &v->buffer) == nullptr) {
            return;
        }
    } else if (wave->data == nullptr) {
        return;
    }
    v->wave = wave;
    // Drops an earlier frequency mark. A commit that still finds it clear takes the new wave's
    // rate, while a frequency set in between is kept.
    v->flags = (v->flags | RZA_DSVOICE_WAVE_CHANGED) & ~RZA_DSVOICE_FREQUENCY_CHANGED;
}

// In buffer mode the mix becomes the room level of the environment and waits for the commit, so it
// replaces a room level set through row 15. On a device without environment support the call has
// no effect.
void RzaDSoundVoiceSetReverbMix(RzaObject *object, RzReal level) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    if (v->softVoice != nullptr) {
        RzaSoftVoiceSet(v->softVoice, RZA_SOFTVOICE_SET_REVERB, &level);
    } else if (EnvSupport(v->device)) {
        v->environment.room = RzaGainToMillibels(level);
        v->flags |= RZA_DSVOICE_ENV_CHANGED;
    }
}

RzReal RzaDSoundVoiceGetReverbMix(RzaObject *object) {
    RzaDSoundVoice *v = RzaDSoundVoiceData(object);
    if (v->softVoice != nullptr) {
        RzReal level = 0.0f;
        RzaSoftVoiceGet(v->softVoice, RZA_SOFTVOICE_GET_REVERB, &level);
        return level;
    }
    // Turns the stored room level back into a linear mix: -2000 reads as 0.1. Whole hundredths of
    // a decibel are stored, so the value may differ slightly from the one set.
    if (EnvSupport(v->device)) return std::pow(10.0f, v->environment.room / 2000.0f);
    return 0.0f;
}

RzaDataHandler *RzaDSoundWaveHandlerRegister(void) {
    RzaClass *deviceClass = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
    if (deviceClass == nullptr) return nullptr;
    // Registered only while it hangs in a class: closing the library
    // destroys the classes with their handlers, and a record kept past that
    // would hand out wave records that went with the closed library.
    if (RzaDataHandlerLinked(&waveHandler)) return &waveHandler;
    RzaDataHandler *handler = RzaDataHandlerCreate(deviceClass, &waveHandler);
    if (handler == nullptr) return nullptr;
    // A handler without its id could not be found by lookup, so it is destroyed again and the
    // registration fails as a whole.
    if (RzaIdentifierSet(&handler->id, &rzaHANDLER_DEVICE, nullptr) == nullptr) {
        RzaDataHandlerDestroy(handler);
        return nullptr;
    }
    RzaDataHandlerSetRanges(handler, kRanges, 4);
    handler->create = WaveCreate;
    handler->destroy = WaveDestroy;
    handler->write = WaveWrite;
    handler->read = WaveRead;
    // Reserves room for a RzaDSoundBuffer in the private data of each wave; WaveBuffer relies on
    // it.
    handler->privateSize = sizeof(RzaDSoundBuffer);
    return handler;
}

// Returns 0 when the handler is not linked, for instance on a second call, and leaves the record
// alone.
RzBool RzaDSoundWaveHandlerUnregister(void) {
    return RzaDataHandlerLinked(&waveHandler) && RzaDataHandlerDestroy(&waveHandler);
}

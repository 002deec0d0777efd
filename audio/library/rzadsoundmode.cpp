/*
 * Works on plain values only: no DirectSound call is made here, and the capabilities and speaker
 * word arrive as numbers. Device creation flows from the capability defaults to the parameters and
 * from those to the mode flags, which may force more than the parameters ask for. The speaker and
 * EAX conversions keep no state. The voice functions share one static list, which is replaced as a
 * whole, and both reach the voices through the same 3D voice interface.
 */
#include "rzadsoundmode.h"

#include <cmath>

const RzaGuid rzaCLASS_DSOUND_DEVICE = {0x260DBB3A, 0x5005, 0x482E, {0xA0, 0xD7, 0x99, 0x48, 0xB3, 0x40, 0xE3, 0x3C}};

// Indices of the 3D voice interface.
static const RzInt32 kVoiceSetPlay = 6;
static const RzInt32 kVoiceGetPlaying = 6;

static RzaVoiceList voiceList = {0, nullptr};

void RzaDeviceSetVoiceList(RzaObject *, const RzaVoiceList *list) {
    for (RzUInt32 i = 0; i < voiceList.count; ++i) RzaRefSetValue(voiceList.references[i], kVoiceSetPlay, 1, 0);
    // Only the count and the array pointer are copied, so the caller's array must live until
    // another list replaces it; the loop above still reads the old one.
    voiceList = list != nullptr ? *list : RzaVoiceList{0, nullptr};
}

RzaObjectRef *RzaDeviceFreeVoice(RzaObject *) {
    for (RzUInt32 i = 0; i < voiceList.count; ++i) {
        RzaObjectRef *reference = voiceList.references[i];
        if (reference == nullptr) continue;
        RzBool ok = 0;
        // ok starts at 0, so a query that fails without setting it does not pass for an idle
        // voice.
        if (RzaRefGetValue(reference, kVoiceGetPlaying, 1, &ok) == 0 && ok) return reference;
    }
    return nullptr;
}

const RzaEnvironment kRzaDefaultEnvironment = {-10000, -10000, 0.0f, 1.49f, 0.83f, -2602,
                                               0.007f, 200,    0.011f, 100.0f, 100.0f, 5000.0f};

RzaDSoundDeviceParams *RzaDSoundDeviceDefaultsFromCaps(RzaDSoundDeviceParams *params, const RzaDSoundCapsInfo *caps) {
    *params = RzaDSoundDeviceParams{};
    params->environment = 1;
    params->rate = 48000;
    params->bits = 16;
    params->latencyMs = 160;
    params->outputMode = RZA_OUTPUT_STEREO;
    if (caps == nullptr) return params;  // voice count 0
    if (caps->freeHwMixingAllBuffers != 0) {
        // A device with a maximum of 44100 turns the default 48000 into 44100. The upper limit is
        // applied last and wins if the two contradict each other.
        if (params->rate < caps->minSecondaryRate) params->rate = caps->minSecondaryRate;
        if (params->rate > caps->maxSecondaryRate) params->rate = caps->maxSecondaryRate;
    }
    if (caps->freeHw3DStaticBuffers != 0) {
        params->library3D = 0;
        // The limit is applied before the cast, so a large count cannot wrap in 16 bits: 200
        // buffers give 128 voices.
        params->voiceCount = static_cast<RzUInt16>(caps->freeHw3DStaticBuffers > 128 ? 128 : caps->freeHw3DStaticBuffers);
    } else {
        params->library3D = 1;
        if (caps->freeHwMixingStaticBuffers == 0) {
            params->softwareMixing = 1;
            params->voiceCount = 32;
        } else {
            params->voiceCount =
                static_cast<RzUInt16>(caps->freeHwMixingStaticBuffers > 128 ? 128 : caps->freeHwMixingStaticBuffers);
        }
    }
    return params;
}

RzUInt32 RzaDSoundDeviceWantedFlags(const RzaDSoundDeviceParams *params) {
    RzBool software = params->softwareMixing != 0;
    RzBool library3D = params->library3D != 0;
    RzBool environment = params->environment != 0;
    // With an environment wanted, software buffers and library 3D go together: either one pulls in
    // the other. The defaults for a device with mixing buffers but no 3D buffers ask for library
    // 3D alone and end with flags 0x60.
    if (environment && library3D && !software) software = 1;
    if (environment && software && !library3D) library3D = 1;
    if (params->globalFocus != 0) software = library3D = 1;
    RzUInt32 flags = 0;
    if (software) flags |= RZA_DSDEV_SOFTWARE;
    if (library3D) flags |= RZA_DSDEV_LIBRARY3D;
    if (params->globalFocus != 0) flags |= RZA_DSDEV_GLOBAL_FOCUS;
    return flags;
}

RzUInt32 RzaOutputModeToSpeaker(RzInt32 mode) {
    switch (mode) {
    case RZA_OUTPUT_MONO: return RZA_SPEAKER_MONO;
    case RZA_OUTPUT_HEADPHONES: return RZA_SPEAKER_HEADPHONE;
    case RZA_OUTPUT_SURROUND: return RZA_SPEAKER_SURROUND;
    case RZA_OUTPUT_5_1: return RZA_SPEAKER_5POINT1;
    case RZA_OUTPUT_7_1: return RZA_SPEAKER_7POINT1;
    default: return RZA_SPEAKER_STEREO;
    }
}

RzInt32 RzaOutputModeFromSpeaker(RzUInt32 speakerConfig) {
    // The higher bytes can carry the speaker geometry, so 0x00140004 still reads as stereo. Quad
    // has no output mode and falls back to stereo.
    switch (speakerConfig & 0xFF) {
    case RZA_SPEAKER_HEADPHONE: return RZA_OUTPUT_HEADPHONES;
    case RZA_SPEAKER_MONO: return RZA_OUTPUT_MONO;
    case RZA_SPEAKER_SURROUND: return RZA_OUTPUT_SURROUND;
    case RZA_SPEAKER_5POINT1: return RZA_OUTPUT_5_1;
    case RZA_SPEAKER_7POINT1: return RZA_OUTPUT_7_1;
    default: return RZA_OUTPUT_STEREO;
    }
}

// The tests run in order and each relies on the earlier ones having failed, so moving one changes
// the result. For example, roomHF -1000, decay 1.49, ratio 0.83 and reflections -2602 pass down to
// the last ratio case and give 14.
static RzUInt32 Eax1Environment(const RzaEnvironment *e) {
    const RzReal t = e->decayTime;
    const RzReal h = e->decayHFRatio;
    const RzInt32 f = e->reflections;
    if (e->roomHF >= -100) return t <= 1.5f ? 0 : (t < 1.66f ? 20 : 8);
    if (e->roomHF <= -3300) {
        if (t <= 0.17f) return 1;
        if (t <= 0.3f) return 11;
        if (t < 0.51f) return 4;
        return f >= -2559 ? 22 : 15;
    }
    if (f > -700) return f > 0 ? 21 : (t < 1.5f ? 3 : 10);
    if (t <= 0.4f) return 2;
    if (t < 0.51f) return 4;
    if (t < 1.5f) {
        if (h < 0.22f) return 17;
        if (h < 0.6f) return f > -2466 ? 12 : 19;
        if (h < 0.68f) return 16;
        return f <= -10000 ? 18 : 14;
    }
    if (t < 2.4f) return 5;
    if (t < 2.8f) return 13;
    if (t < 3.95f) return 7;
    if (t < 4.4f) return 6;
    return 9;
}

RzaEax1Listener RzaEax1FromEnvironment(const RzaEnvironment *environment) {
    if (environment->room <= -10000) return RzaEax1Listener{0, 0.0f, 0.1f, 0.0f};
    RzaEax1Listener out;
    // The room level is in hundredths of a decibel, so -1000 is -10 dB and gives about 0.316.
    out.volume = std::pow(10.0f, static_cast<RzReal>(environment->room) / 2000.0f);
    out.decayTime = environment->decayTime;
    // Maps 20 Hz to 0 and 20000 Hz to 0.999; the default 5000 gives 0.249.
    out.damping = (environment->hfReference - 20.0f) * 0.00005f;
    out.environment = Eax1Environment(environment);
    return out;
}

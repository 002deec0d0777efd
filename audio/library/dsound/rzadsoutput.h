// The stream output as a class under the DirectSound device: the playback
// graph's output for PCM sub-streams. Each object owns a DirectSound voice
// (moved below the object, so only the object's commit commits it) and a
// looping ring wave of the device's wave handler, and drives the stream
// output of rzastreamoutput.h through a seam over them.
#ifndef RZADSOUTPUT_H
#define RZADSOUTPUT_H

#include "rzagraph.h"
#include "rzastreamoutput.h"

extern const RzaGuid rzaCLASS_DSOUND_STREAM_OUTPUT;

struct RzaDSoundOutputObject {
    RzaDSoundStreamOutput output;  // first: the graph reads the node at the start
    RzaObject *object;
    RzaObject *voice;
    RzaWave *ring;
    RzReal appliedVolume, appliedPan;
    RzaOutputEndFunc onEnd;
    void *endUser;
};

// The class under the device class with the output interface (both must be
// registered): the class, or null with nothing left registered.
RzaClass *RzaDSoundStreamOutputRegister(void);
void RzaDSoundStreamOutputUnregister(void);
RzaDSoundOutputObject *RzaDSoundOutputData(RzaObject *output);

#endif

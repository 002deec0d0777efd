// The software wave handler: 16-bit PCM waves in memory for the software
// mixer, each block followed by one guard frame (a copy of the first frame)
// so the resampler can interpolate at the last frame.
#ifndef RZASOFTWAVE_H
#define RZASOFTWAVE_H

#include "rzawave.h"

extern const RzaGuid rzaHANDLER_SOFTWARE;

// Registers the handler under klass (the software mixer's class; null: the
// root class). 1 or 0; registering twice keeps the first.
RzBool RzaSoftWaveHandlerRegister(RzaClass *klass);
// 0 while waves of the handler are alive.
RzBool RzaSoftWaveHandlerUnregister(void);
RzaDataHandler *RzaSoftWaveHandler(void);

// A wave of the software handler (RzaWaveCreate); null on failure.
RzaWave *RzaSoftWaveCreate(RzaObject *owner, const RzaSampleFormat *source, const RzaSampleFormat *stored,
                           RzBool positional, void *record);

#endif

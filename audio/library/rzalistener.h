// The listener: the ear of the audio library, one object with position,
// velocity, orientation and three factors, and the 3D computation that turns
// a source's position and velocity relative to it into a distance gain, a
// doppler ratio and direction values. Coordinates are the engine's.
#ifndef RZALISTENER_H
#define RZALISTENER_H

#include "rzaobject.h"

// Instance data of the listener class.
struct RzaListener {
    RzReal position[3];
    RzReal velocity[3];  // units per second
    RzReal up[3];
    RzReal at[3];
    RzReal right[3];  // up × at, or copied from an orientation matrix
    RzReal rolloff;
    RzReal doppler;
    RzReal distance;  // scales the speed of sound
    RzUInt32 dirty;   // RZA_LISTENER_*
};
#define RZA_LISTENER_POSITION 0x1u
#define RZA_LISTENER_VELOCITY 0x2u
#define RZA_LISTENER_AT 0x4u
#define RZA_LISTENER_UP 0x8u
#define RZA_LISTENER_ROLLOFF 0x10u
#define RZA_LISTENER_DOPPLER 0x20u
#define RZA_LISTENER_DISTANCE 0x40u

// Attribute indices of the listener interface.
enum {
    RZA_LISTENER_SET_POSITION = 0,
    RZA_LISTENER_SET_VELOCITY = 1,
    RZA_LISTENER_SET_ORIENTATION = 2,
    RZA_LISTENER_SET_UP = 3,
    RZA_LISTENER_SET_AT = 4,
    RZA_LISTENER_SET_DOPPLER = 5,
    RZA_LISTENER_SET_DISTANCE = 6,
    RZA_LISTENER_SET_ROLLOFF = 7,
    RZA_LISTENER_GET_POSITION = 0,
    RZA_LISTENER_GET_VELOCITY = 1,
    RZA_LISTENER_GET_ORIENTATION = 2,
    RZA_LISTENER_GET_UP = 3,
    RZA_LISTENER_GET_AT = 4,
    RZA_LISTENER_GET_RIGHT = 5,
    RZA_LISTENER_GET_DOPPLER = 6,
    RZA_LISTENER_GET_DISTANCE = 7,
    RZA_LISTENER_GET_ROLLOFF = 8,
};

extern const RzaGuid rzaCLASS_LISTENER, rzaIID_LISTENER;

// Registers the listener class under the root class with its attribute
// tables and interface (its primary one). The class, or null (nothing stays
// registered).
RzaClass *RzaListenerRegister(void);
void RzaListenerUnregister(void);
RzaClass *RzaListenerClass(void);
// A listener object under the root object (defaults as the class gives
// them); null on failure.
RzaObject *RzaListenerCreate(RzUInt32 objectFlags, RzaAllocFunc alloc, void *allocData);
// The instance data of a listener object.
RzaListener *RzaListenerData(RzaObject *listener);

// Input and output of the 3D computation.
struct RzaVoice3DSource {
    RzReal position[3];
    RzReal velocity[3];
    RzReal minimumDistance;
    RzReal maximumDistance;
};
struct RzaVoice3DResult {
    RzReal gain;
    RzReal doppler;
    RzReal side;   // current direction: below 0.5 on the listener's right-vector side
    RzReal front;  // current direction: below 0.5 in front
    RzReal previousSide;
    RzReal previousFront;
};
#define RZA_OUTPUT_MONO 2
#define RZA_OUTPUT_HEADPHONES 3
// Fills result for the source relative to the listener object; output modes
// 2 (mono) and 3 (headphones) narrow the side values.
void RzaVoice3DCompute(RzaObject *listener, const RzaVoice3DSource *source, RzaVoice3DResult *result,
                       RzInt32 outputMode);

#endif

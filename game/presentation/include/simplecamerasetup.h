// The camera set-up the hero's camera code sends every frame as the game
// event "SET_SIMPLECAMERA" (the sender owns it; read during the call only).
#ifndef SIMPLECAMERASETUP_H
#define SIMPLECAMERASETUP_H

#include <cstdint>

#include "vector3.h"

// Flag bits of SimpleCameraSetup::flags.
enum : std::uint8_t {
    SIMPLE_CAMERA_MIRROR = 0x01,    // derived right and up axes are negated
    SIMPLE_CAMERA_RIGHT_GIVEN = 0x02,
    SIMPLE_CAMERA_UP_GIVEN = 0x04,
    SIMPLE_CAMERA_AT_GIVEN = 0x08,
};

struct SimpleCameraSetup {
    Vector3 position;
    Vector3 target;     // the point looked at
    Vector3 right;      // used with SIMPLE_CAMERA_RIGHT_GIVEN
    Vector3 up;         // used with SIMPLE_CAMERA_UP_GIVEN
    Vector3 at;         // used with SIMPLE_CAMERA_AT_GIVEN
    float viewAngle;    // full view angle in radians; 0 or less becomes 0.001
    std::uint8_t flags;
};

#endif

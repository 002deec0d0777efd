// The data of the game event "SetCameraShake": copied whole into the main
// camera behaviour, which shakes the camera while it is active.
#ifndef CAMERASHAKERECORD_H
#define CAMERASHAKERECORD_H

#include <cstdint>

struct CameraShakeRecord {
    std::uint8_t active;  // the shake runs while non-zero
    std::uint8_t flash;   // 1: a white screen flash goes with the shake
    float elapsed;        // seconds already shaken; senders start it at 0
    float duration;       // total seconds; 0 = until "CameraShakeOff"
    float fadeIn;         // seconds over which it grows from 0; 0 = none
    float fadeOutStart;   // seconds after which it shrinks to 0 at the duration; 0 = none
    float amplitude;      // largest displacement along each axis, world units
};

// The weight of a shake at elapsed time e: e / fade-in (at most 1) during
// the fade-in, falling linearly from 1 at the fade-out start to 0 at the
// duration, else 1; always 1 for duration 0. A fade-out that starts at or
// after the duration holds the weight at 1 until the end (no division by 0).
float CameraShakeWeight(const CameraShakeRecord &shake, float e);

#endif

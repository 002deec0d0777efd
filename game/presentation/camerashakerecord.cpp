#include "camerashakerecord.h"

float CameraShakeWeight(const CameraShakeRecord &shake, float e) {
    if (shake.duration == 0.0f) {
        return 1.0f;
    }
    if (shake.fadeIn != 0.0f && e <= shake.fadeIn) {
        const float w = e / shake.fadeIn;
        return w < 1.0f ? w : 1.0f;
    }
    if (shake.fadeOutStart != 0.0f && e >= shake.fadeOutStart) {
        const float span = shake.duration - shake.fadeOutStart;
        if (!(span > 0.0f)) {
            // A fade-out that starts at or after the end: full weight to the end.
            return 1.0f;
        }
        const float w = 1.0f - (e - shake.fadeOutStart) / span;
        return w > 0.0f ? w : 0.0f;
    }
    return 1.0f;
}

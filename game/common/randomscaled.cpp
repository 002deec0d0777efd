/*
 * Scales generator draws; a spread vector uses three, taken in x, y, z order.
 */
#include "randomscaled.h"

#include "gamerandom.h"

float RandomScaled(float x) { return x * RandomFloat(); }

Vector3 *RandomSpreadVector(Vector3 *out, float x) {
    out->x = x * (RandomFloat() - 0.5f);
    out->y = x * (RandomFloat() - 0.5f);
    out->z = x * (RandomFloat() - 0.5f);
    return out;
}

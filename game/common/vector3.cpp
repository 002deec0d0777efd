/*
 * Works out exact lengths and unit vectors with std::sqrt, turns a vector about an axis, and gives
 * quicker approximations built on RecipSqrtEstimate.
 */
#include "vector3.h"

#include <cmath>

#include "fwmath.h"

float Vector3::Length() const { return std::sqrt(LengthSquared()); }

Vector3 &Vector3::Normalize() {
    const float length = Length();
    // A zero vector stays as it is instead of becoming NaN.
    if (length != 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    return *this;
}

Vector3 &Vector3::RotateAroundAxis(float angle, const Vector3 &k) {
    if (angle == 0.0f) {
        // c = 1 and s = 0 exactly: nothing changes, not even the sign of a
        // zero component.
        return *this;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The copy keeps the old components while x, y and z are overwritten; k must have unit length.
    const Vector3 v = *this;
    const Vector3 vk = v.Cross(k);
    const float along = (1.0f - c) * k.Dot(v);
    x = c * v.x + s * vk.x + along * k.x;
    y = c * v.y + s * vk.y + along * k.y;
    z = c * v.z + s * vk.z + along * k.z;
    return *this;
}

void FastNormalize(Vector3 *v) {
    const float d = v->LengthSquared();
    float f = RecipSqrtEstimate(d);
    // One Newton step: for d = 4, an estimate of 0.49 becomes about 0.4997, nearer to 0.5.
    f = f * (3.0f - f * f * d) / 2.0f;
    *v *= f;
}

float FastSqrt(float x) { return x * RecipSqrtEstimate(x); }

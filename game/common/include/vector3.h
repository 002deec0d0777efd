// Vector3: the 3-float vector of the game code, laid out as the engine's
// RzV3d; the two convert by value (ToVector3, ToRzV3d). A plain value type:
// no constructor work, so arrays of it may sit in raw memory.
#ifndef VECTOR3_H
#define VECTOR3_H

#include <cstddef>
#include <type_traits>

#include "plcore/bavector.h"

struct Vector3 {
    float x;
    float y;
    float z;

    Vector3 operator-(const Vector3 &other) const { return {x - other.x, y - other.y, z - other.z}; }
    Vector3 operator+(const Vector3 &other) const { return {x + other.x, y + other.y, z + other.z}; }
    Vector3 &operator+=(const Vector3 &other) {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }
    Vector3 &operator-=(const Vector3 &other) {
        x -= other.x;
        y -= other.y;
        z -= other.z;
        return *this;
    }
    Vector3 &operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    float LengthSquared() const { return x * x + y * y + z * z; }
    // Square root of LengthSquared.
    float Length() const;
    float Dot(const Vector3 &other) const { return x * other.x + y * other.y + z * other.z; }

    // The cross product, right-handed: x × y gives z.
    Vector3 Cross(const Vector3 &other) const {
        return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
    }

    // Divides by the length in place; a zero vector stays as it is.
    Vector3 &Normalize();
    // The unit vector along this one, by value (a zero vector stays zero).
    Vector3 Normalized() const {
        Vector3 v = *this;
        return v.Normalize();
    }

    // Turns this vector in place by angle (radians) about the unit axis k
    // (Rodrigues' formula, with v × k as the sine term). An angle of 0 leaves
    // the vector bit for bit unchanged.
    Vector3 &RotateAroundAxis(float angle, const Vector3 &k);

    // v × s (both orders of the operands).
    static Vector3 Scaled(const Vector3 &v, float s) { return {v.x * s, v.y * s, v.z * s}; }
    static Vector3 ScaledBy(float s, const Vector3 &v) { return {v.x * s, v.y * s, v.z * s}; }
};

inline Vector3 operator*(const Vector3 &v, float s) { return Vector3::Scaled(v, s); }
inline Vector3 operator*(float s, const Vector3 &v) { return Vector3::ScaledBy(s, v); }

static_assert(std::is_standard_layout<Vector3>::value && std::is_trivial<Vector3>::value,
              "Vector3 is a plain record");
static_assert(sizeof(Vector3) == sizeof(RzV3d) && offsetof(Vector3, x) == offsetof(RzV3d, x) &&
                  offsetof(Vector3, y) == offsetof(RzV3d, y) && offsetof(Vector3, z) == offsetof(RzV3d, z),
              "Vector3 has the layout of RzV3d");

// The engine's vector as a Vector3 and back, by value.
inline Vector3 ToVector3(const RzV3d &v) { return {v.x, v.y, v.z}; }
inline RzV3d ToRzV3d(const Vector3 &v) { return {v.x, v.y, v.z}; }

// Normalises v in place with the reciprocal square root table (see
// RecipSqrtEstimate) and one Newton step. A zero vector stays zero. Needs
// the built table.
void FastNormalize(Vector3 *v);

// x × the table estimate of 1/√x (no Newton step): exact for powers of four,
// within about 3% elsewhere. For x > 0; needs the built table.
float FastSqrt(float x);

#endif

// Quaternion toolkit: rotation quaternions for camera and object
// orientations (conversion from a rotation matrix, rotation about an axis)
// and the small quaternion arithmetic that the slerp toolkit and the
// skeleton keyframe schemes share. Keeps no state and registers nothing.
#ifndef RZTQUAT_H
#define RZTQUAT_H

#include "rztypes.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"

#define RZT_QUAT_PLUGIN_ID 0x195

// Rotation quaternion: the vector part first, w the scalar part.
struct RztQuat {
    RzReal x;
    RzReal y;
    RzReal z;
    RzReal w;
};

// Rotation of the 3×3 part of a matrix (assumed orthonormal) as a quaternion.
// Square roots go through the engine's table square root. 1, or 0 (no error)
// when either pointer is null.
RzBool RztQuatFromMatrix(RztQuat *out, const RzAffineMatrix *matrix);

// Rotates q about an axis (any non-zero length) by an angle in degrees with a
// combine type: 0 q := R, 1 q := q ⊗ R, 2 q := R ⊗ q. Returns q; null with
// 0x80000016 for a null q or axis, with 0x80000003 for another type (q is
// left unchanged). A zero axis gives a zero vector part and leaves the
// unit-vector error 25 pending.
RztQuat *RztQuatRotateAxisAngle(RztQuat *q, const RzV3d *axis, RzReal degrees, RzInt32 combine);

// ---------------------------------------------------------------------------
// Shared arithmetic (inline: the keyframe schemes use it per node and frame).

inline RzReal RztQuatDot(const RztQuat *p, const RztQuat *q) {
    return p->x * q->x + p->y * q->y + p->z * q->z + p->w * q->w;
}

// out := p ⊗ q, the Hamilton product (scalar part w, vector part v):
// out.w = p.w·q.w − dot(p.v, q.v), out.v = q.v·p.w + p.v·q.w + cross(p.v, q.v).
// out may alias p or q.
inline RztQuat *RztQuatMultiply(RztQuat *out, const RztQuat *p, const RztQuat *q) {
    RztQuat r;
    r.w = p->w * q->w - (p->x * q->x + p->y * q->y + p->z * q->z);
    r.x = p->w * q->x + q->w * p->x + (p->y * q->z - p->z * q->y);
    r.y = p->w * q->y + q->w * p->y + (p->z * q->x - p->x * q->z);
    r.z = p->w * q->z + q->w * p->z + (p->x * q->y - p->y * q->x);
    *out = r;
    return out;
}

// Sine of an angle in [-π/2, π/2] by the odd polynomial of degree 13 of the
// single-precision sine kernel; no range reduction.
inline RzReal RztSinKernel(RzReal x) {
    const RzReal s1 = -1.6666667163e-01f;
    const RzReal s2 = 8.3333337680e-03f;
    const RzReal s3 = -1.9841270114e-04f;
    const RzReal s4 = 2.7557314297e-06f;
    const RzReal s5 = -2.5050759689e-08f;
    const RzReal s6 = 1.5896910177e-10f;
    RzReal z = x * x;
    RzReal v = z * x;
    RzReal r = s2 + z * (s3 + z * (s4 + z * (s5 + z * s6)));
    return x + v * (s1 + z * r);
}

// Writes the rotation of q into the 3×3 part of m (q used as it is, not
// normalised) and sets the flags to 3 (unit, orthogonal rows); the position
// row is left alone.
inline RzAffineMatrix *RztQuatToMatrixRotation(RzAffineMatrix *m, const RztQuat *q) {
    RzReal x = q->x, y = q->y, z = q->z, w = q->w;
    m->right.x = 1.0f - 2.0f * (y * y + z * z);
    m->right.y = 2.0f * (x * y + w * z);
    m->right.z = 2.0f * (x * z - w * y);
    m->up.x = 2.0f * (x * y - w * z);
    m->up.y = 1.0f - 2.0f * (x * x + z * z);
    m->up.z = 2.0f * (y * z + w * x);
    m->at.x = 2.0f * (x * z + w * y);
    m->at.y = 2.0f * (y * z - w * x);
    m->at.z = 1.0f - 2.0f * (x * x + y * y);
    m->flags = RZ_MATRIX_TYPE_ORTHONORMAL;
    return m;
}

#endif

// Vectors: the 3D and 2D vector records, small inline vector arithmetic, the
// table-driven square roots of the vector module, and the replaceable point
// and direction transform routines (the driver installs SSE or x87 ones at
// engine start; the portable ones are installed when the module opens).
#ifndef BAVECTOR_H
#define BAVECTOR_H

#include "../rztypes.h"

struct RzAffineMatrix;

struct RzV3d {
    RzReal x;
    RzReal y;
    RzReal z;
};

struct RzVector2d {
    RzReal x;
    RzReal y;
};
typedef RzVector2d RzV2d;

// ---------------------------------------------------------------------------
// Inline arithmetic. Each writes out (which may alias an input) and returns it.
inline RzV3d *RzV3dSet(RzV3d *out, RzReal x, RzReal y, RzReal z) {
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}
inline RzV3d *RzV3dAdd(RzV3d *out, const RzV3d *a, const RzV3d *b) {
    return RzV3dSet(out, a->x + b->x, a->y + b->y, a->z + b->z);
}
inline RzV3d *RzV3dSub(RzV3d *out, const RzV3d *a, const RzV3d *b) {
    return RzV3dSet(out, a->x - b->x, a->y - b->y, a->z - b->z);
}
inline RzV3d *RzV3dScale(RzV3d *out, const RzV3d *a, RzReal s) {
    return RzV3dSet(out, a->x * s, a->y * s, a->z * s);
}
inline RzV3d *RzV3dNegate(RzV3d *out, const RzV3d *a) { return RzV3dSet(out, -a->x, -a->y, -a->z); }
// out += a * s
inline RzV3d *RzV3dIncrementScaled(RzV3d *out, const RzV3d *a, RzReal s) {
    return RzV3dSet(out, out->x + a->x * s, out->y + a->y * s, out->z + a->z * s);
}
inline RzReal RzV3dDot(const RzV3d *a, const RzV3d *b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
// out := a × b (out may alias a or b).
inline RzV3d *RzV3dCross(RzV3d *out, const RzV3d *a, const RzV3d *b) {
    return RzV3dSet(out, a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}

// ---------------------------------------------------------------------------
// Square roots through the module's 4096-entry tables (one lookup and an
// add). 0 gives 0 for both; negative inputs are not handled. Outside a
// started engine (no tables) they fall back to the C library.
RzReal RzFastSqrt(RzReal x);
RzReal RzFastInverseSqrt(RzReal x);

// Length of v (through RzFastSqrt).
RzReal RzV3dMagnitude(const RzV3d *v);
// out := v / |v|; returns |v|. A zero vector writes (0, 0, 0), returns 0 and
// raises 25 (plug-in id 1). out may be v.
RzReal RzV3dUnitOf(RzV3d *out, const RzV3d *v);
// The same in 2D.
RzReal RzVector2dUnitOf(RzVector2d *out, const RzVector2d *v);

// ---------------------------------------------------------------------------
// Transforms by an affine matrix: a point maps to
// x·right + y·up + z·at + position, a direction vector the same without the
// position. out may be in (each vector is read before it is written), but
// may not overlap it otherwise.
typedef RzV3d *(*RzV3dTransformFunc)(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
typedef RzV3d *(*RzV3dTransformManyFunc)(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);

// Through the module's current routines. Return out.
RzV3d *RzV3dApplyToPoint(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzV3dApplyToPoints(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);
RzV3d *RzV3dApplyToVector(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzV3dApplyToVectors(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);

// Installs the four routines; a null entry installs the portable routine.
// Returns 1 (0 outside a started engine).
RzBool RzV3dSetTransformRoutines(RzV3dTransformFunc point, RzV3dTransformManyFunc points,
                                 RzV3dTransformFunc vector, RzV3dTransformManyFunc vectors);

// The portable routines: each element is a sum of products in the order
// x·right, + y·up, + z·at (+ position).
RzV3d *RzV3dTransformPointPortable(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzV3dTransformPointsPortable(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);
RzV3d *RzV3dTransformVectorPortable(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzV3dTransformVectorsPortable(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);

#endif

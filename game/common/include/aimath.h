// Small maths the enemy code shares with the hero's weapon and probe code:
// rotation builders, a rotation of a vector, and the test of a segment
// against an ellipsoid.
#ifndef AIMATH_H
#define AIMATH_H

#include "plcore/bamatrix.h"
#include "vector3.h"

// Writes a rotation about x (radians) and a zero position; the flags word is
// left alone. An angle of exactly 0 gives an exact identity.
void MatrixSetRotationX(RzAffineMatrix *matrix, float angle);
// The same about y.
void MatrixSetRotationY(RzAffineMatrix *matrix, float angle);
// out = the vector through the matrix's rotation rows (no position); out may
// be v.
void MatrixRotateVector(const RzAffineMatrix *matrix, const Vector3 *v, Vector3 *out);
// Whether the segment from start to *end passes the ellipsoid of the radii
// along the matrix's right, up and at rows about its position, at a point of
// the segment nearest the centre: 1 with *end moved to that point, else 0. A
// radius that is not positive hits nothing.
int SegmentHitsEllipsoid(const RzAffineMatrix *matrix, float radiusX, float radiusY, float radiusZ,
                         const Vector3 *start, Vector3 *end);

#endif

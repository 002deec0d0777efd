// Two small maths routines shared by breakable objects, targets and the
// hero's movement: a table-driven reciprocal square root and a rotation of
// an engine matrix about one of its own axes.
#ifndef FASTMATH_H
#define FASTMATH_H

struct RzAffineMatrix;
struct Vector3;

// 1/√x for a positive normal float x: the halved, negated exponent and the
// reciprocal square root table's mantissa (RecipSqrtEstimate), refined by
// one Newton step, y := 0.5 y0 (3 − y0² x). Exact for powers of four. Needs
// the built table (BuildRecipSqrtTable); zero, negative, denormal, infinite
// or NaN arguments give an unspecified (finite or not) value, never a trap.
float FastInverseSqrt(float x);

// Turns matrix by angle radians about the unit axis, combined in front of
// the matrix so that the turn is about the object's own axes
// (RZ_COMBINE_BEFORE). An
// angle of exactly 0 uses sine 0 and cosine 1 without calling the
// trigonometric functions, so the rotation rows stay bit for bit as they
// were. Returns matrix, or null when matrix or axis is null.
RzAffineMatrix *MatrixRotateAboutAxis(RzAffineMatrix *matrix, float angle, const Vector3 *axis);

#endif

// Small matrix and geometry helpers shared by the physics code: copies and
// bitwise comparison of engine matrices, point transforms into and out of a
// matrix's frame, the box-against-sphere overlap of box queries, the
// dominant axis of a normal and the length of a proxy face record.
#ifndef PHYSHELPERS_H
#define PHYSHELPERS_H

#include <cstdint>

#include "boundingsphere.h"
#include "vector3.h"

struct RzAffineMatrix;

// Copies the four rows and the flags word; the three spare words of dst keep
// their values.
void MatrixCopy(RzAffineMatrix *dst, const RzAffineMatrix *src);

// True when the twelve row floats of a and b have identical bit patterns
// (so 0 and −0 differ and a NaN equals the same NaN); the flags and spare
// words are not compared.
bool MatrixEquals(const RzAffineMatrix *a, const RzAffineMatrix *b);

// Moves p, in place, out of the matrix's axes into the world: the rows
// weighted by p's coordinates, plus the position.
void MatrixTransformPoint(const RzAffineMatrix *m, Vector3 *p);

// Moves p, in place, into the matrix's own axes: each coordinate is the dot
// product of p with one row, less that of the position with the same row
// (exact when the rows are orthonormal).
void MatrixToLocalInPlace(const RzAffineMatrix *m, Vector3 *p);
// out := ((p − pos)·right, (p − pos)·up, (p − pos)·at).
void MatrixToLocal(const RzAffineMatrix *matrix, const Vector3 *point, Vector3 *out);
// out = B expressed in the frame of A: rows of B through the transpose of A's
// rotation, and B's position relative to A's. out may be A or B; its flags
// word is left as it was.
void MatrixRelativeTo(const RzAffineMatrix *a, RzAffineMatrix *out, const RzAffineMatrix *b);

// The overlap test of box queries: the sphere counts as overlapping the box
// when |centre − (min + max) / 2|² <= (radius + boxRadius)², boxRadius
// being the box's bounding radius about its middle.
bool BoxOverlapsSphere(const Vector3 &min, const Vector3 &max, float boxRadius, const BoundingSphere &sphere);

// The index of the component largest in magnitude (x 0, y 1, z 2); on a tie
// the later axis wins.
int DominantAxis(const Vector3 &v);

// 16-bit words of a proxy face record {vertex count n, surface type,
// surface flags, n vertex indices}: n + 3.
inline int FaceRecordLength(const std::uint16_t *face) { return face[0] + 3; }

#endif

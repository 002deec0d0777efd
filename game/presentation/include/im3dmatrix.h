// Matrix helpers on the engine's row-vector matrices (right, up, at,
// position): the batcher's transforms and the axis rebuild that physics
// bodies and placements use.
#ifndef IM3DMATRIX_H
#define IM3DMATRIX_H

struct RzAffineMatrix;

// out = x·right + y·up + z·at + position (in and out may be the same).
void MatrixTransformPointInto(const RzAffineMatrix *matrix, const float *in, float *out);
// Copies the four rows; out keeps its flag words.
void MatrixCopyNoFlags(RzAffineMatrix *out, const RzAffineMatrix *in);
// Keeps axis 0 (right), 1 (up) or 2 (at) and rebuilds the other two by cross
// products, then normalises all three. 0, with the matrix unchanged, when
// the first cross product is zero (or the axis is not 0 to 2); else 1.
int MatrixRebuildAxes(RzAffineMatrix *matrix, int axis);

#endif

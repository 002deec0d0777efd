// The engine's affine matrix: four rows (right, up, at, position) of three
// reals padded to 16 bytes, with type flags in the fourth word of the first
// row that let products and inverses skip work for identity and orthonormal
// matrices. The matrix module classifies, multiplies (through a replaceable
// routine), makes rotations, scales and translations (replacing, before or
// after), inverts, renormalises and pulls rotations back out.
#ifndef BAMATRIX_H
#define BAMATRIX_H

#include "../rztypes.h"
#include "bavector.h"

// Type flags (word 3 of the matrix).
#define RZ_MATRIX_TYPE_NORMAL 0x00001u       // rows of unit length
#define RZ_MATRIX_TYPE_ORTHOGONAL 0x00002u   // rows mutually orthogonal
#define RZ_MATRIX_TYPE_ORTHONORMAL 0x00003u  // a rotation without scale
#define RZ_MATRIX_TYPE_IDENTITY 0x20000u
#define RZ_MATRIX_TYPE_IDENTITY_ALL 0x20003u // the flags of an identity matrix

// Row-vector convention: p goes to right·p.x + up·p.y + at·p.z, plus pos.
// Sixteen 32-bit words; a matrix at a 16-byte aligned address has every row
// aligned (the type itself asks for no alignment beyond 4).
struct RzAffineMatrix {
    RzV3d right;
    RzUInt32 flags;
    RzV3d up;
    RzUInt32 pad1;
    RzV3d at;
    RzUInt32 pad2;
    RzV3d pos;
    RzUInt32 pad3;
};
static_assert(sizeof(RzAffineMatrix) == 64, "a matrix is sixteen 32-bit words");

// Combine modes of matrix and frame edits.
enum RzCombineMode : RzInt32 {
    RZ_COMBINE_REPLACE = 0,  // M := T
    RZ_COMBINE_BEFORE = 1,   // M := T × M (T first, in M's own axes)
    RZ_COMBINE_AFTER = 2,    // M := M × T (T last, in the parent's axes)
};

// Classification tolerances: unit rows, orthogonal rows, identity.
struct RzMatrixTolerances {
    RzReal normal;
    RzReal orthogonal;
    RzReal identity;
};

// Multiply routine: d := a × b for the twelve reals (d never aliases a or b;
// the flags word and the fill words of d are left alone).
typedef void (*RzMatrixMultiplyFunc)(RzAffineMatrix *d, const RzAffineMatrix *a, const RzAffineMatrix *b);

// ---------------------------------------------------------------------------
// Pool matrices (started engine only). New: identity with flags 0x20003, or
// null (0x80000013). Free returns 1 (null is accepted).
RzAffineMatrix *RzAffineMatrixNew(void);
RzBool RzAffineMatrixFree(RzAffineMatrix *matrix);

// Sets identity, flags 0x20003. Returns the matrix.
RzAffineMatrix *RzAffineMatrixSetIdentity(RzAffineMatrix *matrix);
// All sixteen words. Returns dst.
RzAffineMatrix *RzAffineMatrixCopy(RzAffineMatrix *dst, const RzAffineMatrix *src);

// Error measures of the classification: N = Σ (|row|² − 1)² over right, up,
// at; O = (right·up)² + (right·at)² + (up·at)²; I = Σ over the 3×3 part of
// (entry − identity entry)² + |position|².
RzReal RzAffineMatrixNormalError(const RzAffineMatrix *matrix);
RzReal RzAffineMatrixOrthogonalError(const RzAffineMatrix *matrix);
RzReal RzAffineMatrixIdentityError(const RzAffineMatrix *matrix);

// Recomputes bits 0, 1 and 17 of the flags against the tolerances (null: the
// module's, 0.01 each); other bits stay. Returns the matrix.
RzAffineMatrix *RzAffineMatrixClassify(RzAffineMatrix *matrix, const RzMatrixTolerances *tolerances);
// Clears bits 0, 1 and 17 after the caller wrote values directly.
RzAffineMatrix *RzAffineMatrixMarkChanged(RzAffineMatrix *matrix);

// destination := a × b. Identity-flagged operands short-cut to a copy of the
// other (flags included); else flags := a's AND b's. destination may be a or
// b (computed into a temporary). Returns destination.
RzAffineMatrix *RzAffineMatrixProduct(RzAffineMatrix *destination, const RzAffineMatrix *a,
                                      const RzAffineMatrix *b);
// Installs the multiply routine (null: RzAffineMatrixMultiplyPortable).
// Returns 1 (0 outside a started engine).
RzBool RzAffineMatrixSetMultiplier(RzMatrixMultiplyFunc routine);
// Each element as a sum of three products in row order, plus b's position
// for the position row.
void RzAffineMatrixMultiplyPortable(RzAffineMatrix *d, const RzAffineMatrix *a, const RzAffineMatrix *b);

// Edits with a combine mode (RzCombineMode). Another mode raises 0x80000003
// and returns null with the matrix unchanged. Otherwise return the matrix.
RzAffineMatrix *RzAffineMatrixCombine(RzAffineMatrix *matrix, const RzAffineMatrix *other, RzInt32 mode);
RzAffineMatrix *RzAffineMatrixTranslateBy(RzAffineMatrix *matrix, const RzV3d *translation, RzInt32 mode);
RzAffineMatrix *RzAffineMatrixScaleBy(RzAffineMatrix *matrix, const RzV3d *scale, RzInt32 mode);
// Rotation about a unit axis given 1 − cos θ and sin θ.
RzAffineMatrix *RzAffineMatrixRotateCosSin(RzAffineMatrix *matrix, const RzV3d *unitAxis, RzReal oneMinusCos,
                                           RzReal sine, RzInt32 mode);
// Rotation about any non-zero axis by an angle in degrees (positive about +z
// turns +x towards +y).
RzAffineMatrix *RzAffineMatrixRotateDegrees(RzAffineMatrix *matrix, const RzV3d *axis, RzReal degrees,
                                            RzInt32 mode);

// destination := source⁻¹: a copy for identity, the transpose for
// orthonormal flags, else the general inverse. destination may be source.
// Returns destination.
RzAffineMatrix *RzAffineMatrixInverse(RzAffineMatrix *destination, const RzAffineMatrix *source);
// The cofactor inverse; a singular 3×3 part (determinant == 0, −0 included)
// leaves the adjugate unscaled. Flags 0. destination may be source.
RzAffineMatrix *RzAffineMatrixInverseGeneral(RzAffineMatrix *destination, const RzAffineMatrix *source);
// Re-orthonormalises the three rows (position copied); flags gain bits 0-1
// and lose 17. destination may be source. Returns destination.
RzAffineMatrix *RzAffineMatrixRenormalise(RzAffineMatrix *destination, const RzAffineMatrix *source);
// Determinant of the 3×3 part.
RzReal RzAffineMatrixDeterminant(const RzAffineMatrix *matrix);

// Rotation of the 3×3 part as a unit axis (zero for no rotation), an angle in
// degrees in [0, 180] and a point on the axis (the fixed point closest to
// the origin when the matrix has one). Any out may be null. Returns the matrix.
RzAffineMatrix *RzAffineMatrixExtractRotation(RzAffineMatrix *matrix, RzV3d *unitAxis, RzReal *degrees,
                                              RzV3d *point);
// Axis of a half turn from the largest diagonal entry. Returns axis.
RzV3d *RzAffineMatrixHalfTurnAxis(RzV3d *axis, const RzAffineMatrix *matrix);

#endif

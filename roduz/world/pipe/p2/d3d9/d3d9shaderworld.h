// The shader world: the object-to-world matrix of the object whose vertex
// shader constants are being written, and the object-space values derived
// from it (inverse, directions, points, radii, the matrices the effect
// registers take). Derived matrices are computed when first asked for and
// kept until the world matrix is set again. Portable; 4x4 matrices have
// Direct3D's layout (rows, row vectors, m[row][column]).
#ifndef D3D9SHADERWORLD_H
#define D3D9SHADERWORLD_H

#include "rztypes.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"

struct RzD3D9Matrix4 {
    RzReal m[4][4];
};
static_assert(sizeof(RzD3D9Matrix4) == 64, "sixteen floats, as D3DMATRIX");

// 4x4 helpers. out may alias an input. Each returns out.
RzD3D9Matrix4 *RzD3D9Matrix4Identity(RzD3D9Matrix4 *out);
RzD3D9Matrix4 *RzD3D9Matrix4Multiply(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *a, const RzD3D9Matrix4 *b);
RzD3D9Matrix4 *RzD3D9Matrix4Transpose(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *a);
// The engine matrix's rows with the fourth column (0, 0, 0, 1).
RzD3D9Matrix4 *RzD3D9Matrix4FromAffine(RzD3D9Matrix4 *out, const RzAffineMatrix *a);

// Sets the shader world matrix (null: none, as for the identity). The matrix
// is read again by the functions below and must stay valid until the next
// set; the derived matrices are dropped.
void RzD3D9ShaderSetWorld(const RzAffineMatrix *world);
const RzAffineMatrix *RzD3D9ShaderWorld(void);

// Inverse of the world matrix (identity without one or for an
// identity-flagged one; the transpose form for orthonormal ones).
RzD3D9Matrix4 *RzD3D9ShaderInverseWorld(RzD3D9Matrix4 *out);
// A world-space direction in object space: through the inverse's rotation
// for orthonormal worlds, else through the renormalised inverse's; unchanged
// without a world or for the identity. out may be v. Returns out.
RzV3d *RzD3D9ShaderObjectDirection(const RzV3d *v, RzV3d *out);
// A world-space point in object space (unchanged without a world or for the
// identity). out may be v. Returns out.
RzV3d *RzD3D9ShaderObjectPoint(const RzV3d *v, RzV3d *out);
// A world-space radius in object space: divided by the world's scale, taken
// as the length of the unit diagonal (0.57735026 on each axis) through the
// world's rotation rows; unchanged without a world or for orthonormal ones.
RzReal RzD3D9ShaderObjectRadius(RzReal radius);

// transpose(W'), W' the world's 4x4 form when orthonormal, else its
// renormalised form; identity without a world or for the identity.
RzD3D9Matrix4 *RzD3D9ShaderWorldRotation(RzD3D9Matrix4 *out);
// transpose(W x m) (transpose(m) without a world or for the identity), last
// row (0, 0, 0, 1).
RzD3D9Matrix4 *RzD3D9ShaderObjectMatrix(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *m);
// transpose(W' x m), W' as for the world rotation (transpose(m) without a
// world or for the identity), last row (0, 0, 0, 1).
RzD3D9Matrix4 *RzD3D9ShaderEnvFrameMatrix(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *m);
// transpose(W' x view x m) (view x m without a world or for the identity),
// the product's fourth column set to (0, 0, 0, 1) first.
RzD3D9Matrix4 *RzD3D9ShaderEnvViewMatrixOf(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *view, const RzD3D9Matrix4 *m);
// transpose(W x viewProjection) (transpose(viewProjection) without a world).
RzD3D9Matrix4 *RzD3D9ShaderWorldViewProjOf(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *viewProjection);

#endif

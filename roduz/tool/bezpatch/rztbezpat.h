// Bezier patch toolkit: cubic Bezier patches turned into their power form,
// forward-difference tables for stepping across a grid, the walk that
// evaluates a patch on a square or triangular grid by adding differences,
// and the conversion of a cubic triangle patch's 10 control points into an
// equivalent 16-point quad net.
//
// A quad net holds 16 control points in rows of 4: point 4 r + c lies in row
// r, column c. The row parameter s runs across rows, the column parameter t
// along a row; patch(s, t) = sum over i, j of coef[4 i + j] s^i t^j.
#ifndef RZTBEZPAT_H
#define RZTBEZPAT_H

#include "rztypes.h"
#include "plcore/bavector.h"

// A four-component value (colours are evaluated in this form).
struct RztBezV4 {
    RzReal v[4];
};

// Power-form coefficients of a quad net: per row the cubic of its four
// values becomes a = P0, b = 3 (P1 - P0), c = 3 (P2 - P1) - b,
// d = P3 - P0 - b - c, then the same across the rows. out may not alias
// control.
void RztBezPatchPowerBasis(RzV3d out[16], const RzV3d control[16]);
void RztBezPatchPowerBasis4(RztBezV4 out[16], const RztBezV4 control[16]);

// Forward-difference table of a power form for steps du (row parameter) and
// dv (column parameter): out[4 k + l] is the k-th difference across rows and
// the l-th along a row at (0, 0).
void RztBezPatchDiffTable(RzV3d out[16], const RzV3d basis[16], RzReal du, RzReal dv);
void RztBezPatchDiffTable4(RztBezV4 out[16], const RztBezV4 basis[16], RzReal du, RzReal dv);

// Walks the grid of a difference table with n steps each way and writes 3
// (or 4) reals per vertex, `stride` bytes apart, rows one after the other.
// Square: n + 1 rows of n + 1 vertices. Triangular: row i holds n - i + 1
// vertices. n must be at least 1. Returns the vertices written.
RzInt32 RztBezPatchWalk(void *out, RzInt32 stride, const RzV3d diff[16], RzInt32 n, RzBool triangular);
RzInt32 RztBezPatchWalk4(void *out, RzInt32 stride, const RztBezV4 diff[16], RzInt32 n, RzBool triangular);

// The 16-point quad net of a cubic triangle patch whose 10 control points
// come in rows of 4, 3, 2 and 1 (row r, position c at index positions 0-3,
// 4-6, 7-8, 9). Over s + t <= 1 the net gives the triangle patch with s the
// weight of the last row's point and t that of the first row's last point.
void RztBezPatchTriangleToQuad(RzV3d out[16], const RzV3d triangle[10]);
void RztBezPatchTriangleToQuad4(RztBezV4 out[16], const RztBezV4 triangle[10]);

#endif

// Bezier patch toolkit: power form and forward differences of quad nets, and
// the triangle-to-quad control net conversion.
#include "rztbezpat.h"

#include "bezquad.h"

namespace {

// Power form of one cubic given by four values `step` apart.
void CubicPowerBasis(RzReal *out, const RzReal *in, int step) {
    const RzReal p0 = in[0], p1 = in[step], p2 = in[2 * step], p3 = in[3 * step];
    // Values 1, 2, 4, 8 give b = 3, c = 6 - 3 = 3 and d = 8 - 1 - 3 - 3 = 1; at x = 1 the four
    // coefficients add up to the last value, 8.
    const RzReal b = 3.0f * (p1 - p0);
    const RzReal c = 3.0f * (p2 - p1) - b;
    out[0] = p0;
    out[step] = b;
    out[2 * step] = c;
    out[3 * step] = p3 - p0 - b - c;
}

// Forward differences of a cubic a + b x + c x^2 + d x^3 for step h.
void CubicDifferences(RzReal *out, const RzReal *in, int step, RzReal h) {
    const RzReal a = in[0], b = in[step], c = in[2 * step], d = in[3 * step];
    const RzReal h2 = h * h;
    const RzReal h3 = h2 * h;
    out[0] = a;
    // For x^3 and h = 0.5 this gives 0, 0.125, 0.75, 0.75, which match the samples 0, 0.125, 1,
    // 3.375.
    out[step] = b * h + c * h2 + d * h3;
    out[2 * step] = 2.0f * c * h2 + 6.0f * d * h3;
    out[3 * step] = 6.0f * d * h3;
}

}  // namespace

void RztBezNetPowerBasis(RztBezNet *out, const RztBezNet *control, int comps) {
    RztBezNet rows;
    // Strides count reals, not points: the next point of a row is 4 reals on and the next row 16.
    // Components from `comps` up are left unset in the result.
    for (int k = 0; k < comps; ++k) {
        // Along each row (column parameter) ...
        for (int r = 0; r < 4; ++r) CubicPowerBasis(&rows.p[4 * r][k], &control->p[4 * r][k], 4);
        // ... then across the rows for each power of the column parameter.
        for (int c = 0; c < 4; ++c) CubicPowerBasis(&out->p[c][k], &rows.p[c][k], 16);
    }
}

void RztBezNetDiffTable(RztBezNet *out, const RztBezNet *basis, int comps, RzReal du, RzReal dv) {
    RztBezNet across;
    for (int k = 0; k < comps; ++k) {
        // Differences across the rows use du, those along a row dv. To end a walk of n steps at
        // parameter 1, each must be 1 / n.
        for (int c = 0; c < 4; ++c) CubicDifferences(&across.p[c][k], &basis->p[c][k], 16, du);
        for (int r = 0; r < 4; ++r) CubicDifferences(&out->p[4 * r][k], &across.p[4 * r][k], 4, dv);
    }
}

void RztBezNetTriangleToQuad(RztBezNet *out, const RzReal (*tri)[4], int comps) {
    // Row starts of the triangle's rows of 4, 3, 2 and 1 points.
    static const int kRowStart[4] = {0, 4, 7, 9};
    const RzReal third = 1.0f / 3.0f;
    for (int k = 0; k < comps; ++k) {
        auto T = [&](int r, int c) { return tri[kRowStart[r] + c][k]; };
        auto Q = [&](int r, int c) -> RzReal & { return out->p[4 * r + c][k]; };
        // The edges t = 0 and s = 0 of the triangle patch are already cubics over these points, so
        // the first column and first row are plain copies.
        Q(0, 0) = T(0, 0);
        Q(1, 0) = T(1, 0);
        Q(2, 0) = T(2, 0);
        Q(3, 0) = T(3, 0);
        Q(0, 1) = T(0, 1);
        Q(0, 2) = T(0, 2);
        Q(0, 3) = T(0, 3);
        // The weights in each formula sum to 1, here (2 + 1 - 1 + 1) / 3, so shifting the whole
        // triangle shifts the net by the same amount.
        Q(1, 1) = (2.0f * T(1, 1) + T(0, 1) - T(0, 0) + T(1, 0)) * third;
        Q(2, 1) = (2.0f * (T(1, 1) + T(2, 0)) + T(2, 1) - 2.0f * T(1, 0)) * third;
        Q(3, 1) = T(2, 1) - T(2, 0) + T(3, 0);
        Q(1, 2) = (2.0f * (T(0, 2) + T(1, 1)) + T(1, 2) - 2.0f * T(0, 1)) * third;
        Q(2, 2) = (2.0f * (T(1, 2) + T(2, 1)) + T(0, 2) - 2.0f * T(0, 1) + T(2, 0) + T(0, 0) - 2.0f * T(1, 0)) *
                  third;
        Q(3, 2) = T(1, 0) - 2.0f * T(1, 1) + 2.0f * T(2, 1) + T(1, 2) - 2.0f * T(2, 0) + T(3, 0);
        Q(1, 3) = T(0, 3) - T(0, 2) + T(1, 2);
        Q(2, 3) = T(0, 3) - 2.0f * T(0, 2) + 2.0f * T(1, 2) + T(2, 1) - 2.0f * T(1, 1) + T(0, 1);
        // This corner is the triangle patch continued to s = t = 1, where the third weight 1 - s -
        // t is -1; hence the alternating signs and the factors 1, 3 and 6.
        Q(3, 3) = 3.0f * T(1, 2) + T(0, 3) - 3.0f * T(0, 2) + 3.0f * T(2, 1) - 6.0f * T(1, 1) + 3.0f * T(0, 1) +
                  T(3, 0) - 3.0f * T(2, 0) + 3.0f * T(1, 0) - T(0, 0);
    }
}

// ---------------------------------------------------------------------------
// Typed entry points

void RztBezPatchPowerBasis(RzV3d out[16], const RzV3d control[16]) {
    RztBezNet in, res;
    RztBezNetFromV3d(&in, control, 16);
    // Only three components are computed; the unset fourth is never read when converting back.
    RztBezNetPowerBasis(&res, &in, 3);
    RztBezNetToV3d(out, &res, 16);
}

void RztBezPatchPowerBasis4(RztBezV4 out[16], const RztBezV4 control[16]) {
    RztBezNet in, res;
    RztBezNetFromV4(&in, control, 16);
    // All four components must be computed here, as the conversion back copies four reals per
    // point.
    RztBezNetPowerBasis(&res, &in, 4);
    RztBezNetToV4(out, &res, 16);
}

void RztBezPatchDiffTable(RzV3d out[16], const RzV3d basis[16], RzReal du, RzReal dv) {
    RztBezNet in, res;
    RztBezNetFromV3d(&in, basis, 16);
    RztBezNetDiffTable(&res, &in, 3, du, dv);
    RztBezNetToV3d(out, &res, 16);
}

void RztBezPatchDiffTable4(RztBezV4 out[16], const RztBezV4 basis[16], RzReal du, RzReal dv) {
    RztBezNet in, res;
    RztBezNetFromV4(&in, basis, 16);
    RztBezNetDiffTable(&res, &in, 4, du, dv);
    RztBezNetToV4(out, &res, 16);
}

void RztBezPatchTriangleToQuad(RzV3d out[16], const RzV3d triangle[10]) {
    RztBezNet tri, res;
    // Only 10 of the net's 16 points are filled, and the conversion reads no index above 9, the
    // single point of the last row.
    RztBezNetFromV3d(&tri, triangle, 10);
    RztBezNetTriangleToQuad(&res, tri.p, 3);
    RztBezNetToV3d(out, &res, 16);
}

void RztBezPatchTriangleToQuad4(RztBezV4 out[16], const RztBezV4 triangle[10]) {
    RztBezNet tri, res;
    RztBezNetFromV4(&tri, triangle, 10);
    RztBezNetTriangleToQuad(&res, tri.p, 4);
    RztBezNetToV4(out, &res, 16);
}

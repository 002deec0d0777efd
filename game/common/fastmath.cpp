/*
 * Refines a table estimate of the inverse square root, and turns a matrix about an axis.
 */
#include "fastmath.h"

#include <cmath>

#include "fwmath.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

float FastInverseSqrt(float x) {
    // RecipSqrtEstimate is the exponent and table step on the bit pattern.
    const float y0 = RecipSqrtEstimate(x);
    // For x = 4 an estimate of 0.5 stays put: 0.5 * 0.5 * (3 - 0.25 * 4) = 0.5.
    return 0.5f * y0 * (3.0f - y0 * y0 * x);
}

RzAffineMatrix *MatrixRotateAboutAxis(RzAffineMatrix *matrix, float angle, const Vector3 *axis) {
    if (matrix == nullptr || axis == nullptr) {
        return nullptr;
    }
    float sine = 0.0f;
    float cosine = 1.0f;
    if (angle != 0.0f) {
        sine = std::sin(angle);
        cosine = std::cos(angle);
    }
    const RzV3d engineAxis = ToRzV3d(*axis);
    // The callee takes one minus the cosine, so an angle of 0 passes 0 and 0.
    return RzAffineMatrixRotateCosSin(matrix, &engineAxis, 1.0f - cosine, sine, RZ_COMBINE_BEFORE);
}

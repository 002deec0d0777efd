// Quaternion toolkit: matrix to quaternion and rotation about an axis.
#include "rztquat.h"

#include <cmath>

#include "plcore/baerr.h"

// The three branches used when the trace is not positive; the largest
// diagonal element keeps the square root away from zero.
static void RztQuatFromMatrixXLargest(RztQuat *q, const RzAffineMatrix *m) {
    // For a rotation matrix the radicand is 4x², so s is twice |x| and h is 1 / (4|x|). Sums and
    // differences of opposite off-diagonal elements are 4xy, 4xz and 4xw, and h turns them into
    // the other components. For 180 degrees about x: s = 2, h = 0.25, x = 1.
    RzReal s = RzFastSqrt(m->right.x - (m->at.z + m->up.y) + 1.0f);
    RzReal h = 0.5f / s;
    q->x = s * 0.5f;
    q->w = (m->up.z - m->at.y) * h;
    q->y = (m->up.x + m->right.y) * h;
    q->z = (m->at.x + m->right.z) * h;
}

static void RztQuatFromMatrixYLargest(RztQuat *q, const RzAffineMatrix *m) {
    RzReal s = RzFastSqrt(m->up.y - (m->at.z + m->right.x) + 1.0f);
    RzReal h = 0.5f / s;
    q->y = s * 0.5f;
    q->w = (m->at.x - m->right.z) * h;
    q->z = (m->at.y + m->up.z) * h;
    q->x = (m->up.x + m->right.y) * h;
}

static void RztQuatFromMatrixZLargest(RztQuat *q, const RzAffineMatrix *m) {
    RzReal s = RzFastSqrt(m->at.z - (m->up.y + m->right.x) + 1.0f);
    RzReal h = 0.5f / s;
    q->z = s * 0.5f;
    q->w = (m->right.y - m->up.x) * h;
    q->x = (m->at.x + m->right.z) * h;
    q->y = (m->at.y + m->up.z) * h;
}

RzBool RztQuatFromMatrix(RztQuat *out, const RzAffineMatrix *m) {
    if (!out || !m) return RZ_FALSE;
    // The trace is 4w² - 1, so a positive one means |w| > 0.5 and s > 1, and dividing by s is
    // harmless.
    RzReal trace = m->right.x + m->up.y + m->at.z;
    if (trace > 0.0f) {
        RzReal s = RzFastSqrt(trace + 1.0f);
        RzReal h = 0.5f / s;
        out->w = s * 0.5f;
        out->x = (m->up.z - m->at.y) * h;
        out->y = (m->at.x - m->right.z) * h;
        out->z = (m->right.y - m->up.x) * h;
    } else if (m->right.x > m->up.y) {
        if (m->at.z < m->right.x)
            RztQuatFromMatrixXLargest(out, m);
        else
            RztQuatFromMatrixZLargest(out, m);
    } else if (m->up.y > m->at.z) {
        RztQuatFromMatrixYLargest(out, m);
    } else {
        // Also takes ties between y and z, as up.y must be strictly larger for the branch above.
        RztQuatFromMatrixZLargest(out, m);
    }
    return RZ_TRUE;
}

RztQuat *RztQuatRotateAxisAngle(RztQuat *q, const RzV3d *axis, RzReal degrees, RzInt32 combine) {
    if (!q || !axis) {
        RzErrorSet(RZT_QUAT_PLUGIN_ID, static_cast<RzInt32>(RZ_ERR_NULL_ARGUMENT));
        return nullptr;
    }
    // Checked before anything is written, so a bad type leaves q as it was.
    if (combine < RZ_COMBINE_REPLACE || combine > RZ_COMBINE_AFTER) {
        RzErrorSet(RZT_QUAT_PLUGIN_ID, static_cast<RzInt32>(RZ_ERR_BAD_ENUM));
        return nullptr;
    }
    // Converts to radians and halves in one step (π / 360): 180 degrees gives about 1.5708.
    RzReal half = degrees * 0.008726646f;
    RzReal c = std::cos(half);
    RzReal s = std::sin(half);
    RzV3d unit;
    RzV3dUnitOf(&unit, axis);
    // The combining calls below pass q as both operand and result, which works because
    // RztQuatMultiply finishes the product in a local first.
    RztQuat r = {s * unit.x, s * unit.y, s * unit.z, c};
    if (combine == RZ_COMBINE_REPLACE)
        *q = r;
    else if (combine == RZ_COMBINE_BEFORE)
        RztQuatMultiply(q, q, &r);
    else
        RztQuatMultiply(q, &r, q);
    return q;
}

/*
 * Provides small matrix helpers: transforming a point, copying the four vectors, and making the
 * axes perpendicular again around one that is kept.
 */
#include "im3dmatrix.h"

#include "plcore/bamatrix.h"
#include "vector3.h"

// The input is read in full before the first write, so in and out may be the same array.
void MatrixTransformPointInto(const RzAffineMatrix *m, const float *in, float *out) {
    const float x = in[0];
    const float y = in[1];
    const float z = in[2];
    out[0] = x * m->right.x + y * m->up.x + z * m->at.x + m->pos.x;
    out[1] = x * m->right.y + y * m->up.y + z * m->at.y + m->pos.y;
    out[2] = x * m->right.z + y * m->up.z + z * m->at.z + m->pos.z;
}

// Anything else out holds is left as it was.
void MatrixCopyNoFlags(RzAffineMatrix *out, const RzAffineMatrix *in) {
    out->right = in->right;
    out->up = in->up;
    out->at = in->at;
    out->pos = in->pos;
}

// Axis 0, 1 or 2 keeps the direction of right, up or at and rebuilds the others by cross products.
// With 2, at (0, 0, 1) and up (0, 1, 1) give right (1, 0, 0) and up (0, 1, 0).
int MatrixRebuildAxes(RzAffineMatrix *matrix, int axis) {
    Vector3 right = ToVector3(matrix->right);
    Vector3 up = ToVector3(matrix->up);
    Vector3 at = ToVector3(matrix->at);
    switch (axis) {
    case 0:
        up = at.Cross(right);
        // A zero product means the two source axes are parallel or one is zero; the matrix is then
        // left untouched.
        if (up.LengthSquared() == 0.0f) {
            return 0;
        }
        at = right.Cross(up);
        break;
    case 1:
        at = right.Cross(up);
        if (at.LengthSquared() == 0.0f) {
            return 0;
        }
        right = up.Cross(at);
        break;
    case 2:
        right = up.Cross(at);
        if (right.LengthSquared() == 0.0f) {
            return 0;
        }
        up = at.Cross(right);
        break;
    default:
        return 0;
    }
    matrix->right = ToRzV3d(right.Normalize());
    matrix->up = ToRzV3d(up.Normalize());
    matrix->at = ToRzV3d(at.Normalize());
    return 1;
}

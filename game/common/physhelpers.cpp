/*
 * Treats a matrix as three axis rows plus a position: points leave its frame as a weighted sum of
 * the rows and enter it by dot products with them, which undoes the first only while the rows are
 * orthonormal. The transforms read their inputs before writing, so results may overwrite them. No
 * state is kept between calls.
 */
#include "physhelpers.h"

#include <cmath>
#include <cstring>

#include "plcore/bamatrix.h"

void MatrixCopy(RzAffineMatrix *dst, const RzAffineMatrix *src) {
    dst->right = src->right;
    dst->flags = src->flags;
    dst->up = src->up;
    dst->at = src->at;
    dst->pos = src->pos;
}

bool MatrixEquals(const RzAffineMatrix *a, const RzAffineMatrix *b) {
    const RzV3d *rowsA[4] = {&a->right, &a->up, &a->at, &a->pos};
    const RzV3d *rowsB[4] = {&b->right, &b->up, &b->at, &b->pos};
    for (int r = 0; r < 4; ++r) {
        // Row by row, since the flags and spare words lie between the rows and must not count.
        if (std::memcmp(rowsA[r], rowsB[r], sizeof(RzV3d)) != 0) {
            return false;
        }
    }
    return true;
}

void MatrixTransformPoint(const RzAffineMatrix *m, Vector3 *p) {
    const Vector3 v = *p;
    p->x = m->right.x * v.x + m->up.x * v.y + m->at.x * v.z + m->pos.x;
    p->y = m->right.y * v.x + m->up.y * v.y + m->at.y * v.z + m->pos.y;
    p->z = m->right.z * v.x + m->up.z * v.y + m->at.z * v.z + m->pos.z;
}

void MatrixToLocal(const RzAffineMatrix *m, const Vector3 *point, Vector3 *out) {
    const Vector3 d = *point - ToVector3(m->pos);
    *out = {d.Dot(ToVector3(m->right)), d.Dot(ToVector3(m->up)), d.Dot(ToVector3(m->at))};
}

void MatrixToLocalInPlace(const RzAffineMatrix *m, Vector3 *p) {
    const Vector3 right = ToVector3(m->right);
    const Vector3 up = ToVector3(m->up);
    const Vector3 at = ToVector3(m->at);
    const Vector3 pos = ToVector3(m->pos);
    const Vector3 v = *p;
    // Subtracts two dot products instead of projecting the difference, so rounding may differ
    // slightly from MatrixToLocal.
    p->x = v.Dot(right) - pos.Dot(right);
    p->y = v.Dot(up) - pos.Dot(up);
    p->z = v.Dot(at) - pos.Dot(at);
}

bool BoxOverlapsSphere(const Vector3 &min, const Vector3 &max, float boxRadius, const BoundingSphere &sphere) {
    const Vector3 middle = Vector3::Scaled(min + max, 0.5f);
    const float reach = sphere.radius + boxRadius;
    // Box (0,0,0)–(2,2,2) with boxRadius 1.75 and a sphere of radius 1.5 at (4,1,1): 9 <= 3.25² =
    // 10.5625 passes, though the nearest face is 2 away.
    return (sphere.centre - middle).LengthSquared() <= reach * reach;
}

int DominantAxis(const Vector3 &v) {
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    // Strict tests pass ties on: (2,2,1) gives 1, (1,1,1) gives 2.
    if (ax > ay && ax > az) {
        return 0;
    }
    return ay > az ? 1 : 2;
}

void MatrixRelativeTo(const RzAffineMatrix *a, RzAffineMatrix *out, const RzAffineMatrix *b) {
    const Vector3 ar = ToVector3(a->right);
    const Vector3 au = ToVector3(a->up);
    const Vector3 aa = ToVector3(a->at);
    // Each row of B (and its position relative to A's) on A's three axes,
    // gathered first: out may be A or B.
    const auto project = [&](const Vector3 &v) { return RzV3d{v.Dot(ar), v.Dot(au), v.Dot(aa)}; };
    const RzV3d right = project(ToVector3(b->right));
    const RzV3d up = project(ToVector3(b->up));
    const RzV3d at = project(ToVector3(b->at));
    const RzV3d pos = project(ToVector3(b->pos) - ToVector3(a->pos));
    out->right = right;
    out->up = up;
    out->at = at;
    out->pos = pos;
}

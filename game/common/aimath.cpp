// Rotation builders, vector rotation and the segment-ellipsoid test.
#include "aimath.h"

#include <cmath>

namespace {

// Overwrites the three rows and zeroes the position; no other member of the matrix is written.
void SetRows(RzAffineMatrix *m, const RzV3d &right, const RzV3d &up, const RzV3d &at) {
    m->right = right;
    m->up = up;
    m->at = at;
    m->pos = {0.0f, 0.0f, 0.0f};
}

float Dot(const Vector3 &a, const RzV3d &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

void MatrixSetRotationX(RzAffineMatrix *matrix, float angle) {
    const float c = angle == 0.0f ? 1.0f : std::cos(angle);
    const float s = angle == 0.0f ? 0.0f : std::sin(angle);
    // At a quarter turn c is about 0 and s about 1, so up becomes (0, 0, 1) and at becomes (0, -1,
    // 0): y turns toward z.
    SetRows(matrix, {1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c});
}

void MatrixSetRotationY(RzAffineMatrix *matrix, float angle) {
    const float c = angle == 0.0f ? 1.0f : std::cos(angle);
    const float s = angle == 0.0f ? 0.0f : std::sin(angle);
    // A quarter turn gives right (0, 0, -1) and at (1, 0, 0): z turns toward x.
    SetRows(matrix, {c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c});
}

void MatrixRotateVector(const RzAffineMatrix *matrix, const Vector3 *v, Vector3 *out) {
    // Copied first, because out may be v and the writes below would otherwise spoil the later
    // sums.
    const float x = v->x;
    const float y = v->y;
    const float z = v->z;
    out->x = matrix->at.x * z + matrix->up.x * y + matrix->right.x * x;
    out->y = matrix->at.y * z + matrix->up.y * y + matrix->right.y * x;
    out->z = matrix->at.z * z + matrix->up.z * y + matrix->right.z * x;
}

int SegmentHitsEllipsoid(const RzAffineMatrix *matrix, float radiusX, float radiusY, float radiusZ,
                         const Vector3 *start, Vector3 *end) {
    // Written as a negated test so that a NaN radius is rejected too; the divisions below need
    // non-zero radii.
    if (!(radiusX > 0.0f && radiusY > 0.0f && radiusZ > 0.0f)) {
        return 0;
    }
    const Vector3 s0 = {start->x - matrix->pos.x, start->y - matrix->pos.y, start->z - matrix->pos.z};
    const Vector3 e0 = {end->x - matrix->pos.x, end->y - matrix->pos.y, end->z - matrix->pos.z};
    // Projecting on the rows and dividing by the radii turns the ellipsoid into a unit sphere at
    // the origin. The projection undoes the rotation only if the rows are orthonormal.
    const Vector3 a = {Dot(s0, matrix->right) / radiusX, Dot(s0, matrix->up) / radiusY, Dot(s0, matrix->at) / radiusZ};
    const Vector3 b = {Dot(e0, matrix->right) / radiusX, Dot(e0, matrix->up) / radiusY, Dot(e0, matrix->at) / radiusZ};
    const Vector3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    // A segment without length has no direction, and t would divide by zero.
    if (dd == 0.0f) {
        return 0;
    }
    // Parameter of the line's point nearest the origin: a = (-2, 0, 0) and b = (2, 0, 0) give d.x
    // = 4, dd = 16, t = 8 / 16 = 0.5.
    const float t = -(a.x * d.x + a.y * d.y + a.z * d.z) / dd;
    const Vector3 c = {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
    // The nearest point must lie between the ends, so a segment that starts inside and heads
    // outward gives 0: a.x = 0.5, b.x = 2 makes t = -1/3.
    if (!(c.x * c.x + c.y * c.y + c.z * c.z <= 1.0f) || t > 1.0f || t < 0.0f) {
        return 0;
    }
    // Back to world lengths, then through the rows. The point is nearest in the scaled space,
    // which with unequal radii need not be nearest in the world.
    const float u = radiusX * c.x;
    const float v = radiusY * c.y;
    const float w = radiusZ * c.z;
    end->x = matrix->pos.x + matrix->right.x * u + matrix->up.x * v + matrix->at.x * w;
    end->y = matrix->pos.y + matrix->right.y * u + matrix->up.y * v + matrix->at.y * w;
    end->z = matrix->pos.z + matrix->right.z * u + matrix->up.z * v + matrix->at.z * w;
    return 1;
}

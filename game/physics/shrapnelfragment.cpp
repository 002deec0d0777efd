/*
 * Builds the starting shapes of a burst's fragments and moves them about as sets of points. Init
 * writes the same points to both buffers and takes the squared edge lengths from them, while
 * PlaceAt shifts the points and leaves those lengths alone, so Init has to run before PlaceAt.
 * Because both buffers end up equal, a fragment starts without any motion of its own.
 */
#include "shrapnelfragment.h"

namespace {

float SquaredDistance(const Vector3 &a, const Vector3 &b) { return (b - a).LengthSquared(); }

// Shifts the n points of buffer 0 so that the first lies on p and makes
// buffer 1 the same.
void MoveShapeTo(Vector3 (*points)[4], int n, const Vector3 &p) {
    // Taken before the loop, whose first pass overwrites points[0][0]. A first point at (1, 0, 0)
    // and p at (5, 2, 0) shift every point by (4, 2, 0).
    const Vector3 shift = p - points[0][0];
    for (int i = 0; i < n; ++i) {
        points[0][i] += shift;
        points[1][i] = points[0][i];
    }
}

} // namespace

void ShrapnelTriangle::Init(float l, float m, float o) {
    const Vector3 shape[3] = {{l, 0.0f, 0.0f}, {0.0f, m, 0.0f}, {0.0f, 0.0f, o}};
    for (int i = 0; i < 3; ++i) {
        points[0][i] = shape[i];
        points[1][i] = shape[i];
    }
    restLengths[0] = SquaredDistance(shape[0], shape[1]);
    restLengths[1] = SquaredDistance(shape[1], shape[2]);
    restLengths[2] = SquaredDistance(shape[2], shape[0]);
    fade = 0;
}

void ShrapnelTriangle::PlaceAt(const Vector3 &p) {
    const Vector3 shift = p - points[0][0];
    for (int i = 0; i < 3; ++i) {
        points[0][i] += shift;
        points[1][i] = points[0][i];
    }
    fade = 0;
}

void ShrapnelTetra::Init(float l, float m, float o) {
    const Vector3 shape[4] = {{0.0f, 0.0f, 0.0f}, {l, m, 0.0f}, {0.0f, m, o}, {o, 0.0f, l}};
    for (int i = 0; i < 4; ++i) {
        points[0][i] = shape[i];
        points[1][i] = shape[i];
    }
    restLengths[0] = SquaredDistance(shape[0], shape[1]);
    restLengths[1] = SquaredDistance(shape[1], shape[2]);
    restLengths[2] = SquaredDistance(shape[2], shape[0]);
    restLengths[3] = SquaredDistance(shape[0], shape[3]);
    restLengths[4] = SquaredDistance(shape[1], shape[3]);
    restLengths[5] = SquaredDistance(shape[2], shape[3]);
    fade = 0;
}

void ShrapnelTetra::PlaceAt(const Vector3 &p) {
    MoveShapeTo(points, 4, p);
    fade = 0;
}

// The two fragment shapes of a shrapnel burst: a flat triangle and a small
// tetrahedron, each two buffers of points (current and previous, swapped by
// the owner's buffer index), the squared rest lengths of its edges and a
// fade count (0 = not fading; grows after the first contact).
#ifndef SHRAPNELFRAGMENT_H
#define SHRAPNELFRAGMENT_H

#include <cstdint>

#include "vector3.h"

// A fragment of N points whose E edges keep their rest lengths.
template <int N, int E> struct ShrapnelShape {
    static const int kPoints = N;
    Vector3 points[2][N];
    float restLengths[E];  // squared, in the order of the shape's edge list
    std::uint32_t fade;

    // Moves the shape held in buffer 0 so that its first point lies on p,
    // copies it to buffer 1 (no motion) and clears the fade.
    void PlaceAt(const Vector3 &p) {
        const Vector3 shift = p - points[0][0];
        for (int i = 0; i < N; ++i) {
            points[0][i] += shift;
            points[1][i] = points[0][i];
        }
        fade = 0;
    }

protected:
    // Both buffers hold the shape; each rest length is that of its edge
    // (a pair of point numbers) in the shape; fade 0.
    void SetShape(const Vector3 (&shape)[N], const int (&edges)[E][2]) {
        for (int i = 0; i < N; ++i) {
            points[0][i] = shape[i];
            points[1][i] = shape[i];
        }
        for (int e = 0; e < E; ++e) {
            restLengths[e] = (shape[edges[e][1]] - shape[edges[e][0]]).LengthSquared();
        }
        fade = 0;
    }
};

// Rest lengths: p0-p1, p1-p2, p2-p0.
struct ShrapnelTriangle : ShrapnelShape<3, 3> {
    // Points (l, 0, 0), (0, m, 0), (0, 0, o) in both buffers.
    void Init(float l, float m, float o);
};

// Rest lengths: the base's edges 0-1, 1-2, 2-0, then points 0, 1, 2 to 3.
struct ShrapnelTetra : ShrapnelShape<4, 6> {
    // Both buffers hold the origin, (l, m, 0), (0, m, o) and (o, 0, l).
    void Init(float l, float m, float o);
};

#endif

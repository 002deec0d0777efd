// The two fragment shapes of a shrapnel burst: a flat triangle and a small
// tetrahedron, each two buffers of points (current and previous, swapped by
// the owner's buffer index), the squared rest lengths of its edges and a
// fade count (0 = not fading; grows after the first contact).
#ifndef SHRAPNELFRAGMENT_H
#define SHRAPNELFRAGMENT_H

#include <cstdint>

#include "vector3.h"

struct ShrapnelTriangle {
    Vector3 points[2][3];
    float restLengths[3]; // squared: p0-p1, p1-p2, p2-p0
    std::uint32_t fade;

    // Points (l, 0, 0), (0, m, 0), (0, 0, o) in both buffers; rest lengths
    // from them; fade 0.
    void Init(float l, float m, float o);
    // Moves the shape held in buffer 0 so that its first point lies on p,
    // copies it to buffer 1 (no motion) and clears the fade.
    void PlaceAt(const Vector3 &p);
};

struct ShrapnelTetra {
    Vector3 points[2][4];
    float restLengths[6]; // squared: the base's edges 0-1, 1-2, 2-0, then points 0, 1, 2 to 3
    std::uint32_t fade;

    // Both buffers hold the origin, (l, m, 0), (0, m, o) and (o, 0, l).
    void Init(float l, float m, float o);
    // As ShrapnelTriangle::PlaceAt.
    void PlaceAt(const Vector3 &p);
};

#endif

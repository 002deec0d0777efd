// The box a level places as a matrix: a cube of side 100 scaled and moved by
// the matrix, kept as its two axis-aligned corners.
#ifndef PLACEMENTBOX_H
#define PLACEMENTBOX_H

#include "plcore/bamatrix.h"

// Half extents 50 × (right.x, up.y, at.z) round the matrix position, each
// axis's two ends in order (a negative scale swaps them).
inline void BoxFromPlacement(const RzAffineMatrix &m, float minimum[3], float maximum[3]) {
    const float position[3] = {m.pos.x, m.pos.y, m.pos.z};
    const float half[3] = {50.0f * m.right.x, 50.0f * m.up.y, 50.0f * m.at.z};
    for (int i = 0; i < 3; ++i) {
        const float a = position[i] - half[i], b = position[i] + half[i];
        minimum[i] = a < b ? a : b;
        maximum[i] = a < b ? b : a;
    }
}

#endif

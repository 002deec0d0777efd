/*
 * Builds both fragment shapes from three sizes and an edge list; a triangle from 1, 2, 3 stores
 * squared lengths 5, 13 and 10.
 */
#include "shrapnelfragment.h"

void ShrapnelTriangle::Init(float l, float m, float o) {
    static const int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    SetShape({{l, 0.0f, 0.0f}, {0.0f, m, 0.0f}, {0.0f, 0.0f, o}}, kEdges);
}

void ShrapnelTetra::Init(float l, float m, float o) {
    static const int kEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    SetShape({{0.0f, 0.0f, 0.0f}, {l, m, 0.0f}, {0.0f, m, o}, {o, 0.0f, l}}, kEdges);
}

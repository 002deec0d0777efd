// The crack pattern of a generated glass pane: a jittered grid of points in
// the pane's plane and the triangles between them whose circumcircles hold
// no other grid point. The same generator state gives the same pattern.
#ifndef GLASSPANEPATTERN_H
#define GLASSPANEPATTERN_H

#include <cstdint>

// Grid columns and rows a pane uses: below 2 the grid has no spacing (its
// formula divides by count − 1), above 16 the triangulation takes too long.
const int kGlassPaneMinGrid = 2;
const int kGlassPaneMaxGrid = 16;

// n clamped to 2..16.
int GlassPaneClampGrid(int n);

// One grid point: position in the pane's frame (z = 0) and its texture
// coordinates.
struct GlassPanePoint {
    float x;
    float y;
    float u;
    float v;
};

struct GlassPaneTriangle {
    std::uint16_t a;
    std::uint16_t b;
    std::uint16_t c;
};

// Fills columns × rows points (index column + row × columns) from the game
// generator: two draws per point (u, then v); the first and last column and
// row lie on the pane's edges, inner ones within regularity of their even
// place. columns and rows must already be clamped.
void GlassPaneGridPoints(int columns, int rows, float regularity, float width, float height, GlassPanePoint *out);

// Every triple a < b < c, in lexicographic order, that is not collinear and
// whose circumcircle holds no other point strictly inside, until capacity
// triangles are found (cocircular points would give more than a
// triangulation has). Returns the number written.
int GlassPaneTriangulate(const GlassPanePoint *points, int count, GlassPaneTriangle *out, int capacity);

#endif

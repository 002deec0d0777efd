// Triangulation of closed, flat 2D outlines into triangle lists, by cutting
// the polygon at convex corners: an ear when no other vertex lies inside the
// corner's triangle or on its boundary, else a diagonal to the blocking
// vertex nearest the corner. Outlines are expected counter-clockwise
// (interior to the left); outlines that touch themselves at a point are
// split there.
#ifndef TRI_H
#define TRI_H

#include "rztypes.h"

struct Rzt2dPath;

struct Rzt2dTriangulation {
    RzInt32 triangleCount;
};

// Triangulates one closed flat sub-path of m vertices (the last repeating
// the first) into indices, which must hold 3·(m − 3) entries; indices name
// the sub-path's vertices. result receives the triangle count. A polygon
// piece without a convex corner yields no triangles (its entries of indices
// are left as they were); fewer than 4 vertices yield none. Returns path,
// or null (0x80000013) when memory ran out (result then counts the
// triangles written so far).
Rzt2dPath *Rzt2dTriangulate(Rzt2dPath *path, Rzt2dTriangulation *result, RzUInt32 *indices);

// The triangulation module: its two record pools. Open returns 1, or 0 when
// a pool cannot be made (nothing is left then); close frees both.
RzBool Rzt2dTriModuleOpen(void);
void Rzt2dTriModuleClose(void);

#endif

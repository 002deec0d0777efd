// Quad nets in one untyped form (up to four components per point) shared by
// the toolkit's typed entry points and the patch expander, and the grid walk
// over a forward-difference table.
#ifndef BEZQUAD_H
#define BEZQUAD_H

#include "rztbezpat.h"

struct RztBezNet {
    RzReal p[16][4];
};

void RztBezNetFromV3d(RztBezNet *net, const RzV3d *points, int count);
void RztBezNetToV3d(RzV3d *points, const RztBezNet *net, int count);
void RztBezNetFromV4(RztBezNet *net, const RztBezV4 *points, int count);
void RztBezNetToV4(RztBezV4 *points, const RztBezNet *net, int count);

void RztBezNetPowerBasis(RztBezNet *out, const RztBezNet *control, int comps);
void RztBezNetDiffTable(RztBezNet *out, const RztBezNet *basis, int comps, RzReal du, RzReal dv);
// tri: 10 points of `comps` components (rows of 4, 3, 2, 1).
void RztBezNetTriangleToQuad(RztBezNet *out, const RzReal (*tri)[4], int comps);
// Stores one evaluated vertex (comps reals) at dst.
typedef void (*RztBezEmitFunc)(void *dst, const RzReal *value);
// Walks a difference table (see RztBezPatchWalk); emit null copies the reals.
// Returns the vertices written.
RzInt32 RztBezNetWalk(void *out, RzInt32 stride, const RztBezNet *diff, int comps, RzInt32 n, RzBool triangular,
                      RztBezEmitFunc emit = nullptr);

#endif

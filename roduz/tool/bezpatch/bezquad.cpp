// Quad-net conversions and the grid walk: each row starts from the running
// row-start differences and steps along by adding the along-row differences,
// so a whole grid costs three additions per component and vertex.
#include "bezquad.h"

#include <cstring>

// Converts typed control points to and from one untyped net of 16 points with four reals each, and
// evaluates a patch over a grid from its difference table. The two patch walks load their typed
// table into such a net and pass it to the same grid walk, with three or four components. The walk
// keeps its state in local copies, so the table is unchanged afterwards.
void RztBezNetFromV3d(RztBezNet *net, const RzV3d *points, int count) {
    std::memset(net, 0, sizeof *net);
    for (int i = 0; i < count; ++i) {
        net->p[i][0] = points[i].x;
        net->p[i][1] = points[i].y;
        net->p[i][2] = points[i].z;
    }
}

void RztBezNetToV3d(RzV3d *points, const RztBezNet *net, int count) {
    for (int i = 0; i < count; ++i) {
        points[i].x = net->p[i][0];
        points[i].y = net->p[i][1];
        points[i].z = net->p[i][2];
    }
}

void RztBezNetFromV4(RztBezNet *net, const RztBezV4 *points, int count) {
    std::memset(net, 0, sizeof *net);
    for (int i = 0; i < count; ++i) std::memcpy(net->p[i], points[i].v, sizeof points[i].v);
}

void RztBezNetToV4(RztBezV4 *points, const RztBezNet *net, int count) {
    for (int i = 0; i < count; ++i) std::memcpy(points[i].v, net->p[i], sizeof points[i].v);
}

RzInt32 RztBezNetWalk(void *out, RzInt32 stride, const RztBezNet *diff, int comps, RzInt32 n, RzBool triangular,
                      RztBezEmitFunc emit) {
    // With no steps nothing is written and the count is 0.
    if (n < 1) return 0;
    RzUInt8 *dst = static_cast<RzUInt8 *>(out);
    // rows[k][l]: k-th difference across rows of the l-th along-row
    // difference at the current row's start.
    RzReal rows[4][4][4];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) std::memcpy(rows[k][l], diff->p[4 * k + l], sizeof rows[k][l]);
    RzInt32 written = 0;
    for (RzInt32 i = 0; i <= n; ++i) {
        RzReal run[4][4];
        // The row steps along on a copy, since the row-start differences are still needed to reach
        // the next row.
        std::memcpy(run, rows[0], sizeof run);
        // A triangular grid loses one vertex per row: n = 4 gives 5, 4, 3, 2 and 1, so 15 in all.
        const RzInt32 count = triangular ? n - i + 1 : n + 1;
        for (RzInt32 j = 0; j < count; ++j) {
            if (emit)
                emit(dst, run[0]);
            else
                std::memcpy(dst, run[0], sizeof(RzReal) * static_cast<std::size_t>(comps));
            dst += stride;
            ++written;
            // Ascending order matters: each entry adds the next one before that one moves on. For
            // x^3 in unit steps, 0, 1, 6, 6 becomes 1, 7, 12, 6 and then 8, 19, 18, 6.
            for (int c = 0; c < comps; ++c) {
                run[0][c] += run[1][c];
                run[1][c] += run[2][c];
                run[2][c] += run[3][c];
            }
        }
        for (int l = 0; l < 4; ++l)
            for (int c = 0; c < comps; ++c) {
                rows[0][l][c] += rows[1][l][c];
                rows[1][l][c] += rows[2][l][c];
                rows[2][l][c] += rows[3][l][c];
            }
    }
    return written;
}

RzInt32 RztBezPatchWalk(void *out, RzInt32 stride, const RzV3d diff[16], RzInt32 n, RzBool triangular) {
    RztBezNet net;
    RztBezNetFromV3d(&net, diff, 16);
    return RztBezNetWalk(out, stride, &net, 3, n, triangular);
}

RzInt32 RztBezPatchWalk4(void *out, RzInt32 stride, const RztBezV4 diff[16], RzInt32 n, RzBool triangular) {
    RztBezNet net;
    RztBezNetFromV4(&net, diff, 16);
    return RztBezNetWalk(out, stride, &net, 4, n, triangular);
}

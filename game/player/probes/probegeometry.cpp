/*
 * Measures triangles in a probe frame and cuts them, or polygons already cut from them, to bands
 * of one coordinate. All cutting goes through one routine that handles a single band and picks its
 * coordinate through a member pointer. The box and column clips chain it, each stage reading the
 * points the stage before it wrote. Only the unit normal is also stored back into the triangle's
 * record; other results go to the caller's buffer or the return value.
 */
#include "probegeometry.h"

#include <cmath>

namespace {

// Pointers to one coordinate of a point.
typedef float Vector3::*PointCoordinate;

// The point of the edge p → q where coordinate c equals bound (p.*c and
// q.*c lie on either side of it, so they differ).
Vector3 SlabCrossing(const Vector3 &p, const Vector3 &q, PointCoordinate c, float bound) {
    // With p.*c = -1, q.*c = 3 and bound = 0, t is 0.25, a quarter of the way from p to q.
    const float t = (bound - p.*c) / (q.*c - p.*c);
    Vector3 point = p + (q - p) * t;
    // Interpolation may round to just beside the bound; storing the bound itself keeps the point
    // inside the closed band.
    point.*c = bound;
    return point;
}

int ClipToSlab(Vector3 *out, PointCoordinate c, float lo, float hi, const Vector3 *polygon, int count) {
    int n = 0;
    const auto put = [&](const Vector3 &point) {
        if (n < kProbeClipPoints) {
            out[n++] = point;
        }
    };
    for (int i = 0; i < count; ++i) {
        const Vector3 &p = polygon[i];
        const Vector3 &q = polygon[i + 1 < count ? i + 1 : 0];
        const float a = p.*c;
        const float b = q.*c;
        if ((a < lo && b < lo) || (a > hi && b > hi)) {
            continue;
        }
        // Only the start p is written, not q, because q comes up again as the start of the next
        // edge. That keeps a shared corner from appearing twice.
        if (lo <= a && a <= hi) {
            put(p);
        } else if (a < lo && lo < b) {
            put(SlabCrossing(p, q, c, lo));
        } else if (a > hi && hi > b) {
            put(SlabCrossing(p, q, c, hi));
        }
        // The comparisons are strict so that an edge starting on a bound and going out adds no
        // copy of p. In the band 0..1 an edge from -1 to 3 gives two points, at t = 0.25 and t =
        // 0.5.
        if (b > hi && hi > a) {
            put(SlabCrossing(p, q, c, hi));
        } else if (b < lo && lo < a) {
            put(SlabCrossing(p, q, c, lo));
        }
    }
    return n;
}

// Clips through the bands in order, ping-ponging between out and a scratch
// buffer, and stops below 3 points. The result ends in out.
struct ClipBand {
    PointCoordinate c;
    float lo;
    float hi;
};

// Three bands write to out, scratch, out; two write to scratch, out. The triangle must not overlap
// out, since the first of three stages reads one while filling the other.
int ClipToBands(Vector3 *out, const Vector3 *triangle, const ClipBand *bands, int bandCount) {
    Vector3 scratch[kProbeClipPoints];
    const Vector3 *source = triangle;
    int count = 3;
    for (int i = 0; i < bandCount; ++i) {
        // The last band writes into out; earlier ones alternate so that
        // source and destination always differ.
        Vector3 *target = ((bandCount - 1 - i) % 2 == 0) ? out : scratch;
        count = ClipToSlab(target, bands[i].c, bands[i].lo, bands[i].hi, source, count);
        source = target;
        if (count < 3) {
            // An early stop can leave the last points in scratch; copying them makes out agree
            // with the returned count.
            if (target != out) {
                for (int k = 0; k < count; ++k) {
                    out[k] = target[k];
                }
            }
            return count;
        }
    }
    return count;
}

} // namespace

Vector3 ProbeUnitNormal(RzpCollisTriangle *triangle) {
    Vector3 n = ToVector3(triangle->normal);
    n.Normalize();
    triangle->normal = ToRzV3d(n);
    return n;
}

float ProbeLowestY(const Vector3 *points, int count) {
    float lo = points[0].y;
    for (int i = 1; i < count; ++i) {
        lo = std::fmin(lo, points[i].y);
    }
    return lo;
}

float ProbeHighestY(const Vector3 *points, int count) {
    float hi = points[0].y;
    for (int i = 1; i < count; ++i) {
        hi = std::fmax(hi, points[i].y);
    }
    return hi;
}

void TriangleNormal(Vector3 *out, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) {
    *out = (p1 - p0).Cross(p2 - p0);
    out->Normalize();
}

bool TriangleOverProbeAxis(const ProbeContext *context, const Vector3 *local) {
    for (int i = 0; i < 3; ++i) {
        const Vector3 &p = local[i];
        const Vector3 &q = local[(i + 1) % 3];
        // This is the y of p × q, and over the three edges it sums to n.y below. With no negative
        // term n.y cannot be negative, so a triangle facing down needs no test of its own.
        if (p.z * q.x - p.x * q.z < 0.0f) {
            return false;
        }
    }
    const Vector3 n = (local[1] - local[0]).Cross(local[2] - local[0]);
    // The negated comparison also rejects NaN. An upright triangle has n.y = 0 and its plane has
    // no single height at the axis.
    if (!(n.LengthSquared() > 0.0f) || n.y == 0.0f) {
        return false;
    }
    // The plane's height where the axis meets it; the normal's length
    // cancels, so it needs no normalising.
    const float h = n.Dot(local[0]) / n.y;
    return context->box.min.y <= h && h <= context->box.max.y;
}

int ClipTriangleToBox(Vector3 *out, const ProbeLocalBox &box, const Vector3 *triangle) {
    const ClipBand bands[3] = {
        {&Vector3::y, box.min.y, box.max.y}, {&Vector3::x, box.min.x, box.max.x}, {&Vector3::z, box.min.z, box.max.z}};
    return ClipToBands(out, triangle, bands, 3);
}

int ClipTriangleToSlabY(Vector3 *out, const ProbeLocalBox &box, const Vector3 *triangle) {
    return ClipToSlab(out, &Vector3::y, box.min.y, box.max.y, triangle, 3);
}

int ClipTriangleToColumn(Vector3 *out, const ProbeLocalBox &box, const Vector3 *triangle) {
    // Each band adds at most 2 points, so at most 7 come out. Two further cuts, as GridTriangle
    // makes, reach 11 and still fit a buffer of kProbeClipPoints.
    const ClipBand bands[2] = {{&Vector3::x, box.min.x, box.max.x}, {&Vector3::z, box.min.z, box.max.z}};
    return ClipToBands(out, triangle, bands, 2);
}

int ClipPolygonToSlabX(Vector3 *out, float lo, float hi, const Vector3 *polygon, int count) {
    return ClipToSlab(out, &Vector3::x, lo, hi, polygon, count);
}

int ClipPolygonToSlabY(Vector3 *out, float lo, float hi, const Vector3 *polygon, int count) {
    return ClipToSlab(out, &Vector3::y, lo, hi, polygon, count);
}

int ClipPolygonToSlabZ(Vector3 *out, float lo, float hi, const Vector3 *polygon, int count) {
    return ClipToSlab(out, &Vector3::z, lo, hi, polygon, count);
}

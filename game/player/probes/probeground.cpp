/*
 * Finds how high ground or geometry reaches in an ellipse, in the cells of a grid or in a box.
 * Each query sets its starting values, fills a context derived from ProbeContext and runs one box
 * pass, whose callback casts the context back and raises the result triangle by triangle. A
 * callback must therefore be passed only with its own context type. The ellipse and grid queries
 * gather into the caller's samples, the two box queries into locals.
 */
#include "probeground.h"

#include <cmath>

#include "probecontext.h"
#include "probebody.h"
#include "probegeometry.h"
#include "spanlist.h"

namespace {

const float kFloorLikeMinY = kProbeFloorLikeMinY;

// State for GroundTriangle. Both radii must be above 0, since it divides by them. The sample
// belongs to the caller and carries the highest ground so far from one triangle to the next.
struct GroundContext : ProbeContext {
    float xRadius;
    float zRadius;
    GroundSample *sample;
};

// Whether (x, z) lies inside the scaled triangle seen from above: on the
// inner side of, or on, each edge.
bool InsideFromAbove(const Vector3 *t, float x, float z) {
    for (int i = 0; i < 3; ++i) {
        const Vector3 &p = t[i];
        const Vector3 &q = t[(i + 1) % 3];
        // The sign suits corners wound so that the normal points up; a point strictly inside a
        // triangle wound the other way fails.
        if ((x - p.x) * (q.z - p.z) - (z - p.z) * (q.x - p.x) < 0.0f) {
            return false;
        }
    }
    return true;
}

// The height of the plane through a with unit normal n at (x, z); n.y is
// not zero.
float PlaneHeight(const Vector3 &n, const Vector3 &a, float x, float z) { return (n.Dot(a) - n.x * x - n.z * z) / n.y; }

// Considers the plane's height at the horizontal direction (x, z) scaled to
// the unit circle, when that rim point lies inside the triangle.
void TryRimPoint(const Vector3 *t, const Vector3 &n, float x, float z, float *best) {
    // On level ground the uphill direction is zero and stays zero, so this merely tries the centre
    // again.
    Vector3 k = {x, 0.0f, z};
    k.Normalize();
    if (InsideFromAbove(t, k.x, k.z)) {
        *best = std::fmax(*best, PlaneHeight(n, t[0], k.x, k.z));
    }
}

void GroundTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                    const std::uint32_t *surface) {
    GroundContext *c = static_cast<GroundContext *>(base);
    const Vector3 worldNormal = ProbeUnitNormal(triangle);
    // Steepness is judged on the world normal, because the scaling below changes slopes.
    if (worldNormal.y < kFloorLikeMinY) {
        return;
    }
    // The triangle scaled so that the cylinder becomes the unit one.
    Vector3 t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = {local[i].x / c->xRadius, local[i].y, local[i].z / c->zRadius};
    }
    // Only x and z were divided, so the plane's tilt differs from the world one and needs a fresh
    // normal. With xRadius 0.5, ground rising 1 per unit of x rises only 0.5 per unit here.
    Vector3 n = (t[1] - t[0]).Cross(t[2] - t[1]);
    n.Normalize();
    float best = c->box.min.y;
    // With n.y = 0 PlaneHeight would divide by zero. Such a triangle still counts through its
    // corners and edges below.
    const bool sloped = n.y != 0.0f;
    if (sloped && InsideFromAbove(t, 0.0f, 0.0f)) {
        best = std::fmax(best, PlaneHeight(n, t[0], 0.0f, 0.0f));
    }
    if (sloped) {
        // The plane rises against the horizontal part of its normal. For n = (-0.6, 0.8, 0)
        // through the origin the rim point is x = 1, z = 0, with height 0.6 / 0.8 = 0.75.
        TryRimPoint(t, n, -n.x, -n.z, &best);  // the circle's uphill point
    }
    Vector3 band[kProbeClipPoints];
    const int count = ClipPolygonToSlabY(band, c->box.min.y, c->box.max.y, t, 3);
    for (int i = 0; i < count; ++i) {
        const Vector3 &v = band[i];
        // A corner within the circle counts with its own height; one outside only lends its
        // direction to a rim point.
        if (v.x * v.x + v.z * v.z <= 1.0f) {
            best = std::fmax(best, v.y);
        } else if (sloped) {
            TryRimPoint(t, n, v.x, v.z, &best);
        }
    }
    // Where the band's edges cross the unit circle.
    for (int i = 0; i < count; ++i) {
        const Vector3 &p = band[i];
        const Vector3 &q = band[(i + 1) % count];
        const float dx = q.x - p.x;
        const float dz = q.z - p.z;
        const float dd = dx * dx + dz * dz;
        // Seen from above this edge is a single point, so it has no crossing to solve for, and its
        // ends were handled in the loop above.
        if (dd <= 0.0f) {
            continue;
        }
        const float pd = p.x * dx + p.z * dz;
        const float tc = -pd / dd;
        // The squared distance from the axis to the edge's line, reached at tc; above 1 the line
        // misses the circle. For x from -2 to 2 at z = 0, tc = 0.5, m2 = 0 and u = 0.25, so the
        // crossings are at 0.25 and 0.75, where x is -1 and 1.
        const float m2 = p.x * p.x + p.z * p.z + pd * tc;
        if (m2 > 1.0f) {
            continue;
        }
        const float u = std::sqrt((1.0f - m2) / dd);
        const float t0 = tc - u;
        const float t1 = tc + u;
        if (t0 >= 0.0f && t0 < 1.0f) {
            best = std::fmax(best, p.y + t0 * (q.y - p.y));
        }
        if (t1 >= 0.0f && t1 <= 1.0f) {
            best = std::fmax(best, p.y + t1 * (q.y - p.y));
        }
    }
    // Strictly higher, so the first of equal heights stays. Ground no higher than the starting
    // height leaves the sample's normal and surface as the caller had them.
    if (best > c->sample->height) {
        c->sample->height = best;
        c->sample->normal = worldNormal;
        c->sample->surface = *surface;
    }
}

struct GridContext : ProbeContext {
    float cellX;
    int countX;
    float cellZ;
    int countZ;
    GroundSample *samples;
};

void GridTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                  const std::uint32_t *surface) {
    GridContext *g = static_cast<GridContext *>(base);
    const Vector3 normal = ProbeUnitNormal(triangle);
    if (normal.y < kProbeWalkableMinY) {
        return;
    }
    Vector3 column[kProbeClipPoints];
    // Cutting to the whole grid first drops a triangle outside it before the loops. Heights are
    // not cut, so a cell's top may lie above box.max.y.
    const int columnCount = ClipTriangleToColumn(column, g->box, local);
    if (columnCount < 3) {
        return;
    }
    for (int row = 0; row < g->countZ; ++row) {
        Vector3 strip[kProbeClipPoints];
        const float z0 = g->box.min.z + static_cast<float>(row) * g->cellZ;
        // The strip is cut once per row and shared by its cells. Its start comes from the row
        // index rather than a running sum, so rounding does not build up.
        const int stripCount = ClipPolygonToSlabZ(strip, z0, z0 + g->cellZ, column, columnCount);
        if (stripCount < 3) {
            continue;
        }
        for (int col = 0; col < g->countX; ++col) {
            Vector3 cell[kProbeClipPoints];
            const float x0 = g->box.min.x + static_cast<float>(col) * g->cellX;
            const int cellCount = ClipPolygonToSlabX(cell, x0, x0 + g->cellX, strip, stripCount);
            if (cellCount < 3) {
                continue;
            }
            const float top = ProbeHighestY(cell, cellCount);
            // Samples run along x first: with countX = 3, column 2 of row 1 is entry 5.
            GroundSample &sample = g->samples[col + row * g->countX];
            if (top > sample.height) {
                sample.height = top;
                sample.normal = normal;
                sample.surface = *surface;
            }
        }
    }
}

// Shared by two callbacks: WalkableTopTriangle uses only best, OccupiedTriangle only spans, which
// is why ProbeWalkableTop can leave spans null.
struct TopContext : ProbeContext {
    float best;
    SpanList *spans;
};

void WalkableTopTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                         const std::uint32_t *) {
    TopContext *t = static_cast<TopContext *>(base);
    if (ProbeUnitNormal(triangle).y < kFloorLikeMinY) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, t->box, local);
    if (count >= 3) {
        t->best = std::fmax(t->best, ProbeHighestY(points, count));
    }
}

void OccupiedTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *) {
    TopContext *t = static_cast<TopContext *>(base);
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, t->box, local);
    if (count < 3) {
        return;
    }
    // Steepness plays no part here; the clipped piece counts as filling all heights from its
    // lowest to its highest point.
    t->spans->Insert(ProbeLowestY(points, count), ProbeHighestY(points, count));
}

} // namespace

float ProbeGroundInEllipse(const RzAffineMatrix *frame, float xRadius, float lowest, float highest, float zRadius,
                           GroundSample *sample) {
    // Set before the radius test, so an unusable radius, NaN included, still leaves the caller a
    // defined height.
    sample->height = lowest;
    if (!(xRadius > 0.0f) || !(zRadius > 0.0f)) {
        return lowest;
    }
    GroundContext context;
    context.xRadius = xRadius;
    context.zRadius = zRadius;
    context.sample = sample;
    ProbeBoxPass(&context, frame, {-xRadius, lowest, -zRadius}, {xRadius, highest, zRadius}, GroundTriangle);
    return sample->height;
}

float ProbeGroundInCylinder(const RzAffineMatrix *frame, float radius, float lowest, float highest,
                            GroundSample *sample) {
    return ProbeGroundInEllipse(frame, radius, lowest, highest, radius, sample);
}

bool ProbeHeightGrid(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, float cellX, int countX,
                     float cellZ, int countZ, GroundSample *samples) {
    // Both counts are clamped before they are multiplied: -2 and -3 would otherwise give 6 and
    // write six samples.
    if (countX < 0) {
        countX = 0;
    }
    if (countZ < 0) {
        countZ = 0;
    }
    for (int i = 0; i < countX * countZ; ++i) {
        // Only the height is set; normal and surface keep the caller's values in cells where no
        // ground is found.
        samples[i].height = min.y;
    }
    if (countX == 0 || countZ == 0) {
        return true;
    }
    GridContext context;
    context.cellX = cellX;
    context.countX = countX;
    context.cellZ = cellZ;
    context.countZ = countZ;
    context.samples = samples;
    ProbeBoxPass(&context, frame, min, max, GridTriangle);
    return true;
}

float ProbeWalkableTop(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max) {
    TopContext context;
    context.best = min.y;
    context.spans = nullptr;
    ProbeBoxPass(&context, frame, min, max, WalkableTopTriangle);
    // Measured from the box's floor, so 0 means no floor was found above it.
    return context.best - min.y;
}

float ProbeOccupiedTop(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max) {
    SpanList spans;
    TopContext context;
    context.best = 0.0f;
    context.spans = &spans;
    ProbeBoxPass(&context, frame, min, max, OccupiedTriangle);
    spans.Merge(0.5f);
    float top = 0.0f;
    for (const SpanNode *node = spans.first; node; node = node->next) {
        top = node->hi;
    }
    // A height in the probe frame, not measured from min.y as in ProbeWalkableTop; it is 0 when
    // nothing touched the box.
    return top;
}

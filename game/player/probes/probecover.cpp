/*
 * Answers cover and ground questions about the level around a probe frame: surface heights, walls
 * and their directions, spans of floor or wall, and ground samples. A probe sets up a context and
 * runs a box pass whose callback may drop triangles by slope, facing or flag, clips the rest and
 * gathers a best value, a span list or samples, from which the answer is made. Starting values go
 * into the context before the pass, because they also stand for nothing found. Some probes look in
 * the probe cache first and add their answer after a pass.
 */
#include "probecover.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "physhelpers.h"
#include "probebody.h"
#include "probecache.h"
#include "probecontext.h"
#include "probegeometry.h"
#include "spanlist.h"
#include "surfacelist.h"

namespace {

// These are compared with the y of a unit normal, which is the cosine of the slope: level ground
// has 1, an upright wall 0. A face at 37 degrees has about 0.8, so it is neither flat nor steep
// enough to be a wall.
const float kFlatMinY = 0.8660254f;   // cos 30°
const float kWallMaxY = 0.70710677f;  // cos 45°
const float kSteepWallMaxY = 0.5f;    // cos 60°

bool Flagged(const std::uint32_t *surface, std::uint32_t flags) { return ((*surface >> 16) & flags) != 0; }

// The cosine the direction tests compare with; an angle of 0 asks for an
// exact match.
float CosineLimit(float angle) { return angle == 0.0f ? 1.0f : std::cos(angle); }

// ---------------------------------------------------------------------------
// Height probes

struct HeightContext : ProbeContext {
    float best;
    bool highest;  // the highest contact, else the lowest
    std::int32_t hit;
};

void HeightTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    HeightContext *c = static_cast<HeightContext *>(base);
    if (Flagged(surface, c->mask)) {
        return;
    }
    // Clipping first keeps parts outside the box from counting: a wall from y = 0 to 8 in a box
    // that ends at 5 gives 5.
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count < 3) {
        return;
    }
    c->best = c->highest ? std::fmax(c->best, ProbeHighestY(points, count))
                         : std::fmin(c->best, ProbeLowestY(points, count));
}

void BoxOccupiedTriangle(const Vector3 *, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    HeightContext *c = static_cast<HeightContext *>(base);
    // No clipping is needed, since the pass hands over only triangles that touch the box.
    if (!Flagged(surface, c->mask)) {
        c->hit = 1;
    }
}

// A height probe through its cache, the answer relative to the box's floor.
float CachedHeight(ProbeCacheKind kind, const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                   std::uint32_t mask, bool highest) {
    if (const ProbeCacheEntry *entry = ProbeCacheFindMask(kind, frame, min, max, mask)) {
        return ProbeFloatFromWord(entry->result);
    }
    HeightContext context;
    context.mask = mask;
    context.highest = highest;
    // Starting at the opposite end gives the empty answer. With min.y = -1 and max.y = 4, a
    // highest contact at 2.5 gives 3.5; with no contact the highest probe gives 0 and the lowest
    // probe the full box height, 5.
    context.best = highest ? min.y : max.y;
    ProbeBoxPass(&context, frame, min, max, HeightTriangle);
    const float result = context.best - min.y;
    ProbeCacheAdd(kind, frame, min, max, mask, ProbeWordFromFloat(result));
    return result;
}

// ---------------------------------------------------------------------------
// Wall probes

struct FacingContext : ProbeContext {
    float best;
};

void FacingTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                    const std::uint32_t *surface) {
    FacingContext *c = static_cast<FacingContext *>(base);
    // The slope test uses the engine's own normal, and only upward slopes are dropped: an
    // underside has a negative y and passes.
    if (Flagged(surface, SURFACE_NO_COVER) || ProbeUnitNormal(triangle).y > kWallMaxY) {
        return;
    }
    Vector3 n;
    TriangleNormal(&n, local[0], local[1], local[2]);
    n.y = 0.0f;
    n.Normalize();
    // The normal was made horizontal in probe axes first, so this is the cosine between the wall's
    // facing and the probe's z axis; the absolute value lets either side of the wall count.
    c->best = std::fmax(c->best, std::fabs(n.z));
}

struct SearchContext : ProbeContext {
    float best;         // distance squared
    float cosineLimit;  // least forward share of the direction kept
    Vector3 direction;
    std::uint32_t surface;
};

// Keeps the horizontal point f when it is the nearest so far and lies
// within the sector; answers whether it was kept.
bool KeepNearest(SearchContext *c, float fx, float fz) {
    const float d2 = fx * fx + fz * fz;
    // Distance is tested before the sector, and a tie can replace the earlier point. The point (3,
    // 4) has d2 = 25 and a forward share of 0.8: a half angle of 45 degrees (limit 0.707) keeps
    // it, one of 30 degrees (0.866) does not.
    if (d2 > c->best) {
        return false;
    }
    Vector3 u = {fx, 0.0f, fz};
    u.Normalize();
    if (u.z < c->cosineLimit) {
        return false;
    }
    c->best = d2;
    c->direction = u;
    return true;
}

// Offers each edge's point nearest the axis: the foot of the perpendicular
// onto the edge's line, skipped where it falls off the edge, or (clamp) the
// nearest point of the edge itself. The surface goes with a point kept.
void KeepEdgeFeet(SearchContext *c, const Vector3 *points, int count, bool clamp, std::uint32_t surface) {
    for (int i = 0; i < count; ++i) {
        const Vector3 &p = points[i];
        const Vector3 &q = points[(i + 1) % count];
        const float dx = q.x - p.x, dz = q.z - p.z;
        const float length2 = dx * dx + dz * dz;
        if (length2 == 0.0f) {
            continue;
        }
        // For p = (-1, 2) and q = (3, 2) in x and z, length2 is 16 and t = 4 / 16 = 0.25, so the
        // foot is (0, 2), straight ahead.
        float t = -(p.x * dx + p.z * dz) / length2;
        if (clamp) {
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        } else if (t < 0.0f || t > 1.0f) {
            continue;
        }
        if (KeepNearest(c, p.x + t * dx, p.z + t * dz)) {
            c->surface = surface;
        }
    }
}

void WallSearchTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                        const std::uint32_t *surface) {
    SearchContext *c = static_cast<SearchContext *>(base);
    if (ProbeUnitNormal(triangle).y > kWallMaxY) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    // Clips by height only, so an edge may run past the sides of the box and its foot still
    // counts.
    const int count = ClipTriangleToSlabY(points, c->box, local);
    if (count >= 3) {
        // A SURFACE_NO_COVER triangle is not dropped here but recorded, so when it is the nearest,
        // ProbeWallSearch fails instead of looking past it.
        KeepEdgeFeet(c, points, count, false, *surface);
    }
}

void NearWallTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                      const std::uint32_t *surface) {
    SearchContext *c = static_cast<SearchContext *>(base);
    // Unlike the wall search, this drops SURFACE_NO_COVER triangles at once, so a usable wall
    // behind one can still be found.
    if (Flagged(surface, SURFACE_NO_COVER) || ProbeUnitNormal(triangle).y > kWallMaxY) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count >= 3) {
        KeepEdgeFeet(c, points, count, true, *surface);
    }
}

void StartSearch(SearchContext *c, float reach, float halfAngle) {
    // With the squared reach as the start nothing farther is kept, and a best still at this value
    // after the pass means nothing nearer was found.
    c->best = reach * reach;
    c->cosineLimit = CosineLimit(halfAngle);
    c->direction = {0.0f, 0.0f, 0.0f};
    c->surface = 0;
}

struct CrossingContext : ProbeContext {
    float radius2;
    float key;
    Vector3 point;
    bool steepWallsOnly;
};

// Ranks a point found on or inside the cylinder by its bearing: the larger
// |z / x|, the steeper; a point straight ahead or behind is the steepest.
void OfferCrossing(CrossingContext *c, const Vector3 &p) {
    const float key = p.x == 0.0f ? std::numeric_limits<float>::infinity() : std::fabs(p.z / p.x);
    // Strictly greater, so the first of equal bearings stays. As key starts at 0, a point off the
    // axis with z = 0 is never kept.
    if (key > c->key) {
        c->key = key;
        c->point = p;
    }
}

void CrossingTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                      const std::uint32_t *) {
    CrossingContext *c = static_cast<CrossingContext *>(base);
    if (c->steepWallsOnly && ProbeUnitNormal(triangle).y > kSteepWallMaxY) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count < 3) {
        return;
    }
    bool inside[kProbeClipPoints];
    for (int i = 0; i < count; ++i) {
        inside[i] = points[i].x * points[i].x + points[i].z * points[i].z <= c->radius2;
    }
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        const Vector3 &p = points[i];
        const Vector3 &q = points[j];
        const float dx = q.x - p.x, dz = q.z - p.z;
        const float a = dx * dx + dz * dz;
        if ((!inside[i] && !inside[j]) || a == 0.0f) {
            continue;
        }
        const float b = p.x * dx + p.z * dz;
        const float cc = p.x * p.x + p.z * p.z;
        if (cc - b * b / a > c->radius2) {
            continue;
        }
        // The edge's line meets the circle where a t^2 + 2 b t + cc - radius2 = 0. For p = (3, 0),
        // q = (3, 8) in x and z and radius2 = 25: a = 64, b = 0, cc = 9, root = 32 and t is 0.5 or
        // -0.5. The first gives the point (3, 4); the second falls before p, so p itself is
        // offered.
        const float root = std::sqrt(std::fmax(0.0f, b * b - (cc - c->radius2) * a));
        for (const float t : {(root - b) / a, (-root - b) / a}) {
            // A crossing off the edge is replaced by the end on that side, if that end is inside;
            // an edge wholly inside thus offers both ends.
            if (t < 0.0f) {
                if (inside[i]) {
                    OfferCrossing(c, p);
                }
            } else if (t > 1.0f) {
                if (inside[j]) {
                    OfferCrossing(c, q);
                }
            } else {
                OfferCrossing(c, p + (q - p) * t);
            }
        }
    }
}

bool RunCrossing(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, bool steepWallsOnly,
                 Vector3 *out) {
    CrossingContext context;
    // The radius is the box's full width, not half of it: x from -1 to 1 gives radius 2.
    const float r = max.x - min.x;
    context.radius2 = r * r;
    context.key = 0.0f;
    context.point = {0.0f, 0.0f, 0.0f};
    context.steepWallsOnly = steepWallsOnly;
    ProbeBoxPass(&context, frame, min, max, CrossingTriangle);
    // z = 0 is the starting value and stands for no crossing; out is then left alone.
    if (context.point.z == 0.0f) {
        return false;
    }
    *out = context.point;
    return true;
}

// ---------------------------------------------------------------------------
// Span probes

struct SpanContext : ProbeContext {
    // One list for each lane, so the array must hold laneCount lists; callbacks without lanes use
    // the first alone.
    SpanList *lists = nullptr;
    const float (*lanes)[2] = nullptr;
    int laneCount = 0;
    bool stairsAreFloor = false;  // floor lanes: a Stairs triangle counts whatever its slope
    bool nearOnly = false;        // wall slices: only what comes nearer than 8
    float nearest = 0.0f;         // nearest-surface pass
    std::uint32_t surface = 0;    // its surface word
};

void SpanFromFloorTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                           const std::uint32_t *) {
    SpanContext *c = static_cast<SpanContext *>(base);
    // The facing is compared in world axes, hence with the frame's at row: the dot product has the
    // sign of the flattened normal's z in the probe.
    Vector3 n = ProbeUnitNormal(triangle);
    n.y = 0.0f;
    n.Normalize();
    if (n.Dot(ToVector3(c->frame.at)) > 0.0f) {
        return;  // it faces away from the hero
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count >= 3) {
        c->lists[0].Insert(ProbeLowestY(points, count), ProbeHighestY(points, count));
    }
}

// The depths (z) a clipped floor polygon covers in each lane.
void InsertLaneSpans(SpanContext *c, const Vector3 *points, int count) {
    for (int lane = 0; lane < c->laneCount; ++lane) {
        Vector3 strip[kProbeClipPoints];
        const int n = ClipPolygonToSlabX(strip, c->lanes[lane][0], c->lanes[lane][1], points, count);
        if (n < 3) {
            continue;
        }
        float lo = strip[0].z, hi = strip[0].z;
        for (int i = 1; i < n; ++i) {
            lo = std::fmin(lo, strip[i].z);
            hi = std::fmax(hi, strip[i].z);
        }
        c->lists[lane].Insert(lo, hi);
    }
}

void FloorLaneTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                       const std::uint32_t *surface) {
    SpanContext *c = static_cast<SpanContext *>(base);
    const bool stairs = c->stairsAreFloor && Flagged(surface, SURFACE_STAIRS);
    if (!stairs && ProbeUnitNormal(triangle).y < kFlatMinY) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count >= 3) {
        InsertLaneSpans(c, points, count);
    }
}

void CoverageTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *) {
    // Neither facing nor surface flags matter here; ProbeWallFace uses this only as a first test
    // before the stricter slices.
    SpanContext *c = static_cast<SpanContext *>(base);
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count >= 3) {
        c->lists[0].Insert(ProbeLowestY(points, count), ProbeHighestY(points, count));
    }
}

// The heights a wall facing the hero covers in each slice of x.
void WallSliceTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    SpanContext *c = static_cast<SpanContext *>(base);
    if (Flagged(surface, SURFACE_NO_COVER)) {
        return;
    }
    Vector3 n;
    TriangleNormal(&n, local[0], local[1], local[2]);
    if (n.z > 0.0f) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count < 3) {
        return;
    }
    if (c->nearOnly) {
        bool near = false;
        for (int i = 0; i < count && !near; ++i) {
            // One corner nearer than 8 is enough; the whole clipped polygon then counts, its
            // farther parts included.
            near = points[i].z < 8.0f;
        }
        if (!near) {
            return;
        }
    }
    for (int slice = 0; slice < c->laneCount; ++slice) {
        Vector3 strip[kProbeClipPoints];
        const int n2 = ClipPolygonToSlabX(strip, c->lanes[slice][0], c->lanes[slice][1], points, count);
        if (n2 >= 3) {
            c->lists[slice].Insert(ProbeLowestY(strip, n2), ProbeHighestY(strip, n2));
        }
    }
}

void NearestTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    SpanContext *c = static_cast<SpanContext *>(base);
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count < 3) {
        return;
    }
    float nearest = points[0].z;
    for (int i = 1; i < count; ++i) {
        nearest = std::fmin(nearest, points[i].z);
    }
    if (nearest < c->nearest) {
        c->nearest = nearest;
        c->surface = *surface;
    }
}

// In these three tables the lanes lie edge to edge over the full width of the box their probe
// uses, so no strip of floor or wall falls between two of them.
const float kFloorLanes[4][2] = {{-1.5f, -0.75f}, {-0.75f, 0.0f}, {0.0f, 0.75f}, {0.75f, 1.5f}};
const float kPatchLanes[6][2] = {{-3.0f, -2.0f}, {-2.0f, -1.0f}, {-1.0f, 0.0f},
                                 {0.0f, 1.0f},   {1.0f, 2.0f},   {2.0f, 3.0f}};
const float kWallSlices[8][2] = {{-2.0f, -1.5f}, {-1.5f, -1.0f}, {-1.0f, -0.5f}, {-0.5f, 0.0f},
                                 {0.0f, 0.5f},   {0.5f, 1.0f},   {1.0f, 1.5f},   {1.5f, 2.0f}};

// Every slice's merged list has a span covering a..b.
bool EverySliceSpans(SpanList *slices, int count, float a, float b) {
    for (int i = 0; i < count; ++i) {
        // Merging comes first because the heights from a to b may be covered only by several
        // triangles together, while the test below asks for one span.
        slices[i].Merge(1.0f);
        bool spans = false;
        for (const SpanNode *node = slices[i].first; node != nullptr && !spans; node = node->next) {
            spans = node->lo <= a && node->hi >= b;
        }
        if (!spans) {
            return false;
        }
    }
    return true;
}

// The slice pass of the wall probes over z0..z1 between the heights.
int WallSlices(const RzAffineMatrix *frame, float lowest, float highest, float z0, float z1, bool nearOnly, float a,
               float b) {
    SpanList slices[8];
    SpanContext context;
    context.lists = slices;
    context.lanes = kWallSlices;
    context.laneCount = 8;
    context.nearOnly = nearOnly;
    ProbeBoxPass(&context, frame, {-2.0f, lowest, z0}, {2.0f, highest, z1}, WallSliceTriangle);
    return EverySliceSpans(slices, 8, a, b) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Ground probes

struct ColumnsContext : ProbeContext {
    GroundSample *samples;
};

// Each row is least x, least z, greatest x, greatest z. Columns 0 to 2 lie behind, from z = -4 to
// -1, and 3 to 5 run from -1 to 2; column 4 holds the origin. The caller's six samples follow the
// same order.
const float kFootColumns[6][4] = {{-3.0f, -4.0f, -1.0f, -1.0f}, {-1.0f, -4.0f, 1.0f, -1.0f}, {1.0f, -4.0f, 3.0f, -1.0f},
                                  {-3.0f, -1.0f, -1.0f, 2.0f},  {-1.0f, -1.0f, 1.0f, 2.0f},  {1.0f, -1.0f, 3.0f, 2.0f}};

void FootColumnTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                        const std::uint32_t *surface) {
    ColumnsContext *c = static_cast<ColumnsContext *>(base);
    const Vector3 normal = ProbeUnitNormal(triangle);
    if (normal.y < kProbeWalkableMinY) {
        return;
    }
    for (int i = 0; i < 6; ++i) {
        ProbeLocalBox column = c->box;
        column.min.x = kFootColumns[i][0];
        column.min.z = kFootColumns[i][1];
        column.max.x = kFootColumns[i][2];
        column.max.z = kFootColumns[i][3];
        Vector3 points[kProbeClipPoints];
        const int count = ClipTriangleToColumn(points, column, local);
        if (count < 3) {
            continue;
        }
        GroundSample &sample = c->samples[i];
        for (int k = 0; k < count; ++k) {
            if (points[k].y > sample.height) {
                sample.height = points[k].y;
                sample.normal = normal;
                sample.surface = *surface;
            }
        }
    }
}

struct RowContext : ProbeContext {
    int count;
    float width;
    GroundSample *samples;
};

void GroundRowTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *triangle,
                       const std::uint32_t *surface) {
    RowContext *c = static_cast<RowContext *>(base);
    const Vector3 normal = ProbeUnitNormal(triangle);
    if (normal.y < kProbeWalkableMinY) {
        return;
    }
    Vector3 points[kProbeClipPoints];
    const int count = ClipTriangleToBox(points, c->box, local);
    if (count < 3) {
        return;
    }
    const float left = c->box.min.x;
    // A flat polygon's highest point over a cell lies on its outline, so walking the edges is
    // enough.
    for (int i = 0; i < count; ++i) {
        Vector3 p = points[i], q = points[(i + 1) % count];
        if (q.x < p.x) {
            const Vector3 swap = p;
            p = q;
            q = swap;
        }
        if (!(p.x < q.x)) {
            continue;  // runs straight along y or z
        }
        // Start at the cell that holds the edge's left end, not at the
        // row's first cell: cells left of it would take heights the edge
        // never reaches.
        int j = static_cast<int>(std::floor((p.x - left) / c->width));
        if (j < 0) {
            j = 0;
        }
        float previous = p.y;
        for (; j < c->count && left + static_cast<float>(j) * c->width < q.x; ++j) {
            const float right = left + static_cast<float>(j + 1) * c->width;
            // The edge's height where it leaves the cell or ends in it; the larger of this and the
            // height on entry is the cell's value. With left = 0, width 1 and an edge from (0.5,
            // 1) to (2.5, 3) in x and y, cells 0, 1 and 2 are offered 1.5, 2.5 and 3.
            const float y = q.x <= right ? q.y : p.y + (q.y - p.y) * (right - p.x) / (q.x - p.x);
            const float value = std::fmax(previous, y);
            previous = y;
            GroundSample &sample = c->samples[j];
            if (value > sample.height) {
                sample.height = value;
                sample.normal = normal;
                sample.surface = *surface;
            }
        }
    }
}

} // namespace

float ProbeHighestSurface(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, std::uint32_t mask) {
    return CachedHeight(PROBE_CACHE_HIGHEST_SURFACE, frame, min, max, mask, true);
}

float ProbeLowestSurface(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, std::uint32_t mask) {
    return CachedHeight(PROBE_CACHE_LOWEST_SURFACE, frame, min, max, mask, false);
}

int ProbeBoxOccupied(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, std::uint32_t mask) {
    HeightContext context;
    context.mask = mask;
    context.hit = 0;
    ProbeBoxPass(&context, frame, min, max, BoxOccupiedTriangle);
    return context.hit;
}

int ProbeFacingWall(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, float angle) {
    if (const ProbeCacheEntry *entry = ProbeCacheFindAngle(frame, min, max, angle)) {
        return static_cast<int>(entry->result);
    }
    FacingContext context;
    context.best = 0.0f;
    ProbeBoxPass(&context, frame, min, max, FacingTriangle);
    const int result = context.best >= CosineLimit(angle) ? 1 : 0;
    // The angle is part of the key, because the stored answer is the yes or no for that angle and
    // not the best cosine.
    ProbeCacheAdd(PROBE_CACHE_FACING_WALL, frame, min, max, ProbeWordFromFloat(angle),
                  static_cast<std::uint32_t>(result));
    return result;
}

int ProbeFacingWallsBothSides(const RzAffineMatrix *frame, float lowest, float highest, float angle) {
    return ProbeFacingWall(frame, {-2.5f, lowest, 0.0f}, {-0.5f, highest, 5.0f}, angle) &&
                   ProbeFacingWall(frame, {0.5f, lowest, 0.0f}, {2.5f, highest, 5.0f}, angle)
               ? 1
               : 0;
}

int ProbeWallSearch(const RzAffineMatrix *frame, float lowest, float highest, float reach, float, float halfAngle,
                    Vector3 *out) {
    // Makes the box as wide as the sector: a reach of 10 and a half angle of 30 degrees give 5 to
    // each side.
    const float s = halfAngle == 0.0f ? 0.0f : std::sin(halfAngle);
    SearchContext context;
    StartSearch(&context, reach, halfAngle);
    ProbeBoxPass(&context, frame, {-reach * s, lowest, 0.0f}, {reach * s, highest, reach}, WallSearchTriangle);
    // A nearest wall flagged SURFACE_NO_COVER gives 0, as does one at exactly the full reach; out
    // is then untouched.
    if (Flagged(&context.surface, SURFACE_NO_COVER) || !(context.best < reach * reach)) {
        return 0;
    }
    *out = ProbeDirToWorld(frame, context.direction);
    return 1;
}

int ProbeNearWall(const RzAffineMatrix *frame, float lowest, float highest, float reach, float, float halfAngle,
                  Vector3 *out) {
    SearchContext context;
    StartSearch(&context, reach, halfAngle);
    ProbeBoxPass(&context, frame, {-reach, lowest, 0.0f}, {reach, highest, reach}, NearWallTriangle);
    if (!(context.best < reach * reach)) {
        return 0;
    }
    *out = ProbeDirToWorld(frame, context.direction);
    return 1;
}

int ProbeWallCrossing(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, Vector3 *out) {
    Vector3 point;
    if (!RunCrossing(frame, min, max, true, &point)) {
        return 0;
    }
    // The point is found in probe axes. This probe gives it in world space, while
    // ProbeSteepestCrossing takes any slope and leaves the point in probe axes.
    MatrixTransformPoint(frame, &point);
    *out = point;
    return 1;
}

int ProbeSteepestCrossing(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, Vector3 *out) {
    return RunCrossing(frame, min, max, false, out) ? 1 : 0;
}

int ProbeSpanFromFloor(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, float *top) {
    // For this kind the entry's key holds an output, the top, and result says whether there was
    // one.
    if (const ProbeCacheEntry *entry = ProbeCacheFindSpan(frame, min, max)) {
        *top = ProbeFloatFromWord(entry->key);
        return static_cast<int>(entry->result);
    }
    SpanList spans;
    SpanContext context;
    context.lists = &spans;
    ProbeBoxPass(&context, frame, min, max, SpanFromFloorTriangle);
    spans.Merge(0.5f);
    int result = 0;
    // Only the first span is read, which relies on the merged list rising from its lowest; the
    // 0.001 allows for rounding at the box's floor. The top is a height in probe axes, not one
    // above min.y.
    if (spans.first != nullptr && spans.first->lo <= min.y + 0.001f) {
        *top = spans.first->hi;
        result = 1;
    }
    // On a miss the caller's top may never have been set, so 0 is stored instead of reading it.
    ProbeCacheAdd(PROBE_CACHE_SPAN_FROM_FLOOR, frame, min, max, ProbeWordFromFloat(result ? *top : 0.0f),
                  static_cast<std::uint32_t>(result));
    return result;
}

float ProbeFloorLanes(const RzAffineMatrix *frame) {
    if (const ProbeCacheEntry *entry = ProbeCacheFindFrame(frame)) {
        return ProbeFloatFromWord(entry->key);
    }
    SpanList lanes[4];
    SpanContext context;
    context.lists = lanes;
    context.lanes = kFloorLanes;
    context.laneCount = 4;
    context.stairsAreFloor = true;
    ProbeBoxPass(&context, frame, {-1.5f, -3.0f, 0.0f}, {1.5f, 3.0f, 10.0f}, FloorLaneTriangle);
    // A lane without floor does not shorten the answer: three lanes whose first spans end at 10, 7
    // and 9 and an empty one give 7, and four empty ones give 10.
    float result = 10.0f;
    for (SpanList &lane : lanes) {
        lane.Merge(0.5f);
        if (lane.first != nullptr) {
            result = std::fmin(result, lane.first->hi);
        }
    }
    // The box is fixed, so the frame alone identifies the probe and the corners are stored as
    // zeros.
    const Vector3 zero = {0.0f, 0.0f, 0.0f};
    ProbeCacheAdd(PROBE_CACHE_FLOOR_LANES, frame, zero, zero, ProbeWordFromFloat(result), 0);
    return result;
}

int ProbeFloorPatch(const RzAffineMatrix *frame) {
    SpanList lanes[6];
    SpanContext context;
    context.lists = lanes;
    context.lanes = kPatchLanes;
    context.laneCount = 6;
    context.stairsAreFloor = false;
    ProbeBoxPass(&context, frame, {-3.0f, -3.0f, -4.0f}, {3.0f, 3.0f, 2.0f}, FloorLaneTriangle);
    for (SpanList &lane : lanes) {
        lane.Merge(0.5f);
        // The box runs from z = -4 to 2, so each lane may miss up to half a unit at either end,
        // but its first span must cover the rest without a break.
        if (lane.first == nullptr || lane.first->lo > -3.5f || lane.first->hi < 1.5f) {
            return 0;
        }
    }
    return 1;
}

int ProbeWallFace(const RzAffineMatrix *frame, float a, float b) {
    const Vector3 min = {-2.0f, a - 1.0f, 0.0f};
    const Vector3 max = {2.0f, b + 1.0f, 10.0f};
    SpanList coverage;
    SpanContext context;
    context.lists = &coverage;
    ProbeBoxPass(&context, frame, min, max, CoverageTriangle);
    coverage.Merge(1.0f);
    float covered = 0.0f;
    for (const SpanNode *node = coverage.first; node != nullptr; node = node->next) {
        covered += node->hi - node->lo;
    }
    // With a = 0 and b = 5 the merged spans must add up to at least 3, margins included; too
    // little surface ends the probe here without the slice pass.
    if (0.6f * (b - a) > covered) {
        return 0;
    }
    return WallSlices(frame, min.y, max.y, 0.0f, 10.0f, true, a, b);
}

int ProbeWallBeyond(const RzAffineMatrix *frame, float lowest, float highest, float a, float b) {
    SpanContext context;
    // Starts at the box depth, so 10 after the pass means that nothing nearer was found.
    context.nearest = 10.0f;
    context.surface = 0;
    ProbeBoxPass(&context, frame, {-2.0f, lowest, 0.0f}, {2.0f, highest, 10.0f}, NearestTriangle);
    if (context.nearest >= 10.0f || Flagged(&context.surface, SURFACE_NO_COVER)) {
        return 0;
    }
    // The slices start 2 before the nearest surface and end 8 beyond it: a surface at 3 gives z
    // from 1 to 11.
    return WallSlices(frame, lowest, highest, context.nearest - 2.0f, context.nearest + 8.0f, false, a, b);
}

bool ProbeFootColumns(const Vector3 &point, float heading, GroundSample *out) {
    RzAffineMatrix frame{};
    // A turn about the y axis: heading 0 looks along +z, and a quarter turn looks along +x with
    // right along -z.
    frame.right = {std::cos(heading), 0.0f, -std::sin(heading)};
    frame.up = {0.0f, 1.0f, 0.0f};
    frame.at = {std::sin(heading), 0.0f, std::cos(heading)};
    frame.pos = ToRzV3d(point);
    for (int i = 0; i < 6; ++i) {
        // The box's floor marks a column without ground. Normal and surface are not reset here, so
        // read them only where the height is above -10.
        out[i].height = -10.0f;
    }
    ColumnsContext context;
    context.samples = out;
    return ProbeBoxPass(&context, &frame, {-3.0f, -10.0f, -4.0f}, {3.0f, 7.0f, 2.0f}, FootColumnTriangle);
}

bool ProbeGroundRow(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, int count, float w,
                    GroundSample *out) {
    for (int i = 0; i < count; ++i) {
        out[i].height = min.y;
    }
    // The heights are already at min.y, so a row without cells or width still gets its empty
    // answer; the callback divides by the width.
    if (count <= 0 || !(w > 0.0f)) {
        return true;
    }
    RowContext context;
    context.count = count;
    context.width = w;
    context.samples = out;
    return ProbeBoxPass(&context, frame, min, max, GroundRowTriangle);
}

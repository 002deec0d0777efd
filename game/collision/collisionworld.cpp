/*
 * Runs line, thick line and sphere queries against the static world. Each query fills an
 * intersection primitive and hands it to the installed world query function with a callback, and
 * the callbacks keep the best triangle so far in the query or a local record. Line callbacks drop
 * degenerate and masked triangles before they write anything. The query objects carry their best
 * values in and out, so callers must set the starting fractions. A single line hit also updates
 * the shared last-hit record.
 */
#include "collisionworld.h"

#include <cmath>

#include "basector.h"
#include "baworld.h"
#include "collgeometry.h"
#include "colllasthit.h"
#include "colllasthitrecord.h"
#include "frameloop.h"
#include "fysxqueries.h"
#include "physhelpers.h"
#include "surfacelist.h"

// A separate collision world takes precedence over the main world. The result may be null, which
// the queries check.
RzBspWorld *CollGetWorld() {
    RzBspWorld *world = Collision().CollisionWorld;
    return world ? world : MainWorld;
}

namespace {

// The triangle's surface word (0 without data), or false when the query
// must ignore it (degenerate, or its flags share a bit with the mask).
bool AcceptTriangle(const RzBspSector *sector, const RzpCollisTriangle *triangle, std::uint32_t mask,
                    std::uint32_t *word) {
    *word = 0;
    // The word is zeroed first, so a triangle without surface data has type 0 and no flags, and no
    // mask rejects it.
    SurfaceList::GetTriangleSurface(sector, triangle, word);
    if ((*word & 0xffffu) == SURFACE_DEGENERATE) {
        return false;
    }
    // The type sits in the low half and the flags in the high half. The word 0x00020005 is type 5
    // with flag 2, so a mask of 2 drops it and a mask of 1 keeps it.
    return ((*word >> 16) & mask) == 0;
}

RzpCollisTriangle *WorldLineCallback(RzpIntersectPrimitive *, RzBspSector *sector, RzpCollisTriangle *triangle,
                                     RzReal distance, void *data) {
    FysxLineQuery *query = static_cast<FysxLineQuery *>(data);
    float t = distance;
    // Tested before the surface lookup, so triangles farther than the best hit cost little.
    // Written as a negation, it also skips a NaN distance.
    if (!(t < query->fraction)) {
        return triangle;
    }
    // A slightly negative distance is kept as a hit at the very start of the line.
    if (t < 0.0f) {
        t = 0.0f;
    }
    std::uint32_t word;
    if (!AcceptTriangle(sector, triangle, query->mask, &word)) {
        return triangle;
    }
    query->fraction = t;
    query->hitNormal = ToVector3(triangle->normal);
    // Uses the query's own line, not the one lowered by the vertical offset, so the point lies on
    // the line the caller asked about.
    query->hitPoint = *query->start + (*query->end - *query->start) * t;
    query->surfaceType = static_cast<std::uint16_t>(word & 0xffffu);
    query->surfaceFlags = static_cast<std::uint16_t>(word >> 16);
    // World triangles belong to no object, so an object left from an earlier hit is cleared.
    query->hitObject = nullptr;
    CollLastHitRecord &hit = CollLastHit();
    hit.sector = sector;
    hit.normal = ToVector3(triangle->normal);
    hit.point = ToVector3(triangle->point);
    hit.triangleIndex = triangle->index;
    for (int i = 0; i < 3; ++i) {
        // Copies pointers, not coordinates, so the record is usable only while the world's
        // geometry exists.
        hit.triangleVertices[i] = triangle->vertices[i];
    }
    if (query->flags & FYSX_QUERY_FIRST_HIT) {
        // Null ends the walk for callers who only need to know that something is in the way.
        return nullptr;
    }
    return triangle;
}

// First pass of the thick line, from b0 to b1. It keeps the smallest t, the place where the line
// enters, with the triangle's index and sector so that its edges can be looked up afterwards.
RzpCollisTriangle *WorldStickFrontCallback(RzpIntersectPrimitive *, RzBspSector *sector,
                                           RzpCollisTriangle *triangle, RzReal t, void *data) {
    FysxThickLineQuery *query = static_cast<FysxThickLineQuery *>(data);
    std::uint32_t word;
    if (AcceptTriangle(sector, triangle, query->mask, &word) && t < query->frontFraction) {
        query->surfaceType = static_cast<std::uint16_t>(word & 0xffffu);
        query->surfaceFlags = static_cast<std::uint16_t>(word >> 16);
        query->frontFraction = t;
        query->hitObject = nullptr;
        query->frontNormal = ToVector3(triangle->normal);
        query->frontSector = sector;
        query->frontTriangle = triangle->index;
    }
    return triangle;
}

RzpCollisTriangle *WorldStickBackCallback(RzpIntersectPrimitive *, RzBspSector *sector, RzpCollisTriangle *triangle,
                                          RzReal t, void *data) {
    FysxThickLineQuery *query = static_cast<FysxThickLineQuery *>(data);
    std::uint32_t word;
    // The second pass runs from b1 to b0, so 1 - t turns the distance back into a fraction from
    // b0. A hit at 0.3 from b1 is 0.7, and the largest such value wins.
    if (AcceptTriangle(sector, triangle, query->mask, &word) && 1.0f - t > query->backValue) {
        query->surfaceType = static_cast<std::uint16_t>(word & 0xffffu);
        query->surfaceFlags = static_cast<std::uint16_t>(word >> 16);
        query->backValue = 1.0f - t;
        query->hitObject = nullptr;
        query->backNormal = ToVector3(triangle->normal);
        query->backSector = sector;
        query->backTriangle = triangle->index;
    }
    return triangle;
}

Vector3 Along(const Vector3 &x0, const Vector3 &x1, float f) { return x0 + (x1 - x0) * f; }

// The first crossing of the 2D segment p0-p1 with the triangle's edges, in
// the plane that drops the normal's dominant axis.
bool EdgeContact(const RzBspSector *sector, std::int32_t index, const Vector3 &normal, const Vector3 &p0,
                 const Vector3 &p1, Vector3 *contact) {
    // Also covers a pass without a usable triangle, since a null sector or an index out of range
    // is refused before it is used.
    if (!sector || index < 0 || index >= sector->triangleCount || !sector->triangles || !sector->positions) {
        return false;
    }
    const RzPolyTriangle &tri = sector->triangles[index];
    Vector3 v[3];
    for (int i = 0; i < 3; ++i) {
        if (tri.vertex[i] >= sector->vertexCount) {
            return false;
        }
        v[i] = ToVector3(sector->positions[tri.vertex[i]]);
    }
    const int k = DominantAxis(normal);
    // The two remaining axes in cyclic order: with y dominant, k = 1 gives a = 2 and b = 0.
    const int a = (k + 1) % 3;
    const int b = (k + 2) % 3;
    const auto project = [a, b](const Vector3 &p, float *out) {
        const float *c = &p.x;
        out[0] = c[a];
        out[1] = c[b];
    };
    float s0[2], s1[2];
    project(p0, s0);
    project(p1, s1);
    for (int e = 0; e < 3; ++e) {
        const Vector3 &e0 = v[e];
        const Vector3 &e1 = v[(e + 1) % 3];
        float q0[2], q1[2], u;
        project(e0, q0);
        project(e1, q1);
        if (SegmentIntersect2D(s0, s1, q0, q1, &u)) {
            *contact = Along(e0, e1, u);
            return true;
        }
    }
    return false;
}

// Nearest point found so far. The centre stays fixed during the search; distance and point change
// together, and distance must start above any real one.
struct SlideBest {
    Vector3 centre;
    float distance;
    Vector3 point;
};

// Takes the foot of the perpendicular if it falls inside the triangle, and otherwise the nearest
// point of the three edges. It needs a unit normal, because offset serves as a distance.
void ConsiderTriangle(SlideBest *best, const Vector3 &n, const Vector3 &v0, const Vector3 &v1, const Vector3 &v2) {
    const Vector3 &c = best->centre;
    // Signed way from the centre to the plane along n. A centre 2 above a floor at y = 0 gives -2,
    // and p lands on the floor.
    const float offset = v0.Dot(n) - c.Dot(n);
    const Vector3 p = c + n * offset;
    if (PointInTriangleProjected(&n, &v0, &v1, &v2, &p) && std::fabs(offset) < best->distance) {
        best->distance = std::fabs(offset);
        best->point = p;
        return;
    }
    // Also reached when the foot is inside but no nearer than the best. That is harmless, since no
    // edge point can be closer than the plane.
    const Vector3 *edges[3][2] = {{&v0, &v1}, {&v1, &v2}, {&v2, &v0}};
    for (auto &edge : edges) {
        Vector3 q;
        ClosestPointOnSegment(&q, &c, edge[0], edge[1]);
        const float d = (q - c).Length();
        if (d < best->distance) {
            best->distance = d;
            best->point = q;
        }
    }
}

// Applies no surface mask, so flagged triangles still block the sphere; only degenerate ones are
// passed over.
RzpCollisTriangle *WorldClosestPointCallback(RzpIntersectPrimitive *, RzBspSector *sector,
                                             RzpCollisTriangle *triangle, RzReal, void *data) {
    std::uint32_t word = 0;
    SurfaceList::GetTriangleSurface(sector, triangle, &word);
    const Vector3 n = ToVector3(triangle->normal);
    if ((word & 0xffffu) == SURFACE_DEGENERATE || !(n.LengthSquared() > 0.0f)) {
        return triangle;  // a zero-area triangle has no plane to slide on
    }
    ConsiderTriangle(static_cast<SlideBest *>(data), n, ToVector3(*triangle->vertices[0]),
                     ToVector3(*triangle->vertices[1]), ToVector3(*triangle->vertices[2]));
    return triangle;
}

// Does the same for triangles reported by the object query. The first three plane values are the
// normal, and returning true keeps the triangles coming.
bool TriangleClosestPointCallback(const FysxQueryTriangle *triangle, void *context) {
    const Vector3 n = {triangle->plane[0], triangle->plane[1], triangle->plane[2]};
    ConsiderTriangle(static_cast<SlideBest *>(context), n, *triangle->vertices[0], *triangle->vertices[1],
                     *triangle->vertices[2]);
    return true;
}

} // namespace

bool WorldQueryLine(FysxLineQuery *query) {
    RzBspWorld *world = CollGetWorld();
    const Vector3 &s = *query->start;
    const Vector3 &e = *query->end;
    if (!world || (s.x == e.x && s.y == e.y && s.z == e.z)) {
        return false;
    }
    RzpIntersectPrimitive primitive;
    primitive.type = RZP_INTERSECT_LINE;
    primitive.t.line.start = ToRzV3d(s);
    primitive.t.line.end = ToRzV3d(e);
    // Level or falling lines are lowered by the offset, with 0.001 of slack; lines that rise more
    // than that are used as they are.
    if (e.y - 0.001f <= s.y) {
        primitive.t.line.start.y -= query->verticalOffset;
        primitive.t.line.end.y -= query->verticalOffset;
    }
    const float before = query->fraction;
    Collision().worldQuery(world, &primitive, WorldLineCallback, query);
    // The callback only ever lowers the fraction, so a smaller value means a world hit nearer than
    // what the query already held. With 0.5 on entry, a wall at 0.7 returns false and changes
    // nothing.
    return query->fraction < before;
}

// Finds where the b line enters and leaves the world, then looks for the triangle edge crossed at
// each place. The front and back fields may be written even when the result is false; the combined
// contact is set only on success.
bool WorldQueryThickLine(FysxThickLineQuery *query) {
    RzBspWorld *world = CollGetWorld();
    if (!world) {
        return false;
    }
    const float h = query->verticalOffset;
    RzpIntersectPrimitive primitive;
    primitive.type = RZP_INTERSECT_LINE;
    primitive.t.line.start = {query->b0->x, query->b0->y - h, query->b0->z};
    primitive.t.line.end = {query->b1->x, query->b1->y - h, query->b1->z};
    Collision().worldQuery(world, &primitive, WorldStickFrontCallback, query);
    // The ends are swapped, so that this pass meets surfaces from the other side.
    primitive.t.line.start = {query->b1->x, query->b1->y - h, query->b1->z};
    primitive.t.line.end = {query->b0->x, query->b0->y - h, query->b0->z};
    Collision().worldQuery(world, &primitive, WorldStickBackCallback, query);
    const float f = query->frontFraction;
    const float g = query->backValue;
    // Both passes must have hit. The test relies on the caller having set frontFraction to
    // kFysxNoHit and backValue to its negative.
    if (!(f < kFysxNoHit && g > -kFysxNoHit)) {
        return false;
    }
    const Vector3 &a0 = *query->a0, &a1 = *query->a1, &b0 = *query->b0, &b1 = *query->b1;
    const Vector3 aF = Along(a0, a1, f), bF = Along(b0, b1, f), aG = Along(a0, a1, g), bG = Along(b0, b1, g);
    // The two segments run crosswise, from the b line at one fraction to the a line at the other,
    // so each spans the strip between entry and exit.
    const bool front = EdgeContact(query->frontSector, query->frontTriangle, query->frontNormal, bF, aG,
                                   &query->frontContact);
    const bool back =
        EdgeContact(query->backSector, query->backTriangle, query->backNormal, bG, aF, &query->backContact);
    if (!(front && back)) {
        return false;  // the averages of missing contacts would be garbage
    }
    query->contactPoint = (query->frontContact + query->backContact) * 0.5f;
    // A plain average: normals (0, 1, 0) and (1, 0, 0) give (0.5, 0.5, 0), which is shorter than
    // one unit.
    query->contactNormal = (query->frontNormal + query->backNormal) * 0.5f;
    query->contactParameter = (f + g) * 0.5f;
    return true;
}

// Moves the sphere out of the single nearest surface point and takes away the speed into it. The
// result points to a static, so the next call overwrites it; copy it if it must last.
const Vector3 *CollSphereSlide(Vector3 *centre, Vector3 *velocity, float radius) {
    static Vector3 displacement;
    const Vector3 remembered = *centre;
    // The huge starting distance means nothing found, and the test after the queries must use the
    // same number.
    SlideBest best = {*centre, 1.234568e9f, {0.0f, 0.0f, 0.0f}};
    RzBspWorld *world = CollGetWorld();
    if (world) {
        RzpIntersectPrimitive primitive;
        primitive.type = RZP_INTERSECT_SPHERE;
        primitive.t.sphere.centre = ToRzV3d(*centre);
        primitive.t.sphere.radius = radius;
        Collision().worldQuery(world, &primitive, WorldClosestPointCallback, &best);
    }
    // Shares best with the world query, so objects and world compete and only the nearest point of
    // both counts.
    FysxSphereQuery sphere = {*centre, radius, TriangleClosestPointCallback, &best, FYSX_QUERY_WORLD | FYSX_QUERY_STATIC,
                              0};
    FysxQuerySphere(&sphere);
    if (best.distance < 1.234568e9f) {
        Vector3 n = *centre - best.point;
        n.Normalize();
        *centre += n * (radius - best.distance);
        // Only the part of the velocity that points into the surface goes, so the sphere slides
        // on. With radius 1 and its centre 0.8 above a floor it rises by 0.2, and a velocity of
        // (3, -2, 0) becomes (3, 0, 0).
        const float into = velocity->Dot(n);
        if (into < 0.0f) {
            *velocity -= n * into;
        }
    }
    // Zero when nothing was near, as the centre was then left alone.
    displacement = *centre - remembered;
    return &displacement;
}

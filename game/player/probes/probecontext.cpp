/*
 * Runs a probe's box over the level and feeds a query's callback the triangles that touch it.
 * ProbeBoxPass stores frame, box and callback in the context, wraps the turned box in a
 * world-aligned one and asks the collision world first, then the static objects. Each source has
 * its own adapter, which makes a surface word and passes the corners to one shared step. That step
 * does the exact test in the probe's axes, because the world box can be larger than a turned probe
 * box.
 */
#include "probecontext.h"

#include <algorithm>

#include "collisionstate.h"
#include "collisionworld.h"
#include "fysxsimplex.h"
#include "physhelpers.h"
#include "rztintsec.h"
#include "surfacelist.h"

namespace {

// Moves the triangle's world corners into the probe frame and, when the
// triangle touches the local box, hands it to the query.
void HandTriangleToQuery(ProbeContext *context, const RzV3d *const corners[3], RzpCollisTriangle *triangle,
                 const std::uint32_t *surface) {
    Vector3 local[3];
    RzV3d test[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3 world = ToVector3(*corners[i]);
        MatrixToLocal(&context->frame, &world, &local[i]);
        test[i] = ToRzV3d(local[i]);
    }
    const RzBoundBox box = {ToRzV3d(context->box.max), ToRzV3d(context->box.min)};
    if (!RztIntSecBoxTriangle(&box, &test[0], &test[1], &test[2])) {
        return;
    }
    if (context->callback) {
        context->callback(local, context, triangle, surface);
    }
}

} // namespace

void ProbeSegment::Init(const Vector3 &from, const Vector3 &to) {
    start = from;
    end = to;
    // Half the diagonal is the radius of the sphere about the middle that holds the box: sides of
    // 6, 2 and 3 give a diagonal of 7 and so 3.5.
    halfLength = 0.5f * (to - from).Length();
}

void ProbeBoxWorldBounds(RzBoundBox *out, const ProbeContext *context) {
    const RzAffineMatrix &m = context->frame;
    const Vector3 right = ToVector3(m.right);
    const Vector3 up = ToVector3(m.up);
    const Vector3 at = ToVector3(m.at);
    const Vector3 pos = ToVector3(m.pos);
    const float xs[2] = {context->box.max.x, context->box.min.x};
    const float ys[2] = {context->box.max.y, context->box.min.y};
    const float zs[2] = {context->box.max.z, context->box.min.z};
    Vector3 hi = {0.0f, 0.0f, 0.0f};
    Vector3 lo = {0.0f, 0.0f, 0.0f};
    // The bits of corner choose the ends: bit 0 for x, bit 1 for y, bit 2 for z, with 0 for the
    // maximum. Corner 5, binary 101, has the least x, the greatest y and the least z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 p = right * xs[corner & 1] + up * ys[(corner >> 1) & 1] + at * zs[corner >> 2] + pos;
        // The first corner sets both extremes; left at 0 they would stretch the bounds to the
        // world origin.
        if (corner == 0) {
            hi = lo = p;
            continue;
        }
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    }
    out->maximum = ToRzV3d(hi);
    out->minimum = ToRzV3d(lo);
}

bool ProbeBoxPass(ProbeContext *context, const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                  ProbeTriangleFn callback) {
    MatrixCopy(&context->frame, frame);
    context->callback = callback;
    context->box.max = max;
    context->box.min = min;
    RzBoundBox bounds;
    // Reads frame and box from the context, so it must follow the lines that fill them.
    ProbeBoxWorldBounds(&bounds, context);

    if (RzBspWorld *world = CollGetWorld()) {
        RzpIntersectPrimitive primitive;
        primitive.type = RZP_INTERSECT_BOX;
        primitive.t.box = bounds;
        Collision().worldQuery(world, &primitive, ProbeWorldTriangle, context);
    }

    ProbeSegment segment;
    segment.Init(ToVector3(bounds.minimum), ToVector3(bounds.maximum));
    FysxBoxQuery query = {};
    query.min = segment.start;
    query.max = segment.end;
    query.radius = segment.halfLength;
    query.callback = ProbeProxyTriangle;
    query.context = context;
    // The world part ran above; the box query itself walks only the static
    // quadtree.
    query.flags = FYSX_QUERY_WORLD | FYSX_QUERY_STATIC;
    // The context's mask is not passed on here; triangle callbacks that use it test it themselves.
    query.mask = 0;
    return FysxQueryBox(&query);
}

RzpCollisTriangle *ProbeWorldTriangle(RzpIntersectPrimitive *, RzBspSector *sector, RzpCollisTriangle *triangle,
                                      RzReal, void *data) {
    std::uint32_t surface = 0;
    if (!SurfaceList::GetTriangleSurface(sector, triangle, &surface)) {
        // Word 0 has no flags, so no mask test drops the triangle.
        surface = 0;
    }
    if ((surface & 0xFFFFu) == SURFACE_DEGENERATE) {
        return triangle;
    }
    HandTriangleToQuery(static_cast<ProbeContext *>(data), triangle->vertices, triangle, &surface);
    return triangle;
}

bool ProbeProxyTriangle(const FysxQueryTriangle *triangle, void *context) {
    // The query may write into the record: it gets copies, never the
    // object's own corners.
    RzV3d corners[3];
    for (int i = 0; i < 3; ++i) {
        corners[i] = ToRzV3d(*triangle->vertices[i]);
    }
    RzpCollisTriangle record;
    record.normal = {triangle->plane[0], triangle->plane[1], triangle->plane[2]};
    record.point = corners[0];
    record.index = -1;
    for (int i = 0; i < 3; ++i) {
        // These pointers reach into this call's stack, so a callback must not keep the record.
        record.vertices[i] = &corners[i];
    }
    // Type 5 with flags 2 gives 0x00020005.
    const std::uint32_t surface = triangle->surfaceType | (static_cast<std::uint32_t>(triangle->surfaceFlags) << 16);
    const RzV3d *const pointers[3] = {&corners[0], &corners[1], &corners[2]};
    HandTriangleToQuery(static_cast<ProbeContext *>(context), pointers, &record, &surface);
    return true;
}

// This and ProbeDirToWorld undo each other only while the rows are orthonormal.
Vector3 ProbeDirToLocal(const RzAffineMatrix *frame, const Vector3 &direction) {
    return {direction.Dot(ToVector3(frame->right)), direction.Dot(ToVector3(frame->up)),
            direction.Dot(ToVector3(frame->at))};
}

Vector3 ProbeDirToWorld(const RzAffineMatrix *frame, const Vector3 &direction) {
    return ToVector3(frame->right) * direction.x + ToVector3(frame->up) * direction.y +
           ToVector3(frame->at) * direction.z;
}

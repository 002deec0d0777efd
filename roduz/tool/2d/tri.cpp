// Triangulation of closed 2D outlines. The outline's points form a ring of
// nodes; a polygon is split along a diagonal from a convex corner into two
// polygons that share the points and the output, until each is a triangle.
// Polygons waiting their turn are kept on a list rather than the call stack,
// so an outline of any size needs no deep recursion.
#include "tri.h"

#include "gstate.h"
#include "path.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/bavector.h"

static const RzMemoryHint kTriHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_TOOLKIT);
static const RzMemoryHint kTriPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_TOOLKIT);

namespace {

struct TriNode {
    TriNode *next;
    RzInt32 index;  // vertex of the outline
};

// One output list per triangulation, shared by all its polygons.
struct TriOutput {
    RzInt32 count;
    RzUInt32 *indices;
};

struct TriPolygon {
    TriNode *ring;  // the ring's last node; its next is the first
    TriOutput *output;
    RzInt32 count;
    const RzV2d *points;
    TriPolygon *waiting;  // the polygon to work on after this one
};

enum SideClass { SIDE_POSITIVE = 1, SIDE_NEGATIVE = 2, SIDE_ZERO = 4 };

}  // namespace

static TriNode *NewNode(RzInt32 index) {
    TriNode *node = static_cast<TriNode *>(RzEntryPoolAlloc(Rzt2dState()->triNodePool, kTriHint));
    if (node) {
        node->next = nullptr;
        node->index = index;
    }
    return node;
}

static void FreePolygon(TriPolygon *polygon) {
    Rzt2dToolkitState *state = Rzt2dState();
    TriNode *node = polygon->ring;
    for (RzInt32 i = 0; i < polygon->count && node; ++i) {
        TriNode *next = node->next;
        RzEntryPoolFree(state->triNodePool, node);
        node = next;
    }
    RzEntryPoolFree(state->triPolygonPool, polygon);
}

// Side(a; b, c): the distance of a from the directed line b→c, positive when
// a lies to its left. A zero edge measures 0 (and records error 25).
static RzReal Side(const TriPolygon *p, const TriNode *a, const TriNode *b, const TriNode *c) {
    const RzV2d &pa = p->points[a->index], &pb = p->points[b->index], &pc = p->points[c->index];
    RzVector2d u = {pc.y - pb.y, pb.x - pc.x};
    RzVector2dUnitOf(&u, &u);
    return (pb.x - pa.x) * u.x + (pb.y - pa.y) * u.y;
}

static SideClass Classify(RzReal side) {
    return side > 0 ? SIDE_POSITIVE : side < 0 ? SIDE_NEGATIVE : SIDE_ZERO;
}

// Splits p along the diagonal u–v: p keeps the nodes from u up to v and a
// new node for v, the new polygon the nodes from v up to u and a new node
// for u; both rings point at their new node. False (0x80000013) when memory
// ran out; p is unchanged then.
static bool Split(TriPolygon *p, TriNode *u, TriNode *v, TriPolygon **q) {
    Rzt2dToolkitState *state = Rzt2dState();
    TriNode *newV = NewNode(v->index);
    TriNode *newU = NewNode(u->index);
    TriPolygon *other = static_cast<TriPolygon *>(RzEntryPoolAlloc(state->triPolygonPool, kTriHint));
    if (!newV || !newU || !other) {
        if (newV) RzEntryPoolFree(state->triNodePool, newV);
        if (newU) RzEntryPoolFree(state->triNodePool, newU);
        if (other) RzEntryPoolFree(state->triPolygonPool, other);
        return false;
    }
    TriNode *beforeU = nullptr, *beforeV = nullptr;
    RzInt32 uToV = 0;  // nodes from u up to v, v excluded
    for (TriNode *n = u; n != v; n = n->next) {
        uToV++;
        beforeV = n;
    }
    for (TriNode *n = v; n != u; n = n->next) {
        beforeU = n;
    }
    beforeV->next = newV;
    newV->next = u;
    beforeU->next = newU;
    newU->next = v;
    other->ring = newU;
    other->output = p->output;
    other->count = p->count - uToV + 1;
    other->points = p->points;
    other->waiting = nullptr;
    p->ring = newV;
    p->count = uToV + 1;
    *q = other;
    return true;
}

// One step on p: emits it when it is a triangle (*q null), gives up when it
// has no convex corner (*q null), else splits it and returns the other piece
// in *q. False when a split ran out of memory.
static bool Step(TriPolygon *p, TriPolygon **q) {
    *q = nullptr;
    if (p->count == 3) {
        TriOutput *out = p->output;
        out->indices[out->count++] = static_cast<RzUInt32>(p->ring->index);
        out->indices[out->count++] = static_cast<RzUInt32>(p->ring->next->index);
        out->indices[out->count++] = static_cast<RzUInt32>(p->ring->next->next->index);
        return true;
    }
    TriNode *a = p->ring, *b = a->next, *c = b->next;
    RzInt32 tried = 0;
    while (Side(p, c, a, b) <= 0) {
        if (++tried >= p->count) return true;
        a = b;
        b = c;
        c = c->next;
    }
    p->ring = a;
    // A vertex inside the corner's triangle, or on its boundary, blocks the
    // ear: cutting it would leave that vertex's edges crossing the cut or
    // pinched against it (a reflex vertex on the diagonal, a point where the
    // outline touches itself). The blocking vertex furthest from the
    // diagonal C-A is the target of a cut from B instead; the first one wins
    // a tie.
    TriNode *target = nullptr;
    RzReal best = 0;
    for (TriNode *x = c->next; x != a; x = x->next) {
        RzReal side = Side(p, x, c, a);
        if (Classify(Side(p, x, a, b)) == SIDE_NEGATIVE || Classify(Side(p, x, b, c)) == SIDE_NEGATIVE ||
            Classify(side) == SIDE_NEGATIVE) {
            continue;
        }
        if (!target || side > best) {
            best = side;
            target = x;
        }
    }
    return target ? Split(p, b, target, q) : Split(p, a, c, q);
}

Rzt2dPath *Rzt2dTriangulate(Rzt2dPath *path, Rzt2dTriangulation *result, RzUInt32 *indices) {
    Rzt2dToolkitState *state = Rzt2dState();
    result->triangleCount = 0;
    if (!state->triNodePool || !state->triPolygonPool) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
    RzInt32 m;
    const Rzt2dPathVertex *v = Rzt2dPathGetVertices(path, &m);
    RzInt32 n = m - 1;  // the closing vertex repeats the first
    if (n < 3) return path;

    TriOutput output = {0, indices};
    RzV2d *points = static_cast<RzV2d *>(RzMalloc(static_cast<std::size_t>(n) * sizeof(RzV2d), kTriHint));
    TriPolygon *polygon = static_cast<TriPolygon *>(RzEntryPoolAlloc(state->triPolygonPool, kTriHint));
    bool ok = points && polygon;
    if (polygon) {
        polygon->ring = nullptr;
        polygon->output = &output;
        polygon->count = 0;
        polygon->points = points;
        polygon->waiting = nullptr;
    }
    // The ring in outline order, its pointer on the last node.
    TriNode *first = nullptr;
    for (RzInt32 i = 0; ok && i < n; ++i) {
        points[i].x = v[i].x;
        points[i].y = v[i].y;
        TriNode *node = NewNode(i);
        if (!node) {
            ok = false;
            break;
        }
        if (polygon->ring) {
            polygon->ring->next = node;
        } else {
            first = node;
        }
        polygon->ring = node;
        polygon->count++;
    }
    if (polygon && polygon->ring) polygon->ring->next = first;

    // Depth first, the split-off piece before the rest, as a recursion would.
    TriPolygon *pending = ok ? polygon : nullptr;
    if (!ok && polygon) FreePolygon(polygon);
    while (pending) {
        TriPolygon *p = pending;
        pending = p->waiting;
        TriPolygon *q = nullptr;
        if (ok && !Step(p, &q)) ok = false;
        if (q) {
            p->waiting = pending;
            q->waiting = p;
            pending = q;
            continue;
        }
        FreePolygon(p);
    }
    if (points) RzEngineFree(points);
    result->triangleCount = output.count / 3;
    if (!ok) return RzErrorNull<Rzt2dPath>(RZ_ERR_NO_MEMORY);
    return path;
}

RzBool Rzt2dTriModuleOpen(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->triNodePool = RzEntryPoolNew(sizeof(TriNode), 32, alignof(TriNode), kTriPoolHint);
    state->triPolygonPool = RzEntryPoolNew(sizeof(TriPolygon), 32, alignof(TriPolygon), kTriPoolHint);
    if (state->triNodePool && state->triPolygonPool) return RZ_TRUE;
    Rzt2dTriModuleClose();
    return RZ_FALSE;
}

void Rzt2dTriModuleClose(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    RzEntryPoolDelete(state->triNodePool);
    RzEntryPoolDelete(state->triPolygonPool);
    state->triNodePool = nullptr;
    state->triPolygonPool = nullptr;
}

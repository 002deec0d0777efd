// 2D shapes: representations (filled and stroked paths with their brushes)
// baked into one engine geometry and shared by reference count, and shape
// objects that show it through an atomic on their own frame.
#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "brush.h"
#include "gstate.h"
#include "object.h"
#include "path.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"

static const RzMemoryHint kRepHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_TOOLKIT);
static const RzMemoryHint kNodeHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_SHAPE_NODE);

// Fewest vertices of a sub-path that makes a triangle: a closed fill
// repeats its first point, so it needs four; a stroke needs two.
static const RzInt32 kFillMinimum = 4;
static const RzInt32 kStrokeMinimum = 2;

RzBool Rzt2dShapeRepRelease(Rzt2dShapeRep *rep) {
    if (!rep) return RZ_FALSE;
    if (--rep->refCount > 0) return RZ_FALSE;
    if (rep->nodes) {
        const RzInt32 n = RzGrowArrayCount(rep->nodes);
        for (RzInt32 i = 0; i < n; ++i) {
            Rzt2dShapeNode *node = static_cast<Rzt2dShapeNode *>(RzGrowArrayAt(rep->nodes, i));
            Rzt2dPathDestroy(node->path);
            Rzt2dBrushDestroy(node->brush);
        }
        RzGrowArrayDelete(rep->nodes);
    }
    RzPolyGeometryRelease(rep->geometry);
    RzEngineFree(rep);
    return RZ_TRUE;
}

// Working copies of the sub-paths a node takes, linked into a ring through
// next (the ring pointer is the last copy, whose next is the first). A flat
// sub-path's copy borrows its vertices and is marked by a null last field;
// other copies own their flattened vertices.
static void FreeRing(Rzt2dPath *ring) {
    if (!ring) return;
    Rzt2dPath *sub = ring->next;
    ring->next = nullptr;
    while (sub) {
        Rzt2dPath *next = sub->next;
        sub->next = nullptr;
        if (!sub->last) {
            sub->vertices = nullptr;
            sub->count = 0;
        }
        Rzt2dPathDestroy(sub);
        sub = next;
    }
}

// Adds a copy of one sub-path to the ring when it has enough vertices for a
// triangle. False when memory ran out.
static bool AddCopy(Rzt2dPath **ring, const Rzt2dPath *sub, RzInt32 minimum) {
    RzInt32 m = Rzt2dPathVertexCount(sub);
    Rzt2dPath *copy = Rzt2dPathCreate();
    if (!copy) return false;
    if (sub->flat) {
        if (m < minimum) {
            Rzt2dPathDestroy(copy);
            return true;
        }
        Rzt2dPathLock(copy);  // an empty array: no vertices left to free
        copy->vertices = Rzt2dPathGetVertices(sub, &m);
        copy->count = m;
        copy->closed = sub->closed;
        copy->last = nullptr;
    } else {
        if (!Rzt2dPathFlatten(copy, sub)) {
            Rzt2dPathDestroy(copy);
            return false;
        }
        Rzt2dPathLock(copy);
        if (copy->count < minimum) {
            Rzt2dPathDestroy(copy);
            return true;
        }
        copy->last = copy;
    }
    copy->flat = RZ_TRUE;
    copy->inset = sub->inset;
    if (*ring) {
        copy->next = (*ring)->next;
        (*ring)->next = copy;
    } else {
        copy->next = copy;
    }
    *ring = copy;
    return true;
}

RzPolyGeometry *Rzt2dShapeRepBuildGeometry(Rzt2dShapeRep *rep) {
    const RzInt32 n = rep->nodes ? RzGrowArrayCount(rep->nodes) : 0;
    Rzt2dPath **rings = nullptr;
    if (n > 0) {
        rings = static_cast<Rzt2dPath **>(RzCalloc(static_cast<std::size_t>(n), sizeof *rings, kRepHint));
        if (!rings) return RzErrorNull<RzPolyGeometry>(RZ_ERR_NO_MEMORY);
    }
    bool ok = true;
    RzInt32 vertices = 0, triangles = 0;
    for (RzInt32 i = 0; ok && i < n; ++i) {
        Rzt2dShapeNode *node = static_cast<Rzt2dShapeNode *>(RzGrowArrayAt(rep->nodes, i));
        if (!node->path) continue;
        const bool fill = (node->flags & RZT2D_SHAPE_NODE_FILL) != 0;
        for (const Rzt2dPath *sub = node->path; ok && sub; sub = sub->next) {
            if (fill && !sub->closed) continue;
            ok = AddCopy(&rings[i], sub, fill ? kFillMinimum : kStrokeMinimum);
        }
        if (!rings[i]) continue;
        for (Rzt2dPath *sub = rings[i]->next;; sub = sub->next) {
            const RzInt32 m = sub->count;
            vertices += fill ? m : 2 * m;
            triangles += fill ? m - 3 : 2 * m - 2;
            if (sub == rings[i]) break;
        }
    }
    RzPolyGeometry *geometry = ok ? RzPolyGeometryNew(vertices, triangles, RZT2D_SHAPE_GEOMETRY_FLAGS) : nullptr;
    if (geometry) {
        RzInt32 vertexBase = 0, triangleBase = 0;
        for (RzInt32 i = 0; geometry && i < n; ++i) {
            Rzt2dShapeNode *node = static_cast<Rzt2dShapeNode *>(RzGrowArrayAt(rep->nodes, i));
            if (!rings[i] || !node->brush) continue;
            Rzt2dPath *painted =
                (node->flags & RZT2D_SHAPE_NODE_FILL)
                    ? Rzt2dPathFillToGeometry(rings[i], node->brush, geometry, &vertexBase, &triangleBase)
                    : Rzt2dPathStrokeToGeometry(rings[i], node->brush, geometry, &vertexBase, &triangleBase);
            if (!painted) {
                RzPolyGeometryRelease(geometry);
                geometry = nullptr;
            }
        }
    }
    if (geometry) {
        RzMorphShape *target = &geometry->morphTargets[0];
        RzMorphShapeComputeSphere(target, &target->sphere);
        if (!RzPolyGeometryCloseEdit(geometry)) {
            RzPolyGeometryRelease(geometry);
            geometry = nullptr;
        }
    }
    for (RzInt32 i = 0; i < n; ++i) FreeRing(rings[i]);
    RzEngineFree(rings);
    if (!geometry) return nullptr;
    RzPolyGeometryRelease(rep->geometry);
    rep->geometry = geometry;
    return geometry;
}

// One node: presence flags, then with bit 2 the node flags, a path chunk and
// a brush chunk. The node is in the array before its parts are read, so a
// failure leaves them for the release.
static bool ReadNode(Rzt2dShapeRep *rep, RzByteStream *stream) {
    RzUInt32 presence;
    if (!RzByteStreamReadUInt32(stream, &presence)) return false;
    Rzt2dShapeNode *node = static_cast<Rzt2dShapeNode *>(RzGrowArrayPush(rep->nodes, kNodeHint));
    if (!node) return false;
    *node = {0, nullptr, nullptr};
    if (!(presence & RZT2D_SHAPE_NODE_PRESENT)) return true;
    RzUInt32 flags;
    if (!RzByteStreamReadUInt32(stream, &flags)) return false;
    node->flags = flags;
    if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_PATH, nullptr, nullptr)) return false;
    node->path = Rzt2dPathStreamRead(stream);
    if (!node->path) return false;
    if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_BRUSH, nullptr, nullptr)) return false;
    node->brush = Rzt2dBrushCreate();
    return node->brush && Rzt2dBrushReadStream(node->brush, stream);
}

Rzt2dShapeRep *Rzt2dShapeRepStreamRead(RzByteStream *stream) {
    RzUInt8 head[8];
    if (!RzByteStreamReadRequired(stream, head, sizeof head)) return nullptr;
    const RzInt32 count = RzLoadLEInt32(head + 4);
    if (count < 0) return RzErrorNull<Rzt2dShapeRep>(RZ_ERR_STREAM_READ);
    Rzt2dShapeRep *rep = static_cast<Rzt2dShapeRep *>(RzMalloc(sizeof *rep, kRepHint));
    if (!rep) return RzErrorNull<Rzt2dShapeRep>(RZ_ERR_NO_MEMORY);
    rep->refCount = 1;
    rep->geometry = nullptr;
    rep->nodes = RzGrowArrayNew(sizeof(Rzt2dShapeNode), kNodeHint);
    bool ok = rep->nodes != nullptr;
    // Nodes are added as they are read: a count larger than the stream
    // fails at its end.
    for (RzInt32 i = 0; ok && i < count; ++i) ok = ReadNode(rep, stream);
    if (!ok || !Rzt2dShapeRepBuildGeometry(rep)) {
        Rzt2dShapeRepRelease(rep);
        return nullptr;
    }
    return rep;
}

Rzt2dObject *Rzt2dShapeReadBody(Rzt2dObject *shape, RzByteStream *stream, const Rzt2dShapeRepTable *table) {
    Rzt2dShapeData *s = &shape->data.shape;
    if (table) {
        RzInt32 index;
        if (!RzByteStreamReadInt32(stream, &index)) return nullptr;
        if (index < 0 || index >= table->count) return RzErrorNull<Rzt2dObject>(RZ_ERR_STREAM_READ);
        s->rep = table->reps[index];
        s->rep->refCount++;
    } else {
        // An inline representation belongs to this shape alone: the reference
        // it is read with is the shape's.
        s->rep = Rzt2dShapeRepStreamRead(stream);
        if (!s->rep) return nullptr;
    }
    RzPolyGeometry *geometry = s->rep->geometry;
    const RzInt32 materials = geometry->materials.count;
    if (materials > 0) {
        s->colours = static_cast<RzUInt32 *>(
            RzMalloc(sizeof(RzUInt32) * static_cast<std::size_t>(materials), kRepHint));
        if (!s->colours) return RzErrorNull<Rzt2dObject>(RZ_ERR_NO_MEMORY);
        for (RzInt32 i = 0; i < materials; ++i) {
            const RzRGBA c = geometry->materials.materials[i]->colour;
            s->colours[i] = static_cast<RzUInt32>(c.red) | static_cast<RzUInt32>(c.green) << 8 |
                            static_cast<RzUInt32>(c.blue) << 16 | static_cast<RzUInt32>(c.alpha) << 24;
        }
    }
    RzFrame *frame = RzFrameNew();
    if (!frame) return nullptr;
    RzFrameApplyMatrix(frame, Rzt2dCTMWorldMatrix(), RZ_COMBINE_REPLACE);
    s->atomic = RzDrawableAtomicNew();
    if (!s->atomic) {
        RzFrameDelete(frame);
        return nullptr;
    }
    RzDrawableAtomicAttachFrame(s->atomic, frame);
    RzDrawableAtomicUseGeometry(s->atomic, geometry, 0);
    return shape;
}

void Rzt2dShapeEmpty(Rzt2dObject *shape) {
    Rzt2dShapeData *s = &shape->data.shape;
    Rzt2dShapeRepRelease(s->rep);
    if (s->atomic) {
        RzFrame *frame = RzDrawableAtomicFrame(s->atomic);
        if (frame) {
            RzDrawableAtomicAttachFrame(s->atomic, nullptr);
            RzFrameDelete(frame);
        }
        RzDrawableAtomicDelete(s->atomic);
    }
    RzEngineFree(s->colours);
}

// 2D paths: building with mitred normals and running lengths, locking,
// curve flattening, the point-in-outline test and the path chunk reader.
#include "path.h"

#include <cstring>

#include "gstate.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

static const RzMemoryHint kPathHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_PATH);
static const RzMemoryHint kPathPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_PATH);

// The most vertices one path chunk may announce: their bytes must fit a
// 32-bit length, as every chunk body does.
static const RzInt32 kMaxChunkVertices = static_cast<RzInt32>((0x7FFFFFFFu - RZT2D_PATH_HEADER_SIZE) /
                                                              RZT2D_PATH_VERTEX_SIZE);

static RzGrowArray *Array(const Rzt2dPath *path) { return static_cast<RzGrowArray *>(path->vertices); }

Rzt2dPathVertex *Rzt2dPathGetVertices(const Rzt2dPath *path, RzInt32 *count) {
    if (Rzt2dPathIsLocked(path)) {
        *count = path->count;
        return static_cast<Rzt2dPathVertex *>(path->vertices);
    }
    *count = Array(path)->count;
    return *count > 0 ? static_cast<Rzt2dPathVertex *>(Array(path)->entries) : nullptr;
}

RzInt32 Rzt2dPathVertexCount(const Rzt2dPath *path) {
    return Rzt2dPathIsLocked(path) ? path->count : Array(path)->count;
}

// Frees the vertex array of one sub-path, which is left locked and empty.
static void FreeVertices(Rzt2dPath *path) {
    if (Rzt2dPathIsLocked(path)) {
        if (path->vertices) RzEngineFree(path->vertices);
    } else {
        RzGrowArrayDelete(Array(path));
    }
    path->vertices = nullptr;
    path->count = 0;
}

static void FreeRecord(Rzt2dPath *path) {
    FreeVertices(path);
    RzEntryPoolFree(Rzt2dState()->pathPool, path);
}

Rzt2dPath *Rzt2dPathCreate(void) {
    RzEntryPool *pool = Rzt2dState()->pathPool;
    if (!pool) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
    Rzt2dPath *path = static_cast<Rzt2dPath *>(RzEntryPoolAlloc(pool, kPathHint));
    if (!path) return RzErrorNull<Rzt2dPath>(RZ_ERR_NO_MEMORY);
    path->vertices = nullptr;
    path->count = 0;
    path->closed = RZ_FALSE;
    path->flat = RZ_TRUE;
    path->inset = 0;
    path->next = nullptr;
    path->last = path;
    if (!Rzt2dPathUnlock(path)) {
        RzEntryPoolFree(pool, path);
        return nullptr;
    }
    return path;
}

RzBool Rzt2dPathDestroy(Rzt2dPath *path) {
    if (!path) return RZ_FALSE;
    while (path) {
        Rzt2dPath *next = path->next;
        FreeRecord(path);
        path = next;
    }
    return RZ_TRUE;
}

Rzt2dPath *Rzt2dPathEmpty(Rzt2dPath *path) {
    Rzt2dPathDestroy(path->next);
    path->next = nullptr;
    FreeVertices(path);
    path->last = path;
    return path;
}

Rzt2dPath *Rzt2dPathLock(Rzt2dPath *path) {
    for (Rzt2dPath *p = path; p && !Rzt2dPathIsLocked(p); p = p->next) {
        RzInt32 count = Array(p)->count;
        p->vertices = RzGrowArrayDetach(Array(p));
        p->count = count;
    }
    return path;
}

Rzt2dPath *Rzt2dPathUnlock(Rzt2dPath *path) {
    for (Rzt2dPath *p = path; p && Rzt2dPathIsLocked(p); p = p->next) {
        RzGrowArray *array = RzGrowArrayNew(sizeof(Rzt2dPathVertex), kPathHint);
        if (!array) return nullptr;
        if (p->count > 0) {
            void *entries = RzGrowArrayPushMany(array, p->count, kPathHint);
            if (!entries) {
                RzGrowArrayDelete(array);
                return nullptr;
            }
            std::memcpy(entries, p->vertices, static_cast<std::size_t>(p->count) * sizeof(Rzt2dPathVertex));
        }
        if (p->vertices) RzEngineFree(p->vertices);
        p->vertices = array;
        p->count = -1;
    }
    return path;
}

// The normal of a joint whose projection on `base` is 1: (base + other) /
// ((base + other) · base). A full reversal or a zero-length neighbour has
// no such mitre; the joint then takes `other`, which keeps the normals free
// of infinities.
static void Mitre(RzReal *x, RzReal *y, RzReal baseX, RzReal baseY, RzReal otherX, RzReal otherY) {
    RzReal sx = baseX + otherX, sy = baseY + otherY;
    RzReal d = sx * baseX + sy * baseY;
    if (d > 0.0f) {
        *x = sx / d;
        *y = sy / d;
    } else {
        *x = otherX;
        *y = otherY;
    }
}

// Fills in entry i of a sub-path's vertex array as a new point after entry
// i - 1. Its normal is the new segment's (the direction turned a quarter
// turn clockwise) and its length the previous one's plus the segment's.
// With `join`, the point before takes the segment's normal when it is the
// start, else the mitre of the joint. The first point of a sub-path gets a
// zero normal and length 0.
static void SetPoint(Rzt2dPathVertex *entries, RzInt32 i, RzInt32 type, RzReal x, RzReal y, bool join) {
    Rzt2dPathVertex *v = &entries[i];
    v->type = type;
    v->x = x;
    v->y = y;
    if (i == 0) {
        v->nx = v->ny = 0;
        v->length = 0;
        return;
    }
    Rzt2dPathVertex *q = v - 1;
    RzReal dx = x - q->x, dy = y - q->y;
    RzReal d2 = dx * dx + dy * dy;
    RzReal inverse = RzFastInverseSqrt(d2);
    v->nx = dy * inverse;
    v->ny = -dx * inverse;
    v->length = q->length + RzFastSqrt(d2);
    if (join) {
        if (i < 2) {
            q->nx = v->nx;
            q->ny = v->ny;
        } else {
            Mitre(&q->nx, &q->ny, q->nx, q->ny, v->nx, v->ny);
        }
    }
}

// Appends a point to an unlocked sub-path (see SetPoint). Null when the
// sub-path is locked (0x80000001) or cannot grow (0x80000013).
static Rzt2dPathVertex *AppendPoint(Rzt2dPath *sub, RzInt32 type, RzReal x, RzReal y, bool join) {
    if (Rzt2dPathIsLocked(sub)) return RzErrorNull<Rzt2dPathVertex>(RZ_ERR_BAD_STATE);
    RzGrowArray *array = Array(sub);
    if (!RzGrowArrayPush(array, kPathHint)) return nullptr;
    Rzt2dPathVertex *entries = static_cast<Rzt2dPathVertex *>(array->entries);
    SetPoint(entries, array->count - 1, type, x, y, join);
    return &entries[array->count - 1];
}

Rzt2dPath *Rzt2dPathMoveto(Rzt2dPath *path, RzReal x, RzReal y) {
    Rzt2dPath *sub = path->last;
    if (Rzt2dPathIsLocked(sub)) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
    if (Array(sub)->count == 0) return AppendPoint(sub, RZT2D_PATH_MOVE, x, y, false) ? path : nullptr;
    Rzt2dPath *added = Rzt2dPathCreate();
    if (!added) return nullptr;
    if (!AppendPoint(added, RZT2D_PATH_MOVE, x, y, false)) {
        Rzt2dPathDestroy(added);
        return nullptr;
    }
    // Inserted rather than appended blindly, so that sub-paths after `last`
    // (a read path names its head) stay in the chain.
    added->next = sub->next;
    sub->next = added;
    path->last = added;
    return path;
}

Rzt2dPath *Rzt2dPathLineto(Rzt2dPath *path, RzReal x, RzReal y) {
    return AppendPoint(path->last, RZT2D_PATH_LINE, x, y, true) ? path : nullptr;
}

Rzt2dPath *Rzt2dPathCurveto(Rzt2dPath *path, RzReal x1, RzReal y1, RzReal x2, RzReal y2, RzReal x3, RzReal y3) {
    Rzt2dPath *sub = path->last;
    if (Rzt2dPathIsLocked(sub)) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
    // All three at once, so that a failure leaves no partial curve.
    RzGrowArray *array = Array(sub);
    if (!RzGrowArrayPushMany(array, 3, kPathHint)) return nullptr;
    Rzt2dPathVertex *entries = static_cast<Rzt2dPathVertex *>(array->entries);
    RzInt32 first = array->count - 3;
    SetPoint(entries, first, RZT2D_PATH_CURVE, x1, y1, true);
    SetPoint(entries, first + 1, RZT2D_PATH_CURVE, x2, y2, false);
    SetPoint(entries, first + 2, RZT2D_PATH_CURVE, x3, y3, false);
    sub->flat = RZ_FALSE;
    return path;
}

// Closes one sub-path: a line back to the start unless the last point is
// there, then the start and the end share the joint's mitre.
static Rzt2dPath *CloseSubPath(Rzt2dPath *sub) {
    if (Rzt2dPathIsLocked(sub)) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
    RzInt32 n = Array(sub)->count;
    if (n > 0) {
        Rzt2dPathVertex *v = static_cast<Rzt2dPathVertex *>(Array(sub)->entries);
        if (v[n - 1].x != v[0].x || v[n - 1].y != v[0].y) {
            if (!AppendPoint(sub, RZT2D_PATH_LINE, v[0].x, v[0].y, true)) return nullptr;
            v = static_cast<Rzt2dPathVertex *>(Array(sub)->entries);
            n++;
        }
        RzReal x, y;
        Mitre(&x, &y, v[0].nx, v[0].ny, v[n - 1].nx, v[n - 1].ny);
        v[0].nx = v[n - 1].nx = x;
        v[0].ny = v[n - 1].ny = y;
    }
    sub->closed = RZ_TRUE;
    return sub;
}

Rzt2dPath *Rzt2dPathClose(Rzt2dPath *path) { return CloseSubPath(path->last) ? path : nullptr; }

Rzt2dPath *Rzt2dPathDropEmptySubPaths(Rzt2dPath *path) {
    Rzt2dPath *buildTarget = path ? path->last : nullptr;
    bool targetKept = false;
    Rzt2dPath *head = nullptr, *tail = nullptr;
    for (Rzt2dPath *p = path, *next; p; p = next) {
        next = p->next;
        if (Rzt2dPathVertexCount(p) == 1) {
            FreeRecord(p);
            continue;
        }
        if (p == buildTarget) targetKept = true;
        if (tail) {
            tail->next = p;
        } else {
            head = p;
        }
        tail = p;
    }
    if (!head) return nullptr;
    tail->next = nullptr;
    // The head's last must not name a freed sub-path.
    if (head != path || !targetKept) head->last = tail;
    return head;
}

Rzt2dBBox *Rzt2dPathBoundingBox(const Rzt2dPath *path, Rzt2dBBox *box) {
    RzInt32 n;
    const Rzt2dPathVertex *v = Rzt2dPathGetVertices(path, &n);
    for (RzInt32 i = 0; i < n; ++i) {
        if (v[i].x < box->x0) box->x0 = v[i].x;
        if (v[i].x > box->x1) box->x1 = v[i].x;
        if (v[i].y < box->y0) box->y0 = v[i].y;
        if (v[i].y > box->y1) box->y1 = v[i].y;
    }
    return box;
}

RzBool Rzt2dPathInside(RzReal x, RzReal y, const Rzt2dPath *path) {
    RzInt32 n;
    const Rzt2dPathVertex *v = Rzt2dPathGetVertices(path, &n);
    RzInt32 crossings = 0;
    for (RzInt32 i = 0; i + 1 < n; ++i) {
        const Rzt2dPathVertex &a = v[i], &b = v[i + 1];
        RzReal lowY = a.y < b.y ? a.y : b.y, highY = a.y < b.y ? b.y : a.y;
        RzReal highX = a.x < b.x ? b.x : a.x;
        if (!(lowY < y && y <= highY && highX >= x && a.y != b.y)) continue;
        if (a.x == b.x || x <= a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y)) crossings++;
    }
    return crossings & 1;
}

static RzV2d Midpoint(const RzV2d &a, const RzV2d &b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// A control point is close when its distance from the chord p0-p3 is below
// the tolerance: (d·e)² > |e|²·(|d|² − t) for d = p − p0, e = p3 − p0.
static bool CloseToChord(const RzV2d *p0, const RzV2d *p, RzReal ex, RzReal ey, RzReal chord2, RzReal t) {
    RzReal dx = p->x - p0->x, dy = p->y - p0->y;
    RzReal dot = dx * ex + dy * ey;
    return dot * dot > chord2 * (dx * dx + dy * dy - t);
}

Rzt2dPath *Rzt2dBezierFlatten(Rzt2dPath *destination, const RzV2d *p0, const RzV2d *p1, const RzV2d *p2,
                              const RzV2d *p3, RzInt32 level) {
    level--;
    if (level >= 0) {
        RzReal t = Rzt2dState()->toleranceSquared;
        RzReal ex = p3->x - p0->x, ey = p3->y - p0->y;
        RzReal chord2 = ex * ex + ey * ey;
        if (!CloseToChord(p0, p1, ex, ey, chord2, t) || !CloseToChord(p0, p2, ex, ey, chord2, t)) {
            // de Casteljau at one half.
            RzV2d p01 = Midpoint(*p0, *p1), p12 = Midpoint(*p1, *p2), p23 = Midpoint(*p2, *p3);
            RzV2d p012 = Midpoint(p01, p12), p123 = Midpoint(p12, p23);
            RzV2d middle = Midpoint(p012, p123);
            if (!Rzt2dBezierFlatten(destination, p0, &p01, &p012, &middle, level)) return nullptr;
            return Rzt2dBezierFlatten(destination, &middle, &p123, &p23, p3, level);
        }
    }
    return AppendPoint(destination, RZT2D_PATH_LINE, p3->x, p3->y, true) ? destination : nullptr;
}

Rzt2dPath *Rzt2dPathFlatten(Rzt2dPath *destination, const Rzt2dPath *source) {
    Rzt2dFlatnessToleranceSquared();
    RzInt32 limit = Rzt2dState()->curveSubdivisionLimit;
    RzInt32 n;
    const Rzt2dPathVertex *v = Rzt2dPathGetVertices(source, &n);
    for (RzInt32 i = 0; i < n;) {
        const Rzt2dPathVertex &p = v[i];
        if (p.type == RZT2D_PATH_CURVE && i >= 1 && i + 2 < n) {
            const RzV2d p0 = {v[i - 1].x, v[i - 1].y}, p1 = {p.x, p.y}, p2 = {v[i + 1].x, v[i + 1].y},
                        p3 = {v[i + 2].x, v[i + 2].y};
            if (!Rzt2dBezierFlatten(destination, &p0, &p1, &p2, &p3, limit)) return nullptr;
            i += 3;
            continue;
        }
        // Lines, and curve points that cannot make a whole cubic (a path read
        // from a stream may end one short), are re-appended as lines.
        if (p.type == RZT2D_PATH_LINE || p.type == RZT2D_PATH_CURVE) {
            if (!AppendPoint(destination, RZT2D_PATH_LINE, p.x, p.y, true)) return nullptr;
        } else {
            if (Rzt2dPathIsLocked(destination)) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
            void *copy = RzGrowArrayPush(Array(destination), kPathHint);
            if (!copy) return nullptr;
            std::memcpy(copy, &p, sizeof p);
        }
        i++;
    }
    if (source->closed && !CloseSubPath(destination)) return nullptr;
    return destination;
}

Rzt2dPath *Rzt2dScratchPathReset(void) {
    Rzt2dPath *scratch = Rzt2dState()->scratchPath;
    if (!scratch) return RzErrorNull<Rzt2dPath>(RZ_ERR_BAD_STATE);
    Rzt2dPathDestroy(scratch->next);
    scratch->next = nullptr;
    RzGrowArrayReset(Array(scratch));
    scratch->closed = RZ_FALSE;
    scratch->flat = RZ_TRUE;
    scratch->last = scratch;
    return scratch;
}

enum BodyResult { BODY_FAILED, BODY_DONE, BODY_MORE };

// Reads one path chunk body into a sub-path, replacing its vertices and the
// sub-paths after it. A body of another version leaves it untouched.
static BodyResult ReadBody(Rzt2dPath *sub, RzByteStream *stream) {
    RzUInt8 header[RZT2D_PATH_HEADER_SIZE];
    if (!RzByteStreamReadRequired(stream, header, sizeof header)) return BODY_FAILED;
    if (RzLoadLEInt32(header) != RZT2D_PATH_VERSION) return BODY_DONE;
    RzInt32 count = RzLoadLEInt32(header + 4);
    RzUInt32 flags = RzLoadLE32(header + 8);
    Rzt2dPathDestroy(sub->next);
    sub->next = nullptr;
    FreeVertices(sub);
    sub->closed = (flags & RZT2D_PATH_FLAG_CLOSED) ? RZ_TRUE : RZ_FALSE;
    sub->flat = (flags & RZT2D_PATH_FLAG_FLAT) ? RZ_TRUE : RZ_FALSE;
    sub->inset = RzLoadLEReal(header + 12);
    sub->last = sub;
    if (count < 0 || count > kMaxChunkVertices) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        return BODY_FAILED;
    }
    if (count > 0) {
        std::size_t bytes = static_cast<std::size_t>(count) * RZT2D_PATH_VERTEX_SIZE;
        // The vertices must be in the stream before a block is made for them.
        if (bytes > RzByteStreamAvailable(stream)) {
            RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
            return BODY_FAILED;
        }
        RzUInt8 *raw = static_cast<RzUInt8 *>(RzMalloc(bytes, kPathHint));
        if (!raw) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            return BODY_FAILED;
        }
        if (!RzByteStreamReadRequired(stream, raw, static_cast<RzUInt32>(bytes))) {
            RzEngineFree(raw);
            return BODY_FAILED;
        }
        // Decoded field by field in place; a vertex is as long in memory as
        // in the stream.
        for (RzInt32 i = 0; i < count; ++i) {
            RzUInt8 *b = raw + static_cast<std::size_t>(i) * RZT2D_PATH_VERTEX_SIZE;
            Rzt2dPathVertex v;
            v.type = RzLoadLEInt32(b);
            v.x = RzLoadLEReal(b + 4);
            v.y = RzLoadLEReal(b + 8);
            v.nx = RzLoadLEReal(b + 12);
            v.ny = RzLoadLEReal(b + 16);
            v.length = RzLoadLEReal(b + 20);
            std::memcpy(b, &v, sizeof v);
        }
        sub->vertices = raw;
        sub->count = count;
    }
    return (flags & RZT2D_PATH_FLAG_MORE) ? BODY_MORE : BODY_DONE;
}

Rzt2dPath *Rzt2dPathReadStream(Rzt2dPath *path, RzByteStream *stream) {
    BodyResult result = ReadBody(path, stream);
    Rzt2dPath *sub = path;
    while (result == BODY_MORE) {
        result = BODY_FAILED;
        if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_PATH, nullptr, nullptr)) break;
        Rzt2dPath *added = Rzt2dPathCreate();
        if (!added) break;
        sub->next = added;
        sub = added;
        result = ReadBody(sub, stream);
    }
    for (Rzt2dPath *p = path->next; p; p = p->next) {
        p->last = path;
    }
    return result == BODY_FAILED ? nullptr : path;
}

Rzt2dPath *Rzt2dPathStreamRead(RzByteStream *stream) {
    Rzt2dPath *path = Rzt2dPathCreate();
    if (!path) return nullptr;
    if (!Rzt2dPathReadStream(path, stream)) {
        Rzt2dPathDestroy(path);
        return nullptr;
    }
    return path;
}

RzBool Rzt2dPathModuleOpen(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->pathPool = RzEntryPoolNew(sizeof(Rzt2dPath), 32, alignof(Rzt2dPath), kPathPoolHint);
    if (!state->pathPool) return RZ_FALSE;
    state->scratchPath = Rzt2dPathCreate();
    if (!state->scratchPath) {
        RzEntryPoolDelete(state->pathPool);
        state->pathPool = nullptr;
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

void Rzt2dPathModuleClose(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    Rzt2dPathDestroy(state->scratchPath);
    state->scratchPath = nullptr;
    RzEntryPoolDelete(state->pathPool);
    state->pathPool = nullptr;
}

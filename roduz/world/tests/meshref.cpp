// The mesh builders as they were before they were made linear: a plain
// comparison sort of the triangles, list spreading in repeated passes over a
// cleared bitmap, and strip joining that rescans the strip list for every
// join. Kept only to show that the engine's builders produce the same
// indices (mesh_equivalence_test.cpp).
#include "meshref.h"

#include <algorithm>
#include <cstring>

#include "badevice.h"
#include "bamateri.h"
#include "bamesh.h"
#include "bawldpriv.h"
#include "rzwldids.h"

namespace meshref {

static const RzMemoryHint kMeshSetHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_MESH_MODULE);
static const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_MESH_MODULE);

static void *Scratch(std::size_t bytes) { return RzMalloc(bytes > 0 ? bytes : 1, kScratchHint); }

// ---------------------------------------------------------------------------
// Triangle order
//
// Triangles are ordered opaque materials first, then by raster, pipeline,
// texture and material index. A material may stand at several indices of its
// owner's array, so the order compares a total key: the material's lowest
// index stands for all of its indices, then the material itself (first seen
// first) and the triangle's position keep equal keys apart. Triangles of one
// material end up together and in their original order.

struct SortedTriangle {
    RzUInt32 blend;
    RzUInt16 rasterRank;
    RzUInt16 pipelineRank;
    RzUInt16 textureRank;
    RzUInt16 lowestIndex;
    RzInt32 materialRank;
    RzInt32 position;
};

static bool TriangleBefore(const SortedTriangle &a, const SortedTriangle &b) {
    if (a.blend != b.blend) return a.blend < b.blend;
    if (a.rasterRank != b.rasterRank) return a.rasterRank < b.rasterRank;
    if (a.pipelineRank != b.pipelineRank) return a.pipelineRank < b.pipelineRank;
    if (a.textureRank != b.textureRank) return a.textureRank < b.textureRank;
    if (a.lowestIndex != b.lowestIndex) return a.lowestIndex < b.lowestIndex;
    if (a.materialRank != b.materialRank) return a.materialRank < b.materialRank;
    return a.position < b.position;
}

// The builder's triangles in sorted order, or null (0x80000013).
static SortedTriangle *SortTriangles(const RzMeshBuilder *builder) {
    const RzInt32 n = builder->count;
    SortedTriangle *sorted = static_cast<SortedTriangle *>(Scratch(sizeof(SortedTriangle) * static_cast<std::size_t>(n)));
    struct Distinct {
        RzSurfaceMaterial *material;
        RzUInt16 lowestIndex;
    };
    Distinct *distinct = static_cast<Distinct *>(Scratch(sizeof(Distinct) * static_cast<std::size_t>(n)));
    RzInt32 *rankOf = static_cast<RzInt32 *>(Scratch(sizeof(RzInt32) * static_cast<std::size_t>(n)));
    if (sorted == nullptr || distinct == nullptr || rankOf == nullptr) {
        RzEngineFree(sorted);
        RzEngineFree(distinct);
        RzEngineFree(rankOf);
        return RzErrorNull<SortedTriangle>(RZ_ERR_NO_MEMORY);
    }
    RzInt32 distinctCount = 0;
    for (RzInt32 i = 0; i < n; ++i) {
        const RzMeshBuilderEntry &entry = builder->entries[i];
        RzInt32 rank = 0;
        while (rank < distinctCount && distinct[rank].material != entry.material) {
            ++rank;
        }
        if (rank == distinctCount) {
            distinct[distinctCount++] = Distinct{entry.material, entry.materialIndex};
        } else if (entry.materialIndex < distinct[rank].lowestIndex) {
            distinct[rank].lowestIndex = entry.materialIndex;
        }
        rankOf[i] = rank;
    }
    for (RzInt32 i = 0; i < n; ++i) {
        const RzMeshBuilderEntry &entry = builder->entries[i];
        SortedTriangle &t = sorted[i];
        t.blend = entry.material != nullptr && RzSurfaceMaterialNeedsBlend(entry.material) ? 1u : 0u;
        t.rasterRank = entry.rasterRank;
        t.pipelineRank = entry.pipelineRank;
        t.textureRank = entry.textureRank;
        t.lowestIndex = distinct[rankOf[i]].lowestIndex;
        t.materialRank = rankOf[i];
        t.position = i;
    }
    RzEngineFree(distinct);
    RzEngineFree(rankOf);
    std::sort(sorted, sorted + n, TriangleBefore);
    return sorted;
}

static RzSurfaceMaterial *MaterialOf(const RzMeshBuilder *builder, const SortedTriangle &t) {
    return builder->entries[t.position].material;
}

// Number of runs of equal material in sorted order.
static RzInt32 CountRuns(const RzMeshBuilder *builder, const SortedTriangle *sorted) {
    RzInt32 runs = 0;
    for (RzInt32 i = 0; i < builder->count; ++i) {
        if (i == 0 || MaterialOf(builder, sorted[i]) != MaterialOf(builder, sorted[i - 1])) {
            ++runs;
        }
    }
    return runs;
}

// ---------------------------------------------------------------------------
// Lists

RzBool ReferenceListSpread(RzUInt16 *indices, RzUInt32 triangleCount) {
    if (triangleCount == 0) {
        return RZ_TRUE;
    }
    RzUInt32 highest = 0;
    for (RzUInt32 i = 0; i < 3 * triangleCount; ++i) {
        highest |= indices[i];
    }
    // The bitmap needs a bit for every index up to the OR of all of them.
    const std::size_t bitmapBytes = (static_cast<std::size_t>(highest) + 1 + 7) / 8;
    RzUInt8 *marks = static_cast<RzUInt8 *>(Scratch(bitmapBytes));
    RzUInt16 *copy = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * 3 * triangleCount));
    RzUInt32 *waiting = static_cast<RzUInt32 *>(Scratch(sizeof(RzUInt32) * triangleCount));
    if (marks == nullptr || copy == nullptr || waiting == nullptr) {
        RzEngineFree(marks);
        RzEngineFree(copy);
        RzEngineFree(waiting);
        return RzErrorFalse(RZ_ERR_NO_MEMORY);
    }
    std::memcpy(copy, indices, sizeof(RzUInt16) * 3 * triangleCount);
    RzUInt32 waitingCount = triangleCount;
    for (RzUInt32 i = 0; i < triangleCount; ++i) {
        waiting[i] = i;
    }
    RzUInt32 written = 0;
    while (waitingCount > 0) {
        std::memset(marks, 0, bitmapBytes);
        RzUInt32 kept = 0;
        for (RzUInt32 w = 0; w < waitingCount; ++w) {
            const RzUInt16 *t = &copy[3 * waiting[w]];
            const bool free = !(marks[t[0] >> 3] & (1u << (t[0] & 7))) && !(marks[t[1] >> 3] & (1u << (t[1] & 7))) &&
                              !(marks[t[2] >> 3] & (1u << (t[2] & 7)));
            if (!free) {
                waiting[kept++] = waiting[w];
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                marks[t[k] >> 3] = static_cast<RzUInt8>(marks[t[k] >> 3] | (1u << (t[k] & 7)));
                indices[3 * written + static_cast<RzUInt32>(k)] = t[k];
            }
            ++written;
        }
        waitingCount = kept;
    }
    RzEngineFree(marks);
    RzEngineFree(copy);
    RzEngineFree(waiting);
    return RZ_TRUE;
}

RzMeshSet *ReferenceBuildList(RzMeshBuilder *builder) {
    SortedTriangle *sorted = SortTriangles(builder);
    if (sorted == nullptr) {
        return nullptr;
    }
    const RzInt32 runs = CountRuns(builder, sorted);
    const RzUInt32 total = 3u * static_cast<RzUInt32>(builder->count);
    const std::size_t bytes =
        sizeof(RzMeshSet) + sizeof(RzMaterialMesh) * static_cast<std::size_t>(runs) + sizeof(RzUInt16) * total;
    RzMeshSet *set = static_cast<RzMeshSet *>(RzMalloc(bytes, kMeshSetHint));
    if (set == nullptr) {
        RzEngineFree(sorted);
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    set->flags = RZ_MESHSET_TRILIST;
    set->meshCount = static_cast<RzUInt16>(runs);
    set->serial = 0;
    set->totalIndexCount = total;
    set->reserved = 0;
    RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    RzUInt16 *next = reinterpret_cast<RzUInt16 *>(meshes + runs);
    RzInt32 mesh = -1;
    for (RzInt32 i = 0; i < builder->count; ++i) {
        if (i == 0 || MaterialOf(builder, sorted[i]) != MaterialOf(builder, sorted[i - 1])) {
            ++mesh;
            meshes[mesh].indices = next;
            meshes[mesh].indexCount = 0;
            meshes[mesh].material = MaterialOf(builder, sorted[i]);
        }
        const RzMeshBuilderEntry &entry = builder->entries[sorted[i].position];
        for (int k = 0; k < 3; ++k) {
            *next++ = entry.vertex[k];
        }
        meshes[mesh].indexCount += 3;
    }
    RzEngineFree(sorted);
    for (RzInt32 m = 0; m < runs; ++m) {
        if (!ReferenceListSpread(meshes[m].indices, meshes[m].indexCount / 3)) {
            RzEngineFree(set);
            return nullptr;
        }
    }
    set->serial = 0;
    return set;
}

// ---------------------------------------------------------------------------
// Tri-strips
//
// Two triangles are neighbours when one walks an edge (a, b) and the other
// walks it back (b, a); an edge joins at most two triangles. Strips grow from
// the triangle with the fewest free neighbours, forwards and backwards, and
// the strips of one material are stitched into one with repeated indices.

namespace strips {

struct StripTriangle;

struct StripEdge {
    RzUInt16 a;
    RzUInt16 b;
    StripTriangle *first;
    StripTriangle *second;
    StripEdge *hashNext;  // edges with the same hash, newest first
};

struct StripTriangle {
    RzUInt16 v[3];
    StripEdge *edge[3];  // e0 = (v0, v1), e1 = (v1, v2), e2 = (v2, v0)
    StripTriangle *bucketNext;
    StripTriangle *bucketPrev;
    RzUInt8 degree;
    RzUInt8 used;
};

// A finished strip (a record of the pool), newest first.
struct StripRecord {
    StripRecord *next;
    RzUInt32 length;
    RzUInt16 *indices;
    RzUInt32 joined;  // taken into the joined strip
};

struct StripGroup {
    RzUInt32 triangleCount;
    StripTriangle *triangles;
    StripEdge *edges;
    RzUInt32 edgeCount;
    StripEdge **hash;
    RzUInt32 hashMask;
    StripTriangle *buckets[4];
    RzUInt16 *forward;
    RzUInt16 *backward;
    RzUInt32 forwardLength;
    RzUInt32 backwardLength;
    StripRecord *strips;
    RzEntryPool *pool;
};

RzUInt32 EdgeHash(RzUInt16 a, RzUInt16 b, RzUInt32 mask) {
    return ((static_cast<RzUInt32>(a) * 0x9E3779B1u) ^ (static_cast<RzUInt32>(b) * 0x85EBCA77u)) & mask;
}

StripTriangle *Across(const StripEdge *edge, const StripTriangle *t) {
    return edge->first == t ? edge->second : edge->first;
}

bool Open(const StripEdge *edge, const StripTriangle *t) {
    const StripTriangle *other = Across(edge, t);
    return other != nullptr && !other->used;
}

void BucketRemove(StripGroup *group, StripTriangle *t) {
    if (t->bucketPrev != nullptr) {
        t->bucketPrev->bucketNext = t->bucketNext;
    } else {
        group->buckets[t->degree] = t->bucketNext;
    }
    if (t->bucketNext != nullptr) {
        t->bucketNext->bucketPrev = t->bucketPrev;
    }
    t->bucketNext = t->bucketPrev = nullptr;
}

void BucketPush(StripGroup *group, StripTriangle *t) {
    t->bucketPrev = nullptr;
    t->bucketNext = group->buckets[t->degree];
    if (t->bucketNext != nullptr) {
        t->bucketNext->bucketPrev = t;
    }
    group->buckets[t->degree] = t;
}

// Finds the record of the opposite edge (b, a) that has no second triangle
// yet, or makes a new record (a, b).
StripEdge *JoinEdge(StripGroup *group, StripTriangle *t, RzUInt16 a, RzUInt16 b) {
    for (StripEdge *edge = group->hash[EdgeHash(b, a, group->hashMask)]; edge != nullptr; edge = edge->hashNext) {
        if (edge->a == b && edge->b == a && edge->second == nullptr) {
            edge->second = t;
            ++edge->first->degree;
            ++t->degree;
            return edge;
        }
    }
    StripEdge *edge = &group->edges[group->edgeCount++];
    edge->a = a;
    edge->b = b;
    edge->first = t;
    edge->second = nullptr;
    RzUInt32 h = EdgeHash(a, b, group->hashMask);
    edge->hashNext = group->hash[h];
    group->hash[h] = edge;
    return edge;
}

void BuildAdjacency(StripGroup *group) {
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        StripTriangle *t = &group->triangles[i];
        for (int k = 0; k < 3; ++k) {
            t->edge[k] = JoinEdge(group, t, t->v[k], t->v[(k + 1) % 3]);
        }
    }
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        BucketPush(group, &group->triangles[i]);
    }
}

// Marks the triangle used and moves each unused neighbour one bucket down.
void Take(StripGroup *group, StripTriangle *t) {
    t->used = 1;
    BucketRemove(group, t);
    for (int k = 0; k < 3; ++k) {
        StripTriangle *other = Across(t->edge[k], t);
        if (other != nullptr && !other->used && other->degree > 0) {
            BucketRemove(group, other);
            --other->degree;
            BucketPush(group, other);
        }
    }
}

// Extends a strip across an edge of its last triangle while an unused
// triangle lies across it.
void Extend(StripGroup *group, RzUInt16 *strip, RzUInt32 *length, StripEdge *edge) {
    for (;;) {
        StripTriangle *n = nullptr;
        if (edge->first != nullptr && !edge->first->used) {
            n = edge->first;
        } else if (edge->second != nullptr && !edge->second->used) {
            n = edge->second;
        }
        if (n == nullptr) {
            return;
        }
        Take(group, n);
        RzUInt16 x = n->v[0];
        for (int k = 0; k < 3; ++k) {
            if (n->v[k] != edge->a && n->v[k] != edge->b) {
                x = n->v[k];
            }
        }
        const RzUInt16 y = strip[*length - 1];
        StripEdge *joining = nullptr;
        for (int k = 0; k < 3; ++k) {
            StripEdge *e = n->edge[k];
            if ((e->a == y && e->b == x) || (e->a == x && e->b == y)) {
                joining = e;
            }
        }
        if (joining != nullptr && Open(joining, n)) {
            strip[(*length)++] = x;
            edge = joining;
            continue;
        }
        StripEdge *other = nullptr;
        for (int k = 0; k < 3 && other == nullptr; ++k) {
            if (n->edge[k] != edge && n->edge[k] != joining) {
                other = n->edge[k];
            }
        }
        if (other != nullptr && Open(other, n) && (*length % 2) == 0) {
            strip[*length] = strip[*length - 2];
            strip[*length + 1] = x;
            *length += 2;
            edge = other;
            continue;
        }
        strip[(*length)++] = x;
        return;
    }
}

// Keeps a finished strip (newest first). 1 / 0 (0x80000013).
bool PushStrip(StripGroup *group, const RzUInt16 *indices, RzUInt32 length) {
    StripRecord *record = static_cast<StripRecord *>(RzEntryPoolAlloc(group->pool, kScratchHint));
    if (record == nullptr) {
        return false;
    }
    record->indices = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * length));
    if (record->indices == nullptr) {
        RzEntryPoolFree(group->pool, record);
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    std::memcpy(record->indices, indices, sizeof(RzUInt16) * length);
    record->length = length;
    record->joined = 0;
    record->next = group->strips;
    group->strips = record;
    return true;
}

StripTriangle *LowestBucketHead(StripGroup *group) {
    for (int d = 0; d < 4; ++d) {
        if (group->buckets[d] != nullptr) {
            return group->buckets[d];
        }
    }
    return nullptr;
}

// Makes strips until every triangle of the group is used. 1 / 0.
bool BuildStrips(StripGroup *group) {
    for (;;) {
        if (group->buckets[0] != nullptr) {
            StripTriangle *t = group->buckets[0];
            Take(group, t);
            if (!PushStrip(group, t->v, 3)) {
                return false;
            }
            continue;
        }
        StripTriangle *t = LowestBucketHead(group);
        if (t == nullptr) {
            return true;
        }
        bool open[3];
        for (int k = 0; k < 3; ++k) {
            open[k] = Open(t->edge[k], t);
        }
        int r = -1;
        static const int kTryOrder[3] = {1, 2, 0};
        for (int i = 0; i < 3 && r < 0; ++i) {
            const int c = kTryOrder[i];
            if (open[c] && open[(c + 1) % 3]) {
                r = c;
            }
        }
        if (r < 0) {
            r = open[0] ? 2 : open[2] ? 1 : open[1] ? 0 : 1;
        }
        RzUInt16 *fwd = group->forward;
        fwd[0] = t->v[r];
        fwd[1] = t->v[(r + 1) % 3];
        fwd[2] = t->v[(r + 2) % 3];
        group->forwardLength = 3;
        Take(group, t);
        Extend(group, fwd, &group->forwardLength, t->edge[(r + 1) % 3]);

        StripEdge *backEdge = t->edge[r];
        if (!Open(backEdge, t)) {
            if (!PushStrip(group, fwd, group->forwardLength)) {
                return false;
            }
            continue;
        }
        RzUInt16 *back = group->backward;
        back[0] = t->v[(r + 1) % 3];
        back[1] = t->v[r];
        group->backwardLength = 2;
        Extend(group, back, &group->backwardLength, backEdge);
        if (group->backwardLength % 2 == 1) {
            back[group->backwardLength] = back[group->backwardLength - 2];
            ++group->backwardLength;
        }
        // The backward strip reversed (without its first two indices, which
        // begin the forward strip), then the forward strip.
        const RzUInt32 length = group->backwardLength - 2 + group->forwardLength;
        RzUInt16 *joined = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * length));
        if (joined == nullptr) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            return false;
        }
        RzUInt32 n = 0;
        for (RzUInt32 i = group->backwardLength; i > 2; --i) {
            joined[n++] = back[i - 1];
        }
        std::memcpy(joined + n, fwd, sizeof(RzUInt16) * group->forwardLength);
        const bool pushed = PushStrip(group, joined, length);
        RzEngineFree(joined);
        if (!pushed) {
            return false;
        }
    }
}

// Stitches the group's strips into one, starting with the newest. The
// joined indices (the caller frees them) or null (0x80000013).
RzUInt16 *JoinStrips(StripGroup *group, RzUInt32 *joinedLength) {
    RzUInt32 capacity = 0;
    for (StripRecord *s = group->strips; s != nullptr; s = s->next) {
        capacity += s->length + 6;
    }
    RzUInt16 *joined = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * capacity));
    if (joined == nullptr) {
        return RzErrorNull<RzUInt16>(RZ_ERR_NO_MEMORY);
    }
    // Strips are marked as they are used; the list itself stays whole so
    // that every record is freed with the group.
    StripRecord *current = group->strips;
    current->joined = 1;
    std::memcpy(joined, current->indices, sizeof(RzUInt16) * current->length);
    RzUInt32 n = current->length;
    for (;;) {
        const RzUInt16 last = joined[n - 1];
        const RzUInt16 secondLast = joined[n - 2];
        StripRecord *head = nullptr;
        StripRecord *byLast = nullptr;
        StripRecord *bySecondLast = nullptr;
        for (StripRecord *s = group->strips; s != nullptr; s = s->next) {
            if (s->joined) {
                continue;
            }
            if (head == nullptr) {
                head = s;
            }
            if (byLast == nullptr && s->indices[0] == last) {
                byLast = s;
            }
            if (bySecondLast == nullptr && s->indices[0] == secondLast) {
                bySecondLast = s;
            }
        }
        if (head == nullptr) {
            break;
        }
        StripRecord *strip = byLast != nullptr ? byLast : bySecondLast != nullptr ? bySecondLast : head;
        strip->joined = 1;
        const RzUInt16 f = strip->indices[0];
        const bool even = n % 2 == 0;
        if (f == last) {
            if (!even) {
                joined[n++] = f;
            }
        } else if (f == secondLast) {
            joined[n++] = f;
            if (even) {
                joined[n++] = f;
            }
        } else {
            joined[n++] = last;
            joined[n++] = f;
            if (!even) {
                joined[n++] = f;
            }
        }
        std::memcpy(joined + n, strip->indices, sizeof(RzUInt16) * strip->length);
        n += strip->length;
    }
    *joinedLength = n;
    return joined;
}

void FreeGroup(StripGroup *group) {
    for (StripRecord *s = group->strips; s != nullptr;) {
        StripRecord *next = s->next;
        RzEngineFree(s->indices);
        RzEntryPoolFree(group->pool, s);
        s = next;
    }
    group->strips = nullptr;
    RzEngineFree(group->triangles);
    RzEngineFree(group->edges);
    RzEngineFree(group->hash);
    RzEngineFree(group->forward);
    RzEngineFree(group->backward);
    group->triangles = nullptr;
    group->edges = nullptr;
    group->hash = nullptr;
    group->forward = nullptr;
    group->backward = nullptr;
}

// Builds and joins the strips of one material's triangles (sorted[first ..
// first + count)). Degenerate triangles are dropped first: they have no
// third vertex off an edge to extend with, and draw nothing. The joined
// strip (null with length 0 when nothing is left) or null on failure.
bool StripGroupBuild(const RzMeshBuilder *builder, const SortedTriangle *sorted, RzInt32 first, RzInt32 count,
                     RzEntryPool *pool, RzUInt16 **joined, RzUInt32 *joinedLength) {
    *joined = nullptr;
    *joinedLength = 0;
    StripGroup group;
    std::memset(&group, 0, sizeof group);
    group.pool = pool;
    const std::size_t t = static_cast<std::size_t>(count);
    RzUInt32 hashSize = 16;
    while (hashSize < 6 * t) {
        hashSize <<= 1;
    }
    group.hashMask = hashSize - 1;
    group.triangles = static_cast<StripTriangle *>(Scratch(sizeof(StripTriangle) * t));
    group.edges = static_cast<StripEdge *>(Scratch(sizeof(StripEdge) * 3 * t));
    group.hash = static_cast<StripEdge **>(Scratch(sizeof(StripEdge *) * hashSize));
    group.forward = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * (2 * t + 2)));
    group.backward = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * (2 * t + 2)));
    if (group.triangles == nullptr || group.edges == nullptr || group.hash == nullptr || group.forward == nullptr ||
        group.backward == nullptr) {
        FreeGroup(&group);
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    std::memset(group.hash, 0, sizeof(StripEdge *) * hashSize);
    for (RzInt32 i = 0; i < count; ++i) {
        const RzMeshBuilderEntry &entry = builder->entries[sorted[first + i].position];
        const RzUInt16 *v = entry.vertex;
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
            continue;
        }
        StripTriangle *tri = &group.triangles[group.triangleCount++];
        std::memset(tri, 0, sizeof *tri);
        std::memcpy(tri->v, v, sizeof tri->v);
    }
    if (group.triangleCount == 0) {
        FreeGroup(&group);
        return true;
    }
    BuildAdjacency(&group);
    bool ok = BuildStrips(&group);
    if (ok) {
        *joined = JoinStrips(&group, joinedLength);
        ok = *joined != nullptr;
    }
    FreeGroup(&group);
    return ok;
}

}  // namespace strips

using namespace strips;

RzMeshSet *ReferenceBuildStrips(RzMeshBuilder *builder) {
    SortedTriangle *sorted = SortTriangles(builder);
    if (sorted == nullptr) {
        return nullptr;
    }
    const RzInt32 runs = CountRuns(builder, sorted);
    struct GroupStrip {
        RzSurfaceMaterial *material;
        RzUInt16 *indices;
        RzUInt32 length;
    };
    GroupStrip *groups = static_cast<GroupStrip *>(Scratch(sizeof(GroupStrip) * static_cast<std::size_t>(runs)));
    RzEntryPool *pool = nullptr;
    if (groups != nullptr) {
        pool = RzEntryPoolNew(sizeof(StripRecord), static_cast<RzUInt32>(builder->count / 10 + 5), 0, kScratchHint);
    }
    if (groups == nullptr || pool == nullptr) {
        RzEngineFree(groups);
        RzEngineFree(sorted);
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    bool ok = true;
    RzInt32 groupCount = 0;
    RzUInt32 total = 0;
    for (RzInt32 i = 0; i < builder->count && ok;) {
        RzInt32 end = i + 1;
        while (end < builder->count && MaterialOf(builder, sorted[end]) == MaterialOf(builder, sorted[i])) {
            ++end;
        }
        GroupStrip &group = groups[groupCount];
        group.material = MaterialOf(builder, sorted[i]);
        ok = StripGroupBuild(builder, sorted, i, end - i, pool, &group.indices, &group.length);
        if (ok && group.length > 0) {
            total += group.length;
            ++groupCount;
        }
        i = end;
    }
    RzEntryPoolDelete(pool);
    RzEngineFree(sorted);

    RzMeshSet *set = nullptr;
    if (ok) {
        const std::size_t bytes = sizeof(RzMeshSet) + sizeof(RzMaterialMesh) * static_cast<std::size_t>(groupCount) +
                                  sizeof(RzUInt16) * total;
        set = static_cast<RzMeshSet *>(RzMalloc(bytes, kMeshSetHint));
        if (set == nullptr) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        }
    }
    if (set != nullptr) {
        set->flags = RZ_MESHSET_TRISTRIP;
        set->meshCount = static_cast<RzUInt16>(groupCount);
        set->totalIndexCount = total;
        set->reserved = 0;
        RzMaterialMesh *meshes = RzMeshSetMeshes(set);
        RzUInt16 *next = reinterpret_cast<RzUInt16 *>(meshes + groupCount);
        for (RzInt32 g = 0; g < groupCount; ++g) {
            meshes[g].indices = next;
            meshes[g].indexCount = groups[g].length;
            meshes[g].material = groups[g].material;
            std::memcpy(next, groups[g].indices, sizeof(RzUInt16) * groups[g].length);
            next += groups[g].length;
        }
        set->serial = 0;
    }
    for (RzInt32 g = 0; g < groupCount; ++g) {
        RzEngineFree(groups[g].indices);
    }
    RzEngineFree(groups);
    return set;
}

}  // namespace meshref

// The mesh-set builders: triangle order, per-material lists spread so that
// neighbouring triangles share no vertex, and per-material tri-strips built
// from edge adjacency and stitched into one strip per material.
#include "bameshop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "badevice.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "bamesh.h"
#include "batextur.h"
#include "bawldpriv.h"
#include "rzwldids.h"

static const RzMemoryHint kMeshSetHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_MESH_MODULE);
static const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_MESH_MODULE);

static void *Scratch(std::size_t bytes) { return RzMalloc(bytes > 0 ? bytes : 1, kScratchHint); }

// ---------------------------------------------------------------------------
// Triangle order
//
// The sort key: whether the material blends (those that do go last), then
// the raster's rank, the pipeline's, the texture's and the material's
// index. A material may stand at several indices of its
// owner's array, so the order compares a total key: the material's lowest
// index stands for all of its indices, then the material itself (first seen
// first) and the triangle's position keep equal keys apart. Triangles of one
// material end up together and in their original order.
//
// Triangles with the same material and ranks share a class; the few classes
// are sorted by the key and the triangles then placed by a counting sort of
// their classes, which keeps each class in its original order.

struct TriangleClass {
    RzSurfaceMaterial *material;
    RzUInt32 blend;
    RzUInt16 rasterRank;
    RzUInt16 pipelineRank;
    RzUInt16 textureRank;
    RzUInt16 lowestIndex;
    RzInt32 materialRank;  // first-seen order of the material
    RzInt32 order;         // first-seen order of the class
    RzInt32 head;          // the material's first class, which keeps its lowest index
    RzInt32 firstTriangle; // the first triangle of the class
};

static bool ClassBefore(const TriangleClass *a, const TriangleClass *b) {
    if (a->blend != b->blend) return a->blend < b->blend;
    if (a->rasterRank != b->rasterRank) return a->rasterRank < b->rasterRank;
    if (a->pipelineRank != b->pipelineRank) return a->pipelineRank < b->pipelineRank;
    if (a->textureRank != b->textureRank) return a->textureRank < b->textureRank;
    if (a->lowestIndex != b->lowestIndex) return a->lowestIndex < b->lowestIndex;
    if (a->materialRank != b->materialRank) return a->materialRank < b->materialRank;
    // Two classes of one material (callers that give one material different
    // ranks) differ in a rank above; the first seen goes first otherwise.
    return a->order < b->order;
}

static RzUInt32 PointerHash(const void *p) {
    const std::uintptr_t u = reinterpret_cast<std::uintptr_t>(p);
    return static_cast<RzUInt32>((u >> 4) ^ (u >> 20)) * 0x9E3779B1u;
}

static bool SameClass(const TriangleClass &c, const RzMeshBuilderEntry &e) {
    return c.material == e.material && c.rasterRank == e.rasterRank && c.pipelineRank == e.pipelineRank &&
           c.textureRank == e.textureRank;
}

// Where each triangle goes, for a caller that places the triangles itself:
// triangle i goes to position first[classOf[i]] + rankOf[i]. The arrays lie
// in the block SortTriangles returns.
struct TrianglePlaces {
    const RzInt32 *classOf;
    const RzInt32 *rankOf;
    const RzInt32 *first;
};

// The positions of the builder's triangles in sorted order, followed by
// where each run of one material starts (runCount + 1 entries, the last
// the triangle count), or null (0x80000013). With `places`, the sorted
// positions are left out but for the first position of each run, which
// names a triangle of the run's material, and `places` says where each
// triangle goes.
static RzInt32 *SortTriangles(const RzMeshBuilder *builder, RzInt32 *runCount, TrianglePlaces *places = nullptr) {
    const RzInt32 n = builder->count;
    const std::size_t count = static_cast<std::size_t>(n);
    // The hash tables can hold 2n entries (so that they are never more than
    // half full); only the part in use is cleared, grown as classes come.
    RzUInt32 capacity = 16;
    while (capacity < 2 * count) {
        capacity <<= 1;
    }
    // One block: the result (sorted positions and run starts), then the
    // working memory (each triangle's class and the class sizes, the
    // classes, the hash tables of classes and of materials, the class order,
    // each triangle's rank in its class).
    const std::size_t resultBytes = (sizeof(RzInt32) * (2 * count + 1) + 7) & ~static_cast<std::size_t>(7);
    const std::size_t bytes = resultBytes + sizeof(RzInt32) * count * 2 + sizeof(TriangleClass) * count +
                              sizeof(RzInt32) * capacity * 2 + sizeof(TriangleClass *) * count +
                              sizeof(RzInt32) * count;
    RzInt32 *sorted = static_cast<RzInt32 *>(Scratch(bytes));
    if (sorted == nullptr) {
        return RzErrorNull<RzInt32>(RZ_ERR_NO_MEMORY);
    }
    RzUInt8 *block = reinterpret_cast<RzUInt8 *>(sorted) + resultBytes;
    RzInt32 *classOf = reinterpret_cast<RzInt32 *>(block);
    TriangleClass *classes = reinterpret_cast<TriangleClass *>(block + sizeof(RzInt32) * count * 2);
    RzInt32 *classTable = reinterpret_cast<RzInt32 *>(classes + count);
    RzInt32 *materialTable = classTable + capacity;
    TriangleClass **order = reinterpret_cast<TriangleClass **>(materialTable + capacity);
    RzInt32 *rankOf = reinterpret_cast<RzInt32 *>(order + count);
    RzUInt32 active = capacity < 64 ? capacity : 64;
    RzUInt32 mask = active - 1;
    std::memset(classTable, 0xFF, sizeof(RzInt32) * active);
    std::memset(materialTable, 0xFF, sizeof(RzInt32) * active);
    auto classSlot = [&](const RzSurfaceMaterial *material, RzUInt32 raster, RzUInt32 pipeline, RzUInt32 texture) {
        return (PointerHash(material) ^ (raster * 0x85EBCA77u) ^ (pipeline * 0xC2B2AE3Du) ^ (texture * 0x27D4EB2Fu)) &
               mask;
    };

    // Classes in first-seen order; a material's lowest index and rank are
    // kept on the first class of the material (materialTable names it).
    RzInt32 classCount = 0;
    RzInt32 materialCount = 0;
    // The classes of the last two triangles are tried before the hash
    // tables: materials come in runs, or alternate as on a checkered floor.
    RzInt32 last = -1;
    RzInt32 before = -1;
    RzInt32 *sizes = classOf + count;  // each class's triangles, counted as they come
    for (RzInt32 i = 0; i < n; ++i) {
        const RzMeshBuilderEntry &entry = builder->entries[i];
        RzInt32 c = last;
        const bool lastClass = c >= 0 && SameClass(classes[c], entry);
        if (!lastClass && before >= 0 && SameClass(classes[before], entry)) {
            c = before;
            before = last;
            last = c;
        } else if (!lastClass) {
            if (2 * static_cast<RzUInt32>(classCount + 1) > active) {
                // Double the part in use and place every class again.
                active *= 2;
                mask = active - 1;
                std::memset(classTable, 0xFF, sizeof(RzInt32) * active);
                std::memset(materialTable, 0xFF, sizeof(RzInt32) * active);
                for (RzInt32 k = 0; k < classCount; ++k) {
                    const TriangleClass &known = classes[k];
                    RzUInt32 h = classSlot(known.material, known.rasterRank, known.pipelineRank, known.textureRank);
                    while (classTable[h] >= 0) {
                        h = (h + 1) & mask;
                    }
                    classTable[h] = k;
                    if (known.head == k) {
                        RzUInt32 m = PointerHash(known.material) & mask;
                        while (materialTable[m] >= 0) {
                            m = (m + 1) & mask;
                        }
                        materialTable[m] = k;
                    }
                }
            }
            RzUInt32 h = classSlot(entry.material, entry.rasterRank, entry.pipelineRank, entry.textureRank);
            while (classTable[h] >= 0 && !SameClass(classes[classTable[h]], entry)) {
                h = (h + 1) & mask;
            }
            if (classTable[h] < 0) {
                RzUInt32 m = PointerHash(entry.material) & mask;
                while (materialTable[m] >= 0 && classes[materialTable[m]].material != entry.material) {
                    m = (m + 1) & mask;
                }
                TriangleClass &k = classes[classCount];
                k.material = entry.material;
                k.blend = entry.material != nullptr && RzSurfaceMaterialNeedsBlend(entry.material) ? 1u : 0u;
                k.rasterRank = entry.rasterRank;
                k.pipelineRank = entry.pipelineRank;
                k.textureRank = entry.textureRank;
                k.order = classCount;
                if (materialTable[m] < 0) {
                    materialTable[m] = classCount;
                    k.materialRank = materialCount++;
                    k.lowestIndex = entry.materialIndex;
                } else {
                    k.materialRank = classes[materialTable[m]].materialRank;
                    k.lowestIndex = 0xFFFF;
                }
                k.head = materialTable[m];
                k.firstTriangle = i;
                sizes[classCount] = 0;
                classTable[h] = classCount++;
            }
            c = classTable[h];
            before = last;
            last = c;
        }
        classOf[i] = c;
        rankOf[i] = sizes[c]++;
        TriangleClass &head = classes[classes[c].head];
        if (entry.materialIndex < head.lowestIndex) {
            head.lowestIndex = entry.materialIndex;
        }
    }
    // Every class takes the lowest index of its material.
    for (RzInt32 c = 0; c < classCount; ++c) {
        classes[c].lowestIndex = classes[classes[c].head].lowestIndex;
        order[c] = &classes[c];
    }
    std::sort(order, order + classCount, ClassBefore);

    // Counting sort: each class's first position from the class sizes (kept
    // in the same array, by first-seen order), then each triangle placed at
    // its class's first position plus its rank in the class.
    // Runs: consecutive classes of one material.
    RzInt32 *runStart = sorted + count;
    RzInt32 runs = 0;
    RzInt32 next = 0;
    for (RzInt32 k = 0; k < classCount; ++k) {
        if (k == 0 || order[k]->material != order[k - 1]->material) {
            if (places != nullptr) {
                sorted[next] = order[k]->firstTriangle;
            }
            runStart[runs++] = next;
        }
        const RzInt32 size = sizes[order[k]->order];
        sizes[order[k]->order] = next;
        next += size;
    }
    runStart[runs] = n;
    *runCount = runs;
    if (places != nullptr) {
        places->classOf = classOf;
        places->rankOf = rankOf;
        places->first = sizes;
        return sorted;
    }
    for (RzInt32 i = 0; i < n; ++i) {
        sorted[sizes[classOf[i]] + rankOf[i]] = i;
    }
    return sorted;
}

static RzSurfaceMaterial *MaterialOf(const RzMeshBuilder *builder, RzInt32 position) {
    return builder->entries[position].material;
}

// ---------------------------------------------------------------------------
// Lists

// A triangle goes to the first pass in which none of its vertices is marked
// by an earlier triangle: each vertex keeps a mask of the passes that marked
// it, so one walk over the triangles finds every triangle's pass among 64.
// Triangles that need a later pass are walked again for the next 64, apart
// from the others (passes never share marks). The output is the triangles by
// pass, each pass in the original order.

namespace {

// Working memory of spreading, one block for every mesh of a set: a pass
// mask per vertex (all zero between meshes), the triangles still waiting,
// a copy of the mesh's indices and each waiting triangle's pass.
struct SpreadScratch {
    RzUInt64 *marks;
    RzUInt32 *waiting;
    RzUInt32 *rank;  // each waiting triangle's place among those of its pass
    RzUInt16 *copy;
    RzUInt8 *pass;
};

// Room for meshes of up to `triangles` triangles on vertices below
// `vertices`. Null (0x80000013) when it cannot be allocated; free with
// RzEngineFree(scratch->marks).
bool SpreadScratchMake(SpreadScratch *scratch, std::size_t vertices, RzUInt32 triangles) {
    const std::size_t t = triangles;
    RzUInt8 *block = static_cast<RzUInt8 *>(Scratch(8 * vertices + 8 * t + 6 * t + t));
    if (block == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    std::memset(block, 0, 8 * vertices);
    scratch->marks = reinterpret_cast<RzUInt64 *>(block);
    scratch->waiting = reinterpret_cast<RzUInt32 *>(block + 8 * vertices);
    scratch->rank = reinterpret_cast<RzUInt32 *>(block + 8 * vertices + 4 * t);
    scratch->copy = reinterpret_cast<RzUInt16 *>(block + 8 * vertices + 8 * t);
    scratch->pass = block + 8 * vertices + 14 * t;
    return true;
}

void SpreadWith(const SpreadScratch &scratch, RzUInt16 *indices, RzUInt32 triangleCount) {
    RzUInt64 *marks = scratch.marks;
    RzUInt32 *waiting = scratch.waiting;
    RzUInt32 *rank = scratch.rank;
    RzUInt16 *copy = scratch.copy;
    RzUInt8 *pass = scratch.pass;
    std::memcpy(copy, indices, sizeof(RzUInt16) * 3 * triangleCount);
    // The first walk takes every triangle in order without the list of
    // those waiting, which it then fills with the triangles left for later
    // walks.
    bool first = true;
    RzUInt32 waitingCount = triangleCount;
    RzUInt32 written = 0;
    while (waitingCount > 0) {
        RzUInt32 counts[64] = {};
        RzUInt32 passes = 0;  // one more than the highest pass of this walk
        for (RzUInt32 w = 0; w < waitingCount; ++w) {
            const RzUInt16 *t = &copy[3 * (first ? w : waiting[w])];
            const RzUInt64 taken = marks[t[0]] | marks[t[1]] | marks[t[2]];
            if (taken == ~0ull) {
                pass[w] = 64;  // a later walk
                continue;
            }
            const RzUInt64 bit = ~taken & (taken + 1);  // the lowest pass free at all three vertices
            marks[t[0]] |= bit;
            marks[t[1]] |= bit;
            marks[t[2]] |= bit;
            const RzUInt8 p = static_cast<RzUInt8>(__builtin_ctzll(bit));
            pass[w] = p;
            rank[w] = counts[p]++;
            passes = p + 1u > passes ? p + 1u : passes;
        }
        // Where each pass starts in the output; a triangle's place is its
        // pass's start and its rank there, so the placing walk below
        // carries no count from one triangle to the next.
        RzUInt32 start[64];
        RzUInt32 next = written;
        for (RzUInt32 p = 0; p < passes; ++p) {
            start[p] = next;
            next += counts[p];
        }
        RzUInt32 kept = 0;
        for (RzUInt32 w = 0; w < waitingCount; ++w) {
            const RzUInt32 triangle = first ? w : waiting[w];
            const RzUInt16 *t = &copy[3 * triangle];
            marks[t[0]] = marks[t[1]] = marks[t[2]] = 0;
            if (pass[w] == 64) {
                waiting[kept++] = triangle;
                continue;
            }
            std::memcpy(&indices[3 * (start[pass[w]] + rank[w])], t, sizeof(RzUInt16) * 3);
        }
        written = next;
        waitingCount = kept;
        first = false;
    }
}

std::size_t HighestIndex(const RzUInt16 *indices, std::size_t n) {
    RzUInt32 highest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        highest = indices[i] > highest ? indices[i] : highest;
    }
    return highest;
}

}  // namespace

RzBool RzMeshListSpread(RzUInt16 *indices, RzUInt32 triangleCount) {
    if (triangleCount == 0) {
        return RZ_TRUE;
    }
    SpreadScratch scratch;
    if (!SpreadScratchMake(&scratch, HighestIndex(indices, 3 * static_cast<std::size_t>(triangleCount)) + 1,
                           triangleCount)) {
        return RZ_FALSE;
    }
    SpreadWith(scratch, indices, triangleCount);
    RzEngineFree(scratch.marks);
    return RZ_TRUE;
}

namespace {

// A list set of `runs` meshes and `triangles` triangles, its meshes to be
// filled by the caller; null (0x80000013).
RzMeshSet *ListSetNew(RzInt32 runs, RzUInt32 triangles) {
    const RzUInt32 total = 3u * triangles;
    const std::size_t bytes =
        sizeof(RzMeshSet) + sizeof(RzMaterialMesh) * static_cast<std::size_t>(runs) + sizeof(RzUInt16) * total;
    RzMeshSet *set = static_cast<RzMeshSet *>(RzMalloc(bytes, kMeshSetHint));
    if (set == nullptr) {
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    set->flags = RZ_MESHSET_TRILIST;
    set->meshCount = static_cast<RzUInt16>(runs);
    set->serial = 0;
    set->totalIndexCount = total;
    set->reserved = 0;
    return set;
}

// Spreads every mesh of a list set whose indices are below `vertices`, in
// one working block, and gives the set its serial. The set, or null (the
// set freed, 0x80000013).
RzMeshSet *ListSetSpread(RzMeshSet *set, std::size_t vertices) {
    RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    RzUInt32 largest = 0;
    for (RzUInt16 m = 0; m < set->meshCount; ++m) {
        largest = meshes[m].indexCount / 3 > largest ? meshes[m].indexCount / 3 : largest;
    }
    SpreadScratch scratch;
    if (!SpreadScratchMake(&scratch, vertices, largest)) {
        RzEngineFree(set);
        return nullptr;
    }
    for (RzUInt16 m = 0; m < set->meshCount; ++m) {
        SpreadWith(scratch, meshes[m].indices, meshes[m].indexCount / 3);
    }
    RzEngineFree(scratch.marks);
    set->serial = RzMeshModuleNextSerial();
    return set;
}

}  // namespace

RzMeshSet *RzMeshSetBuildList(RzMeshBuilder *builder) {
    RzInt32 runs = 0;
    TrianglePlaces places;
    RzInt32 *sorted = SortTriangles(builder, &runs, &places);
    if (sorted == nullptr) {
        return nullptr;
    }
    const RzInt32 *runStart = sorted + builder->count;
    RzMeshSet *set = ListSetNew(runs, static_cast<RzUInt32>(builder->count));
    if (set == nullptr) {
        RzEngineFree(sorted);
        return nullptr;
    }
    RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    RzUInt16 *indices = reinterpret_cast<RzUInt16 *>(meshes + runs);
    for (RzInt32 r = 0; r < runs; ++r) {
        meshes[r].indices = indices + 3 * static_cast<std::size_t>(runStart[r]);
        meshes[r].indexCount = 3u * static_cast<RzUInt32>(runStart[r + 1] - runStart[r]);
        meshes[r].material = MaterialOf(builder, sorted[runStart[r]]);
    }
    // Each triangle's corners straight to their sorted place, in one walk
    // over the triangles in their own order.
    RzUInt32 highest = 0;
    for (RzInt32 i = 0; i < builder->count; ++i) {
        const RzMeshBuilderEntry &entry = builder->entries[i];
        RzUInt16 *out = indices + 3 * static_cast<std::size_t>(places.first[places.classOf[i]] + places.rankOf[i]);
        for (int k = 0; k < 3; ++k) {
            highest = entry.vertex[k] > highest ? entry.vertex[k] : highest;
            out[k] = entry.vertex[k];
        }
    }
    RzEngineFree(sorted);
    return ListSetSpread(set, static_cast<std::size_t>(highest) + 1);
}

// ---------------------------------------------------------------------------
// Tri-strips
//
// Two triangles are neighbours when one walks an edge (a, b) and the other
// walks it back (b, a); an edge joins at most two triangles. Strips grow from
// the triangle with the fewest free neighbours, forwards and backwards, and
// the strips of one material are stitched into one with repeated indices.

namespace {

struct StripTriangle;

struct StripEdge {
    RzUInt16 a;
    RzUInt16 b;
    RzUInt32 sameNext;  // the next older unpaired record of (a, b), plus one; 0 for none
    StripTriangle *first;
    StripTriangle *second;
};

struct StripTriangle {
    RzUInt16 v[3];
    StripEdge *edge[3];  // e0 = (v0, v1), e1 = (v1, v2), e2 = (v2, v0)
    StripTriangle *bucketNext;
    StripTriangle *bucketPrev;
    RzUInt8 degree;
    RzUInt8 used;
};

// A finished strip, in the order made; its indices lie in the group's store.
struct StripRecord {
    RzUInt16 *indices;
    RzUInt32 length;
};

struct StripGroup {
    RzUInt32 triangleCount;
    StripTriangle *triangles;
    StripEdge *edges;
    RzUInt32 edgeCount;
    RzUInt64 *hash;  // the edge table (EdgeSlot)
    RzUInt32 hashMask;
    RzUInt64 *filter;  // the shared-edge filter (BuildAdjacency)
    RzUInt32 filterBits;
    RzUInt32 *edgeBits;  // each edge's bit in the filter
    StripTriangle *buckets[4];
    RzUInt16 *forward;
    RzUInt16 *backward;
    RzUInt32 forwardLength;
    RzUInt32 backwardLength;
    StripRecord *records;  // room for one strip per triangle
    RzUInt32 recordCount;
    RzUInt16 *store;  // every strip's indices, 4 per triangle at most
    RzUInt32 storeUsed;
    RzUInt32 *byFirst;  // the joiner's order of the strips by first index
    RzUInt16 *ends;     // the joiner's first, second-to-last and last index per strip
    RzUInt8 *taken;     // the joiner's mark per strip
};

// Working memory of strip building, one block for every group of a set,
// sized for the largest: triangles, edges, the edge hash, the shared-edge
// filter, the forward and
// backward strips, the strip records, their indices and the joiner's
// arrays.
struct StripScratch {
    RzUInt8 *block;
    StripTriangle *triangles;
    StripEdge *edges;
    RzUInt64 *hash;
    RzUInt64 *filter;
    RzUInt32 *edgeBits;
    StripRecord *records;
    RzUInt32 *byFirst;
    RzUInt16 *forward;
    RzUInt16 *backward;
    RzUInt16 *store;
    RzUInt16 *ends;
    RzUInt8 *taken;
};

// The edge table's room for a group of t triangles, twice its 3t edges at
// most: a power of two of at least 6t.
RzUInt32 HashSize(std::size_t t) {
    RzUInt32 hashSize = 16;
    while (hashSize < 6 * t) {
        hashSize <<= 1;
    }
    return hashSize;
}

// The shared-edge filter's bits for a group of t triangles: a power of two
// of at least 32t, so that fewer than one edge in ten of a group's 3t
// meets another edge's bit by chance.
RzUInt32 FilterBits(std::size_t t) {
    RzUInt32 bits = 64;
    while (bits < 32 * t) {
        bits <<= 1;
    }
    return bits;
}

// Room for groups of up to `t` triangles. False (0x80000013) when it cannot be
// allocated; free with RzEngineFree(scratch->block).
bool StripScratchMake(StripScratch *scratch, std::size_t t) {
    const std::size_t triangles = sizeof(StripTriangle) * t;
    const std::size_t edges = sizeof(StripEdge) * 3 * t;
    const std::size_t hash = sizeof(RzUInt64) * HashSize(t);
    const std::size_t filter = 2 * (FilterBits(t) / 8);
    const std::size_t edgeBits = sizeof(RzUInt32) * ((3 * t + 1) & ~static_cast<std::size_t>(1));
    const std::size_t records = sizeof(StripRecord) * t;
    const std::size_t byFirst = sizeof(RzUInt32) * t;
    const std::size_t strip = sizeof(RzUInt16) * (2 * t + 2);
    const std::size_t store = sizeof(RzUInt16) * 4 * t;
    // Every piece before byFirst is a multiple of the pointer size, byFirst
    // of 4 bytes, the rest of 2 bytes but the marks last.
    const std::size_t ends = sizeof(RzUInt16) * 3 * t;
    scratch->block =
        static_cast<RzUInt8 *>(
        Scratch(triangles + edges + hash + filter + edgeBits + records + byFirst + 2 * strip + store + ends + t));
    if (scratch->block == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return false;
    }
    RzUInt8 *next = scratch->block;
    scratch->triangles = reinterpret_cast<StripTriangle *>(next);
    next += triangles;
    scratch->edges = reinterpret_cast<StripEdge *>(next);
    next += edges;
    scratch->hash = reinterpret_cast<RzUInt64 *>(next);
    next += hash;
    scratch->filter = reinterpret_cast<RzUInt64 *>(next);
    next += filter;
    scratch->edgeBits = reinterpret_cast<RzUInt32 *>(next);
    next += edgeBits;
    scratch->records = reinterpret_cast<StripRecord *>(next);
    next += records;
    scratch->byFirst = reinterpret_cast<RzUInt32 *>(next);
    next += byFirst;
    scratch->forward = reinterpret_cast<RzUInt16 *>(next);
    next += strip;
    scratch->backward = reinterpret_cast<RzUInt16 *>(next);
    next += strip;
    scratch->store = reinterpret_cast<RzUInt16 *>(next);
    next += store;
    scratch->ends = reinterpret_cast<RzUInt16 *>(next);
    next += ends;
    scratch->taken = next;
    return true;
}

// The edge table holds each directed edge (a, b) once, however many records
// it has: a slot is the key a << 16 | b in its high word and, in its low
// word, the newest record of the key that has no second triangle yet, plus
// one (0 when every record of the key is paired). The key's other unpaired
// records follow from there through sameNext, newest first: pairing always
// takes the newest, so they form a stack. Empty slots are 0 (no key is 0:
// degenerate triangles never get here). Slots are found by linear probing
// from a multiplicative hash; the table has at least twice as many slots as
// a group has edges.
RzUInt32 EdgeHome(const StripGroup *group, RzUInt32 key) {
    return static_cast<RzUInt32>((static_cast<RzUInt64>(key) * 0x9E3779B97F4A7C15ull) >> 32) & group->hashMask;
}

RzUInt64 *EdgeSlot(const StripGroup *group, RzUInt32 key) {
    RzUInt32 h = EdgeHome(group, key);
    while (group->hash[h] != 0 && static_cast<RzUInt32>(group->hash[h] >> 32) != key) {
        h = (h + 1) & group->hashMask;
    }
    return &group->hash[h];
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

// A new record of the edge (a, b) of t, which no other triangle has yet.
StripEdge *NewEdge(StripGroup *group, StripTriangle *t, RzUInt16 a, RzUInt16 b) {
    StripEdge *edge = &group->edges[group->edgeCount++];
    edge->a = a;
    edge->b = b;
    edge->first = t;
    edge->second = nullptr;
    edge->sameNext = 0;
    return edge;
}

// Finds the record of the opposite edge (b, a) that has no second triangle
// yet, or makes a new record (a, b).
StripEdge *JoinEdge(StripGroup *group, StripTriangle *t, RzUInt16 a, RzUInt16 b) {
    RzUInt64 *back = EdgeSlot(group, static_cast<RzUInt32>(b) << 16 | a);
    const RzUInt32 newest = static_cast<RzUInt32>(*back);
    if (newest != 0) {
        StripEdge *edge = &group->edges[newest - 1];
        *back = (*back & 0xFFFFFFFF00000000ull) | edge->sameNext;
        edge->second = t;
        ++edge->first->degree;
        ++t->degree;
        return edge;
    }
    const RzUInt32 key = static_cast<RzUInt32>(a) << 16 | b;
    RzUInt64 *own = EdgeSlot(group, key);
    StripEdge *edge = &group->edges[group->edgeCount++];
    edge->a = a;
    edge->b = b;
    edge->first = t;
    edge->second = nullptr;
    edge->sameNext = static_cast<RzUInt32>(*own);
    *own = static_cast<RzUInt64>(key) << 32 | group->edgeCount;
    return edge;
}

// The table's slots are spread at random over a table that outgrows the
// first-level cache in large groups: there the slots that a triangle a few
// places on will look at are asked for ahead, so that they are near when it
// comes. Small tables stay in the cache and skip it.
const RzUInt32 kEdgePrefetchAhead = 8;
const RzUInt32 kEdgePrefetchSlots = 4096;

// Whether the group's first triangles share edges with the ones before
// them, as the triangles of most meshes do: then the filter below would
// find few lone edges, and every edge goes through the table at once.
// Either way gives the same records; this only picks the quicker.
bool LooksConnected(const StripGroup *group) {
    const RzUInt32 n = group->triangleCount < 32 ? group->triangleCount : 32;
    for (RzUInt32 i = 1; i < n; ++i) {
        const RzUInt16 *p = group->triangles[i - 1].v;
        const RzUInt16 *q = group->triangles[i].v;
        int common = 0;
        for (int j = 0; j < 3; ++j) {
            common += (q[j] == p[0]) + (q[j] == p[1]) + (q[j] == p[2]);
        }
        if (common >= 2) {
            return true;
        }
    }
    return false;
}

// Sizes the group's edge table to the smallest power of two from 16 up that
// holds `room` slots and empties it. Returns how far ahead of the triangle
// being joined the table's slots are fetched: past the group's end (never)
// when the table is small enough to stay in the cache.
RzUInt32 ResetEdgeTable(StripGroup *group, RzUInt32 room) {
    RzUInt32 tableSize = 16;
    while (tableSize < room) {
        tableSize <<= 1;
    }
    group->hashMask = tableSize - 1;
    std::memset(group->hash, 0, sizeof(RzUInt64) * tableSize);
    return tableSize > kEdgePrefetchSlots ? kEdgePrefetchAhead : group->triangleCount;
}

// Asks for the table slots of triangle `i`'s edges, both ways round, ahead
// of their use; nothing past the group's end.
void PrefetchEdgeSlots(const StripGroup *group, RzUInt32 i) {
    if (i >= group->triangleCount) {
        return;
    }
    const RzUInt16 *v = group->triangles[i].v;
    for (int k = 0; k < 3; ++k) {
        const RzUInt32 a = v[k], b = v[(k + 1) % 3];
        __builtin_prefetch(&group->hash[EdgeHome(group, b << 16 | a)]);
        __builtin_prefetch(&group->hash[EdgeHome(group, a << 16 | b)]);
    }
}

// Every edge of the group through a table of twice its edges.
void JoinAllEdges(StripGroup *group) {
    const RzUInt32 ahead = ResetEdgeTable(group, 6 * group->triangleCount);
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        StripTriangle *t = &group->triangles[i];
        PrefetchEdgeSlots(group, i + ahead);
        for (int k = 0; k < 3; ++k) {
            t->edge[k] = JoinEdge(group, t, t->v[k], t->v[(k + 1) % 3]);
        }
    }
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        BucketPush(group, &group->triangles[i]);
    }
}

// The bit of the edge {a, b}, either way round, in the shared-edge filter.
RzUInt32 FilterBit(const StripGroup *group, RzUInt32 a, RzUInt32 b) {
    const RzUInt32 key = a < b ? a << 16 | b : b << 16 | a;
    return static_cast<RzUInt32>((static_cast<RzUInt64>(key) * 0x9E3779B97F4A7C15ull) >> 32) &
           (group->filterBits - 1);
}

// Edges are joined through the edge table at once when the group looks
// connected; else only those that another edge of the group may share. A first walk sets each edge's bit in the
// filter, either way round, and marks the bits set twice: an edge whose bit
// is set once has no other edge on the same two vertices, can meet no
// partner and never needs to be found, so it gets its record without the
// table. Its record and its triangle's degree are what the table would have
// given it (records are found through their triangles, so their order does
// not matter). The table is sized for the edges that go through it (at most
// twice the edges that met a set bit) and cleared only that far. When no two
// triangles turn out to share an edge, the lone edges get no records either:
// nothing will look at them. True when some triangles share an edge.
bool BuildAdjacency(StripGroup *group) {
    if (LooksConnected(group)) {
        JoinAllEdges(group);
        return true;
    }
    const RzUInt32 words = group->filterBits / 64;
    RzUInt64 *seen = group->filter;
    RzUInt64 *twice = group->filter + words;
    std::memset(group->filter, 0, sizeof(RzUInt64) * 2 * words);
    RzUInt32 repeats = 0;
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        const RzUInt16 *v = group->triangles[i].v;
        for (int k = 0; k < 3; ++k) {
            const RzUInt32 f = FilterBit(group, v[k], v[(k + 1) % 3]);
            group->edgeBits[3 * i + k] = f;
            const RzUInt64 bit = 1ull << (f & 63);
            const RzUInt64 was = seen[f >> 6] & bit;
            repeats += was != 0 ? 1u : 0u;
            twice[f >> 6] |= was;
            seen[f >> 6] |= bit;
        }
    }
    // Twice as many slots as edges go through the table: they are no more
    // than twice the repeats, nor than all the group's edges.
    const RzUInt32 room = 4 * repeats < 6 * group->triangleCount ? 4 * repeats : 6 * group->triangleCount;
    const RzUInt32 ahead = ResetEdgeTable(group, room);
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        StripTriangle *t = &group->triangles[i];
        PrefetchEdgeSlots(group, i + ahead);
        for (int k = 0; k < 3; ++k) {
            const RzUInt32 f = group->edgeBits[3 * i + k];
            if ((twice[f >> 6] >> (f & 63)) & 1) {
                t->edge[k] = JoinEdge(group, t, t->v[k], t->v[(k + 1) % 3]);
            }
        }
    }
    bool shared = false;
    for (RzUInt32 i = 0; i < group->triangleCount && !shared; ++i) {
        shared = group->triangles[i].degree > 0;
    }
    if (!shared) {
        return false;
    }
    for (RzUInt32 i = 0; i < group->triangleCount; ++i) {
        StripTriangle *t = &group->triangles[i];
        for (int k = 0; k < 3; ++k) {
            if (t->edge[k] == nullptr) {
                t->edge[k] = NewEdge(group, t, t->v[k], t->v[(k + 1) % 3]);
            }
        }
        BucketPush(group, t);
    }
    return true;
}

// The strips of a group whose triangles share no edge, as BuildStrips would
// make them: it takes the lone triangles from the head of the lowest bucket,
// where the last triangle pushed stands, so the strips are the triangles as
// they are, the last one made first.
void LoneTriangleStrips(StripGroup *group) {
    const RzUInt32 n = group->triangleCount;
    for (RzUInt32 r = 0; r < n; ++r) {
        StripRecord &record = group->records[r];
        record.indices = group->triangles[n - 1 - r].v;
        record.length = 3;
    }
    group->recordCount = n;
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

// A new strip of `length` indices, to be filled by the caller.
RzUInt16 *NewStrip(StripGroup *group, RzUInt32 length) {
    StripRecord *record = &group->records[group->recordCount++];
    record->indices = group->store + group->storeUsed;
    group->storeUsed += length;
    record->length = length;
    return record->indices;
}

// Keeps a finished strip.
void PushStrip(StripGroup *group, const RzUInt16 *indices, RzUInt32 length) {
    std::memcpy(NewStrip(group, length), indices, sizeof(RzUInt16) * length);
}

StripTriangle *LowestBucketHead(StripGroup *group) {
    for (int d = 0; d < 4; ++d) {
        if (group->buckets[d] != nullptr) {
            return group->buckets[d];
        }
    }
    return nullptr;
}

// Makes strips until every triangle of the group is used.
void BuildStrips(StripGroup *group) {
    for (;;) {
        if (group->buckets[0] != nullptr) {
            StripTriangle *t = group->buckets[0];
            Take(group, t);
            PushStrip(group, t->v, 3);
            continue;
        }
        StripTriangle *t = LowestBucketHead(group);
        if (t == nullptr) {
            return;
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
            PushStrip(group, fwd, group->forwardLength);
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
        RzUInt16 *joined = NewStrip(group, length);
        RzUInt32 n = 0;
        for (RzUInt32 i = group->backwardLength; i > 2; --i) {
            joined[n++] = back[i - 1];
        }
        std::memcpy(joined + n, fwd, sizeof(RzUInt16) * group->forwardLength);
    }
}

// The first strip not yet joined in a bucket of strips with one first index
// (in list order), moving the bucket's cursor past joined strips for good;
// kNoStrip when every strip of the bucket is joined.
const RzUInt32 kNoStrip = 0xFFFFFFFFu;

RzUInt32 FirstUnjoined(const RzUInt32 *byFirst, const RzUInt8 *taken, RzUInt32 *cursor, RzUInt32 end) {
    while (*cursor < end && taken[byFirst[*cursor]]) {
        ++*cursor;
    }
    return *cursor < end ? byFirst[*cursor] : kNoStrip;
}

// Stitches the group's strips into one, starting with the newest: each next
// strip is the first remaining one (in list order) that begins with the last
// index, else with the second-to-last, else the first remaining. Strips are
// bucketed by their first index, so each is passed over at most once. The
// list order is newest first, so strip i of the list is the record made
// i-th from the end; the joiner keeps list positions and a byte per strip
// that says it is joined, in small arrays of their own. The joined indices
// (the caller frees them) or null (0x80000013).
RzUInt16 *JoinStrips(StripGroup *group, RzUInt32 *joinedLength) {
    const RzUInt32 stripCount = group->recordCount;
    const StripRecord *newest = group->records + (stripCount - 1);  // list position 0
    // ends: each strip's first, second-to-last and last index by list
    // position, so that choosing the next strip reads no strip record.
    RzUInt16 *ends = group->ends;
    RzUInt32 capacity = 0;
    RzUInt32 highest = 0;
    for (RzUInt32 i = 0; i < stripCount; ++i) {
        const StripRecord *record = newest - i;
        capacity += record->length + 6;
        ends[3 * i] = record->indices[0];
        ends[3 * i + 1] = record->indices[record->length - 2];
        ends[3 * i + 2] = record->indices[record->length - 1];
        highest = ends[3 * i] > highest ? ends[3 * i] : highest;
    }
    const std::size_t buckets = static_cast<std::size_t>(highest) + 1;
    RzUInt16 *joined = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * capacity));
    RzUInt32 *bucketEnd = static_cast<RzUInt32 *>(Scratch(sizeof(RzUInt32) * 2 * buckets));
    if (joined == nullptr || bucketEnd == nullptr) {
        RzEngineFree(joined);
        RzEngineFree(bucketEnd);
        return RzErrorNull<RzUInt16>(RZ_ERR_NO_MEMORY);
    }
    // byFirst: the list positions, stably grouped by first index, bucket i
    // from cursor[i] to bucketEnd[i]; taken: one byte per list position.
    RzUInt32 *byFirst = group->byFirst;
    RzUInt8 *taken = group->taken;
    RzUInt32 *cursor = bucketEnd + buckets;
    std::memset(bucketEnd, 0, sizeof(RzUInt32) * buckets);
    std::memset(taken, 0, stripCount);
    for (RzUInt32 i = 0; i < stripCount; ++i) {
        ++bucketEnd[ends[3 * i]];
    }
    RzUInt32 sum = 0;
    for (std::size_t i = 0; i < buckets; ++i) {
        cursor[i] = sum;
        sum += bucketEnd[i];
        bucketEnd[i] = cursor[i];
    }
    for (RzUInt32 i = 0; i < stripCount; ++i) {
        byFirst[bucketEnd[ends[3 * i]]++] = i;
    }
    // Strips are marked as they are used; the list itself stays whole.
    taken[0] = 1;
    std::memcpy(joined, newest->indices, sizeof(RzUInt16) * newest->length);
    RzUInt32 n = newest->length;
    // The joined strip's last two indices, kept as they are written (every
    // strip has three at least) rather than read back from it.
    RzUInt16 last = ends[2];
    RzUInt16 secondLast = ends[1];
    RzUInt32 headCursor = 0;
    for (;;) {
        while (headCursor < stripCount && taken[headCursor]) {
            ++headCursor;
        }
        if (headCursor == stripCount) {
            break;
        }
        // The first remaining strip of all, when it begins with the last
        // index, is the first remaining one of that index's bucket too.
        RzUInt32 next = headCursor;
        if (ends[3 * headCursor] != last) {
            next = last <= highest ? FirstUnjoined(byFirst, taken, &cursor[last], bucketEnd[last]) : kNoStrip;
        }
        if (next == kNoStrip && secondLast <= highest) {
            next = FirstUnjoined(byFirst, taken, &cursor[secondLast], bucketEnd[secondLast]);
        }
        if (next == kNoStrip) {
            next = headCursor;
        }
        taken[next] = 1;
        const StripRecord *strip = newest - next;
        const RzUInt16 f = ends[3 * next];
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
        // Most strips of a group whose triangles share few edges are single
        // triangles: those are copied in place rather than by a call.
        if (strip->length == 3) {
            joined[n] = strip->indices[0];
            joined[n + 1] = strip->indices[1];
            joined[n + 2] = strip->indices[2];
        } else {
            std::memcpy(joined + n, strip->indices, sizeof(RzUInt16) * strip->length);
        }
        n += strip->length;
        secondLast = ends[3 * next + 1];
        last = ends[3 * next + 2];
    }
    RzEngineFree(bucketEnd);
    *joinedLength = n;
    return joined;
}

// Builds and joins the strips of one material's triangles (positions first
// to first + count of the mesh order, cornersOf(position) giving each one's
// three vertices) in the scratch memory. Degenerate triangles are dropped
// first: they have no third vertex off an edge to extend with, and draw
// nothing. The joined strip (null with length 0 when nothing is left) or
// null on failure.
template <typename CornersOf>
bool StripGroupBuild(CornersOf cornersOf, RzInt32 first, RzInt32 count, const StripScratch &scratch,
                     RzUInt16 **joined, RzUInt32 *joinedLength) {
    *joined = nullptr;
    *joinedLength = 0;
    StripGroup group;
    std::memset(&group, 0, sizeof group);
    group.filterBits = FilterBits(static_cast<std::size_t>(count));
    group.triangles = scratch.triangles;
    group.edges = scratch.edges;
    group.hash = scratch.hash;
    group.filter = scratch.filter;
    group.edgeBits = scratch.edgeBits;
    group.forward = scratch.forward;
    group.backward = scratch.backward;
    group.records = scratch.records;
    group.store = scratch.store;
    group.byFirst = scratch.byFirst;
    group.ends = scratch.ends;
    group.taken = scratch.taken;
    for (RzInt32 i = 0; i < count; ++i) {
        const RzUInt16 *v = cornersOf(first + i);
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
            continue;
        }
        StripTriangle *tri = &group.triangles[group.triangleCount++];
        std::memset(tri, 0, sizeof *tri);
        std::memcpy(tri->v, v, sizeof tri->v);
    }
    if (group.triangleCount == 0) {
        return true;
    }
    if (BuildAdjacency(&group)) {
        BuildStrips(&group);
    } else {
        LoneTriangleStrips(&group);
    }
    *joined = JoinStrips(&group, joinedLength);
    return *joined != nullptr;
}

// The strip set of triangles in mesh order: run r (one material,
// materialOf(r)) holds positions runStart[r] to runStart[r + 1], and
// cornersOf(position) gives a triangle's three vertices. The set or null
// (0x80000013).
template <typename MaterialOf, typename CornersOf>
RzMeshSet *StripsFromRuns(RzInt32 runs, const RzInt32 *runStart, MaterialOf materialOf, CornersOf cornersOf) {
    struct GroupStrip {
        RzSurfaceMaterial *material;
        RzUInt16 *indices;
        RzUInt32 length;
    };
    GroupStrip *groups = static_cast<GroupStrip *>(Scratch(sizeof(GroupStrip) * static_cast<std::size_t>(runs)));
    RzInt32 largest = 0;
    for (RzInt32 r = 0; r < runs; ++r) {
        largest = runStart[r + 1] - runStart[r] > largest ? runStart[r + 1] - runStart[r] : largest;
    }
    StripScratch scratch;
    scratch.block = nullptr;
    if (groups == nullptr || !StripScratchMake(&scratch, static_cast<std::size_t>(largest))) {
        RzEngineFree(groups);
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    bool ok = true;
    RzInt32 groupCount = 0;
    RzUInt32 total = 0;
    for (RzInt32 r = 0; r < runs && ok; ++r) {
        const RzInt32 i = runStart[r];
        GroupStrip &group = groups[groupCount];
        group.material = materialOf(r);
        ok = StripGroupBuild(cornersOf, i, runStart[r + 1] - i, scratch, &group.indices, &group.length);
        if (ok && group.length > 0) {
            total += group.length;
            ++groupCount;
        }
    }
    RzEngineFree(scratch.block);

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
        set->serial = RzMeshModuleNextSerial();
    }
    for (RzInt32 g = 0; g < groupCount; ++g) {
        RzEngineFree(groups[g].indices);
    }
    RzEngineFree(groups);
    return set;
}

}  // namespace

RzMeshSet *RzMeshStripperDefault(RzMeshBuilder *builder, void *) {
    RzMeshModuleData *module = RzMeshModuleGetData();
    if (module == nullptr) {
        return RzErrorNull<RzMeshSet>(RZ_ERR_BAD_STATE);
    }
    RzInt32 runs = 0;
    RzInt32 *sorted = SortTriangles(builder, &runs);
    if (sorted == nullptr) {
        return nullptr;
    }
    const RzInt32 *runStart = sorted + builder->count;
    RzMeshSet *set = StripsFromRuns(
        runs, runStart, [&](RzInt32 r) { return MaterialOf(builder, sorted[runStart[r]]); },
        [&](RzInt32 position) { return builder->entries[sorted[position]].vertex; });
    RzEngineFree(sorted);
    return set;
}

// ---------------------------------------------------------------------------
// Sets straight from an owner's triangles
//
// A world sector's or a geometry's triangles name their material by its
// position in the owner's array, and every triangle of one material gets
// the same ranks (those of its texture, raster and pipeline): the classes
// the triangle order sorts are the owner's materials themselves. They are
// found from the material positions in one walk over the triangles, sorted
// as SortTriangles sorts them, and a second walk puts every triangle's
// corners at its place in the mesh order, so no builder is filled, read and
// sorted on the way. The set is the one the builder would give.

namespace {

// Position of a value in a table of distinct values, appending it when new.
RzUInt16 RankOf(const void **table, RzInt32 *count, const void *value) {
    for (RzInt32 i = 0; i < *count; ++i) {
        if (table[i] == value) {
            return static_cast<RzUInt16>(i);
        }
    }
    table[*count] = value;
    return static_cast<RzUInt16>((*count)++);
}

const RzInt32 kPositionUnseen = -2;  // no triangle named the position yet
const RzInt32 kPositionUnused = -1;  // a position without a material

}  // namespace

RzMeshSet *RzMeshSetFromOwnerTriangles(const RzPolyTriangle *triangles, RzInt32 count,
                                       const RzMaterialArray *materials, RzInt32 materialBase, RzInt32 vertexCount,
                                       RzBool triStrip) {
    if (RzMeshModuleGetData() == nullptr) {
        return RzErrorNull<RzMeshSet>(RZ_ERR_BAD_STATE);
    }
    if (materials->count <= 0 || count <= 0) {
        return RzMeshSetEmpty();
    }
    const std::size_t n = static_cast<std::size_t>(materials->count);
    // One block: the classes (one per material; its first-seen order stands
    // for both orders the sort compares), their sorted order, the tables of
    // distinct textures, rasters and pipelines, each position's class, the
    // open-addressed table of classes by material, and each class's size
    // and the mesh-order position of its next triangle.
    std::size_t tableSize = 16;
    while (tableSize < 2 * n) {
        tableSize <<= 1;
    }
    const std::size_t bytes = sizeof(TriangleClass) * n + sizeof(TriangleClass *) * n + sizeof(void *) * 3 * n +
                              sizeof(RzInt32) * (3 * n + tableSize);
    RzUInt8 *block = static_cast<RzUInt8 *>(Scratch(bytes));
    if (block == nullptr) {
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    TriangleClass *classes = reinterpret_cast<TriangleClass *>(block);
    TriangleClass **order = reinterpret_cast<TriangleClass **>(classes + n);
    const void **textures = static_cast<const void **>(static_cast<void *>(order + n));
    const void **rasters = textures + n;
    const void **pipelines = textures + 2 * n;
    RzInt32 *classOf = reinterpret_cast<RzInt32 *>(textures + 3 * n);
    RzInt32 *byMaterial = classOf + n;
    RzInt32 *sizes = byMaterial + tableSize;
    RzInt32 *next = sizes + n;
    for (std::size_t i = 0; i < n; ++i) {
        classOf[i] = kPositionUnseen;
    }
    std::memset(byMaterial, 0xFF, sizeof(RzInt32) * tableSize);
    RzInt32 textureCount = 0;
    RzInt32 rasterCount = 0;
    RzInt32 pipelineCount = 0;
    RzInt32 classCount = 0;
    const RzUInt32 vertices = static_cast<RzUInt32>(vertexCount > 0 ? vertexCount : 0);
    // Each triangle's class, or a negative value for one left out.
    RzInt32 *triangleClass = static_cast<RzInt32 *>(Scratch(sizeof(RzInt32) * static_cast<std::size_t>(count)));
    if (triangleClass == nullptr) {
        RzEngineFree(block);
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }

    // First walk: the classes in the order first seen, their sizes and the
    // lowest position of each material.
    RzInt32 placed = 0;
    for (RzInt32 i = 0; i < count; ++i) {
        const RzPolyTriangle &t = triangles[i];
        const RzInt64 index = static_cast<RzInt64>(materialBase) + t.materialIndex;
        const RzUInt32 highest = t.vertex[0] > t.vertex[1] ? t.vertex[0] : t.vertex[1];
        RzInt32 c = kPositionUnused;
        if (t.materialIndex != RZ_TRIANGLE_NO_MATERIAL && index >= 0 && index < static_cast<RzInt64>(n) &&
            (highest > t.vertex[2] ? highest : t.vertex[2]) < vertices) {
            c = classOf[index];
        }
        triangleClass[i] = c;
        if (c == kPositionUnseen) {
            const RzInt32 index = materialBase + t.materialIndex;
            RzSurfaceMaterial *material = materials->materials[index];
            if (material == nullptr) {
                classOf[index] = kPositionUnused;
                triangleClass[i] = kPositionUnused;
                continue;
            }
            std::size_t h = (reinterpret_cast<std::uintptr_t>(material) >> 4) * 0x9E3779B1u & (tableSize - 1);
            while (byMaterial[h] >= 0 && classes[byMaterial[h]].material != material) {
                h = (h + 1) & (tableSize - 1);
            }
            if (byMaterial[h] < 0) {
                // The ranks are taken at a material's first triangle, as the
                // builder's would be.
                const RzNamedTexture *texture = material->texture;
                TriangleClass &k = classes[classCount];
                k.material = material;
                k.blend = RzSurfaceMaterialNeedsBlend(material) ? 1u : 0u;
                k.textureRank = RankOf(textures, &textureCount, texture);
                k.rasterRank = RankOf(rasters, &rasterCount, texture != nullptr ? texture->raster : nullptr);
                k.pipelineRank = RankOf(pipelines, &pipelineCount, material->pipeline);
                k.lowestIndex = static_cast<RzUInt16>(index);
                k.materialRank = classCount;
                k.order = classCount;
                k.head = classCount;
                k.firstTriangle = i;
                sizes[classCount] = 0;
                byMaterial[h] = classCount++;
            }
            c = byMaterial[h];
            classOf[index] = c;
            triangleClass[i] = c;
            if (index < classes[c].lowestIndex) {
                classes[c].lowestIndex = static_cast<RzUInt16>(index);
            }
        }
        if (c < 0) {
            continue;
        }
        ++sizes[c];
        ++placed;
    }
    if (placed == 0) {
        RzEngineFree(triangleClass);
        RzEngineFree(block);
        return RzMeshSetEmpty();
    }
    for (RzInt32 c = 0; c < classCount; ++c) {
        order[c] = &classes[c];
    }
    std::sort(order, order + classCount, ClassBefore);
    RzInt32 *runStart = static_cast<RzInt32 *>(Scratch(sizeof(RzInt32) * (static_cast<std::size_t>(classCount) + 1)));
    RzMeshSet *set = triStrip ? nullptr : ListSetNew(classCount, static_cast<RzUInt32>(placed));
    RzUInt16 *corners = nullptr;
    if (triStrip) {
        corners = static_cast<RzUInt16 *>(Scratch(sizeof(RzUInt16) * 3 * static_cast<std::size_t>(placed)));
    } else if (set != nullptr) {
        corners = reinterpret_cast<RzUInt16 *>(RzMeshSetMeshes(set) + classCount);
    }
    if (runStart == nullptr || corners == nullptr) {
        if (triStrip) {
            RzEngineFree(corners);
        }
        RzEngineFree(set);
        RzEngineFree(runStart);
        RzEngineFree(triangleClass);
        RzEngineFree(block);
        return RzErrorNull<RzMeshSet>(RZ_ERR_NO_MEMORY);
    }
    RzInt32 position = 0;
    for (RzInt32 r = 0; r < classCount; ++r) {
        runStart[r] = position;
        next[order[r]->order] = position;
        position += sizes[order[r]->order];
    }
    runStart[classCount] = position;

    // Second walk: every triangle's corners at its place in the mesh order.
    for (RzInt32 i = 0; i < count; ++i) {
        const RzInt32 c = triangleClass[i];
        if (c >= 0) {
            std::memcpy(corners + 3 * static_cast<std::size_t>(next[c]++), triangles[i].vertex,
                        sizeof triangles[i].vertex);
        }
    }
    RzEngineFree(triangleClass);

    if (triStrip) {
        set = StripsFromRuns(
            classCount, runStart, [&](RzInt32 r) { return order[r]->material; },
            [&](RzInt32 position) -> const RzUInt16 * { return corners + 3 * static_cast<std::size_t>(position); });
        RzEngineFree(corners);
    } else {
        RzMaterialMesh *meshes = RzMeshSetMeshes(set);
        for (RzInt32 r = 0; r < classCount; ++r) {
            meshes[r].indices = corners + 3 * static_cast<std::size_t>(runStart[r]);
            meshes[r].indexCount = 3u * static_cast<RzUInt32>(runStart[r + 1] - runStart[r]);
            meshes[r].material = order[r]->material;
        }
        set = ListSetSpread(set, vertices);
    }
    RzEngineFree(runStart);
    RzEngineFree(block);
    return set;
}

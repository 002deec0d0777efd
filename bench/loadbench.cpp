// The level-loading benchmark (see loadbench.h).
#include "loadbench.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <time.h>

#include "babinwor.h"
#include "baclump.h"
#include "badevice.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "bamesh.h"
#include "basector.h"
#include "baworld.h"
#include "bawldpriv.h"
#include "fxclump.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rzfixtures.h"
#include "rztestsupport.h"
#include "rzwldids.h"
#include "skinmatbl.h"

namespace rzbench {

using rzfix::Bytes;

Sizes FullSizes() { return Sizes{32, 10, 200, 40, 50, 100000, 15, 4, 80}; }
Sizes TinySizes() { return Sizes{2, 3, 3, 5, 4, 37, 1, 2, 4}; }

namespace {

// ---------------------------------------------------------------------------
// Engine on a plain allocator: the counting allocator of the tests keeps a
// record of every block, which the game's allocator does not.

void *PlainMalloc(std::size_t size, RzMemoryHint) { return std::malloc(size); }
void PlainFree(void *block) { std::free(block); }
void *PlainRealloc(void *block, std::size_t size, RzMemoryHint) { return std::realloc(block, size); }
void *PlainCalloc(std::size_t count, std::size_t size, RzMemoryHint) { return std::calloc(count, size); }
const RzAllocatorTable kPlainAllocator = {PlainMalloc, PlainFree, PlainRealloc, PlainCalloc};

struct Engine {
    int reached = 0;
    bool Start() {
        rztest::InstallFakeDriver();
        if (!RzEngineBoot(&kPlainAllocator, 0, 1u << 20)) return false;
        reached = 1;
        if (!RzBspWorldModuleAttach()) return false;
        static int window = 0;
        void *params[1] = {&window};
        if (!RzEngineOpenDevice(params)) return false;
        reached = 2;
        if (!RzEngineStartDevice()) return false;
        reached = 3;
        return true;
    }
    ~Engine() {
        if (reached == 3) RzEngineStopDevice();
        if (reached >= 2) RzEngineCloseDevice();
        if (reached >= 1) RzEngineShutDown();
    }
};

// The processor time the calling thread spends in the run (its own and the
// kernel's work for it, such as page faults): on a machine shared with other
// jobs, time spent waiting for a processor does not count.
double ThreadMilliseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

double Milliseconds(const std::function<void()> &run) {
    const double start = ThreadMilliseconds();
    run();
    return ThreadMilliseconds() - start;
}

// Times both sides (and the outside kind of baseline, when given)
// `repeats` times, taking turns, and keeps the medians.
void TimeBoth(int repeats, const std::function<void()> &project, const std::function<void()> &baseline, Row *row,
              const std::function<void()> &outside = nullptr) {
    std::vector<double> p, b, o;
    for (int i = 0; i < repeats; ++i) {
        p.push_back(Milliseconds(project));
        b.push_back(Milliseconds(baseline));
        if (outside) o.push_back(Milliseconds(outside));
    }
    const auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    row->projectMs = median(p);
    row->baselineMs = median(b);
    row->outsideMs = median(o);
}

// ---------------------------------------------------------------------------
// Minimal parse: a hand parse written for speed. It trusts the bytes (the
// fixture writers made them), walks the chunks front to back without
// recursion or cursor objects, and puts every array of the parsed object in
// one block: what is left is the copying that any loader has to do.

inline RzUInt32 Word(const RzUInt8 *p) { return RzLoadLE32(p); }

// Hands out pieces of memory, each rounded up to 8 bytes, from blocks of
// 64 KiB (or one of its own for a larger piece). Blocks that size come from
// the heap that earlier runs freed, as the engine's own blocks do; one block
// for the whole input would be mapped afresh by the C library on every run
// and pay a page fault per 4 KiB, which is not parsing.
struct Arena {
    static constexpr std::size_t kBlock = 64 * 1024;
    std::vector<RzUInt8 *> blocks;
    RzUInt8 *next = nullptr;
    RzUInt8 *end = nullptr;
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena() {
        for (RzUInt8 *block : blocks) std::free(block);
    }
    template <typename T>
    T *Take(std::size_t n) {
        const std::size_t bytes = (sizeof(T) * n + 7) & ~static_cast<std::size_t>(7);
        if (static_cast<std::size_t>(end - next) < bytes) {
            const std::size_t size = bytes > kBlock ? bytes : kBlock;
            blocks.push_back(static_cast<RzUInt8 *>(std::malloc(size)));
            next = blocks.back();
            end = next + size;
        }
        T *t = reinterpret_cast<T *>(next);
        next += bytes;
        return t;
    }
    // Copies n stored elements into a new piece and moves `p` past them.
    template <typename T>
    T *Copy(const RzUInt8 *&p, std::size_t n) {
        T *t = Take<T>(n);
        std::memcpy(t, p, sizeof(T) * n);
        p += sizeof(T) * n;
        return t;
    }
};

struct PlainMesh {
    RzUInt32 material;
    RzUInt32 count;
    RzUInt16 *indices;
};

// What the minimal parse keeps of a mesh-set chunk.
struct PlainMeshSet {
    RzUInt32 flags = 0;
    RzUInt32 meshCount = 0;
    PlainMesh *meshes = nullptr;
};

// Parses a mesh-set body at `p`: its records and its indices narrowed to 16 bits.
void ParseMeshSet(const RzUInt8 *p, Arena *arena, PlainMeshSet *set) {
    set->flags = Word(p);
    set->meshCount = Word(p + 4);
    p += 12;
    set->meshes = arena->Take<PlainMesh>(set->meshCount);
    for (RzUInt32 m = 0; m < set->meshCount; ++m) {
        PlainMesh &mesh = set->meshes[m];
        const RzUInt32 count = Word(p);
        mesh.count = count;
        mesh.material = Word(p + 4);
        p += 8;
        RzUInt16 *out = arena->Take<RzUInt16>(count);
        mesh.indices = out;
        for (RzUInt32 i = 0; i < count; ++i) out[i] = static_cast<RzUInt16>(Word(p + 4 * i));
        p += 4 * static_cast<std::size_t>(count);
    }
}

// Parses the mesh-set sub-chunk of the extension chunk whose header is at `p`.
void ParseExtension(const RzUInt8 *p, Arena *arena, PlainMeshSet *set) {
    const RzUInt8 *end = p + 12 + Word(p + 4);
    p += 12;
    while (p < end) {
        const RzUInt32 type = Word(p), length = Word(p + 4);
        p += 12;
        if (type == rzID_MESHSETEXT) ParseMeshSet(p, arena, set);
        p += length;
    }
}

struct PlainSector {
    RzUInt32 materialBase, triangles, vertices;
    RzV3d *positions;
    RzPackedNormal *normals;
    RzRGBA *prelit;
    RzTexCoords *texCoords;
    RzUInt16 *corners;  // four words per triangle as stored
    PlainMeshSet meshSet;
};

struct PlainWorld {
    RzUInt32 flags = 0;
    Arena arena;
    std::vector<PlainSector> sectors;
};

// The world's chunks lie in depth-first order: a split node's children
// follow its struct inside it, so one walk that skips split structs meets
// the sectors in the engine's order. For each sector, with its counts read
// into its record: body(record, its arrays' bytes, the extension chunk
// after its struct or null). The world's flags.
template <typename Body>
RzUInt32 EachSector(const Bytes &bytes, std::vector<PlainSector> *sectors, Body body) {
    const RzUInt8 *p = bytes.data() + 12;
    const RzUInt32 worldStruct = Word(p + 4);
    p += 12;
    const RzUInt32 count = Word(p + 28);
    const RzUInt32 flags = Word(p + 36);
    p += worldStruct;
    p += 12 + Word(p + 4);  // material list
    sectors->resize(count);
    for (RzUInt32 k = 0; k < count;) {
        const RzUInt32 type = Word(p);
        const RzUInt8 *end = p + 12 + Word(p + 4);
        const RzUInt32 structLength = Word(p + 16);
        p += 24;
        if (type == rzID_BSPSPLIT) {
            p += structLength;
            continue;
        }
        PlainSector &s = (*sectors)[k++];
        s.materialBase = Word(p);
        s.triangles = Word(p + 4);
        s.vertices = Word(p + 8);
        body(s, p + 44, p + structLength < end ? p + structLength : nullptr);
        p = end;
    }
    return flags;
}

// A world's flags, in its struct after the world chunk's header.
RzUInt32 WorldFlags(const Bytes &bytes) { return Word(bytes.data() + 12 + 12 + 36); }

// Bytes of a vertex's arrays in a world of these flags.
std::size_t VertexBytes(RzUInt32 flags) {
    return 12 + ((flags & RZ_GEOMETRY_NORMALS) ? 4 : 0) + ((flags & RZ_GEOMETRY_PRELIT) ? 4 : 0) +
           8 * static_cast<std::size_t>(RzGeometryFlagsTexCoordSets(flags));
}

void ParseWorld(const Bytes &bytes, PlainWorld *world) {
    const RzUInt32 flags = WorldFlags(bytes);
    const std::size_t sets = static_cast<std::size_t>(RzGeometryFlagsTexCoordSets(flags));
    Arena &arena = world->arena;
    world->flags = EachSector(bytes, &world->sectors, [&](PlainSector &s, const RzUInt8 *q, const RzUInt8 *extension) {
        const std::size_t v = s.vertices;
        s.positions = arena.Copy<RzV3d>(q, v);
        if (flags & RZ_GEOMETRY_NORMALS) s.normals = arena.Copy<RzPackedNormal>(q, v);
        if (flags & RZ_GEOMETRY_PRELIT) s.prelit = arena.Copy<RzRGBA>(q, v);
        s.texCoords = arena.Copy<RzTexCoords>(q, v * sets);
        s.corners = arena.Copy<RzUInt16>(q, 4 * static_cast<std::size_t>(s.triangles));
        if (extension != nullptr) ParseExtension(extension, &arena, &s.meshSet);
    });
}

// Plain parse: reads each sector's counts and copies its arrays, as they lie
// in the bytes, into one block taken once for the whole input (the arrays
// can take no more room than the bytes that hold them). No arena, no piece
// per array, no narrowing: the least a reader that keeps the arrays can do.
// The sectors' arrays are then found in the block where the bytes had them.
struct PlainParsedWorld {
    RzUInt8 *block = nullptr;
    std::vector<PlainSector> sectors;
    PlainParsedWorld() = default;
    PlainParsedWorld(const PlainParsedWorld &) = delete;
    PlainParsedWorld &operator=(const PlainParsedWorld &) = delete;
    ~PlainParsedWorld() { std::free(block); }
};

// Points a sector's arrays at their copy at `out`, laid out as the bytes
// have them; the bytes they take.
std::size_t PointAtArrays(PlainSector &s, RzUInt8 *out, RzUInt32 flags) {
    const std::size_t v = s.vertices;
    const std::size_t normals = (flags & RZ_GEOMETRY_NORMALS) ? 4 : 0;
    const std::size_t prelit = (flags & RZ_GEOMETRY_PRELIT) ? 4 : 0;
    s.positions = reinterpret_cast<RzV3d *>(out);
    s.normals = reinterpret_cast<RzPackedNormal *>(out + 12 * v);
    s.prelit = reinterpret_cast<RzRGBA *>(out + (12 + normals) * v);
    s.texCoords = reinterpret_cast<RzTexCoords *>(out + (12 + normals + prelit) * v);
    s.corners = reinterpret_cast<RzUInt16 *>(out + VertexBytes(flags) * v);
    return VertexBytes(flags) * v + 8 * static_cast<std::size_t>(s.triangles);
}

// Copies every sector's arrays as they lie into `out` (room for the bytes)
// and points the sectors at them.
void CopySectorArrays(const Bytes &bytes, RzUInt8 *out, std::vector<PlainSector> *sectors) {
    const RzUInt32 flags = WorldFlags(bytes);
    EachSector(bytes, sectors, [&](PlainSector &s, const RzUInt8 *q, const RzUInt8 *) {
        const std::size_t n = PointAtArrays(s, out, flags);
        std::memcpy(out, q, n);
        out += n;
    });
}

void PlainParseWorld(const Bytes &bytes, PlainParsedWorld *world) {
    world->block = static_cast<RzUInt8 *>(std::malloc(bytes.size()));
    CopySectorArrays(bytes, world->block, &world->sectors);
}

// The outside kind of parse: the same chunk walk, copying each sector's
// vertex and triangle arrays into a block that is made once and kept from
// run to run (no allocation, and no page of it touched for the first time,
// inside the timing), and nothing else.
struct OutsideParsedWorld {
    std::vector<RzUInt8> block;
    std::vector<PlainSector> sectors;
};

void OutsideParseWorld(const Bytes &bytes, OutsideParsedWorld *world) {
    if (world->block.size() < bytes.size()) world->block.resize(bytes.size());
    CopySectorArrays(bytes, world->block.data(), &world->sectors);
}

struct PlainGeometry {
    RzUInt32 flags, triangles, vertices;
    RzRGBA *prelit;
    RzTexCoords *texCoords;
    RzUInt32 *corners;  // two words per triangle as stored
    RzV3d *positions;
    RzV3d *normals;
    PlainMeshSet meshSet;
};

struct PlainClump {
    Arena arena;
    std::vector<PlainGeometry> geometries;
};

// Parses the geometry whose struct chunk header is at `p`.
void ParseGeometry(const RzUInt8 *p, Arena *arena, PlainGeometry *g) {
    const RzUInt8 *structEnd = p + 12 + Word(p + 4);
    p += 12;
    g->flags = Word(p);
    g->triangles = Word(p + 4);
    g->vertices = Word(p + 8);
    p += 16;  // and the morph target count: 1
    const std::size_t v = g->vertices;
    const std::size_t sets = static_cast<std::size_t>(RzGeometryFlagsTexCoordSets(g->flags));
    g->prelit = (g->flags & RZ_GEOMETRY_PRELIT) ? arena->Copy<RzRGBA>(p, v) : arena->Take<RzRGBA>(0);
    g->texCoords = arena->Copy<RzTexCoords>(p, v * sets);
    g->corners = arena->Copy<RzUInt32>(p, 2 * static_cast<std::size_t>(g->triangles));
    p += 24;  // sphere and the two flags of the morph target
    g->positions = arena->Copy<RzV3d>(p, v);
    g->normals = arena->Copy<RzV3d>(p, v);
    p = structEnd;
    p += 12 + Word(p + 4);  // material list
    ParseExtension(p, arena, &g->meshSet);
}

void ParseClump(const Bytes &bytes, PlainClump *clump) {
    const RzUInt8 *p = bytes.data();
    const RzUInt8 *end = p + 12 + Word(p + 4);
    p += 12;
    while (p < end) {
        const RzUInt32 type = Word(p);
        const RzUInt8 *next = p + 12 + Word(p + 4);
        p += 12;
        if (type == rzID_GEOMETRYARRAY) {
            const RzUInt32 structLength = Word(p + 4);
            const RzUInt32 count = Word(p + 12);
            p += 12 + structLength;
            clump->geometries.resize(count);
            for (RzUInt32 i = 0; i < count; ++i) {
                const RzUInt8 *geometryEnd = p + 12 + Word(p + 4);
                ParseGeometry(p + 12, &clump->arena, &clump->geometries[i]);
                p = geometryEnd;
            }
        }
        p = next;
    }
}

// ---------------------------------------------------------------------------
// The engine's side

void *ReadObject(const Bytes &bytes, void *(*read)(RzByteStream *, RzUInt32)) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (stream == nullptr) return nullptr;
    void *object = nullptr;
    RzUInt32 type = 0, length = 0;
    if (RzByteStreamReadChunkHeader(stream, &type, &length, nullptr, nullptr)) object = read(stream, length);
    RzByteStreamClose(stream, nullptr);
    return object;
}

void *ReadWorld(RzByteStream *stream, RzUInt32 length) { return RzBspWorldChunkReadBody(stream, length); }
void *ReadClump(RzByteStream *stream, RzUInt32 length) { return RzClumpModelChunkReadBody(stream, length); }

// ---------------------------------------------------------------------------
// Inputs

const int kMaterials = 4;

// The sector at grid cell (i, j), of cells x cells grid cells: banded, its
// material in four bands, so that each material's triangles lie together as
// in a built level; checkered, two materials alternating triangle by
// triangle, as modelling tools write a checkered floor. Alternating takes
// the first triangle of every grid cell from one material and the second
// from the other, so no two triangles of one material share an edge: every
// triangle is a strip of its own, the most strips to build and join.
rzfix::SectorFixture Sector(int cells, int i, int j, bool checkered) {
    const float size = static_cast<float>(cells);
    rzfix::SectorFixture s = rzfix::GridSector(cells, cells,
                                               RzV3d{size * static_cast<float>(i), 0.0f, size * static_cast<float>(j)},
                                               1.0f, 1, 1);
    const std::size_t n = s.triangles.size();
    for (std::size_t t = 0; t < n; ++t) {
        s.triangles[t].materialIndex = static_cast<RzUInt16>(checkered ? t % 2 : t * kMaterials / n);
    }
    return s;
}

// A balanced tree over the sectors [x0, x1) x [z0, z1) of the grid.
rzfix::WorldNode Tree(int cells, int x0, int x1, int z0, int z1, bool meshSets, bool checkered, RzUInt32 flags,
                      const RzMaterialArray *materials) {
    if (x1 - x0 == 1 && z1 - z0 == 1) {
        rzfix::SectorFixture s = Sector(cells, x0, z0, checkered);
        if (meshSets) {
            RzMeshSet *set = RzMeshSetFromTriangles(s.triangles.data(), static_cast<RzInt32>(s.triangles.size()),
                                                    materials, 0, static_cast<RzInt32>(s.positions.size()),
                                                    (flags & RZ_GEOMETRY_TRISTRIP) != 0);
            Bytes body = rzfix::Written(
                [&](RzByteStream *stream) { return RzMeshSetChunkWrite(set, stream, materials, 0) != nullptr; });
            RzMeshSetDelete(set);
            s.extensions.push_back(rzfix::SubChunk{rzID_MESHSETEXT, body});
        }
        return rzfix::SectorNode(std::move(s));
    }
    const float cell = static_cast<float>(cells);
    if (x1 - x0 >= z1 - z0) {
        const int m = (x0 + x1) / 2;
        return rzfix::SplitNode(RZ_BSP_AXIS_X, cell * static_cast<float>(m),
                                Tree(cells, x0, m, z0, z1, meshSets, checkered, flags, materials),
                                Tree(cells, m, x1, z0, z1, meshSets, checkered, flags, materials));
    }
    const int m = (z0 + z1) / 2;
    return rzfix::SplitNode(RZ_BSP_AXIS_Z, cell * static_cast<float>(m),
                            Tree(cells, x0, x1, z0, m, meshSets, checkered, flags, materials),
                            Tree(cells, x0, x1, m, z1, meshSets, checkered, flags, materials));
}

// A world of grid x grid sectors of cells x cells grid cells each.
Bytes WorldInput(int grid, int cells, const rzfix::MaterialSet &materials, bool meshSets, bool checkered,
                 RzUInt32 flags) {
    rzfix::WorldFixture fixture;
    fixture.flags = flags;
    fixture.materials = materials.array;
    fixture.root = Tree(cells, 0, grid, 0, grid, meshSets, checkered, flags, materials.array);
    return rzfix::WorldChunk(fixture);
}

// A clump of geometries that are grids of columns x rows vertices with
// normals, prelit colours and one texture-coordinate set, each atomic on the
// root frame.
Bytes ClumpInput(const Sizes &sizes, const rzfix::MaterialSet &materials) {
    rzfix::ClumpFixture clump;
    clump.frames.push_back(rzfix::FrameFixture());
    std::vector<RzPolyGeometry *> made;
    const int cols = sizes.geometryColumns, rows = sizes.geometryRows;
    const RzInt32 triangles = 2 * (cols - 1) * (rows - 1);
    const RzUInt32 flags =
        RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_LIGHT;
    for (int g = 0; g < sizes.geometries; ++g) {
        RzPolyGeometry *geometry = RzPolyGeometryNew(cols * rows, triangles, flags);
        if (geometry == nullptr) break;
        RzMorphShape *target = &geometry->morphTargets[0];
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const int i = r * cols + c;
                target->positions[i] = RzV3d{static_cast<float>(c), static_cast<float>(g), static_cast<float>(r)};
                target->normals[i] = RzV3d{0.0f, 1.0f, 0.0f};
                geometry->prelit[i] = RzRGBA{static_cast<RzUInt8>(c), static_cast<RzUInt8>(r), 7, 255};
                geometry->texCoords[0][i] = RzTexCoords{static_cast<float>(c) / 8, static_cast<float>(r) / 8};
            }
        }
        int t = 0;
        for (int r = 0; r + 1 < rows; ++r) {
            for (int c = 0; c + 1 < cols; ++c) {
                const RzUInt16 a = static_cast<RzUInt16>(r * cols + c), b = static_cast<RzUInt16>(a + 1);
                const RzUInt16 d = static_cast<RzUInt16>(a + cols), e = static_cast<RzUInt16>(d + 1);
                RzSurfaceMaterial *material = materials[t * kMaterials / triangles];
                RzPolyTriangleSetCorners(geometry, &geometry->triangles[t], a, d, b);
                RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[t++], material);
                RzPolyTriangleSetCorners(geometry, &geometry->triangles[t], b, d, e);
                RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[t++], material);
            }
        }
        RzBoundSphere sphere;
        RzMorphShapeComputeSphere(target, &sphere);
        target->sphere = sphere;
        if (RzPolyGeometryCloseEdit(geometry) == nullptr) {
            RzPolyGeometryRelease(geometry);
            break;
        }
        made.push_back(geometry);
        clump.geometries.push_back(geometry);
        rzfix::AtomicFixture atomic;
        atomic.geometryIndex = g;
        clump.atomics.push_back(atomic);
    }
    Bytes bytes = made.size() == static_cast<std::size_t>(sizes.geometries) ? rzfix::ClumpChunk(clump) : Bytes();
    for (RzPolyGeometry *geometry : made) RzPolyGeometryRelease(geometry);
    return bytes;
}

// ---------------------------------------------------------------------------
// Comparisons

bool SameMeshSet(const RzMeshSet *set, const PlainMeshSet &plain, const RzMaterialArray *materials,
                 std::string *why) {
    if (set == nullptr || set->flags != plain.flags || set->meshCount != plain.meshCount) {
        *why = "mesh set header";
        return false;
    }
    for (std::size_t m = 0; m < plain.meshCount; ++m) {
        const RzMaterialMesh &mesh = RzMeshSetMeshes(set)[m];
        const PlainMesh &p = plain.meshes[m];
        if (mesh.indexCount != p.count ||
            mesh.material != RzMaterialArrayGet(materials, static_cast<RzInt32>(p.material)) ||
            std::memcmp(mesh.indices, p.indices, 2 * static_cast<std::size_t>(p.count)) != 0) {
            *why = "mesh " + std::to_string(m);
            return false;
        }
    }
    return true;
}

RzBspSector *CollectSector(RzBspSector *sector, void *data) {
    static_cast<std::vector<RzBspSector *> *>(data)->push_back(sector);
    return sector;
}

bool SameWorld(RzBspWorld *world, const std::vector<PlainSector> &plainSectors, bool meshSets, std::string *why) {
    std::vector<RzBspSector *> sectors;
    RzBspWorldEachSector(world, CollectSector, &sectors);
    if (sectors.size() != plainSectors.size()) {
        *why = "sector count";
        return false;
    }
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const RzBspSector *s = sectors[i];
        const PlainSector &p = plainSectors[i];
        const std::size_t v = p.vertices;
        bool same = s->vertexCount == p.vertices && s->triangleCount == p.triangles &&
                    s->materialBase == p.materialBase && std::memcmp(s->positions, p.positions, 12 * v) == 0 &&
                    std::memcmp(s->normals, p.normals, 4 * v) == 0 && std::memcmp(s->prelit, p.prelit, 4 * v) == 0 &&
                    std::memcmp(s->texCoords[0], p.texCoords, 8 * v) == 0;
        for (RzUInt32 t = 0; same && t < p.triangles; ++t) {
            const RzPolyTriangle &tri = s->triangles[t];
            same = tri.vertex[0] == p.corners[4 * t] && tri.vertex[1] == p.corners[4 * t + 1] &&
                   tri.vertex[2] == p.corners[4 * t + 2] && tri.materialIndex == p.corners[4 * t + 3];
        }
        if (!same) {
            *why = "sector " + std::to_string(i) + " arrays";
            return false;
        }
        if (meshSets && !SameMeshSet(s->meshSet, p.meshSet, &world->materials, why)) {
            *why = "sector " + std::to_string(i) + " " + *why;
            return false;
        }
        if (!meshSets) {
            // Built at load: every triangle lands in a mesh.
            RzUInt32 drawn = 0;
            for (RzUInt16 m = 0; s->meshSet != nullptr && m < s->meshSet->meshCount; ++m) {
                drawn += RzMeshSetMeshes(s->meshSet)[m].indexCount;
            }
            if (s->meshSet == nullptr || (s->meshSet->flags == RZ_MESHSET_TRILIST && drawn != 3 * p.triangles)) {
                *why = "sector " + std::to_string(i) + " built mesh set";
                return false;
            }
        }
    }
    return true;
}

RzDrawableAtomic *CollectAtomic(RzDrawableAtomic *atomic, void *data) {
    static_cast<std::vector<RzDrawableAtomic *> *>(data)->push_back(atomic);
    return atomic;
}

bool SameClump(RzClumpModel *clump, const PlainClump &plain, std::string *why) {
    std::vector<RzDrawableAtomic *> atomics;
    RzClumpModelEachAtomic(clump, CollectAtomic, &atomics);
    if (atomics.size() != plain.geometries.size()) {
        *why = "atomic count";
        return false;
    }
    // Each atomic names its own geometry; the order of the list is the reader's.
    std::vector<bool> seen(plain.geometries.size());
    for (RzDrawableAtomic *atomic : atomics) {
        const RzPolyGeometry *g = atomic->geometry;
        const PlainGeometry *match = nullptr;
        for (std::size_t i = 0; i < plain.geometries.size() && match == nullptr; ++i) {
            const PlainGeometry &p = plain.geometries[i];
            const std::size_t v = p.vertices;
            if (seen[i] || g->vertexCount != static_cast<RzInt32>(p.vertices) ||
                g->triangleCount != static_cast<RzInt32>(p.triangles) ||
                std::memcmp(g->morphTargets[0].positions, p.positions, 12 * v) != 0 ||
                std::memcmp(g->morphTargets[0].normals, p.normals, 12 * v) != 0 ||
                std::memcmp(g->prelit, p.prelit, 4 * v) != 0 || std::memcmp(g->texCoords[0], p.texCoords, 8 * v) != 0) {
                continue;
            }
            bool same = true;
            for (RzUInt32 t = 0; same && t < p.triangles; ++t) {
                const RzPolyTriangle &tri = g->triangles[t];
                same = tri.vertex[0] == (p.corners[2 * t] >> 16) && tri.vertex[1] == (p.corners[2 * t] & 0xFFFF) &&
                       tri.vertex[2] == (p.corners[2 * t + 1] >> 16) &&
                       tri.materialIndex == (p.corners[2 * t + 1] & 0xFFFF);
            }
            if (same && SameMeshSet(g->meshSet, p.meshSet, &g->materials, why)) {
                seen[i] = true;
                match = &p;
            }
        }
        if (match == nullptr) {
            *why = "a geometry differs from every parsed one";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Skin blending

struct SkinInput {
    int count = 0;
    std::vector<float> weights;
    std::vector<RzUInt32> indices;
    std::vector<RzV3d> positions, normals;
    float *palette = nullptr;  // 64 SSE-layout slots, 16-byte aligned
    SkinInput() = default;
    SkinInput(const SkinInput &) = delete;
    SkinInput &operator=(const SkinInput &) = delete;
    ~SkinInput() { std::free(palette); }
};

const int kBones = 64;

// Four weights per vertex (mixed: 1, 2, 3 or 4 drawn at random for each
// vertex, the rest zero, so that no branch predictor learns the counts; the
// seed is fixed, so runs compare).
void MakeSkin(int count, bool mixed, SkinInput *skin) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    skin->count = count;
    skin->palette = static_cast<float *>(std::aligned_alloc(16, 16 * sizeof(float) * kBones));
    for (int b = 0; b < kBones; ++b) {
        float *s = skin->palette + 16 * b;
        for (int k = 0; k < 16; ++k) s[k] = (k % 4 == 3) ? 0.0f : unit(random);
    }
    for (int i = 0; i < count; ++i) {
        const int used = mixed ? 1 + static_cast<int>(random() % 4) : 4;
        float w[4] = {0, 0, 0, 0}, sum = 0;
        for (int k = 0; k < used; ++k) sum += (w[k] = 0.25f + 0.5f * (unit(random) + 1.0f));
        for (int k = 0; k < 4; ++k) skin->weights.push_back(used == 1 ? (k == 0 ? 1.0f : 0.0f) : w[k] / sum);
        RzUInt32 word = 0;
        for (int k = 0; k < 4; ++k) word |= static_cast<RzUInt32>(random() % kBones) << (8 * k);
        skin->indices.push_back(word);
        skin->positions.push_back(RzV3d{unit(random) * 10, unit(random) * 10, unit(random) * 10});
        skin->normals.push_back(RzV3d{unit(random), unit(random), unit(random)});
    }
}

inline bool PositiveBits(float f) {
    RzInt32 i;
    std::memcpy(&i, &f, 4);
    return i > 0;
}

// A plain blend-first loop: each vertex's bone matrices blended by the
// weights weightsOf(i, e) puts in e, then the position and normal
// transformed once.
template <typename WeightsOf>
void PlainBlendWith(const SkinInput &skin, float *out, WeightsOf weightsOf) {
    for (int i = 0; i < skin.count; ++i) {
        float e[4];
        weightsOf(i, e);
        float m[12] = {};
        for (int k = 0; k < 4; ++k) {
            const float *s = skin.palette + 16 * ((skin.indices[static_cast<std::size_t>(i)] >> (8 * k)) & 0xFF);
            for (int j = 0; j < 12; ++j) m[j] += e[k] * s[j + (j / 3)];
        }
        const RzV3d &p = skin.positions[static_cast<std::size_t>(i)];
        const RzV3d &n = skin.normals[static_cast<std::size_t>(i)];
        float *o = out + 6 * i;
        for (int j = 0; j < 3; ++j) {
            o[j] = p.x * m[j] + p.y * m[3 + j] + p.z * m[6 + j] + m[9 + j];
            o[3 + j] = n.x * m[j] + n.y * m[3 + j] + n.z * m[6 + j];
        }
    }
}

// The plain loop: the vertex's weights by the four-weight rules.
void PlainBlend(const SkinInput &skin, float *out) {
    PlainBlendWith(skin, out, [&skin](int i, float *e) {
        const float *w = &skin.weights[4 * static_cast<std::size_t>(i)];
        e[0] = w[0];
        e[1] = w[1];
        e[2] = e[3] = 0;
        RzUInt32 bits;
        std::memcpy(&bits, &w[0], 4);
        if (bits >= 0x3F800000u) {
            e[0] = 1;
            e[1] = 0;
        } else if (PositiveBits(w[2])) {
            e[2] = w[2];
            e[3] = PositiveBits(w[3]) ? w[3] : 0;
        }
    });
}

// The plain loop as an outside measurement writes it: every vertex blends
// its four bone matrices by its four weights as they are (the weights a
// vertex does not use are 0).
void PlainBlendAllFour(const SkinInput &skin, float *out) {
    PlainBlendWith(skin, out, [&skin](int i, float *e) {
        std::memcpy(e, &skin.weights[4 * static_cast<std::size_t>(i)], 4 * sizeof(float));
    });
}

void ProjectBlend(const SkinInput &skin, float *out) {
    RzpSkinSSEBlend4(skin.count, skin.weights.data(), skin.indices.data(), skin.palette, out, skin.positions.data(),
                     out + 3, skin.normals.data(), 24);
}

bool SameBlend(const std::vector<float> &a, const std::vector<float> &b, std::string *why) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(std::fabs(a[i] - b[i]) <= 1e-4f * (1.0f + std::fabs(a[i])))) {
            *why = "vertex " + std::to_string(i / 6) + " component " + std::to_string(i % 6);
            return false;
        }
    }
    return true;
}

}  // namespace

bool RunAll(const Sizes &sizes, std::vector<Row> *rows, std::string *message) {
    Engine engine;
    if (!engine.Start()) {
        *message = "the engine did not start";
        return false;
    }
    bool ok = true;
    {
        rzfix::MaterialSet materials(kMaterials);
        struct WorldCase {
            const char *measure;
            bool meshSets;
            bool checkered;
            RzUInt32 flags;
            bool alternating;  // the alternating world, against the plain parse
        };
        const RzUInt32 arrays = RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED;
        const WorldCase worlds[] = {
            {"banded world, stored mesh sets", true, false, arrays, false},
            {"banded world, meshes built at load", false, false, arrays, false},
            {"banded world, tri-strips built at load", false, false, arrays | RZ_GEOMETRY_TRISTRIP, false},
            {"checkered world, meshes built at load", false, true, arrays, false},
            {"checkered world, tri-strips built at load", false, true, arrays | RZ_GEOMETRY_TRISTRIP, false},
            {"alternating world, meshes built at load", false, true, arrays, true},
            {"alternating world, tri-strips built at load", false, true, arrays | RZ_GEOMETRY_TRISTRIP, true},
        };
        for (const WorldCase &w : worlds) {
            if (std::string(w.measure).find(sizes.only) == std::string::npos) continue;
            const Bytes input =
                w.alternating
                    ? WorldInput(sizes.alternatingGrid, sizes.alternatingCells, materials, w.meshSets, true, w.flags)
                    : WorldInput(sizes.sectorGrid, sizes.sectorCells, materials, w.meshSets, w.checkered, w.flags);
            Row row{w.measure, 0, 0, w.alternating ? "plain parse" : "minimal parse", false, ""};
            if (w.alternating) row.outside = "arrays copied into a kept block";
            OutsideParsedWorld outside;
            {
                RzBspWorld *world = static_cast<RzBspWorld *>(ReadObject(input, ReadWorld));
                PlainWorld plain;
                PlainParsedWorld parsed;
                if (w.alternating) {
                    PlainParseWorld(input, &parsed);
                    OutsideParseWorld(input, &outside);
                } else {
                    ParseWorld(input, &plain);
                }
                if (world == nullptr) {
                    row.why = "the engine did not read the world";
                } else {
                    row.same = w.alternating ? SameWorld(world, parsed.sectors, w.meshSets, &row.why) &&
                                                   SameWorld(world, outside.sectors, w.meshSets, &row.why)
                                             : SameWorld(world, plain.sectors, w.meshSets, &row.why);
                    RzBspWorldDelete(world);
                }
            }
            TimeBoth(
                sizes.repeats, [&] { RzBspWorldDelete(static_cast<RzBspWorld *>(ReadObject(input, ReadWorld))); },
                [&] {
                    if (w.alternating) {
                        PlainParsedWorld parsed;
                        PlainParseWorld(input, &parsed);
                    } else {
                        PlainWorld plain;
                        ParseWorld(input, &plain);
                    }
                },
                &row,
                w.alternating ? std::function<void()>([&] { OutsideParseWorld(input, &outside); }) : nullptr);
            ok = ok && row.same;
            rows->push_back(row);
        }

        Row row{"clump, stored mesh sets", 0, 0, "minimal parse", false, ""};
        if (row.measure.find(sizes.only) != std::string::npos) {
            const Bytes clumpInput = ClumpInput(sizes, materials);
            if (clumpInput.empty()) {
                row.why = "the clump could not be written";
            } else {
                RzClumpModel *clump = static_cast<RzClumpModel *>(ReadObject(clumpInput, ReadClump));
                PlainClump plain;
                ParseClump(clumpInput, &plain);
                if (clump == nullptr) {
                    row.why = "the engine did not read the clump";
                } else {
                    row.same = SameClump(clump, plain, &row.why);
                    RzClumpModelDelete(clump);
                }
                TimeBoth(
                    sizes.repeats,
                    [&] { RzClumpModelDelete(static_cast<RzClumpModel *>(ReadObject(clumpInput, ReadClump))); },
                    [&] {
                        PlainClump plain;
                        ParseClump(clumpInput, &plain);
                    },
                    &row);
            }
            ok = ok && row.same;
            rows->push_back(row);
        }
    }
    for (bool mixed : {false, true}) {
        Row row{mixed ? "skin blend, 1-4 weights at random (SSE)" : "skin blend, four weights (SSE)", 0, 0,
                "plain blend-first loop", false, ""};
        if (row.measure.find(sizes.only) == std::string::npos) continue;
        row.outside = "plain loop, four weights as they are";
        SkinInput skin;
        MakeSkin(sizes.skinVertices, mixed, &skin);
        std::vector<float> project(6 * static_cast<std::size_t>(skin.count)), plain(project.size()),
            allFour(project.size());
        ProjectBlend(skin, project.data());
        PlainBlend(skin, plain.data());
        PlainBlendAllFour(skin, allFour.data());
        row.same = SameBlend(project, plain, &row.why) && SameBlend(project, allFour, &row.why);
        TimeBoth(
            sizes.repeats * 4, [&] { ProjectBlend(skin, project.data()); }, [&] { PlainBlend(skin, plain.data()); },
            &row, [&] { PlainBlendAllFour(skin, allFour.data()); });
        ok = ok && row.same;
        rows->push_back(row);
    }
    if (!ok) *message = "the two sides read different objects";
    return ok;
}

}  // namespace rzbench

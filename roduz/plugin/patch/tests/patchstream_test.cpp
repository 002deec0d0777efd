// Patch meshes in streams: the geometry's patch sub-chunk round trip, its
// size, corrupt bodies failing cleanly, out-of-memory while reading, and
// the patch-geometry writer's clumps read back as the game reads models.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "baclump.h"
#include "bamateri.h"
#include "baworld.h"
#include "fxclump.h"
#include "patchexpander.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "patchfixture.h"
#include "rzpskin.h"
#include "rzwldids.h"

namespace {

using patchtest::GeometryDesc;

class PatchStreamTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpPatchAttach());
    }

    template <typename W>
    std::vector<RzUInt8> Capture(W write) {
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        EXPECT_TRUE(write(s));
        RzMemoryStreamResult r = {nullptr, 0};
        RzByteStreamClose(s, &r);
        std::vector<RzUInt8> out(static_cast<RzUInt8 *>(r.buffer), static_cast<RzUInt8 *>(r.buffer) + r.length);
        RzEngineFree(r.buffer);
        return out;
    }

    // A mesh with every kind of data: 5 control points, 2 texture sets, 2
    // quad and 1 triangle records, two materials (the second listed twice).
    RzpPatchMesh *FullMesh() {
        RzpPatchMeshDefinition d = {RZP_PATCH_MESH_POSITIONS | RZP_PATCH_MESH_NORMALS | RZP_PATCH_MESH_PRELIT |
                                        (2u << RZP_PATCH_MESH_TEXSETS_SHIFT),
                                    5, 1, 2, 2};
        RzpPatchMesh *m = RzpPatchMeshNew(&d);
        if (!m) return nullptr;
        for (int v = 0; v < 5; ++v) {
            m->positions[v] = patchtest::ControlPosition(v);
            m->normals[v] = RzV3d{0, 1, static_cast<RzReal>(v)};
            m->prelit[v] = patchtest::ControlColour(v);
            m->texCoords[0][v] = RzTexCoords{static_cast<RzReal>(v), 0.25f};
            m->texCoords[1][v] = RzTexCoords{0.5f, static_cast<RzReal>(-v)};
        }
        for (RzUInt32 w = 0; w < 2 * RZP_PATCH_QUAD_WORDS; ++w) m->quadRecords[w] = 0x1000 + w;
        for (RzUInt32 w = 0; w < RZP_PATCH_TRI_WORDS; ++w) m->triRecords[w] = 0xABC00 + w;
        RzSurfaceMaterial *a = RzSurfaceMaterialNew();
        RzSurfaceMaterial *b = RzSurfaceMaterialNew();
        RzMaterialArrayAppend(&m->materials, a);
        RzMaterialArrayAppend(&m->materials, b);
        RzMaterialArrayAppend(&m->materials, b);
        RzSurfaceMaterialRelease(a);
        RzSurfaceMaterialRelease(b);
        return m;
    }

    // Reads a body; null when the stream cannot be had or the read fails.
    RzpPatchMesh *ReadBody(const std::vector<RzUInt8> &bytes, RzUInt32 length) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (!s) return nullptr;
        RzpPatchMesh *m = RzpPatchMeshChunkReadBody(s, length);
        RzByteStreamClose(s, nullptr);
        return m;
    }
    static long MeshAllocations() {
        const auto &h = rztest::Allocator().hints;
        return static_cast<long>(std::count(h.begin(), h.end(), static_cast<RzMemoryHint>(0x30028u)));
    }

    RzPolyGeometry *ReadGeometry(const std::vector<RzUInt8> &bytes) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzPolyGeometry *g = nullptr;
        if (RzByteStreamSeekChunk(s, rzID_POLYGEOMETRY, nullptr, nullptr)) g = RzPolyGeometryChunkRead(s);
        RzByteStreamClose(s, nullptr);
        return g;
    }
};

TEST_F(PatchStreamTest, MeshBodyRoundTripsAndMatchesItsSize) {
    RzpPatchMesh *m = FullMesh();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(RzpPatchMeshAllocationSize(&m->definition) - ((sizeof(RzpPatchMesh) + 7u) & ~7u),
              ((3u + 3u + 1u + 2u * 2u) * 5u + 17u * 2u + 11u) * 4u);
    const std::vector<RzUInt8> bytes =
        Capture([&](RzByteStream *s) { return RzpPatchMeshChunkWrite(m, s) != nullptr; });
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(RzpPatchMeshChunkSize(m)));
    EXPECT_EQ(RzLoadLE32(&bytes[8]), 1u);   // triangle count before quad count
    EXPECT_EQ(RzLoadLE32(&bytes[12]), 2u);
    RzpPatchMesh *back = ReadBody(bytes, static_cast<RzUInt32>(bytes.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->refCount, 1);
    EXPECT_EQ(back->reserved, 0xFFFFu);
    EXPECT_EQ(std::memcmp(&back->definition, &m->definition, sizeof m->definition), 0);
    EXPECT_EQ(back->texCoords[1][4].v, -4.0f);
    EXPECT_EQ(back->quadRecords[2 * RZP_PATCH_QUAD_WORDS - 1], 0x1000u + 33u);
    EXPECT_EQ(back->triRecords[0], 0xABC00u);
    ASSERT_EQ(RzpPatchMeshMaterialCount(back), 3);
    EXPECT_EQ(RzpPatchMeshMaterial(back, 1), RzpPatchMeshMaterial(back, 2));
    EXPECT_NE(RzpPatchMeshMaterial(back, 0), RzpPatchMeshMaterial(back, 1));
    EXPECT_EQ(Capture([&](RzByteStream *s) { return RzpPatchMeshChunkWrite(back, s) != nullptr; }), bytes);
    RzpPatchMeshDrop(back);
    RzpPatchMeshDrop(m);
}

TEST_F(PatchStreamTest, GeometryCarriesItsMeshThroughItsChunk) {
    GeometryDesc desc;
    desc.normals = true;
    desc.texSets = 1;
    desc.meshes = {patchtest::PatchIndices(0)};
    desc.quadPatches = 1;
    RzPolyGeometry *g = patchtest::BuildGeometry(desc);
    ASSERT_NE(g, nullptr);
    RzpPatchGeometryGetMesh(g)->quadRecords[3] = 77;
    const std::vector<RzUInt8> bytes = Capture([&](RzByteStream *s) {
        return RzPolyGeometryChunkWrite(g, s) != nullptr;
    });
    RzPolyGeometry *back = ReadGeometry(bytes);
    ASSERT_NE(back, nullptr) << std::hex << rztest::TakeError().code;
    RzpPatchMesh *mesh = RzpPatchGeometryGetMesh(back);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->geometry, back);
    EXPECT_EQ(mesh->quadRecords[3], 77u);
    EXPECT_EQ(mesh->definition.texCoordSets, 1u);
    EXPECT_EQ(back->refCount, 1);  // the mesh's link holds no reference
    // Released alone, geometry and mesh both go (the fixture checks leaks).
    RzPolyGeometryRelease(back);
    RzPolyGeometryRelease(g);
}

// A body built byte by byte: definition {flags, control points, triangle
// patches, quad patches, texture sets}, positions, colours, texture
// coordinates, the quad record, the triangle record, and an empty material
// list. It reads into those fields, and the writer gives the same bytes.
TEST_F(PatchStreamTest, GoldenBodyReadsFieldByFieldAndIsWhatTheWriterWrites) {
    std::vector<RzUInt8> body;
    auto u32 = [&](RzUInt32 v) {
        body.resize(body.size() + 4);
        RzStoreLE32(&body[body.size() - 4], v);
    };
    auto f32 = [&](RzReal v) {
        body.resize(body.size() + 4);
        RzStoreLEReal(&body[body.size() - 4], v);
    };
    for (RzUInt32 w : {0x00010005u, 2u, 1u, 1u, 1u}) u32(w);
    for (RzReal v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) f32(v);
    body.insert(body.end(), {10, 20, 30, 40, 50, 60, 70, 80});
    for (RzReal v : {0.5f, 0.25f, 0.75f, 1.0f}) f32(v);
    for (RzUInt32 w = 0; w < RZP_PATCH_QUAD_WORDS; ++w) u32(0x100 + w);
    for (RzUInt32 w = 0; w < RZP_PATCH_TRI_WORDS; ++w) u32(0x200 + w);
    for (RzUInt32 w : {rzID_SURFACELIST, 16u, 0x1803FFFFu, RZ_CHUNK_STRUCT, 4u, 0x1803FFFFu, 0u}) u32(w);
    ASSERT_EQ(body.size(), 20u + 24 + 8 + 16 + 4 * 17 + 4 * 11 + 28);

    RzpPatchMesh *m = ReadBody(body, static_cast<RzUInt32>(body.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->definition.flags, 0x00010005u);
    EXPECT_EQ(m->definition.controlPoints, 2u);
    EXPECT_EQ(m->definition.triPatches, 1u);
    EXPECT_EQ(m->definition.quadPatches, 1u);
    EXPECT_EQ(m->definition.texCoordSets, 1u);
    EXPECT_EQ(m->normals, nullptr);
    ASSERT_NE(m->positions, nullptr);
    EXPECT_EQ(m->positions[1].x, 4.0f);
    EXPECT_EQ(m->positions[1].z, 6.0f);
    ASSERT_NE(m->prelit, nullptr);
    EXPECT_EQ(m->prelit[0].red, 10);
    EXPECT_EQ(m->prelit[1].alpha, 80);
    ASSERT_NE(m->texCoords[0], nullptr);
    EXPECT_EQ(m->texCoords[0][0].v, 0.25f);
    EXPECT_EQ(m->texCoords[0][1].u, 0.75f);
    EXPECT_EQ(m->quadRecords[16], 0x110u);
    EXPECT_EQ(m->triRecords[0], 0x200u);
    EXPECT_EQ(m->triRecords[10], 0x20Au);
    EXPECT_EQ(RzpPatchMeshMaterialCount(m), 0);
    EXPECT_EQ(RzpPatchMeshChunkSize(m), static_cast<RzInt32>(body.size()));
    EXPECT_EQ(Capture([&](RzByteStream *s) { return RzpPatchMeshChunkWrite(m, s) != nullptr; }), body);
    RzpPatchMeshDrop(m);
}

// Every body cut short, and bodies with counts or sets that do not fit, fail
// with a stream error and leave nothing allocated.
TEST_F(PatchStreamTest, CorruptBodiesFailCleanly) {
    RzpPatchMesh *m = FullMesh();
    ASSERT_NE(m, nullptr);
    const std::vector<RzUInt8> bytes =
        Capture([&](RzByteStream *s) { return RzpPatchMeshChunkWrite(m, s) != nullptr; });
    RzpPatchMeshDrop(m);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<RzUInt8> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(ReadBody(shorter, static_cast<RzUInt32>(cut)), nullptr) << "cut at " << cut;
        rztest::TakeError();
        // The same bytes inside a longer stream, but a body length that ends early.
        EXPECT_EQ(ReadBody(bytes, static_cast<RzUInt32>(cut)), nullptr) << "length " << cut;
        EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_STREAM_READ)) << "length " << cut;
    }
    struct Case {
        const char *what;
        std::size_t word;
        RzUInt32 value;
    } cases[] = {
        {"control points past the body", 1, 0x40000000u},
        {"quad records past the body", 3, 0x10000000u},
        {"triangle records past the body", 2, 0xFFFFFFFFu},
        {"nine texture sets", 4, 9u},
    };
    for (const Case &c : cases) {
        std::vector<RzUInt8> bad = bytes;
        RzStoreLE32(&bad[4 * c.word], c.value);
        const long before = MeshAllocations();
        EXPECT_EQ(ReadBody(bad, static_cast<RzUInt32>(bad.size())), nullptr) << c.what;
        EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_STREAM_READ)) << c.what;
        EXPECT_EQ(MeshAllocations(), before) << c.what << ": allocated before checking";
    }
    // No material list after the records: the chunk there has another type.
    std::vector<RzUInt8> noList = bytes;
    const std::size_t listAt = 20 + ((3 + 3 + 1 + 2 * 2) * 5 + 17 * 2 + 11) * 4;
    ASSERT_EQ(RzLoadLE32(&noList[listAt]), rzID_SURFACELIST);
    RzStoreLE32(&noList[listAt], 0x7F0u);
    EXPECT_EQ(ReadBody(noList, static_cast<RzUInt32>(noList.size())), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_STREAM_READ));
}

TEST_F(PatchStreamTest, OutOfMemoryWhileReadingLeavesNothing) {
    RzpPatchMesh *m = FullMesh();
    ASSERT_NE(m, nullptr);
    const std::vector<RzUInt8> bytes =
        Capture([&](RzByteStream *s) { return RzpPatchMeshChunkWrite(m, s) != nullptr; });
    RzpPatchMeshDrop(m);
    rztest::OutOfMemoryOptions oom;
    oom.limit = 200;
    rztest::OutOfMemorySweep(
        [&] {
            RzpPatchMesh *back = ReadBody(bytes, static_cast<RzUInt32>(bytes.size()));
            if (!back) return false;
            RzpPatchMeshDrop(back);
            return true;
        },
        oom);
}

// One quad patch on a 4 × 4 grid and a triangle patch whose base is the
// grid's top row, prelit, with the texture coordinates telling the kinds
// apart: 16 + 6 control points.
rzfix::PatchFixture QuadAndTriangle() {
    rzfix::PatchFixture f;
    for (int v = 0; v < 22; ++v) {
        f.positions.push_back(patchtest::ControlPosition(v));
        f.prelit.push_back(patchtest::ControlColour(v));
        f.texCoords.push_back(RzTexCoords{static_cast<RzReal>(v + 1), 0.5f});
    }
    f.texCoords[5].u = 0.0f;
    rzfix::PatchFixture::Material material;
    material.colour = RzRGBA{200, 100, 50, 255};
    material.patches.push_back(patchtest::PatchIndices(0));
    material.patches.push_back({12, 13, 14, 15, 16, 17, 18, 19, 20, 21});
    f.materials.push_back(material);
    return f;
}

RzClumpModel *ReadClump(const std::vector<RzUInt8> &bytes) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    RzClumpModel *clump = nullptr;
    if (s && RzByteStreamSeekChunk(s, rzID_CLUMP, nullptr, nullptr)) clump = RzClumpModelChunkRead(s);
    RzByteStreamClose(s, nullptr);
    return clump;
}

RzDrawableAtomic *FirstAtomic(RzClumpModel *clump) {
    RzDrawableAtomic *first = nullptr;
    RzClumpModelEachAtomic(
        clump,
        [](RzDrawableAtomic *atomic, void *data) {
            *static_cast<RzDrawableAtomic **>(data) = atomic;
            return static_cast<RzDrawableAtomic *>(nullptr);
        },
        &first);
    return first;
}

// The writer's clump read back as the level reads a model: the atomic takes
// the geometry's patch mesh, the mesh set holds 16 places per patch, the
// mesh carries the control data, one record per patch and the material,
// and the tessellation finds one quad and one triangle patch.
TEST_F(PatchStreamTest, WrittenPatchClumpReadsBackAsDescribed) {
    const rzfix::PatchFixture f = QuadAndTriangle();
    RzPolyGeometry *written = rzfix::PatchGeometry(f);
    ASSERT_NE(written, nullptr);
    const std::vector<RzUInt8> bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(written));
    RzPolyGeometryRelease(written);
    RzClumpModel *clump = ReadClump(bytes);
    ASSERT_NE(clump, nullptr) << std::hex << rztest::TakeError().code;
    RzDrawableAtomic *atomic = FirstAtomic(clump);
    ASSERT_NE(atomic, nullptr);
    const RzPolyGeometry *g = atomic->geometry;
    ASSERT_NE(g, nullptr);
    RzpPatchMesh *mesh = RzpPatchGeometryGetMesh(g);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(RzpPatchAtomicGetMesh(atomic), mesh);

    ASSERT_NE(g->meshSet, nullptr);
    ASSERT_EQ(g->meshSet->meshCount, 1u);
    const RzMaterialMesh &m = RzMeshSetMeshes(g->meshSet)[0];
    ASSERT_EQ(m.indexCount, 32u);
    EXPECT_EQ(m.indices[16], 12u);
    EXPECT_EQ(m.indices[25], 21u);  // the triangle's tip
    EXPECT_EQ(m.indices[31], 21u);  // and its unused places after it
    EXPECT_EQ(m.material->colour.red, 200);

    EXPECT_EQ(mesh->definition.flags,
              RZP_PATCH_MESH_POSITIONS | RZP_PATCH_MESH_PRELIT | (1u << RZP_PATCH_MESH_TEXSETS_SHIFT));
    EXPECT_EQ(mesh->definition.controlPoints, 22u);
    EXPECT_EQ(mesh->definition.quadPatches, 1u);
    EXPECT_EQ(mesh->definition.triPatches, 1u);
    EXPECT_EQ(mesh->positions[21].y, f.positions[21].y);
    EXPECT_EQ(mesh->prelit[7].green, f.prelit[7].green);
    EXPECT_EQ(mesh->texCoords[0][5].u, 0.0f);
    EXPECT_EQ(mesh->quadRecords[15], 15u);
    EXPECT_EQ(mesh->quadRecords[16], 0u);  // the material's index
    EXPECT_EQ(mesh->triRecords[9], 21u);
    ASSERT_EQ(RzpPatchMeshMaterialCount(mesh), 1);
    EXPECT_EQ(RzpPatchMeshMaterial(mesh, 0)->colour.red, 200);
    // At LOD 3: a 4 × 4 grid and a triangle of 10 vertices.
    EXPECT_EQ(RzpPatchVertexTotal(g, 3), 16u + 10u);
    RzClumpModelDelete(clump);
}

// Descriptions that do not hold together give no geometry, and leave
// nothing behind (the fixture checks).
TEST_F(PatchStreamTest, PatchWriterRefusesWhatWouldNotDrawAsDescribed) {
    struct Case {
        const char *what;
        void (*bend)(rzfix::PatchFixture &);
    } cases[] = {
        {"a patch of 12 indices", [](rzfix::PatchFixture &f) { f.materials[0].patches[0].resize(12); }},
        {"an index past the points", [](rzfix::PatchFixture &f) { f.materials[0].patches[1][9] = 22; }},
        {"a colour short", [](rzfix::PatchFixture &f) { f.prelit.pop_back(); }},
        {"a quad patch marked a triangle", [](rzfix::PatchFixture &f) { f.texCoords[5].u = 1.0f; }},
        {"a triangle patch marked a quad", [](rzfix::PatchFixture &f) { f.texCoords[17].u = 0.0f; }},
        {"a triangle patch without texture coordinates", [](rzfix::PatchFixture &f) { f.texCoords.clear(); }},
        {"no points", [](rzfix::PatchFixture &f) { f = rzfix::PatchFixture(); }},
    };
    for (const Case &c : cases) {
        rzfix::PatchFixture f = QuadAndTriangle();
        c.bend(f);
        RzPolyGeometry *g = rzfix::PatchGeometry(f);
        EXPECT_EQ(g, nullptr) << c.what;
        RzPolyGeometryRelease(g);
    }
}

}  // namespace

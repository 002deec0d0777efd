// Instance records on the real device under Wine: index buffers built from
// mesh sets (strips turned into bounded lists), vertex streams that read back
// as their declaration says, drawing in place, morphing across a device
// reset, partial re-instancing, and the release of everything a record holds
// when it is evicted, its owner dies or it lives outside the arena.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "baclump.h"
#include "basector.h"
#include "baworld.h"
#include "d3d9usage.h"
#include "d3d9vertexbuffer.h"
#include "plcore/baresour.h"
#include "rztestsupport.h"
#include "worldpipe_fixture.h"

namespace rzd3d9test {
namespace {

// What one mesh record should hold. startIndex counts from the start of the index buffer that the
// meshes share, and minVertex is the lowest vertex the mesh uses, which for an unindexed mesh is
// where its vertices begin.
struct MeshExpect {
    RzUInt32 indexCount, minVertex, vertexCount, startIndex, primitiveCount;
};

// One mesh set and the record it should give. The triangle count goes to the sector, not to the
// mesh set, because it bounds how far a strip may expand: three indices for each triangle.
struct IndexCase {
    const char *name;
    RzUInt32 flags;
    RzUInt16 triangles;
    std::vector<MeshSpec> meshes;
    RzUInt32 primitiveType;
    std::vector<RzUInt16> buffer;  // empty: no index buffer
    std::vector<MeshExpect> expect;
};

// Starts with totalIndexCount zeros, so a missing buffer or a refused lock gives zeros and not a
// shorter list. An unindexed record therefore equals the empty expectation only when its total is
// 0 as well.
std::vector<RzUInt16> ReadIndices(RzD3D9InstanceHeader *header) {
    std::vector<RzUInt16> out(header->totalIndexCount);
    void *data = nullptr;
    if (header->indexBuffer != nullptr && SUCCEEDED(header->indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
        std::memcpy(out.data(), data, out.size() * sizeof(RzUInt16));
        header->indexBuffer->Unlock();
    }
    return out;
}

using InstancerTest = WorldPipeTest;

// Runs each mesh set through the instancer and compares header, buffer and mesh records. In
// "list", 102 101 100 becomes 2 1 0 and sorts after its twin 0 1 2; the second mesh, 5 3 4,
// becomes 2 0 1 and starts at index 6. In "degenerate strip start", 5 5 6 is dropped and the odd
// triangle 5 6 7 is re-wound to 7 6 5, stored as 2 1 0. Six strip indices for two triangles are
// not more than 3 * 2, so that strip stays a strip with 6 - 2 = 4 primitives.
TEST_F(InstancerTest, IndexBuffersFromMeshSets) {
    const IndexCase cases[] = {
        // Indices relative to the smallest; list triangles sorted by their corners.
        {"list", 0x00, 4, {{{102, 101, 100, 100, 101, 102}}, {{5, 3, 4}}}, D3DPT_TRIANGLELIST,
         {0, 1, 2, 2, 1, 0, 2, 0, 1}, {{6, 100, 3, 0, 2}, {3, 3, 3, 6, 1}}},
        // More strip indices than three per triangle: a list of at most three
        // per triangle, even when the strip would expand further.
        {"strip past 3T", 0x01, 1, {{{0, 1, 2, 3}}}, D3DPT_TRIANGLELIST, {0, 1, 2}, {{3, 0, 4, 0, 1}}},
        {"degenerate strip start", 0x01, 1, {{{5, 5, 6, 7}}}, D3DPT_TRIANGLELIST, {2, 1, 0}, {{3, 5, 3, 0, 1}}},
        {"strip of exactly 3T", 0x01, 2, {{{0, 1, 2, 3, 4, 5}}}, D3DPT_TRIANGLESTRIP, {0, 1, 2, 3, 4, 5},
         {{6, 0, 6, 0, 4}}},
        {"points", 0x10, 1, {{{0, 1, 2}}}, D3DPT_POINTLIST, {0, 1, 2}, {{3, 0, 3, 0, 0}}},
        {"unindexed", 0x100, 3, {{{0, 0, 0}}, {{0, 0, 0, 0, 0, 0}}}, D3DPT_TRIANGLELIST, {},
         {{0, 0, 3, 0, 1}, {0, 3, 6, 0, 2}}},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        RzBspSector sector = {};
        sector.triangleCount = c.triangles;
        RzMeshSet *set = NewMeshSet(c.flags, c.meshes, 21);
        RzArenaEntry *slot = nullptr;
        // With no instance callback the vertex streams are left alone, so a zeroed sector with
        // just a triangle count will do. The serial 21 given to the mesh set must turn up in the
        // header, since the sector node compares the two to spot a stale record.
        RzArenaEntry *entry = RzD3D9Instance(&sector, &sector, RZ_D3D9_OBJECT_SECTOR, &slot, set, nullptr, RZ_FALSE);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(slot, entry);
        RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
        EXPECT_EQ(header->serial, 21u);
        EXPECT_EQ(header->meshCount, c.meshes.size());
        EXPECT_EQ(header->primitiveType, c.primitiveType);
        // An empty expected buffer means that no index buffer may exist at all, not that one of
        // zero length is there.
        EXPECT_EQ(header->indexBuffer != nullptr, !c.buffer.empty());
        EXPECT_EQ(ReadIndices(header), c.buffer);
        for (std::size_t m = 0; m < c.expect.size(); ++m) {
            const RzD3D9MeshInstance &r = RzD3D9InstanceMeshes(header)[m];
            const MeshExpect &e = c.expect[m];
            EXPECT_EQ(r.indexCount, e.indexCount) << m;
            EXPECT_EQ(r.minVertex, e.minVertex) << m;
            EXPECT_EQ(r.vertexCount, e.vertexCount) << m;
            EXPECT_EQ(r.startIndex, e.startIndex) << m;
            EXPECT_EQ(r.primitiveCount, e.primitiveCount) << m;
            EXPECT_EQ(r.material, c.meshes[m].material);
        }
        RzArenaEntryFree(entry);
        // Freeing an entry also clears the slot it was stored in, so the owner is not left with a
        // dangling pointer.
        EXPECT_EQ(slot, nullptr);
        RzMeshSetDelete(set);
    }
}

// Without its index buffer a record cannot draw what its counts say: the
// instancing fails (the next render tries again) and nothing is left behind.
TEST_F(InstancerTest, RefusedIndexBufferFailsTheInstance) {
    RzBspSector sector = {};
    sector.triangleCount = 1;
    RzMeshSet *set = NewMeshSet(0, {{{0, 1, 2}}});
    RzArenaEntry *slot = nullptr;
    // The refusal is set up just before the call it is meant for, after the mesh set has been
    // made.
    Log().FailNext("CreateIndexBuffer", E_OUTOFMEMORY);
    EXPECT_EQ(RzD3D9Instance(&sector, &sector, RZ_D3D9_OBJECT_SECTOR, &slot, set, nullptr, RZ_FALSE), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));
    EXPECT_EQ(slot, nullptr);
    // The arena room taken for the record must be given back too, not just the slot left empty.
    EXPECT_EQ(RzResourceArenaGet()->usedBytes, 0u);
    RzMeshSetDelete(set);
}

// A quad with every part a geometry can have: positions, normals, prelit
// colours, two texture sets.
const RzV3d kQuad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Three normals lie on an axis and pack without loss. The last has unit length but components that
// fall between the steps of a packed format, so it is the one that needs the tolerance.
const RzV3d kNormals[4] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.6f, 0.8f, 0}};
// Only vertex 2 is translucent, which is enough to set the vertex alpha mark of the whole mesh.
const RzRGBA kColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {10, 20, 30, 255}};
const RzTexCoords kSet0[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Differs from set 0 in both u and v, so a mix-up of the sets shows. Along x, u grows from 0.25 to
// 0.75, which fixes the tangent's direction as +x.
const RzTexCoords kSet1[4] = {{0.25f, 0}, {0.75f, 0}, {0.75f, -1}, {0.25f, -1}};
// The number of texture sets is a count shifted into the flags, not a bit for each set.
const RzUInt32 kQuadFlags = RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | (2u << RZ_GEOMETRY_TEXCOORD_SETS_SHIFT);

// Copies four vertices into every array, so the geometry must have been made with kQuadFlags and
// at least four vertices. Returns its argument so that it can wrap NewGeometry.
RzPolyGeometry *FillQuad(RzPolyGeometry *geometry) {
    std::memcpy(geometry->morphTargets[0].positions, kQuad, sizeof(kQuad));
    std::memcpy(geometry->morphTargets[0].normals, kNormals, sizeof(kNormals));
    std::memcpy(geometry->prelit, kColours, sizeof(kColours));
    std::memcpy(geometry->texCoords[0], kSet0, sizeof(kSet0));
    std::memcpy(geometry->texCoords[1], kSet1, sizeof(kSet1));
    return geometry;
}

// One device setup and usage, with the layout they should lead to: how many streams there are and
// which declaration type the normals get.
struct StreamCase {
    const char *name;
    bool software;
    RzUInt32 usage;
    bool dec3n;
    RzUInt32 streams;
    BYTE normalType;
};

// Sets up the device as the parameter asks. gtest makes the parameter available before it builds
// the fixture, so the constructor may already read it.
class StreamTest : public WorldPipeTest, public ::testing::WithParamInterface<StreamCase> {
protected:
    StreamTest() { options.softwareTransform = GetParam().software; }
    void Inject() override {
        if (GetParam().dec3n) {
            // Adds the packed normal type to the reported capabilities and keeps the other bits,
            // so the case does not depend on what the real device offers.
            rzd3d9test::Inject().caps = [](D3DCAPS9 &caps) { caps.DeclTypes |= D3DDTCAPS_DEC3N; };
        }
    }
};

// Instances the quad, checks how its parts are spread over the streams, then reads every vertex
// back through the declaration. Reading by usage and not by fixed offsets lets one body serve all
// the layouts.
TEST_P(StreamTest, StreamsReadBackAsTheDeclarationSays) {
    const StreamCase &c = GetParam();
    RzPolyGeometry *geometry = FillQuad(NewGeometry(kQuadFlags, 4, NewMeshSet(0, {{{0, 1, 2, 0, 2, 3}}})));
    // Usage has to be set before the instancing, because that is when the parts are divided
    // between the streams.
    RzD3D9PolyGeometrySetUsage(geometry, c.usage);
    RzDrawableAtomic atomic = {};
    atomic.geometry = geometry;
    RzArenaEntry *entry = RzD3D9Instance(&atomic, geometry, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry,
                                         geometry->meshSet, RzD3D9AtomicInstanceDefault, RZ_FALSE);
    ASSERT_NE(entry, nullptr);
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    EXPECT_EQ(header->totalVertexCount, 4u);
    EXPECT_EQ(header->streams[1].vertexBuffer != nullptr, c.streams == 2);
    // A geometry with a dynamic stream has to be filled again after a device reset, so it is
    // tracked; one with a managed stream alone is not.
    EXPECT_EQ(RzD3D9IsTrackedForRestore(geometry), c.streams == 2);
    if (c.streams == 2) {
        // Only the changing set lives in the dynamic stream 0.
        EXPECT_EQ(header->streams[0].elementMask, RZ_D3D9_ELEMENT_TEXCOORDS(0));
        EXPECT_EQ(header->streams[0].managed, 0);
        EXPECT_EQ(header->streams[1].elementMask, 0x2E);
        EXPECT_EQ(header->streams[1].managed, 1);
        // The two streams start at different places in their buffers, and one base vertex cannot
        // stand for both. Each gets its own byte offset instead, and the base vertex stays 0.
        EXPECT_EQ(header->useStreamOffsets, 1u);
        EXPECT_EQ(RzD3D9InstanceMeshes(header)[0].baseVertex, 0u);
    } else {
        EXPECT_EQ(header->streams[0].managed, 1);
        // With one stream the base vertex carries the position in the buffer: at a stride of 32,
        // an offset of 320 bytes means that the mesh starts at vertex 10.
        EXPECT_EQ(RzD3D9InstanceMeshes(header)[0].baseVertex, header->streams[0].offset / header->streams[0].stride);
    }
    for (const D3DVERTEXELEMENT9 &e : DeclarationOf(header)) {
        if (e.Usage == D3DDECLUSAGE_NORMAL) {
            EXPECT_EQ(e.Type, c.normalType);
        }
    }
    // Vertex 2's colour has alpha 128.
    EXPECT_EQ(RzD3D9InstanceMeshes(header)[0].vertexAlpha, 1u);

    // A DEC3N component has steps of 1/511. The value 0.6 would be 306.6 steps, so it cannot come
    // back exactly but must land within one step. FLOAT3 normals must match to the bit.
    const RzReal normalTolerance = c.normalType == D3DDECLTYPE_DEC3N ? 1.0f / 511 : 0.0f;
    for (RzUInt32 v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        RzReal got[4];
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_POSITION, 0, v, got));
        EXPECT_EQ(got[0], kQuad[v].x);
        EXPECT_EQ(got[1], kQuad[v].y);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_NORMAL, 0, v, got));
        EXPECT_NEAR(got[0], kNormals[v].x, normalTolerance);
        EXPECT_NEAR(got[1], kNormals[v].y, normalTolerance);
        EXPECT_NEAR(got[2], kNormals[v].z, normalTolerance);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_COLOR, 0, v, got));
        // Channels read back as 0 to 1, so they are scaled and rounded to the byte they came from.
        // Checking red and blue apart catches swapped channels: vertex 0 is 255 in red and 0 in
        // blue.
        EXPECT_EQ(std::lround(got[0] * 255), kColours[v].red);
        EXPECT_EQ(std::lround(got[2] * 255), kColours[v].blue);
        EXPECT_EQ(std::lround(got[3] * 255), kColours[v].alpha);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_TEXCOORD, 0, v, got));
        EXPECT_EQ(got[0], kSet0[v].u);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_TEXCOORD, 1, v, got));
        EXPECT_EQ(got[1], kSet1[v].v);
        // The result tells whether the declaration has a tangent at all, so this also checks that
        // none is added when the usage does not ask for it.
        const bool tangent = ReadElement(header, D3DDECLUSAGE_TANGENT, 0, v, got);
        EXPECT_EQ(tangent, (c.usage & RZ_D3D9_USAGE_TANGENTS) != 0);
        if (tangent) {
            // Set 1 (the last) runs against x on this quad: u grows with x.
            EXPECT_NEAR(got[0], 1.0f, 1e-6f);
            EXPECT_NEAR(got[1], 0.0f, 1e-6f);
        }
    }
    RzPolyGeometryRelease(geometry);
    // Releasing the geometry must also end its tracking, or a later device reset would reach for a
    // geometry that is gone.
    EXPECT_FALSE(RzD3D9IsTrackedForRestore(geometry));
}

// The last argument turns each case name into part of the test's name, where gtest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StreamTest,
    ::testing::Values(StreamCase{"one_stream_with_tangents", true, RZ_D3D9_USAGE_TANGENTS, false, 1, D3DDECLTYPE_FLOAT3},
                      StreamCase{"dec3n_normals", false, 0, true, 1, D3DDECLTYPE_DEC3N},
                      StreamCase{"changing_texture_set", false, RZ_D3D9_USAGE_TEXCOORDS(0), false, 2,
                                 D3DDECLTYPE_FLOAT3}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

// Runs with hardware transform, the setting under which these tests expect changing parts to get a
// dynamic stream of their own.
class HardwareTest : public WorldPipeTest {
protected:
    HardwareTest() { options.softwareTransform = false; }
};

// Usage flags that name parts the geometry lacks are ignored: a second stream
// without elements would need a 0-byte buffer, which the device refuses.
TEST_F(HardwareTest, UsageNamingMissingPartsStillInstances) {
    // The geometry has positions and normals only. Colours and texture sets are absent, and
    // tangents have no texture set to follow, so the first four cases keep one stream. The last
    // names positions as well, which do exist, and so splits.
    const struct {
        RzUInt32 usage;
        RzUInt32 streams;
    } cases[] = {{RZ_D3D9_USAGE_COLOURS, 1},
                 {RZ_D3D9_USAGE_TEXCOORDS(0), 1},
                 {RZ_D3D9_USAGE_TANGENTS, 1},
                 {RZ_D3D9_USAGE_COLOURS | RZ_D3D9_USAGE_TEXCOORDS(1), 1},
                 {RZ_D3D9_USAGE_COLOURS | RZ_D3D9_USAGE_POSITIONS, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.usage);
        RzPolyGeometry *geometry = NewGeometry(RZ_GEOMETRY_NORMALS, 3, NewMeshSet(0, {{{0, 1, 2}}}));
        RzD3D9PolyGeometrySetUsage(geometry, c.usage);
        RzDrawableAtomic atomic = {};
        atomic.geometry = geometry;
        RzArenaEntry *entry = RzD3D9Instance(&atomic, geometry, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry,
                                             geometry->meshSet, RzD3D9AtomicInstanceDefault, RZ_FALSE);
        ASSERT_NE(entry, nullptr);
        RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
        // Stream 0 must hold something even when the usage names only missing parts.
        EXPECT_NE(header->streams[0].stride, 0u);
        EXPECT_EQ(header->streams[1].vertexBuffer != nullptr, c.streams == 2);
        RzPolyGeometryRelease(geometry);
    }
}

// A mesh that uses vertices 100 to 102 only: its indices are stored relative
// to 100 and the base vertex puts them back in place.
TEST_F(InstancerTest, MeshOfHighVerticesDrawsInPlace) {
    RzPolyGeometry *geometry = NewGeometry(RZ_GEOMETRY_PRELIT, 103, NewMeshSet(0, {{{100, 101, 102}}}));
    for (int v = 0; v < 100; ++v) {
        // The hundred unused vertices are green and lie on one line near the bottom edge. A draw
        // that forgot the base vertex would pick three of them and leave the tested pixel without
        // red.
        geometry->morphTargets[0].positions[v] = {-0.9f + 0.001f * v, -0.9f, 0.5f};
        geometry->prelit[v] = {0, 255, 0, 255};
    }
    const RzV3d triangle[3] = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}};
    for (int v = 0; v < 3; ++v) {
        geometry->morphTargets[0].positions[100 + v] = triangle[v];
        geometry->prelit[100 + v] = {255, 0, 0, 255};
    }
    RzDrawableAtomic atomic = {};
    atomic.geometry = geometry;
    RzArenaEntry *entry = RzD3D9Instance(&atomic, geometry, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry,
                                         geometry->meshSet, RzD3D9AtomicInstanceDefault, RZ_FALSE);
    ASSERT_NE(entry, nullptr);
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    const RzD3D9MeshInstance &mesh = RzD3D9InstanceMeshes(header)[0];
    EXPECT_EQ(mesh.minVertex, 100u);
    EXPECT_EQ(mesh.vertexCount, 3u);
    // Two shifts add up here: where the geometry starts in the shared buffer, and the 100 taken
    // off the indices. If the geometry starts at vertex 10, the base vertex is 110, and the stored
    // index 2 fetches vertex 112, which is the geometry's vertex 102.
    EXPECT_EQ(mesh.baseVertex, header->streams[0].offset / header->streams[0].stride + 100);
    EXPECT_EQ(ReadIndices(header), (std::vector<RzUInt16>{0, 1, 2}));
    // The pixel lies inside the red triangle, so opaque red proves that vertices 100 to 102 were
    // fetched.
    EXPECT_EQ(DrawAndRead([&] { DrawRecord(entry); }, 80, 60, "instance_high_vertices"), 0xFFFF0000u);
    RzPolyGeometryRelease(geometry);
}

// Two morph targets: a small triangle on the left and on the right.
RzPolyGeometry *MorphingTriangle(RzPolyGeometry *geometry) {
    // A negative result means that no target was added. The geometry then comes back with its
    // single target, which the caller can tell from morphTargetCount.
    if (RzMorphShapeAdd(geometry, 1) < 0) {
        return geometry;
    }
    for (int t = 0; t < 2; ++t) {
        // The targets mirror each other about x = 0. Halfway, the corners at -0.8 and 0.4 meet at
        // -0.2, so the blended triangle stands in the middle, where neither target does.
        const RzReal x = t == 0 ? -0.6f : 0.6f;
        RzV3d *p = geometry->morphTargets[t].positions;
        p[0] = {x - 0.2f, -0.2f, 0.5f};
        p[1] = {x + 0.2f, -0.2f, 0.5f};
        p[2] = {x, 0.2f, 0.5f};
    }
    for (int v = 0; v < 3; ++v) {
        geometry->prelit[v] = {255, 255, 255, 255};
    }
    return geometry;
}

// Draws the atomic's record as the atomic node does: re-instance when the
// geometry was edited or morphs, then draw.
void RefreshAndDraw(WorldPipeTest *test, RzDrawableAtomic *atomic) {
    RzPolyGeometry *geometry = atomic->geometry;
    RzArenaEntry *entry = geometry->arenaEntry;
    // A morphing geometry goes through the re-instance on each draw, even without lock flags,
    // because its blend may have moved since the last one.
    if (geometry->lockFlags != 0 || geometry->morphTargetCount > 1) {
        // In a helper that returns void, a failed assertion leaves only this function: the record
        // is not drawn and the marks below stay set.
        ASSERT_TRUE(RzD3D9AtomicReinstanceDefault(atomic, entry, RzD3D9AtomicInstanceDefault));
        atomic->interpolation.flags &= ~RZ_INTERP_DIRTY;
        // The marks are cleared only after the streams have been rewritten, as they are what says
        // which parts still need it.
        geometry->lockFlags = 0;
    }
    test->DrawRecord(entry);
}

using MorphTest = HardwareTest;

// Draws the blend, draws it again after a device reset, then draws target 0 alone. Each pixel read
// tells where the triangle stands.
TEST_F(MorphTest, MorphingAtomicDrawsAtTheMidpointAlsoAfterAReset) {
    RzPolyGeometry *geometry = MorphingTriangle(NewGeometry(RZ_GEOMETRY_PRELIT, 3, NewMeshSet(0, {{{0, 1, 2}}})));
    ASSERT_EQ(geometry->morphTargetCount, 2);
    RzDrawableAtomic atomic = {};
    atomic.geometry = geometry;
    // Halfway between target 0 and target 1, marked dirty so that the blend is worked out.
    atomic.interpolation = {RZ_INTERP_DIRTY, 0, 1, 1.0f, 1.0f, 0.5f};
    // The record lives on the atomic when the geometry morphs.
    ASSERT_NE(RzD3D9Instance(&atomic, &atomic, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry, geometry->meshSet,
                             RzD3D9AtomicInstanceDefault, RZ_FALSE),
              nullptr);
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(geometry->arenaEntry);
    // No usage was set on this geometry: having more than one target is enough to move the
    // positions to the dynamic stream.
    EXPECT_EQ(header->streams[0].elementMask, RZ_D3D9_ELEMENT_POSITIONS) << "positions move";
    EXPECT_TRUE(RzD3D9IsTrackedForRestore(geometry));
    auto draw = [&] { RefreshAndDraw(this, &atomic); };
    EXPECT_EQ(DrawAndRead(draw, 80, 60, "morph_midpoint"), 0xFFFFFFFFu);
    // Target 0 stands at this pixel, so black here shows that the blend was drawn and not the
    // start target.
    EXPECT_EQ(DrawAndRead(draw, 32, 60, nullptr), 0xFF000000u);

    // The device reports a reset is due: the next begin resets it, which
    // empties the dynamic buffers, and the restore callback marks the
    // geometry for a full re-instance.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    // With the dirty mark off, the positions can only come back through the lock flags that the
    // restore callback sets.
    atomic.interpolation.flags = 0;
    bool restored = false;
    auto drawAfterReset = [&] {
        // Has to be read before RefreshAndDraw, which sets the lock flags back to 0.
        restored = geometry->lockFlags == RZ_GEOMETRY_LOCK_ALL;
        RefreshAndDraw(this, &atomic);
    };
    EXPECT_EQ(DrawAndRead(drawAfterReset, 80, 60, "morph_midpoint_after_reset"), 0xFFFFFFFFu);
    EXPECT_TRUE(restored) << "the restore callback asks for a full re-instance";

    // Start and end target equal: target 0 as it is.
    atomic.interpolation.endTarget = 0;
    // The end target changed without any lock flag being set, so the dirty mark is what reports
    // the change.
    atomic.interpolation.flags = RZ_INTERP_DIRTY;
    EXPECT_EQ(DrawAndRead(draw, 32, 60, "morph_start"), 0xFFFFFFFFu);
    // The record's owner is the atomic on the stack, not the geometry, so it is freed by hand
    // while the geometry that holds its slot still exists.
    RzArenaEntryFree(geometry->arenaEntry);
    RzPolyGeometryRelease(geometry);
}

// A vertex buffer that cannot be locked must make the re-instance return false and leave the
// geometry's lock flags as they were, so that the caller can simply try again.
TEST_F(MorphTest, FailedMorphReinstanceIsReported) {
    RzPolyGeometry *geometry = MorphingTriangle(NewGeometry(RZ_GEOMETRY_PRELIT, 3, NewMeshSet(0, {{{0, 1, 2}}})));
    RzDrawableAtomic atomic = {};
    atomic.geometry = geometry;
    atomic.interpolation = {RZ_INTERP_DIRTY, 0, 1, 1.0f, 1.0f, 0.5f};
    RzArenaEntry *entry = RzD3D9Instance(&atomic, &atomic, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry,
                                         geometry->meshSet, RzD3D9AtomicInstanceDefault, RZ_FALSE);
    ASSERT_NE(entry, nullptr);
    Log().FailNext("VB.Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9AtomicReinstanceDefault(&atomic, entry, RzD3D9AtomicInstanceDefault));
    rztest::TakeError();
    EXPECT_EQ(geometry->lockFlags, 0) << "the lock flags are restored";
    // The refusal was set for one lock only, so the same call now goes through on the same record.
    EXPECT_TRUE(RzD3D9AtomicReinstanceDefault(&atomic, entry, RzD3D9AtomicInstanceDefault));
    RzArenaEntryFree(entry);
    RzPolyGeometryRelease(geometry);
}

// A re-instance locks only the streams holding parts the lock flags name; a
// dynamic stream is discarded and rewritten whole.
TEST_F(HardwareTest, ReinstanceRewritesOnlyLockedParts) {
    // Set 0 is named as changing, so it gets the dynamic stream 0 while all other parts share the
    // static stream 1. The lock log then shows which of the two buffers a re-instance touched.
    RzPolyGeometry *geometry = FillQuad(NewGeometry(kQuadFlags, 4, NewMeshSet(0, {{{0, 1, 2, 0, 2, 3}}})));
    RzD3D9PolyGeometrySetUsage(geometry, RZ_D3D9_USAGE_TEXCOORDS(0));
    RzDrawableAtomic atomic = {};
    atomic.geometry = geometry;
    RzArenaEntry *entry = RzD3D9Instance(&atomic, geometry, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry,
                                         geometry->meshSet, RzD3D9AtomicInstanceDefault, RZ_FALSE);
    ASSERT_NE(entry, nullptr);
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    // The log keeps objects as integers, so the buffer addresses are converted once for the
    // comparison.
    const std::uintptr_t dynamicBuffer = reinterpret_cast<std::uintptr_t>(header->streams[0].vertexBuffer);
    const std::uintptr_t staticBuffer = reinterpret_cast<std::uintptr_t>(header->streams[1].vertexBuffer);
    // New data everywhere; only what a re-instance locks may reach the streams.
    for (int v = 0; v < 4; ++v) {
        geometry->morphTargets[0].positions[v].z = 3.0f;
        geometry->texCoords[0][v].u = 9.0f;
        geometry->texCoords[1][v].u = 7.0f;
    }
    // No flag, no lock. The static buffer is locked without DISCARD, which Direct3D allows only on
    // dynamic buffers and which would drop the parts that are not being rewritten.
    const struct {
        RzUInt16 lockFlags;
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> locks;  // buffer, flags
    } cases[] = {
        {0, {}},
        {RZ_D3D9_ELEMENT_POSITIONS, {{staticBuffer, D3DLOCK_NOSYSLOCK}}},
        {RZ_D3D9_ELEMENT_TEXCOORDS(0), {{dynamicBuffer, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lockFlags);
        geometry->lockFlags = c.lockFlags;
        // Clears the locks of the first instancing and of the case before, so that only this
        // re-instance is counted.
        Log().Clear();
        ASSERT_TRUE(RzD3D9AtomicReinstanceDefault(&atomic, entry, RzD3D9AtomicInstanceDefault));
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> locks;
        for (const Call &call : Log().Calls("VB.Lock")) {
            locks.push_back({call.object, call.c});
        }
        EXPECT_EQ(locks, c.locks);
    }
    RzReal got[4];
    ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_POSITION, 0, 1, got));
    EXPECT_EQ(got[2], 3.0f);
    ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_TEXCOORD, 0, 1, got));
    EXPECT_EQ(got[0], 9.0f);
    ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_TEXCOORD, 1, 1, got));
    // Vertex 1 of set 1 was changed to 7 in the geometry, but the stream must still read 0.75.
    EXPECT_EQ(got[0], kSet1[1].u) << "set 1 was never named";
    RzPolyGeometryRelease(geometry);
}

// What a record holds goes back when it is freed: its index buffer, its
// declaration and its vertex range.
struct Holdings {
    // Carries a reference of its own, which whoever called Hold has to release.
    IDirect3DIndexBuffer9 *indices;
    // Picks the free ranges to look at, since these are kept by stride.
    RzUInt32 stride;
};

// The extra reference keeps the index buffer alive past its record. When the test later drops it
// and Release returns 0, the record's own reference must already be gone.
Holdings Hold(RzArenaEntry *entry) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    header->indexBuffer->AddRef();
    return {header->indexBuffer, header->streams[0].stride};
}

RzUInt32 FreeBytes(RzUInt32 stride) {
    RzD3D9FreeRangeInfo ranges[16];
    const RzInt32 n = RzD3D9StaticFreeRanges(stride, ranges, 16);
    RzUInt32 total = 0;
    // The result may be larger than the array, so the loop also stops at the 16 ranges there is
    // room for.
    for (RzInt32 i = 0; i < n && i < 16; ++i) {
        total += ranges[i].size;
    }
    return total;
}

RzInt32 LiveDeclarations() {
    RzInt32 live = 0;
    for (RzInt32 i = 0; i < RzD3D9State.sharedDeclarationCount; ++i) {
        // Counts the entries in use and not the length of the table, because a released
        // declaration leaves an empty entry behind.
        live += RzD3D9State.sharedDeclarations[i].declaration != nullptr ? 1 : 0;
    }
    return live;
}

class TinyArenaTest : public WorldPipeTest {
protected:
    // Room for one record of one mesh, not for two.
    TinyArenaTest() {
        // One entry with the data of one mesh, rounded up to 32 bytes, plus some slack. The slack
        // must stay below the size of a record, or the second would fit beside the first and
        // nothing would be evicted.
        arenaSize = RZ_ALIGN_UP(static_cast<RzUInt32>(sizeof(RzArenaEntry)) + RzD3D9InstanceDataSize(1), 32u) + 32 + 192;
    }
};

// Makes a record for a, lets the one for b push it out, then releases b. After each loss the index
// buffer, the vertex range and the declaration must all have been given back.
TEST_F(TinyArenaTest, EvictionAndTheOwnersDeathReleaseWhatARecordHolds) {
    // Layouts no declaration of the driver's own shares.
    RzPolyGeometry *a = NewGeometry(kQuadFlags, 3, NewMeshSet(0, {{{0, 1, 2}}}));
    RzPolyGeometry *b = NewGeometry(RZ_GEOMETRY_NORMALS, 3, NewMeshSet(0, {{{0, 1, 2}}}));
    const RzInt32 declarations = LiveDeclarations();  // the driver's own
    RzDrawableAtomic atomicA = {}, atomicB = {};
    atomicA.geometry = a;
    atomicB.geometry = b;
    ASSERT_NE(RzD3D9Instance(&atomicA, a, RZ_D3D9_OBJECT_ATOMIC, &a->arenaEntry, a->meshSet,
                             RzD3D9AtomicInstanceDefault, RZ_FALSE),
              nullptr);
    const Holdings heldA = Hold(a->arenaEntry);
    // Taken while the record for a still holds its range. The layout of b has another stride, so
    // its range does not disturb this sum.
    const RzUInt32 freeA = FreeBytes(heldA.stride);
    EXPECT_EQ(LiveDeclarations(), declarations + 1);

    // In the new frame the record for a has not been used yet, which lets the one for b take its
    // place.
    RzResourceArenaNewFrame();
    ASSERT_NE(RzD3D9Instance(&atomicB, b, RZ_D3D9_OBJECT_ATOMIC, &b->arenaEntry, b->meshSet,
                             RzD3D9AtomicInstanceDefault, RZ_FALSE),
              nullptr);
    EXPECT_EQ(a->arenaEntry, nullptr) << "evicted";
    EXPECT_EQ(heldA.indices->Release(), 0u);
    // The range of a came back whole: three vertices of its stride.
    EXPECT_EQ(FreeBytes(heldA.stride), freeA + heldA.stride * 3);
    EXPECT_EQ(LiveDeclarations(), declarations + 1) << "only b's";

    const Holdings heldB = Hold(b->arenaEntry);
    const RzUInt32 freeB = FreeBytes(heldB.stride);
    // Here the owner's death, not a lack of room, frees the record.
    RzPolyGeometryRelease(b);
    EXPECT_EQ(heldB.indices->Release(), 0u);
    EXPECT_EQ(FreeBytes(heldB.stride), freeB + heldB.stride * 3);
    EXPECT_EQ(LiveDeclarations(), declarations);

    // The geometry outlived its record, and its cleared slot leaves nothing to free twice.
    RzPolyGeometryRelease(a);
}

// A record made outside the arena may have no owner; freeing it releases what
// it holds and clears its slot.
TEST_F(InstancerTest, RecordOutsideTheArenaWithoutOwnerIsFreed) {
    RzPolyGeometry *geometry = NewGeometry(kQuadFlags, 3, NewMeshSet(0, {{{0, 1, 2}}}));
    const RzInt32 declarations = LiveDeclarations();
    RzDrawableAtomic atomic = {};
    atomic.geometry = geometry;
    RzArenaEntry *slot = nullptr;
    // The null owner and the last argument, RZ_TRUE, ask for a record of its own memory, outside
    // the arena.
    RzArenaEntry *entry = RzD3D9Instance(&atomic, nullptr, RZ_D3D9_OBJECT_ATOMIC, &slot, geometry->meshSet,
                                         RzD3D9AtomicInstanceDefault, RZ_TRUE);
    ASSERT_NE(entry, nullptr);
    // A missing next link marks such an entry; the sector node tests the same link before it marks
    // an entry as used.
    EXPECT_EQ(entry->link.next, nullptr);
    EXPECT_EQ(slot, entry);
    const Holdings held = Hold(entry);
    const RzUInt32 before = FreeBytes(held.stride);
    EXPECT_TRUE(RzArenaEntryFree(entry));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(held.indices->Release(), 0u);
    EXPECT_EQ(FreeBytes(held.stride), before + held.stride * 3);
    EXPECT_EQ(LiveDeclarations(), declarations);
    RzPolyGeometryRelease(geometry);
}

// A sector gets one static stream with every part its world's format has,
// read back as the declaration says; tangents run along the last set.
TEST_F(InstancerTest, SectorStreamReadsBackAsTheDeclarationSays) {
    rzfix::MaterialSet materials(1);
    rzfix::WorldFixture fixture;
    fixture.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED2 |
                    RZ_GEOMETRY_LIGHT;
    fixture.materials = materials.array;
    fixture.root = rzfix::SectorNode(rzfix::GridSector(2, 1, {0, 0, 0}, 1.0f, 1, 2));
    RzBspWorld *world = ReadWorld(fixture);
    ASSERT_NE(world, nullptr);
    RzBspSector *sector = RzBspNodeSector(world->root);
    ASSERT_NE(sector->meshSet, nullptr);
    RzD3D9BspSectorSetUsage(sector, RZ_D3D9_USAGE_TANGENTS);
    // The sector's vertex format comes from its world, so the world must be current before the
    // instancing.
    RzEngineInstance->curWorld = world;
    RzArenaEntry *entry = RzD3D9Instance(sector, sector, RZ_D3D9_OBJECT_SECTOR, &sector->arenaEntry, sector->meshSet,
                                         RzD3D9SectorInstanceDefault, RZ_FALSE);
    ASSERT_NE(entry, nullptr);
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    EXPECT_EQ(header->totalVertexCount, 6u);
    EXPECT_EQ(header->streams[0].managed, 1);
    EXPECT_EQ(header->streams[0].elementMask, 0x3E);
    EXPECT_EQ(header->streams[1].vertexBuffer, nullptr);
    const RzD3D9MeshInstance &mesh = RzD3D9InstanceMeshes(header)[0];
    // As for an atomic, the base vertex joins the sector's place in the shared buffer with the
    // smallest vertex of the mesh.
    EXPECT_EQ(mesh.baseVertex, header->streams[0].offset / header->streams[0].stride + mesh.minVertex);
    // The sector has colours, but all of them are opaque, so the mesh is not marked for blending.
    EXPECT_EQ(mesh.vertexAlpha, 0u);
    for (RzUInt32 v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        RzReal got[4];
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_POSITION, 0, v, got));
        EXPECT_EQ(got[0], sector->positions[v].x);
        EXPECT_EQ(got[2], sector->positions[v].z);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_NORMAL, 0, v, got));
        // The sector's normal comes back as exactly 127/128 and not as 1, so the comparison needs
        // no tolerance.
        EXPECT_EQ(got[1], 127.0f / 128.0f);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_COLOR, 0, v, got));
        EXPECT_EQ(std::lround(got[0] * 255), sector->prelit[v].red);
        EXPECT_EQ(std::lround(got[2] * 255), 7);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_TEXCOORD, 1, v, got));
        EXPECT_EQ(got[0], sector->texCoords[1][v].u);
        ASSERT_TRUE(ReadElement(header, D3DDECLUSAGE_TANGENT, 0, v, got));
        EXPECT_NEAR(got[0], 1.0f, 1e-6f);
    }
    // Cleared before the world is deleted, so that the engine does not keep a pointer to it.
    RzEngineInstance->curWorld = nullptr;
    RzBspWorldDelete(world);
}

}  // namespace
}  // namespace rzd3d9test

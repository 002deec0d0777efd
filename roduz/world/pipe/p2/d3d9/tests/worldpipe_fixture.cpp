// Fixture of the world pipeline tests (see worldpipe_fixture.h).
#include "worldpipe_fixture.h"

#include <cstring>

#include "babinwor.h"
#include "baworld.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "bawldmod.h"
#include "d3d9rendst.h"
#include "d3d9usage.h"
#include "d3d9vertexdeclaration.h"
#include "plcore/baresour.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace rzd3d9test {

namespace {

// Runs each test inside a booted engine on the Direct3D 9 driver, and supplies hand-made geometry,
// worlds read from memory, and ways to draw a record and read the result back. SetUp boots, opens
// and starts the engine and then makes the camera; BeforeOpen attaches the world module with this
// fixture's pipelines in place of the usual ones. TearDown releases the camera and the driver's
// lists before the base class finishes. Tests draw through DrawAndRead for pixels, or use
// ReadElement to inspect vertex data without drawing.
WorldPipeTest *gAttaching = nullptr;

// The attach hook takes no argument, so the fixture reaches it through gAttaching. With no fixture
// set, it reports failure.
RzBool AttachThroughFixture(void) { return gAttaching != nullptr && gAttaching->AttachPipelinesForWorld(); }

}  // namespace

// Lays out the header, the mesh records and the indices in one block, so a single delete frees
// them all. Meshes of 6 and 3 indices give a total of 9, and the second mesh's indices start 6
// entries into the shared array. Material pointers are stored without adding a reference.
RzMeshSet *NewMeshSet(RzUInt32 flags, const std::vector<MeshSpec> &meshes, RzUInt16 serial) {
    RzUInt32 total = 0;
    for (const MeshSpec &mesh : meshes) {
        total += static_cast<RzUInt32>(mesh.indices.size());
    }
    // Bit 0x100 marks an unindexed set: counts are still recorded, but no index storage is
    // allocated and each record's pointer is null.
    const bool indexed = (flags & 0x100u) == 0;
    const std::size_t bytes = sizeof(RzMeshSet) + sizeof(RzMaterialMesh) * meshes.size() +
                              (indexed ? sizeof(RzUInt16) * total : 0);
    RzMeshSet *set = static_cast<RzMeshSet *>(RzMalloc(bytes, RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x502)));
    set->flags = flags;
    set->meshCount = static_cast<RzUInt16>(meshes.size());
    set->serial = serial;
    set->totalIndexCount = total;
    set->reserved = 0;
    RzMaterialMesh *records = RzMeshSetMeshes(set);
    RzUInt16 *next = reinterpret_cast<RzUInt16 *>(records + meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        records[i].indexCount = static_cast<RzUInt32>(meshes[i].indices.size());
        records[i].material = meshes[i].material;
        records[i].indices = indexed ? next : nullptr;
        if (indexed) {
            std::memcpy(next, meshes[i].indices.data(), sizeof(RzUInt16) * meshes[i].indices.size());
            next += meshes[i].indices.size();
        }
    }
    return set;
}

RzBspWorld *ReadWorld(const rzfix::WorldFixture &fixture) {
    rzfix::Bytes bytes = rzfix::WorldChunk(fixture);
    // The stream reads from `bytes`, which must stay alive until the stream is closed.
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (stream == nullptr) {
        return nullptr;
    }
    RzBspWorld *world = nullptr;
    RzUInt32 type = 0, length = 0;
    if (RzByteStreamReadChunkHeader(stream, &type, &length, nullptr, nullptr) && type == rzID_WORLD) {
        world = RzBspWorldChunkReadBody(stream, length);
    }
    RzByteStreamClose(stream, nullptr);
    return world;
}

std::vector<D3DVERTEXELEMENT9> DeclarationOf(const RzD3D9InstanceHeader *header) {
    // One slot more than the maximum leaves room for the end element. The count includes that
    // element, so 4 returned elements yield a vector of 3; the zero check keeps count - 1 from
    // wrapping.
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    UINT count = MAXD3DDECLLENGTH + 1;
    if (header->vertexDeclaration == nullptr || FAILED(header->vertexDeclaration->GetDeclaration(elements, &count)) ||
        count == 0) {
        return {};
    }
    return std::vector<D3DVERTEXELEMENT9>(elements, elements + count - 1);
}

bool ReadElement(RzD3D9InstanceHeader *header, BYTE usage, BYTE usageIndex, RzUInt32 v, RzReal out[4]) {
    for (const D3DVERTEXELEMENT9 &e : DeclarationOf(header)) {
        if (e.Usage != usage || e.UsageIndex != usageIndex) {
            continue;
        }
        const RzD3D9VertexStream &stream = header->streams[e.Stream];
        void *data = nullptr;
        if (stream.vertexBuffer == nullptr ||
            FAILED(stream.vertexBuffer->Lock(stream.offset, stream.stride * header->totalVertexCount, &data,
                                             D3DLOCK_READONLY))) {
            return false;
        }
        // The lock starts at the stream's own offset, so the address needs only vertex and element
        // offsets: stride 24, vertex 2 and offset 12 give byte 60. The caller must keep v below
        // totalVertexCount.
        RzD3D9UnpackVector(e.Type, static_cast<RzUInt8 *>(data) + stream.stride * v + e.Offset, out);
        stream.vertexBuffer->Unlock();
        return true;
    }
    return false;
}

bool WorldPipeTest::AttachPipelines() { return RzD3D9UsageAttach() != 0; }

void WorldPipeTest::SetUp() {
    // As DriverTest::SetUp, with this fixture's arena size.
    rztest::ResetAllocator();
    if (options.proxies) {
        InstallProxies();
    }
    RzD3D9InstallDriver();
    RzD3D9SelectSoftwareTransform(options.softwareTransform);
    // A derived test that needs another arena size must set it before SetUp runs.
    ASSERT_TRUE(RzEngineBoot(rztest::CountingAllocatorTable(), 0, arenaSize));
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Start());
    RzD3D9RestoreTrackedInstall();
    camera = NewCamera(options.width, options.height, false);
    ASSERT_NE(camera, nullptr);
}

void WorldPipeTest::BeforeOpen() {
    Inject();
    gAttaching = this;
    RzBspWorldSetPipelineAttach(AttachThroughFixture);
    const RzBool attached = RzBspWorldModuleAttach();
    // The hook and the pointer are cleared before the result is asserted, so a failed attach
    // leaves no reference to this fixture behind.
    RzBspWorldSetPipelineAttach(nullptr);
    gAttaching = nullptr;
    ASSERT_TRUE(attached);
}

void WorldPipeTest::TearDown() {
    // A test that stopped in the middle of a frame leaves its camera current, so the frame is
    // ended before the camera is deleted.
    if (RzEngineInstance->curCamera == camera && camera != nullptr) {
        RzCameraFinishRender(camera);
    }
    DeleteCamera(camera);
    RzArenaEmpty();
    RzD3D9RestoreListDestroy();
    RzD3D9SetChainedRestoreCallback(nullptr);
    DriverTest::TearDown();
}

// Buffers and declaration are bound once for the record, while the shader is bound per mesh.
// Indices count from the mesh's baseVertex: with a base of 100, index 2 fetches vertex 102.
void WorldPipeTest::DrawRecord(RzArenaEntry *entry) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    if (header->indexBuffer != nullptr) {
        RzD3D9BindIndexBuffer(header->indexBuffer);
    }
    RzD3D9BindStreamPair(header->streams, header->useStreamOffsets);
    RzD3D9BindVertexDeclaration(header->vertexDeclaration);
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(header->primitiveType);
    for (RzUInt32 m = 0; m < header->meshCount; ++m) {
        RzD3D9BindVertexShader(meshes[m].vertexShader);
        if (header->indexBuffer != nullptr) {
            RzD3D9DrawIndexed(type, static_cast<RzInt32>(meshes[m].baseVertex), 0, meshes[m].vertexCount,
                              meshes[m].startIndex, meshes[m].primitiveCount);
        } else {
            RzD3D9DrawVertices(type, meshes[m].baseVertex, meshes[m].primitiveCount);
        }
    }
}

D3DCOLOR WorldPipeTest::DrawAndRead(const std::function<void()> &draw, int x, int y, const char *name, bool lit) {
    const RzRGBA black = Rgba(0, 0, 0, 255);
    if (RzCameraClearBuffers(camera, &black, RZ_CAMERA_CLEAR_IMAGE) == nullptr ||
        RzCameraStartRender(camera) == nullptr) {
        // ASSERT macros need a void function, so the failure is recorded by hand and 0 is
        // returned.
        ADD_FAILURE() << "camera begin failed";
        return 0;
    }
    RzD3D9ApplyTransform(D3DTS_VIEW, nullptr);
    RzD3D9ApplyTransform(D3DTS_PROJECTION, nullptr);
    RzD3D9ApplyWorldMatrix(nullptr);
    RzD3D9SetDepthTest(0);
    RzD3D9SetCullMode(D3DCULL_NONE);
    // Passing `lit` leaves the lighting state as it is; it does not switch lighting on.
    if (!lit) {
        RzD3D9QueueRenderState(D3DRS_LIGHTING, 0);
    }
    RzD3D9BindRasterToStage(nullptr, 0);
    // Both colour and alpha take the diffuse argument alone, so the pixel shows the vertex colour
    // without any texture.
    RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    draw();
    RzCameraFinishRender(camera);
    return ReadPixel(RzD3D9State.backBuffer, x, y, name);
}

RzPolyGeometry *WorldPipeTest::NewGeometry(RzUInt32 flags, RzInt32 vertices, RzMeshSet *set) {
    RzPolyGeometry *geometry = RzPolyGeometryNew(vertices, 0, flags | RZ_GEOMETRY_POSITIONS);
    if (geometry == nullptr) {
        // The set is freed on failure too, so the caller gives it up in either case.
        RzMeshSetDelete(set);
        return nullptr;
    }
    RzMeshSetDelete(geometry->meshSet);
    geometry->meshSet = set;
    return geometry;
}

}  // namespace rzd3d9test

// Native device data: an instance record written, the engine restarted, the
// record read back and drawn to the same pixels; malformed bodies rejected
// without leaks.
#include <cstring>

#include "d3d9nativedata.h"
#include "d3d9vertexbuffer.h"
#include "d3d9worldpipe.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rztestsupport.h"
#include "worldscene.h"

namespace {

using namespace worldscene;
using rzd3d9test::Log;
using rzfix::Bytes;

// Offsets in a body of one mesh (12-byte chunk header first).
constexpr size_t kStamp = 8;
// The chunk header's last word is the stamp at 8; the platform word, the instance size and the
// instance data follow it.
constexpr size_t kPlatform = 12;
constexpr size_t kInstanceSize = 16;
constexpr size_t kInstance = 20;
constexpr size_t kIndexWord = kInstance + 8;
constexpr size_t kTotalIndices = kInstance + 56;
// The instance header takes 64 bytes and a mesh 36, so the first mesh starts at byte 84 of the
// body. These offsets hold for the 32-bit layout that is written whatever the pointer size of the
// program.
constexpr size_t kMesh0 = kInstance + 64;
constexpr size_t kMaterial0 = kMesh0 + 8;
constexpr size_t kShader0 = kMesh0 + 16;

RzUInt32 Get32(const Bytes &b, size_t at) { return RzLoadLE32(&b[at]); }
void Put32(Bytes &b, size_t at, RzUInt32 v) { RzStoreLE32(&b[at], v); }

// Where the parts after the instance data start.
struct Layout {
    size_t elementCount, elements, streams[2];
    RzUInt32 e, stride, vertices;
};
// Walks a well-formed body, since each part's start depends on the sizes before it. With one mesh
// the instance data is 100 bytes, so the element count is at 120 and the elements start at 124. No
// bounds are checked, so a bent body must not be passed in.
Layout LayoutOf(const Bytes &b) {
    Layout l = {};
    const RzUInt32 d = Get32(b, kInstanceSize);
    l.elementCount = kInstance + d;
    l.e = Get32(b, l.elementCount);
    l.elements = l.elementCount + 4;
    // A vertex element is 8 bytes, and the count includes the end element.
    size_t at = l.elements + 8 * l.e;
    // 16-bit indices are present only when the index word is non-zero; otherwise the stream blocks
    // follow the elements directly.
    if (Get32(b, kIndexWord)) at += 2 * Get32(b, kTotalIndices);
    l.streams[0] = at;
    l.stride = Get32(b, at + 8);
    l.vertices = Get32(b, kInstance + 60);
    // A stream block is 16 bytes, followed by stride x vertices bytes only when its first word is
    // non-zero. An empty stream is therefore just 16 bytes.
    l.streams[1] = at + 16 + (Get32(b, at) ? l.stride * l.vertices : 0);
    return l;
}

class NativeDataTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Make();
    }
    void TearDown() override {
        Unmake();
        SceneTest::TearDown();
    }
    // Kept apart from SetUp so that a test can drop the camera and material, restart the engine
    // and make them again; TearDown then frees the second pair.
    void Make() {
        camera = NewSceneCamera();
        material = RzSurfaceMaterialNew();
        material->colour = {255, 255, 255, 255};
    }
    void Unmake() {
        RzSurfaceMaterialRelease(material);
        DeleteCamera(camera);
        material = nullptr;
        camera = nullptr;
    }
    // A prelit quad in front of the camera (drawn unlit in its prelit colour).
    RzPolyGeometry *NewQuad() {
        return QuadGeometry({-1, -0.5f, 0.5f, 1, 5}, RZ_GEOMETRY_PRELIT, material, RzRGBA{200, 100, 50, 255});
    }
    // The atomic lives only for this frame, while the caller keeps its geometry and must release
    // it. The first draw of a plain quad also leaves the instance record that Write needs.
    std::vector<RzUInt32> Draw(RzPolyGeometry *geometry, const char *name = nullptr) {
        RzDrawableAtomic *atomic = NewAtomic(geometry);
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr); }));
        DeleteAtomic(atomic);
        return Pixels(name);
    }
    Bytes Write(RzPolyGeometry *geometry) {
        return rzfix::Written([&](RzByteStream *s) { return RzD3D9NativeGeometryWrite(s, geometry) != nullptr; });
    }
    // Returns the geometry on success and null when the body is rejected; the stream is closed
    // either way. The cast only satisfies the memory block's non-const pointer, as the stream is
    // opened for reading.
    RzPolyGeometry *Read(const Bytes &body, RzPolyGeometry *geometry) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(body.data()), static_cast<RzUInt32>(body.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzPolyGeometry *result = RzD3D9NativeGeometryRead(stream, static_cast<RzUInt32>(body.size()), geometry);
        RzByteStreamClose(stream, nullptr);
        return result;
    }
    // A native body of the quad, drawn once first; also its pixels.
    Bytes NativeBody(std::vector<RzUInt32> *pixels = nullptr) {
        RzPolyGeometry *geometry = NewQuad();
        const std::vector<RzUInt32> drawn = Draw(geometry);
        if (pixels) *pixels = drawn;
        // The flag goes on after the draw, which builds the record from the quad's own vertices.
        geometry->flags |= RZ_GEOMETRY_NATIVE;
        const Bytes body = Write(geometry);
        // The size function must foretell the written length exactly, chunk header included.
        EXPECT_EQ(body.size(), static_cast<size_t>(RzD3D9NativeGeometrySize(geometry)));
        RzPolyGeometryRelease(geometry);
        return body;
    }
    // A fresh native quad (mesh set, no record) for reading into.
    RzPolyGeometry *NativeQuad() {
        RzPolyGeometry *geometry = NewQuad();
        geometry->flags |= RZ_GEOMETRY_NATIVE;
        return geometry;
    }

    RzCamera *camera = nullptr;
    RzSurfaceMaterial *material = nullptr;
};

TEST_F(NativeDataTest, RecordSurvivesAnEngineRestart) {
    std::vector<RzUInt32> before;
    const Bytes body = NativeBody(&before);
    ASSERT_GT(body.size(), 100u);
    // The same bytes from 32- and 64-bit programs: the 32-bit layout.
    EXPECT_EQ(Get32(body, kPlatform), 9u);
    EXPECT_EQ(Get32(body, kInstanceSize), 64u + 36u);
    // Pointers cannot outlive the process, so the shader and material fields hold small numbers in
    // the body; 0 stands here for the quad's one material.
    EXPECT_EQ(Get32(body, kShader0), 0u);
    EXPECT_EQ(Get32(body, kMaterial0), 0u);
    // The prelit colour 200, 100, 50 is C8, 64, 32 in hex; alpha is masked out.
    EXPECT_EQ(At(before, 32, 32) & 0xFFFFFF, 0xC86432u);

    // The camera and material must go before the shutdown, or the count of live blocks would not
    // reach 0.
    Unmake();
    Shutdown();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
    ASSERT_TRUE(Boot());
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Start());
    Make();

    RzPolyGeometry *geometry = NativeQuad();
    ASSERT_EQ(Read(body, geometry), geometry);
    ASSERT_NE(geometry->arenaEntry, nullptr);
    // This material was made after the restart, so the pointer must have been found again through
    // the geometry and not taken from the body.
    EXPECT_EQ(RzD3D9InstanceMeshes(RzD3D9InstanceHeaderOf(geometry->arenaEntry))[0].material, material);
    EXPECT_EQ(Draw(geometry, "nativedata_restart"), before);
    // Written again, the bytes are the same.
    EXPECT_EQ(Write(geometry), body);
    RzPolyGeometryRelease(geometry);
}

TEST_F(NativeDataTest, BadBodiesAreRejectedWithoutLeaks) {
    const Bytes good = NativeBody();
    const Layout l = LayoutOf(good);
    // The case "no stream data" relies on this: clearing stream 0 leaves no vertices only if
    // stream 1 is empty already.
    ASSERT_EQ(Get32(good, l.streams[1]), 0u) << "the quad's vertices are all in stream 0";
    struct Case {
        const char *name;
        std::function<void(Bytes &)> bend;
        RzUInt32 error;
    };
    // Each case bends one field of a good body, at offsets taken from the good layout. Size 64 +
    // 72 would fit two meshes where the quad has one; "no end element" overwrites the type byte of
    // the last element; "vertex data cut" leaves the 16-byte stream block and 4 bytes of vertices.
    // Only the version case expects an error code; the others just return null.
    const Case cases[] = {
        {"platform", [](Bytes &b) { Put32(b, kPlatform, 8); }, RZ_ERR_NONE},
        {"instance size", [](Bytes &b) { Put32(b, kInstanceSize, 64 + 72); }, RZ_ERR_NONE},
        {"huge instance size", [](Bytes &b) { Put32(b, kInstanceSize, 0xFFFFFFF0u); }, RZ_ERR_NONE},
        {"no elements", [&](Bytes &b) { Put32(b, l.elementCount, 0); }, RZ_ERR_NONE},
        {"too many elements", [&](Bytes &b) { Put32(b, l.elementCount, 1000); }, RZ_ERR_NONE},
        {"no end element", [&](Bytes &b) { b[l.elements + 8 * (l.e - 1) + 4] = D3DDECLTYPE_FLOAT3; }, RZ_ERR_NONE},
        {"index word without indices", [](Bytes &b) { Put32(b, kTotalIndices, 0); }, RZ_ERR_NONE},
        {"indices beyond the body", [](Bytes &b) { Put32(b, kTotalIndices, 100000); }, RZ_ERR_NONE},
        {"mesh beyond the indices", [](Bytes &b) { Put32(b, kMesh0 + 28, 1000); }, RZ_ERR_NONE},
        {"mesh beyond the vertices", [](Bytes &b) { Put32(b, kMesh0 + 24, 1000); }, RZ_ERR_NONE},
        {"no stream data", [&](Bytes &b) { Put32(b, l.streams[0], 0); }, RZ_ERR_NONE},
        {"material", [](Bytes &b) { Put32(b, kMaterial0, 5); }, RZ_ERR_NONE},
        {"vertex shader", [](Bytes &b) { Put32(b, kShader0, 1); }, RZ_ERR_NONE},
        {"vertex data cut", [&](Bytes &b) { b.resize(l.streams[0] + 20); }, RZ_ERR_NONE},
        {"version", [](Bytes &b) { Put32(b, kStamp, RzChunkStampEncode(0x37000, 0xFFFF)); }, RZ_ERR_BAD_VERSION},
    };
    for (const Case &c : cases) {
        Bytes body = good;
        c.bend(body);
        RzPolyGeometry *geometry = NativeQuad();
        // Counted after the quad is made, so that a difference can only come from the failed read.
        const long live = rztest::Allocator().liveBlocks;
        EXPECT_EQ(Read(body, geometry), nullptr) << c.name;
        EXPECT_EQ(geometry->arenaEntry, nullptr) << c.name;
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << c.name;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), c.error) << c.name;
        RzPolyGeometryRelease(geometry);
    }
    // The good body still reads.
    RzPolyGeometry *geometry = NativeQuad();
    EXPECT_EQ(Read(good, geometry), geometry);
    RzPolyGeometryRelease(geometry);
}

// Vertex data only in stream 1, at a non-zero offset of its static buffer:
// the base vertex comes from stream 1's offset and stride.
TEST_F(NativeDataTest, DataInStreamOneOnly) {
    std::vector<RzUInt32> before;
    const Bytes good = NativeBody(&before);
    const Layout l = LayoutOf(good);
    ASSERT_EQ(Get32(good, l.streams[1]), 0u);
    // Rebuilds the body with the two stream blocks swapped: everything before them, then an empty
    // block for stream 0, then the old stream 0 block as stream 1. The length stays the same
    // because the good body ended in an empty block.
    Bytes body(good.begin(), good.begin() + l.streams[0]);
    // The first two bytes of an element are its stream number. The loop stops before the end
    // element, which must keep its own values to be recognised.
    for (RzUInt32 i = 0; i + 1 < l.e; ++i) RzStoreLE16(&body[l.elements + 8 * i], 1);
    const Bytes empty = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    body.insert(body.end(), empty.begin(), empty.end());
    body.insert(body.end(), good.begin() + l.streams[0], good.begin() + l.streams[1]);
    ASSERT_EQ(body.size(), good.size());

    // Something else holds the start of the static buffer first.
    IDirect3DVertexBuffer9 *other = nullptr;
    RzUInt32 otherOffset = 0;
    // Room for three vertices of the same stride is taken, so the record read next cannot start at
    // offset 0, where a base vertex that ignored the offset would still look right.
    ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(l.stride, 3 * l.stride, &other, &otherOffset));

    RzPolyGeometry *geometry = NativeQuad();
    ASSERT_EQ(Read(body, geometry), geometry);
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(geometry->arenaEntry);
    EXPECT_EQ(header->streams[0].vertexBuffer, nullptr);
    ASSERT_NE(header->streams[1].vertexBuffer, nullptr);
    EXPECT_GT(header->streams[1].offset, 0u);
    const RzD3D9MeshInstance &mesh = RzD3D9InstanceMeshes(header)[0];
    EXPECT_EQ(header->useStreamOffsets, 0u);
    // With stream offsets unused, the base vertex has to carry the buffer offset: an offset of 3
    // strides and a minVertex of 0 give 3.
    EXPECT_EQ(mesh.baseVertex, header->streams[1].offset / l.stride + mesh.minVertex);
    EXPECT_EQ(Draw(geometry, "nativedata_stream1"), before);
    RzPolyGeometryRelease(geometry);
    RzD3D9StaticVertexRangeFree(l.stride, 3 * l.stride, other, otherOffset);
}

// A write that fails half way leaves the live record as it was.
TEST_F(NativeDataTest, FailedWriteLeavesTheRecordAlone) {
    RzPolyGeometry *geometry = NewQuad();
    const std::vector<RzUInt32> before = Draw(geometry);
    geometry->flags |= RZ_GEOMETRY_NATIVE;
    // The write has to lock the vertex buffer to copy the vertices out, so this stops it after it
    // has begun.
    Log().FailNext("VB.Lock", E_FAIL);
    EXPECT_TRUE(Write(geometry).empty()) << "the write reports the failed lock";
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(geometry->arenaEntry);
    // The body stores a number in place of the material pointer; the live record must still hold
    // the pointer, or the next draw would use a bad one.
    EXPECT_EQ(RzD3D9InstanceMeshes(header)[0].material, material);
    EXPECT_EQ(Draw(geometry), before);
    // Only one lock was made to fail, so the same record can now be written.
    EXPECT_FALSE(Write(geometry).empty());
    RzPolyGeometryRelease(geometry);
}

}  // namespace

// Immediate 2D submission on the real device under Wine: pixels of a drawn
// triangle (also into a sub-raster), which path each entry takes, the own
// vertex ring's wrap and a batch larger than that ring.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "d3d9fixture.h"
#include "d3d9im2d.h"
#include "d3d9rendst.h"
#include "pipe/p2/baim3d.h"

namespace rzd3d9test {
namespace {

// Drives the device block's 2D entries directly and judges them by two kinds of evidence: pixels
// read back from the back buffer and Direct3D calls recorded in the fixture's log. SetUp opens a
// camera on a blue clear, turns culling off and empties the log last, so a test body counts just
// the calls it causes itself. The pixel test finishes the camera's frame before it reads. The ring
// tests also look into the driver's shared 2D state, which holds the own vertex buffer and the
// position of the next write, and one of them swaps that buffer for a fake.
const D3DCOLOR kIm2dRed = 0xFFFF0000;
const D3DCOLOR kIm2dBlue = 0xFF0000FF;

// Depth 0 and a fourth coordinate of 1 leave x and y as plain screen pixels without perspective.
// The seven fields take 28 bytes, the stride that the ring test multiplies by.
RzIm2DVertex V(RzReal x, RzReal y, RzUInt32 colour = kIm2dRed) { return RzIm2DVertex{x, y, 0.0f, 1.0f, colour, 0, 0}; }

class Im2DTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        camera = NewCamera(options.width, options.height, true);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
        ASSERT_NE(RzCameraStartRender(camera), nullptr);
        // Winding is the caller's business here.
        RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(static_cast<RzUIntPtr>(D3DCULL_NONE)));
        Log().Clear();
    }
    void TearDown() override {
        // Some tests finish the camera themselves, others leave it rendering, and a failed ASSERT
        // can stop a body at either stage. The frame is therefore closed only if this camera is
        // still the current one, and before the camera is deleted.
        if (RzEngineInstance->curCamera == camera) {
            RzCameraFinishRender(camera);
        }
        DeleteCamera(camera);
        DriverTest::TearDown();
    }

    RzDeviceBlock &Block() { return RzEngineInstance->device; }

    // The locks of the own vertex ring: {offset, size, flags}.
    std::vector<Call> OwnLocks() {
        std::vector<Call> locks;
        for (const Call &call : Log().Calls("VB.Lock")) {
            // The driver's dynamic ring is locked under the same log name, so the object address
            // picks out the own ring. The address is read at this moment: call this while the
            // buffer that took the draws is still in the state.
            if (call.object == reinterpret_cast<std::uintptr_t>(RzD3D9Im2DGetState()->ownVertexBuffer)) {
                locks.push_back(call);
            }
        }
        return locks;
    }

    RzCamera *camera = nullptr;
    const RzRGBA blue = Rgba(0, 0, 255, 255);
};

TEST_F(Im2DTest, RedTriangleLandsOnItsPixelsAndFollowsASubRaster) {
    const RzIm2DVertex triangle[3] = {V(10, 10), V(60, 10), V(10, 60)};
    ASSERT_EQ(Block().im2DTriangle(triangle, 3, 0, 1, 2), 1);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    // The long edge runs from (60, 10) to (10, 60), along x + y = 70. Pixel (20, 20) sums to 40
    // and lies inside; (50, 50) sums to 100 and keeps the clear colour.
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 20, 20, "im2d_triangle"), kIm2dRed);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 50, 50), kIm2dBlue);

    // The camera draws into a sub-raster at (16, 8): every vertex moves with it.
    ASSERT_NE(RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE), nullptr);
    RzDeviceRaster *whole = camera->frameBuffer;
    RzDeviceRaster *sub = RzDeviceRasterNew(120, 100, 0, RZ_RASTER_CAMERA | RZ_RASTER_DONT_ALLOCATE);
    ASSERT_NE(sub, nullptr);
    // With RZ_RASTER_DONT_ALLOCATE the raster gets no pixels of its own; the parent and the two
    // offsets make it a window into the whole frame buffer.
    sub->parent = whole;
    sub->offsetX = 16;
    sub->offsetY = 8;
    camera->frameBuffer = sub;
    ASSERT_NE(RzCameraStartRender(camera), nullptr);
    ASSERT_EQ(Block().im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, triangle, 3), 1);
    ASSERT_NE(RzCameraFinishRender(camera), nullptr);
    // The camera gets its own frame buffer back before the sub-raster is deleted, so TearDown does
    // not meet a camera that points at a deleted raster.
    camera->frameBuffer = whole;
    RzDeviceRasterDelete(sub);
    // The corners have moved to (26, 18), (76, 18) and (26, 68), so (36, 28) is inside. Pixel (20,
    // 20), red in the first half, now lies left of x = 26 and must be blue; a triangle drawn
    // without the offset would fail here.
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 20 + 16, 20 + 8, "im2d_subraster"), kIm2dRed);
    EXPECT_EQ(ReadPixel(RzD3D9State.backBuffer, 20, 20), kIm2dBlue);
}

// Which draw each entry makes, and what it refuses.
TEST_F(Im2DTest, EntriesChooseTheirDrawAndRefuseBadInput) {
    const RzIm2DVertex q[4] = {V(0, 0), V(8, 0), V(8, 8), V(0, 8)};
    const RzUInt16 six[6] = {0, 1, 2, 0, 2, 3};
    const RzUInt16 outside[6] = {0, 1, 2, 0, 2, 4};
    // Each index is 0 and so valid over q, which leaves the count, one above the capacity, as the
    // only ground for refusal.
    const std::vector<RzUInt16> tooMany(RZ_D3D9_IM2D_INDEX_CAPACITY + 1, 0);
    RzDeviceBlock &b = Block();
    struct Case {
        const char *name;
        std::function<RzBool()> draw;
        RzBool result;
        long plain;    // DrawPrimitive calls
        long indexed;  // DrawIndexedPrimitive calls
        // Compared only in rows where plain is 1, as is primitives; elsewhere both are fillers.
        D3DPRIMITIVETYPE type;
        RzUInt32 primitives;  // of the plain draw
    };
    // Six indices over four vertices go out as an indexed draw, while four over four become a
    // plain one. That second row starts at six + 2, so its strip is 2, 0, 2, 3, and four strip
    // vertices make 4 - 2 = 2 triangles. An index equal to the vertex count, 4 here, is already
    // outside.
    const Case cases[] = {
        {"line", [&] { return b.im2DLine(q, 4, 0, 3); }, 1, 1, 0, D3DPT_LINELIST, 1},
        {"line_index_outside", [&] { return b.im2DLine(q, 4, 0, 4); }, 0, 0, 0, D3DPT_LINELIST, 0},
        {"triangle", [&] { return b.im2DTriangle(q, 4, 0, 1, 3); }, 1, 1, 0, D3DPT_TRIANGLELIST, 1},
        {"fan", [&] { return b.im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_FAN, q, 4); }, 1, 1, 0, D3DPT_TRIANGLEFAN, 2},
        {"unknown_type", [&] { return b.im2DPrimitive(6, q, 4); }, 0, 0, 0, D3DPT_LINELIST, 0},
        {"six_indices_over_four",
         [&] { return b.im2DIndexedPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, q, 4, six, 6); }, 1, 0, 1,
         D3DPT_TRIANGLELIST, 0},
        {"four_indices_over_four",
         [&] { return b.im2DIndexedPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, q, 4, six + 2, 4); }, 1, 1, 0,
         D3DPT_TRIANGLESTRIP, 2},
        {"index_outside",
         [&] { return b.im2DIndexedPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, q, 4, outside, 6); }, 0, 0, 0,
         D3DPT_TRIANGLELIST, 0},
        {"10001_indices",
         [&] {
             return b.im2DIndexedPrimitive(RZ_PRIMITIVE_LINE_LIST, q, 4, tooMany.data(),
                                           static_cast<RzInt32>(tooMany.size()));
         },
         0, 0, 0, D3DPT_LINELIST, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        EXPECT_EQ(c.draw(), c.result);
        EXPECT_EQ(Log().Count("DrawPrimitive"), c.plain);
        EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), c.indexed);
        if (c.plain == 1) {
            // In a DrawPrimitive record, a is the primitive type, b the first vertex and c the
            // primitive count.
            const Call draw = Log().Calls("DrawPrimitive")[0];
            EXPECT_EQ(draw.a, static_cast<std::uintptr_t>(c.type));
            EXPECT_EQ(draw.c, c.primitives);
        }
    }
}

TEST_F(Im2DTest, OwnRingWrapsOnceItsVerticesAreUsed) {
    RzD3D9Im2DState *state = RzD3D9Im2DGetState();
    ASSERT_EQ(state->ownBuffer, 1) << "software vertex processing with ample texture memory gives 2D its own ring";
    // The numbers below rest on this capacity: 262144 bytes / 28 = 9362 whole vertices, with 8
    // bytes left over.
    ASSERT_EQ(RZ_D3D9_IM2D_VERTEX_CAPACITY, 9362u);
    // 9360 is a multiple of three, so the list is 3120 whole triangles and leaves room for exactly
    // two more vertices.
    std::vector<RzIm2DVertex> many(9360, V(0, 0));
    const RzIm2DVertex line[2] = {V(0, 0), V(4, 4)};
    ASSERT_EQ(Block().im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, many.data(), 9360), 1);
    ASSERT_EQ(Block().im2DLine(line, 2, 0, 1), 1);  // fills the ring to 9362
    ASSERT_EQ(Block().im2DLine(line, 2, 0, 1), 1);  // wraps
    const std::vector<Call> locks = OwnLocks();
    ASSERT_EQ(locks.size(), 3u);
    // Appending promises Direct3D that vertices of earlier draws stay untouched, so it need not
    // wait for them. Going back to offset 0 breaks that promise, so the wrap has to discard and
    // take fresh memory instead.
    const DWORD append = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    const DWORD discard = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    EXPECT_EQ(locks[0].c, append);
    EXPECT_EQ(locks[1].a, 9360u * 28);
    EXPECT_EQ(locks[1].b, 2u * 28);
    EXPECT_EQ(locks[1].c, append);
    EXPECT_EQ(locks[2].a, 0u);
    EXPECT_EQ(locks[2].c, discard);
    const std::vector<Call> draws = Log().Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].b, 9360u);  // first vertex
    EXPECT_EQ(draws[2].b, 0u);
    // Only the second line is in the ring after the wrap, at vertices 0 and 1, so the next write
    // starts at 2.
    EXPECT_EQ(state->vertexPosition, 2u);
}

// Stands in for the own ring: hands out memory with a canary behind its
// 256 KiB, and refuses to unlock so nothing is ever drawn from it.
class CanaryBuffer final : public IDirect3DVertexBuffer9 {
public:
    static const size_t kCanary = 256;
    // The canary starts right where the real ring would end. The extra room behind it keeps an
    // overrunning copy of the whole batch inside this vector, so the overrun shows up as a changed
    // canary and not as a damaged heap.
    explicit CanaryBuffer(size_t room) : memory(room + RZ_D3D9_IM2D_VERTEX_BYTES + kCanary, 0) {
        std::memset(memory.data() + RZ_D3D9_IM2D_VERTEX_BYTES, 0xA5, kCanary);
    }
    bool CanaryIntact() const {
        for (size_t i = 0; i < kCanary; i++) {
            if (memory[RZ_D3D9_IM2D_VERTEX_BYTES + i] != 0xA5) {
                return false;
            }
        }
        return true;
    }
    std::vector<RzUInt8> memory;
    int locks = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    // The object lives on the test's stack, so references are not counted and a release never
    // deletes it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, const void *, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, void *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetPriority() override { return 0; }
    void STDMETHODCALLTYPE PreLoad() override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT, void **data, DWORD) override {
        locks++;
        *data = memory.data() + offset;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC *) override { return E_NOTIMPL; }
};

TEST_F(Im2DTest, BatchLargerThanTheOwnRingNeverWritesPastIt) {
    RzD3D9Im2DState *state = RzD3D9Im2DGetState();
    ASSERT_EQ(state->ownBuffer, 1);
    // 9363 x 28 = 262164 bytes, 20 more than the ring's 262144. Copied whole from offset 0, the
    // last vertex would overwrite the first 20 canary bytes.
    const RzInt32 n = 9363;  // 3121 triangles
    std::vector<RzIm2DVertex> many(n, V(0, 0));
    CanaryBuffer canary(static_cast<size_t>(n) * sizeof(RzIm2DVertex));
    IDirect3DVertexBuffer9 *own = state->ownVertexBuffer;
    state->ownVertexBuffer = &canary;
    const RzBool drawn = Block().im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, many.data(), n);
    // The real buffer goes back before any check runs, so the driver's teardown finds its own
    // object in the state and not this stack one.
    state->ownVertexBuffer = own;
    EXPECT_TRUE(canary.CanaryIntact());
    EXPECT_EQ(canary.locks, 0);
    // The batch is drawn all the same, from the driver's dynamic ring.
    EXPECT_EQ(drawn, 1);
    const std::vector<Call> draws = Log().Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].c, 3121u);
}

}  // namespace
}  // namespace rzd3d9test

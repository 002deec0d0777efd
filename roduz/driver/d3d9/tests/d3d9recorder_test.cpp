// The recorder on a real device: a small frame drawn straight through the
// seam's Direct3D object is counted call by call, and its recording,
// replayed on a device of its own, leaves the same pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "d3d9fixture.h"
#include "d3d9recorder.h"
#include "d3d9recording.h"
#include "d3d9replay.h"
#include "d3d9seam.h"

namespace {

const int kSize = 64;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A device made through the seam with the recorder installed.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        rzd3d9rec::InstallRecorder();
        window = rzd3d9test::CreateTestWindow(kSize, kSize);
        direct3D = RzD3D9CreateDirect3D(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
        D3DPRESENT_PARAMETERS present = {};
        present.Windowed = TRUE;
        present.SwapEffect = D3DSWAPEFFECT_COPY;
        present.BackBufferFormat = D3DFMT_X8R8G8B8;
        present.BackBufferWidth = kSize;
        present.BackBufferHeight = kSize;
        present.hDeviceWindow = window;
        present.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        ASSERT_TRUE(SUCCEEDED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &present, &device)));
    }
    void TearDown() override {
        if (texture) texture->Release();
        if (buffer) buffer->Release();
        if (device) device->Release();
        if (direct3D) direct3D->Release();
        rzd3d9rec::RemoveRecorder();
        if (window) DestroyWindow(window);
    }

    // Two triangles from a dynamic buffer (written with discard, then
    // without overwriting), the second textured with a 4 × 4 checker
    // written through a surface lock.
    void MakeResources() {
        ASSERT_TRUE(SUCCEEDED(device->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                         kFvf, D3DPOOL_DEFAULT, &buffer, nullptr)));
        ASSERT_TRUE(SUCCEEDED(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)));
        IDirect3DSurface9 *level = nullptr;
        ASSERT_TRUE(SUCCEEDED(texture->GetSurfaceLevel(0, &level)));
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(level->LockRect(&locked, nullptr, 0)));
        for (int y = 0; y < 4; ++y) {
            std::uint32_t *row = reinterpret_cast<std::uint32_t *>(static_cast<std::uint8_t *>(locked.pBits) +
                                                                   y * locked.Pitch);
            for (int x = 0; x < 4; ++x) row[x] = ((x ^ y) & 1) ? 0xFFFF0000u : 0xFF0000FFu;
        }
        level->UnlockRect();
        level->Release();
    }

    void DrawFrame() {
        const Vertex first[3] = {{2, 2, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                 {60, 2, 0.5f, 1, 0xFF00FF00u, 1, 0},
                                 {2, 30, 0.5f, 1, 0xFFFFFF00u, 0, 1}};
        const Vertex second[3] = {{4, 34, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                  {60, 34, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                  {4, 62, 0.5f, 1, 0xFFFFFFFFu, 0, 1}};
        void *data = nullptr;
        ASSERT_TRUE(SUCCEEDED(buffer->Lock(0, sizeof(first), &data, D3DLOCK_DISCARD)));
        std::memcpy(data, first, sizeof(first));
        buffer->Unlock();
        ASSERT_TRUE(SUCCEEDED(buffer->Lock(sizeof(first), sizeof(second), &data, D3DLOCK_NOOVERWRITE)));
        std::memcpy(data, second, sizeof(second));
        buffer->Unlock();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(kFvf);
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device->SetTexture(0, nullptr);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1);
        device->EndScene();
    }

    HWND window = nullptr;
    IDirect3D9 *direct3D = nullptr;
    IDirect3DDevice9 *device = nullptr;
    IDirect3DVertexBuffer9 *buffer = nullptr;
    IDirect3DTexture9 *texture = nullptr;
};

TEST_F(RecorderTest, CountsTheFramesCallsLocksByTheirFlagsAndTheLiveResources) {
    ASSERT_NO_FATAL_FAILURE(MakeResources());
    rzd3d9rec::ResetCounts();
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    IDirect3DSurface9 *level = nullptr;
    ASSERT_TRUE(SUCCEEDED(texture->GetSurfaceLevel(0, &level)));
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(level->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
    level->UnlockRect();
    level->Release();
    ASSERT_TRUE(SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)));
    texture->UnlockRect(0);

    const rzd3d9rec::FrameCounts &c = rzd3d9rec::Counts();
    EXPECT_EQ(c.draws, 2);
    EXPECT_EQ(c.primitives, 2);
    EXPECT_EQ(c.renderStates, 3);
    EXPECT_EQ(c.samplerStates, 1);
    EXPECT_EQ(c.textures, 2);
    EXPECT_EQ(c.shaders, 1);
    EXPECT_EQ(c.streams, 1);
    EXPECT_EQ(c.clears, 1);
    EXPECT_EQ(c.bufferLocks[rzd3d9rec::LOCK_DISCARD], 1);
    EXPECT_EQ(c.bufferLocks[rzd3d9rec::LOCK_NO_OVERWRITE], 1);
    EXPECT_EQ(c.bufferLocks[rzd3d9rec::LOCK_PLAIN], 0);
    EXPECT_EQ(c.bufferLocksPastEnd, 0);
    EXPECT_EQ(c.textureLocks[rzd3d9rec::LOCK_READ_ONLY], 1);
    EXPECT_EQ(c.textureLocks[rzd3d9rec::LOCK_PLAIN], 1);

    // The buffer and the texture, with their sizes; a released one goes.
    rzd3d9rec::ResourceTotals live = rzd3d9rec::LiveResources();
    EXPECT_EQ(live.byKind[rzd3d9rec::RES_VERTEX_BUFFER][D3DPOOL_DEFAULT].bytes, 6 * sizeof(Vertex));
    EXPECT_EQ(live.byKind[rzd3d9rec::RES_TEXTURE][D3DPOOL_MANAGED].bytes, 4u * 4u * 4u);
    EXPECT_EQ(live.Count(), 2);
    texture->Release();
    texture = nullptr;
    EXPECT_EQ(rzd3d9rec::LiveResources().Count(), 1);
}

TEST_F(RecorderTest, CountsTheStateCallsThatRepeatTheDevicesValue) {
    ASSERT_NO_FATAL_FAILURE(MakeResources());
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    rzd3d9rec::ResetCounts();
    // Repeats of what the frame left, then changes, then a repeat of a change.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, buffer, sizeof(Vertex), sizeof(Vertex));
    device->SetTexture(0, nullptr);
    const rzd3d9rec::FrameCounts &c = rzd3d9rec::Counts();
    EXPECT_EQ(c.repeatedRenderStates, 1);
    EXPECT_EQ(c.repeatedTextures, 2);
    EXPECT_EQ(c.repeatedSamplerStates, 1);
    EXPECT_EQ(c.repeatedStreams, 1);
    EXPECT_EQ(c.RepeatedStates(), 5);
}

// The draw states the renderer builds shaders for: a declaration counts by
// the elements it holds, and a vertex format and a declaration each take
// the place of the other.
TEST_F(RecorderTest, CountsDrawStatesByWhatTheDeclarationHoldsAndTheVertexInputLastSet) {
    ASSERT_NO_FATAL_FAILURE(MakeResources());
    const D3DVERTEXELEMENT9 textured[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    const D3DVERTEXELEMENT9 plain[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9 *first = nullptr;
    IDirect3DVertexDeclaration9 *twin = nullptr;  // the same elements as the first
    IDirect3DVertexDeclaration9 *other = nullptr;
    ASSERT_TRUE(SUCCEEDED(device->CreateVertexDeclaration(textured, &first)));
    ASSERT_TRUE(SUCCEEDED(device->CreateVertexDeclaration(textured, &twin)));
    ASSERT_TRUE(SUCCEEDED(device->CreateVertexDeclaration(plain, &other)));
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->BeginScene();
    // Each draw's vertex input, and whether the draw meets a new state: the
    // first declaration again after two vertex formats and another
    // declaration were set in between is the state of the first draw.
    struct Step {
        const char *name;
        IDirect3DVertexDeclaration9 *declaration;  // null: the vertex format
        DWORD fvf;
        long newStates;
    };
    const Step steps[] = {{"first", first, 0, 1},
                          {"textured format", nullptr, kFvf, 1},
                          {"other", other, 0, 1},
                          {"plain format", nullptr, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 1},
                          {"first again", first, 0, 0},
                          {"twin", twin, 0, 0}};
    rzd3d9rec::ResetCounts();
    long before = 0;
    for (const Step &step : steps) {
        if (step.declaration) {
            device->SetVertexDeclaration(step.declaration);
        } else {
            device->SetFVF(step.fvf);
        }
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        const long now = rzd3d9rec::Counts().newDrawStates;
        EXPECT_EQ(now - before, step.newStates) << step.name;
        before = now;
    }
    device->EndScene();
    other->Release();
    twin->Release();
    first->Release();
}

TEST_F(RecorderTest, ReplayOfARecordedFrameLeavesItsPixels) {
    ASSERT_NO_FATAL_FAILURE(MakeResources());
    rzd3d9rec::StartRecording();
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    std::string skipped;
    std::shared_ptr<rzd3d9rec::Recording> recording = rzd3d9rec::StopRecording(&skipped);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(skipped, "");
    const std::vector<std::uint32_t> drawn = rzd3d9rec::ReadBackBufferOf(device);
    ASSERT_EQ(drawn.size(), std::size_t(kSize * kSize));
    // The frame drew both triangles: the checker's red and blue show.
    auto has = [&](std::uint32_t rgb) {
        for (std::uint32_t p : drawn) {
            if ((p & 0xFFFFFFu) == rgb) return true;
        }
        return false;
    };
    EXPECT_TRUE(has(0xFF0000u));
    EXPECT_TRUE(has(0x0000FFu));

    texture->Release();
    texture = nullptr;
    buffer->Release();
    buffer = nullptr;
    device->Release();
    device = nullptr;
    rzd3d9rec::RemoveRecorder();
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*recording, window, 2, true);
    ASSERT_TRUE(replay.ok) << replay.error;
    EXPECT_EQ(replay.failedCalls, 0);
    EXPECT_EQ(replay.frameMs.size(), 2u);
    ASSERT_EQ(replay.backBuffer.size(), drawn.size());
    int differing = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        differing += (drawn[i] & 0xFFFFFFu) != (replay.backBuffer[i] & 0xFFFFFFu);
    }
    EXPECT_EQ(differing, 0);
}

// Each draw's pixels in the replay: an opaque square over the whole target,
// a blended half behind it (covers its pixels, writes none) and a blended
// quarter before it, on a depth buffer of the frame's own.
TEST_F(RecorderTest, ReplayCountsWhatEachDrawCoversAndWhatItWrites) {
    IDirect3DSurface9 *depth = nullptr;
    ASSERT_TRUE(SUCCEEDED(device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                            &depth, nullptr)));
    auto square = [&](float right, float bottom, float z, D3DCOLOR colour) {
        const Vertex v[4] = {{0, 0, z, 1, colour, 0, 0},
                             {right, 0, z, 1, colour, 0, 0},
                             {0, bottom, z, 1, colour, 0, 0},
                             {right, bottom, z, 1, colour, 0, 0}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    };
    // The depth test is set before the frame, so its replay takes it from
    // the state the recording began with.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    rzd3d9rec::StartRecording();
    device->SetDepthStencilSurface(depth);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(kFvf);
    device->SetTexture(0, nullptr);
    square(kSize, kSize, 0.5f, 0xFF808080u);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    square(kSize / 2, kSize, 0.8f, 0x80FF0000u);
    square(kSize / 2, kSize / 2, 0.2f, 0x8000FF00u);
    device->EndScene();
    std::string skipped;
    std::shared_ptr<rzd3d9rec::Recording> recording = rzd3d9rec::StopRecording(&skipped);
    ASSERT_NE(recording, nullptr);
    depth->Release();
    device->Release();
    device = nullptr;
    rzd3d9rec::RemoveRecorder();

    rzd3d9rec::ReplayOptions options;
    options.countPixels = true;
    options.frames = 1;
    options.readBack = true;
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*recording, window, options);
    ASSERT_TRUE(replay.ok) << replay.error;
    ASSERT_EQ(replay.draws.size(), 3u);
    const long whole = kSize * kSize;
    const struct {
        long covered, drawn;
        bool blended;
    } expected[] = {{whole, whole, false}, {whole / 2, 0, true}, {whole / 4, whole / 4, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replay.draws[i].primitives, 2u);
        EXPECT_EQ(replay.draws[i].covered, expected[i].covered);
        EXPECT_EQ(replay.draws[i].drawn, expected[i].drawn);
        EXPECT_EQ(replay.draws[i].blended, expected[i].blended);
        EXPECT_TRUE(replay.draws[i].intoBackBuffer);
        EXPECT_EQ(replay.draws[i].targetPixels, whole);
    }
    // The depth test is on again after the count of what the draws cover:
    // in the frame drawn last the hidden half stays grey, the quarter
    // before it is green over grey.
    ASSERT_EQ(replay.backBuffer.size(), std::size_t(whole));
    EXPECT_EQ(replay.backBuffer[std::size_t(kSize) * (kSize - 1)] & 0xFFFFFFu, 0x808080u);
    EXPECT_EQ(replay.backBuffer[0] & 0xFFFFFFu, 0x80FF80u);
}

// A buffer the frame meets first at the unlock of its first write and then
// writes again over the same range: every replayed frame draws the first
// write where the frame drew it, not what the frame's last write left in
// the buffer (the pixels are counted in frames replayed after the timed
// ones).
TEST_F(RecorderTest, ReplayedFramesDrawABufferRewrittenInTheFrameAsItWasWrittenAtEachDraw) {
    ASSERT_TRUE(SUCCEEDED(device->CreateVertexBuffer(3 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf,
                                                     D3DPOOL_DEFAULT, &buffer, nullptr)));
    const float k = static_cast<float>(kSize);
    const Vertex small[3] = {{0, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},
                             {k / 2, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},
                             {0, k / 2, 0.5f, 1, 0xFF00FF00u, 0, 0}};
    const Vertex whole[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0},
                             {2 * k, 0, 0.5f, 1, 0xFFFF0000u, 0, 0},
                             {0, 2 * k, 0.5f, 1, 0xFFFF0000u, 0, 0}};
    rzd3d9rec::StartRecording();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(kFvf);
    device->SetTexture(0, nullptr);
    for (const Vertex *triangle : {small, whole}) {
        void *data = nullptr;
        ASSERT_TRUE(SUCCEEDED(buffer->Lock(0, sizeof(small), &data, D3DLOCK_DISCARD)));
        std::memcpy(data, triangle, sizeof(small));
        buffer->Unlock();
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    }
    device->EndScene();
    std::string skipped;
    std::shared_ptr<rzd3d9rec::Recording> recording = rzd3d9rec::StopRecording(&skipped);
    ASSERT_NE(recording, nullptr);
    buffer->Release();
    buffer = nullptr;
    device->Release();
    device = nullptr;
    rzd3d9rec::RemoveRecorder();

    rzd3d9rec::ReplayOptions options;
    options.countPixels = true;
    options.frames = 2;
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*recording, window, options);
    ASSERT_TRUE(replay.ok) << replay.error;
    EXPECT_EQ(replay.failedCalls, 0);
    ASSERT_EQ(replay.draws.size(), 2u);
    const long screen = kSize * kSize;
    EXPECT_GT(replay.draws[0].covered, screen / 10);
    EXPECT_LT(replay.draws[0].covered, screen / 6);
    EXPECT_EQ(replay.draws[1].covered, screen);
}

}  // namespace

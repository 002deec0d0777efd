// Particle tanks drawn on the Direct3D 9 device under Wine: the game's tank
// (textured, coloured, sized and rotated quads with vertex alpha), the
// split of large tanks into indexed draws, point sprites and the cases that
// fall back to quads, and a frame whose vertex lock fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "baclump.h"
#include "bacamera.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "baraster.h"
#include "basync.h"
#include "batextur.h"
#include "bawldmod.h"
#include "baworld.h"
#include "baworobj.h"
#include "d3d9fixture.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"
#include "plcore/baerr.h"
#include "ptankd3d9.h"

namespace {

using rzd3d9test::DriverTest;
using rzd3d9test::Log;

const int kWidth = 160, kHeight = 120;
// Particles sit at z = 4 before a camera at the origin whose view window is
// 1 x 0.75: one world unit is 20 pixels, the origin at pixel (80, 60).
const RzReal kDepth = 4.0f;
const RzRGBA kClear = {0, 0, 255, 255};

struct Particle {
    RzV3d position;
    RzReal size[2];
    RzRGBA colour;
    RzReal rotation;
};

class PTankD3D9Test : public DriverTest {
protected:
    PTankD3D9Test() {
        options.width = kWidth;
        options.height = kHeight;
    }
    void BeforeOpen() override {
        RzD3D9WorldPipeInstall();
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpPTankD3D9Attach());
    }
    void TearDown() override {
        for (RzDrawableAtomic *tank : tanks) RzpPTankDestroy(tank);
        if (texture) RzNamedTextureRelease(texture);
        DeleteCamera(camera);
        DriverTest::TearDown();
        RzBspWorldSetPipelineAttach(nullptr);
        RzWorldObjectSetDeviceDataHandlers(nullptr);
        RzD3D9SetChainedRestoreCallback(nullptr);
    }

    void MakeCamera() {
        camera = NewCamera(kWidth, kHeight, false);
        ASSERT_NE(camera, nullptr);
        const RzV2d window = {1.0f, 0.75f};
        RzCameraSetViewExtent(camera, &window);
        RzCameraSetNearDistance(camera, 0.1f);
        RzCameraSetFarDistance(camera, 20.0f);
    }

    // A 2 x 2 opaque white texture.
    RzNamedTexture *WhiteTexture() {
        RzDeviceRaster *raster = RzDeviceRasterNew(2, 2, 0, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
        EXPECT_NE(raster, nullptr);
        if (!raster) return nullptr;
        RzUInt8 *pixels = RzDeviceRasterLock(raster, 0, RZ_RASTER_LOCK_WRITE);
        EXPECT_NE(pixels, nullptr);
        for (int y = 0; pixels && y < 2; ++y)
            for (int i = 0; i < 8; ++i) pixels[y * raster->stride + i] = 0xFF;
        RzDeviceRasterUnlock(raster);
        texture = RzNamedTextureNew(raster);
        return texture;
    }

    RzDrawableAtomic *Tank(RzInt32 maxCount, RzUInt32 dataFlags, RzUInt32 platformFlags) {
        RzDrawableAtomic *tank = RzpPTankCreate(maxCount, dataFlags, platformFlags);
        EXPECT_NE(tank, nullptr);
        if (tank) tanks.push_back(tank);
        return tank;
    }

    // Writes the particles through marking locks of the properties the tank has.
    static void Fill(RzDrawableAtomic *atomic, const std::vector<Particle> &particles) {
        RzpPTankLock pos, size, colour, rotation;
        ASSERT_TRUE(RzpPTankLockProperty(atomic, &pos, RZP_PTANK_POSITION, RZP_PTANK_LOCK_MARK));
        RzpPTankLockProperty(atomic, &size, RZP_PTANK_SIZE, RZP_PTANK_LOCK_MARK);
        RzpPTankLockProperty(atomic, &colour, RZP_PTANK_COLOUR, RZP_PTANK_LOCK_MARK);
        RzpPTankLockProperty(atomic, &rotation, RZP_PTANK_ROTATION, RZP_PTANK_LOCK_MARK);
        for (std::size_t i = 0; i < particles.size(); ++i) {
            const Particle &p = particles[i];
            const long at = static_cast<long>(i);
            std::memcpy(static_cast<RzUInt8 *>(pos.data) + at * pos.stride, &p.position, sizeof p.position);
            if (size.data) std::memcpy(static_cast<RzUInt8 *>(size.data) + at * size.stride, p.size, sizeof p.size);
            if (colour.data)
                std::memcpy(static_cast<RzUInt8 *>(colour.data) + at * colour.stride, &p.colour, sizeof p.colour);
            if (rotation.data)
                std::memcpy(static_cast<RzUInt8 *>(rotation.data) + at * rotation.stride, &p.rotation,
                            sizeof p.rotation);
        }
        RzpPTankUnlock(atomic);
        RzpPTankOfAtomic(atomic)->activeCount = static_cast<RzInt32>(particles.size());
    }

    // Clears, draws and reads back the back buffer as kWidth x kHeight words
    // (alpha dropped).
    std::vector<RzUInt32> Frame(const char *name, const std::function<void()> &draw) {
        RzFrameSyncDirty();
        EXPECT_NE(RzCameraClearBuffers(camera, &kClear, RZ_CAMERA_CLEAR_IMAGE), nullptr);
        EXPECT_NE(RzCameraStartRender(camera), nullptr);
        RzD3D9QueueRenderState(D3DRS_ZENABLE, FALSE);
        RzD3D9SetCullMode(1);
        draw();
        EXPECT_NE(RzCameraFinishRender(camera), nullptr);
        IDirect3DSurface9 *surface = RzD3D9State.backBuffer;
        D3DSURFACE_DESC desc;
        std::vector<RzUInt32> pixels;
        if (!surface || FAILED(surface->GetDesc(&desc))) return pixels;
        const std::vector<RzUInt32> all = rzd3d9test::ReadPixels(surface, name);
        for (int y = 0; y < kHeight && !all.empty(); ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(all[y * desc.Width + x] & 0xFFFFFFu);
        return pixels;
    }

    // The pixel where a world point at depth kDepth lands (screen x grows
    // along world -x: the camera's right axis points to the screen's left).
    static RzUInt32 At(const std::vector<RzUInt32> &pixels, RzReal x, RzReal y) {
        const int px = static_cast<int>(std::floor(80.0f - 20.0f * x));
        const int py = static_cast<int>(std::floor(60.0f - 20.0f * y));
        return pixels.at(static_cast<std::size_t>(py * kWidth + px));
    }

    long Draws(const char *name) const { return Log().Count(name); }

    RzCamera *camera = nullptr;
    RzNamedTexture *texture = nullptr;
    std::vector<RzDrawableAtomic *> tanks;
};

TEST_F(PTankD3D9Test, OpenReadsThePointSizeCaps) {
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    const RzpPTankD3D9ModuleInfo info = RzpPTankD3D9Module();
    EXPECT_EQ(info.maxPointSize, caps->MaxPointSize);
    EXPECT_EQ(info.perVertexPointSize, (caps->FVFCaps & D3DFVFCAPS_PSIZE) ? 1 : 0);
    EXPECT_EQ(info.indices, nullptr);  // made by the first quad tank
}

TEST_F(PTankD3D9Test, GameTankDrawsColouredSizedRotatedQuads) {
    MakeCamera();
    RzDrawableAtomic *atomic = Tank(4000, 0x20080027u, 0);
    ASSERT_NE(atomic, nullptr);
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    EXPECT_EQ(atomic->geometry->flags, 0x0Eu);
    EXPECT_EQ(tank->position, &RzpPTankQuadPositionsSizedRotated);
    EXPECT_EQ(tank->colour, &RzpPTankQuadColours);
    EXPECT_EQ(tank->texCoords, &RzpPTankQuadConstUV2);
    EXPECT_EQ(tank->setup, &RzpPTankD3D9QuadSetup);
    EXPECT_EQ(RzpPTankD3D9Module().indexCapacity, 4000u * 6);

    // What the game sets: the texture, the rectangle (0, 0, 1, 1) and
    // alpha blending with vertex alpha.
    RzSurfaceMaterialSetTexture(atomic->geometry->materials.materials[0], WhiteTexture());
    const RzReal rect[4] = {0, 0, 1, 1};
    std::memcpy(tank->constTexCoords, rect, sizeof rect);
    tank->blendSource = 5;
    tank->blendDestination = 6;
    tank->vertexAlpha = 1;

    // Red, 1 x 1, at x = +2 (screen left); green, 2 x 1, at x = -2; white at
    // half alpha at y = +1.5, turned by 90 degrees so that its 2 x 0.5 size
    // stands upright.
    Fill(atomic, {{{2, 0, kDepth}, {1, 1}, {255, 0, 0, 255}, 0},
                  {{-2, 0, kDepth}, {2, 1}, {0, 255, 0, 255}, 0},
                  {{0, 1.5f, kDepth}, {2, 0.5f}, {255, 255, 255, 128}, 1.57079633f}});
    tank->updateBits |= RZP_PTANK_UPDATE_ACTIVE;
    Log().Clear();
    const std::vector<RzUInt32> image = Frame("ptank_game", [&] { RzDrawableAtomicRender(atomic); });
    ASSERT_EQ(image.size(), static_cast<std::size_t>(kWidth * kHeight));

    // Each quad covers its size around its position (depth 4: the view is
    // 8 x 6 units).
    EXPECT_EQ(At(image, 2, 0), 0xFF0000u);
    EXPECT_EQ(At(image, 2.4f, 0.4f), 0xFF0000u);
    EXPECT_EQ(At(image, 2.7f, 0), 0x0000FFu);
    EXPECT_EQ(At(image, -2.9f, 0.4f), 0x00FF00u);  // 2 wide
    EXPECT_EQ(At(image, -2, 0.7f), 0x0000FFu);     // 1 high
    // Half white over blue, upright after the turn.
    const RzUInt32 half = At(image, 0, 2.3f);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 128, 2);
    EXPECT_EQ(half & 0xFF, 0xFFu);
    EXPECT_EQ(At(image, 0.6f, 1.5f), 0x0000FFu);
    EXPECT_EQ(At(image, 0, 0), 0x0000FFu);

    // One indexed draw of 4 vertices per particle through the FVF
    // position | colour | texture.
    const std::vector<rzd3d9test::Call> draws = Log().Calls("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, static_cast<std::uintptr_t>(D3DPT_TRIANGLELIST));
    EXPECT_EQ(Log().Count("SetFVF", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), 1);
    EXPECT_EQ(tank->updateBits, 0u);
    EXPECT_EQ(RzpPTankD3D9Module().vertexBuffer, nullptr);  // drawn and forgotten
}

TEST_F(PTankD3D9Test, LargeTankDrawsInChunksWithTheConstantColour) {
    MakeCamera();
    RzDrawableAtomic *atomic = Tank(20000, 0x1u, 0);  // positions only
    ASSERT_NE(atomic, nullptr);
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    // Every draw starts at index 0, so the index buffer never needs more
    // than one draw's quads.
    EXPECT_EQ(RzpPTankD3D9Module().indexCapacity, RZP_PTANK_D3D9_QUADS_PER_DRAW * 6u);
    tank->constColour = RzRGBA{0, 255, 0, 255};
    tank->vertexAlpha = 0;
    std::vector<Particle> particles(20000, Particle{{0, 0, kDepth}, {1, 1}, {0, 0, 0, 0}, 0});
    particles.back().position = RzV3d{2, 0, kDepth};  // only in the second draw
    Fill(atomic, particles);
    Log().Clear();
    const std::vector<RzUInt32> image = Frame("ptank_large", [&] { RzDrawableAtomicRender(atomic); });
    EXPECT_EQ(At(image, 0, 0), 0x00FF00u);
    EXPECT_EQ(At(image, 2, 0), 0x00FF00u);
    EXPECT_EQ(At(image, -2, 0), 0x0000FFu);
    // 16383 quads, then 3617 from 65532 vertices further on.
    const std::vector<rzd3d9test::Call> draws = Log().Calls("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(static_cast<INT>(draws[1].b) - static_cast<INT>(draws[0].b), 65532);
    EXPECT_EQ(Log().Count("SetFVF", D3DFVF_XYZ), 1);
}

TEST_F(PTankD3D9Test, NormalsWithoutLightsDrawTheConstantColour) {
    MakeCamera();
    RzDrawableAtomic *atomic = Tank(10, 0x11u, 0);  // positions and normals
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(atomic->geometry->flags, 0x76u);
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    tank->constColour = RzRGBA{255, 0, 0, 255};
    tank->vertexAlpha = 0;
    Fill(atomic, {{{1, 1, kDepth}, {1, 1}, {0, 0, 0, 0}, 0}, {{-1, -1, kDepth}, {1, 1}, {0, 0, 0, 0}, 0}});
    RzpPTankLock normals;
    ASSERT_TRUE(RzpPTankLockProperty(atomic, &normals, RZP_PTANK_NORMAL, 0));
    const RzV3d towardsCamera = {0, 0, -1};
    for (int i = 0; i < 2; ++i)
        std::memcpy(static_cast<RzUInt8 *>(normals.data) + i * normals.stride, &towardsCamera, sizeof towardsCamera);
    Log().Clear();
    // No world, so no lights: the constant colour through the texture factor.
    const std::vector<RzUInt32> image = Frame("ptank_normals", [&] { RzDrawableAtomicRender(atomic); });
    EXPECT_EQ(At(image, 1, 1), 0xFF0000u);
    EXPECT_EQ(At(image, -1, -1), 0xFF0000u);
    EXPECT_EQ(At(image, 1, -1), 0x0000FFu);
    EXPECT_EQ(Log().Count("SetFVF", D3DFVF_XYZ | D3DFVF_NORMAL), 1);
}

TEST_F(PTankD3D9Test, FailedVertexLockDrawsNothing) {
    MakeCamera();
    RzDrawableAtomic *atomic = Tank(10, 0x3u, 0);
    ASSERT_NE(atomic, nullptr);
    Fill(atomic, {{{0, 0, kDepth}, {1, 1}, {255, 0, 0, 255}, 0}});
    // Draw once so that the dynamic buffers exist, then fail their locks.
    Frame(nullptr, [&] { RzDrawableAtomicRender(atomic); });
    Log().Clear();
    Log().failAlways["VB.Lock"] = D3DERR_INVALIDCALL;
    const std::vector<RzUInt32> image = Frame(nullptr, [&] { RzDrawableAtomicRender(atomic); });
    Log().failAlways.clear();
    EXPECT_EQ(Draws("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(At(image, 0, 0), 0x0000FFu);
    EXPECT_EQ(RzpPTankD3D9Module().vertexBuffer, nullptr);
}

// Tanks drawn one after another share the ring: the first lock of the ring
// discards it, the next tanks follow under no-overwrite locks, and a tank that
// no longer fits starts it again with a discard. Every tank still shows.
TEST_F(PTankD3D9Test, TanksFollowEachOtherInTheVertexRing) {
    MakeCamera();
    RzDrawableAtomic *red = Tank(10, 0x3u, 0);
    RzDrawableAtomic *green = Tank(10, 0x3u, 0);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    Fill(red, {{{2, 0, kDepth}, {1, 1}, {255, 0, 0, 255}, 0}});
    Fill(green, {{{-2, 0, kDepth}, {1, 1}, {0, 255, 0, 255}, 0}});
    // The ring's first use discards; start from a known fill.
    Frame(nullptr, [&] { RzDrawableAtomicRender(red); });
    Log().Clear();
    const std::vector<RzUInt32> image = Frame("ptank_ring", [&] {
        RzDrawableAtomicRender(red);
        RzDrawableAtomicRender(green);
    });
    EXPECT_EQ(At(image, 2, 0), 0xFF0000u);
    EXPECT_EQ(At(image, -2, 0), 0x00FF00u);
    std::vector<rzd3d9test::Call> locks = Log().Calls("VB.Lock");
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0].c & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE), static_cast<std::uintptr_t>(D3DLOCK_NOOVERWRITE));
    EXPECT_EQ(locks[1].c & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE), static_cast<std::uintptr_t>(D3DLOCK_NOOVERWRITE));
    EXPECT_GT(locks[1].a, locks[0].a);

    // A tank of more vertices than the ring has left wraps it with a discard.
    RzDrawableAtomic *big = Tank(4000, 0x3u, 0);
    ASSERT_NE(big, nullptr);
    std::vector<Particle> many(4000, Particle{{0, 2, kDepth}, {0.5f, 0.5f}, {255, 255, 255, 255}, 0});
    Fill(big, many);
    Frame(nullptr, [&] { RzDrawableAtomicRender(big); });
    Log().Clear();
    const std::vector<RzUInt32> wrapped = Frame("ptank_ring_wrap", [&] {
        RzDrawableAtomicRender(big);
        RzDrawableAtomicRender(red);
    });
    locks = Log().Calls("VB.Lock");
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0].a, 0u);
    EXPECT_NE(locks[0].c & D3DLOCK_DISCARD, 0u);
    EXPECT_EQ(At(wrapped, 0, 2), 0xFFFFFFu);
    EXPECT_EQ(At(wrapped, 2, 0), 0xFF0000u);
}

// Point sprites where the device and the flags allow them, quads otherwise;
// either way the particle shows.
struct SpriteCase {
    const char *name;
    RzReal injectMaxPointSize;  // 0: the device's own
    RzUInt32 dataFlags;
    bool points;  // when the device has a per-vertex point size, for a sized tank
};

class PTankSpriteTest : public PTankD3D9Test, public ::testing::WithParamInterface<SpriteCase> {
protected:
    void BeforeOpen() override {
        const RzReal size = GetParam().injectMaxPointSize;
        if (size > 0) rzd3d9test::Inject().caps = [size](D3DCAPS9 &caps) { caps.MaxPointSize = size; };
        PTankD3D9Test::BeforeOpen();
    }
};

TEST_P(PTankSpriteTest, PointsOrQuads) {
    const SpriteCase &c = GetParam();
    const RzpPTankD3D9ModuleInfo info = RzpPTankD3D9Module();
    if (c.points && !(info.maxPointSize > 1.0f)) GTEST_SKIP() << "no point sprites";
    const bool sized = (c.dataFlags & RZP_PTANK_SIZE) != 0;
    const bool points = c.points && (!sized || info.perVertexPointSize);
    MakeCamera();
    RzDrawableAtomic *atomic = Tank(10, c.dataFlags, RZP_PTANK_PLATFORM_POINT_SPRITES);
    ASSERT_NE(atomic, nullptr);
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    EXPECT_EQ(tank->setup == &RzpPTankD3D9PointSetup, points);
    EXPECT_EQ((atomic->geometry->flags & RZ_GEOMETRY_TEXTURED) == 0, points);
    tank->vertexAlpha = 0;
    Fill(atomic, {{{0, 0, kDepth}, {1, 1}, {255, 0, 0, 255}, 0}, {{2, 0, kDepth}, {1, 1}, {255, 0, 0, 255}, 0}});
    Log().Clear();
    const std::vector<RzUInt32> image =
        Frame((std::string("ptank_sprite_") + c.name).c_str(), [&] { RzDrawableAtomicRender(atomic); });
    EXPECT_EQ(At(image, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(image, 2, 0), 0xFF0000u);
    EXPECT_EQ(At(image, -2, 0), 0x0000FFu);
    EXPECT_EQ(Draws("DrawPrimitive"), points ? 1 : 0);
    EXPECT_EQ(Draws("DrawIndexedPrimitive"), points ? 0 : 1);
    if (points) {
        EXPECT_EQ(Log().Count("SetFVF", D3DFVF_XYZ | D3DFVF_DIFFUSE | (sized ? D3DFVF_PSIZE : 0u)), 1);
        // The sprite states are switched off again after the draw.
        RzUInt32 enabled = 1;
        RzD3D9CachedRenderState(D3DRS_POINTSPRITEENABLE, &enabled);
        EXPECT_EQ(enabled, 0u);
    }
}

const SpriteCase kSpriteCases[] = {
    {"Sprites", 0, 0x3u, true},
    {"SizedSprites", 0, 0x7u, true},
    {"MaxPointSizeOne", 1.0f, 0x3u, false},
    {"RotationRefused", 0, 0x23u, false},
    {"TextureRectangleRefused", 0, 0x83u, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PTankSpriteTest, ::testing::ValuesIn(kSpriteCases),
                         [](const ::testing::TestParamInfo<SpriteCase> &i) { return i.param.name; });

}  // namespace

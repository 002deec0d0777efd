// Framework effects drawn on a real device under Wine (64 x 64 scene, camera
// at the origin looking along +z), read back pixel by pixel; the read-back
// images are kept beside the test program.
#include <gtest/gtest.h>

#include <vector>

#include "materiallink.h"
#include "baclump.h"
#include "baframe.h"
#include "batextur.h"
#include "commandpacket.h"
#include "d3d9rasterext.h"
#include "envmap.h"
#include "../../fwtestfixture.h"
#include "fxenvironmentmap.h"
#include "message.h"
#include "messageref.h"
#include "rzpmatfx.h"
#include "partspraysystem.h"
#include "ptankd3d9.h"
#include "rzpmatfxd3d9.h"
#include "worldscene.h"

namespace {

using namespace worldscene;

class FxRenderTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RzpMatFxD3D9Attach());
        ASSERT_TRUE(MaterialLinkPluginAttach());
        ASSERT_TRUE(RzpPTankD3D9Attach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(StartMessageSystem(0, 0));
        doRender.Register("iMsgDoRender", "RzCamera*");
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        DeleteCamera(camera);
        doRender.Unregister();
        DeleteHandlersOfMessage(MsgFindEventHandler);
        StopMessageSystem();
        EnvMapReleaseDefaultFrame();
        for (RzNamedTexture *texture : textures) RzNamedTextureRelease(texture);
        SceneTest::TearDown();
    }

    // A texture of w x h pixels given as ARGB words row by row.
    RzNamedTexture *Texture(int w, int h, const std::vector<RzUInt32> &argb) {
        RzDeviceRaster *raster = RzDeviceRasterNew(w, h, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
        EXPECT_NE(raster, nullptr);
        if (!raster) return nullptr;
        IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(raster)->resource);
        D3DLOCKED_RECT rect;
        EXPECT_TRUE(SUCCEEDED(texture->LockRect(0, &rect, nullptr, 0)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<RzUInt32 *>(rect.pBits)[y * rect.Pitch / 4 + x] = argb[static_cast<std::size_t>(y * w + x)];
        texture->UnlockRect(0);
        RzNamedTexture *named = RzNamedTextureNew(raster);
        named->filterAddressing = 0x1101;  // nearest, wrap
        textures.push_back(named);
        return named;
    }

    CMessageRef doRender;
    RzCamera *camera = nullptr;
    std::vector<RzNamedTexture *> textures;
};

// A black prelit quad on a clump whose material reflects a texture, red on
// its left half and green on its right, through a spinning environment map
// (60 degrees about y per render): the reflection moves across the texture.
TEST_F(FxRenderTest, SpinningEnvironmentMapMovesTheReflection) {
    const RzUInt32 kRed = 0xFFFF0000u;
    const RzUInt32 kGreen = 0xFF00FF00u;
    RzNamedTexture *reflection = Texture(2, 1, {kRed, kGreen});
    ASSERT_NE(reflection, nullptr);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    ASSERT_NE(material, nullptr);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectEnvMap);
    RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    ASSERT_NE(env, nullptr);
    env->envMap.texture = reflection;
    ++reflection->refCount;
    env->envMap.coefficient = 1.0f;

    const RzUInt32 flags = RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_NORMALS;
    RzPolyGeometry *geometry = QuadGeometry({-1, -1, 1, 1, 0}, flags, material, RzRGBA{0, 0, 0, 255});
    RzSurfaceMaterialRelease(material);
    ASSERT_NE(geometry, nullptr);
    RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
    RzPolyGeometryRelease(geometry);
    ASSERT_NE(atomic, nullptr);
    ASSERT_EQ(RzpMatFxAtomicSetEffectsEnabled(atomic, 1), atomic);
    RzClumpModel *clump = RzClumpModelNew();
    ASSERT_NE(clump, nullptr);
    RzClumpModelSetFrame(clump, RzDrawableAtomicFrame(atomic));
    RzClumpModelAddAtomic(clump, atomic);

    CFXEnvironmentMap *fx = new CFXEnvironmentMap();
    const float spin = 60.0f;
    fwtest::PacketBuilder packet;
    packet.Class("CFXEnvironmentMap").Int(0, 2).Entry(5, &spin, 4).End();
    const std::vector<std::uint8_t> &bytes = packet.Bytes();
    fx->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    EnvMapClumpSetFrame(fx, clump, fx->Frame());
    EXPECT_EQ(env->envMap.frame, fx->Frame());

    auto draw = [&](const char *name) {
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzClumpModelRender(clump), nullptr); }));
        const std::vector<RzUInt32> pixels = Pixels(name);
        return pixels.empty() ? 0xDEADBEEFu : At(pixels, 32, 32) | 0xFF000000u;
    };
    BroadcastMessage(doRender, camera);  // 60 degrees
    const RzUInt32 first = draw("fx_envmap_60");
    for (int i = 0; i < 3; ++i) BroadcastMessage(doRender, camera);  // 240 degrees
    const RzUInt32 later = draw("fx_envmap_240");
    EXPECT_TRUE(first == kRed || first == kGreen) << std::hex << first;
    EXPECT_TRUE(later == kRed || later == kGreen) << std::hex << later;
    EXPECT_NE(first, later);

    delete fx;
    EXPECT_EQ(env->envMap.frame, EnvMapDefaultFrame());
    RzClumpModelDelete(clump);
}

// A half-transparent red particle (2 x 2 at z = 5) over the blue clear, then
// a green quad behind it (z = 6, 6 x 6): mode 0 leaves no depth, so the quad
// covers the particle; mode 2 writes the particle's quad into the depth
// buffer after blending it, so the quad stays hidden behind it.
TEST_F(FxRenderTest, RenderModeTwoBlendsThenWritesDepth) {
    const RzUInt32 kGreen = 0x00FF00u;
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    ASSERT_NE(material, nullptr);
    RzPolyGeometry *geometry = QuadGeometry({-3, -3, 3, 3, 6}, RZ_GEOMETRY_PRELIT, material, RzRGBA{0, 255, 0, 255});
    RzSurfaceMaterialRelease(material);
    ASSERT_NE(geometry, nullptr);
    RzDrawableAtomic *quad = NewAtomic(geometry);
    RzPolyGeometryRelease(geometry);
    ASSERT_NE(quad, nullptr);

    const struct {
        std::int32_t mode;
        const char *name;
        bool depth;
    } rows[] = {{0, "fx_spray_mode0", false}, {2, "fx_spray_mode2", true}};
    for (const auto &row : rows) {
        PartSpraySystem spray;
        ASSERT_TRUE(spray.Resize(1));
        ASSERT_TRUE(spray.SetRenderMode(row.mode));
        spray.props.lifeBase = 100;
        spray.props.emitBase = 1;
        spray.props.Rescale();
        spray.props.position = RzV3d{0, 0, 5};
        spray.props.groups[0].size = 2.0f;
        spray.props.groups[0].packed = RzRGBA{255, 0, 0, 128};
        spray.Emit();
        EXPECT_TRUE(Frame(camera, clearColour, [&]() {
            spray.Render();
            EXPECT_NE(RzDrawableAtomicRenderDefault(quad), nullptr);
        }));
        const std::vector<RzUInt32> pixels = Pixels(row.name);
        ASSERT_EQ(pixels.size(), 64u * 64u);
        const RzUInt32 centre = At(pixels, 32, 32) & 0xFFFFFFu;
        EXPECT_EQ(At(pixels, 44, 32) & 0xFFFFFFu, kGreen) << row.name;  // the quad beside the particle
        EXPECT_EQ(At(pixels, 2, 2) & 0xFFFFFFu, 0x0000FFu) << row.name;  // the clear colour
        if (row.depth) {
            EXPECT_NEAR(Red(centre), 128, 2) << std::hex << centre;
            EXPECT_EQ(Green(centre), 0) << std::hex << centre;
            EXPECT_NEAR(Blue(centre), 127, 2) << std::hex << centre;
        } else {
            EXPECT_EQ(centre, kGreen) << std::hex << centre;
        }
    }
    DeleteAtomic(quad);
}

} // namespace

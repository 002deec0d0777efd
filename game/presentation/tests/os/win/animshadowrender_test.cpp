// Animation visibility and character shadows on a real device under Wine,
// read back pixel by pixel (the images are kept beside the test program):
// an ".AVF" track hides its atomic by its second key, the silhouette texture
// is white inside and black at its border, and the projected shadow darkens
// the floor under the caster but not its "NoDecal" part.
#include <gtest/gtest.h>

#include <vector>

#include "animvisibilitytrackset.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "basync.h"
#include "d3d9rasterext.h"
#include "renderextensions.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rztanim.h"
#include "shadowrender.h"
#include "shadowsystem.h"
#include "fakecollisionworld.h"
#include "worldscene.h"

namespace {

using namespace worldscene;

const RzUInt32 kRed = 0xFF0000u;
const RzUInt32 kClear = 0x0000FFu;

RzDrawableAtomic *FirstAtomic(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzDrawableAtomic **>(data) = atomic;
    return nullptr;
}

class AnimShadowRenderTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RenderExtensionsAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpLodAtmAttach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
        material = RzSurfaceMaterialNew();
        ASSERT_NE(material, nullptr);
    }
    void TearDown() override {
        for (RzClumpModel *clump : clumps) {
            if (level && RzClumpModelOwningWorld(clump) == level) RzBspWorldWithdrawClump(level, clump);
            RzClumpModelDelete(clump);
        }
        if (level) RzBspWorldDelete(level);
        if (material) RzSurfaceMaterialRelease(material);
        DeleteCamera(camera);
        SceneTest::TearDown();
    }
    // A clump of one atomic on its own frame, the geometry a quad; the
    // frame's matrix is given as rows right, up, at and position.
    RzClumpModel *QuadClump(const Quad &quad, RzUInt32 flags, RzRGBA prelit, const RzAffineMatrix *placement) {
        RzPolyGeometry *geometry = QuadGeometry(quad, flags, material, prelit);
        RzClumpModel *clump = RzClumpModelNew();
        RzFrame *frame = RzFrameNew();
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        EXPECT_TRUE(geometry && clump && frame && atomic);
        if (!geometry || !clump || !frame || !atomic) return nullptr;
        if (placement) {
            *RzFrameModellingMatrix(frame) = *placement;
            RzFrameMarkDirty(frame);
        }
        RzClumpModelSetFrame(clump, frame);
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzPolyGeometryRelease(geometry);
        RzClumpModelAddAtomic(clump, atomic);
        clumps.push_back(clump);
        return clump;
    }
    // A square caster of side 2 × half lying flat at the origin, facing up
    // (wound to face the light through the silhouette pass's culling), its
    // atomic a shadow caster, standing in the level world.
    RzClumpModel *FlatCaster(float half, RzDrawableAtomic **atomic, RzV3d centre = RzV3d{0, 0, 0}) {
        const RzAffineMatrix flat = Flat(centre);
        RzClumpModel *caster = QuadClump({half, -half, -half, half, 0}, RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_LIGHT,
                                         {255, 255, 255, 255}, &flat);
        if (!caster) return nullptr;
        RzClumpModelEachAtomic(caster, FirstAtomic, atomic);
        GetAtomicRenderData(*atomic)->shadowCaster = 1;
        if (!level) {
            const RzBoundBox bounds = {{100, 100, 100}, {-100, -100, -100}};
            level = RzBspWorldNew(&bounds);
        }
        if (level) RzBspWorldInsertClump(level, caster);
        return level ? caster : nullptr;
    }
    // Local z along world −y, local y along world z: a quad of the plane
    // z = 0 lies flat, its normal (local −z) pointing up.
    static RzAffineMatrix Flat(RzV3d centre) {
        RzAffineMatrix flat;
        RzAffineMatrixSetIdentity(&flat);
        flat.up = RzV3d{0, 0, 1};
        flat.at = RzV3d{0, -1, 0};
        flat.pos = centre;
        return flat;
    }
    // The light camera straight down over the centre, a 40-unit view; a sync
    // places it and the casters as a frame of the game would.
    static void AimLightDown(RzV3d centre = RzV3d{0, 0, 0}) {
        AimShadowCameraDirectional(nullptr);
        const float eye[3] = {centre.x, centre.y + 4.0f, centre.z};
        PlaceShadowCamera(eye);
        SetShadowCameraExtent(20.0f);
        RzFrameSyncDirty();
    }
    // The 256 × 256 texels of a shadow raster, kept as "<name>.bmp".
    static std::vector<RzUInt32> TexturePixels(RzDeviceRaster *raster, const char *name) {
        IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(raster)->resource);
        IDirect3DSurface9 *surface = nullptr;
        if (FAILED(texture->GetSurfaceLevel(0, &surface))) return {};
        std::vector<RzUInt32> pixels = rzd3d9test::ReadPixels(surface, name);
        surface->Release();
        return pixels;
    }
    std::vector<RzUInt32> DrawClump(RzClumpModel *clump, const char *name) {
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { RzClumpModelRender(clump); }));
        return Pixels(name);
    }

    RzCamera *camera = nullptr;
    RzSurfaceMaterial *material = nullptr;
    std::vector<RzClumpModel *> clumps;
    RzBspWorld *level = nullptr;
};

// Node 1's atomic, a red quad 5 units ahead, keyed shown at frame 0 and
// hidden at frame 5 (1/60 s a frame): drawn at 0, gone at 0.1 s.
TEST_F(AnimShadowRenderTest, VisibilityKeysHideTheAtomicByTheSecondKey) {
    RzClumpModel *clump = QuadClump({-1, -1, 1, 1, 5}, RZ_GEOMETRY_PRELIT, {255, 0, 0, 255}, nullptr);
    ASSERT_NE(clump, nullptr);
    RzpHAnimFrameSetNodeId(RzClumpModelFrame(clump), 1);
    AnimVisibilityTrackSet tracks;
    tracks.trackCount = 0;
    tracks.tracks = nullptr;
    char text[] = "1 0 60\nt\n1 2 0 1 5 0\n";
    ASSERT_TRUE(tracks.Parse(text));
    tracks.Bind(clump);
    tracks.Play(0.0f);
    std::vector<RzUInt32> pixels = DrawClump(clump, "avf_shown");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(At(pixels, 32, 32) & 0xFFFFFFu, kRed);
    tracks.Play(0.1f);
    pixels = DrawClump(clump, "avf_hidden");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(At(pixels, 32, 32) & 0xFFFFFFu, kClear);
    tracks.Play(0.0f);  // and back
    EXPECT_EQ(At(DrawClump(clump, nullptr), 32, 32) & 0xFFFFFFu, kRed);
    tracks.FreeTracks();
}

// The light looks straight down on a caster lying flat at the origin inside
// a 40-unit view (6.4 texels a unit): a white square, black round it and on
// the texture's border, also where the caster runs past the view.
TEST_F(AnimShadowRenderTest, SilhouetteIsWhiteInsideAndBlackAtTheBorder) {
    struct Case {
        float half;       // half the caster's side
        int inside[2];    // a texel under the caster
        int outside[2];   // a texel beside it, or −1
    };
    const Case cases[] = {
        {5.0f, {110, 146}, {40, 128}},  // 64 texels wide, in the middle
        {30.0f, {4, 128}, {-1, -1}},    // past every edge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.half);
        ShadowSystemStartup();
        ASSERT_TRUE(Shadows().ShadowLightCamera && Shadows().ShadowTexture && Shadows().ShadowWorld);
        RzDrawableAtomic *atomic = nullptr;
        RzClumpModel *caster = FlatCaster(c.half, &atomic);
        ASSERT_NE(caster, nullptr);
        AimLightDown();
        RzDeviceRaster *texture = RenderCharacterToShadowTexture(caster, nullptr);
        ASSERT_NE(texture, nullptr);
        const std::vector<RzUInt32> pixels = TexturePixels(texture, c.half < 10.0f ? "shadow_texture" : "shadow_texture_wide");
        ASSERT_EQ(pixels.size(), 256u * 256u);
        auto grey = [&](int x, int y) { return Green(pixels[static_cast<std::size_t>(y * 256 + x)]); };
        EXPECT_GE(grey(128, 128), 250);
        EXPECT_GE(grey(c.inside[0], c.inside[1]), 250);
        if (c.outside[0] >= 0) {
            EXPECT_EQ(grey(c.outside[0], c.outside[1]), 0);
        }
        // Corners left out: the outline's line rasterisation under Wine may
        // skip the one where the polyline turns back up.
        for (int k : {1, 100, 254}) {
            EXPECT_EQ(grey(k, 0), 0) << k;
            EXPECT_EQ(grey(0, k), 0) << k;
            EXPECT_EQ(grey(k, 255), 0) << k;
            EXPECT_EQ(grey(255, k), 0) << k;
        }
        // The caster's flags, callback and world came back.
        EXPECT_EQ(atomic->render, RzDrawableAtomicRenderDefault);
        EXPECT_EQ(RzClumpModelOwningWorld(caster), level);
        ShadowSystemShutdown();
    }
}

// A caster 3 units a side flat 6 units ahead, the light straight down; the
// floor 2 units below is white, its half at x > 0 an ordinary surface, its
// half at x < 0 "NoDecal". The shadow halves the ordinary floor under the
// caster (x to the left on the screen: columns below 32) and leaves the
// "NoDecal" half and the floor beside the caster white.
TEST_F(AnimShadowRenderTest, FloorUnderTheCasterDarkensButNotItsNoDecalPart) {
    ShadowSystemStartup();
    ASSERT_TRUE(Shadows().ShadowLightCamera && Shadows().ShadowTexture && Shadows().ShadowWorld);
    Shadows().settings.filter = 0;
    Shadows().settings.blurPasses = 0;
    const RzV3d centre = {0.0f, 0.0f, 6.0f};
    RzDrawableAtomic *atomic = nullptr;
    ASSERT_NE(FlatCaster(1.5f, &atomic, centre), nullptr);
    AimLightDown(centre);
    RzDeviceRaster *texture = RenderCharacterToShadowTexture(clumps.back(), nullptr);
    ASSERT_NE(texture, nullptr);

    const RzAffineMatrix floorPlace = Flat(RzV3d{0.0f, -2.0f, 0.0f});
    RzClumpModel *floor = QuadClump({-4, 3, 4, 9, 0}, RZ_GEOMETRY_PRELIT, {255, 255, 255, 255}, &floorPlace);
    ASSERT_NE(floor, nullptr);
    RzBspWorldInsertClump(level, floor);  // the sync then moves its bounds along
    physicstest::FakeCollisionWorld world;
    const std::uint32_t kNoDecalWord = 0x4000u << 16;
    // Each half as two triangles wound to face up.
    world.Add({0, -2, 3}, {0, -2, 9}, {4, -2, 9}, 0);
    world.Add({0, -2, 3}, {4, -2, 9}, {4, -2, 3}, 0);
    world.Add({-4, -2, 3}, {-4, -2, 9}, {0, -2, 9}, kNoDecalWord);
    world.Add({-4, -2, 3}, {0, -2, 9}, {0, -2, 3}, kNoDecalWord);
    const float lo[3] = {-4.0f, -3.0f, 3.0f};
    const float hi[3] = {4.0f, 1.0f, 9.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ShadowSaveFogStates();
    RzFrameSyncDirty();
    ASSERT_TRUE(Frame(camera, clearColour, [&]() {
        RzClumpModelRender(floor);
        ProjectShadowOntoWorld(texture, lo, hi, 0.5f, white);
    }));
    EXPECT_EQ(ShadowProjectedVertexCount(), 6);
    const std::vector<RzUInt32> pixels = Pixels("shadow_floor");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    const RzUInt32 shaded = At(pixels, 27, 43);
    EXPECT_NEAR(Red(shaded), 128, 8);
    EXPECT_EQ(Red(shaded), Blue(shaded));
    EXPECT_GE(Red(At(pixels, 37, 43)), 250) << "NoDecal under the caster";
    EXPECT_GE(Red(At(pixels, 12, 43)), 250) << "beside the caster";
    ShadowSystemShutdown();
}

} // namespace

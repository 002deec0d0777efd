// Material effects drawn on a real device under Wine: a prelit quad at z = 5
// in front of the scene camera (it covers the middle of the 64 x 64 view)
// through the effect pipeline, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "babinwor.h"
#include "baframe.h"
#include "batexdict.h"
#include "baworobj.h"
#include "bawrender.h"
#include "fxworld.h"
#include "rzwldids.h"
#include "batextur.h"
#include "d3d9rasterext.h"
#include "d3d9rendst.h"
#include "plcore/bamatrix.h"
#include "rzpmatfxd3d9.h"
#include "worldscene.h"

namespace {

using namespace worldscene;

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

const std::uintptr_t kTextureTransform0 = D3DTS_TEXTURE0;

class MatFxRenderTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RzpMatFxD3D9Attach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        saved = *RzpMatFxD3D9State();
        camera = NewSceneCamera();
        material = RzSurfaceMaterialNew();
    }
    void TearDown() override {
        *RzpMatFxD3D9State() = saved;
        for (RzDrawableAtomic *atomic : atomics) DeleteAtomic(atomic);
        for (RzPolyGeometry *geometry : geometries) RzPolyGeometryRelease(geometry);
        RzSurfaceMaterialRelease(material);
        for (RzNamedTexture *texture : textures) RzNamedTextureRelease(texture);
        DeleteCamera(camera);
        SceneTest::TearDown();
    }

    // A texture of w x h pixels given as ARGB words row by row; `alpha`
    // is what the driver believes of its pixels.
    RzNamedTexture *Texture(int w, int h, const std::vector<RzUInt32> &argb, bool alpha) {
        RzDeviceRaster *raster = RzDeviceRasterNew(w, h, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
        EXPECT_NE(raster, nullptr);
        if (!raster) return nullptr;
        RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
        ext->alpha = alpha ? 1 : 0;
        IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(ext->resource);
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

    // The quad with texture coordinates (0, 0) to (1, 1), prelit in `colour`,
    // on an atomic that uses the effect pipeline.
    RzDrawableAtomic *Quad(RzRGBA colour, RzUInt32 extraFlags = 0) {
        const RzUInt32 flags = RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_NORMALS | extraFlags;
        RzPolyGeometry *geometry = QuadGeometry({-1, -1, 1, 1, 0}, flags, material, colour);
        EXPECT_NE(geometry, nullptr);
        const RzTexCoords uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int i = 0; i < 4; ++i) geometry->texCoords[0][i] = uv[i];
        geometries.push_back(geometry);
        RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
        atomics.push_back(atomic);
        EXPECT_EQ(RzpMatFxAtomicSetEffectsEnabled(atomic, 1), atomic);
        EXPECT_EQ(atomic->pipeline, RzpMatFxD3D9State()->atomicPipeline);
        return atomic;
    }

    // Draws the atomic; the pixel at (x, y) and the draw calls it took.
    RzUInt32 Draw(RzDrawableAtomic *atomic, const char *name, int x = 32, int y = 32, long *draws = nullptr) {
        rzd3d9test::Log().Clear();
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr); }));
        if (draws)
            *draws = rzd3d9test::Log().Count("DrawIndexedPrimitive") + rzd3d9test::Log().Count("DrawPrimitive");
        const std::vector<RzUInt32> pixels = Pixels(name);
        return pixels.empty() ? 0xDEADBEEFu : At(pixels, x, y) & 0xFFFFFFu;
    }

    RzpMatFxD3D9Module saved = {};
    RzCamera *camera = nullptr;
    RzSurfaceMaterial *material = nullptr;
    std::vector<RzNamedTexture *> textures;
    std::vector<RzPolyGeometry *> geometries;
    std::vector<RzDrawableAtomic *> atomics;
};

TEST_F(MatFxRenderTest, PipelinesAndPixelShadersExistWhileOpen) {
    const RzpMatFxD3D9Module *m = RzpMatFxD3D9State();
    ASSERT_NE(m->atomicPipeline, nullptr);
    ASSERT_NE(m->sectorPipeline, nullptr);
    EXPECT_EQ(RzpMatFxAtomicPipeline(), m->atomicPipeline);
    EXPECT_TRUE(m->pixelShaders);
    for (IDirect3DPixelShader9 *shader : m->ps) EXPECT_NE(shader, nullptr);
    EXPECT_TRUE(m->multitexture);
}

// Shininess 0 draws exactly the base pass; 1.0 without a base texture on an
// opaque surface adds the reflection in one pass.
TEST_F(MatFxRenderTest, EnvironmentMapByShininess) {
    RzNamedTexture *base = Texture(1, 1, {0xFF008000u}, false);
    RzNamedTexture *reflection = Texture(1, 1, {0xFF000060u}, false);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectEnvMap);
    RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    env->envMap.texture = reflection;
    ++reflection->refCount;

    RzSurfaceMaterialSetTexture(material, base);
    env->envMap.coefficient = 0.0f;
    long draws = 0;
    RzDrawableAtomic *atomic = Quad({255, 255, 255, 255});
    EXPECT_EQ(Draw(atomic, "matfx_env_zero", 32, 32, &draws), 0x008000u);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(Draw(atomic, "matfx_env_zero", 1, 1), 0x0000FFu);  // the clear colour around it

    RzSurfaceMaterialSetTexture(material, nullptr);
    env->envMap.coefficient = 1.0f;
    atomic = Quad({64, 0, 0, 255});
    EXPECT_EQ(Draw(atomic, "matfx_env_add", 32, 32, &draws), 0x400060u);
    EXPECT_EQ(draws, 1);

    // Half shininess over a base texture: base plus half the reflection.
    RzSurfaceMaterialSetTexture(material, base);
    env->envMap.coefficient = 0.5f;
    atomic = Quad({255, 255, 255, 255});
    const RzUInt32 p = Draw(atomic, "matfx_env_half", 32, 32, &draws);
    EXPECT_TRUE(Near(Red(p), 0, 1) && Near(Green(p), 0x80, 1) && Near(Blue(p), 0x30, 2)) << std::hex << p;
}

// A second texture with half alpha blended over the base (pair 5, 6): one
// pass with three or more blend stages, two passes with two, the same picture.
TEST_F(MatFxRenderTest, DualTextureBlendsInOneOrTwoPasses) {
    RzNamedTexture *base = Texture(1, 1, {0xFF00FF00u}, false);
    RzNamedTexture *second = Texture(1, 1, {0x80FF0000u}, true);
    RzSurfaceMaterialSetTexture(material, base);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectDual);
    RzpMatFxEffectSlot *dual = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotDual);
    dual->dual.texture = second;
    ++second->refCount;
    RzDrawableAtomic *atomic = Quad({255, 255, 255, 255});

    struct Case {
        RzUInt32 stages;
        long draws;
    } const cases[] = {{8, 1}, {3, 1}, {2, 2}};
    for (const Case &c : cases) {
        RzpMatFxD3D9State()->blendStages = c.stages;
        long draws = 0;
        const RzUInt32 p = Draw(atomic, "matfx_dual", 32, 32, &draws);
        EXPECT_EQ(draws, c.draws) << c.stages;
        EXPECT_TRUE(Near(Red(p), 0x80, 2) && Near(Green(p), 0x7F, 2) && Blue(p) == 0) << std::hex << p;
    }
}

// The (9, 3) pair is validated once; a device that says two passes makes it
// two passes then and for every later mesh, without asking again.
TEST_F(MatFxRenderTest, Modulate2xFallsBackForGoodAfterAFailedValidation) {
    RzNamedTexture *base = Texture(1, 1, {0xFF404040u}, false);
    RzNamedTexture *second = Texture(1, 1, {0xFF808080u}, false);
    RzSurfaceMaterialSetTexture(material, base);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectDual);
    RzpMatFxMaterialSetDualBlending(material, 9, 3);
    RzpMatFxMaterialFindSlot(material, RzpMatFxSlotDual)->dual.texture = second;
    ++second->refCount;
    RzpMatFxD3D9ReadCaps();
    ASSERT_TRUE(RzpMatFxD3D9State()->modulate2x);
    RzDrawableAtomic *atomic = Quad({255, 255, 255, 255});

    rzd3d9test::Log().failAlways["ValidateDevice"] = D3DERR_TOOMANYOPERATIONS;
    long draws = 0;
    for (int frame = 0; frame < 2; ++frame) {
        const RzUInt32 p = Draw(atomic, "matfx_dual_2x", 32, 32, &draws);
        EXPECT_EQ(draws, 2);
        // base x second x 2, by either route.
        EXPECT_TRUE(Near(Red(p), 0x40, 2) && Near(Green(p), 0x40, 2)) << std::hex << p;
        EXPECT_EQ(rzd3d9test::Log().Count("ValidateDevice"), frame == 0 ? 1 : 0);
    }
    rzd3d9test::Log().failAlways.erase("ValidateDevice");
    EXPECT_FALSE(RzpMatFxD3D9State()->modulate2x);
}

// UV transforms: an identity-flagged matrix sets no texture transform; a
// shift by half a texture swaps the two texels of a two-texel texture (the
// quad covers pixels 26 to 38).
TEST_F(MatFxRenderTest, UvTransformShiftsTheBaseTexture) {
    RzNamedTexture *base = Texture(2, 1, {0xFFFF0000u, 0xFF00FF00u}, false);
    RzSurfaceMaterialSetTexture(material, base);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectUVTransform);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    RzpMatFxSetUVTransforms(material, &m, nullptr);
    RzDrawableAtomic *atomic = Quad({255, 255, 255, 255});

    const RzUInt32 left = Draw(atomic, "matfx_uv", 29, 32);
    EXPECT_EQ(rzd3d9test::Log().Count("SetTransform", kTextureTransform0), 0);
    const RzUInt32 right = Draw(atomic, "matfx_uv", 35, 32);
    ASSERT_NE(left, right);
    EXPECT_TRUE(left == 0xFF0000u || left == 0x00FF00u) << std::hex << left;
    m.pos.x = 0.5f;
    RzAffineMatrixMarkChanged(&m);
    EXPECT_EQ(Draw(atomic, "matfx_uv_shift", 29, 32), right);
    EXPECT_EQ(Draw(atomic, "matfx_uv_shift", 35, 32), left);
}

// Lighting off and no prelit colours: opaque black whatever the effect.
TEST_F(MatFxRenderTest, UnlitUnprelitDrawsBlack) {
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectEnvMap);
    RzPolyGeometry *geometry = QuadGeometry({-1, -1, 1, 1, 0}, RZ_GEOMETRY_NORMALS, material);
    geometries.push_back(geometry);
    RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
    atomics.push_back(atomic);
    RzpMatFxAtomicSetEffectsEnabled(atomic, 1);
    EXPECT_EQ(Draw(atomic, "matfx_black"), 0u);
}

// A flat height map changes nothing: colour x (1 - h) + colour x h is the
// colour, through the pixel shader and through the two fixed-function passes.
TEST_F(MatFxRenderTest, FlatBumpMapKeepsTheColour) {
    RzNamedTexture *combined = Texture(2, 2, std::vector<RzUInt32>(4, 0x80C06020u), true);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectBumpMap);
    RzpMatFxEffectSlot *bump = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotBump);
    bump->bump.texture = combined;
    ++combined->refCount;
    bump->bump.coefficient = -1.0f;
    bump->bump.invWidth = 0.5f;
    RzDrawableAtomic *atomic = Quad({255, 255, 255, 255});
    for (bool shaders : {true, false}) {
        RzpMatFxD3D9State()->pixelShaders = shaders ? saved.pixelShaders : RZ_FALSE;
        long draws = 0;
        const RzUInt32 p = Draw(atomic, shaders ? "matfx_bump_ps" : "matfx_bump_ff", 32, 32, &draws);
        EXPECT_EQ(draws, shaders ? 1 : 2);
        EXPECT_TRUE(Near(Red(p), 0xC0, 2) && Near(Green(p), 0x60, 2) && Near(Blue(p), 0x20, 2)) << std::hex << p;
    }
    // The instance's own streams and declaration are back for the next draw.
    RzUInt32 declarationSets = 0;
    for (const rzd3d9test::Call &call : rzd3d9test::Log().Calls("SetVertexDeclaration")) declarationSets += call.a != 0;
    EXPECT_GE(declarationSets, 1u);
}

// A world whose sector carries the enable word and whose material an
// environment map, read from chunks: the sector draws through the effect
// pipeline, its reflection found by name in the current dictionary.
TEST_F(MatFxRenderTest, SectorReadWithItsEnableWordDrawsItsEffects) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    RzNamedTexture *shine = Texture(1, 1, {0xFF000060u}, false);
    RzNamedTextureSetName(shine, "shine");
    RzTextureDictionaryInsert(dictionary, shine);
    RzTextureDictionaryMakeCurrent(dictionary);

    rzfix::MaterialSet materials(1);
    RzpMatFxMaterialSetEffectType(materials[0], RzpMatFxEffectEnvMap);
    RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(materials[0], RzpMatFxSlotEnvMap);
    env->envMap.texture = shine;
    ++shine->refCount;
    env->envMap.coefficient = 1.0f;

    rzfix::SectorFixture sector;
    sector.positions = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
    const RzRGBA prelit = {64, 0, 0, 255};
    sector.prelit = {prelit, prelit, prelit, prelit};
    sector.triangles = {RzPolyTriangle{{0, 1, 2}, 0}, RzPolyTriangle{{0, 2, 3}, 0}};
    sector.extensions = {rzfix::SubChunk{RZP_MATFX_PLUGIN_ID, {1, 0, 0, 0}}};
    rzfix::WorldFixture wf;
    wf.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT;
    wf.materials = materials.array;
    wf.root = rzfix::SectorNode(sector);
    RzBspWorld *world = ReadChunk(rzfix::WorldChunk(wf), rzID_WORLD, [](RzByteStream *s, RzUInt32 length) {
        return RzBspWorldChunkReadBody(s, length);
    });
    ASSERT_NE(world, nullptr);
    const RzBspSector *read = reinterpret_cast<const RzBspSector *>(world->root);
    ASSERT_EQ(RzBspNodeKind(world->root), -1);
    EXPECT_EQ(read->pipeline, RzpMatFxD3D9State()->sectorPipeline);
    EXPECT_EQ(RzpMatFxSectorEffectsEnabled(read), 1u);

    RzBspWorldInsertCamera(world, camera);
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzBspWorldRenderVisible(world), nullptr); }));
    const std::vector<RzUInt32> pixels = Pixels("matfx_sector_env");
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(At(pixels, 32, 32) & 0xFFFFFFu, 0x400060u);
    RzBspWorldWithdrawCamera(world, camera);
    RzBspWorldDelete(world);
    RzTextureDictionaryMakeCurrent(nullptr);
    RzTextureDictionaryRemove(shine);
    RzTextureDictionaryDelete(dictionary);
}

TEST(MatFxBumpCorners, StripsSwapTheOtherCornersAtOddPositions) {
    struct Case {
        RzUInt32 type, j, a, b;
    } const cases[] = {
        {D3DPT_TRIANGLESTRIP, 0, 1, 2}, {D3DPT_TRIANGLESTRIP, 1, 3, 2}, {D3DPT_TRIANGLESTRIP, 2, 0, 1},
        {D3DPT_TRIANGLESTRIP, 3, 2, 1}, {D3DPT_TRIANGLESTRIP, 5, 4, 3}, {D3DPT_TRIANGLELIST, 0, 1, 2},
        {D3DPT_TRIANGLELIST, 2, 0, 1},  {D3DPT_TRIANGLELIST, 4, 5, 3},
    };
    for (const Case &c : cases) {
        RzUInt32 a = 99, b = 99;
        EXPECT_TRUE(RzpMatFxD3D9TriangleCorners(c.type, c.j, 6, &a, &b));
        EXPECT_EQ(a, c.a) << c.type << " " << c.j;
        EXPECT_EQ(b, c.b) << c.type << " " << c.j;
    }
    RzUInt32 a, b;
    EXPECT_FALSE(RzpMatFxD3D9TriangleCorners(D3DPT_TRIANGLESTRIP, 1, 3, &a, &b));
}

}  // namespace

// Lightmaps drawn by a real device: a world whose sector carries a lightmap
// (read from chunks, the lightmap bound by name) drawn through the lightmap
// sector pipeline in every path the render style, the vertex colours and the
// device's stages choose, and an atomic whose lightmap is sampled with the
// second texture-coordinate set.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "babinwor.h"
#include "baclump.h"
#include "baframe.h"
#include "bamateri.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "d3d9rendst.h"
#include "fxworld.h"
#include "rzplightmapd3d9.h"
#include "rztestsupport.h"
#include "rzwldids.h"
#include "worldscene.h"

namespace {

using namespace worldscene;
using rzd3d9test::Log;

// Base texture, lightmap and prelit colours of the scene.
const RzRGBA kBase = {200, 160, 80, 255};
const RzRGBA kLightMap = {128, 64, 255, 255};
const RzRGBA kPrelit = {64, 128, 0, 255};
// Material colour of the rows that modulate by it (format flag 0x40).
const RzRGBA kMaterial = {255, 128, 255, 255};

int Modulate(int a, int b) { return a * b / 255; }
int Add(int a, int b) { return a + b > 255 ? 255 : a + b; }

bool Near(RzUInt32 pixel, int red, int green, int blue) {
    return std::abs(Red(pixel) - red) <= 3 && std::abs(Green(pixel) - green) <= 3 && std::abs(Blue(pixel) - blue) <= 3;
}

class LightMapSceneTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RzpLightMapD3D9Attach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        if (HasFatalFailure()) return;
        materials = std::make_unique<rzfix::MaterialSet>(1);
        dictionary = RzTextureDictionaryNew();
        ASSERT_NE(dictionary, nullptr);
        RzTextureDictionaryMakeCurrent(dictionary);
        base = NewTexture("base", kBase, 4);
        lightMap = NewTexture("lmScene", kLightMap, 4);
        ASSERT_NE(base, nullptr);
        ASSERT_NE(lightMap, nullptr);
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        if (camera) DeleteCamera(camera);
        materials.reset();
        RzTextureDictionaryDelete(dictionary);
        SceneTest::TearDown();
    }

    // A side x side texture of one colour in the dictionary (which holds it),
    // made with the plug-in's checkerboard fill.
    RzNamedTexture *NewTexture(const char *name, RzRGBA colour, RzInt32 side) {
        RzDeviceRaster *raster = RzDeviceRasterNew(side, side, 0, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_888 << 8));
        if (!raster) return nullptr;
        RzNamedTexture *texture = RzNamedTextureNew(raster);
        if (!texture) return nullptr;
        RzNamedTextureSetName(texture, name);
        RzTextureDictionaryInsert(dictionary, texture);
        return RzpLightMapCheckerboard(texture, &colour);
    }

    // A world of one sector, a quad across the whole view at z = 5 with two
    // texture sets, textured with `base`, carrying lightmap "lmScene".
    RzBspWorld *NewWorld(bool prelit, bool modulate = false) {
        rzfix::SectorFixture s;
        s.positions = {{-6, -6, 5}, {6, -6, 5}, {6, 6, 5}, {-6, 6, 5}};
        if (prelit) s.prelit = {kPrelit, kPrelit, kPrelit, kPrelit};
        s.texCoords = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        s.triangles = {RzPolyTriangle{{0, 1, 2}, 0}, RzPolyTriangle{{0, 2, 3}, 0}};
        rzfix::Body payload;
        payload.u32(1).u32(0).u32(0);
        char name[RZP_LIGHTMAP_NAME_SIZE] = "lmScene";
        payload.raw(name, sizeof name);
        s.extensions = {{RZP_LIGHTMAP_PLUGIN_ID, rzfix::Chunk(RZP_LIGHTMAP_PLUGIN_ID, payload.bytes)}};
        rzfix::WorldFixture wf;
        wf.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_TEXTURED2 | (prelit ? RZ_GEOMETRY_PRELIT : 0u) |
                   (modulate ? RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR : 0u);
        (*materials)[0]->colour = kMaterial;
        wf.materials = materials->array;
        wf.root = rzfix::SectorNode(s);
        RzSurfaceMaterialSetTexture((*materials)[0], base);
        return ReadChunk(rzfix::WorldChunk(wf), rzID_WORLD,
                         [](RzByteStream *stream, RzUInt32 length) { return RzBspWorldChunkReadBody(stream, length); });
    }

    // Draws the world once and returns the centre pixel.
    RzUInt32 DrawWorld(RzBspWorld *world, const char *name) {
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzBspWorldRenderVisible(world), nullptr); }));
        const std::vector<RzUInt32> pixels = Pixels(name);
        return pixels.size() == 64u * 64u ? At(pixels, 32, 32) : 0;
    }

    std::unique_ptr<rzfix::MaterialSet> materials;
    RzTextureDictionary *dictionary = nullptr;
    RzNamedTexture *base = nullptr;
    RzNamedTexture *lightMap = nullptr;
    RzCamera *camera = nullptr;
};

// One row per path: the style, vertex colours and device that lead there,
// and the colour the sector shows.
struct PathCase {
    const char *name;
    RzUInt32 style;
    bool prelit;
    RzUInt32 maxTextures;
    RzUInt32 pixelShaderVersion;
    bool validationFails;
    bool modulate;
    RzpLightMapPath path;
    int red, green, blue;
};

const PathCase kPathCases[] = {
    {"base_only", 1, true, 8, 0xFFFF0300u, false, false, RzpLightMapPathBase, Modulate(kBase.red, kPrelit.red),
     Modulate(kBase.green, kPrelit.green), Modulate(kBase.blue, kPrelit.blue)},
    {"lightmap_only_prelit", 2, true, 8, 0xFFFF0300u, false, false, RzpLightMapPathLightMapOnly, Add(kLightMap.red, kPrelit.red),
     Add(kLightMap.green, kPrelit.green), Add(kLightMap.blue, kPrelit.blue)},
    {"lightmap_only_unlit", 2, false, 8, 0xFFFF0300u, false, false, RzpLightMapPathLightMapOnly, kLightMap.red,
     kLightMap.green, kLightMap.blue},
    {"lit_single", 3, true, 8, 0xFFFF0300u, false, false, RzpLightMapPathLitSingle,
     Modulate(Add(kLightMap.red, kPrelit.red), kBase.red), Modulate(Add(kLightMap.green, kPrelit.green), kBase.green),
     Modulate(Add(kLightMap.blue, kPrelit.blue), kBase.blue)},
    {"lit_single_validated", 3, true, 8, 0, false, false, RzpLightMapPathLitSingle,
     Modulate(Add(kLightMap.red, kPrelit.red), kBase.red), Modulate(Add(kLightMap.green, kPrelit.green), kBase.green),
     Modulate(Add(kLightMap.blue, kPrelit.blue), kBase.blue)},
    {"lit_two_pass", 3, true, 8, 0, true, false, RzpLightMapPathLitTwoPass,
     Modulate(Add(kLightMap.red, kPrelit.red), kBase.red), Modulate(Add(kLightMap.green, kPrelit.green), kBase.green),
     Modulate(Add(kLightMap.blue, kPrelit.blue), kBase.blue)},
    {"unlit_single", 3, false, 8, 0xFFFF0300u, false, false, RzpLightMapPathUnlitSingle, Modulate(kBase.red, kLightMap.red),
     Modulate(kBase.green, kLightMap.green), Modulate(kBase.blue, kLightMap.blue)},
    {"lit_single_modulated", 3, true, 8, 0xFFFF0300u, false, true, RzpLightMapPathLitSingle,
     Modulate(Modulate(Add(kLightMap.red, kPrelit.red), kBase.red), kMaterial.red),
     Modulate(Modulate(Add(kLightMap.green, kPrelit.green), kBase.green), kMaterial.green),
     Modulate(Modulate(Add(kLightMap.blue, kPrelit.blue), kBase.blue), kMaterial.blue)},
    // The material colour goes in once, with the first pass.
    {"lit_two_pass_modulated", 3, true, 8, 0, true, true, RzpLightMapPathLitTwoPass,
     Modulate(Modulate(Add(kLightMap.red, kPrelit.red), kBase.red), kMaterial.red),
     Modulate(Modulate(Add(kLightMap.green, kPrelit.green), kBase.green), kMaterial.green),
     Modulate(Modulate(Add(kLightMap.blue, kPrelit.blue), kBase.blue), kMaterial.blue)},
    {"unlit_two_pass", 3, false, 1, 0xFFFF0300u, false, false, RzpLightMapPathUnlitTwoPass,
     Modulate(kBase.red, kLightMap.red), Modulate(kBase.green, kLightMap.green), Modulate(kBase.blue, kLightMap.blue)},
};

class LightMapPathTest : public LightMapSceneTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(LightMapPathTest, SectorShowsTheCombination) {
    const PathCase &c = GetParam();
    RzBspWorld *world = NewWorld(c.prelit, c.modulate);
    ASSERT_NE(world, nullptr);
    RzBspSector *sector = RzBspNodeSector(world->root);
    ASSERT_EQ(RzpLightMapSectorTexture(sector), lightMap);
    ASSERT_EQ(sector->pipeline, RzpLightMapSectorPipeline());
    ASSERT_NE(sector->pipeline, nullptr);
    RzBspWorldInsertCamera(world, camera);
    RzpLightMapD3D9SetDeviceLimits(c.maxTextures, c.pixelShaderVersion);
    if (c.validationFails) Log().failAlways["ValidateDevice"] = D3DERR_TOOMANYOPERATIONS;
    ASSERT_TRUE(RzpLightMapChooseRenderStyle(c.style, world));
    Log().Clear();

    const std::string name = std::string("lightmap_") + c.name;
    const RzUInt32 pixel = DrawWorld(world, name.c_str());
    EXPECT_EQ(RzpLightMapD3D9LastPath(), c.path);
    EXPECT_TRUE(Near(pixel, c.red, c.green, c.blue))
        << std::hex << pixel << std::dec << " want " << c.red << " " << c.green << " " << c.blue;
    const bool twoPass = c.path == RzpLightMapPathLitTwoPass || c.path == RzpLightMapPathUnlitTwoPass;
    EXPECT_EQ(Log().Count("DrawIndexedPrimitive") + Log().Count("DrawPrimitive"), twoPass ? 2 : 1);
    // The device is asked once per modulation case, and only without pixel
    // shaders 1.1; a second frame draws the same without asking again.
    const bool asks = (c.path == RzpLightMapPathLitSingle || c.path == RzpLightMapPathLitTwoPass) &&
                      c.pixelShaderVersion < 0x101;
    EXPECT_EQ(Log().Count("ValidateDevice"), asks ? 1 : 0);
    EXPECT_EQ(DrawWorld(world, nullptr), pixel);
    EXPECT_EQ(Log().Count("ValidateDevice"), asks ? 1 : 0);
    // What the paths change is put back: stage 1 off, stage 0 not left on the
    // second set (paths that never touch it leave it as it was).
    RzUInt32 stage1 = 0, index0 = 7;
    RzD3D9CachedTextureStageState(1, D3DTSS_COLOROP, &stage1);
    RzD3D9CachedTextureStageState(0, D3DTSS_TEXCOORDINDEX, &index0);
    EXPECT_EQ(stage1, static_cast<RzUInt32>(D3DTOP_DISABLE));
    EXPECT_NE(index0, 1u);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));

    Log().failAlways.clear();
    RzBspWorldWithdrawCamera(world, camera);
    RzBspWorldDelete(world);
}

INSTANTIATE_TEST_SUITE_P(Paths, LightMapPathTest, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

// An atomic's lightmap comes from its second texture set: a 2 x 2 white and
// black checkerboard spread over the quad by set 1 shows in four quadrants,
// while set 0 points at one texel.
TEST_F(LightMapSceneTest, AtomicSamplesTheSecondTextureSet) {
    RzNamedTexture *board = NewTexture("lmBoard", kLightMap, 2);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(RzpLightMapCheckerboard(board, nullptr), nullptr);
    board->filterAddressing = (board->filterAddressing & ~RZ_TEXTURE_FILTER_MASK) | RZP_LIGHTMAP_FILTER_NEAREST;

    RzPolyGeometry *geometry =
        RzPolyGeometryNew(4, 2, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED2);
    ASSERT_NE(geometry, nullptr);
    const RzV3d corners[4] = {{-6, -6, 5}, {6, -6, 5}, {6, 6, 5}, {-6, 6, 5}};
    const RzTexCoords spread[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        geometry->morphTargets[0].positions[i] = corners[i];
        geometry->prelit[i] = kPrelit;
        geometry->texCoords[0][i] = RzTexCoords{0.25f, 0.25f};
        geometry->texCoords[1][i] = spread[i];
    }
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[1], 0, 2, 3);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[0], (*materials)[0]);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[1], (*materials)[0]);
    RzMorphShapeComputeSphere(&geometry->morphTargets[0], &geometry->morphTargets[0].sphere);
    ASSERT_NE(RzPolyGeometryCloseEdit(geometry), nullptr);
    RzSurfaceMaterialSetTexture((*materials)[0], base);

    RzDrawableAtomic *atomic = NewAtomic(geometry);
    RzPolyGeometryRelease(geometry);
    ASSERT_NE(atomic, nullptr);
    ASSERT_EQ(RzpLightMapSetTextureName(RzpLightMapAtomicData(atomic), "lmBoard"),
              RzpLightMapAtomicData(atomic));
    ASSERT_EQ(RzpLightMapAtomicTexture(atomic), board);
    atomic->pipeline = RzpLightMapAtomicPipeline();
    ASSERT_NE(atomic->pipeline, nullptr);

    RzpLightMapChooseRenderStyle(2, nullptr);  // the lightmap alone, plus the vertex colours
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    const std::vector<RzUInt32> pixels = Pixels("lightmap_atomic_second_set");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(RzpLightMapD3D9LastPath(), RzpLightMapPathLightMapOnly);
    const RzUInt32 quadrants[4] = {At(pixels, 16, 16), At(pixels, 48, 16), At(pixels, 16, 48), At(pixels, 48, 48)};
    // White texels stay white; black ones show the vertex colour.
    const auto white = [](RzUInt32 p) { return (p & 0xFFFFFF) == 0xFFFFFFu; };
    const auto dark = [](RzUInt32 p) { return Near(p, kPrelit.red, kPrelit.green, kPrelit.blue); };
    EXPECT_TRUE(white(quadrants[0]) ? dark(quadrants[1]) && dark(quadrants[2]) && white(quadrants[3])
                                    : dark(quadrants[0]) && white(quadrants[1]) && white(quadrants[2]) &&
                                          dark(quadrants[3]))
        << std::hex << quadrants[0] << " " << quadrants[1] << " " << quadrants[2] << " " << quadrants[3];

    // With both styles the base texture multiplies in.
    RzpLightMapChooseRenderStyle(3, nullptr);
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    const std::vector<RzUInt32> both = Pixels("lightmap_atomic_both");
    ASSERT_EQ(both.size(), 64u * 64u);
    const RzUInt32 lit = white(quadrants[0]) ? At(both, 16, 16) : At(both, 48, 16);
    const RzUInt32 shaded = white(quadrants[0]) ? At(both, 48, 16) : At(both, 16, 16);
    EXPECT_TRUE(Near(lit, kBase.red, kBase.green, kBase.blue)) << std::hex << lit;
    EXPECT_TRUE(Near(shaded, Modulate(kPrelit.red, kBase.red), Modulate(kPrelit.green, kBase.green),
                     Modulate(kPrelit.blue, kBase.blue)))
        << std::hex << shaded;

    // Without its lightmap the atomic, still on the lightmap pipeline, draws
    // its base texture.
    ASSERT_EQ(RzpLightMapSetTextureName(RzpLightMapAtomicData(atomic), ""), RzpLightMapAtomicData(atomic));
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRender(atomic), nullptr); }));
    EXPECT_EQ(RzpLightMapD3D9LastPath(), RzpLightMapPathBase);
    const std::vector<RzUInt32> plain = Pixels("lightmap_atomic_without");
    ASSERT_EQ(plain.size(), 64u * 64u);
    EXPECT_TRUE(Near(At(plain, 16, 16), Modulate(kPrelit.red, kBase.red), Modulate(kPrelit.green, kBase.green),
                     Modulate(kPrelit.blue, kBase.blue)))
        << std::hex << At(plain, 16, 16);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));
    DeleteAtomic(atomic);
}

}  // namespace

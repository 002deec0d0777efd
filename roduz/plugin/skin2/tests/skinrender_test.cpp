// Skin rendering decisions: device limits, shader or CPU blending, the
// declaration types under declaration-type caps, the bone-index table, keys
// that lose lights to fit the constants, bone uploads and normal
// renormalisation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9vertexdeclaration.h"
#include "rzpskin.h"
#include "rztestsupport.h"
#include "skinrender.h"

namespace {

const RzUInt32 kHw = RZP_SKIN_DEVCAPS_HWTRANSFORMANDLIGHT;

TEST(SkinLimitsTest, LimitsFromCaps) {
    struct Case {
        const char *what;
        RzUInt32 devCaps, vs, ps, constants;
        RzBool usable;
        RzUInt32 bones;
    };
    const Case cases[] = {
        {"256 constants", kHw, 0xFFFE0300u, 0xFFFF0300u, 256, 1, 81},
        {"more than 256 constants count as 256", kHw, 0x0300, 0x0300, 8192, 1, 81},
        {"96 constants", kHw, 0x0101, 0x0101, 96, 1, 28},
        {"software vertex processing", 0, 0x0300, 0x0300, 256, 0, 0},
        {"vertex shader 1.0", kHw, 0x0100, 0x0300, 256, 0, 0},
        {"no pixel shader", kHw, 0x0300, 0, 256, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzpSkinDeviceLimits l = RzpSkinDeviceLimitsFrom(c.devCaps, 0, c.vs, c.ps, c.constants, 0x30F);
        EXPECT_EQ(l.shadersUsable, c.usable);
        EXPECT_EQ(l.maxPaletteBones, c.bones);
        EXPECT_LE(l.constantCount, 256u);
    }
}

class SkinRenderTest : public rztest::EngineTest {
protected:
    void Attach() override { ASSERT_TRUE(RzpSkinAttach()); }
    void TearDown() override {
        for (RzpSkinData *s : skins) RzpSkinDestroy(s);
        RzpSkinSetDeviceLimits(nullptr);
        EngineTest::TearDown();
    }
    RzpSkinData *Skin(RzUInt32 bones, std::vector<RzUInt8> used, RzInt32 vertices = 1) {
        RzpSkinData *s = RzpSkinCreate();
        EXPECT_NE(RzpSkinAllocateData(s, bones, static_cast<RzUInt32>(used.size()), vertices), nullptr);
        if (!used.empty()) std::memcpy(s->usedBones, used.data(), used.size());
        s->maxWeights = 2;
        skins.push_back(s);
        return s;
    }
    // Split data: remap, mesh runs {first run, count}, runs {first bone, count}.
    void Split(RzpSkinData *s, RzUInt32 limit, std::vector<RzUInt8> remap, std::vector<RzUInt8> meshRuns,
               std::vector<RzUInt8> runs) {
        s->boneLimit = limit;
        s->splitMeshCount = static_cast<RzUInt32>(meshRuns.size() / 2);
        s->boneRunCount = static_cast<RzUInt32>(runs.size() / 2);
        s->splitBlock = static_cast<RzUInt8 *>(RzMalloc(remap.size() + meshRuns.size() + runs.size(), 0x30116));
        s->boneRemap = s->splitBlock;
        s->meshBoneRuns = s->boneRemap + remap.size();
        s->boneRuns = s->meshBoneRuns + meshRuns.size();
        std::memcpy(s->boneRemap, remap.data(), remap.size());
        std::memcpy(s->meshBoneRuns, meshRuns.data(), meshRuns.size());
        std::memcpy(s->boneRuns, runs.data(), runs.size());
    }
    std::vector<RzpSkinData *> skins;
};

TEST_F(SkinRenderTest, ShaderOrProcessorBlending) {
    RzpSkinDeviceLimits hw = RzpSkinDeviceLimitsFrom(kHw, 1, 0x300, 0x300, 256, 0x30F);
    RzpSkinSetDeviceLimits(&hw);
    RzpSkinData *skin = Skin(100, {});
    skin->paletteBoneCount = 81;
    EXPECT_TRUE(RzpSkinD3D9ShaderSkinnable(skin));
    EXPECT_TRUE(RzpSkinD3D9StaticTarget(skin, RZ_FALSE));
    skin->paletteBoneCount = 82;  // one bone too many, no split data: the processor blends
    EXPECT_FALSE(RzpSkinD3D9ShaderSkinnable(skin));
    EXPECT_FALSE(RzpSkinD3D9StaticTarget(skin, RZ_FALSE));
    EXPECT_TRUE(RzpSkinD3D9StaticTarget(skin, RZ_TRUE));  // bump-mapped materials read the static range

    RzpSkinDeviceLimits sw = RzpSkinDeviceLimitsFrom(0, 1, 0x300, 0x300, 256, 0);
    RzpSkinSetDeviceLimits(&sw);
    skin->paletteBoneCount = 2;
    EXPECT_FALSE(RzpSkinD3D9ShaderSkinnable(skin));
    EXPECT_TRUE(RzpSkinD3D9StaticTarget(skin, RZ_FALSE));

    // The palette a render needs: the split limit, else the used bones.
    RzpSkinData *split = Skin(4, {0, 1, 2, 3});
    EXPECT_EQ(RzpSkinPaletteNeed(split), 4u);
    Split(split, 2, {0, 1, 0, 1}, {0, 2}, {0, 2, 2, 2});
    EXPECT_EQ(RzpSkinPaletteNeed(split), 2u);
}

TEST(SkinDeclarationTest, WeightAndIndexTypesUnderDeclarationCaps) {
    struct Case {
        RzUInt32 weights;
        RzUInt32 caps;
        RzInt32 weightType, indexType;
    };
    const RzUInt32 kWine = 0x30F;  // measured: no DEC3N, UDEC3, USHORT2N, USHORT4N
    const Case cases[] = {
        {1, kWine, -1, RZ_DECLTYPE_SHORT2},
        {2, kWine, RZ_DECLTYPE_SHORT2N, RZ_DECLTYPE_SHORT2},
        {2, 0x3FF, RZ_DECLTYPE_USHORT2N, RZ_DECLTYPE_SHORT2},
        {2, RZ_DTCAPS_UBYTE4N, RZ_DECLTYPE_UBYTE4N, RZ_DECLTYPE_SHORT2},
        {2, RZ_DTCAPS_DEC3N, RZ_DECLTYPE_DEC3N, RZ_DECLTYPE_SHORT2},
        {2, 0, RZ_DECLTYPE_D3DCOLOR, RZ_DECLTYPE_SHORT2},
        {3, kWine, RZ_DECLTYPE_SHORT4N, RZ_DECLTYPE_UBYTE4},
        {3, RZ_DTCAPS_DEC3N, RZ_DECLTYPE_DEC3N, RZ_DECLTYPE_SHORT4},
        {4, 0x3FF, RZ_DECLTYPE_USHORT4N, RZ_DECLTYPE_UBYTE4},
        {4, RZ_DTCAPS_UBYTE4N, RZ_DECLTYPE_UBYTE4N, RZ_DECLTYPE_SHORT4},
        {4, 0, RZ_DECLTYPE_D3DCOLOR, RZ_DECLTYPE_SHORT4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.weights << " weights, caps 0x" << std::hex << c.caps);
        EXPECT_EQ(RzpSkinBlendWeightType(c.weights, c.caps), c.weightType);
        EXPECT_EQ(RzpSkinBlendIndexType(c.weights, c.caps), c.indexType);
    }
    EXPECT_EQ(RzpSkinNormalType(kWine), RZ_DECLTYPE_FLOAT3);
    EXPECT_EQ(RzpSkinNormalType(RZ_DTCAPS_DEC3N), RZ_DECLTYPE_DEC3N);
}

TEST_F(SkinRenderTest, LeadingWeightAboveOneIsStoredAsOne) {
    RzpSkinData *skin = Skin(2, {0, 1}, 2);
    const float w[8] = {1.2f, 0.3f, 0, 0, 0.7f, 0.3f, 0, 0};
    std::memcpy(skin->vertexWeights, w, sizeof w);
    RzpSkinClampLeadingWeights(skin);
    const float expected[8] = {1, 0, 0, 0, 0.7f, 0.3f, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(skin->vertexWeights[k], expected[k]) << k;
}

TEST_F(SkinRenderTest, BoneIndexTable) {
    RzUInt8 t[256];
    // Without split data and a palette smaller than the skeleton: list positions.
    RzpSkinData *packed = Skin(100, {3, 7, 90});
    RzpSkinBoneIndexTable(packed, 100, 81, t);
    EXPECT_EQ(t[3], 0);
    EXPECT_EQ(t[7], 3);
    EXPECT_EQ(t[90], 6);
    // A palette that holds every node: node i at 3i.
    RzpSkinBoneIndexTable(packed, 20, 81, t);
    EXPECT_EQ(t[19], 57);
    EXPECT_EQ(t[20], 0);
    // Split data: 3 x the remap, read for the bones the skin has only (the
    // bytes after the remap belong to the runs).
    RzpSkinData *split = Skin(2, {0, 1});
    Split(split, 2, {1, 0}, {0, 1}, {0, 2});
    RzpSkinBoneIndexTable(split, 10, 81, t);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[3], 0);
    // A first remap entry past the nodes is set to 0.
    split->boneRemap[0] = 40;
    RzpSkinBoneIndexTable(split, 10, 81, t);
    EXPECT_EQ(split->boneRemap[0], 0);
    EXPECT_EQ(t[0], 0);
}

TEST(SkinKeyTest, KeyBeginAndWeights) {
    const RzD3D9VertexShaderKey key = RzpSkinShaderKeyBits(2, 0x08 | 0x10 | 0x40, RZ_TRUE, 3);
    EXPECT_EQ(key, (2u << 12) | 0x10u << 16 | 0x60u << 16 | 0x80u << 16 | 3u << 24);
    EXPECT_EQ(RzpSkinShaderKeyBits(0, 0, RZ_FALSE, 3), 0u);
    EXPECT_EQ(RzpSkinKeyWithWeights(key, 4) >> 16 & 0xE, 8u);
}

TEST(SkinKeyTest, LightsAreDroppedSpotPointDirectionalThenFog) {
    const RzD3D9VertexShaderKey full = 15u | 15u << 4 | 15u << 8 | 1u << 24;
    auto count = [](RzD3D9VertexShaderKey k, int shift) { return (k >> shift) & 0xF; };
    struct Case {
        RzUInt32 bones;
        RzUInt32 spot, point, directional, fog;
    };
    // 256 constants: 60 bones leave 76 registers, 81 leave 13, 84 leave 4.
    const Case cases[] = {{0, 15, 15, 15, 1}, {60, 1, 15, 15, 1}, {81, 0, 0, 3, 1}, {84, 0, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bones);
        const RzD3D9VertexShaderKey k = RzpSkinFitKeyToConstants(full, c.bones, 256);
        EXPECT_EQ(count(k, 8), c.spot);
        EXPECT_EQ(count(k, 4), c.point);
        EXPECT_EQ(count(k, 0), c.directional);
        EXPECT_EQ(k >> 24 & 3, c.fog);
        if (c.fog) {
            EXPECT_LE(RzD3D9VertexShaderKeyRegisters(k) + 3 * c.bones, 256u);
        }
    }
}

TEST_F(SkinRenderTest, BoneUploads) {
    RzpSkinBoneUpload u[8];
    RzpSkinData *skin = Skin(100, {0, 1, 2, 5, 6});
    // Palette smaller than the skeleton: runs packed by list position.
    ASSERT_EQ(RzpSkinMeshBoneUploads(skin, 0, 100, 81, 256, 20, ~0u, u, 8), 2);
    EXPECT_EQ(u[0].firstRegister, 20u);
    EXPECT_EQ(u[0].firstEntry, 0u);
    EXPECT_EQ(u[0].count, 3u);
    EXPECT_EQ(u[1].firstRegister, 29u);
    EXPECT_EQ(u[1].firstEntry, 5u);
    EXPECT_EQ(u[1].count, 2u);
    // The same base as the previous mesh: nothing to upload again.
    EXPECT_EQ(RzpSkinMeshBoneUploads(skin, 1, 100, 81, 256, 20, 20, u, 8), 0);
    // Fewer used bones than nodes, all of them fit: runs at their own slots.
    ASSERT_EQ(RzpSkinMeshBoneUploads(skin, 0, 10, 81, 256, 20, ~0u, u, 8), 2);
    EXPECT_EQ(u[1].firstRegister, 35u);
    // Every node used: one upload of all nodes.
    RzpSkinData *all = Skin(3, {0, 1, 2});
    ASSERT_EQ(RzpSkinMeshBoneUploads(all, 0, 3, 81, 256, 20, ~0u, u, 8), 1);
    EXPECT_EQ(u[0].count, 3u);
    // An upload that would pass the constants is cut.
    ASSERT_EQ(RzpSkinMeshBoneUploads(all, 0, 3, 81, 26, 20, ~0u, u, 8), 1);
    EXPECT_EQ(u[0].count, 2u);
    // Split data: each bone of the mesh's runs at 3 x its remap entry.
    RzpSkinData *split = Skin(4, {0, 1, 2, 3});
    Split(split, 2, {0, 1, 0, 0xFF}, {0, 1, 1, 1}, {0, 2, 2, 2});
    ASSERT_EQ(RzpSkinMeshBoneUploads(split, 1, 4, 81, 256, 20, 20, u, 8), 1);
    EXPECT_EQ(u[0].firstRegister, 20u);
    EXPECT_EQ(u[0].firstEntry, 2u);
    EXPECT_EQ(RzpSkinMeshBoneUploads(split, 2, 4, 81, 256, 20, 20, u, 8), 0);  // no such mesh
}

TEST(SkinFixedFunctionTest, NormalizeNormals) {
    auto scaled = [](RzReal s) {
        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        m.right.x = m.up.y = m.at.z = s;
        m.flags = 0;
        return m;
    };
    RzAffineMatrix unit = scaled(1);
    unit.flags = RZ_MATRIX_TYPE_NORMAL;
    struct Case {
        const char *what;
        RzBool lighting, hardware;
        RzAffineMatrix m;
        RzBool on;
    };
    const Case cases[] = {
        {"scale 1.05", 1, 0, scaled(1.05f), 1}, {"scale 0.94", 1, 0, scaled(0.94f), 1},
        {"scale 1.04", 1, 0, scaled(1.04f), 0}, {"scale 0.95", 1, 0, scaled(0.95f), 0},
        {"unit-rows flag", 1, 0, unit, 0},      {"hardware transform", 1, 1, scaled(1), 1},
        {"lighting off", 0, 1, scaled(2), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(RzpSkinNormalizeNormals(c.lighting, c.hardware, &c.m), c.on) << c.what;
}

}  // namespace

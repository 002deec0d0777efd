// Vertex shader keys: the constant registers a key needs, where the
// registers after the lights go, and the profile a device gets.
#include <gtest/gtest.h>

#include "d3d9vertexshaderkey.h"

namespace {

// Packs the three light counts into the low twelve bits, four bits each, then ORs in the extra
// flags: Key(1, 5, 2) is 0x251. Nothing is masked, so each count must stay within 0 to 15; 16
// directional lights would read as one point light.
RzD3D9VertexShaderKey Key(int d, int p, int s, RzUInt32 extra = 0) {
    return static_cast<RzUInt32>(d) | static_cast<RzUInt32>(p) << 4 | static_cast<RzUInt32>(s) << 8 | extra;
}

// The cast comes before the shift so the field is built in unsigned arithmetic. The mode isn't
// masked, so an oversized one would run into the bits above.
RzUInt32 Effect(int mode) { return static_cast<RzUInt32>(mode) << RZ_D3D9_KEY_EFFECT_SHIFT; }
RzUInt32 Fog(int type) { return static_cast<RzUInt32>(type) << RZ_D3D9_KEY_FOG_SHIFT; }
RzUInt32 Weights(int n) { return static_cast<RzUInt32>(n) << RZ_D3D9_KEY_WEIGHTS_SHIFT; }

// Every expected count starts from 5 fixed registers. A directional light adds 2; a point light
// adds 2 and a spot 4, plus one more for each started group of four of that kind. So 5 points take
// 10 + 2, and the last row is 5 + 30 + 34 + 64 for lights, 3 for material, fog and morph, and 6
// for effect 11: 142. The count takes no target, so fog costs a register here even though a w-fog
// target assigns none.
TEST(VertexShaderKey, RegisterTable) {
    const struct {
        const char *name;
        RzD3D9VertexShaderKey key;
        RzInt32 registers;
    } cases[] = {
        {"nothing", 0, 5},
        {"texture sets and prelit need none", Key(0, 0, 0, 0x3000u | RZ_D3D9_KEY_PRELIT | RZ_D3D9_KEY_NORMALS), 5},
        {"one directional", Key(1, 0, 0), 7},
        {"15 points: 30 + 4", Key(0, 15, 0), 39},
        {"5 points: 10 + 2", Key(0, 5, 0), 17},
        {"1 spot: 4 + 1", Key(0, 0, 1), 10},
        {"15 spots: 60 + 4", Key(0, 0, 15), 69},
        {"1 directional, 5 points, 2 spots", Key(1, 5, 2), 5 + 2 + 12 + 9},
        {"material colour, fog, morph", Key(0, 0, 0, RZ_D3D9_KEY_MATERIAL_COLOUR | Fog(3) | RZ_D3D9_KEY_MORPH), 8},
        {"effect 11", Effect(11), 11},
        {"effect 3", Effect(3), 9},
        {"effect 8 has no registers", Effect(8), 5},
        {"effect 12 is not generated", Effect(12), 5},
        {"bones are not counted", Weights(4), 5},
        {"D3DCOLOR indices of a skinned key", Weights(2) | RZ_D3D9_KEY_COLOUR_INDICES, 6},
        {"D3DCOLOR flag without bones", RZ_D3D9_KEY_COLOUR_INDICES, 5},
        {"everything", Key(15, 15, 15, RZ_D3D9_KEY_MATERIAL_COLOUR | Fog(1) | Effect(11) | RZ_D3D9_KEY_MORPH), 142},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RzD3D9VertexShaderKeyRegisters(c.key), c.registers);
    }
}

// Registers are handed out upwards from c5: lights, material colour, fog, morph weights. An effect
// follows them when there are no bones. With bones it moves to the top of the target's range, 96 -
// 4 = 92 for effect 3, leaving the bones to start at c7.
TEST(VertexShaderKey, RegistersAfterTheLights) {
    const RzD3D9ShaderTarget noWFog = {RZ_D3D9_PROFILE_VS_2_0, 256, 0};
    const RzD3D9ShaderTarget wFog = {RZ_D3D9_PROFILE_VS_2_0, 96, 1};
    const RzUInt32 all = RZ_D3D9_KEY_MATERIAL_COLOUR | Fog(2) | RZ_D3D9_KEY_MORPH;
    const struct {
        const char *name;
        RzD3D9VertexShaderKey key;
        const RzD3D9ShaderTarget *target;
        // -1 when the key has no light of that kind.
        int firstPoint, firstSpot;
        // 0xFF stands for a register the shader does not have.
        RzUInt8 materialColour, fog, effect, morph, bones, indexScale;
    } cases[] = {
        // 1 directional: c5, c6; 5 points from c7 (12 registers); 2 spots from c19 (9 registers).
        {"lights", Key(1, 5, 2, all), &noWFog, 7, 19, 28, 29, 0xFF, 30, 0xFF, 0xFF},
        {"w-fog needs no fog register", Key(1, 0, 0, all), &wFog, -1, -1, 7, 0xFF, 0xFF, 8, 0xFF, 0xFF},
        {"effect after everything", Key(0, 0, 0, all | Effect(3)), &noWFog, -1, -1, 5, 6, 8, 7, 0xFF, 0xFF},
        {"effect at the top with bones", Key(0, 0, 0, all | Effect(3) | Weights(2)), &wFog, -1, -1, 5, 0xFF, 92, 6,
         7, 0xFF},
        {"index scale before the bones", Key(1, 0, 0, Weights(1) | RZ_D3D9_KEY_COLOUR_INDICES), &noWFog, -1, -1,
         0xFF, 0xFF, 0xFF, 0xFF, 8, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RzD3D9ShaderRegisterLayout layout;
        RzD3D9ShaderRegisterLayoutOf(c.key, c.target, &layout);
        EXPECT_EQ(layout.firstPoint, c.firstPoint);
        EXPECT_EQ(layout.firstSpot, c.firstSpot);
        EXPECT_EQ(layout.map.materialColour, c.materialColour);
        EXPECT_EQ(layout.map.fog, c.fog);
        EXPECT_EQ(layout.map.effect, c.effect);
        EXPECT_EQ(layout.map.morphWeights, c.morph);
        EXPECT_EQ(layout.map.bones, c.bones);
        EXPECT_EQ(layout.map.indexScale, c.indexScale);
        EXPECT_EQ(layout.map.unused[0], 0xFF);
        EXPECT_EQ(layout.map.unused[1], 0xFF);
    }
}

// The minor version alone doesn't decide the profile: 2.0 becomes 2_X once flow control is
// reported, while 3.0 gets 2_X even with a depth of 0.
TEST(VertexShaderKey, ProfileFromTheDeviceCaps) {
    const struct {
        const char *name;
        RzUInt32 version;
        RzInt32 flowControl;
        RzUInt32 constants;
        RzInt32 profile;
        RzInt32 maxConstants;
        // For 1.1, bits 1 to 5 are cleared: 0x3FF & ~0x3E = 0x3C1.
        RzUInt32 declTypesLeft;  // of 0x3FF
    } cases[] = {
        {"3.0", 0xFFFE0300u, 0, 256, RZ_D3D9_PROFILE_VS_2_X, 256, 0x3FF},
        {"2.0 with flow control", 0xFFFE0200u, 24, 256, RZ_D3D9_PROFILE_VS_2_X, 256, 0x3FF},
        {"2.0 without", 0xFFFE0200u, 0, 256, RZ_D3D9_PROFILE_VS_2_0, 256, 0x3FF},
        {"1.1 loses the normalised types", 0xFFFE0101u, 0, 96, RZ_D3D9_PROFILE_VS_1_1, 96, 0x3C1},
        {"none", 0xFFFE0000u, 0, 0, RZ_D3D9_PROFILE_NONE, 0, 0x3FF},
        {"constants capped at 256", 0xFFFE0300u, 0, 8192, RZ_D3D9_PROFILE_VS_2_X, 256, 0x3FF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each row because the call edits it in place.
        RzUInt32 declTypes = 0x3FF;
        const RzD3D9ShaderTarget t = RzD3D9ShaderTargetChoose(c.version, c.flowControl, c.constants, 0, &declTypes);
        EXPECT_EQ(t.profile, c.profile);
        EXPECT_EQ(t.maxConstants, c.maxConstants);
        EXPECT_EQ(declTypes, c.declTypesLeft);
        EXPECT_EQ(t.wFog, 0);
    }
    // The loop passes no raster caps, so this covers the w-fog bit, and also that a caller may
    // pass null for the declaration types with a 3.0 version.
    EXPECT_EQ(RzD3D9ShaderTargetChoose(0x300, 0, 256, RZ_D3D9_RASTERCAPS_WFOG, nullptr).wFog, 1);
}

}  // namespace

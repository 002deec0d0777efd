// Constants of generated vertex shaders: the light block's layout and how it
// matches the registers the generated text reads, spot cones, scaling, fog
// values and the object-space values of the shader world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "d3d9shaderlightconst.h"
#include "d3d9shaderworld.h"
#include "d3d9vertexshadertext.h"
#include "rztestsupport.h"
#include "shadertextcheck.h"

namespace {

// Fields not set here stay zero, so a directional light needs its direction filled in by the
// caller.
RzD3D9ShaderLight Light(RzInt32 kind, RzReal r, RzReal g, RzReal b) {
    RzD3D9ShaderLight light = {};
    light.kind = kind;
    light.red = r;
    light.green = g;
    light.blue = b;
    return light;
}

// Red is a tenth of x, which lets a position and a colour in the block be traced to the same
// light: x = 4 gives position (4, 1, 2) and red 0.4.
RzD3D9ShaderLight Local(RzInt32 kind, RzReal x, RzReal radius, RzReal coneCosine = 0.0f) {
    RzD3D9ShaderLight light = Light(kind, x / 10, 0.5f, 0.25f);
    light.position = {x, 1.0f, 2.0f};
    light.direction = {0.0f, 0.0f, 1.0f};
    light.radius = radius;
    light.coneCosine = coneCosine;
    return light;
}

// The block starts at the ambient register, c4, with four floats to a register; register 7 is
// floats 12 to 15.
std::vector<RzReal> Reg(const RzReal *buffer, int reg) {
    const RzReal *at = buffer + 4 * (reg - RZ_D3D9_REG_AMBIENT);
    return std::vector<RzReal>(at, at + 4);
}

class ShaderConstantsTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        rztest::EngineTest::SetUp();
        // The shader world is state shared between tests; with none set, light positions and radii
        // reach the block unchanged.
        RzD3D9ShaderSetWorld(nullptr);
    }
};

// 1 directional, 5 point and 2 spot lights (mixed in the list with two
// ambient lights): where each value goes, the counts in the key, and the
// registers the generated text reads for that key.
TEST_F(ShaderConstantsTest, LightBlockForOneDirectionalFivePointAndTwoSpotLights) {
    // The kinds are mixed on purpose: the block groups them as directional, point and spot, and
    // keeps the list order within each kind.
    std::vector<RzD3D9ShaderLight> lights = {
        Local(RZ_D3D9_LIGHT_POINT, 1, 2),     Light(RZ_D3D9_LIGHT_AMBIENT, 0.1f, 0.2f, 0.3f),
        Local(RZ_D3D9_LIGHT_SPOT, 6, 4, 0.5f), Local(RZ_D3D9_LIGHT_POINT, 2, 4),
        Local(RZ_D3D9_LIGHT_POINT, 3, 5),     Local(RZ_D3D9_LIGHT_SOFT_SPOT, 7, 8, 0.5f),
        Local(RZ_D3D9_LIGHT_POINT, 4, 8),     Light(RZ_D3D9_LIGHT_AMBIENT, 0.1f, 0.1f, 0.1f),
        Local(RZ_D3D9_LIGHT_POINT, 5, 10),    Light(RZ_D3D9_LIGHT_DIRECTIONAL, 0.5f, 0.25f, 0.0f),
    };
    lights.back().direction = {0.0f, 0.0f, 1.0f};
    RzReal buffer[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
    RzD3D9VertexShaderKey key = 0x2000u | 0xABCu | RZ_D3D9_KEY_NORMALS;  // two sets; stale counts
    const RzReal *end = RzD3D9ShaderLightBlockWrite(lights.data(), static_cast<RzInt32>(lights.size()),
                                                    RZ_D3D9_FORMAT_LIGHT, buffer, &key);
    // The lowest hex digit counts directional lights, the next points, the next spots: 1, 5 and 2
    // replace the stale C, B and A. The texture sets and the normals bit are kept.
    EXPECT_EQ(key, 0x2000u | 0x251u | RZ_D3D9_KEY_NORMALS);
    EXPECT_EQ(end - buffer, 4 * RzD3D9ShaderLightRegisters(key));
    // Ambient takes 1 register and the directional light 2. Points come in groups of up to four,
    // each led by a register of reciprocal radii: 2 + 5 x 2 = 12. Spots take 1 + 2 x 4 = 9.
    // Together that is 24, c4 to c27.
    EXPECT_EQ(end - buffer, 4 * 24);

    using V = std::vector<RzReal>;
    // Compares exactly four components, so both vectors must have four.
    const auto near = [](const V &a, const V &b) {
        for (int i = 0; i < 4; i++) {
            if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
        }
        return true;
    };
    EXPECT_PRED2(near, Reg(buffer, 4), (V{0.2f, 0.3f, 0.4f, 1.0f}));
    EXPECT_PRED2(near, Reg(buffer, 5), (V{0, 0, 1, 0}));          // direction
    EXPECT_PRED2(near, Reg(buffer, 6), (V{0.5f, 0.25f, 0, 0}));   // colour
    EXPECT_PRED2(near, Reg(buffer, 7), (V{0.5f, 0.25f, 0.2f, 0.125f}));  // 1 / radius, first four points
    EXPECT_PRED2(near, Reg(buffer, 8), (V{1, 1, 2, 0}));          // point 1 position
    EXPECT_PRED2(near, Reg(buffer, 9), (V{0.1f, 0.5f, 0.25f, 0})); // point 1 colour
    EXPECT_PRED2(near, Reg(buffer, 14), (V{4, 1, 2, 0}));         // point 4 position
    // The fifth point does not fit the first group's four components, so a new radius register
    // comes before its position.
    EXPECT_PRED2(near, Reg(buffer, 16), (V{0.1f, 0, 0, 0}));      // second group: 1 / 10
    EXPECT_PRED2(near, Reg(buffer, 17), (V{5, 1, 2, 0}));         // point 5
    EXPECT_PRED2(near, Reg(buffer, 19), (V{0.25f, 0.125f, 0, 0})); // spots' 1 / radius
    EXPECT_PRED2(near, Reg(buffer, 20), (V{6, 1, 2, 0}));         // spot 1 position
    EXPECT_PRED2(near, Reg(buffer, 21), (V{0, 0, 1, 0}));         // direction
    // The shader computes x * cosine + y. For the hard cone that is about 1000 * (cosine - 0.5): 0
    // at the edge and 1 by cosine 0.501, almost a step. The soft cone's 2 * cosine - 1 rises from
    // 0 at the edge to 1 on the axis.
    EXPECT_PRED2(near, Reg(buffer, 22), (V{999.99994f, -0.5f * 999.99994f, 0.5f, 1}));  // hard cone
    EXPECT_PRED2(near, Reg(buffer, 23), (V{0.6f, 0.5f, 0.25f, 0})); // colour
    EXPECT_PRED2(near, Reg(buffer, 26), (V{2, -1, 0.5f, 1}));      // soft cone, g = 0.5
    EXPECT_PRED2(near, Reg(buffer, 27), (V{0.7f, 0.5f, 0.25f, 0}));

    // The generated text reads the same registers for that key.
    const RzD3D9ShaderTarget target = {RZ_D3D9_PROFILE_VS_2_0, 256, 1};
    RzD3D9ShaderConstantMap map;
    std::vector<RzChar> text(RZ_D3D9_VS_TEXT_CAPACITY);
    // The text is written from the key alone, so the block and the text agree only if both derive
    // the same register numbers from the counts.
    ASSERT_GT(RzD3D9VertexShaderWriteText(key, &target, &map, text.data(), RZ_D3D9_VS_TEXT_CAPACITY), 0);
    const std::vector<std::string> lines = rzvstest::TextLines(text.data());
    const auto has = [&lines](const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("dp3 r6.x, c[5], v3"));
    EXPECT_TRUE(has("mad r11.xyz, c[6].xyz, r6.xxx, r11.xyz"));
    EXPECT_TRUE(has("max r8.xyzw, c[7].xyzw, r1.xyzw"));
    EXPECT_TRUE(has("add r7.xyz, -c[14].xyz, v0.xyz"));
    // The masks follow the group sizes: one point in the second group reads only x, and the two
    // spots read xy.
    EXPECT_TRUE(has("max r8.x, c[16].x, r1.x"));
    EXPECT_TRUE(has("max r8.xy, c[19].xy, r1.xy"));
    EXPECT_TRUE(has("dp3 r7.w, r7, c[21]"));
    EXPECT_TRUE(has("mad r9.y, r7.w, c[26].x, c[26].y"));
    // The last colour is in c27, the final register of the block.
    EXPECT_TRUE(has("mad oD0, c[27], r6.y, r11"));
}

TEST_F(ShaderConstantsTest, UnlitAndPrelitBlocks) {
    const RzD3D9ShaderLight light = Light(RZ_D3D9_LIGHT_AMBIENT, 1, 1, 1);
    RzReal buffer[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
    RzD3D9VertexShaderKey key = 0x1111u;
    RzReal *end = RzD3D9ShaderLightBlockWrite(&light, 1, RZ_D3D9_FORMAT_PRELIT, buffer, &key);
    EXPECT_EQ(end, buffer + 4);
    EXPECT_EQ(Reg(buffer, 4), (std::vector<RzReal>{0, 0, 0, 0})) << "unlit: no ambient; prelit: alpha 0";
    // Without the light flag the ambient light is ignored and the stale counts are cleared, so the
    // key matches the single register written.
    EXPECT_EQ(key, 0x1000u);
    end = RzD3D9ShaderLightBlockWrite(&light, 1, RZ_D3D9_FORMAT_LIGHT, buffer, &key);
    EXPECT_EQ(Reg(buffer, 4), (std::vector<RzReal>{1, 1, 1, 1}));
}

// A count has one hex digit in the key; a sixteenth light would carry into the digit of the next
// kind.
TEST_F(ShaderConstantsTest, AtMostFifteenLightsOfAKind) {
    std::vector<RzD3D9ShaderLight> lights(17, Light(RZ_D3D9_LIGHT_DIRECTIONAL, 1, 1, 1));
    lights.push_back(Local(RZ_D3D9_LIGHT_POINT, 1, 1));
    lights.push_back(Light(0x99, 1, 1, 1));  // not a light kind the block knows
    RzReal buffer[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
    RzD3D9VertexShaderKey key = 0;
    const RzReal *end = RzD3D9ShaderLightBlockWrite(lights.data(), static_cast<RzInt32>(lights.size()),
                                                    RZ_D3D9_FORMAT_LIGHT, buffer, &key);
    // Fifteen directional lights give F. The two left over do not keep the point light out, and
    // the unknown kind adds nothing.
    EXPECT_EQ(key, 0x1Fu);
    // Ambient 1, directional 15 x 2 = 30, and the point's radius, position and colour 3.
    EXPECT_EQ(end - buffer, 4 * (1 + 30 + 3));
}

TEST_F(ShaderConstantsTest, SpotCones) {
    const struct {
        RzInt32 kind;
        RzReal g, x, y;
    } cases[] = {
        {RZ_D3D9_LIGHT_SPOT, 0.5f, 999.99994f, -499.99997f},
        {RZ_D3D9_LIGHT_SPOT, -0.2f, 999.99994f, 199.99998f},
        {RZ_D3D9_LIGHT_SOFT_SPOT, 0.5f, 2.0f, -1.0f},
        {RZ_D3D9_LIGHT_SOFT_SPOT, 0.0f, 1.0f, 0.0f},
        {RZ_D3D9_LIGHT_SOFT_SPOT, 0.9995f, 999.99994f, -0.9995f * 999.99994f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.g);
        RzReal x;
        RzReal y;
        RzD3D9ShaderSpotCone(c.kind, c.g, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
}

TEST_F(ShaderConstantsTest, ScaleTouchesOnlyColours) {
    const std::vector<RzD3D9ShaderLight> lights = {
        Light(RZ_D3D9_LIGHT_AMBIENT, 0.5f, 0.5f, 0.5f), Light(RZ_D3D9_LIGHT_DIRECTIONAL, 1, 1, 1),
        Local(RZ_D3D9_LIGHT_POINT, 2, 4), Local(RZ_D3D9_LIGHT_SOFT_SPOT, 3, 4, 0.5f)};
    RzReal buffer[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
    RzD3D9VertexShaderKey key = 0;
    RzD3D9ShaderLightBlockWrite(lights.data(), 4, RZ_D3D9_FORMAT_LIGHT, buffer, &key);
    // Copied first, because the scaling works in place.
    std::vector<RzReal> before(buffer, buffer + 4 * RzD3D9ShaderLightRegisters(key));
    EXPECT_EQ(RzD3D9ShaderLightBlockScale(buffer, key, 2.0f, 0.5f), 1 + 2 + 3 + 5);
    for (int reg = 4; reg < 4 + 11; reg++) {
        const bool ambient = reg == 4;
        // The registers are c4 ambient, c5 and c6 directional, c7 to c9 point, and c10 to c14
        // spot; each light's colour comes last. The fourth component is left alone, which keeps
        // the ambient alpha.
        const bool colour = reg == 6 || reg == 9 || reg == 14;
        for (int i = 0; i < 4; i++) {
            const RzReal was = before[static_cast<std::size_t>(4 * (reg - 4) + i)];
            const RzReal factor = i == 3 ? 1.0f : ambient ? 2.0f : colour ? 0.5f : 1.0f;
            EXPECT_FLOAT_EQ(buffer[4 * (reg - 4) + i], was * factor) << "register " << reg << " component " << i;
        }
    }
}

// The fog register turns the depth z into the fixed-function fog factors:
// linear (far - z) / (far - fog), exponential e^-(d z), exponential squared
// e^-(d z)^2, through the shader's 2^-x.
TEST_F(ShaderConstantsTest, FogValuesGiveTheFixedFunctionFactors) {
    const RzReal d = 0.37f;
    RzReal v[4];
    for (RzReal z : {0.5f, 1.7f, 4.0f}) {
        SCOPED_TRACE(z);
        // Modes here are 1 linear, 2 exponential and 3 exponential squared, which is not the order
        // of D3DFOGMODE. For far 100 and fog 20, the linear values are -1/80 and 1.25.
        ASSERT_TRUE(RzD3D9ShaderFogValues(1, 100.0f, 20.0f, d, v));
        EXPECT_NEAR(z * v[0] + v[1], (100.0f - z) / 80.0f, 1e-5);
        ASSERT_TRUE(RzD3D9ShaderFogValues(2, 100.0f, 20.0f, d, v));
        // Since 2^-x = e^-(x ln 2), the density must be divided by ln 2: 0.37 becomes about 0.534.
        EXPECT_NEAR(1.0 / std::pow(2.0, z * v[0]), std::exp(-d * z), 1e-5);
        ASSERT_TRUE(RzD3D9ShaderFogValues(3, 100.0f, 20.0f, d, v));
        // Here the product is squared before the power, so the divisor is the square root of ln 2,
        // giving about 0.444.
        EXPECT_NEAR(1.0 / std::pow(2.0, (z * v[0]) * (z * v[0])), std::exp(-(d * z) * (d * z)), 1e-5);
        EXPECT_EQ(v[3], 1.0f);
    }
    ASSERT_TRUE(RzD3D9ShaderFogValues(1, 20.0f, 20.0f, d, v));
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 1.0f) << "an empty fog range gives no fog, not a division by zero";
    EXPECT_FALSE(RzD3D9ShaderFogValues(0, 100.0f, 20.0f, d, v));
}

// A world that scales by 2, turns a quarter about z and moves by (10, 0, 0).
TEST_F(ShaderConstantsTest, ObjectSpaceOfAScaledWorld) {
    RzAffineMatrix world;
    RzAffineMatrixSetIdentity(&world);
    world.right = {0.0f, 2.0f, 0.0f};
    world.up = {-2.0f, 0.0f, 0.0f};
    world.at = {0.0f, 0.0f, 2.0f};
    world.pos = {10.0f, 0.0f, 0.0f};
    // The axes were written straight into the fields, so the matrix is marked changed and
    // classified again before it is used.
    RzAffineMatrixMarkChanged(&world);
    RzAffineMatrixClassify(&world, nullptr);
    RzD3D9ShaderSetWorld(&world);

    // Check by hand: 2 x right is (0, 4, 0), 3 x at is (0, 0, 6), and adding pos gives (10, 4, 6).
    const RzV3d worldPoint = {10.0f, 4.0f, 6.0f};  // object (2, 0, 3)
    RzV3d p;
    RzD3D9ShaderObjectPoint(&worldPoint, &p);
    EXPECT_NEAR(p.x, 2.0f, 1e-5);
    EXPECT_NEAR(p.y, 0.0f, 1e-5);
    EXPECT_NEAR(p.z, 3.0f, 1e-5);
    const RzV3d worldDirection = {0.0f, 1.0f, 0.0f};
    RzV3d v;
    RzD3D9ShaderObjectDirection(&worldDirection, &v);
    // World y is half of right, so the plain inverse would give (0.5, 0, 0).
    EXPECT_NEAR(v.x, 1.0f, 1e-4) << "directions come out unit length";
    EXPECT_NEAR(v.y, 0.0f, 1e-4);
    EXPECT_NEAR(RzD3D9ShaderObjectRadius(8.0f), 4.0f, 0.01f) << "a world radius is half as long in the object";

    RzD3D9Matrix4 inverse;
    RzD3D9Matrix4 w4;
    RzD3D9Matrix4 product;
    RzD3D9ShaderInverseWorld(&inverse);
    RzD3D9Matrix4Multiply(&product, RzD3D9Matrix4FromAffine(&w4, &world), &inverse);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5);
        }
    }

    // The light block writes a point light in object space with an object
    // radius.
    RzD3D9ShaderLight light = Light(RZ_D3D9_LIGHT_POINT, 1, 1, 1);
    light.position = worldPoint;
    light.radius = 8.0f;
    RzReal buffer[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
    RzD3D9VertexShaderKey key = 0;
    RzD3D9ShaderLightBlockWrite(&light, 1, RZ_D3D9_FORMAT_LIGHT, buffer, &key);
    // Floats 4 to 7 are the reciprocal radii in c5, and the position starts at float 8. The radius
    // 8 halves to 4, hence 0.25.
    EXPECT_NEAR(buffer[4], 0.25f, 0.001f);
    EXPECT_NEAR(buffer[8], 2.0f, 1e-5);
    EXPECT_NEAR(buffer[10], 3.0f, 1e-5);

    // Clears the shared world again, and y goes back from 0 to the world value 4.
    RzD3D9ShaderSetWorld(nullptr);
    RzD3D9ShaderObjectPoint(&worldPoint, &p);
    EXPECT_EQ(p.y, 4.0f) << "without a world, values stay as they are";
}

TEST_F(ShaderConstantsTest, WorldViewProjectionIsTransposed) {
    RzAffineMatrix world;
    RzAffineMatrixSetIdentity(&world);
    world.pos = {1.0f, 2.0f, 3.0f};
    RzAffineMatrixMarkChanged(&world);
    RzD3D9Matrix4 viewProjection;
    RzD3D9Matrix4Identity(&viewProjection);
    viewProjection.m[0][0] = 2.0f;
    RzD3D9Matrix4 out;
    RzD3D9ShaderSetWorld(&world);
    RzD3D9ShaderWorldViewProjOf(&out, &viewProjection);
    // Row 0 of the result is column 0 of W x VP: (2, 0, 0, 2).
    EXPECT_EQ(out.m[0][0], 2.0f);
    // The world is applied first, so its x offset 1 is doubled to 2; the other order would leave
    // 1. The offsets stand in the last column because of the transpose, which lets each register
    // be used in one dot product with the position.
    EXPECT_EQ(out.m[0][3], 2.0f);
    EXPECT_EQ(out.m[1][3], 2.0f);
    EXPECT_EQ(out.m[2][3], 3.0f);
    EXPECT_EQ(out.m[3][3], 1.0f);
    RzD3D9ShaderSetWorld(nullptr);
}

}  // namespace

// The vertex shader text generator: golden texts for the edge keys, register
// placement, the review's faults (undeclared inputs, empty operands, D3DCOLOR
// bone indices, unclamped hard spots, the exponential-squared fog constant)
// and the buffer size. A static check stands in for a strict assembler:
// every input read is declared and every temporary read was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d3d9vertexshadertext.h"
#include "rztestsupport.h"
#include "shadertextcheck.h"

namespace {

using rzvstest::CheckShaderText;
using rzvstest::TextLines;

// Builds shader texts from packed keys and judges them three ways: by exact comparison, by looking
// up whole lines, and by CheckShaderText, which returns a list of problems. TextKey and its
// helpers pack the key, the fixture's Text runs the generator into a shared buffer and returns a
// copy, and Has searches that copy. The checker is itself tested on small faulty texts, so an
// empty list from the key sweep means something. The last two tests call the generator directly,
// because they depend on the capacity passed and on what the raw buffer holds afterwards.
const RzD3D9ShaderTarget kVs11 = {RZ_D3D9_PROFILE_VS_1_1, 256, 0};
const RzD3D9ShaderTarget kVs20 = {RZ_D3D9_PROFILE_VS_2_0, 256, 0};
const RzD3D9ShaderTarget kVs2x = {RZ_D3D9_PROFILE_VS_2_X, 256, 0};

// Packs directional, point and spot light counts and the texture set count into 4-bit fields,
// lowest first: TextKey(1, 0, 0, 2) gives 0x2001. Nothing is masked, so a count above 15 would
// spill into the next field, and `extra` must stay clear of the low 16 bits.
RzD3D9VertexShaderKey TextKey(int d, int p, int s, int t, RzUInt32 extra = 0) {
    return static_cast<RzUInt32>(d) | static_cast<RzUInt32>(p) << 4 | static_cast<RzUInt32>(s) << 8 |
           static_cast<RzUInt32>(t) << 12 | extra;
}
RzUInt32 TextEffect(int mode) { return static_cast<RzUInt32>(mode) << RZ_D3D9_KEY_EFFECT_SHIFT; }
RzUInt32 TextFog(int type) { return static_cast<RzUInt32>(type) << RZ_D3D9_KEY_FOG_SHIFT; }
RzUInt32 TextWeights(int n) { return static_cast<RzUInt32>(n) << RZ_D3D9_KEY_WEIGHTS_SHIFT; }

class ShaderTextTest : public rztest::EngineTest {
protected:
    // Callers that don't care where the constants went leave `map` null, and a local one takes the
    // layout. The generator's return value is the text length, so a result of 0 comes back as an
    // empty string.
    std::string Text(RzD3D9VertexShaderKey key, const RzD3D9ShaderTarget &target = kVs20,
                     RzD3D9ShaderConstantMap *map = nullptr) {
        RzD3D9ShaderConstantMap m;
        const RzInt32 n = RzD3D9VertexShaderWriteText(key, &target, map ? map : &m, buffer_, RZ_D3D9_VS_TEXT_CAPACITY);
        return std::string(buffer_, static_cast<std::size_t>(n));
    }

    // Overwritten by each call to Text. Results are copied out of it, so a test can hold two texts
    // at once, as the spot light test does.
    RzChar buffer_[RZ_D3D9_VS_TEXT_CAPACITY];

    // Matches a complete line, not a part of one: a search for "mov oT1.xy, v5" does not find "mov
    // oT1.xy, v5.xy". Expected lines must therefore be spelled out to the last operand.
    static bool Has(const std::string &text, const std::string &line) {
        const std::vector<std::string> lines = TextLines(text);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// The texts pin the constant layout: c0 to c3 hold the matrix, c4 the base colour, and optional
// constants follow from c5 without gaps. Material colour with fog takes c5 and c6, while fog alone
// moves up to c5. The squared fog case works as a reciprocal: if depth times c5.x is 2, the square
// is 4, expp gives 16 and oFog becomes 1/16. In the D3DCOLOR case an index byte of 3 arrives as
// 3/255 and is scaled to just above 3, so the rounding down of a vs_1_1 address move still yields
// 3.
TEST_F(ShaderTextTest, GoldenTexts) {
    const struct {
        const char *name;
        RzD3D9VertexShaderKey key;
        const RzD3D9ShaderTarget *target;
        const char *text;
    } cases[] = {
        {"nothing", 0, &kVs20, "vs_2_0\ndcl_position0 v0\nm4x4 oPos.xyzw, v0, c[0]\nmov oD0, c[4]\n"},
        {"one directional light", TextKey(1, 0, 0, 0, RZ_D3D9_KEY_NORMALS), &kVs20,
         "vs_2_0\ndcl_position0 v0\ndcl_normal0 v3\nm4x4 oPos.xyzw, v0, c[0]\nmov r11, c[4]\n"
         "dp3 r6.x, c[5], v3\nmax r6.x, c[5].w, -r6.x\nmad oD0, c[6], r6.x, r11\n"},
        {"effect 4 reads set 1 only when there is one", TextKey(0, 0, 0, 2, TextEffect(4)), &kVs11,
         "vs_1_1\ndcl_position0 v0\ndcl_texcoord1 v6\nm4x4 oPos.xyzw, v0, c[0]\nmov oD0, c[4]\nmov oT0.xy, v6\n"},
        {"effect 4 with one set", TextKey(0, 0, 0, 1, TextEffect(4)), &kVs11,
         "vs_1_1\ndcl_position0 v0\nm4x4 oPos.xyzw, v0, c[0]\nmov oD0, c[4]\n"},
        {"effect 8 without normals lights nothing and writes no coordinates",
         TextKey(1, 0, 0, 1, TextEffect(8) | RZ_D3D9_KEY_PRELIT), &kVs2x,
         "vs_2_x\ndcl_position0 v0\ndcl_color0 v4\ndcl_texcoord0 v5\nm4x4 oPos.xyzw, v0, c[0]\nadd oD0, v4, c[4]\n"},
        {"two texture sets, material colour, linear fog", TextKey(0, 0, 0, 2, RZ_D3D9_KEY_MATERIAL_COLOUR | TextFog(1)),
         &kVs20,
         "vs_2_0\ndcl_position0 v0\ndcl_texcoord0 v5\ndcl_texcoord1 v6\nm4x4 oPos.xyzw, v0, c[0]\n"
         "dp4 r0.w, v0, c[3]\nmad oFog, r0.w, c[6].x, c[6].y\nmov r11, c[4]\nmul oD0, r11, c[5]\n"
         "mov oT0.xy, v5\nmov oT1.xy, v6\n"},
        {"exponential squared fog", TextFog(3), &kVs11,
         "vs_1_1\ndcl_position0 v0\nm4x4 oPos.xyzw, v0, c[0]\ndp4 r0.w, v0, c[3]\nmul r0.w, r0.w, c[5].x\n"
         "mul r0.w, r0.w, r0.w\nexpp r0.z, r0.w\nrcp oFog, r0.z\nmov oD0, c[4]\n"},
        {"one bone, D3DCOLOR indices, vs_1_1", TextKey(0, 0, 0, 0, TextWeights(1) | RZ_D3D9_KEY_COLOUR_INDICES), &kVs11,
         "vs_1_1\ndcl_position0 v0\ndcl_blendindices0 v2\n"
         "def c5, 255.001953, 255.001953, 255.001953, 255.001953\n"
         "mul r0, v2, c[5]\nmov a0.x, r0.x\nm4x3 r3.xyz, v0, c[a0.x + 6]\nmov r3.w, v0.w\n"
         "m4x4 oPos.xyzw, r3, c[0]\nmov oD0, c[4]\n"},
        {"two weights blending positions, vs_2_0", TextKey(0, 0, 0, 0, TextWeights(2)), &kVs20,
         "vs_2_0\ndcl_position0 v0\ndcl_blendweight0 v1\ndcl_blendindices0 v2\nmova a0.xy, v2\n"
         "m4x3 r5.xyz, v0, c[a0.x + 5]\nmul r3.xyz, v1.x, r5.xyz\nm4x3 r5.xyz, v0, c[a0.y + 5]\n"
         "mad r3.xyz, v1.y, r5.xyz, r3.xyz\nmov r3.w, v0.w\nm4x4 oPos.xyzw, r3, c[0]\nmov oD0, c[4]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.key, *c.target), c.text);
    }
}

// Five point lights: group register at Sp, lights at Sp+1 .. Sp+8, the
// second group's register at Sp+9 and the fifth light at Sp+10, Sp+11.
TEST_F(ShaderTextTest, PointLightsInGroupsOfFour) {
    const std::string text = Text(TextKey(0, 5, 0, 0, RZ_D3D9_KEY_NORMALS));
    // With no directional lights before them, the point lights start right after c4. The first
    // group register is then c5, its four lights use c6 to c13 in pairs, the second group register
    // is c14 and the fifth light has c15 and c16.
    const int sp = 5;
    EXPECT_TRUE(Has(text, "add r7.xyz, -c[" + std::to_string(sp + 1) + "].xyz, v0.xyz"));
    EXPECT_TRUE(Has(text, "add r7.xyz, -c[" + std::to_string(sp + 7) + "].xyz, v0.xyz"));
    // A full group works on all four components at once; the lone fifth light below uses just x.
    EXPECT_TRUE(Has(text, "max r8.xyzw, c[5].xyzw, r1.xyzw"));
    EXPECT_TRUE(Has(text, "mad r11.xyz, c[" + std::to_string(sp + 8) + "].xyz, r6.www, r11.xyz"));
    EXPECT_TRUE(Has(text, "max r8.x, c[" + std::to_string(sp + 9) + "].x, r1.x"));
    EXPECT_TRUE(Has(text, "add r7.xyz, -c[" + std::to_string(sp + 10) + "].xyz, v0.xyz"));
    // The last light adds its colour straight into oD0, whereas earlier ones accumulate in r11. A
    // change to which light comes last moves this line.
    EXPECT_TRUE(Has(text, "mad oD0, c[" + std::to_string(sp + 11) + "], r6.x, r11"));
}

// A hard spot's cone factor is about 1000 (1 - g) inside the cone: it is
// clamped to the cone register's w (1) as well as to 0, in both branches.
TEST_F(ShaderTextTest, SpotConeFactorIsClampedToOne) {
    // Two spots share one instruction, one in r9.x and one in r9.y. With g = 0.5 the unclamped
    // factor would be about 500, which the min brings down to 1.
    const std::string lit = Text(TextKey(0, 0, 2, 0, RZ_D3D9_KEY_NORMALS));
    EXPECT_TRUE(Has(lit, "max r9.xy, c[6].wwww, r9.xy"));
    EXPECT_TRUE(Has(lit, "min r9.xy, r9.xy, c[8].wwww"));
    // The bump path handles its spot in a single component, r9.w. The key needs the normals bit,
    // since effect 8 without normals emits no lighting at all.
    const std::string bump = Text(TextKey(0, 0, 1, 1, RZ_D3D9_KEY_NORMALS | TextEffect(8)));
    EXPECT_TRUE(Has(bump, "min r9.w, r9.w, c[8].w"));
}

// Keys the review found reading inputs they do not declare, or printing an
// empty operand for a normal they do not have.
TEST_F(ShaderTextTest, ReviewedKeysDeclareWhatTheyReadAndHaveNoEmptyOperand) {
    const struct {
        const char *name;
        RzD3D9VertexShaderKey key;
        const char *mustHave;     // a line that shows the sound behaviour ("" none)
        const char *mustNotHave;  // a line that must be gone ("" none)
    } cases[] = {
        {"mode 1 without sets", TextKey(0, 0, 0, 0, TextEffect(1) | RZ_D3D9_KEY_NORMALS), "", "mov oT0.xy, v5"},
        {"mode 3 without sets", TextKey(0, 0, 0, 0, TextEffect(3) | RZ_D3D9_KEY_NORMALS), "dp4 oT2.x, v3, c[7]",
         "add oT1.xy, r9.xy, v5.xy"},
        {"mode 5 without sets", TextKey(0, 0, 0, 0, TextEffect(5)), "", "mov oT1.xy, v5"},
        {"mode 6 without sets", TextKey(0, 0, 0, 0, TextEffect(6)), "", "dp4 oT0.x, v5, c[5]"},
        {"mode 7 with one set", TextKey(0, 0, 0, 1, TextEffect(7)), "", "dp4 oT0.x, v6, c[5]"},
        {"mode 1 without normals", TextKey(0, 0, 0, 1, TextEffect(1)), "add oT1.xy, r9.xy, v5.xy", ""},
        {"mode 2 without normals", TextKey(0, 0, 0, 0, TextEffect(2)), "dp4 oT0.x, r5, c[5]", ""},
        {"mode 3 without normals", TextKey(0, 0, 0, 1, TextEffect(3)), "dp4 oT2.x, r5, c[7]", ""},
        {"mode 10 without normals", TextKey(0, 0, 0, 0, TextEffect(10)), "mad r7, r7.w, r5, -r7", ""},
        {"mode 11 without normals", TextKey(0, 0, 0, 1, TextEffect(11)), "dp3 oT2.z, r7, c[10]", ""},
        {"bump with no sets", TextKey(1, 0, 0, 0, TextEffect(9) | RZ_D3D9_KEY_NORMALS), "dcl_tangent0 v13", "mov oT1.xy, v5"},
        {"skinned environment map", TextKey(0, 0, 0, 1, TextEffect(2) | RZ_D3D9_KEY_NORMALS | TextWeights(1)), "mov r5.w, v3.w",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both profiles are tried because they differ in how text is written, for example mov
        // against mova when loading a0.
        for (const RzD3D9ShaderTarget *target : {&kVs11, &kVs20}) {
            const std::string text = Text(c.key, *target);
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print the problems found.
            EXPECT_EQ(CheckShaderText(text, 256), std::vector<std::string>()) << text;
            if (*c.mustHave) {
                EXPECT_TRUE(Has(text, c.mustHave)) << text;
            }
            if (*c.mustNotHave) {
                EXPECT_FALSE(Has(text, c.mustNotHave)) << text;
            }
        }
    }
}

// The static check itself finds what the review found.
TEST(ShaderTextCheck, FindsTheReviewedFaults) {
    // Declares its input and writes oPos, so each case built on it has one fault. Without the m4x4
    // line, a missing position would be reported as a second problem.
    const std::string head = "vs_2_0\ndcl_position0 v0\nm4x4 oPos.xyzw, v0, c[0]\n";
    const struct {
        const char *name;
        std::string text;
        const char *problem;
    } cases[] = {
        {"empty operand", head + "dp4 oT0.x, , c[5]\n", "empty operand"},
        {"undeclared input", head + "mov oT0.xy, v5\n", "input v5 read without declaration"},
        {"temporary never written", head + "m3x3 r5.xyz, v0, c[5]\ndp4 oT0.x, r5, c[7]\n", "r5.w read before written"},
        {"address never loaded", head + "m4x3 r3.xyz, v0, c[a0.y + 8]\n", "a0 component read before it is written"},
        {"constant beyond the device", head + "mov oD0, c[96]\n", "constant register out of range"},
        {"no position", "vs_2_0\ndcl_position0 v0\nmov oD0, c[4]\n", "oPos is never written"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of 96 makes c95 the last valid register, so the case reading c[96] is the first
        // one out of range.
        const std::vector<std::string> problems = CheckShaderText(c.text, 96);
        // Exactly one problem is required, which also catches a checker that reports follow-on
        // errors. Being an ASSERT, it guards the access to problems[0] below.
        ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // A sound text must pass too: r1 has just x and y written, and the swizzle xyyy reads no more
    // than those. A checker that ignored swizzles would wrongly complain about z and w.
    EXPECT_TRUE(CheckShaderText(head + "mov r1.xy, v0\nadd oD0, r1.xyyy, c[4]\n", 96).empty());
}

// Every sweep key on every profile (vs_2_x with w-fog) writes a text that
// passes the static check.
TEST_F(ShaderTextTest, SweepPassesTheStaticCheck) {
    const RzD3D9ShaderTarget targets[] = {kVs11, kVs20, {RZ_D3D9_PROFILE_VS_2_X, 256, 1}};
    int failures = 0;
    for (unsigned key : rzvstest::SweepKeys()) {
        for (const RzD3D9ShaderTarget &target : targets) {
            const std::string text = Text(key, target);
            const std::vector<std::string> problems = CheckShaderText(text, target.maxConstants);
            // The increment runs for each faulty text, but only the first five are printed. The
            // total is still checked after the loops, so later failures count without flooding the
            // log.
            if (!problems.empty() && failures++ < 5) {
                ADD_FAILURE() << "key 0x" << std::hex << key << " profile " << std::dec << target.profile << ": "
                              << problems[0] << "\n" << text;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The longest texts come from 15 lights of each kind, with every line-adding
// bit on (morph, prelit colours, normals, normalising, material colour,
// exponential-squared fog without w-fog): over every weight count, effect
// mode and index form on each profile they fit the generator's buffer. A
// buffer one byte short fails cleanly: no text rather than a cut one.
TEST_F(ShaderTextTest, LongestTextsFitTheBuffer) {
    std::vector<RzChar> buffer(RZ_D3D9_VS_TEXT_CAPACITY);
    RzD3D9ShaderConstantMap map;
    RzInt32 longest = 0;
    RzD3D9VertexShaderKey longestKey = 0;
    RzD3D9ShaderTarget longestTarget = kVs11;
    const RzUInt32 allBits = RZ_D3D9_KEY_MORPH | RZ_D3D9_KEY_PRELIT | RZ_D3D9_KEY_NORMALS | RZ_D3D9_KEY_NORMALISE |
                             RZ_D3D9_KEY_MATERIAL_COLOUR | TextFog(3);
    // The loops cover 3 profiles, 8 weight values, 32 effect values and 2 index forms, 1,536 texts
    // in total.
    for (const RzD3D9ShaderTarget &target : {kVs11, kVs20, kVs2x}) {
        for (int weights = 0; weights <= 7; weights++) {
            for (int effect = 0; effect <= 31; effect++) {
                for (RzUInt32 indices : {0u, RZ_D3D9_KEY_COLOUR_INDICES}) {
                    const RzD3D9VertexShaderKey key =
                        TextKey(15, 15, 15, 15, allBits | TextWeights(weights) | TextEffect(effect) | indices);
                    const RzInt32 n = RzD3D9VertexShaderWriteText(key, &target, &map, buffer.data(),
                                                                   RZ_D3D9_VS_TEXT_CAPACITY);
                    ASSERT_GT(n, 0) << std::hex << key;
                    if (n > longest) {
                        longest = n;
                        longestKey = key;
                        // Copied by value, because the list being looped over is gone once the
                        // loop ends and the capacity checks below still need the target.
                        longestTarget = target;
                    }
                }
            }
        }
    }
    RecordProperty("longest", longest);
    // Keeps a quarter of the buffer free, so growth in the generator shows up here before texts
    // stop fitting.
    EXPECT_LT(longest, RZ_D3D9_VS_TEXT_CAPACITY * 3 / 4) << "little room left for the longest text";

    // One byte larger than the capacity passed in the first call, so the final 'x' at index
    // `longest` acts as a guard.
    std::vector<RzChar> tight(static_cast<std::size_t>(longest) + 1, 'x');
    // The returned length leaves out the terminator, so a capacity of `longest` is one byte short.
    // This call must come before the successful one, whose terminator overwrites the guard byte.
    EXPECT_EQ(RzD3D9VertexShaderWriteText(longestKey, &longestTarget, &map, tight.data(), longest), 0);
    EXPECT_EQ(tight[0], '\0');
    EXPECT_EQ(tight[static_cast<std::size_t>(longest)], 'x') << "wrote past the capacity";
    EXPECT_EQ(RzD3D9VertexShaderWriteText(longestKey, &longestTarget, &map, tight.data(), longest + 1), longest);
}

TEST_F(ShaderTextTest, NoProfileNoTextButTheMap) {
    // Even with no profile and a constant limit of 0, the register layout must be worked out.
    const RzD3D9ShaderTarget none = {RZ_D3D9_PROFILE_NONE, 0, 0};
    RzD3D9ShaderConstantMap map;
    // Starts with old content, so the check below proves that the generator emptied it.
    RzChar buffer[64] = "old";
    EXPECT_EQ(RzD3D9VertexShaderWriteText(RZ_D3D9_KEY_MATERIAL_COLOUR, &none, &map, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(buffer[0], '\0');
    // With no lights, the material colour takes the first register after c4, the same place as in
    // the golden text that uses it.
    EXPECT_EQ(map.materialColour, 5);
}

}  // namespace

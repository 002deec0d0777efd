// Bone palettes (three layouts, skeleton flags, the palette key) and the CPU
// blending routines of both families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "baframe.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "rztestsupport.h"
#include "skinmatbl.h"

namespace {

const RzInt32 kFrameSize = sizeof(RzpHAnimInterpFrame);

// Builds frames, skeletons and skins for the palette tests and keeps them in lists, so that a test
// can create them freely and leave the deletion to TearDown.
class PaletteTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
    }
    // Everything must be deleted while the engine still runs, so the base class comes last.
    // Skeletons go before frames because their nodes may point at them.
    void TearDown() override {
        for (RzpSkinData *s : skins) RzpSkinDestroy(s);
        for (RzpHAnimSkeleton *s : skeletons) RzpHAnimSkeletonDelete(s);
        for (RzFrame *f : frames) RzFrameDeleteTree(f);
        EngineTest::TearDown();
    }
    // Each frame is a root of its own, which lets TearDown delete every one as a separate tree.
    RzFrame *Frame(RzReal x, RzReal y, RzReal z) {
        RzFrame *f = RzFrameNew();
        RzV3d t = {x, y, z};
        RzFrameTranslateBy(f, &t, RZ_COMBINE_REPLACE);
        frames.push_back(f);
        return f;
    }
    RzpHAnimSkeleton *Skeleton(RzInt32 nodes, RzUInt32 flags = 0) {
        RzpHAnimSkeleton *s = RzpHAnimSkeletonCreate(nodes, nullptr, nullptr, flags, kFrameSize);
        EXPECT_NE(s, nullptr);
        skeletons.push_back(s);
        return s;
    }
    // A skin of `bones` identity bind matrices over `vertices` vertices.
    RzpSkinData *Skin(RzUInt32 bones, RzInt32 vertices) {
        RzpSkinData *s = RzpSkinCreate();
        EXPECT_NE(RzpSkinAllocateData(s, bones, bones, vertices), nullptr);
        for (RzUInt32 b = 0; b < bones; ++b) {
            RzAffineMatrixSetIdentity(&s->inverseMatrices[b]);
            // Marks all bones as used, in order. The entry is one byte wide, so 256 bones is the
            // most this helper can number.
            s->usedBones[b] = static_cast<RzUInt8>(b);
        }
        // Set for the general case of four weights; a test that wants another blending routine
        // lowers it.
        s->maxWeights = 4;
        skins.push_back(s);
        return s;
    }
    std::vector<RzpSkinData *> skins;
    std::vector<RzpHAnimSkeleton *> skeletons;
    std::vector<RzFrame *> frames;
};

// The matrix is set to identity first, so that the fields the translation leaves alone hold
// defined values.
RzAffineMatrix Translation(RzReal x, RzReal y, RzReal z) {
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    RzV3d t = {x, y, z};
    RzAffineMatrixTranslateBy(&m, &t, RZ_COMBINE_REPLACE);
    return m;
}

// A matrix with rotation, scale and translation, different per seed.
RzAffineMatrix Busy(int seed) {
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    RzV3d axis = {1.0f + seed, 2.0f, 0.5f * seed - 1.0f};
    // Rotation replaces the identity, then scale and translation are combined after it, so a point
    // is turned, scaled and moved in that order. Seed 0 gives 17 degrees about (1, 2, -1), scale
    // (1, 0.9, 1.2) and offset (0, -1.5, 2). The uneven scale and the skewed axis make swapped
    // rows, columns or factors show up in the results.
    RzAffineMatrixRotateDegrees(&m, &axis, 17.0f + 31.0f * seed, RZ_COMBINE_REPLACE);
    RzV3d scale = {1.0f + 0.1f * seed, 0.9f, 1.2f};
    RzAffineMatrixScaleBy(&m, &scale, RZ_COMBINE_AFTER);
    RzV3d t = {0.3f * seed, -1.5f, 2.0f + seed};
    RzAffineMatrixTranslateBy(&m, &t, RZ_COMBINE_AFTER);
    return m;
}

// Six reals in a row with no padding, 24 bytes in all. The literal strides of 24, the walk over
// six components and the memcmp checks depend on this.
struct Vertex {
    RzV3d p;
    RzV3d n;
};

// Transforms vertex v by slot i of a palette in a layout, as a point.
RzV3d ThroughSlot(const void *palette, RzInt32 layout, RzInt32 i, const RzV3d &v) {
    const RzReal *s;
    if (layout == RZP_SKIN_PALETTE_SSE) {
        // An SSE slot keeps the x, y and z results in neighbouring elements: x is gathered from
        // elements 0, 4, 8 and 12, and the translation sits in 12 to 14.
        s = reinterpret_cast<const RzReal *>(static_cast<const RzUInt8 *>(palette) + 64 * i);
        return {v.x * s[0] + v.y * s[4] + v.z * s[8] + s[12], v.x * s[1] + v.y * s[5] + v.z * s[9] + s[13],
                v.x * s[2] + v.y * s[6] + v.z * s[10] + s[14]};
    }
    // The other two layouts are transposed against the SSE one, with the translation in elements
    // 3, 7 and 11. They share the arithmetic and differ in slot size alone.
    const RzInt32 size = layout == RZP_SKIN_PALETTE_SHADER ? RZP_SKIN_SHADER_BONE_SIZE : 64;
    s = reinterpret_cast<const RzReal *>(static_cast<const RzUInt8 *>(palette) + size * i);
    return {v.x * s[0] + v.y * s[1] + v.z * s[2] + s[3], v.x * s[4] + v.y * s[5] + v.z * s[6] + s[7],
            v.x * s[8] + v.y * s[9] + v.z * s[10] + s[11]};
}

TEST_F(PaletteTest, BindNodeAndWorldCombineInEveryLayout) {
    RzFrame *frame = Frame(5, 0, 0);
    RzpHAnimSkeleton *skeleton = Skeleton(1);
    // The origin passes the identity bind matrix, moves to (0, 1, 0) through the node and then to
    // (-5, 1, 0) through the inverse of the atomic's frame at x = 5.
    skeleton->matrices[0] = Translation(0, 1, 0);
    RzpSkinData *skin = Skin(1, 1);
    const RzV3d origin = {0, 0, 0};
    for (RzInt32 layout : {RZP_SKIN_PALETTE_X87, RZP_SKIN_PALETTE_SSE, RZP_SKIN_PALETTE_SHADER}) {
        SCOPED_TRACE(layout);
        const void *palette = RzpSkinFramePalette(layout, frame, skin, skeleton, nullptr);
        ASSERT_NE(palette, nullptr);
        RzV3d out = ThroughSlot(palette, layout, 0, origin);
        EXPECT_FLOAT_EQ(out.x, -5.0f);
        EXPECT_FLOAT_EQ(out.y, 1.0f);
        EXPECT_FLOAT_EQ(out.z, 0.0f);
    }
    // The same through the blending routines of both families.
    Vertex v[1] = {};
    // The loop left a shader palette in the shared cache, so the layout each routine expects has
    // to be built right before it is called.
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, skin, skeleton, nullptr);
    // The two null pointers leave out the normals; the last argument is the stride of the output
    // vertices.
    RzpSkinX86Blend1(1, skin->vertexBoneIndices, RzpSkinMatrixCache(), &v[0].p, &origin, nullptr, nullptr, 24);
    EXPECT_FLOAT_EQ(v[0].p.x, -5.0f);
    EXPECT_FLOAT_EQ(v[0].p.y, 1.0f);
    RzpSkinFramePalette(RZP_SKIN_PALETTE_SSE, frame, skin, skeleton, nullptr);
    RzpSkinSSEBlend1(1, skin->vertexBoneIndices, RzpSkinMatrixCache(), &v[0].p, &origin, nullptr, nullptr, 24);
    EXPECT_FLOAT_EQ(v[0].p.x, -5.0f);
    EXPECT_FLOAT_EQ(v[0].p.y, 1.0f);
}

// Runs the same origin through three kinds of skeleton. The atomic's frame stands at x = 5, the
// node matrix moves y by 1 and the node's frame stands at z = 3, so each source of movement shows
// on its own axis.
TEST_F(PaletteTest, SkeletonFlagsChooseTheNodeMatrices) {
    struct Case {
        const char *what;
        RzUInt32 flags;
        RzV3d expected;  // where the origin goes: bind x node x (inverse world unless local)
    };
    // Traced per case: node matrix and inverse world give (-5, 1, 0); local space leaves out the
    // inverse world and gives (0, 1, 0); without node matrices the node frame's own world position
    // is used, giving (-5, 0, 3).
    const Case cases[] = {
        {"node matrices, object space", 0, {-5, 1, 0}},
        {"local-space node matrices", RzpHAnimLocalSpace, {0, 1, 0}},
        {"node frames' world matrices", RzpHAnimNoMatrices, {-5, 0, 3}},
    };
    RzFrame *frame = Frame(5, 0, 0);
    RzFrame *nodeFrame = Frame(0, 0, 3);
    RzpSkinData *skin = Skin(1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new skeleton for each case also changes the palette key, so no case is served the
        // palette of the one before.
        RzpHAnimSkeleton *skeleton = Skeleton(1, c.flags);
        // A skeleton created without node matrices may have no array to fill.
        if (skeleton->matrices) skeleton->matrices[0] = Translation(0, 1, 0);
        // Set in all three cases, so the first two also show that this frame is ignored while node
        // matrices are in use.
        skeleton->nodes[0].frame = nodeFrame;
        const void *palette = RzpSkinFramePalette(RZP_SKIN_PALETTE_SSE, frame, skin, skeleton, nullptr);
        RzV3d out = ThroughSlot(palette, RZP_SKIN_PALETTE_SSE, 0, {0, 0, 0});
        EXPECT_FLOAT_EQ(out.x, c.expected.x);
        EXPECT_FLOAT_EQ(out.y, c.expected.y);
        EXPECT_FLOAT_EQ(out.z, c.expected.z);
    }
}

// The palette key: one build per skeleton, skin, atomic frame, render frame
// and layout. Changing the skeleton's matrices without changing the key
// shows whether a build happened.
TEST_F(PaletteTest, PaletteIsBuiltOncePerKey) {
    RzFrame *frame = Frame(0, 0, 0);
    RzpHAnimSkeleton *skeleton = Skeleton(1);
    RzpSkinData *skin = Skin(1, 1);
    RzpSkinData *otherSkin = Skin(1, 1);
    otherSkin->inverseMatrices[0] = Translation(0, 0, 7);
    // Fetched once, as all layouts are built in the same memory. The checks read it directly and
    // so see whatever the last build left there.
    const void *cache = RzpSkinMatrixCache();
    auto slotX = [&](RzInt32 layout) { return ThroughSlot(cache, layout, 0, {0, 0, 0}).x; };

    skeleton->matrices[0] = Translation(1, 0, 0);
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, skin, skeleton, nullptr);
    // Nothing in the key has changed, so this new x of 2 must not reach the palette until
    // something else forces a build.
    skeleton->matrices[0] = Translation(2, 0, 0);
    // A second atomic under the same frame with the same skeleton and skin.
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, skin, skeleton, nullptr);
    EXPECT_EQ(slotX(RZP_SKIN_PALETTE_X87), 1.0f);
    // Another skin with other bind matrices is not served the first one's palette.
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, otherSkin, skeleton, nullptr);
    // The 7 comes from the other skin's bind matrix. The x of 2 checked next is the node matrix
    // set earlier, picked up by this build.
    EXPECT_EQ(ThroughSlot(cache, RZP_SKIN_PALETTE_X87, 0, {0, 0, 0}).z, 7.0f);
    EXPECT_EQ(slotX(RZP_SKIN_PALETTE_X87), 2.0f);
    // A shader palette and a CPU palette rebuild for each other.
    skeleton->matrices[0] = Translation(3, 0, 0);
    // Skin, skeleton, frame and render frame are the same as in the last build; the layout alone
    // makes this one rebuild.
    RzpSkinFramePalette(RZP_SKIN_PALETTE_SHADER, frame, otherSkin, skeleton, nullptr);
    EXPECT_EQ(slotX(RZP_SKIN_PALETTE_SHADER), 3.0f);
    skeleton->matrices[0] = Translation(4, 0, 0);
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, otherSkin, skeleton, nullptr);
    EXPECT_EQ(slotX(RZP_SKIN_PALETTE_X87), 4.0f);
    // The next frame rebuilds.
    skeleton->matrices[0] = Translation(5, 0, 0);
    // The counter is part of the key. Stepping it is what makes the x of 5 visible with all else
    // unchanged.
    RzEngineInstance->renderFrame++;
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, otherSkin, skeleton, nullptr);
    EXPECT_EQ(slotX(RZP_SKIN_PALETTE_X87), 5.0f);
}

// Only min(nodes, bones, 256) slots are written: a skeleton larger than the
// skin (or than the cache) writes no further.
TEST_F(PaletteTest, PaletteFillsOnlyBonesBothSidesHave) {
    RzFrame *frame = Frame(0, 0, 0);
    // More nodes than the cache has slots, so each limit can be the smallest in turn.
    RzpHAnimSkeleton *skeleton = Skeleton(300);
    RzpSkinData *small = Skin(2, 1);
    RzUInt8 *cache = static_cast<RzUInt8 *>(RzpSkinMatrixCache());
    // A known fill shows which slots a build touches. With a skin of 2 bones, slots 0 and 1 take
    // bytes 0 to 127, and byte 128 must still hold the fill.
    std::memset(cache, 0x5A, RZP_SKIN_CACHE_BYTES);
    RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, small, skeleton, nullptr);
    EXPECT_EQ(cache[2 * 64], 0x5A);
    EXPECT_EQ(RzpSkinPaletteBoneCount(small, skeleton), 2);
    RzpSkinData *large = Skin(256, 1);
    // Here the skin and the cache both limit the count: min(300, 256, 256) is 256.
    EXPECT_EQ(RzpSkinPaletteBoneCount(large, skeleton), 256);
    // 300 nodes and 256 bones stay inside the 256 slots (the sanitizer watches).
    RzpSkinFramePalette(RZP_SKIN_PALETTE_SSE, frame, large, skeleton, nullptr);
    // The bind matrix is identity and the node matrices are as created, so the point comes through
    // with z = 3. A last slot still holding the fill would give a huge number instead.
    EXPECT_EQ(ThroughSlot(cache, RZP_SKIN_PALETTE_SSE, 255, {1, 2, 3}).z, 3.0f);
}

// Four busy bones, both families, positions and normals in 24-byte vertices.
class BlendTest : public PaletteTest {
protected:
    // The base class must run first, since the helpers below need the engine and the attached
    // plug-ins. What they create lands in the base lists and is deleted by its TearDown.
    void SetUp() override {
        PaletteTest::SetUp();
        frame = Frame(0.5f, -2, 1);
        skeleton = Skeleton(4);
        skin = Skin(4, kVertices);
        for (int b = 0; b < 4; ++b) {
            // Nodes take seeds 0 to 3 and bind matrices 4 to 7, so no two of the eight matrices
            // are equal and a mixed-up bone changes the result.
            skeleton->matrices[b] = Busy(b);
            skin->inverseMatrices[b] = Busy(b + 4);
        }
        // Vertices 0 to 3 use one to four bones. Vertex 4 has a zero before its last weight, and
        // vertex 5 has a first weight above 1.
        const float w[kVertices][4] = {
            {1.0f, 0, 0, 0},        {0.75f, 0.25f, 0, 0},     {0.5f, 0.3f, 0.2f, 0},
            {0.4f, 0.3f, 0.2f, 0.1f}, {0.5f, 0.5f, 0, 0.25f}, {1.5f, 0.5f, 0, 0},
        };
        // The lowest byte belongs to the first weight. For vertex 2, 0x00010203 puts 0.5 on bone
        // 3, 0.3 on bone 2 and 0.2 on bone 1.
        const RzUInt32 ix[kVertices] = {0x00000002u, 0x00000301u, 0x00010203u, 0x03020100u, 0x02030100u,
                                        0x00000103u};
        for (int i = 0; i < kVertices; ++i) {
            std::memcpy(&skin->vertexWeights[4 * i], w[i], sizeof w[i]);
            skin->vertexBoneIndices[i] = ix[i];
            positions[i] = {0.5f * i - 1.0f, 2.0f - i, 0.25f * i * i};
            normals[i] = {0.0f, 0.6f, 0.8f};
        }
    }
    // Builds the palette in the layout of the chosen family and runs f over all vertices with it.
    // The flag and the function must belong together, as a routine given the other layout would
    // read the matrices transposed.
    void Blend(RzBool sse, RzpSkinBlendFunc f, Vertex *out) {
        const void *palette = RzpSkinFramePalette(sse ? RZP_SKIN_PALETTE_SSE : RZP_SKIN_PALETTE_X87, frame, skin,
                                                  skeleton, nullptr);
        f(kVertices, skin->vertexWeights, skin->vertexBoneIndices, palette, &out[0].p, positions, &out[0].n, normals,
          sizeof(Vertex));
    }
    static const int kVertices = 6;
    RzFrame *frame = nullptr;
    RzpHAnimSkeleton *skeleton = nullptr;
    RzpSkinData *skin = nullptr;
    RzV3d positions[kVertices];
    RzV3d normals[kVertices];
};

TEST_F(BlendTest, PortableAndSseFamiliesAgree) {
    struct Pair {
        const char *what;
        RzpSkinBlendFunc x86, sse;
    };
    const Pair pairs[] = {{"4 weights", RzpSkinX86Blend4, RzpSkinSSEBlend4},
                          {"2 weights", RzpSkinX86Blend2, RzpSkinSSEBlend2}};
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.what);
        // Both outputs start at zero, so a component that just one family writes shows as a
        // difference.
        Vertex a[kVertices] = {}, b[kVertices] = {};
        // Both families share the one palette cache, so the first has to finish writing its
        // vertices before the second rebuilds it.
        Blend(RZ_FALSE, p.x86, a);
        Blend(RZ_TRUE, p.sse, b);
        for (int i = 0; i < kVertices; ++i) {
            // Walks position and normal as one run of six reals.
            const RzReal *fa = &a[i].p.x, *fb = &b[i].p.x;
            // The tolerance grows with the value: 1e-5 near 0 and 1e-4 for a component of 9,
            // because the two families may round differently.
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(fa[k], fb[k], 1e-5f * (1.0f + std::fabs(fa[k]))) << i << "," << k;
        }
    }
}

TEST_F(BlendTest, WeightRules) {
    Vertex out[kVertices] = {};
    for (RzBool sse : {RZ_FALSE, RZ_TRUE}) {
        SCOPED_TRACE(sse ? "SSE" : "x87");
        const RzInt32 layout = sse ? RZP_SKIN_PALETTE_SSE : RZP_SKIN_PALETTE_X87;
        Blend(sse, sse ? RzpSkinSSEBlend4 : RzpSkinX86Blend4, out);
        const void *cache = RzpSkinMatrixCache();
        // Weights (1, 0, 0, 0): exactly M0 · v, with M0 the bone of byte 0.
        RzV3d m = ThroughSlot(cache, layout, 2, positions[0]);
        // Compared bit for bit, so a path that multiplied by the weight and added zero terms could
        // already fail here.
        EXPECT_EQ(std::memcmp(&out[0].p, &m, sizeof m), 0);
        // (0.5, 0.5, 0, 0.25): w2 is 0, so the fourth bone is not used.
        RzV3d m0 = ThroughSlot(cache, layout, 0, positions[4]), m1 = ThroughSlot(cache, layout, 1, positions[4]);
        // Vertex 4 has index word 0x02030100, so its halves fall on bones 0 and 1. Bone 2 in the
        // top byte carries the 0.25 that must not count; the sum stays at those two halves and is
        // not rescaled.
        EXPECT_NEAR(out[4].p.x, 0.5f * m0.x + 0.5f * m1.x, 1e-4f);
        EXPECT_NEAR(out[4].p.y, 0.5f * m0.y + 0.5f * m1.y, 1e-4f);
        // A first weight above 1 takes its bone alone, unweighted.
        RzV3d m3 = ThroughSlot(cache, layout, 3, positions[5]);
        // The low byte of 0x00000103 is bone 3. Neither the factor 1.5 nor the 0.5 on bone 1 may
        // leave a trace.
        EXPECT_EQ(std::memcmp(&out[5].p, &m3, sizeof m3), 0);
    }
}

TEST_F(BlendTest, SkinBlendPicksTheRoutineOfItsWeightCount) {
    Vertex direct[kVertices] = {}, picked[kVertices] = {};
    // One used bone and one weight: every vertex through that bone's slot.
    skin->maxWeights = 1;
    skin->usedBoneCount = 1;
    // Bone 3 is in no vertex's low byte except those of vertices 2 and 5, so choosing by vertex
    // index instead of by the used bone would show.
    skin->usedBones[0] = 3;
    const void *palette = RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, frame, skin, skeleton, nullptr);
    // This routine takes the address of a single slot rather than a palette and index words: slot
    // 3 starts at byte 192.
    RzpSkinX86BlendSingle(kVertices, static_cast<const RzUInt8 *>(palette) + 3 * 64, &direct[0].p, positions,
                          nullptr, nullptr, sizeof(Vertex));
    ASSERT_NE(RzpSkinBlend(skin, RZ_FALSE, palette, kVertices, &picked[0].p, positions, nullptr, nullptr,
                           sizeof(Vertex)),
              nullptr);
    // Whole vertices can be compared because the normals were left out of both calls and are still
    // zero in both arrays.
    EXPECT_EQ(std::memcmp(direct, picked, sizeof direct), 0);
    // Several used bones and one weight: each vertex by its byte 0.
    skin->usedBoneCount = 4;
    // The palette pointer still holds the same build, as nothing has asked for another since. With
    // bytes 0 of 2, 1, 3, 0, 0 and 3, the vertices now spread over all four bones.
    RzpSkinX86Blend1(kVertices, skin->vertexBoneIndices, palette, &direct[0].p, positions, &direct[0].n, normals,
                     sizeof(Vertex));
    // The skin's weight count is still 1; the change in used bones alone must move the choice from
    // the single-slot routine to the indexed one.
    RzpSkinBlend(skin, RZ_FALSE, palette, kVertices, &picked[0].p, positions, &picked[0].n, normals,
                 sizeof(Vertex));
    EXPECT_EQ(std::memcmp(direct, picked, sizeof direct), 0);
}

TEST_F(BlendTest, ReverseBlendOfPatches) {
    // One vertex for each rule: a plain half-and-half blend, a zero between two weights, and a
    // zero in front.
    const float w[3][4] = {{0.5f, 0.5f, 0, 0}, {0.5f, 0, 0.5f, 0}, {0, 1, 0, 0}};
    const RzUInt32 ix[3] = {0x0100u, 0x020100u, 0x0100u};
    // The reverse routine works on the SSE layout in spite of its x86 name, so the palette and the
    // expected values both use that layout.
    const void *palette = RzpSkinFramePalette(RZP_SKIN_PALETTE_SSE, frame, skin, skeleton, nullptr);
    Vertex out[3];
    // A marker that no blend is expected to produce, so that an untouched output can be told from
    // a written one.
    out[2].p = {9, 9, 9};
    RzpSkinX86BlendReverse4(3, &w[0][0], ix, palette, &out[0].p, positions, &out[0].n, normals, sizeof(Vertex));
    RzV3d m0 = ThroughSlot(palette, RZP_SKIN_PALETTE_SSE, 0, positions[0]);
    RzV3d m1 = ThroughSlot(palette, RZP_SKIN_PALETTE_SSE, 1, positions[0]);
    EXPECT_NEAR(out[0].p.x, 0.5f * m0.x + 0.5f * m1.x, 1e-4f);
    // Weight 2 does not count after a zero weight 1.
    RzV3d n0 = ThroughSlot(palette, RZP_SKIN_PALETTE_SSE, 0, positions[1]);
    // The remaining 0.5 is not scaled up to 1, so the expected point is half of what bone 0 alone
    // gives.
    EXPECT_NEAR(out[1].p.y, 0.5f * n0.y, 1e-4f);
    // A vertex whose first weight is not > 0 keeps its output.
    EXPECT_EQ(out[2].p.x, 9.0f);
}

}  // namespace

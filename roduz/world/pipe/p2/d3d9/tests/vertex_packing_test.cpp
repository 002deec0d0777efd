// Vertex element packing: bytes written per declaration type, unpacking back,
// weights that add up, and the texture-coordinate type chosen per device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9vertexdeclaration.h"

namespace {

// Checks the vertex packing functions by comparing the bytes or numbers they write with values
// worked out by hand. Most tests pack a few small elements with an explicit stride into a local
// buffer, then check the stored values and often the returned size or flag. Others cover the
// choice of texture-coordinate type from the data and capability bits, and tangents, which are
// first summed over triangles and then packed. The tests share no state, and the byte comparisons
// expect little-endian storage.
struct PackCase {
    const char *name;
    RzInt32 type;
    RzV3d value;
    std::vector<RzUInt8> bytes;
};

TEST(VertexPacking, VectorsPerType) {
    // Expected bytes follow from scaling and rounding to nearest: 0.5 x 255 = 127.5 becomes 0x80,
    // and -0.5 x 32767 = -16383.5 becomes -16384, stored as 00 C0. Types with a fourth component
    // get one there: 1 for UBYTE4, 255 for UBYTE4N and 32767 for SHORT4N.
    const PackCase cases[] = {
        {"colour", RZ_DECLTYPE_D3DCOLOR, {1.0f, 0.5f, 0.0f}, {0x00, 0x80, 0xFF, 0xFF}},  // B, G, R, A
        {"ubyte4", RZ_DECLTYPE_UBYTE4, {3.0f, 200.4f, 7.6f}, {3, 200, 8, 1}},
        {"short2", RZ_DECLTYPE_SHORT2, {-2.0f, 300.0f, 9.0f}, {0xFE, 0xFF, 0x2C, 0x01}},
        {"ubyte4n", RZ_DECLTYPE_UBYTE4N, {0.75f, 0.25f, 0.0f}, {191, 64, 0, 255}},
        {"short2n", RZ_DECLTYPE_SHORT2N, {-1.0f, 0.5f, 0.0f}, {0x01, 0x80, 0x00, 0x40}},
        {"short4n", RZ_DECLTYPE_SHORT4N, {0.0f, -0.5f, 1.0f}, {0, 0, 0x00, 0xC0, 0xFF, 0x7F, 0xFF, 0x7F}},
        {"ushort2n", RZ_DECLTYPE_USHORT2N, {1.0f, 0.5f, 0.0f}, {0xFF, 0xFF, 0x00, 0x80}},
        // UDEC3: 1 | 2 << 10 | 3 << 20 = 0x00300801
        {"udec3", RZ_DECLTYPE_UDEC3, {1.0f, 2.0f, 3.0f}, {0x01, 0x08, 0x30, 0x00}},
        // DEC3N: x = 511, y = -511 (0x201), z = 0 -> 0x1FF | 0x201 << 10 = 0x000805FF
        {"dec3n", RZ_DECLTYPE_DEC3N, {1.0f, -1.0f, 0.0f}, {0xFF, 0x05, 0x08, 0x00}},
        {"dec3n_clamped", RZ_DECLTYPE_DEC3N, {2.0f, -3.0f, 0.0f}, {0xFF, 0x05, 0x08, 0x00}},
    };
    for (const PackCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The filler byte shows where packing stopped. The buffer is larger than the longest
        // element here, 8 bytes, so the byte after the element can be inspected.
        std::vector<RzUInt8> out(16, 0xCD);
        EXPECT_EQ(RzD3D9PackVectors(c.type, out.data(), &c.value, 1, 16), RzD3D9DeclTypeSize(c.type));
        // Has to stop the test on a mismatch, because the lines below use the table's length as
        // the element size.
        ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(RzD3D9DeclTypeSize(c.type)));
        EXPECT_EQ(std::vector<RzUInt8>(out.begin(), out.begin() + static_cast<long>(c.bytes.size())), c.bytes);
        EXPECT_EQ(out[c.bytes.size()], 0xCD) << "wrote past the element";
    }
}

TEST(VertexPacking, UnpackGivesTheValueBack) {
    const RzV3d value = {0.3f, -0.6f, 0.9f};
    const struct {
        RzInt32 type;
        // About one step of the stored type, which leaves room for rounding: 0.3 x 255 = 76.5 has
        // to land on 76 or 77, an error of about 0.002 against 1/255 = 0.0039. Floats must come
        // back exactly.
        RzReal tolerance;
        bool signedType;
    } cases[] = {{RZ_DECLTYPE_FLOAT3, 0.0f, true}, {RZ_DECLTYPE_SHORT4N, 1.0f / 32767, true},
                 {RZ_DECLTYPE_DEC3N, 1.0f / 511, true}, {RZ_DECLTYPE_UBYTE4N, 1.0f / 255, false},
                 {RZ_DECLTYPE_USHORT4N, 1.0f / 65535, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        RzUInt8 out[16];
        // The unsigned types cannot hold -0.6, so they are given the same vector with a positive
        // y.
        const RzV3d v = c.signedType ? value : RzV3d{0.3f, 0.6f, 0.9f};
        RzD3D9PackVectors(c.type, out, &v, 1, 16);
        RzReal back[4];
        ASSERT_GE(RzD3D9UnpackVector(c.type, out, back), 3);
        EXPECT_NEAR(back[0], v.x, c.tolerance);
        EXPECT_NEAR(back[1], v.y, c.tolerance);
        EXPECT_NEAR(back[2], v.z, c.tolerance);
    }
}

TEST(VertexPacking, StrideAndBlockCopyAndMorph) {
    const RzV3d a[2] = {{0, 0, 0}, {2, 4, 6}};
    const RzV3d b[2] = {{2, 2, 2}, {4, 4, 4}};
    RzReal out[8] = {};
    // A stride of 16 is one float more than the element, so out[3] and out[7] must keep their
    // initial zero. At 0.5 each result lies halfway: 2 and 4 give 3, 6 and 4 give 5.
    RzD3D9PackMorphVectors(RZ_DECLTYPE_FLOAT3, out, a, b, 0.5f, 2, 16);
    const RzReal expected[8] = {1, 1, 1, 0, 3, 4, 5, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    RzReal block[6];
    // Here the stride equals the element size, so the output must match the source array byte for
    // byte.
    RzD3D9PackVectors(RZ_DECLTYPE_FLOAT3, block, a, 2, 12);
    EXPECT_EQ(std::memcmp(block, a, sizeof(a)), 0);
}

TEST(VertexPacking, SectorNormalsAndColours) {
    // Each normal takes four bytes, of which the fourth (0x99) must be ignored. The first three
    // are signed and divided by 128: 0x80 is -128 and gives -1, 0x40 gives 0.5, 0xC0 is -64 and
    // gives -0.5.
    const RzUInt8 normals[8] = {0x80, 0x00, 0x40, 0x99, 0x7F, 0xC0, 0x00, 0x00};
    RzReal out[6];
    RzD3D9PackSectorNormals(RZ_DECLTYPE_FLOAT3, out, normals, 2, 12);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], 127.0f / 128.0f);
    EXPECT_EQ(out[4], -0.5f);

    const RzUInt8 opaque[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    RzUInt8 colours[8];
    // The result tells whether any alpha is below 255: 0 for these two opaque colours, 1 for the
    // single alpha of 254 below.
    EXPECT_EQ(RzD3D9PackColours(colours, opaque, 2, 4), 0);
    EXPECT_EQ(colours[0], 30);  // blue first in memory
    EXPECT_EQ(colours[2], 10);
    const RzUInt8 translucent[4] = {1, 2, 3, 254};
    EXPECT_EQ(RzD3D9PackColours(colours, translucent, 1, 4), 1);
}

// Rounded weights must still sum to exactly the integer that stands for 1.0, or skinned vertices
// would be slightly scaled.
TEST(VertexPacking, WeightsAddUpToTheTypesOne) {
    const RzReal w[4] = {0.25f, 0.75f, 0.0f, 0.0f};
    RzUInt8 out[8];
    RzD3D9PackWeights(RZ_DECLTYPE_UBYTE4N, out, w, 1, 8);
    EXPECT_EQ(out[0], 64);
    EXPECT_EQ(out[1], 191);
    EXPECT_EQ(out[2], 0);
    const RzReal full[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    RzD3D9PackWeights(RZ_DECLTYPE_D3DCOLOR, out, full, 1, 8);
    EXPECT_EQ(out[2], 255);  // red = component 1
    // 0.25 x 32767 = 8191.75 rounds to 8192, and the second weight must be what remains, 24575.
    RzD3D9PackWeights(RZ_DECLTYPE_SHORT2N, out, w, 1, 8);
    EXPECT_EQ(out[0] | out[1] << 8, 8192);
    EXPECT_EQ(out[2] | out[3] << 8, 32767 - 8192);
    // Rounding each weight alone would give 256 + 128 + 128 = 512, one too many for this type.
    // With y and z expected at 128, x has to come out as 255.
    const RzReal three[4] = {0.5f, 0.25f, 0.25f, 0.0f};
    RzD3D9PackWeights(RZ_DECLTYPE_DEC3N, out, three, 1, 8);
    const RzUInt32 packed = static_cast<RzUInt32>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    const RzUInt32 x = packed & 0x3FF, y = (packed >> 10) & 0x3FF, z = (packed >> 20) & 0x3FF;
    EXPECT_EQ(y, 128u);
    EXPECT_EQ(z, 128u);
    EXPECT_EQ(x + y + z, 511u);
}

TEST(VertexPacking, BoneIndicesThroughTheRemap) {
    RzUInt8 remap[256];
    // Tripling makes remapped values differ from the raw indices, so a skipped remap shows: 1, 0,
    // 2, 3 must become 3, 0, 6, 9.
    for (int i = 0; i < 256; ++i) remap[i] = static_cast<RzUInt8>(i * 3);
    const RzUInt8 indices[4] = {1, 0, 2, 3};
    RzUInt8 out[8];
    EXPECT_EQ(RzD3D9PackBoneIndices(RZ_DECLTYPE_UBYTE4, out, indices, remap, 1, 8), 4);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(RzD3D9PackBoneIndices(RZ_DECLTYPE_D3DCOLOR, out, indices, remap, 1, 8), 4);
    EXPECT_EQ(out[2], 3);  // red holds the first index
    // A type that cannot be used for bone indices is answered with size 0.
    EXPECT_EQ(RzD3D9PackBoneIndices(RZ_DECLTYPE_FLOAT4, out, indices, remap, 1, 8), 0);
}

// The type must both be offered by the device and hold every coordinate of the set. With both
// short types available the unsigned one wins for data in 0 to 1; a negative value rules it out,
// and the 2.0 in the wide set leaves only floats, whatever the bits say.
TEST(VertexPacking, TexCoordTypeAcrossCaps) {
    const RzV2d unit[2] = {{0.0f, 0.25f}, {1.0f, 0.75f}};
    const RzV2d signedSet[2] = {{-1.0f, 0.0f}, {0.5f, 1.0f}};
    const RzV2d wide[2] = {{0.0f, 0.0f}, {2.0f, 0.5f}};
    const RzUInt32 wine = 0x30F;  // no USHORT2N, UDEC3 or DEC3N
    const struct {
        const RzV2d *uv;
        RzUInt32 caps;
        RzInt32 expected;
    } cases[] = {
        {unit, RZ_DTCAPS_USHORT2N | RZ_DTCAPS_SHORT2N, RZ_DECLTYPE_USHORT2N},
        {unit, wine, RZ_DECLTYPE_SHORT2N},
        {unit, RZ_DTCAPS_DEC3N, RZ_DECLTYPE_DEC3N},
        {unit, 0, RZ_DECLTYPE_FLOAT2},
        {signedSet, wine, RZ_DECLTYPE_SHORT2N},
        {signedSet, RZ_DTCAPS_USHORT2N, RZ_DECLTYPE_FLOAT2},
        {wide, 0x3FF, RZ_DECLTYPE_FLOAT2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RzD3D9PickTexCoordType(c.uv, 2, c.caps), c.expected) << c.caps;
    }
    RzUInt8 out[8];
    RzD3D9PackTexCoords(RZ_DECLTYPE_USHORT2N, out, unit, 2, 4);
    EXPECT_EQ(out[2] | out[3] << 8, 16384);  // 0.25 x 65535 rounds to 16384
    EXPECT_EQ(out[4] | out[5] << 8, 65535);
}

}  // namespace

namespace {

// A unit quad mapped with u along x: every corner's tangent is +x, whether
// the quad comes as a list or as a strip, and whatever its position in the
// vertex array.
TEST(VertexPacking, TangentsOfAUnitQuad) {
    // Vertex 0 is a far-away extra that no triangle uses. The quad is vertices 1 to 4, reached by
    // passing 1 as the base added to each index.
    const RzV3d positions[5] = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const RzV2d uv[5] = {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const struct {
        const char *name;
        // Both index lists describe the same two triangles; the strip's are (1, 0, 2) and (0, 2,
        // 3).
        std::vector<RzUInt16> indices;
        RzUInt32 primitive;
    } cases[] = {
        {"list", {0, 1, 2, 0, 2, 3}, 4},
        {"strip", {1, 0, 2, 3}, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Must start at zero, because the accumulate call adds to what is there.
        RzV3d sums[5] = {};
        RzD3D9AccumulateTangents(sums, 5, positions, uv, c.indices.data(), static_cast<RzUInt32>(c.indices.size()),
                                 c.primitive, 1);
        RzReal out[15];
        EXPECT_EQ(RzD3D9PackTangents(RZ_DECLTYPE_FLOAT3, out, sums, 5, 12), 12);
        EXPECT_EQ(out[0], 0.0f) << "a vertex no triangle uses keeps a zero tangent";
        for (int v = 1; v < 5; ++v) {
            // Vertices 1 and 3 belong to both triangles and 2 and 4 to one, yet all must end with
            // length one.
            EXPECT_FLOAT_EQ(out[3 * v], 1.0f) << v;
            EXPECT_EQ(out[3 * v + 1], 0.0f) << v;
            EXPECT_EQ(out[3 * v + 2], 0.0f) << v;
        }
    }
}

TEST(VertexPacking, TangentsSkipDegenerateMappingsAndOutsideCorners) {
    const RzV3d positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With equal coordinates at all corners the mapping has no area and so no direction for u;
    // dividing by that area would fill the sums with invalid numbers.
    const RzV2d flat[3] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    const RzUInt16 triangle[3] = {0, 1, 2};
    RzV3d sums[3] = {};
    RzD3D9AccumulateTangents(sums, 3, positions, flat, triangle, 3, 4, 0);
    const RzUInt16 outside[3] = {0, 1, 7};
    const RzV2d uv[3] = {{0, 0}, {1, 0}, {0, 1}};
    // Positions and mapping are valid this time, so index 7, beyond the three vertices, is the
    // only reason to skip. The whole triangle must be dropped, leaving corners 0 and 1 at zero as
    // well.
    RzD3D9AccumulateTangents(sums, 3, positions, uv, outside, 3, 4, 0);
    for (const RzV3d &s : sums) {
        EXPECT_EQ(s.x, 0.0f);
        EXPECT_EQ(s.y, 0.0f);
        EXPECT_EQ(s.z, 0.0f);
    }
}

}  // namespace

// The per-frame callback family of particle tanks on a hand-made tank record:
// the corners each position member writes, colours and texture coordinates,
// the choice of members from the data flags, their point forms, the
// point-sprite decision and the instance walk.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bageomet.h"
#include "rzpptank.h"

namespace {

// Runs callback members straight on a hand-filled tank record and compares the bytes they write
// with corner positions, colours and texture coordinates worked out beforehand. Tank supplies the
// strided input arrays and constants, and Output is the strided vertex buffer that the members
// write to. The tests of member choice and point sprites need no arrays: they pass flag words and
// compare function pointers or plain results. The instance walk is checked with stub members that
// append codes to the global `calls`, so that list has to be cleared and `setupResult` set before
// each walk.
const RzReal kHalfPi = 1.57079633f;

// Two particles in separate arrays; the second sits 100 further along x.
struct Tank {
    // Zeroed first, so a property that the constructor does not set has a null data pointer and
    // stride 0.
    RzpPTankData data{};
    RzV3d positions[2] = {{10, 20, 30}, {110, 20, 30}};
    // Differs from the constant size 6 x 8, so a member that reads the wrong source gives visibly
    // different corners.
    RzReal sizes[2][2] = {{2, 4}, {2, 4}};
    RzReal rotations[2] = {kHalfPi, kHalfPi};
    RzAffineMatrix matrices[2];
    RzRGBA colours[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The second particle's corners are all zero; the test of these colours writes one particle
    // only.
    RzRGBA vertexColours[2][4] = {{{1, 0, 0, 255}, {0, 1, 0, 255}, {0, 0, 1, 255}, {9, 9, 9, 9}}, {}};
    RzReal rects[2][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}};

    // The property locks hold the addresses of this object's own arrays, so a copied Tank would
    // still point into the original. Use each Tank where it was built.
    Tank() {
        for (int i = 0; i < 2; ++i) {
            RzAffineMatrixSetIdentity(&matrices[i]);
            matrices[i].right = {2, 0, 0};
            matrices[i].up = {0, 4, 0};
            // The matrix carries its own position. It equals the position array here, so matrix
            // members can be checked against the same particle centres.
            matrices[i].pos = positions[i];
        }
        Set(RZP_PTANK_INDEX_POSITION, positions, sizeof(RzV3d));
        Set(RZP_PTANK_INDEX_SIZE, sizes, sizeof sizes[0]);
        Set(RZP_PTANK_INDEX_ROTATION, rotations, sizeof(RzReal));
        Set(RZP_PTANK_INDEX_MATRIX, matrices, sizeof(RzAffineMatrix));
        Set(RZP_PTANK_INDEX_COLOUR, colours, sizeof(RzRGBA));
        Set(RZP_PTANK_INDEX_VERTEX_COLOURS, vertexColours, sizeof vertexColours[0]);
        Set(RZP_PTANK_INDEX_VERTEX_TEXRECT, rects, sizeof rects[0]);
        data.constSize[0] = 6;
        data.constSize[1] = 8;
        data.constCentre[0] = 1;
        data.constCentre[1] = 2;
    }
    // The stride is the distance in bytes from one particle's entry to the next. The arrays are
    // tightly packed, so it is the size of one element, for example 8 for a pair of sizes.
    void Set(RzInt32 index, void *array, std::size_t stride) {
        data.properties[index] = RzpPTankLock{array, static_cast<RzInt32>(stride)};
    }
    RzpPTankData *Area() { return &data; }
};

// Vertices of 20 bytes with the written component at `offset`; the rest
// holds a canary that must survive.
struct Output {
    static const int kStride = 20;
    std::vector<RzUInt8> bytes;
    RzpPTankLock lock;
    // Only the lock is moved by `offset`; the buffer still starts at the first vertex. With offset
    // 4, vertex v's component lies at byte 20 * v + 4, and the readers below find it there because
    // they start from the lock too.
    explicit Output(int vertices, int offset = 0) : bytes(static_cast<std::size_t>(vertices * kStride), 0xCD) {
        lock = RzpPTankLock{bytes.data() + offset, kStride};
    }
    RzV3d Position(int v) const {
        RzV3d p;
        std::memcpy(&p, static_cast<const RzUInt8 *>(lock.data) + v * kStride, sizeof p);
        return p;
    }
    RzUInt32 Word(int v) const {
        RzUInt32 w;
        std::memcpy(&w, static_cast<const RzUInt8 *>(lock.data) + v * kStride, sizeof w);
        return w;
    }
    RzReal Float(int v, int k) const {
        RzReal f;
        std::memcpy(&f, static_cast<const RzUInt8 *>(lock.data) + v * kStride + 4 * k, sizeof f);
        return f;
    }
    // Bytes from `from` to the end of each vertex still hold the canary.
    bool CanaryFrom(int from) const {
        // Counts from the start of the buffer and not from the lock, so an offset given to the
        // constructor is not taken into account. CanaryFrom(12) checks bytes 12 to 19 of each
        // 20-byte vertex, and CanaryFrom(0) checks the whole buffer.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (static_cast<int>(i % kStride) >= from && bytes[i] != 0xCD) return false;
        return true;
    }
};

struct QuadCase {
    const char *name;
    RzpPTankPositionCallback member;
    // Unturned corners run (-x, -y), (+x, -y), (+x, +y), (-x, +y): with size 6 x 8 around (10,
    // 20), corner 0 is (10 - 3, 20 - 4) = (7, 16). The centre (1, 2) is added before the turn, and
    // 90 degrees takes (x, y) to (y, -x): (-3 + 1, -4 + 2) = (-2, -2) becomes (-2, 2), giving (8,
    // 22). Matrix quads start at +right/2 instead, (10 + 1, 20 - 2) = (11, 18), and their centre
    // is scaled by the rows to (2, 8), giving (13, 26).
    RzReal corners[4][2];  // x, y of the first particle's corners (z stays 30)
};

// R = +x, U = +y; constant size 6 x 8, particle size 2 x 4, rotation 90
// degrees, centre (1, 2), matrix rows (2, 0, 0) and (0, 4, 0).
const QuadCase kQuadCases[] = {
    {"Positions", RzpPTankQuadPositions, {{7, 16}, {13, 16}, {13, 24}, {7, 24}}},
    {"PositionsCentred", RzpPTankQuadPositionsCentred, {{8, 18}, {14, 18}, {14, 26}, {8, 26}}},
    {"Sized", RzpPTankQuadPositionsSized, {{9, 18}, {11, 18}, {11, 22}, {9, 22}}},
    {"SizedCentred", RzpPTankQuadPositionsSizedCentred, {{10, 20}, {12, 20}, {12, 24}, {10, 24}}},
    {"Rotated", RzpPTankQuadPositionsRotated, {{6, 23}, {6, 17}, {14, 17}, {14, 23}}},
    {"RotatedCentred", RzpPTankQuadPositionsRotatedCentred, {{8, 22}, {8, 16}, {16, 16}, {16, 22}}},
    {"SizedRotated", RzpPTankQuadPositionsSizedRotated, {{8, 21}, {8, 19}, {12, 19}, {12, 21}}},
    {"SizedRotatedCentred", RzpPTankQuadPositionsSizedRotatedCentred, {{10, 20}, {10, 18}, {14, 18}, {14, 20}}},
    {"Matrix", RzpPTankQuadPositionsMatrix, {{11, 18}, {9, 18}, {9, 22}, {11, 22}}},
    {"MatrixCentred", RzpPTankQuadPositionsMatrixCentred, {{13, 26}, {11, 26}, {11, 30}, {13, 30}}},
};

class QuadPositionTest : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadPositionTest, CornersOfBothParticles) {
    const QuadCase &c = GetParam();
    Tank tank;
    Output out(8);
    const RzV3d right = {1, 0, 0}, up = {0, 1, 0};
    c.member(&out.lock, &right, &up, 2, tank.Area());
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) {
            const RzV3d p = out.Position(4 * i + k);
            SCOPED_TRACE(testing::Message() << "particle " << i << " corner " << k);
            // Both particles share size, rotation, centre and matrix axes, so the second quad is
            // the first moved by 100 in x. This fails if a member does not step the input by its
            // stride or the output by four vertices.
            EXPECT_NEAR(p.x, c.corners[k][0] + 100 * i, 1e-4f);
            EXPECT_NEAR(p.y, c.corners[k][1], 1e-4f);
            EXPECT_NEAR(p.z, 30, 1e-4f);
        }
    }
    // A position takes 12 bytes; the 8 bytes after it belong to other components and must stay as
    // they were.
    EXPECT_TRUE(out.CanaryFrom(12));
}

INSTANTIATE_TEST_SUITE_P(Members, QuadPositionTest, ::testing::ValuesIn(kQuadCases),
                         [](const ::testing::TestParamInfo<QuadCase> &i) { return i.param.name; });

TEST(PTankCallbacks, PointPositionsWriteOneVertexWithSizeAfterTheNormal) {
    Tank tank;
    const RzV3d right = {1, 0, 0}, up = {0, 1, 0};
    Output plain(2);
    RzpPTankPointPositionsCentred(&plain.lock, &right, &up, 2, tank.Area());
    // The second particle at (110, 20) plus the constant centre (1, 2).
    EXPECT_EQ(plain.Position(1).x, 111);
    EXPECT_EQ(plain.Position(1).y, 22);
    EXPECT_EQ(plain.Position(1).z, 30);
    EXPECT_TRUE(plain.CanaryFrom(12));

    // Without normals the point size follows the position.
    tank.data.dataFlags = RZP_PTANK_POSITION | RZP_PTANK_SIZE;
    Output sized(2);
    RzpPTankPointPositionsSized(&sized.lock, &right, &up, 2, tank.Area());
    EXPECT_EQ(sized.Float(1, 0), 110);
    EXPECT_EQ(sized.Float(1, 3), 2);  // the width at byte 12
    // 12 bytes of position and 4 of size; the particle's height, 4, is not written.
    EXPECT_TRUE(sized.CanaryFrom(16));
}

TEST(PTankCallbacks, ColoursAreArgbWords) {
    Tank tank;
    Output quad(8);
    RzpPTankQuadColours(&quad.lock, 2, tank.Area());
    for (int v = 0; v < 4; ++v) EXPECT_EQ(quad.Word(v), 0x04010203u);
    // Vertex 7 is the last corner of the second particle, so the colour changes after every four
    // vertices.
    EXPECT_EQ(quad.Word(7), 0x08050607u);
    EXPECT_TRUE(quad.CanaryFrom(4));

    Output point(2);
    RzpPTankPointColours(&point.lock, 2, tank.Area());
    EXPECT_EQ(point.Word(0), 0x04010203u);
    EXPECT_EQ(point.Word(1), 0x08050607u);

    Output corners(4);
    // The count is 1 because this buffer has room for one quad only.
    RzpPTankQuadVertexColours(&corners.lock, 1, tank.Area());
    const RzUInt32 want[4] = {0xFF010000u, 0xFF000100u, 0xFF000001u, 0x09090909u};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(corners.Word(k), want[k]);

    tank.data.constColour = RzRGBA{0x10, 0x20, 0x30, 0x40};
    tank.data.constVertexColours[2] = RzRGBA{0xAA, 0xBB, 0xCC, 0xDD};
    Output constant(8);
    RzpPTankQuadConstColour(&constant.lock, 2, tank.Area());
    EXPECT_EQ(constant.Word(7), 0x40102030u);
    // Writes over the words of the call before. Vertex 6 is corner 2 of the second particle, which
    // takes constVertexColours[2].
    RzpPTankQuadConstVertexColours(&constant.lock, 2, tank.Area());
    EXPECT_EQ(constant.Word(6), 0xDDAABBCCu);
}

TEST(PTankCallbacks, TextureRectanglesAndPairs) {
    Tank tank;
    Output rect(8, 4);
    RzpPTankQuadUV2(&rect.lock, 2, tank.Area());
    // The rectangle is stored as u0, v0, u1, v1. Corners 0 and 1, at the low end of the up axis,
    // take v1 and corners 2 and 3 take v0, so v runs against the up axis.
    const RzReal want[4][2] = {{0.1f, 0.4f}, {0.3f, 0.4f}, {0.3f, 0.2f}, {0.1f, 0.2f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rect.Float(k, 0), want[k][0]);
        EXPECT_EQ(rect.Float(k, 1), want[k][1]);
    }
    EXPECT_EQ(rect.Float(7, 0), 0.5f);  // second particle, corner 3 = (u0, v0)
    EXPECT_EQ(rect.Float(7, 1), 0.6f);

    // The constant defaults 0, 0, 0, 1, 1, 1, 1, 0 as pairs and as a rectangle.
    const RzReal uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    std::memcpy(tank.data.constTexCoords, uv, sizeof uv);
    Output pairs(4);
    RzpPTankQuadConstUV4(&pairs.lock, 1, tank.Area());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pairs.Float(k, 0), uv[2 * k]);
        EXPECT_EQ(pairs.Float(k, 1), uv[2 * k + 1]);
    }
    Output constRect(4);
    // Reads the same constants as the pairs did, but only the first four, as u0 = 0, v0 = 0, u1 =
    // 0, v1 = 1.
    RzpPTankQuadConstUV2(&constRect.lock, 1, tank.Area());
    EXPECT_EQ(constRect.Float(0, 0), 0);  // (u0, v1) = (0, 1)
    EXPECT_EQ(constRect.Float(0, 1), 1);
    EXPECT_TRUE(constRect.CanaryFrom(8));
}

TEST(PTankCallbacks, MembersWithoutTheirPropertyWriteNothing) {
    Tank tank;
    // A null data pointer marks a missing property. The sized member must then leave the buffer
    // alone and not fall back to the constant size, although positions and rotations are still
    // there.
    tank.data.properties[RZP_PTANK_INDEX_SIZE] = RzpPTankLock{nullptr, 0};
    tank.data.properties[RZP_PTANK_INDEX_COLOUR] = RzpPTankLock{nullptr, 0};
    Output out(8);
    const RzV3d right = {1, 0, 0}, up = {0, 1, 0};
    RzpPTankQuadPositionsSizedRotated(&out.lock, &right, &up, 2, tank.Area());
    RzpPTankQuadColours(&out.lock, 2, tank.Area());
    EXPECT_TRUE(out.CanaryFrom(0));
}

// ---------------------------------------------------------------------------
// Choice of members

struct ChoiceCase {
    const char *name;
    RzUInt32 flags;
    RzpPTankPositionCallback position;
    RzpPTankVertexCallback texCoords;
    RzpPTankVertexCallback colour;
    RzpPTankVertexCallback normal;
};

// Several rows set competing bits to fix which one wins. 0x185 has both 0x80 and 0x100, and the
// rectangle is taken before the pairs. 0x1100121 has 0x100 and 0x100000, and the particles' own
// pairs are taken before the constant ones. 0x8025 asks for size and rotation, but 0x8000 leads to
// the plain member. Without a colour bit the constant colour is chosen; without texture or normal
// bits the member is null.
const ChoiceCase kChoiceCases[] = {
    {"Game", 0x20080027u, RzpPTankQuadPositionsSizedRotated, RzpPTankQuadConstUV2, RzpPTankQuadColours, nullptr},
    {"PlainConstColour", 0x1u, RzpPTankQuadPositions, nullptr, RzpPTankQuadConstColour, nullptr},
    {"MatrixCentredNormals", 0x1000018u, RzpPTankQuadPositionsMatrixCentred, nullptr, RzpPTankQuadConstColour,
     RzpPTankQuadNormals},
    {"ConstMatrixBeatsSize", 0x8025u, RzpPTankQuadPositions, nullptr, RzpPTankQuadConstColour, nullptr},
    {"RotatedCentredPairs", 0x1100121u, RzpPTankQuadPositionsRotatedCentred, RzpPTankQuadUV4,
     RzpPTankQuadConstColour, nullptr},
    {"SizedRectBeforePairs", 0x185u, RzpPTankQuadPositionsSized, RzpPTankQuadUV2, RzpPTankQuadConstColour, nullptr},
    {"VertexColours", 0x41u, RzpPTankQuadPositions, nullptr, RzpPTankQuadVertexColours, nullptr},
    {"ConstVertexColoursConstPairs", 0x140001u, RzpPTankQuadPositions, RzpPTankQuadConstUV4,
     RzpPTankQuadConstVertexColours, nullptr},
};

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, MembersFollowTheFlags) {
    const ChoiceCase &c = GetParam();
    // Nothing but the flags is filled in, so the choice must not depend on the property arrays.
    RzpPTankData tank{};
    tank.dataFlags = c.flags;
    RzpPTankChooseCallbacks(&tank);
    EXPECT_EQ(tank.position, c.position);
    EXPECT_EQ(tank.texCoords, c.texCoords);
    EXPECT_EQ(tank.colour, c.colour);
    EXPECT_EQ(tank.normal, c.normal);
}

INSTANTIATE_TEST_SUITE_P(Flags, ChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase> &i) { return i.param.name; });

TEST(PTankCallbacks, PointFormsReplaceQuadMembers) {
    RzpPTankData tank{};
    tank.dataFlags = 0x1000017u;  // centred, normals, size, colour
    // The quad members have to be chosen first, since the second call swaps what it finds in the
    // record for point forms.
    RzpPTankUsePointCallbacks(RzpPTankChooseCallbacks(&tank));
    EXPECT_EQ(tank.position, RzpPTankPointPositionsSizedCentred);
    EXPECT_EQ(tank.normal, RzpPTankPointNormals);
    EXPECT_EQ(tank.colour, RzpPTankPointColours);

    tank.dataFlags = 0x1u;  // no colour data: the constant colour has no point form
    // The same record is used again, so the colour member left by the first choice must be
    // replaced by null.
    RzpPTankUsePointCallbacks(RzpPTankChooseCallbacks(&tank));
    EXPECT_EQ(tank.position, RzpPTankPointPositions);
    EXPECT_EQ(tank.colour, nullptr);
}

struct SpriteCase {
    const char *name;
    RzUInt32 dataFlags;
    RzUInt32 platformFlags;
    RzReal maxPointSize;
    RzBool perVertexSize;
    RzBool allowed;
};

// Normals, a constant rectangle and a centre do not rule sprites out, but rotation (0x20), a
// rectangle per particle (0x80) and a constant matrix (0x8000) do. Size (0x4) depends on
// perVertexSize. The other refused rows pass perVertexSize as 1, so the cause they are named after
// is the only one that can refuse them.
const SpriteCase kSpriteCases[] = {
    {"PositionColour", 0x10000003u, 1, 64, 0, 1},
    {"NormalsConstRectCentred", 0x31080013u, 1, 64, 0, 1},
    {"NotAskedFor", 0x10000003u, 0, 64, 1, 0},
    {"MaxPointSizeOne", 0x10000003u, 1, 1.0f, 1, 0},
    {"Rotation", 0x10000023u, 1, 64, 1, 0},
    {"TextureRectangle", 0x10000083u, 1, 64, 1, 0},
    {"SizeWithPerVertexSize", 0x10000007u, 1, 64, 1, 1},
    {"SizeWithoutPerVertexSize", 0x10000007u, 1, 64, 0, 0},
    {"ConstMatrix", 0x10008001u, 1, 64, 1, 0},
};

class SpriteTest : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteTest, Decision) {
    const SpriteCase &c = GetParam();
    EXPECT_EQ(RzpPTankPointSpritesAllowed(c.dataFlags, c.platformFlags, c.maxPointSize, c.perVertexSize), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Flags, SpriteTest, ::testing::ValuesIn(kSpriteCases),
                         [](const ::testing::TestParamInfo<SpriteCase> &i) { return i.param.name; });

// With the second argument true, 0x04 is left out; with it false, 0x04 is set even for 0x11, which
// has no texture bit. 0x08 comes with the colour bits 0x2 and 0x40000, and 0x70 with the normals
// bit 0x10.
TEST(PTankCallbacks, GeometryFlags) {
    EXPECT_EQ(RzpPTankGeometryFlags(0x20080027u, RZ_FALSE), 0x0Eu);  // the game's tanks
    EXPECT_EQ(RzpPTankGeometryFlags(0x11u, RZ_FALSE), 0x76u);
    EXPECT_EQ(RzpPTankGeometryFlags(0x40001u, RZ_TRUE), 0x0Au);
    EXPECT_EQ(RzpPTankGeometryFlags(0x1u, RZ_TRUE), 0x02u);
}

// ---------------------------------------------------------------------------
// The instance walk

std::vector<int> calls;
RzBool setupResult = RZ_TRUE;
// Marks two outputs and leaves the texture coordinate and normal marks as it found them, so the
// walk has to hand over a context where those are clear.
RzBool SetupOnlyPositionsAndColours(RzpPTankInstanceContext *context, RzDrawableAtomic *, RzpPTankData *, RzInt32,
                                    RzUInt32 updateBits) {
    calls.push_back(static_cast<int>(updateBits));
    context->positionsOut = context->coloursOut = setupResult;
    // Lets the position stub tell whether the axes set here reach it.
    context->right = {1, 0, 0};
    return setupResult;
}
// Logs 100 + count, so 7 particles give 107, or -1 if the right axis is not the one from the
// setup.
void Position(const RzpPTankLock *, const RzV3d *right, const RzV3d *, RzInt32 count, RzpPTankData *) {
    calls.push_back(right->x == 1 ? 100 + count : -1);
}
void Tex(const RzpPTankLock *, RzInt32, RzpPTankData *) { calls.push_back(2); }
void Colour(const RzpPTankLock *, RzInt32, RzpPTankData *) { calls.push_back(3); }
void Normal(const RzpPTankLock *, RzInt32, RzpPTankData *) { calls.push_back(4); }
// Succeeds in both runs, so a false result of the walk can only come from the setup.
RzBool Finish(RzpPTankInstanceContext *, RzDrawableAtomic *, RzpPTankData *) {
    calls.push_back(5);
    return RZ_TRUE;
}

TEST(PTankCallbacks, InstanceRunsTheMembersTheSetupMarked) {
    RzpPTankData tank{};
    tank.setup = SetupOnlyPositionsAndColours;
    tank.position = Position;
    tank.texCoords = Tex;
    tank.colour = Colour;
    tank.normal = Normal;
    tank.finish = Finish;
    calls.clear();
    setupResult = RZ_TRUE;
    EXPECT_TRUE(RzpPTankInstance(nullptr, &tank, 7, 9));
    // 9 is the update bits seen by the setup, 107 the positions of 7 particles, 3 the colours and
    // 5 the finish. The codes 2 and 4 are missing because their outputs were not marked, although
    // both members are set.
    EXPECT_EQ(calls, (std::vector<int>{9, 107, 3, 5}));

    // A failed setup writes nothing; finish still runs.
    calls.clear();
    // The stub now clears both marks as well as returning false.
    setupResult = RZ_FALSE;
    EXPECT_FALSE(RzpPTankInstance(nullptr, &tank, 7, 9));
    EXPECT_EQ(calls, (std::vector<int>{9, 5}));
}

}  // namespace

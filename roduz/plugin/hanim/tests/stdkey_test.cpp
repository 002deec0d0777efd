// Keyframe schemes 1 and 2: the 16-bit float, interpolation of rotations and
// translations, blending, adding and subtracting, and clips streamed in both
// forms (previous-keyframe offsets, refusals, reading and playing).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rzphanim.h"
#include "rztestsupport.h"
#include "stdkey.h"

namespace {

// Sine and cosine of 45 degrees. A quaternion holds half the angle, so {0, 0, kS45, kS45} turns by
// 90 degrees about z.
const RzReal kS45 = 0.70710678f;

// Fixture for both keyframe schemes. Tests store their clip and interpolator in the members, so
// that a failed ASSERT, which returns at once, still leaves them to TearDown.
class SchemeTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
    }
    // The packed scheme has to be registered separately from attaching the plugin, and only once
    // the base SetUp has brought the engine up.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(RzpHAnimRegisterPackedKeyScheme());
    }
    void TearDown() override {
        // The interpolator refers to the clip it plays, so it goes first. Both pointers are still
        // null in tests that create neither.
        RztAnimInterpDelete(interp);
        RztAnimClipDelete(clip);
        EngineTest::TearDown();
    }
    RztAnimClip *clip = nullptr;
    RztAnimInterp *interp = nullptr;
};

RzpHAnimPlainKey PlainKey(RzReal time, RztQuat q, RzV3d t) {
    // Zero-initialised, so the previous-keyframe link is null.
    RzpHAnimPlainKey k{};
    k.time = time;
    k.q = q;
    k.t = t;
    return k;
}

// Compares component by component. A quaternion and its negative describe the same rotation but
// fail here, which lets the tests notice sign changes; a tolerance of 0 asks for exact equality.
void ExpectQuatNear(const RztQuat &q, const RztQuat &e, RzReal tolerance) {
    EXPECT_NEAR(q.x, e.x, tolerance);
    EXPECT_NEAR(q.y, e.y, tolerance);
    EXPECT_NEAR(q.z, e.z, tolerance);
    EXPECT_NEAR(q.w, e.w, tolerance);
}

// The codes hold a sign bit, four exponent bits and eleven mantissa bits, with 1.0 at exponent 15.
// Magnitudes of 2 and more saturate at 0x7FFF plus sign. There is no code for exactly 2^-15, since
// its pattern of all zeros stands for zero, so it is flushed along with smaller values.
TEST(Float16Test, EncodesByTheTable) {
    struct Case {
        RzReal value;
        RzUInt16 code;
    };
    const Case cases[] = {
        {1.0f, 0x7800},
        {0.5f, 0x7000},
        {-1.0f, 0xF800},
        {2.0f, 0x7FFF},
        {3.0f, 0x7FFF},
        {std::numeric_limits<RzReal>::infinity(), 0x7FFF},
        {-2.0f, 0xFFFF},
        {-0.0f, 0x8000},
        {std::ldexp(1.0f, -15), 0x0000},
        {1e-6f, 0x0000},
        {1.9998f, 0x7FFF},                       // rounds up into the saturation
        {1.0f + 3.0f / 4096.0f, 0x7802},         // one and a half units round to two
        {std::ldexp(1.0f, -14), 0x0800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RzpHAnimPackFloat16(c.value), c.code);
    }
}

// Decoding gives (1 + m / 2048) * 2^(e - 15): 0x7FFF has m = 2047 and e = 15, hence 1.99951171875.
// The two zero codes are exceptions and keep their sign.
TEST(Float16Test, DecodesAndEveryCodeRoundTrips) {
    EXPECT_EQ(RzpHAnimUnpackFloat16(0x7FFF), 1.99951171875f);
    EXPECT_EQ(RzpHAnimUnpackFloat16(0x0001), std::ldexp(1.0f + 1.0f / 2048.0f, -15));
    EXPECT_EQ(RzpHAnimUnpackFloat16(0x7800), 1.0f);
    EXPECT_TRUE(std::signbit(RzpHAnimUnpackFloat16(0x8000)));
    EXPECT_EQ(RzpHAnimUnpackFloat16(0x8000), 0.0f);
    // The counter is wider than 16 bits, as a 16-bit one would wrap after 0xFFFF and never end the
    // loop.
    for (RzUInt32 v = 0; v <= 0xFFFF; ++v) {
        RzUInt16 code = static_cast<RzUInt16>(v);
        // ASSERT stops at the first code that fails instead of reporting thousands.
        ASSERT_EQ(RzpHAnimPackFloat16(RzpHAnimUnpackFloat16(code)), code) << std::hex << v;
    }
}

// Time 1 between keyframes at 0 and 2 is halfway, so the 90 degree turn becomes 45 and the
// translation {2, 4, 6} is halved.
TEST_F(SchemeTest, PlainInterpolationTurnsHalfwayAndMixesTranslations) {
    RzpHAnimPlainKey a = PlainKey(0.0f, {0, 0, 0, 1}, {0, 0, 0});
    RzpHAnimPlainKey b = PlainKey(2.0f, {0, 0, kS45, kS45}, {2, 4, 6});  // 90 degrees about z
    RzpHAnimInterpFrame f{};
    RzpHAnimPlainKeyInterpolate(&f, &a, &b, 1.0f, nullptr);
    // Half of 45 degrees is 22.5, or 0.39269908 radians.
    ExpectQuatNear(f.q, {0, 0, std::sin(0.39269908f), std::cos(0.39269908f)}, 1e-6f);  // 45 degrees
    EXPECT_FLOAT_EQ(f.t.x, 1.0f);
    EXPECT_FLOAT_EQ(f.t.y, 2.0f);
    EXPECT_FLOAT_EQ(f.t.z, 3.0f);
    RzAffineMatrix m;
    RzpHAnimPlainKeyToMatrix(&m, &f);
    EXPECT_NEAR(m.right.x, kS45, 1e-6f);
    EXPECT_NEAR(m.right.y, kS45, 1e-6f);  // +x turns towards +y
    EXPECT_NEAR(m.up.x, -kS45, 1e-6f);
    EXPECT_EQ(m.pos.y, 2.0f);
    EXPECT_EQ(m.flags, RZ_MATRIX_TYPE_ORTHONORMAL);
}

// The two quaternions have a dot product of -1 but mean the same rotation. Interpolating them as
// stored would take the long way round, so the second one is negated, in the keyframe itself, and
// callers must pass keyframes that may be changed.
TEST_F(SchemeTest, OppositeQuaternionIsFlippedInTheKeyframe) {
    RzpHAnimPlainKey a = PlainKey(0.0f, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0});
    RzpHAnimPlainKey b = PlainKey(1.0f, {-0.5f, -0.5f, -0.5f, -0.5f}, {0, 0, 0});
    RzpHAnimInterpFrame f{};
    RzpHAnimPlainKeyInterpolate(&f, &a, &b, 0.3f, nullptr);
    ExpectQuatNear(b.q, a.q, 0.0f);  // the stored quaternion now points the same way
    // After the flip both ends are equal, so time 0.3 gives the same rotation as any other.
    ExpectQuatNear(f.q, a.q, 1e-6f);
}

TEST_F(SchemeTest, NearlyEqualRotationsMixLinearlyFromDotPoint999) {
    // d = 0.999 exactly takes the linear weights: halfway, the mix is
    // slightly shorter than 1; just below, the spherical weights keep it unit.
    for (RzReal d : {0.999f, 0.998f}) {
        SCOPED_TRACE(d);
        RztQuat qa = {0, 0, 0, 1};
        // Against the identity rotation the dot product is simply w, so setting w to d places the
        // pair exactly on the chosen side of the limit.
        RztQuat qb = {0, 0, std::sqrt(1.0f - d * d), d};
        RzpHAnimPlainKey a = PlainKey(0.0f, qa, {0, 0, 0});
        RzpHAnimPlainKey b = PlainKey(1.0f, qb, {0, 0, 0});
        RzpHAnimInterpFrame f{};
        RzpHAnimPlainKeyInterpolate(&f, &a, &b, 0.5f, nullptr);
        RzReal length = std::sqrt(RztQuatDot(&f.q, &f.q));
        // Comparing floats for equality works here because d comes from the same literal.
        if (d == 0.999f) {
            EXPECT_FLOAT_EQ(f.q.w, 0.5f * (qa.w + qb.w));
            EXPECT_FLOAT_EQ(f.q.z, 0.5f * qb.z);
            // Halfway between unit quaternions the linear mix has length sqrt((1 + d) / 2), about
            // 0.99975 for d = 0.999.
            EXPECT_LT(length, 0.9999f);
        } else {
            EXPECT_NEAR(length, 1.0f, 1e-5f);
        }
    }
}

// Packed keyframes are decoded before mixing, and the translation is then scaled and offset by the
// clip's custom data.
TEST_F(SchemeTest, PackedInterpolationDecodesAndScalesTranslations) {
    RzpHAnimPackedKey a{}, b{};
    a.time = 0.0f;
    b.time = 1.0f;
    const RztQuat qa = {0, 0, 0, 1}, qb = {0, 0, -kS45, -kS45};  // B on the far hemisphere
    const RzReal qav[4] = {qa.x, qa.y, qa.z, qa.w}, qbv[4] = {qb.x, qb.y, qb.z, qb.w};
    for (int i = 0; i < 4; ++i) {
        a.q[i] = RzpHAnimPackFloat16(qav[i]);
        b.q[i] = RzpHAnimPackFloat16(qbv[i]);
    }
    a.t[0] = RzpHAnimPackFloat16(0.5f);
    b.t[0] = RzpHAnimPackFloat16(1.0f);
    RzpHAnimPackedCustom custom = {{10, 20, 30}, {4, 1, 1}};
    RzpHAnimInterpFrame f{};
    RzpHAnimPackedKeyInterpolate(&f, &a, &b, 0.5f, &custom);
    // Halfway between 0.5 and 1.0 is 0.75, and 0.75 * 4 + 10 gives 13. The y components are 0 in
    // both keyframes, so just the offset of 20 remains.
    EXPECT_FLOAT_EQ(f.t.x, 0.75f * 4 + 10);
    EXPECT_FLOAT_EQ(f.t.y, 20.0f);
    // The wider tolerance allows for the eleven mantissa bits of the stored components.
    ExpectQuatNear(f.q, {0, 0, std::sin(0.39269908f), std::cos(0.39269908f)}, 1e-3f);
    EXPECT_EQ(b.q[3], RzpHAnimPackFloat16(-kS45));  // only the decoded copy was negated
}

// Covers the operations that combine frames or keyframes: blending two frames, adding them, and
// subtracting a reference keyframe in both schemes.
TEST_F(SchemeTest, BlendAddAndSubtract) {
    RzpHAnimInterpFrame f1{}, f2{}, out{};
    f1.q = {0, 0, 0, 1};
    f1.t = {0, 0, 0};
    f2.q = {0, 0, -kS45, -kS45};
    f2.t = {4, 0, 0};
    RzpHAnimKeyBlend(&out, &f1, &f2, 0.25f);
    // A quarter of the way from 0 to 4.
    EXPECT_FLOAT_EQ(out.t.x, 1.0f);
    // A quarter of 90 degrees is 22.5, so the half angle is 11.25 degrees or 0.19634954 radians.
    ExpectQuatNear(out.q, {0, 0, std::sin(0.19634954f), std::cos(0.19634954f)}, 1e-6f);
    EXPECT_GT(f2.q.w, 0.0f);  // negated in place

    // 90 ⊗ 90 degrees about z is a half turn.
    RzpHAnimInterpFrame quarter{};
    quarter.q = {0, 0, kS45, kS45};
    quarter.t = {1, 2, 3};
    RzpHAnimKeyAdd(&out, &quarter, &quarter);
    ExpectQuatNear(out.q, {0, 0, 1, 0}, 1e-6f);
    EXPECT_FLOAT_EQ(out.t.z, 6.0f);

    // Subtracting a reference and adding it back restores the keyframe.
    RzpHAnimPlainKey key = PlainKey(0.0f, {0.1f, 0.7f, 0.1f, 0.7f}, {5, 6, 7});
    const RzpHAnimPlainKey original = key;
    RzpHAnimPlainKey reference = PlainKey(0.0f, {0, 0, kS45, kS45}, {1, 1, 1});
    RzpHAnimPlainKeySubtract(&key, &reference);
    // Subtraction works on keyframes but addition on interpolated frames, so the values are copied
    // across.
    RzpHAnimInterpFrame relative{}, ref{};
    relative.q = key.q;
    relative.t = key.t;
    ref.q = reference.q;
    ref.t = reference.t;
    // The reference goes first: quaternion products depend on the order, and swapping the
    // arguments would not restore this rotation.
    RzpHAnimKeyAdd(&out, &ref, &relative);
    ExpectQuatNear(out.q, original.q, 1e-6f);
    EXPECT_FLOAT_EQ(out.t.x, 5.0f);

    // A zero reference rotation cannot be inverted: the rotation stays.
    RzpHAnimPlainKey zero = PlainKey(0.0f, {0, 0, 0, 0}, {0, 0, 0});
    // The earlier subtraction overwrote the keyframe, so it is set back before the next one.
    key = original;
    RzpHAnimPlainKeySubtract(&key, &zero);
    ExpectQuatNear(key.q, original.q, 0.0f);

    // Packed: the same on decoded values, stored encoded.
    RzpHAnimPackedKey pk{}, pr{};
    const RzReal kq[4] = {0, 0, kS45, kS45};
    // Equal rotations leave the identity after subtraction, so w comes out near 1 and z near 0.
    for (int i = 0; i < 4; ++i) pk.q[i] = pr.q[i] = RzpHAnimPackFloat16(kq[i]);
    pk.t[0] = RzpHAnimPackFloat16(1.5f);
    pr.t[0] = RzpHAnimPackFloat16(0.5f);
    RzpHAnimPackedKeySubtract(&pk, &pr);
    EXPECT_NEAR(RzpHAnimUnpackFloat16(pk.q[3]), 1.0f, 1e-3f);
    EXPECT_NEAR(RzpHAnimUnpackFloat16(pk.q[2]), 0.0f, 1e-3f);
    // 1.5 - 0.5 is exactly 1.0, and all three values have exact codes, so no tolerance is needed.
    EXPECT_EQ(pk.t[0], 0x7800);
}

// Little-endian bytes built field by field.
struct Bytes {
    // Adding the fields one at a time keeps structure padding and host byte order out of the
    // expected streams.
    std::vector<RzUInt8> data;
    Bytes &U32(RzUInt32 v) {
        RzUInt8 b[4];
        RzStoreLE32(b, v);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
    Bytes &U16(RzUInt16 v) {
        RzUInt8 b[2];
        RzStoreLE16(b, v);
        data.insert(data.end(), b, b + 2);
        return *this;
    }
    Bytes &Real(RzReal v) {
        RzUInt8 b[4];
        RzStoreLEReal(b, v);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
};

// Returns a clip the caller must delete, or null if the stream cannot be opened or the clip is
// refused.
RztAnimClip *ReadClip(const std::vector<RzUInt8> &bytes) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (!stream) return nullptr;
    RztAnimClip *clip = RztAnimClipReadStream(stream);
    RzByteStreamClose(stream, nullptr);
    return clip;
}

// Writes a clip to memory and returns a copy of the bytes.
std::vector<RzUInt8> WriteClip(const RztAnimClip *clip) {
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    EXPECT_NE(stream, nullptr);
    EXPECT_NE(RztAnimClipWriteStream(clip, stream), nullptr);
    RzMemoryStreamResult result = {nullptr, 0};
    RzByteStreamClose(stream, &result);
    std::vector<RzUInt8> bytes(static_cast<RzUInt8 *>(result.buffer),
                               static_cast<RzUInt8 *>(result.buffer) + result.length);
    // The block handed over at closing belongs to the caller and is released once copied.
    RzEngineFree(result.buffer);
    // The size the clip announces must match what was actually written.
    EXPECT_EQ(static_cast<RzInt32>(bytes.size()), RztAnimClipStreamSize(clip));
    return bytes;
}

// A scheme-1 clip of two nodes: node 0 moves x from 0 to 1 to 3 (times 0,
// 1, 2), node 1 stands at y = 5. Keyframe order: firsts, seconds, then the
// third of node 0.
Bytes PlainTwoNodeBody(RzUInt32 forwardLinkOf4 = 0) {
    // The parameter replaces the link of keyframe 4 to build broken clips; 0 keeps the normal link
    // to keyframe 2.
    Bytes b;
    // A 20-byte header: version, scheme id, keyframe count, flags and duration.
    b.U32(RZT_ANIM_CLIP_VERSION).U32(RZP_HANIM_PLAIN_SCHEME_ID).U32(5).U32(0).Real(2.0f);
    struct K {
        RzReal time, x, y;
        RzUInt32 prev;
    };
    // The last column is the index of the node's previous keyframe. Keyframes 0 and 1 open their
    // nodes and name themselves.
    const K keys[5] = {{0, 0, 0, 0}, {0, 0, 5, 1}, {1, 1, 0, 0}, {2, 0, 5, 1}, {2, 3, 0, 2}};
    for (int i = 0; i < 5; ++i) {
        b.Real(keys[i].time).Real(0).Real(0).Real(0).Real(1).Real(keys[i].x).Real(keys[i].y).Real(0);
        // Eight reals and this offset make 36 bytes per keyframe, and links are stored as index *
        // 36, so a link to keyframe 2 is written as 72.
        b.U32((i == 4 && forwardLinkOf4 ? forwardLinkOf4 : keys[i].prev) * 36);
    }
    return b;
}

// Reads a clip built by hand, checks that offsets became pointers, plays it and writes it back.
TEST_F(SchemeTest, PlainClipFromBytesReadsAndPlays) {
    clip = ReadClip(PlainTwoNodeBody().data);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->scheme->schemeId, RZP_HANIM_PLAIN_SCHEME_ID);
    RzpHAnimPlainKey *keys = static_cast<RzpHAnimPlainKey *>(clip->frames);
    EXPECT_EQ(keys[0].prevFrame, nullptr);  // first keyframes' offsets name themselves
    EXPECT_EQ(keys[1].prevFrame, nullptr);
    EXPECT_EQ(keys[2].prevFrame, &keys[0]);
    EXPECT_EQ(keys[3].prevFrame, &keys[1]);
    EXPECT_EQ(keys[4].prevFrame, &keys[2]);

    interp = RztAnimInterpCreate(2, sizeof(RzpHAnimInterpFrame));
    ASSERT_TRUE(RztAnimInterpSetClip(interp, clip));
    RztAnimInterpAddTime(interp, 1.5f);
    const RzpHAnimInterpFrame *n0 = static_cast<RzpHAnimInterpFrame *>(RztAnimInterpGetFrame(interp, 0));
    const RzpHAnimInterpFrame *n1 = static_cast<RzpHAnimInterpFrame *>(RztAnimInterpGetFrame(interp, 1));
    // At time 1.5 node 0 is halfway between keyframe 2 (x = 1, time 1) and keyframe 4 (x = 3, time
    // 2).
    EXPECT_FLOAT_EQ(n0->t.x, 2.0f);
    EXPECT_FLOAT_EQ(n1->t.y, 5.0f);
    EXPECT_EQ(n0->keyB, &keys[4]);

    // Written back, the clip gives the same bytes.
    EXPECT_EQ(WriteClip(clip), PlainTwoNodeBody().data);
}

// In this scheme a keyframe takes 22 bytes in the stream, while links count in units of 24. An
// offset is therefore no stream position and must be divided by 24 to get the index.
TEST_F(SchemeTest, PackedClipFromBytesReadsAndPlaysWithOffsetsOf24) {
    Bytes b;
    b.U32(RZT_ANIM_CLIP_VERSION).U32(2).U32(3).U32(7).Real(1.0f);  // scheme id 2 is the packed scheme
    const RzReal times[3] = {0, 1, 1};
    const RzReal xs[3] = {0, 0.5f, 0};
    const RzUInt32 prev[3] = {0, 0, 1};  // one node: first, second and third keyframe
    for (int i = 0; i < 3; ++i) {
        // Time, four rotation codes with 0x7800 as w = 1, and three translation codes: 4 + 8 + 6
        // bytes before the link.
        b.Real(times[i]).U16(0).U16(0).U16(0).U16(0x7800).U16(RzpHAnimPackFloat16(xs[i])).U16(0).U16(0);
        b.U32(prev[i] * 24);
    }
    // The custom data follows the last keyframe.
    b.Real(1).Real(2).Real(3).Real(2).Real(1).Real(1);  // offset, scale
    clip = ReadClip(b.data);
    ASSERT_NE(clip, nullptr);
    // Finding the packed callback shows that the scheme was looked up by the id in the stream.
    EXPECT_EQ(clip->scheme->interpolateCallback, RzpHAnimPackedKeyInterpolate);
    EXPECT_EQ(clip->flags, 7u);
    RzpHAnimPackedKey *keys = static_cast<RzpHAnimPackedKey *>(clip->frames);
    EXPECT_EQ(keys[1].prevFrame, &keys[0]);
    EXPECT_EQ(keys[2].prevFrame, &keys[1]);
    const RzpHAnimPackedCustom *c = static_cast<RzpHAnimPackedCustom *>(clip->customData);
    EXPECT_EQ(c->scale.x, 2.0f);

    interp = RztAnimInterpCreate(1, sizeof(RzpHAnimInterpFrame));
    ASSERT_TRUE(RztAnimInterpSetClip(interp, clip));
    RztAnimInterpAddTime(interp, 0.5f);
    const RzpHAnimInterpFrame *f = static_cast<RzpHAnimInterpFrame *>(RztAnimInterpGetFrame(interp, 0));
    // Halfway between 0 and 0.5 is 0.25, and scale 2 and offset 1 turn it into 1.5.
    EXPECT_FLOAT_EQ(f->t.x, 0.25f * 2 + 1);
    EXPECT_FLOAT_EQ(f->t.y, 2.0f);
    EXPECT_FLOAT_EQ(f->q.w, 1.0f);

    std::vector<RzUInt8> written = WriteClip(clip);
    EXPECT_EQ(written, b.data);
    // Offsets are keyframe index × 24 (bytes 18-21 of each 22-byte keyframe).
    EXPECT_EQ(RzLoadLE32(&written[20 + 2 * 22 + 18]), 1u * 24);
}

// Starts from a clip built in memory instead of bytes, with keyframes 0 and 1 left unlinked.
TEST_F(SchemeTest, WrittenOffsetsAreIndexTimes36) {
    clip = RztAnimClipCreate(RZP_HANIM_PLAIN_SCHEME_ID, 4, 1.0f, 0);
    ASSERT_NE(clip, nullptr);
    RzpHAnimPlainKey *keys = static_cast<RzpHAnimPlainKey *>(clip->frames);
    keys[2].prevFrame = &keys[0];
    keys[3].prevFrame = &keys[1];
    std::vector<RzUInt8> bytes = WriteClip(clip);
    const RzUInt32 expected[4] = {0 * 36, 1 * 36, 0 * 36, 1 * 36};  // first keyframes name themselves
    // The link follows the eight reals of a keyframe, at byte 32 of its 36.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RzLoadLE32(&bytes[20 + 36 * i + 32]), expected[i]) << i;
}

// A refused clip must give null, set an error and leave no clip memory behind, whether the fault
// is in a link or in the length.
TEST_F(SchemeTest, BrokenClipBodiesAreRefused) {
    Bytes truncated = PlainTwoNodeBody();
    // Drops exactly the link of the last keyframe.
    truncated.data.resize(truncated.data.size() - 4);
    Bytes packedTruncated;  // keyframes complete, custom data cut
    packedTruncated.U32(RZT_ANIM_CLIP_VERSION).U32(RZP_HANIM_PACKED_SCHEME_ID).U32(2).U32(0).Real(1.0f);
    for (int i = 0; i < 2; ++i) packedTruncated.Real(static_cast<RzReal>(i)).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U32(0);
    // Two of the six reals of offset and scale are present.
    packedTruncated.Real(0).Real(0);
    struct Case {
        const char *what;
        std::vector<RzUInt8> bytes;
    };
    // A keyframe may name itself just as the first of its node, so keyframe 4 may not, and index 9
    // lies beyond the five keyframes.
    const Case cases[] = {
        {"keyframe 4 names itself after linked keyframes", PlainTwoNodeBody(4).data},
        {"keyframe 4 names a later keyframe", PlainTwoNodeBody(9).data},
        {"last keyframe cut short", truncated.data},
        {"packed custom data cut short", packedTruncated.data},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadClip(c.bytes), nullptr);
        // Taking the error also keeps it from being mistaken for the next case's error.
        EXPECT_NE(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NONE));
        EXPECT_EQ(rztest::Allocator().liveByHint.count(RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT_ANIM_CHUNK_CLIP)), 0u);
    }
}

}  // namespace

// Processor features, the x87 routines and the x87 control word.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstring>

#include "cpuext.h"

namespace {

// Restores the caller's control word whatever a test did to it.
class X87Test : public ::testing::Test {
protected:
    void SetUp() override { saved = RzFpuControlWord(); }
    void TearDown() override { RzFpuSetControlWord(saved); }
    RzUInt32 saved = 0;
};

RzAffineMatrix Matrix(float seed) {
    RzAffineMatrix m;
    m.right = {0.3f * seed, -1.7f, 2.25f};
    m.up = {1.1f, 0.9f * seed, -0.35f};
    m.at = {-2.5f, 0.125f, 1.3f * seed};
    m.pos = {10.5f, -3.25f, 0.75f * seed};
    m.flags = 0x1234;
    m.pad1 = 0xAAAA;
    m.pad2 = 0xBBBB;
    m.pad3 = 0xCCCC;
    return m;
}

bool SameBits(const RzV3d &a, const RzV3d &b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(CpuFeatures, AnswerForThisProcessor) {
#if defined(__x86_64__)
    // Every x86-64 processor has MMX, SSE and SSE2.
    EXPECT_EQ(RzCpuHasMmx(), 1);
    EXPECT_EQ(RzCpuHasSse(), 1);
    EXPECT_EQ(RzCpuHasSse2(), 1);
#endif
    if (RzCpuHasSse2()) {
        EXPECT_EQ(RzCpuHasSse(), 1);
    }
    // 3DNow! is bit 31 of EDX in extended leaf 0x80000001, asked here of the
    // processor directly (the compiler's helper refuses a leaf the processor
    // lacks); no Intel processor and no AMD one since 2010 has it.
    unsigned a = 0, b = 0, c = 0, d = 0;
    const RzBool expected = __get_cpuid(0x80000001u, &a, &b, &c, &d) ? (d >> 31) & 1 : 0;
    EXPECT_EQ(RzCpuHas3dNow(), expected);
}

TEST_F(X87Test, ControlWordSingleAndRestore) {
    // Rounding control (bits 10-11) survives the change.
    struct Case {
        RzUInt32 before;
        RzUInt32 single;
    };
    const Case cases[] = {{0x037F, 0x007F}, {0x027F, 0x007F}, {0x0F7F, 0x0C7F}, {0x0340, 0x007F}};
    for (const Case &c : cases) {
        RzFpuSetControlWord(c.before);
        RzFpuSetSinglePrecisionSaved();
        EXPECT_EQ(RzFpuControlWord() & 0xFFFu, c.single) << std::hex << c.before;
        RzFpuSetControlWord(c.before | 0x300);
        RzFpuSetSinglePrecision();
        EXPECT_EQ(RzFpuControlWord() & 0xFFFu, c.single) << std::hex << c.before;
        RzFpuRestore();
        EXPECT_EQ(RzFpuControlWord() & 0xFFFu, c.before) << std::hex << c.before;
    }
}

TEST_F(X87Test, TransformsMatchThePortableRoutinesInSinglePrecision) {
    RzFpuSetControlWord(0x037F);
    RzFpuSetSinglePrecision();
    const RzAffineMatrix m = Matrix(1.5f);
    const RzV3d in[3] = {{1.0f, 2.0f, 3.0f}, {-0.1f, 7.25f, 1e-3f}, {123.456f, -9.5f, 0.0f}};
    RzV3d x87[3], portable[3];
    RzX87TransformPoints(x87, in, 3, &m);
    RzV3dTransformPointsPortable(portable, in, 3, &m);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(SameBits(x87[i], portable[i])) << "point " << i;
    }
    RzX87TransformVectors(x87, in, 3, &m);
    RzV3dTransformVectorsPortable(portable, in, 3, &m);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(SameBits(x87[i], portable[i])) << "vector " << i;
    }
    // One vector, in place.
    RzV3d v = in[1];
    RzX87TransformPoint(&v, &v, &m);
    RzV3dTransformPointPortable(&portable[0], &in[1], &m);
    EXPECT_TRUE(SameBits(v, portable[0]));
}

TEST_F(X87Test, CountZeroWritesNothing) {
    const RzAffineMatrix m = Matrix(1.0f);
    const RzV3d in = {1, 2, 3};
    RzV3d out = {7, 8, 9};
    RzX87TransformPoints(&out, &in, 0, &m);
    RzX87TransformVectors(&out, &in, 0, &m);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 8);
    EXPECT_EQ(out.z, 9);
}

TEST_F(X87Test, MatrixProductKeepsFlagsAndFillWords) {
    RzFpuSetControlWord(0x037F);
    RzFpuSetSinglePrecision();
    const RzAffineMatrix a = Matrix(1.25f);
    const RzAffineMatrix b = Matrix(-0.5f);
    RzAffineMatrix x87 = Matrix(9.0f);
    x87.flags = 0x55;
    x87.pad1 = 1;
    x87.pad2 = 2;
    x87.pad3 = 3;
    RzAffineMatrix portable = x87;
    RzX87MatrixMultiply(&x87, &a, &b);
    RzAffineMatrixMultiplyPortable(&portable, &a, &b);
    EXPECT_TRUE(SameBits(x87.right, portable.right));
    EXPECT_TRUE(SameBits(x87.up, portable.up));
    EXPECT_TRUE(SameBits(x87.at, portable.at));
    EXPECT_TRUE(SameBits(x87.pos, portable.pos));
    EXPECT_EQ(x87.flags, 0x55u);
    EXPECT_EQ(x87.pad1, 1u);
    EXPECT_EQ(x87.pad2, 2u);
    EXPECT_EQ(x87.pad3, 3u);
    // The destination may be an operand.
    RzAffineMatrix inPlace = a;
    RzX87MatrixMultiply(&inPlace, &inPlace, &b);
    EXPECT_TRUE(SameBits(inPlace.pos, portable.pos));
}

}  // namespace

// Allocation pair, reciprocal square root table, quadratic and linear
// solvers, matrix inverse, the matrix product helper and the clamped
// conversion of floats to whole numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fwmath.h"
#include "plcore/bamatrix.h"

namespace {

TEST(MemAllocTest, AllocatesWritableBlocksAndIgnoresNullFree) {
    char *block = static_cast<char *>(MemAlloc(64));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    MemFree(block);
    MemFree(nullptr);
}

// A copy is its own block holding the whole text; null text and a refused
// allocation give null without a block left behind.
TEST(MemAllocTest, CopyTextCopiesWithItsEndOrGivesNull) {
    const long live = MemLiveBlocks;
    const char text[] = "tv_lines";
    char *copy = MemCopyText(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    MemFree(copy);
    EXPECT_EQ(MemCopyText(nullptr), nullptr);
    MemAllocGate = [](std::size_t) { return false; };
    EXPECT_EQ(MemCopyText(text), nullptr);
    MemAllocGate = nullptr;
    EXPECT_EQ(MemLiveBlocks, live);
}

TEST(SaturatedFloatCastTest, TruncatesInRangeAndClampsTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::int32_t asInt32;
        std::uint32_t asUInt32;
        std::uint8_t asUInt8;
        bool int32Clamped;
    } cases[] = {
        /* 0 */ {nan, 0, 0u, 0, true},
        /* 1 */ {inf, INT32_MAX, UINT32_MAX, 255, true},
        /* 2 */ {-inf, INT32_MIN, 0u, 0, true},
        /* 3 */ {1.0e24f, INT32_MAX, UINT32_MAX, 255, true},
        /* 4 */ {2147483648.0f, INT32_MAX, 2147483648u, 255, true},  // 2^31: first float past int32
        /* 5 */ {2147483520.0f, 2147483520, 2147483520u, 255, false}, // last float below 2^31
        /* 6 */ {-2147483648.0f, INT32_MIN, 0u, 0, false},
        /* 7 */ {-1.0e24f, INT32_MIN, 0u, 0, true},
        /* 8 */ {-7.9f, -7, 0u, 0, false},
        /* 9 */ {-0.5f, 0, 0u, 0, false},
        /* 10 */ {0.0f, 0, 0u, 0, false},
        /* 11 */ {255.9f, 255, 255u, 255, false},
        /* 12 */ {256.0f, 256, 256u, 255, false},
        /* 13 */ {4294967296.0f, INT32_MAX, UINT32_MAX, 255, true},  // 2^32
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto &c = cases[i];
        bool clamped = !c.int32Clamped;
        EXPECT_EQ(SaturatedFloatCast<std::int32_t>(c.value, &clamped), c.asInt32) << "case " << i;
        EXPECT_EQ(clamped, c.int32Clamped) << "case " << i;
        EXPECT_EQ(SaturatedFloatCast<std::uint32_t>(c.value), c.asUInt32) << "case " << i;
        EXPECT_EQ(SaturatedFloatCast<std::uint8_t>(c.value), c.asUInt8) << "case " << i;
    }
}

TEST(SaturatedFloatCastTest, SecondsToTicksTruncatesSixtiethsAndClamps) {
    const struct {
        float seconds;
        std::int32_t ticks;
        bool clamped;
    } cases[] = {
        {0.5f, 30, false}, {0.999f, 59, false}, {-0.5f, -30, false},
        {1.0e24f, INT32_MAX, true}, {std::numeric_limits<float>::quiet_NaN(), 0, true},
    };
    for (const auto &c : cases) {
        bool clamped = !c.clamped;
        EXPECT_EQ(SecondsToTicks(c.seconds, &clamped), c.ticks) << c.seconds;
        EXPECT_EQ(clamped, c.clamped) << c.seconds;
    }
}

struct QuadraticCase {
    float a, b, c;
    int count;
    float r1, r2;
};

TEST(SolveQuadraticTest, RootsInOrderOrVertex) {
    const QuadraticCase cases[] = {
        {1, -3, 2, 2, 1, 2},  // two roots
        {-1, 3, -2, 2, 1, 2}, // negative a: roots come out swapped, then put in order
        {1, 2, 1, 1, -1, -1}, // double root
        {1, 0, 1, 1, 0, 0},   // no real root: the vertex
        {0, 2, -4, 1, 2, 2},  // linear
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const QuadraticCase &q = cases[i];
        float r1 = 99, r2 = 99;
        EXPECT_EQ(SolveQuadratic(q.a, q.b, q.c, &r1, &r2), q.count) << "case " << i;
        EXPECT_FLOAT_EQ(r1, q.r1) << "case " << i;
        EXPECT_FLOAT_EQ(r2, q.r2) << "case " << i;
    }
}

TEST(RecipSqrtTest, TableEstimatesAreCloseAndExactAtPowersOfFour) {
    std::memset(RecipSqrtTable, 0, sizeof RecipSqrtTable);
    GameRandomState = 1;
    RandWrapperState = 99;
    SeedGameRandom();
    EXPECT_EQ(GameRandomState, 12345u);
    EXPECT_EQ(RandWrapperState, 1u);
    EXPECT_EQ(RecipSqrtTable[16], 0x800000u);

    // Exact at every power of four, whichever parity the halved exponent
    // has (entry 16 must carry into the exponent).
    const float powersOfFour[] = {1.0f / 64, 0.0625f, 0.25f, 1.0f, 4.0f, 16.0f, 64.0f, 256.0f};
    for (float x : powersOfFour) {
        EXPECT_EQ(RecipSqrtEstimate(x), 1.0f / std::sqrt(x)) << x;
    }
    // Every interval of the table over several exponents: the interval's
    // mean is within 1.6% of 1/√x; the interval from a power of four, whose
    // entry is exact at its start, within 3%.
    for (float x = 1.0f / 64; x < 64.0f; x *= 1.0137f) {
        const float exact = RecipSqrt(x);
        EXPECT_NEAR(RecipSqrtEstimate(x), exact, exact * 0.031f) << x;
    }
}

TEST(RecipSqrtTest, ExactReciprocalOfMagnitude) {
    EXPECT_EQ(RecipSqrt(0.0f), 0.0f);
    EXPECT_EQ(RecipSqrt(4.0f), 0.5f);
    EXPECT_EQ(RecipSqrt(-4.0f), 0.5f);
}

struct LinearCase {
    const char *what;
    int n;
    float m[20];
    bool solved;
    float x[4];
};

TEST(SolveLinearSystemTest, Cases) {
    const LinearCase cases[] = {
        {"2x2", 2, {2, 1, 5, 1, 3, 10}, true, {1, 3}},
        {"zero leading coefficient needs a row swap",
         3,
         {0, 1, 1, 5, 2, 0, 1, 5, 1, 1, 0, 3},
         true,
         {1, 2, 3}},
        {"scaled pivoting picks the small row", 2, {1e-6f, 1, 1, 1, 1, 2}, true, {1, 1}},
        {"4x4", 4, {1, 0, 0, 0, 1, 0, 2, 0, 0, 4, 0, 0, 3, 0, 9, 0, 0, 0, 4, 16}, true, {1, 2, 3, 4}},
        {"two equal rows", 2, {1, 2, 3, 1, 2, 3}, false, {}},
        {"row of zeros", 2, {0, 0, 0, 1, 2, 3}, false, {}},
        // Solvable, but the pivot order is fixed before elimination and the
        // second pivot becomes zero.
        {"pivot chosen before elimination", 3, {1, 1, 0, 2, 1, 1, 1, 3, 1, 0, 1, 2}, false, {}},
    };
    for (const LinearCase &c : cases) {
        float m[20];
        std::memcpy(m, c.m, sizeof m);
        float x[4] = {};
        EXPECT_EQ(SolveLinearSystemN(c.n, m, x), c.solved) << c.what;
        if (c.solved) {
            for (int i = 0; i < c.n; ++i) {
                EXPECT_NEAR(x[i], c.x[i], 1e-5f) << c.what << " x" << i;
            }
        }
    }
}

TEST(SolveLinearSystemTest, MoreThanFourUnknownsLeavesOutputAlone) {
    float m[30] = {1, 0, 0, 0, 0, 1};
    float x[5] = {7, 7, 7, 7, 7};
    EXPECT_FALSE(SolveLinearSystemN(5, m, x));
    for (float v : x) EXPECT_EQ(v, 7.0f);
}

// a × b for n × n row-major matrices.
void Multiply(int n, const float *a, const float *b, float *out) {
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            float s = 0;
            for (int k = 0; k < n; ++k) s += a[r * n + k] * b[k * n + c];
            out[r * n + c] = s;
        }
    }
}

TEST(InvertMatrixTest, DiagonalAndGeneral) {
    float diag[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    float inv[9];
    ASSERT_TRUE(InvertMatrixN(3, diag, inv));
    const float expected[9] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(inv[i], expected[i]) << i;

    // Zero on the diagonal and rows of different scale: pivoting needed.
    const float original[16] = {0, 2, 1, 0, 100, 0, 0, 300, 1, 1, 1, 1, 0, 0, 3, 1};
    float a[16], inverse[16], product[16];
    std::memcpy(a, original, sizeof a);
    ASSERT_TRUE(InvertMatrixN(4, a, inverse));
    Multiply(4, original, inverse, product);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product[r * 4 + c], r == c ? 1.0f : 0.0f, 1e-4f) << r << "," << c;
    }

    float one[1] = {4};
    float oneInverse[1];
    ASSERT_TRUE(InvertMatrixN(1, one, oneInverse));
    EXPECT_EQ(oneInverse[0], 0.25f);
}

TEST(InvertMatrixTest, Failures) {
    float out[16];
    float a[25] = {1, 0, 0, 1};
    EXPECT_FALSE(InvertMatrixN(0, a, out));
    EXPECT_FALSE(InvertMatrixN(5, a, out));
    float zeroRow[4] = {1, 2, 0, 0};
    EXPECT_FALSE(InvertMatrixN(2, zeroRow, out));
    float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    EXPECT_FALSE(InvertMatrixN(3, singular, out));
}

TEST(MatrixMultiplyIntoTest, OutputMayBeAnOperand) {
    RzAffineMatrix a = {{0, 1, 0}, 0, {-1, 0, 0}, 0, {0, 0, 2}, 0, {1, 2, 3}, 0};
    const RzAffineMatrix b = {{1, 0, 0}, 0, {0, 0, 1}, 0, {0, -1, 0}, 0, {5, 6, 7}, 0};
    RzAffineMatrix expected;
    MatrixMultiplyInto(&expected, &a, &b);
    // Row vectors: a's right (0,1,0) maps through b to b's up.
    EXPECT_EQ(expected.right.x, 0.0f);
    EXPECT_EQ(expected.right.z, 1.0f);
    EXPECT_EQ(expected.pos.x, 6.0f);
    MatrixMultiplyInto(&a, &a, &b);
    EXPECT_EQ(std::memcmp(&a.right, &expected.right, sizeof(RzV3d) * 1), 0);
    EXPECT_EQ(std::memcmp(&a.up, &expected.up, sizeof(RzV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.at, &expected.at, sizeof(RzV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.pos, &expected.pos, sizeof(RzV3d)), 0);
}

} // namespace

// The Windows C run-time's first draws after seed 1, on every platform.
TEST(RandWrapperTest, DrawsTheWindowsSequence) {
    SRandWrapper(1);
    const int want[] = {41, 18467, 6334, 26500, 19169};
    for (int w : want) EXPECT_EQ(RandWrapper(), w);
    SRandWrapper(1);
    EXPECT_EQ(RandWrapper(), 41);
}

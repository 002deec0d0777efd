#include "fwmath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plcore/bamatrix.h"

std::uint32_t GameRandomState = 12345;
std::uint32_t RecipSqrtTable[32];

namespace {

std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Magnitude key: the bit pattern without the sign orders finite floats by
// magnitude (an infinity above them, a NaN above that).
std::uint32_t MagnitudeKey(float f) { return FloatBits(f) & 0x7FFFFFFFu; }

const int kMaxSolveSize = 4;

// Pivot order of the elimination on the unreduced matrix: p[k] is the row
// used at position k. m has rows of `stride` floats; scale holds each row's
// reciprocal largest magnitude.
void ChoosePivotOrder(int n, const float *m, int stride, const float *scale, int *p) {
    for (int k = 0; k < n - 1; ++k) {
        for (int i = k + 1; i < n; ++i) {
            const float candidate = std::fabs(m[p[i] * stride + k]) * scale[p[i]];
            const float current = std::fabs(m[p[k] * stride + k]) * scale[p[k]];
            if (MagnitudeKey(candidate) > MagnitudeKey(current)) {
                const int t = p[k];
                p[k] = p[i];
                p[i] = t;
            }
        }
    }
}

// Largest magnitude among count floats.
float RowLargest(const float *row, int count) {
    float largest = 0.0f;
    for (int c = 0; c < count; ++c) {
        if (MagnitudeKey(row[c]) > MagnitudeKey(largest)) {
            largest = std::fabs(row[c]);
        }
    }
    return largest;
}

} // namespace

long MemLiveBlocks = 0;
bool (*MemAllocGate)(std::size_t size) = nullptr;

void *MemAlloc(std::size_t size) {
    if (MemAllocGate && !MemAllocGate(size)) {
        return nullptr;
    }
    void *block = std::malloc(size);
    if (block) {
        ++MemLiveBlocks;
    }
    return block;
}

char *MemCopyText(const char *text) {
    if (!text) {
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(MemAlloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

void MemFree(void *block) {
    if (block) {
        --MemLiveBlocks;
        std::free(block);
    }
}

std::uint32_t RandWrapperState = 1;

int RandWrapper() {
    RandWrapperState = RandWrapperState * 214013u + 2531011u;
    return static_cast<int>((RandWrapperState >> 16) & 0x7FFF);
}

void SRandWrapper(std::uint32_t seed) { RandWrapperState = seed; }

void SeedGameRandom() {
    GameRandomState = 12345;
    RandWrapperState = 1;
    BuildRecipSqrtTable();
}

float RecipSqrt(float x) {
    if (x == 0.0f) {
        return 0.0f;
    }
    return 1.0f / std::sqrt(std::fabs(x));
}

void BuildRecipSqrtTable() {
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::uint32_t first = 0x3F000000u | (i << 19);
        const float x0 = BitsFloat(first);
        if (x0 == 1.0f) {
            RecipSqrtTable[i] = 0x800000u;
            continue;
        }
        const float x1 = BitsFloat(first | 0x7FFFFu);
        const float mean = (RecipSqrt(x0) + RecipSqrt(x1)) * 0.5f;
        RecipSqrtTable[i] = FloatBits(mean) & 0x7FFFFFu;
    }
}

float RecipSqrtEstimate(float x) {
    const std::uint32_t bits = FloatBits(x);
    const std::uint32_t exponent = ((0xBE000000u - (bits & 0x7F800000u)) >> 1) & 0x7F800000u;
    // Added, not ORed: every entry but 16 has the exponent bits clear, so
    // the two agree, and entry 16 (0x800000) must raise the exponent by one
    // whatever its parity; ORed it would do nothing for half the exponents,
    // halving the estimate on [4, 4.25) and every such interval 16 times
    // further up or down.
    return BitsFloat(exponent + RecipSqrtTable[(bits >> 19) & 31u]);
}

void MatrixMultiplyInto(RzAffineMatrix *out, const RzAffineMatrix *a, const RzAffineMatrix *b) {
    RzAffineMatrixProduct(out, a, b);
}

int SolveQuadratic(float a, float b, float c, float *r1, float *r2) {
    if (a == 0.0f) {
        *r1 = *r2 = -c / b;
        return 1;
    }
    const float d = b * b - 4.0f * a * c;
    const float k = 1.0f / (2.0f * a);
    if (d > 0.0f) {
        const float root = std::sqrt(d);
        float lo = k * (-b - root);
        float hi = k * (root - b);
        if (hi < lo) {
            const float t = lo;
            lo = hi;
            hi = t;
        }
        *r1 = lo;
        *r2 = hi;
        return 2;
    }
    *r1 = *r2 = -b * k;
    return 1;
}

bool SolveLinearSystemN(int n, float *m, float *x) {
    if (n > kMaxSolveSize) {
        return false;
    }
    const int stride = n + 1;
    float scale[kMaxSolveSize] = {};
    int p[kMaxSolveSize] = {};
    for (int i = 0; i < n; ++i) {
        p[i] = i;
        // A row of zeros gets an infinite scale and fails at its zero pivot.
        scale[i] = 1.0f / RowLargest(m + i * stride, stride);
    }
    ChoosePivotOrder(n, m, stride, scale, p);

    for (int k = 0; k < n - 1; ++k) {
        const float *pivotRow = m + p[k] * stride;
        if (pivotRow[k] == 0.0f) {
            return false;
        }
        for (int i = k + 1; i < n; ++i) {
            float *row = m + p[i] * stride;
            const float f = row[k] / pivotRow[k];
            for (int c = k + 1; c <= n; ++c) {
                row[c] -= f * pivotRow[c];
            }
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        const float *row = m + p[i] * stride;
        if (row[i] == 0.0f) {
            return false;
        }
        float sum = row[n];
        for (int j = i + 1; j < n; ++j) {
            sum -= row[j] * x[j];
        }
        x[i] = sum / row[i];
    }
    return true;
}

bool InvertMatrixN(int n, float *a, float *out) {
    if (n < 1 || n > kMaxSolveSize) {
        return false;
    }
    // Right-hand sides: the identity's columns, eliminated alongside a. The
    // solution is written to out only at the end, because its rows come in
    // the natural order while the right-hand sides are in pivot order.
    float rhs[kMaxSolveSize * kMaxSolveSize];
    float scale[kMaxSolveSize] = {};
    int p[kMaxSolveSize] = {};
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < n; ++c) {
            rhs[i * n + c] = i == c ? 1.0f : 0.0f;
        }
        p[i] = i;
        const float largest = RowLargest(a + i * n, n);
        if (largest == 0.0f) {
            return false;
        }
        scale[i] = 1.0f / largest;
    }
    ChoosePivotOrder(n, a, n, scale, p);

    for (int k = 0; k < n - 1; ++k) {
        const float *pivotRow = a + p[k] * n;
        const float *pivotRhs = rhs + p[k] * n;
        if (pivotRow[k] == 0.0f) {
            return false;
        }
        for (int i = k + 1; i < n; ++i) {
            float *row = a + p[i] * n;
            float *rowRhs = rhs + p[i] * n;
            const float f = row[k] / pivotRow[k];
            for (int c = k + 1; c < n; ++c) {
                row[c] -= f * pivotRow[c];
            }
            for (int c = 0; c < n; ++c) {
                rowRhs[c] -= f * pivotRhs[c];
            }
        }
    }
    float result[kMaxSolveSize * kMaxSolveSize];
    for (int i = n - 1; i >= 0; --i) {
        const float *row = a + p[i] * n;
        if (row[i] == 0.0f) {
            return false;
        }
        for (int c = 0; c < n; ++c) {
            float sum = rhs[p[i] * n + c];
            for (int j = i + 1; j < n; ++j) {
                sum -= row[j] * result[j * n + c];
            }
            result[i * n + c] = sum / row[i];
        }
    }
    std::memcpy(out, result, sizeof(float) * static_cast<std::size_t>(n * n));
    return true;
}

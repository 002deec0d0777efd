// The game's allocation pair, the mantissa table behind its fast reciprocal
// square roots, the game random generator's seed, the small solvers of the
// simplex physics (quadratic, linear systems up to 4 × 4, inverses), and the
// safe conversion of floats read from level data to whole numbers.
// Portable: no platform headers.
#ifndef FWMATH_H
#define FWMATH_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

struct RzAffineMatrix;

// ---------------------------------------------------------------------------
// Allocation: a thin pair over the C heap (no header, no tracking). Every
// game and framework object is allocated through it.

// A block of at least size bytes aligned as malloc aligns, or null.
void *MemAlloc(std::size_t size);
// Frees a block of MemAlloc; null is ignored.
void MemFree(void *block);
// A MemAlloc copy of the text with its terminating NUL, freed with MemFree;
// null for null text or when memory runs out.
char *MemCopyText(const char *text);
// Blocks handed out by MemAlloc and not yet given to MemFree.
extern long MemLiveBlocks;
// Test seam for out-of-memory sweeps: when set, MemAlloc asks it before every
// allocation and answers null when it returns false. Null in the program.
extern bool (*MemAllocGate)(std::size_t size);

// ---------------------------------------------------------------------------
// Random generator state shared by the whole game (stepped as
// x := (x × 3877 + 29573) mod 139968 by the generator's users). 12345 at
// program start.
extern std::uint32_t GameRandomState;

// Game start: sets the generator state to 12345 and the run-time
// generator's (below) to 1, then builds the reciprocal square root table.
// A program that starts the game more than once (the running-game checks)
// draws the same numbers in each start.
void SeedGameRandom();

// ---------------------------------------------------------------------------
// The C run-time generator, the same on every platform: the code that was
// tuned against the Windows `rand` calls these, so the host and Windows
// builds draw the same numbers. x := x × 214013 + 2531011 (mod 2^32), each
// call returning (x >> 16) & 0x7FFF, 0 to RAND_WRAPPER_MAX. x is 1 at
// program start.
#define RAND_WRAPPER_MAX 32767
extern std::uint32_t RandWrapperState;
int RandWrapper();
void SRandWrapper(std::uint32_t seed);

// ---------------------------------------------------------------------------
// Reciprocal square root table: 32 float mantissas (bits 0-22). Entry i
// covers the floats with bits 0x3F000000 | (i << 19) up to that | 0x7FFFF,
// that is 16 intervals of [0.5, 1) then 16 of [1, 2); it holds the mantissa
// of the mean of 1/√x at both ends of its interval. Entry 16 (the interval
// starting at 1.0) holds 0x800000, which lifts the exponent so the estimate
// of 1/√1 is exactly 1. All zero until BuildRecipSqrtTable runs.
extern std::uint32_t RecipSqrtTable[32];

// Fills RecipSqrtTable (SeedGameRandom does it at game start).
void BuildRecipSqrtTable();

// 0 for x == 0, else 1 / √|x| (exact float arithmetic).
float RecipSqrt(float x);

// Table estimate of 1/√x for a positive normal float x, without a Newton
// step: the halved, negated exponent plus a table entry indexed by five
// bits (the low exponent bit and the mantissa's leading four). Within about 3% of
// 1/√x and exact for powers of four. Needs the built table.
float RecipSqrtEstimate(float x);

// ---------------------------------------------------------------------------
// Solvers

// out := a × b (RzAffineMatrixProduct). out may be a or b.
void MatrixMultiplyInto(RzAffineMatrix *out, const RzAffineMatrix *a, const RzAffineMatrix *b);

// Roots of a·x² + b·x + c = 0 in single precision, r1 <= r2.
// a == 0: r1 = r2 = −c / b (not finite when b == 0), answer 1.
// Discriminant > 0: two roots, answer 2. Otherwise r1 = r2 = −b / 2a, the
// parabola's vertex (no real root when the discriminant is negative), 1.
int SolveQuadratic(float a, float b, float c, float *r1, float *r2);

// Solves the n × (n + 1) row-major augmented system m (n <= 4) into x[n] by
// Gaussian elimination with scaled pivoting; the whole pivot order is chosen
// on the unreduced matrix before elimination, so a pivot that becomes zero
// during elimination fails even when another order would have solved it.
// m is overwritten. False (x untouched) for n > 4; false on a zero pivot
// (x may then be partly written).
bool SolveLinearSystemN(int n, float *m, float *x);

// out (n × n, row-major) := inverse of a (n × n, row-major), n from 1 to 4,
// by the same elimination with the identity's columns as right-hand sides.
// a is overwritten. False for n outside 1..4, a row of zeros or a zero pivot
// (out is then unspecified).
bool InvertMatrixN(int n, float *a, float *out);

// ---------------------------------------------------------------------------
// Floats from level data as whole numbers

// value truncated toward zero into the integer type Int, as static_cast does
// for every value Int can hold. A plain cast of NaN or of a value outside
// Int's range is undefined behaviour, and level data can hold either; here
// NaN gives 0 and a value beyond either end gives that end (a wait of 1e30 s
// waits as long as the type can count, a negative count of an unsigned type
// is 0). When clamped is not null it is set to whether the value was NaN or
// out of range, so a reader can log the input it did not take as given.
template <class Int> Int SaturatedFloatCast(float value, bool *clamped = nullptr) {
    static_assert(std::is_integral<Int>::value, "an integer type");
    typedef std::numeric_limits<Int> Limits;
    // Both bounds are powers of two (or 0), exact in a float: the lowest
    // value and the first one past the highest.
    const float low = static_cast<float>(Limits::min());
    const float pastHigh = static_cast<float>(Limits::max() / 2 + 1) * 2.0f;
    Int result;
    bool out = true;
    if (value != value) {
        result = 0;
    } else if (value < low && !(value > low - 1.0f)) {
        // Values between low − 1 and low truncate to low; for the wide types
        // low − 1 rounds to low itself, so only values below low are out.
        result = Limits::min();
    } else if (value >= pastHigh) {
        result = Limits::max();
    } else {
        result = static_cast<Int>(value);
        out = false;
    }
    if (clamped) {
        *clamped = out;
    }
    return result;
}

// Seconds of level data as whole ticks of 60 a second, truncated; NaN and
// values past the range as SaturatedFloatCast.
inline std::int32_t SecondsToTicks(float seconds, bool *clamped = nullptr) {
    return SaturatedFloatCast<std::int32_t>(seconds * 60.0f, clamped);
}

#endif

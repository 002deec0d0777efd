// Processor feature tests through the identification instruction and the
// x87 routines of the driver (see cpuext.h).
#include "cpuext.h"

#include <cpuid.h>

namespace {

RzUInt32 gSavedControlWord = 0x037F;

// EDX of a standard leaf, 0 when the processor lacks the instruction or the
// leaf. The compiler's helper checks that the instruction exists (on 32-bit
// processors by toggling EFLAGS bit 21) before it asks for the highest leaf.
RzUInt32 CpuidEdx(unsigned leaf) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) {
        return 0;
    }
    return d;
}

// One output element: x·r + y·u + z·a (+ p), summed in that order in the
// x87 registers and stored as a float.
inline float X87Dot(float x, float y, float z, float r, float u, float a) {
    float out;
    __asm__("flds %1\n\t"
            "fmuls %2\n\t"
            "flds %3\n\t"
            "fmuls %4\n\t"
            "faddp\n\t"
            "flds %5\n\t"
            "fmuls %6\n\t"
            "faddp\n\t"
            "fstps %0"
            : "=m"(out)
            : "m"(x), "m"(r), "m"(y), "m"(u), "m"(z), "m"(a)
            : "st", "st(1)");
    return out;
}

inline float X87DotPlus(float x, float y, float z, float r, float u, float a, float p) {
    float out;
    __asm__("flds %1\n\t"
            "fmuls %2\n\t"
            "flds %3\n\t"
            "fmuls %4\n\t"
            "faddp\n\t"
            "flds %5\n\t"
            "fmuls %6\n\t"
            "faddp\n\t"
            "fadds %7\n\t"
            "fstps %0"
            : "=m"(out)
            : "m"(x), "m"(r), "m"(y), "m"(u), "m"(z), "m"(a), "m"(p)
            : "st", "st(1)");
    return out;
}

// v × M (with M's position for points) into three floats; the input is read
// completely before anything is written, so out may equal in.
inline void X87Transform(float out[3], const RzV3d &v, const RzAffineMatrix &m, bool point) {
    const float x = v.x, y = v.y, z = v.z;
    float r[3];
    if (point) {
        r[0] = X87DotPlus(x, y, z, m.right.x, m.up.x, m.at.x, m.pos.x);
        r[1] = X87DotPlus(x, y, z, m.right.y, m.up.y, m.at.y, m.pos.y);
        r[2] = X87DotPlus(x, y, z, m.right.z, m.up.z, m.at.z, m.pos.z);
    } else {
        r[0] = X87Dot(x, y, z, m.right.x, m.up.x, m.at.x);
        r[1] = X87Dot(x, y, z, m.right.y, m.up.y, m.at.y);
        r[2] = X87Dot(x, y, z, m.right.z, m.up.z, m.at.z);
    }
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

inline void StoreV3d(RzV3d *out, const float r[3]) {
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
}

}  // namespace

RzBool RzCpuHasMmx(void) { return (CpuidEdx(1) >> 23) & 1; }

RzBool RzCpuHasSse(void) { return (CpuidEdx(1) & ((1u << 25) | (1u << 26))) != 0; }

RzBool RzCpuHasSse2(void) { return (CpuidEdx(1) >> 26) & 1; }

RzBool RzCpuHas3dNow(void) {
    const unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest <= 0x80000000u) {
        return 0;
    }
    return (CpuidEdx(0x80000001u) >> 31) & 1;
}

RzV3d *RzX87TransformPoints(RzV3d *out, const RzV3d *in, RzInt32 count, const RzAffineMatrix *matrix) {
    for (RzInt32 i = 0; i < count; i++) {
        float r[3];
        X87Transform(r, in[i], *matrix, true);
        StoreV3d(&out[i], r);
    }
    return out;
}

RzV3d *RzX87TransformVectors(RzV3d *out, const RzV3d *in, RzInt32 count, const RzAffineMatrix *matrix) {
    for (RzInt32 i = 0; i < count; i++) {
        float r[3];
        X87Transform(r, in[i], *matrix, false);
        StoreV3d(&out[i], r);
    }
    return out;
}

RzV3d *RzX87TransformPoint(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return RzX87TransformPoints(out, in, 1, matrix);
}

RzV3d *RzX87TransformVector(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return RzX87TransformVectors(out, in, 1, matrix);
}

void RzX87MatrixMultiply(RzAffineMatrix *d, const RzAffineMatrix *a, const RzAffineMatrix *b) {
    float rows[4][3];
    X87Transform(rows[0], a->right, *b, false);
    X87Transform(rows[1], a->up, *b, false);
    X87Transform(rows[2], a->at, *b, false);
    X87Transform(rows[3], a->pos, *b, true);
    StoreV3d(&d->right, rows[0]);
    StoreV3d(&d->up, rows[1]);
    StoreV3d(&d->at, rows[2]);
    StoreV3d(&d->pos, rows[3]);
}

RzUInt32 RzFpuControlWord(void) {
    RzUInt16 word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void RzFpuSetControlWord(RzUInt32 word) {
    const RzUInt16 value = static_cast<RzUInt16>(word);
    __asm__ volatile("fldcw %0" : : "m"(value));
}

void RzFpuSetSinglePrecision(void) {
    // Precision control (bits 8-9) 00 = 24-bit mantissa; bits 0-5 mask the
    // invalid, denormal, divide, overflow, underflow and precision exceptions.
    RzFpuSetControlWord((RzFpuControlWord() & ~0x300u) | 0x3Fu);
}

void RzFpuSaveControlWord(void) { gSavedControlWord = RzFpuControlWord(); }

void RzFpuSetSinglePrecisionSaved(void) {
    RzFpuSaveControlWord();
    RzFpuSetSinglePrecision();
}

void RzFpuRestore(void) { RzFpuSetControlWord(gSavedControlWord); }

RzUInt32 RzFpuSavedControlWord(void) { return gSavedControlWord; }

RzUInt32 RzSseControlStatus(void) {
    RzUInt32 value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}

void RzSseSetFlushToZero(RzBool on) {
    RzUInt32 value = RzSseControlStatus();
    value = on ? (value | 0x8000u) : (value & ~0x8000u);
    __asm__ volatile("ldmxcsr %0" : : "m"(value));
}

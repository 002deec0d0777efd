// The vector module: table-driven square roots and the replaceable point and
// direction transform routines.
#include "bavector.h"

#include <cmath>
#include <cstring>

#include "../badevice.h"
#include "../rzmodules.h"
#include "bamatrix.h"

namespace {

// Approximates square roots and inverse square roots by table lookup, and routes point and
// direction transforms through four replaceable routines. Tables and routines live in the engine's
// extension data, which must be reserved by registration and is filled by the open callback. While
// the module is closed, roots come from the standard library and transforms from the portable
// routines, so callers need no check of their own. Normalising builds on the two root functions.
const RzInt32 kTableEntries = 4096;
const RzMemoryHint kTableHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_VECTOR_MODULE);

struct VectorModule {
    RzUInt32 *sqrtTable;
    RzUInt32 *inverseSqrtTable;
    RzV3dTransformFunc point;
    RzV3dTransformManyFunc points;
    RzV3dTransformFunc vector;
    RzV3dTransformManyFunc vectors;
};

RzInt32 vectorModuleOffset = -1;
// This flag, not the offset, tells whether the data may be used: the offset is set at
// registration, before the tables exist.
bool vectorModuleOpen = false;

VectorModule *Module() { return vectorModuleOpen ? RZ_ENGINE_DATA(vectorModuleOffset, VectorModule) : nullptr; }

// Copying the bytes gives the float's bit pattern without the undefined behaviour of a pointer
// cast.
RzUInt32 Bits(RzReal x) {
    RzUInt32 u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

RzReal FromBits(RzUInt32 u) {
    RzReal x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Entries 2048 + k: x in [1, 2) (odd exponent); entries k: x in [2, 4) (even
// exponent). Each holds the result's bits minus the part the exponent adds
// back at lookup.
void BuildTables(RzUInt32 *sqrtTable, RzUInt32 *inverseTable) {
    // A step of 4096 is one unit in the top 11 of the 23 mantissa bits, so 2048 steps cover one
    // power of two.
    for (RzUInt32 k = 0; k < 2048; k++) {
        double low = FromBits(0x3F800000u + 4096u * k);
        // The lookup adds half the exponent field. For x = 1 that is 0x1FC00000, so the entry is
        // 0x3F800000 - 0x1FC00000, and the sum gives back exactly 1.
        sqrtTable[2048 + k] = Bits(static_cast<RzReal>(std::sqrt(low))) - 0x1FC00000u;
        // For the inverse the lookup halves the inverted exponent bits, which swaps the two
        // constants: x = 1 adds back 0x20000000 and x = 2 adds 0x1FC00000.
        inverseTable[2048 + k] = Bits(static_cast<RzReal>(1.0 / std::sqrt(low))) - 0x20000000u;
        double high = FromBits(0x40000000u + 4096u * k);
        sqrtTable[k] = Bits(static_cast<RzReal>(std::sqrt(high))) - 0x20000000u;
        inverseTable[k] = Bits(static_cast<RzReal>(1.0 / std::sqrt(high))) - 0x1FC00000u;
    }
}

void InstallPortable(VectorModule *module) {
    module->point = RzV3dTransformPointPortable;
    module->points = RzV3dTransformPointsPortable;
    module->vector = RzV3dTransformVectorPortable;
    module->vectors = RzV3dTransformVectorsPortable;
}

void *VectorModuleOpen(void *object, RzInt32 offset, RzInt32 /*size*/) {
    VectorModule *module = RZ_EXT_DATA(object, offset, VectorModule);
    module->sqrtTable = static_cast<RzUInt32 *>(RzMalloc(kTableEntries * sizeof(RzUInt32), kTableHint));
    module->inverseSqrtTable = static_cast<RzUInt32 *>(RzMalloc(kTableEntries * sizeof(RzUInt32), kTableHint));
    // By the registry's rule, a constructor that returns null gets no destructor call, so a table
    // that was obtained must be released here.
    if (module->sqrtTable == nullptr || module->inverseSqrtTable == nullptr) {
        RzEngineFree(module->sqrtTable);
        RzEngineFree(module->inverseSqrtTable);
        module->sqrtTable = module->inverseSqrtTable = nullptr;
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    BuildTables(module->sqrtTable, module->inverseSqrtTable);
    InstallPortable(module);
    // Set last, so Module() cannot hand out data whose tables or routines are not ready.
    vectorModuleOpen = true;
    return object;
}

void *VectorModuleClose(void *object, RzInt32 offset, RzInt32 /*size*/) {
    VectorModule *module = RZ_EXT_DATA(object, offset, VectorModule);
    RzEngineFree(module->sqrtTable);
    RzEngineFree(module->inverseSqrtTable);
    module->sqrtTable = module->inverseSqrtTable = nullptr;
    // From here on, roots and transforms use their fallbacks instead of the freed tables.
    vectorModuleOpen = false;
    return object;
}

// Computes x * right + y * up + z * at, plus pos for points only. With unit axes and pos (10, 0,
// 0), (1, 2, 3) becomes (11, 2, 3) as a point and stays (1, 2, 3) as a direction. Input is read
// into locals first, so out may be the same vector as in.
inline RzV3d *TransformOne(RzV3d *out, const RzV3d *in, const RzAffineMatrix *m, bool point) {
    const RzReal x = in->x;
    const RzReal y = in->y;
    const RzReal z = in->z;
    RzReal ox = x * m->right.x + y * m->up.x + z * m->at.x;
    RzReal oy = x * m->right.y + y * m->up.y + z * m->at.y;
    RzReal oz = x * m->right.z + y * m->up.z + z * m->at.z;
    if (point) {
        ox += m->pos.x;
        oy += m->pos.y;
        oz += m->pos.z;
    }
    return RzV3dSet(out, ox, oy, oz);
}

}  // namespace

RzInt32 RzVectorModuleRegister(void) {
    vectorModuleOffset =
        RzEngineAddExtension(sizeof(VectorModule), RZ_ID_VECTOR_MODULE, VectorModuleOpen, VectorModuleClose);
    return vectorModuleOffset;
}

// ---------------------------------------------------------------------------
// Square roots

RzReal RzFastSqrt(RzReal x) {
    const RzUInt32 u = Bits(x);
    // The shift drops the sign bit, so one test catches both zeros. They need it because the
    // tables cover only normalised mantissas.
    if ((u << 1) == 0) {  // +0 and -0
        return 0;
    }
    const VectorModule *module = Module();
    if (module == nullptr) {
        return std::sqrt(x);
    }
    const RzUInt32 e = u + 2048u;  // rounds the mantissa to its top 11 bits
    // The index is the exponent's lowest bit followed by 11 mantissa bits. A rounding carry runs
    // into the exponent correctly: a value just below 2 lands on entry 0, the entry for 2.
    const RzUInt32 index = (e >> 12) & 0xFFFu;
    // For x = 4 the index is 2048 and the entry 0x1FC00000; the halved exponent adds 0x20400000,
    // giving 0x40000000, which is 2.
    return FromBits(module->sqrtTable[index] + ((e >> 1) & 0x3FC00000u));
}

RzReal RzFastInverseSqrt(RzReal x) {
    const RzUInt32 u = Bits(x);
    // Zero gives 0, not infinity, with or without the tables, so normalising a zero vector
    // multiplies by 0.
    if ((u << 1) == 0) {  // +0 and -0
        return 0;
    }
    const VectorModule *module = Module();
    if (module == nullptr) {
        return 1.0f / std::sqrt(x);
    }
    const RzUInt32 e = u + 2048u;
    const RzUInt32 index = (e >> 12) & 0xFFFu;
    // Inverting the bits negates the exponent before it is halved. For x = 4 the entry 0x1F800000
    // plus 0x1F800000 gives 0x3F000000, which is 0.5.
    return FromBits(module->inverseSqrtTable[index] + ((~e >> 1) & 0x3FC00000u));
}

RzReal RzV3dMagnitude(const RzV3d *v) { return RzFastSqrt(RzV3dDot(v, v)); }

// Returns the length before scaling, to table precision: (3, 4, 0) has the square 25, returns 5
// and yields about (0.6, 0.8, 0).
RzReal RzV3dUnitOf(RzV3d *out, const RzV3d *v) {
    const RzReal squared = RzV3dDot(v, v);
    const RzReal length = RzFastSqrt(squared);
    const RzReal inverse = RzFastInverseSqrt(squared);
    RzV3dScale(out, v, inverse);
    // Also taken when tiny components underflow: 1e-30 squared is below the float range, so such a
    // vector counts as zero.
    if (squared == 0) {
        RzV3dSet(out, 0, 0, 0);
        RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_ZERO_VECTOR);
    }
    return length;
}

RzReal RzVector2dUnitOf(RzVector2d *out, const RzVector2d *v) {
    const RzReal squared = v->x * v->x + v->y * v->y;
    const RzReal length = RzFastSqrt(squared);
    const RzReal inverse = RzFastInverseSqrt(squared);
    out->x = v->x * inverse;
    out->y = v->y * inverse;
    if (squared == 0) {
        out->x = out->y = 0;
        RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_ZERO_VECTOR);
    }
    return length;
}

// ---------------------------------------------------------------------------
// Transforms

RzV3d *RzV3dTransformPointPortable(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return TransformOne(out, in, matrix, true);
}

// A count of 0 or less writes nothing. Elements are handled in ascending order, so out may equal
// in, but if out starts one element later, out[0] overwrites in[1] before it is read.
RzV3d *RzV3dTransformPointsPortable(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    for (RzInt32 i = 0; i < n; i++) {
        TransformOne(&out[i], &in[i], matrix, true);
    }
    return out;
}

RzV3d *RzV3dTransformVectorPortable(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return TransformOne(out, in, matrix, false);
}

RzV3d *RzV3dTransformVectorsPortable(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    for (RzInt32 i = 0; i < n; i++) {
        TransformOne(&out[i], &in[i], matrix, false);
    }
    return out;
}

// Goes through the installed routine when the module is open; the portable one serves calls made
// before or after that.
RzV3d *RzV3dApplyToPoint(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    const VectorModule *module = Module();
    return module != nullptr ? module->point(out, in, matrix) : RzV3dTransformPointPortable(out, in, matrix);
}

RzV3d *RzV3dApplyToPoints(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    const VectorModule *module = Module();
    return module != nullptr ? module->points(out, in, n, matrix)
                             : RzV3dTransformPointsPortable(out, in, n, matrix);
}

RzV3d *RzV3dApplyToVector(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    const VectorModule *module = Module();
    return module != nullptr ? module->vector(out, in, matrix) : RzV3dTransformVectorPortable(out, in, matrix);
}

RzV3d *RzV3dApplyToVectors(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    const VectorModule *module = Module();
    return module != nullptr ? module->vectors(out, in, n, matrix)
                             : RzV3dTransformVectorsPortable(out, in, n, matrix);
}

// Null selects the portable routine, not the one currently installed, so four nulls restore the
// defaults. Single and array routines are independent: replacing point leaves points portable. The
// choice lasts until the module closes, as opening installs the portable set again.
RzBool RzV3dSetTransformRoutines(RzV3dTransformFunc point, RzV3dTransformManyFunc points,
                                 RzV3dTransformFunc vector, RzV3dTransformManyFunc vectors) {
    VectorModule *module = Module();
    if (module == nullptr) {
        return RZ_FALSE;
    }
    InstallPortable(module);
    if (point != nullptr) {
        module->point = point;
    }
    if (points != nullptr) {
        module->points = points;
    }
    if (vector != nullptr) {
        module->vector = vector;
    }
    if (vectors != nullptr) {
        module->vectors = vectors;
    }
    return RZ_TRUE;
}

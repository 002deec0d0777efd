// The matrix module: classification, products through a replaceable multiply
// routine, edits with a combine mode, inverses, renormalisation and rotation
// extraction.
#include "bamatrix.h"

#include <cmath>
#include <cstring>

#include "../badevice.h"
#include "../rzmodules.h"

namespace {

// Keeps matrices as four row vectors plus flags that record what is known about them, and lets
// those flags pick cheaper paths: an identity operand turns a product into a copy, and an
// orthonormal source turns an inverse into a transpose. Edits drop the flags they may falsify, and
// classification measures the rows to set them again. The pool, multiply routine and tolerances
// live in per-engine data between the open and close callbacks; outside that span products and
// classification use built-in defaults, while allocation fails.
const RzMemoryHint kPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, 0x0D);
const RzMemoryHint kEntryHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x0D);
const RzReal kDefaultTolerance = 0.01f;
const RzReal kDegreesToRadians = 0.017453292f;
const RzReal kRadiansToDegrees = 57.29578f;

// Per-engine state, filled by the open callback.
struct MatrixModule {
    RzEntryPool *pool;
    RzUInt32 identityMask;
    RzMatrixMultiplyFunc multiply;
    RzMatrixTolerances tolerances;
};

RzInt32 matrixModuleOffset = -1;
bool matrixModuleOpen = false;

// Null outside the open span, so callers must test the result or supply a default.
MatrixModule *Module() { return matrixModuleOpen ? RZ_ENGINE_DATA(matrixModuleOffset, MatrixModule) : nullptr; }

void *MatrixModuleOpen(void *object, RzInt32 offset, RzInt32 /*size*/) {
    MatrixModule *module = RZ_EXT_DATA(object, offset, MatrixModule);
    module->pool = RzEntryPoolNew(sizeof(RzAffineMatrix), 256, 16, kPoolHint);
    if (module->pool == nullptr) {
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    module->identityMask = RZ_MATRIX_TYPE_IDENTITY;
    module->multiply = RzAffineMatrixMultiplyPortable;
    module->tolerances.normal = kDefaultTolerance;
    module->tolerances.orthogonal = kDefaultTolerance;
    module->tolerances.identity = kDefaultTolerance;
    // Set last, so that a failed pool creation leaves the module reading as closed.
    matrixModuleOpen = true;
    return object;
}

void *MatrixModuleClose(void *object, RzInt32 offset, RzInt32 /*size*/) {
    MatrixModule *module = RZ_EXT_DATA(object, offset, MatrixModule);
    if (module->pool != nullptr) {
        RzEntryPoolDelete(module->pool);
        module->pool = nullptr;
    }
    matrixModuleOpen = false;
    return object;
}

// The fallback lets products work without a started engine.
RzMatrixMultiplyFunc Multiplier() {
    const MatrixModule *module = Module();
    return module != nullptr ? module->multiply : RzAffineMatrixMultiplyPortable;
}

RzUInt32 IdentityMask() {
    const MatrixModule *module = Module();
    return module != nullptr ? module->identityMask : RZ_MATRIX_TYPE_IDENTITY;
}

bool ValidMode(RzInt32 mode) {
    return mode == RZ_COMBINE_REPLACE || mode == RZ_COMBINE_BEFORE || mode == RZ_COMBINE_AFTER;
}

// "Invalid combination type"
RzAffineMatrix *InvalidMode() {
    return RzErrorNull<RzAffineMatrix>(RZ_ERR_BAD_ENUM);
}

void SetRows(RzAffineMatrix *m, const RzV3d &right, const RzV3d &up, const RzV3d &at, const RzV3d &pos) {
    m->right = right;
    m->up = up;
    m->at = at;
    m->pos = pos;
}

RzV3d Normalised(const RzV3d &v) {
    RzV3d out;
    RzV3dScale(&out, &v, RzFastInverseSqrt(RzV3dDot(&v, &v)));
    return out;
}

RzReal Square(RzReal x) { return x * x; }

}  // namespace

RzInt32 RzMatrixModuleRegister(void) {
    matrixModuleOffset =
        RzEngineAddExtension(sizeof(MatrixModule), RZ_ID_MATRIX_MODULE, MatrixModuleOpen, MatrixModuleClose);
    return matrixModuleOffset;
}

// ---------------------------------------------------------------------------
// Pool and basic set-up

RzAffineMatrix *RzAffineMatrixNew(void) {
    // A closed module raises a bad-state error, an exhausted pool a no-memory error; both return
    // null.
    MatrixModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<RzAffineMatrix>(RZ_ERR_BAD_STATE);
    }
    RzAffineMatrix *matrix = static_cast<RzAffineMatrix *>(RzEntryPoolAlloc(module->pool, kEntryHint));
    if (matrix == nullptr) {
        return RzErrorNull<RzAffineMatrix>(RZ_ERR_NO_MEMORY);
    }
    // SetIdentity writes only the rows and the flags, so the clear gives whatever else the struct
    // holds a defined value before whole-struct copies carry it along.
    std::memset(matrix, 0, sizeof *matrix);
    return RzAffineMatrixSetIdentity(matrix);
}

// Returns true even when nothing is freed, which is the case for a null matrix or a closed module.
RzBool RzAffineMatrixFree(RzAffineMatrix *matrix) {
    MatrixModule *module = Module();
    if (matrix != nullptr && module != nullptr) {
        RzEntryPoolFree(module->pool, matrix);
    }
    return RZ_TRUE;
}

RzAffineMatrix *RzAffineMatrixSetIdentity(RzAffineMatrix *matrix) {
    RzV3dSet(&matrix->right, 1, 0, 0);
    RzV3dSet(&matrix->up, 0, 1, 0);
    RzV3dSet(&matrix->at, 0, 0, 1);
    RzV3dSet(&matrix->pos, 0, 0, 0);
    matrix->flags = RZ_MATRIX_TYPE_IDENTITY_ALL;
    return matrix;
}

RzAffineMatrix *RzAffineMatrixCopy(RzAffineMatrix *dst, const RzAffineMatrix *src) {
    // memcpy must not be given overlapping blocks, and Product can arrive here with destination
    // and operand the same.
    if (dst != src) {
        std::memcpy(dst, src, sizeof *dst);
    }
    return dst;
}

// ---------------------------------------------------------------------------
// Classification

RzReal RzAffineMatrixNormalError(const RzAffineMatrix *m) {
    // Sums the squares of (squared length - 1) over the three rows. A row of length 2 alone adds
    // (4 - 1)² = 9, and unit rows add 0.
    return Square(RzV3dDot(&m->right, &m->right) - 1) + Square(RzV3dDot(&m->up, &m->up) - 1) +
           Square(RzV3dDot(&m->at, &m->at) - 1);
}

// Sums the squared dot products of the three row pairs. Row lengths weigh in, so long rows enlarge
// the error for the same angle.
RzReal RzAffineMatrixOrthogonalError(const RzAffineMatrix *m) {
    return Square(RzV3dDot(&m->right, &m->up)) + Square(RzV3dDot(&m->right, &m->at)) +
           Square(RzV3dDot(&m->up, &m->at));
}

// The position counts too, so a pure translation is not an identity.
RzReal RzAffineMatrixIdentityError(const RzAffineMatrix *m) {
    return Square(m->right.x - 1) + Square(m->right.y) + Square(m->right.z) + Square(m->up.x) +
           Square(m->up.y - 1) + Square(m->up.z) + Square(m->at.x) + Square(m->at.y) + Square(m->at.z - 1) +
           RzV3dDot(&m->pos, &m->pos);
}

// Sets the type bits from measured errors, using the engine's tolerances when none are given. With
// tolerance 0.01, a right row of length 1.04 has error (1.0816 - 1)² ≈ 0.0067 and passes as
// normal, while length 1.1 gives 0.0441 and fails. Identity also requires the other two tests to
// pass. A NaN error fails its comparison, so the bit stays clear.
RzAffineMatrix *RzAffineMatrixClassify(RzAffineMatrix *matrix, const RzMatrixTolerances *tolerances) {
    RzMatrixTolerances defaults = {kDefaultTolerance, kDefaultTolerance, kDefaultTolerance};
    if (tolerances == nullptr) {
        const MatrixModule *module = Module();
        tolerances = module != nullptr ? &module->tolerances : &defaults;
    }
    const bool normal = RzAffineMatrixNormalError(matrix) <= tolerances->normal;
    const bool orthogonal = RzAffineMatrixOrthogonalError(matrix) <= tolerances->orthogonal;
    const bool identity = normal && orthogonal && RzAffineMatrixIdentityError(matrix) <= tolerances->identity;
    // Bits outside the three type bits survive.
    RzUInt32 flags = matrix->flags & ~RZ_MATRIX_TYPE_IDENTITY_ALL;
    if (normal) {
        flags |= RZ_MATRIX_TYPE_NORMAL;
    }
    if (orthogonal) {
        flags |= RZ_MATRIX_TYPE_ORTHOGONAL;
    }
    if (identity) {
        flags |= RZ_MATRIX_TYPE_IDENTITY;
    }
    matrix->flags = flags;
    return matrix;
}

// Needed after writing rows or position directly: a stale identity bit would make Product ignore
// the matrix, and stale orthonormal bits would make Inverse merely transpose it.
RzAffineMatrix *RzAffineMatrixMarkChanged(RzAffineMatrix *matrix) {
    matrix->flags &= ~RZ_MATRIX_TYPE_IDENTITY_ALL;
    return matrix;
}

// ---------------------------------------------------------------------------
// Products

void RzAffineMatrixMultiplyPortable(RzAffineMatrix *d, const RzAffineMatrix *a, const RzAffineMatrix *b) {
    // Vectors are rows, so a acts first and b second. With a moving by (1, 0, 0) and b scaling by
    // 2 and then moving by (0, 5, 0), the position becomes (2, 5, 0). The destination must be
    // neither operand, and its flags are left for the caller to set.
    const RzV3d *rows[3] = {&a->right, &a->up, &a->at};
    RzV3d *out[3] = {&d->right, &d->up, &d->at};
    for (int i = 0; i < 3; i++) {
        const RzV3d &r = *rows[i];
        out[i]->x = r.x * b->right.x + r.y * b->up.x + r.z * b->at.x;
        out[i]->y = r.x * b->right.y + r.y * b->up.y + r.z * b->at.y;
        out[i]->z = r.x * b->right.z + r.y * b->up.z + r.z * b->at.z;
    }
    const RzV3d &p = a->pos;
    d->pos.x = p.x * b->right.x + p.y * b->up.x + p.z * b->at.x + b->pos.x;
    d->pos.y = p.x * b->right.y + p.y * b->up.y + p.z * b->at.y + b->pos.y;
    d->pos.z = p.x * b->right.z + p.y * b->up.z + p.z * b->at.z + b->pos.z;
}

RzAffineMatrix *RzAffineMatrixProduct(RzAffineMatrix *destination, const RzAffineMatrix *a,
                                      const RzAffineMatrix *b) {
    const RzUInt32 mask = IdentityMask();
    // The copy brings the other operand's flags along. When both are identities, b is the one
    // copied.
    if (a->flags & mask) {
        return RzAffineMatrixCopy(destination, b);
    }
    if (b->flags & mask) {
        return RzAffineMatrixCopy(destination, a);
    }
    // The multiply routine reads its operands while it writes: an operand
    // that is also the destination goes through a temporary.
    RzAffineMatrix result;
    // Starting from the destination keeps any bytes that the multiply routine does not write.
    std::memcpy(&result, destination, sizeof result);
    Multiplier()(&result, a, b);
    // A property is kept only if both operands have it: two orthonormal operands give an
    // orthonormal product, and an unclassified one clears the bits.
    result.flags = a->flags & b->flags;
    std::memcpy(destination, &result, sizeof result);
    return destination;
}

// Null restores the portable routine. A replacement need not handle flags or aliasing, since
// Product takes care of both.
RzBool RzAffineMatrixSetMultiplier(RzMatrixMultiplyFunc routine) {
    MatrixModule *module = Module();
    if (module == nullptr) {
        return RZ_FALSE;
    }
    module->multiply = routine != nullptr ? routine : RzAffineMatrixMultiplyPortable;
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Edits

RzAffineMatrix *RzAffineMatrixCombine(RzAffineMatrix *matrix, const RzAffineMatrix *other, RzInt32 mode) {
    // BEFORE forms other times matrix, so other acts first; AFTER forms matrix times other.
    // Product allows the destination to be an operand, which both cases rely on.
    switch (mode) {
    case RZ_COMBINE_REPLACE: return RzAffineMatrixCopy(matrix, other);
    case RZ_COMBINE_BEFORE: return RzAffineMatrixProduct(matrix, other, matrix);
    case RZ_COMBINE_AFTER: return RzAffineMatrixProduct(matrix, matrix, other);
    default: return InvalidMode();
    }
}

RzAffineMatrix *RzAffineMatrixTranslateBy(RzAffineMatrix *matrix, const RzV3d *t, RzInt32 mode) {
    switch (mode) {
    case RZ_COMBINE_REPLACE:
        RzAffineMatrixSetIdentity(matrix);
        matrix->pos = *t;
        break;
    case RZ_COMBINE_BEFORE: {
        // The offset is measured along the matrix's own rows. If right is (0, 1, 0), an offset of
        // (2, 0, 0) moves the position by (0, 2, 0) here but by (2, 0, 0) in AFTER. Summing in a
        // local keeps t intact should it point at the matrix's position.
        RzV3d pos = matrix->pos;
        RzV3dIncrementScaled(&pos, &matrix->right, t->x);
        RzV3dIncrementScaled(&pos, &matrix->up, t->y);
        RzV3dIncrementScaled(&pos, &matrix->at, t->z);
        matrix->pos = pos;
        break;
    }
    case RZ_COMBINE_AFTER:
        RzV3dAdd(&matrix->pos, &matrix->pos, t);
        break;
    default:
        return InvalidMode();
    }
    // Moving leaves the three axis rows alone, so the normal and orthogonal bits stay. The
    // identity bit goes even for a zero offset.
    matrix->flags &= ~RZ_MATRIX_TYPE_IDENTITY;
    return matrix;
}

RzAffineMatrix *RzAffineMatrixScaleBy(RzAffineMatrix *matrix, const RzV3d *s, RzInt32 mode) {
    switch (mode) {
    case RZ_COMBINE_REPLACE:
        RzV3dSet(&matrix->right, s->x, 0, 0);
        RzV3dSet(&matrix->up, 0, s->y, 0);
        RzV3dSet(&matrix->at, 0, 0, s->z);
        RzV3dSet(&matrix->pos, 0, 0, 0);
        break;
    // Scales whole rows and leaves the position alone, whereas AFTER scales by component and
    // includes the position: with s = (2, 3, 4), a position of (4, 5, 6) stays here and becomes
    // (8, 15, 24) there.
    case RZ_COMBINE_BEFORE:
        RzV3dScale(&matrix->right, &matrix->right, s->x);
        RzV3dScale(&matrix->up, &matrix->up, s->y);
        RzV3dScale(&matrix->at, &matrix->at, s->z);
        break;
    case RZ_COMBINE_AFTER: {
        RzV3d *rows[4] = {&matrix->right, &matrix->up, &matrix->at, &matrix->pos};
        for (RzV3d *row : rows) {
            RzV3dSet(row, row->x * s->x, row->y * s->y, row->z * s->z);
        }
        break;
    }
    default:
        return InvalidMode();
    }
    // Cleared even for a scale of (1, 1, 1); Classify can set the bits again.
    matrix->flags &= ~RZ_MATRIX_TYPE_IDENTITY_ALL;
    return matrix;
}

// Here f is 1 - cosine and s the sine of the angle, and the axis must already have unit length. A
// quarter turn about z has f = 1 and s = 1, which gives right (0, 1, 0), up (-1, 0, 0) and at (0,
// 0, 1).
RzAffineMatrix *RzAffineMatrixRotateCosSin(RzAffineMatrix *matrix, const RzV3d *axis, RzReal f, RzReal s,
                                           RzInt32 mode) {
    // Checked up front because the default case of the later switch takes every remaining mode as
    // AFTER.
    if (!ValidMode(mode)) {
        return InvalidMode();
    }
    const RzReal x = axis->x;
    const RzReal y = axis->y;
    const RzReal z = axis->z;
    RzAffineMatrix rotation;
    // The zero position makes this a turn about the origin: BEFORE leaves the matrix's position
    // where it is, and AFTER swings it round the origin.
    std::memset(&rotation, 0, sizeof rotation);
    RzV3dSet(&rotation.right, 1 - f * (1 - x * x), f * x * y + s * z, f * x * z - s * y);
    RzV3dSet(&rotation.up, f * x * y - s * z, 1 - f * (1 - y * y), s * x + f * y * z);
    RzV3dSet(&rotation.at, f * x * z + s * y, f * y * z - s * x, 1 - f * (1 - z * z));
    rotation.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
    switch (mode) {
    case RZ_COMBINE_REPLACE:
        SetRows(matrix, rotation.right, rotation.up, rotation.at, rotation.pos);
        matrix->flags = RZ_MATRIX_TYPE_ORTHONORMAL;
        return matrix;
    case RZ_COMBINE_BEFORE: return RzAffineMatrixProduct(matrix, &rotation, matrix);
    default: return RzAffineMatrixProduct(matrix, matrix, &rotation);
    }
}

RzAffineMatrix *RzAffineMatrixRotateDegrees(RzAffineMatrix *matrix, const RzV3d *axis, RzReal degrees,
                                            RzInt32 mode) {
    RzV3d unit;
    // RotateCosSin assumes a unit axis, so an axis of another nonzero length is scaled first.
    RzV3dScale(&unit, axis, RzFastInverseSqrt(RzV3dDot(axis, axis)));
    const RzReal radians = degrees * kDegreesToRadians;
    return RzAffineMatrixRotateCosSin(matrix, &unit, 1 - std::cos(radians), std::sin(radians), mode);
}

// ---------------------------------------------------------------------------
// Inverses

RzReal RzAffineMatrixDeterminant(const RzAffineMatrix *m) {
    // Expands along the right row; the position plays no part. Scales of 2, 3 and 4 give 24, and a
    // mirrored matrix gives a negative value.
    const RzReal c0 = m->up.y * m->at.z - m->up.z * m->at.y;
    const RzReal c1 = m->up.z * m->at.x - m->up.x * m->at.z;
    const RzReal c2 = m->up.x * m->at.y - m->up.y * m->at.x;
    return m->right.x * c0 + m->right.y * c1 + m->right.z * c2;
}

RzAffineMatrix *RzAffineMatrixInverseGeneral(RzAffineMatrix *destination, const RzAffineMatrix *source) {
    // Working on copies lets destination and source be the same matrix.
    const RzAffineMatrix s = *source;
    RzAffineMatrix d;
    std::memcpy(&d, destination, sizeof d);
    // Adjugate: the transposed cofactors.
    d.right.x = s.up.y * s.at.z - s.up.z * s.at.y;
    d.up.x = s.up.z * s.at.x - s.up.x * s.at.z;
    d.at.x = s.up.x * s.at.y - s.up.y * s.at.x;
    d.right.y = s.right.z * s.at.y - s.right.y * s.at.z;
    d.up.y = s.right.x * s.at.z - s.right.z * s.at.x;
    d.at.y = s.right.y * s.at.x - s.right.x * s.at.y;
    d.right.z = s.right.y * s.up.z - s.right.z * s.up.y;
    d.up.z = s.right.z * s.up.x - s.right.x * s.up.z;
    d.at.z = s.right.x * s.up.y - s.right.y * s.up.x;
    // Reuses the first column of the adjugate, whose entries are the cofactors of the right row.
    const RzReal det = s.right.x * d.right.x + s.right.y * d.up.x + s.right.z * d.at.x;
    // A compare, not a bit test: −0 is as singular as +0.
    if (det != 0.0f) {
        // With a zero determinant this step is skipped: the rows stay the undivided adjugate, and
        // the position below is computed from them.
        RzV3d *rows[3] = {&d.right, &d.up, &d.at};
        for (RzV3d *row : rows) {
            RzV3dSet(row, row->x / det, row->y / det, row->z / det);
        }
    }
    // The inverse must send the old position to the origin, so its position is the negated old one
    // times the new rows, which must be divided already. For a uniform scale of 2 at (4, 0, 0),
    // right becomes (0.5, 0, 0) and the position (-2, 0, 0).
    RzV3d pos;
    RzV3dScale(&pos, &d.right, s.pos.x);
    RzV3dIncrementScaled(&pos, &d.up, s.pos.y);
    RzV3dIncrementScaled(&pos, &d.at, s.pos.z);
    RzV3dNegate(&d.pos, &pos);
    d.flags = 0;
    std::memcpy(destination, &d, sizeof d);
    return destination;
}

RzAffineMatrix *RzAffineMatrixInverse(RzAffineMatrix *destination, const RzAffineMatrix *source) {
    if (source->flags & RZ_MATRIX_TYPE_IDENTITY) {
        return RzAffineMatrixCopy(destination, source);
    }
    // Both bits are required: a transpose inverts only when the rows are of unit length and also
    // perpendicular.
    if ((source->flags & RZ_MATRIX_TYPE_ORTHONORMAL) != RZ_MATRIX_TYPE_ORTHONORMAL) {
        return RzAffineMatrixInverseGeneral(destination, source);
    }
    const RzAffineMatrix s = *source;
    RzAffineMatrix d;
    std::memcpy(&d, destination, sizeof d);
    RzV3dSet(&d.right, s.right.x, s.up.x, s.at.x);
    RzV3dSet(&d.up, s.right.y, s.up.y, s.at.y);
    RzV3dSet(&d.at, s.right.z, s.up.z, s.at.z);
    // Each component is the old position against an old row, negated. For the quarter turn about z
    // placed at (3, 0, 0), the result is (0, 3, 0).
    RzV3dSet(&d.pos, -RzV3dDot(&s.pos, &s.right), -RzV3dDot(&s.pos, &s.up), -RzV3dDot(&s.pos, &s.at));
    d.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
    std::memcpy(destination, &d, sizeof d);
    return destination;
}

RzAffineMatrix *RzAffineMatrixRenormalise(RzAffineMatrix *destination, const RzAffineMatrix *source) {
    const RzReal ir = RzFastInverseSqrt(RzV3dDot(&source->right, &source->right));
    const RzReal iu = RzFastInverseSqrt(RzV3dDot(&source->up, &source->up));
    const RzReal ia = RzFastInverseSqrt(RzV3dDot(&source->at, &source->at));
    // The rows are built in locals, so destination may be source.
    RzV3d right;
    RzV3d up;
    RzV3d at;
    RzV3dScale(&right, &source->right, ir);
    RzV3dScale(&up, &source->up, iu);
    RzV3dScale(&at, &source->at, ia);

    // Keep the pair (t, o) that is closest to orthogonal (or that has no
    // zero row) and rebuild the third row r from it.
    RzV3d *t;
    RzV3d *o;
    RzV3d *r;
    // Written as a negation so that NaN is caught along with zero. If several rows fail, the first
    // in the order right, up, at is the one rebuilt.
    if (!(ir > 0)) {
        t = &up, o = &at, r = &right;
    } else if (!(iu > 0)) {
        t = &at, o = &right, r = &up;
    } else if (!(ia > 0)) {
        t = &right, o = &up, r = &at;
    } else {
        // The rows have unit length here, so these are the absolute cosines between them, and the
        // smallest marks the best pair. With a = 0.1, b = 0.3 and c = 0.2, up and at are kept and
        // right is rebuilt. A three-way tie rebuilds at.
        const RzReal a = std::fabs(RzV3dDot(&at, &up));
        const RzReal b = std::fabs(RzV3dDot(&at, &right));
        const RzReal c = std::fabs(RzV3dDot(&up, &right));
        if (a < b) {
            if (a < c) {
                t = &up, o = &at, r = &right;
            } else {
                t = &right, o = &up, r = &at;
            }
        } else if (c > b) {
            t = &at, o = &right, r = &up;
        } else {
            t = &right, o = &up, r = &at;
        }
    }
    // Of the three, t alone keeps its direction; r is set perpendicular to the pair, then o is
    // squared against both. With t = (1, 0, 0) and o = (0.6, 0.8, 0), r becomes (0, 0, 1) and o
    // (0, 1, 0). In each case above t, o and r follow the cyclic order right, up, at, so the
    // result is right-handed even for a mirrored source.
    RzV3d cross;
    *r = Normalised(*RzV3dCross(&cross, t, o));
    *o = Normalised(*RzV3dCross(&cross, r, t));

    // The remaining flag bits come from the destination, not from the source.
    const RzUInt32 flags = (destination->flags & ~RZ_MATRIX_TYPE_IDENTITY) | RZ_MATRIX_TYPE_ORTHONORMAL;
    SetRows(destination, right, up, at, source->pos);
    destination->flags = flags;
    return destination;
}

// ---------------------------------------------------------------------------
// Rotation extraction

RzV3d *RzAffineMatrixHalfTurnAxis(RzV3d *axis, const RzAffineMatrix *m) {
    // For a half turn, matrix plus identity equals twice the axis times its own transpose, so each
    // row is a multiple of the axis. The row with the largest diagonal entry is taken, as the
    // others may be close to zero. A half turn about x has diagonal (1, -1, -1), giving v = (4, 0,
    // 0) and the axis (1, 0, 0).
    RzV3d v;
    if (m->right.x > m->up.y) {
        if (m->right.x > m->at.z) {
            RzV3dSet(&v, 2 * (m->right.x + 1), m->up.x + m->right.y, m->at.x + m->right.z);
        } else {
            RzV3dSet(&v, m->at.x + m->right.z, m->at.y + m->up.z, 2 * (m->at.z + 1));
        }
    } else if (m->up.y > m->at.z) {
        RzV3dSet(&v, m->up.x + m->right.y, 2 * (m->up.y + 1), m->at.y + m->up.z);
    } else {
        RzV3dSet(&v, m->at.x + m->right.z, m->at.y + m->up.z, 2 * (m->at.z + 1));
    }
    return RzV3dScale(axis, &v, RzFastInverseSqrt(RzV3dDot(&v, &v)));
}

RzAffineMatrix *RzAffineMatrixExtractRotation(RzAffineMatrix *m, RzV3d *unitAxis, RzReal *degrees,
                                              RzV3d *point) {
    // For a pure rotation c is twice the cosine, and v is the axis times twice the sine. The
    // quarter turn about z gives c = 0 and v = (0, 0, 2), hence 90 degrees. Since y is a length
    // and never negative, the angle lies between 0 and 180 and the axis carries the sense of the
    // turn.
    const RzReal c = m->right.x + m->up.y + m->at.z - 1;
    RzV3d v;
    RzV3dSet(&v, m->up.z - m->at.y, m->at.x - m->right.z, m->right.y - m->up.x);
    const RzReal y = RzV3dMagnitude(&v);
    RzV3d axis;
    if (y > 0) {
        RzV3dScale(&axis, &v, 1 / y);
    } else {
        RzV3dSet(&axis, 0, 0, 0);
    }
    const RzReal angle = std::atan2(y, c) * kRadiansToDegrees;
    // Near a half turn v shrinks towards zero and its direction becomes unreliable. The limit is
    // reached within about 0.3 degrees of 180; the test on c keeps out turns near 0, where v is
    // just as small.
    if (y <= 0.01f && c <= 0) {
        RzAffineMatrixHalfTurnAxis(&axis, m);
    }
    if (unitAxis != nullptr) {
        *unitAxis = axis;
    }
    if (degrees != nullptr) {
        *degrees = angle;
    }
    if (point != nullptr) {
        // Fixed points p = p·R + position. I − R is singular along the axis,
        // so solve in the plane perpendicular to it: write p = α·e1 + β·e2
        // and match the in-plane part of the position.
        RzV3dSet(point, 0, 0, 0);
        // Without a turn there is no axis, so the point stays at the origin.
        if (RzV3dDot(&axis, &axis) > 0) {
            RzV3d e1;
            RzV3d helper;
            // The helper must not be parallel to the axis, or the cross product would vanish. An
            // axis with x of 0.6 or more has a y of at most 0.8, so the y direction is then far
            // enough away.
            if (std::fabs(axis.x) < 0.6f) {
                RzV3dSet(&helper, 1, 0, 0);
            } else {
                RzV3dSet(&helper, 0, 1, 0);
            }
            RzV3dCross(&e1, &helper, &axis);
            e1 = Normalised(e1);
            RzV3d e2;
            RzV3dCross(&e2, &axis, &e1);
            RzV3d w1;
            RzV3d w2;
            RzV3d turned;
            // w1 and w2 are e1 and e2 multiplied by I − R; their components along e1 and e2 form
            // the 2 by 2 system solved below.
            RzV3dSub(&w1, &e1, RzV3dTransformVectorPortable(&turned, &e1, m));
            RzV3dSub(&w2, &e2, RzV3dTransformVectorPortable(&turned, &e2, m));
            const RzReal a11 = RzV3dDot(&w1, &e1);
            const RzReal a12 = RzV3dDot(&w2, &e1);
            const RzReal a21 = RzV3dDot(&w1, &e2);
            const RzReal a22 = RzV3dDot(&w2, &e2);
            const RzReal b1 = RzV3dDot(&m->pos, &e1);
            const RzReal b2 = RzV3dDot(&m->pos, &e2);
            // Cramer's rule. For the quarter turn about z at (2, 0, 0), e1 = (0, -1, 0) and e2 =
            // (1, 0, 0), det is 2, alpha -1 and beta 1, so the point is (1, 1, 0). Any part of the
            // position along the axis is not matched.
            const RzReal det = a11 * a22 - a12 * a21;
            if (det != 0.0f) {
                const RzReal alpha = (b1 * a22 - a12 * b2) / det;
                const RzReal beta = (a11 * b2 - a21 * b1) / det;
                RzV3dScale(point, &e1, alpha);
                RzV3dIncrementScaled(point, &e2, beta);
            }
        }
    }
    return m;
}

// SSE transforms of points and direction vectors by an affine matrix. Each
// result is x·right + y·up + z·at (+ position), summed in that order, so the
// values equal those of the portable routines.
#include "ssematml.h"

#include "plcore/bamatrix.h"

namespace {

enum StoreKind { kStorePair, kStoreSingles };

}  // namespace

#if defined(__SSE__)
#include <xmmintrin.h>

namespace {

struct Rows {
    __m128 right;
    __m128 up;
    __m128 at;
    __m128 pos;
};

// Each row with its fourth word: the whole row is 16 bytes of the matrix.
inline Rows LoadRows(const RzAffineMatrix *m) {
    Rows rows;
    if ((reinterpret_cast<RzUIntPtr>(m) & 15) == 0) {
        rows.right = _mm_load_ps(&m->right.x);
        rows.up = _mm_load_ps(&m->up.x);
        rows.at = _mm_load_ps(&m->at.x);
        rows.pos = _mm_load_ps(&m->pos.x);
    } else {
        rows.right = _mm_loadu_ps(&m->right.x);
        rows.up = _mm_loadu_ps(&m->up.x);
        rows.at = _mm_loadu_ps(&m->at.x);
        rows.pos = _mm_loadu_ps(&m->pos.x);
    }
    return rows;
}

// The input is read one float at a time: a 12-byte vector at the end of an
// array must not be read as 16 bytes.
template <bool Point, StoreKind Store>
inline void TransformOne(RzV3d *out, const RzV3d *in, const Rows &rows) {
    __m128 r = _mm_mul_ps(_mm_set1_ps(in->x), rows.right);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(in->y), rows.up));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(in->z), rows.at));
    if (Point) {
        r = _mm_add_ps(r, rows.pos);
    }
    if (Store == kStorePair) {
        _mm_storel_pi(reinterpret_cast<__m64 *>(&out->x), r);
        _mm_store_ss(&out->z, _mm_movehl_ps(r, r));
    } else {
        _mm_store_ss(&out->x, r);
        _mm_store_ss(&out->y, _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(&out->z, _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2)));
    }
}

template <bool Point, StoreKind Store>
RzV3d *Many(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    const Rows rows = LoadRows(matrix);
    for (RzInt32 i = 0; i < n; i++) {
        TransformOne<Point, Store>(&out[i], &in[i], rows);
    }
    return out;
}

template <bool Point, StoreKind Store>
RzV3d *Single(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    TransformOne<Point, Store>(out, in, LoadRows(matrix));
    return out;
}

const RzBool kCompiledWithSse = RZ_TRUE;

}  // namespace

#else

// Without SSE code generation (a 32-bit build for any x86): the portable path.
namespace {

template <bool Point, StoreKind>
RzV3d *Many(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    return Point ? RzV3dTransformPointsPortable(out, in, n, matrix) : RzV3dTransformVectorsPortable(out, in, n, matrix);
}

template <bool Point, StoreKind>
RzV3d *Single(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return Point ? RzV3dTransformPointPortable(out, in, matrix) : RzV3dTransformVectorPortable(out, in, matrix);
}

const RzBool kCompiledWithSse = RZ_FALSE;

}  // namespace

#endif

RzV3d *RzSseTransformPoint(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return Single<true, kStorePair>(out, in, matrix);
}
RzV3d *RzSseTransformPoints(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    return Many<true, kStorePair>(out, in, n, matrix);
}
RzV3d *RzSseTransformVector(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return Single<false, kStorePair>(out, in, matrix);
}
RzV3d *RzSseTransformVectors(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    return Many<false, kStorePair>(out, in, n, matrix);
}
RzV3d *RzSseTransformPointSingleStores(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return Single<true, kStoreSingles>(out, in, matrix);
}
RzV3d *RzSseTransformPointsSingleStores(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    return Many<true, kStoreSingles>(out, in, n, matrix);
}
RzV3d *RzSseTransformVectorSingleStores(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix) {
    return Single<false, kStoreSingles>(out, in, matrix);
}
RzV3d *RzSseTransformVectorsSingleStores(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix) {
    return Many<false, kStoreSingles>(out, in, n, matrix);
}

RzBool RzSseTransformsCompiled(void) { return kCompiledWithSse; }

// SSE blending routines on SSE-layout palettes (a bone's four rows, fourth
// components 0, in one 16-byte aligned slot) and the SSE palette product.
// A bone's rows stay in registers and each coordinate is splatted; every
// result is ((x·right + y·up) + z·at) + position, the order of the scalar
// routines. In a build without SSE code generation the same sums are made
// in scalar code.
#include <cstring>

#include "skinmatbl.h"

namespace {

const RzUInt32 kOneBits = 0x3F800000u;  // 1.0f

inline RzUInt32 Bits(RzReal r) {
    RzUInt32 u;
    std::memcpy(&u, &r, sizeof u);
    return u;
}
inline bool Positive(RzReal r) { return static_cast<RzInt32>(Bits(r)) > 0; }
// The SSE family compares the first weight with 1.0 as unsigned integers.
inline bool Whole(RzReal r) { return Bits(r) >= kOneBits; }
inline RzUInt32 Bone(RzUInt32 word, RzUInt32 k) { return (word >> (8 * k)) & 0xFFu; }
inline const RzReal *Slot(const void *palette, RzUInt32 bone) {
    return reinterpret_cast<const RzReal *>(static_cast<const RzUInt8 *>(palette) + RZP_SKIN_CACHE_SLOT_SIZE * bone);
}

}  // namespace

#if defined(__SSE__)
#include <xmmintrin.h>

namespace {

struct Rows {
    __m128 r0, r1, r2, r3;
};

inline Rows LoadSlot(const RzReal *s) { return {_mm_load_ps(s), _mm_load_ps(s + 4), _mm_load_ps(s + 8), _mm_load_ps(s + 12)}; }

// The input is read one float at a time: a 12-byte vector at the end of an
// array must not be read as 16 bytes.
inline __m128 Point(const Rows &m, const RzV3d &v) {
    __m128 r = _mm_mul_ps(_mm_set1_ps(v.x), m.r0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.y), m.r1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.z), m.r2));
    return _mm_add_ps(r, m.r3);
}
inline __m128 Direction(const Rows &m, const RzV3d &v) {
    __m128 r = _mm_mul_ps(_mm_set1_ps(v.x), m.r0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.y), m.r1));
    return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.z), m.r2));
}
inline void Store(void *base, RzInt32 i, RzInt32 stride, __m128 r) {
    RzReal *out = reinterpret_cast<RzReal *>(static_cast<RzUInt8 *>(base) + static_cast<std::ptrdiff_t>(i) * stride);
    _mm_storel_pi(reinterpret_cast<__m64 *>(out), r);
    _mm_store_ss(out + 2, _mm_movehl_ps(r, r));
}

void BlendWeighted(RzInt32 weights, RzInt32 count, const RzReal *w, const RzUInt32 *ix, const void *palette,
                   void *outP, const RzV3d *inP, void *outN, const RzV3d *inN, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        const RzReal *wv = w + 4 * i;
        const RzUInt32 word = ix[i];
        if (Whole(wv[0])) {
            const Rows m = LoadSlot(Slot(palette, Bone(word, 0)));
            Store(outP, i, stride, Point(m, inP[i]));
            if (outN) Store(outN, i, stride, Direction(m, inN[i]));
            continue;
        }
        RzInt32 used = 2;
        if (weights == 4 && Positive(wv[2])) used = Positive(wv[3]) ? 4 : 3;
        __m128 p = _mm_setzero_ps(), n = _mm_setzero_ps();
        for (RzInt32 k = 0; k < used; ++k) {
            const Rows m = LoadSlot(Slot(palette, Bone(word, static_cast<RzUInt32>(k))));
            const __m128 wk = _mm_set1_ps(wv[k]);
            const __m128 pk = _mm_mul_ps(wk, Point(m, inP[i]));
            p = k == 0 ? pk : _mm_add_ps(p, pk);
            if (outN) {
                const __m128 nk = _mm_mul_ps(wk, Direction(m, inN[i]));
                n = k == 0 ? nk : _mm_add_ps(n, nk);
            }
        }
        Store(outP, i, stride, p);
        if (outN) Store(outN, i, stride, n);
    }
}

}  // namespace

void RzpSkinSSEPaletteProduct(RzReal *slot, const RzAffineMatrix *a, const RzAffineMatrix *b) {
    const __m128 b0 = _mm_setr_ps(b->right.x, b->right.y, b->right.z, 0);
    const __m128 b1 = _mm_setr_ps(b->up.x, b->up.y, b->up.z, 0);
    const __m128 b2 = _mm_setr_ps(b->at.x, b->at.y, b->at.z, 0);
    const __m128 b3 = _mm_setr_ps(b->pos.x, b->pos.y, b->pos.z, 0);
    const RzV3d *rows[4] = {&a->right, &a->up, &a->at, &a->pos};
    for (RzInt32 k = 0; k < 4; ++k) {
        __m128 r = _mm_mul_ps(_mm_set1_ps(rows[k]->x), b0);
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(rows[k]->y), b1));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(rows[k]->z), b2));
        if (k == 3) r = _mm_add_ps(r, b3);
        _mm_store_ps(slot + 4 * k, r);
    }
}

void RzpSkinSSEBlend1(RzInt32 count, const RzUInt32 *indices, const void *palette, void *outPositions,
                      const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        const Rows m = LoadSlot(Slot(palette, Bone(indices[i], 0)));
        Store(outPositions, i, stride, Point(m, inPositions[i]));
        if (outNormals) Store(outNormals, i, stride, Direction(m, inNormals[i]));
    }
}

void RzpSkinSSEBlendSingle(RzInt32 count, const void *slot, void *outPositions, const RzV3d *inPositions,
                           void *outNormals, const RzV3d *inNormals, RzInt32 stride) {
    const Rows m = LoadSlot(static_cast<const RzReal *>(slot));
    for (RzInt32 i = 0; i < count; ++i) {
        Store(outPositions, i, stride, Point(m, inPositions[i]));
        if (outNormals) Store(outNormals, i, stride, Direction(m, inNormals[i]));
    }
}

RzBool RzpSkinSSECompiled(void) { return RZ_TRUE; }

#else  // no SSE code generation: the same sums in scalar code

namespace {

inline RzV3d Point(const RzReal *r, const RzV3d &v) {
    return {v.x * r[0] + v.y * r[4] + v.z * r[8] + r[12], v.x * r[1] + v.y * r[5] + v.z * r[9] + r[13],
            v.x * r[2] + v.y * r[6] + v.z * r[10] + r[14]};
}
inline RzV3d Direction(const RzReal *r, const RzV3d &v) {
    return {v.x * r[0] + v.y * r[4] + v.z * r[8], v.x * r[1] + v.y * r[5] + v.z * r[9],
            v.x * r[2] + v.y * r[6] + v.z * r[10]};
}
inline void Store(void *base, RzInt32 i, RzInt32 stride, const RzV3d &v) {
    RzReal f[3] = {v.x, v.y, v.z};
    std::memcpy(static_cast<RzUInt8 *>(base) + static_cast<std::ptrdiff_t>(i) * stride, f, sizeof f);
}

void BlendWeighted(RzInt32 weights, RzInt32 count, const RzReal *w, const RzUInt32 *ix, const void *palette,
                   void *outP, const RzV3d *inP, void *outN, const RzV3d *inN, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        const RzReal *wv = w + 4 * i;
        const RzUInt32 word = ix[i];
        if (Whole(wv[0])) {
            const RzReal *s = Slot(palette, Bone(word, 0));
            Store(outP, i, stride, Point(s, inP[i]));
            if (outN) Store(outN, i, stride, Direction(s, inN[i]));
            continue;
        }
        RzInt32 used = 2;
        if (weights == 4 && Positive(wv[2])) used = Positive(wv[3]) ? 4 : 3;
        RzV3d p = {0, 0, 0}, n = {0, 0, 0};
        for (RzInt32 k = 0; k < used; ++k) {
            const RzReal *s = Slot(palette, Bone(word, static_cast<RzUInt32>(k)));
            const RzV3d pk = Point(s, inP[i]);
            p = k == 0 ? RzV3d{wv[k] * pk.x, wv[k] * pk.y, wv[k] * pk.z}
                       : RzV3d{p.x + wv[k] * pk.x, p.y + wv[k] * pk.y, p.z + wv[k] * pk.z};
            if (outN) {
                const RzV3d nk = Direction(s, inN[i]);
                n = k == 0 ? RzV3d{wv[k] * nk.x, wv[k] * nk.y, wv[k] * nk.z}
                           : RzV3d{n.x + wv[k] * nk.x, n.y + wv[k] * nk.y, n.z + wv[k] * nk.z};
            }
        }
        Store(outP, i, stride, p);
        if (outN) Store(outN, i, stride, n);
    }
}

}  // namespace

void RzpSkinSSEPaletteProduct(RzReal *slot, const RzAffineMatrix *a, const RzAffineMatrix *b) {
    const RzV3d *rows[4] = {&a->right, &a->up, &a->at, &a->pos};
    for (RzInt32 k = 0; k < 4; ++k) {
        const RzV3d &r = *rows[k];
        RzReal out[4] = {r.x * b->right.x + r.y * b->up.x + r.z * b->at.x,
                         r.x * b->right.y + r.y * b->up.y + r.z * b->at.y,
                         r.x * b->right.z + r.y * b->up.z + r.z * b->at.z, 0};
        if (k == 3) {
            out[0] += b->pos.x;
            out[1] += b->pos.y;
            out[2] += b->pos.z;
        }
        std::memcpy(slot + 4 * k, out, sizeof out);
    }
}

void RzpSkinSSEBlend1(RzInt32 count, const RzUInt32 *indices, const void *palette, void *outPositions,
                      const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        const RzReal *s = Slot(palette, Bone(indices[i], 0));
        Store(outPositions, i, stride, Point(s, inPositions[i]));
        if (outNormals) Store(outNormals, i, stride, Direction(s, inNormals[i]));
    }
}

void RzpSkinSSEBlendSingle(RzInt32 count, const void *slot, void *outPositions, const RzV3d *inPositions,
                           void *outNormals, const RzV3d *inNormals, RzInt32 stride) {
    const RzReal *s = static_cast<const RzReal *>(slot);
    for (RzInt32 i = 0; i < count; ++i) {
        Store(outPositions, i, stride, Point(s, inPositions[i]));
        if (outNormals) Store(outNormals, i, stride, Direction(s, inNormals[i]));
    }
}

RzBool RzpSkinSSECompiled(void) { return RZ_FALSE; }

#endif

void RzpSkinSSEBlend4(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride) {
    BlendWeighted(4, count, weights, indices, palette, outPositions, inPositions, outNormals, inNormals, stride);
}

void RzpSkinSSEBlend2(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride) {
    BlendWeighted(2, count, weights, indices, palette, outPositions, inPositions, outNormals, inNormals, stride);
}

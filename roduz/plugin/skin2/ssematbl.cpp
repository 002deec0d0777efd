// SSE blending routines on SSE-layout palettes (a bone's four rows, fourth
// components 0, in one 16-byte aligned slot) and the SSE palette product.
// A bone's rows stay in registers and each coordinate is splatted; every
// result is ((x·right + y·up) + z·at) + position, the order of the scalar
// routines. The weighted routines blend a vertex's bone matrices first and
// transform once, with the same work for every weight count. In a build
// without SSE code generation the same sums are made in scalar code.
#include <cstring>

#include "skinmatbl.h"

namespace {

const RzUInt32 kOneBits = 0x3F800000u;  // 1.0f

inline RzUInt32 Bits(RzReal r) {
    RzUInt32 u;
    std::memcpy(&u, &r, sizeof u);
    return u;
}
inline RzUInt32 Bone(RzUInt32 word, RzUInt32 k) { return (word >> (8 * k)) & 0xFFu; }
inline const RzReal *Slot(const void *palette, RzUInt32 bone) {
    return reinterpret_cast<const RzReal *>(static_cast<const RzUInt8 *>(palette) + RZP_SKIN_CACHE_SLOT_SIZE * bone);
}

// The weights a vertex blends with, by the Blend4/Blend2 rules, and the bones
// they pick. A bone that does not count gets weight 0 and the slot of bone 0
// (always a slot the caller filled); a vertex whose first weight is whole
// gets (1, 0, 0, 0) on bone 0 alone, so that its blended matrix is bone 0's
// to the bit (x + 0·x = x for every finite x).
struct Picked {
    RzReal weight[4];
    RzUInt32 bone[4];
};

inline RzReal FromBits(RzUInt32 u) {
    RzReal r;
    std::memcpy(&r, &u, sizeof r);
    return r;
}

// The rules are applied with all-ones masks instead of branches: with weight
// counts that vary from vertex to vertex, a branch per rule is mispredicted
// about as often as not, and a misprediction costs more than a vertex's
// blending. A weight that does not count is masked to 0 (+0.0, the bits of
// 0.0f) and its bone to bone 0, as the rules say. The first weight is whole
// when its bits, read as an unsigned integer, are at least those of 1.0.
inline Picked Pick(RzInt32 weights, const RzReal *wv, RzUInt32 word) {
    const RzUInt32 w0 = Bits(wv[0]);
    const RzUInt32 w1 = Bits(wv[1]);
    const RzUInt32 w2 = weights == 4 ? Bits(wv[2]) : 0u;
    const RzUInt32 w3 = weights == 4 ? Bits(wv[3]) : 0u;
    const RzUInt32 whole = 0u - static_cast<RzUInt32>(w0 >= kOneBits);
    const RzUInt32 third = ~whole & (0u - static_cast<RzUInt32>(static_cast<RzInt32>(w2) > 0));
    const RzUInt32 fourth = third & (0u - static_cast<RzUInt32>(static_cast<RzInt32>(w3) > 0));
    const RzUInt32 b0 = Bone(word, 0);
    Picked p;
    p.weight[0] = FromBits((w0 & ~whole) | (kOneBits & whole));
    p.weight[1] = FromBits(w1 & ~whole);
    p.weight[2] = FromBits(w2 & third);
    p.weight[3] = FromBits(w3 & fourth);
    p.bone[0] = b0;
    p.bone[1] = (Bone(word, 1) & ~whole) | (b0 & whole);
    p.bone[2] = (Bone(word, 2) & third) | (b0 & ~third);
    p.bone[3] = (Bone(word, 3) & fourth) | (b0 & ~fourth);
    return p;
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

// Blends the bone matrices first (every vertex the same work, whatever its
// weight count), then transforms the position and normal once. A routine
// per weight count, so that the bone loop unrolls.
template <RzInt32 kWeights>
void BlendWeighted(RzInt32 count, const RzReal *w, const RzUInt32 *ix, const void *palette, void *outP,
                   const RzV3d *inP, void *outN, const RzV3d *inN, RzInt32 stride) {
    const RzInt32 bones = kWeights == 4 ? 4 : 2;
    for (RzInt32 i = 0; i < count; ++i) {
        const Picked p = Pick(kWeights, w + 4 * i, ix[i]);
        Rows m = LoadSlot(Slot(palette, p.bone[0]));
        __m128 wk = _mm_set1_ps(p.weight[0]);
        m = {_mm_mul_ps(wk, m.r0), _mm_mul_ps(wk, m.r1), _mm_mul_ps(wk, m.r2), _mm_mul_ps(wk, m.r3)};
        for (RzInt32 k = 1; k < bones; ++k) {
            const Rows b = LoadSlot(Slot(palette, p.bone[k]));
            wk = _mm_set1_ps(p.weight[k]);
            m.r0 = _mm_add_ps(m.r0, _mm_mul_ps(wk, b.r0));
            m.r1 = _mm_add_ps(m.r1, _mm_mul_ps(wk, b.r1));
            m.r2 = _mm_add_ps(m.r2, _mm_mul_ps(wk, b.r2));
            m.r3 = _mm_add_ps(m.r3, _mm_mul_ps(wk, b.r3));
        }
        Store(outP, i, stride, Point(m, inP[i]));
        if (outN) Store(outN, i, stride, Direction(m, inN[i]));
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

// Blends the bone matrices first, then transforms once (as the SSE code).
template <RzInt32 kWeights>
void BlendWeighted(RzInt32 count, const RzReal *w, const RzUInt32 *ix, const void *palette, void *outP,
                   const RzV3d *inP, void *outN, const RzV3d *inN, RzInt32 stride) {
    const RzInt32 bones = kWeights == 4 ? 4 : 2;
    for (RzInt32 i = 0; i < count; ++i) {
        const Picked p = Pick(kWeights, w + 4 * i, ix[i]);
        RzReal m[16];
        const RzReal *s = Slot(palette, p.bone[0]);
        for (RzInt32 j = 0; j < 16; ++j) m[j] = p.weight[0] * s[j];
        for (RzInt32 k = 1; k < bones; ++k) {
            s = Slot(palette, p.bone[k]);
            for (RzInt32 j = 0; j < 16; ++j) m[j] = m[j] + p.weight[k] * s[j];
        }
        Store(outP, i, stride, Point(m, inP[i]));
        if (outN) Store(outN, i, stride, Direction(m, inN[i]));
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
    BlendWeighted<4>(count, weights, indices, palette, outPositions, inPositions, outNormals, inNormals, stride);
}

void RzpSkinSSEBlend2(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride) {
    BlendWeighted<2>(count, weights, indices, palette, outPositions, inPositions, outNormals, inNormals, stride);
}

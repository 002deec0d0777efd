// Scalar blending routines on x87-layout palettes (three rows of four floats
// per 64-byte slot), and the reverse 4-weight routine of skinned patches on
// engine-layout slots. Each product sums x, y, z terms and the translation
// in that order.
#include <cstring>

#include "skinmatbl.h"

namespace {

// For floats of zero or more, the order of the bit patterns read as integers is the order of the
// values, so `SignedBits(w) >= kOneBits` means w >= 1.0f. Negative floats carry the sign bit, read
// as negative integers and fail the test.
const RzInt32 kOneBits = 0x3F800000;  // 1.0f

// memcpy reads the bits without breaking the aliasing rules that a pointer cast would.
inline RzInt32 SignedBits(RzReal r) {
    RzInt32 i;
    std::memcpy(&i, &r, sizeof i);
    return i;
}
// "> 0": a positive non-zero float.
inline bool Positive(RzReal r) { return SignedBits(r) > 0; }

// The offset is in bytes, not floats: with 64-byte slots, bone 2 starts at byte 128. The index is
// not checked against the palette size.
inline const RzReal *Slot(const void *palette, RzUInt32 bone) {
    return reinterpret_cast<const RzReal *>(static_cast<const RzUInt8 *>(palette) + RZP_SKIN_CACHE_SLOT_SIZE * bone);
}
// Four bone numbers share one word, the first in the low byte: 0x04030201 with k = 1 gives 2. k
// must stay below 4, since a shift by 32 is undefined.
inline RzUInt32 Bone(RzUInt32 word, RzUInt32 k) { return (word >> (8 * k)) & 0xFFu; }

// x87 slot: row r holds output component r.
inline RzV3d Point(const RzReal *s, const RzV3d &v) {
    return {v.x * s[0] + v.y * s[1] + v.z * s[2] + s[3], v.x * s[4] + v.y * s[5] + v.z * s[6] + s[7],
            v.x * s[8] + v.y * s[9] + v.z * s[10] + s[11]};
}
// The translation terms s[3], s[7] and s[11] are left out, so moving a bone does not bend normals.
// The result is not renormalised; a scaled slot gives a scaled normal.
inline RzV3d Direction(const RzReal *s, const RzV3d &v) {
    return {v.x * s[0] + v.y * s[1] + v.z * s[2], v.x * s[4] + v.y * s[5] + v.z * s[6],
            v.x * s[8] + v.y * s[9] + v.z * s[10]};
}

// The stride counts bytes, and just 12 bytes per vertex are written, so other fields of an
// interleaved vertex survive. memcpy also allows a destination that is not aligned for floats.
inline void Store(void *base, RzInt32 i, RzInt32 stride, const RzV3d &v) {
    RzReal f[3] = {v.x, v.y, v.z};
    std::memcpy(static_cast<RzUInt8 *>(base) + static_cast<std::ptrdiff_t>(i) * stride, f, sizeof f);
}
inline void Accumulate(RzV3d &acc, const RzV3d &v, RzReal w) {
    acc.x += w * v.x;
    acc.y += w * v.y;
    acc.z += w * v.z;
}
inline RzV3d Scaled(const RzV3d &v, RzReal w) { return {w * v.x, w * v.y, w * v.z}; }

// Up to `weights` bones per vertex, by the Blend4/Blend2 rules.
void BlendWeighted(RzInt32 weights, RzInt32 count, const RzReal *w, const RzUInt32 *ix, const void *palette,
                   void *outP, const RzV3d *inP, void *outN, const RzV3d *inN, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        const RzReal *wv = w + 4 * i;
        const RzUInt32 word = ix[i];
        // A leading weight of one or more hands the vertex to its first bone unscaled, and the
        // other weights are ignored: {1.2, 0.3} gives the plain transform by bone 0.
        if (SignedBits(wv[0]) >= kOneBits) {
            const RzReal *s = Slot(palette, Bone(word, 0));
            Store(outP, i, stride, Point(s, inP[i]));
            if (outN) Store(outN, i, stride, Direction(s, inN[i]));
            continue;
        }
        // Two bones are blended even when the second weight is zero, so the second index must
        // still name a readable slot. The third and fourth count only in order: {0.5, 0.3, 0, 0.2}
        // uses two bones, because the fourth weight is looked at only after a positive third.
        RzInt32 used = 2;
        if (weights == 4 && Positive(wv[2])) used = Positive(wv[3]) ? 4 : 3;
        RzV3d p = Scaled(Point(Slot(palette, Bone(word, 0)), inP[i]), wv[0]);
        for (RzInt32 k = 1; k < used; ++k) Accumulate(p, Point(Slot(palette, Bone(word, k)), inP[i]), wv[k]);
        Store(outP, i, stride, p);
        if (outN) {
            RzV3d n = Scaled(Direction(Slot(palette, Bone(word, 0)), inN[i]), wv[0]);
            for (RzInt32 k = 1; k < used; ++k) Accumulate(n, Direction(Slot(palette, Bone(word, k)), inN[i]), wv[k]);
            Store(outN, i, stride, n);
        }
    }
}

// Engine-layout slot (rows right, up, at, position).
inline RzV3d RowsPoint(const RzReal *r, const RzV3d &v) {
    // Here an output component is spread over the rows: x takes r[0], r[4], r[8] and r[12], the
    // transpose of Point. The fourth float of each row is never read.
    return {v.x * r[0] + v.y * r[4] + v.z * r[8] + r[12], v.x * r[1] + v.y * r[5] + v.z * r[9] + r[13],
            v.x * r[2] + v.y * r[6] + v.z * r[10] + r[14]};
}
inline RzV3d RowsDirection(const RzReal *r, const RzV3d &v) {
    return {v.x * r[0] + v.y * r[4] + v.z * r[8], v.x * r[1] + v.y * r[5] + v.z * r[9],
            v.x * r[2] + v.y * r[6] + v.z * r[10]};
}

inline RzV3d Load(const void *base, RzInt32 i, RzInt32 stride) {
    RzReal f[3];
    std::memcpy(f, static_cast<const RzUInt8 *>(base) + static_cast<std::ptrdiff_t>(i) * stride, sizeof f);
    return {f[0], f[1], f[2]};
}

}  // namespace

void RzpSkinX86Blend4(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride) {
    BlendWeighted(4, count, weights, indices, palette, outPositions, inPositions, outNormals, inNormals, stride);
}

// Weights still lie four to a vertex here; the third and fourth are skipped, not packed away.
void RzpSkinX86Blend2(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride) {
    BlendWeighted(2, count, weights, indices, palette, outPositions, inPositions, outNormals, inNormals, stride);
}

// With no weights to read, the low byte of each index word alone picks the slot, and its transform
// is stored at full strength.
void RzpSkinX86Blend1(RzInt32 count, const RzUInt32 *indices, const void *palette, void *outPositions,
                      const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        const RzReal *s = Slot(palette, Bone(indices[i], 0));
        Store(outPositions, i, stride, Point(s, inPositions[i]));
        if (outNormals) Store(outNormals, i, stride, Direction(s, inNormals[i]));
    }
}

void RzpSkinX86BlendSingle(RzInt32 count, const void *slot, void *outPositions, const RzV3d *inPositions,
                           void *outNormals, const RzV3d *inNormals, RzInt32 stride) {
    const RzReal *s = static_cast<const RzReal *>(slot);
    for (RzInt32 i = 0; i < count; ++i) {
        Store(outPositions, i, stride, Point(s, inPositions[i]));
        if (outNormals) Store(outNormals, i, stride, Direction(s, inNormals[i]));
    }
}

// Partial sums live in the output: the first bone overwrites what was there, and later bones load
// it, add to it and store it again, so the output memory must be readable.
void RzpSkinX86BlendReverse4(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                             void *outPositions, const RzV3d *inPositions, void *outNormals,
                             const RzV3d *inNormals, RzInt32 stride) {
    for (RzInt32 i = count - 1; i >= 0; --i) {
        const RzReal *wv = weights + 4 * i;
        const RzUInt32 word = indices[i];
        // The first weight that is not positive ends the vertex: {0.5, 0, 0.5, 0} applies bone 0
        // at half strength and nothing else. If the first weight is not positive, the vertex is
        // not written. Weights above one get no special case here.
        for (RzInt32 k = 0; k < 4 && Positive(wv[k]); ++k) {
            const RzReal *r = Slot(palette, Bone(word, static_cast<RzUInt32>(k)));
            RzV3d p = Scaled(RowsPoint(r, inPositions[i]), wv[k]);
            RzV3d n = outNormals ? Scaled(RowsDirection(r, inNormals[i]), wv[k]) : RzV3d{0, 0, 0};
            if (k > 0) {
                RzV3d op = Load(outPositions, i, stride);
                p = {op.x + p.x, op.y + p.y, op.z + p.z};
                if (outNormals) {
                    RzV3d on = Load(outNormals, i, stride);
                    n = {on.x + n.x, on.y + n.y, on.z + n.z};
                }
            }
            Store(outPositions, i, stride, p);
            if (outNormals) Store(outNormals, i, stride, n);
        }
    }
}

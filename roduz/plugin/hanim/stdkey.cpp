// Keyframe scheme 1 (float rotation-translation keys) and what both schemes
// share: the node matrix, blending, adding and the rotation interpolation.
#include "stdkey.h"

#include <cmath>

#include "stdkeyi.h"

// ---------------------------------------------------------------------------
// Shared arithmetic

void RzpHAnimSlerpWeights(RzReal d, RzReal u, RzReal *wA, RzReal *wB) {
    // The cutoff also keeps acos inside its domain: quaternions longer than unit length can give d
    // above 1, and those take the linear branch. With d = 0.5 and u = 0.5, θ is π/3 and both
    // weights are 0.5 / 0.866 ≈ 0.577.
    if (d < 0.999f) {
        // θ lies in [0, π/2] here, so the sine kernel needs no reduction.
        RzReal theta = std::acos(d);
        // θ is at least about 0.0447 here, so the divisor stays clear of zero; nearer to d = 1
        // this division would blow up.
        RzReal inverse = 1.0f / RztSinKernel(theta);
        *wA = RztSinKernel((1.0f - u) * theta) * inverse;
        *wB = RztSinKernel(u * theta) * inverse;
    } else {
        *wA = 1.0f - u;
        *wB = u;
    }
}

// The fraction is not clamped: a time outside the two keys gives a value below 0 or above 1, and
// the result is extrapolated. Keys at 1.0 and 3.0 with time 1.5 give 0.25.
RzReal RzpHAnimKeyFraction(RzReal time, RzReal timeA, RzReal timeB) {
    RzReal span = timeB - timeA;
    return span != 0.0f ? (time - timeA) / span : 0.0f;
}

// Rotation mixed from qA to qB (already on the same hemisphere).
static void MixRotation(RztQuat *out, const RztQuat *qA, const RztQuat *qB, RzReal wA, RzReal wB) {
    // The sum is not renormalised, so linear weights can leave it slightly short of unit length.
    // Each component is written after its own inputs are read, so out may be the same object as qA
    // or qB.
    out->x = wA * qA->x + wB * qB->x;
    out->y = wA * qA->y + wB * qB->y;
    out->z = wA * qA->z + wB * qB->z;
    out->w = wA * qA->w + wB * qB->w;
}

// At u = 0 the difference drops out and the result is a, which gives keys with equal times
// keyframe A's translation.
static void MixTranslation(RzV3d *out, const RzV3d *a, const RzV3d *b, RzReal u) {
    out->x = a->x + u * (b->x - a->x);
    out->y = a->y + u * (b->y - a->y);
    out->z = a->z + u * (b->z - a->z);
}

// Rotation step of interpolation and blending: B is negated (in place; the
// rotation it stands for is the same) when it points away from A.
static void InterpolateRotation(RztQuat *out, const RztQuat *qA, RztQuat *qB, RzReal u) {
    RzReal d = RztQuatDot(qA, qB);
    if (d < 0.0f) {
        qB->x = -qB->x;
        qB->y = -qB->y;
        qB->z = -qB->z;
        qB->w = -qB->w;
        // RzpHAnimSlerpWeights needs d ≥ 0. Negating B flips the sign of the dot product too, so
        // −0.8 becomes 0.8 without computing it again.
        d = -d;
    }
    RzReal wA, wB;
    RzpHAnimSlerpWeights(d, u, &wA, &wB);
    MixRotation(out, qA, qB, wA, wB);
}

// Fills only t and q of out; keyA and keyB stay as they were. qB must be writable, since its sign
// may be flipped.
void RzpHAnimInterpolateDecoded(RzpHAnimInterpFrame *out, const RztQuat *qA, RztQuat *qB, const RzV3d *tA,
                                const RzV3d *tB, RzReal u) {
    MixTranslation(&out->t, tA, tB, u);
    InterpolateRotation(&out->q, qA, qB, u);
}

void RzpHAnimRelative(RztQuat *q, RzV3d *t, const RztQuat *refQ, const RzV3d *refT) {
    RzReal length2 = RztQuatDot(refQ, refQ);
    if (length2 > 0.0f) {
        RzReal k = 1.0f / length2;
        // Conjugate divided by squared length, so the reference need not be a unit quaternion: (0,
        // 0, 0, 2) has length2 4 and k 0.25, giving the inverse (0, 0, 0, 0.5).
        RztQuat inverse = {-refQ->x * k, -refQ->y * k, -refQ->z * k, refQ->w * k};
        // The inverse goes on the left, so that RzpHAnimKeyAdd with the reference as frame1 and
        // this result as frame2 restores the rotation. q is both right operand and destination.
        RztQuatMultiply(q, &inverse, q);
    }
    // A plain difference, not turned into the reference's axes; it mirrors the plain sum in
    // RzpHAnimKeyAdd.
    t->x -= refT->x;
    t->y -= refT->y;
    t->z -= refT->z;
}

// ---------------------------------------------------------------------------
// Callbacks shared by both schemes

void RzpHAnimPlainKeyToMatrix(RzAffineMatrix *matrix, void *frame) {
    RzpHAnimFrameToMatrix(matrix, static_cast<RzpHAnimInterpFrame *>(frame));
}

// Factor 0 gives frame1's pose and factor 1 frame2's, apart from rounding. The frames are not
// const because frame2's quaternion may change sign.
void RzpHAnimKeyBlend(void *out, void *frame1, void *frame2, RzReal factor) {
    RzpHAnimInterpFrame *o = static_cast<RzpHAnimInterpFrame *>(out);
    RzpHAnimInterpFrame *f1 = static_cast<RzpHAnimInterpFrame *>(frame1);
    RzpHAnimInterpFrame *f2 = static_cast<RzpHAnimInterpFrame *>(frame2);
    RzpHAnimInterpolateDecoded(o, &f1->q, &f2->q, &f1->t, &f2->t, factor);
}

void RzpHAnimKeyAdd(void *out, void *frame1, void *frame2) {
    RzpHAnimInterpFrame *o = static_cast<RzpHAnimInterpFrame *>(out);
    const RzpHAnimInterpFrame *f1 = static_cast<RzpHAnimInterpFrame *>(frame1);
    const RzpHAnimInterpFrame *f2 = static_cast<RzpHAnimInterpFrame *>(frame2);
    // Quaternion products do not commute: exchanging frame1 and frame2 changes the rotation,
    // though not the translation.
    RztQuatMultiply(&o->q, &f1->q, &f2->q);
    RzV3dAdd(&o->t, &f1->t, &f2->t);
}

// ---------------------------------------------------------------------------
// Scheme 1

void RzpHAnimPlainKeyInterpolate(void *out, void *keyA, void *keyB, RzReal time, void *) {
    RzpHAnimPlainKey *a = static_cast<RzpHAnimPlainKey *>(keyA);
    RzpHAnimPlainKey *b = static_cast<RzpHAnimPlainKey *>(keyB);
    RzReal u = RzpHAnimKeyFraction(time, a->time, b->time);
    RzpHAnimInterpolateDecoded(static_cast<RzpHAnimInterpFrame *>(out), &a->q, &b->q, &a->t, &b->t, u);
}

// Only rotation and translation change; time and prevFrame stay, so the keyframe keeps its place
// in the clip.
void RzpHAnimPlainKeySubtract(void *key, void *reference) {
    RzpHAnimPlainKey *k = static_cast<RzpHAnimPlainKey *>(key);
    const RzpHAnimPlainKey *r = static_cast<RzpHAnimPlainKey *>(reference);
    RzpHAnimRelative(&k->q, &k->t, &r->q, &r->t);
}

RzInt32 RzpHAnimPlainKeySize(const RztAnimClip *clip) { return clip->frameCount * RZP_HANIM_PLAIN_KEY_STREAM_SIZE; }

void *RzpHAnimLinkPrevious(RztAnimClip *clip, RzInt32 index, RzUInt32 offset, RzUInt32 stride, bool *linkSeen,
                           bool *ok) {
    // The division drops any remainder: with stride 36, offsets 72 and 80 both name keyframe 2.
    // The unsigned comparison makes huge offsets count as "not earlier", and keyframe 0 can never
    // be linked.
    RzUInt32 previous = offset / stride;
    if (previous < static_cast<RzUInt32>(index)) {
        *linkSeen = true;
        return RztAnimClipGetKeyFrame(clip, static_cast<RzInt32>(previous));
    }
    // No earlier keyframe: a node's first keyframe, which must come before
    // every linked one.
    if (*linkSeen) *ok = false;
    // Null is returned in the failing case too, so callers must look at *ok to tell a first
    // keyframe from a misplaced one.
    return nullptr;
}

RzUInt32 RzpHAnimPreviousOffset(const RztAnimClip *clip, RzInt32 index, const void *previous, RzUInt32 stride) {
    // A keyframe without a previous one names itself.
    RzInt32 p = index;
    // The pointer distance is divided by the in-memory record size, then the index is scaled by
    // the streamed stride, as the two sizes can differ. Keyframe 3 gives 108 with stride 36.
    // Keyframe 5 without a previous one gives 180, which reads back as 5, not below 5, hence null.
    if (previous)
        p = static_cast<RzInt32>((static_cast<const RzUInt8 *>(previous) - static_cast<const RzUInt8 *>(clip->frames)) /
                                 clip->scheme->keyFrameSize);
    return static_cast<RzUInt32>(p) * stride;
}

RztAnimClip *RzpHAnimPlainKeyRead(RzByteStream *stream, RztAnimClip *clip) {
    bool linkSeen = false;
    bool ok = true;
    for (RzInt32 i = 0; i < clip->frameCount && ok; ++i) {
        RzUInt8 bytes[RZP_HANIM_PLAIN_KEY_STREAM_SIZE];
        // On failure the keyframes read so far stay in the clip, and the clip is not freed here.
        if (!RzByteStreamReadRequired(stream, bytes, sizeof bytes)) return nullptr;
        RzpHAnimPlainKey *key = static_cast<RzpHAnimPlainKey *>(RztAnimClipGetKeyFrame(clip, i));
        key->time = RzLoadLEReal(bytes);
        key->q.x = RzLoadLEReal(bytes + 4);
        key->q.y = RzLoadLEReal(bytes + 8);
        key->q.z = RzLoadLEReal(bytes + 12);
        key->q.w = RzLoadLEReal(bytes + 16);
        key->t.x = RzLoadLEReal(bytes + 20);
        key->t.y = RzLoadLEReal(bytes + 24);
        key->t.z = RzLoadLEReal(bytes + 28);
        // The link can be resolved at once because it points only to keyframes already read.
        key->prevFrame = static_cast<RzpHAnimPlainKey *>(
            RzpHAnimLinkPrevious(clip, i, RzLoadLE32(bytes + 32), RZP_HANIM_PLAIN_KEY_STREAM_SIZE, &linkSeen, &ok));
    }
    return ok ? clip : nullptr;
}

RzBool RzpHAnimPlainKeyWrite(const RztAnimClip *clip, RzByteStream *stream) {
    for (RzInt32 i = 0; i < clip->frameCount; ++i) {
        const RzpHAnimPlainKey *key =
            static_cast<const RzpHAnimPlainKey *>(RztAnimClipGetKeyFrame(const_cast<RztAnimClip *>(clip), i));
        RzUInt8 bytes[RZP_HANIM_PLAIN_KEY_STREAM_SIZE];
        // This order is the stream layout and must match the offsets in RzpHAnimPlainKeyRead:
        // eight floats fill bytes 0 to 31, the link offset bytes 32 to 35.
        const RzReal values[8] = {key->time, key->q.x, key->q.y, key->q.z, key->q.w, key->t.x, key->t.y, key->t.z};
        for (int v = 0; v < 8; ++v) RzStoreLEReal(bytes + 4 * v, values[v]);
        RzStoreLE32(bytes + 32, RzpHAnimPreviousOffset(clip, i, key->prevFrame, RZP_HANIM_PLAIN_KEY_STREAM_SIZE));
        if (!RzByteStreamWrite(stream, bytes, sizeof bytes)) return RZ_FALSE;
    }
    return RZ_TRUE;
}

// The entries are positional. The final 0 is the custom data size: this scheme has none, and its
// interpolation ignores that argument.
static const RztAnimScheme kPlainScheme = {
    RZP_HANIM_PLAIN_SCHEME_ID,
    sizeof(RzpHAnimInterpFrame),
    sizeof(RzpHAnimPlainKey),
    RzpHAnimPlainKeyToMatrix,
    RzpHAnimKeyBlend,
    RzpHAnimPlainKeyInterpolate,
    RzpHAnimKeyAdd,
    RzpHAnimPlainKeySubtract,
    RzpHAnimPlainKeyRead,
    RzpHAnimPlainKeyWrite,
    RzpHAnimPlainKeySize,
    0,
};

const RztAnimScheme *RzpHAnimPlainKeySchemeRecord(void) { return &kPlainScheme; }

RzBool RzpHAnimRegisterPlainKeyScheme(void) { return RztAnimRegisterScheme(&kPlainScheme); }

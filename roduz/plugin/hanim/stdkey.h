// Keyframe schemes of skeletons: scheme 1 keeps each keyframe's rotation
// quaternion and translation as floats, scheme 2 packs them into half-size
// floats, its translations scaled and offset once for the whole clip. Both interpolate into
// the same frame (quaternion and translation), so blending, adding and
// building node matrices are shared.
#ifndef STDKEY_H
#define STDKEY_H

#include <cstddef>

#include "rztanim.h"
#include "rztquat.h"
#include "plcore/bamatrix.h"

#define RZP_HANIM_PLAIN_SCHEME_ID 1
#define RZP_HANIM_PACKED_SCHEME_ID 2

// Sizes of the streamed forms (the in-memory records hold pointers and are
// larger on 64-bit builds; those sizes come from sizeof).
#define RZP_HANIM_PLAIN_KEY_STREAM_SIZE 36    // bytes per streamed scheme-1 keyframe, also its offset stride
#define RZP_HANIM_PACKED_KEY_STREAM_SIZE 22   // bytes per streamed scheme-2 keyframe
#define RZP_HANIM_PACKED_KEY_OFFSET_STRIDE 24 // scheme-2 previous-keyframe offsets count in 24-byte keyframes
#define RZP_HANIM_INTERP_FRAME_STREAM_SIZE 36 // an interpolated frame as skeleton streams count it

// Scheme-1 keyframe.
struct RzpHAnimPlainKey {
    RzpHAnimPlainKey *prevFrame;
    RzReal time;
    RztQuat q;
    RzV3d t;
};

// Scheme-2 keyframe: rotation and translation as 16-bit floats.
struct RzpHAnimPackedKey {
    RzpHAnimPackedKey *prevFrame;
    RzReal time;
    RzUInt16 q[4];  // x, y, z, w
    RzUInt16 t[3];  // x, y, z, before the clip's scale and offset
    RzUInt16 unused;
};

// Scheme-2 custom data of a clip: translation = stored × scale + offset.
struct RzpHAnimPackedCustom {
    RzV3d offset;
    RzV3d scale;
};

// Interpolated frame of both schemes.
struct RzpHAnimInterpFrame {
    void *keyA;
    void *keyB;
    RztQuat q;
    RzV3d t;
};

// The keyframes and frames start with the toolkit's headers.
static_assert(offsetof(RzpHAnimPlainKey, prevFrame) == offsetof(RztAnimKeyFrameHeader, prevFrame) &&
                  offsetof(RzpHAnimPlainKey, time) == offsetof(RztAnimKeyFrameHeader, time),
              "scheme-1 keyframes begin with the keyframe header");
static_assert(offsetof(RzpHAnimPackedKey, prevFrame) == offsetof(RztAnimKeyFrameHeader, prevFrame) &&
                  offsetof(RzpHAnimPackedKey, time) == offsetof(RztAnimKeyFrameHeader, time),
              "scheme-2 keyframes begin with the keyframe header");
static_assert(offsetof(RzpHAnimInterpFrame, keyA) == offsetof(RztAnimInterpFrameHeader, keyA) &&
                  offsetof(RzpHAnimInterpFrame, keyB) == offsetof(RztAnimInterpFrameHeader, keyB),
              "interpolated frames begin with the frame header");
static_assert(sizeof(RzpHAnimPackedCustom) == 24, "packed custom data is six floats");

// Scheme 2's half-size float: the sign on top (bit 15), then a 4-bit exponent
// code k over an 11-bit fraction f, worth ±(1 + f/2048) × 2^(k−15), or 0 when
// all bits but the sign are clear. Encoding
// rounds to nearest, saturates at ±1.99951171875 (2 and above, infinities
// and NaNs included) and flushes magnitudes of 2^−15 and below to a signed 0.
RzUInt16 RzpHAnimPackFloat16(RzReal value);
RzReal RzpHAnimUnpackFloat16(RzUInt16 code);

// Registers scheme 2 with the animation toolkit (after every engine open).
// 1, or 0 with the toolkit's error.
RzBool RzpHAnimRegisterPackedKeyScheme(void);
// Registers scheme 1 (done by the skeleton plug-in's open). 1 / 0.
RzBool RzpHAnimRegisterPlainKeyScheme(void);
// The scheme records as registered.
const RztAnimScheme *RzpHAnimPlainKeySchemeRecord(void);
const RztAnimScheme *RzpHAnimPackedKeySchemeRecord(void);

// Local matrix of a node from an interpolated frame (both schemes): the
// rotation of the quaternion as it is (not normalised), position = the
// translation, flags 3.
void RzpHAnimPlainKeyToMatrix(RzAffineMatrix *matrix, void *frame);
// Inline form used per node by the skeleton's matrix pass.
inline RzAffineMatrix *RzpHAnimFrameToMatrix(RzAffineMatrix *m, const RzpHAnimInterpFrame *f) {
    RztQuatToMatrixRotation(m, &f->q);
    m->pos = f->t;
    m->pad1 = m->pad2 = m->pad3 = 0;
    return m;
}

// Frame between two keyframes at a time: translation linear, rotation by
// spherical interpolation (linear weights once the quaternions are within
// 0.999 of each other), along the shorter arc. Scheme 1 negates B's stored
// quaternion for that (the rotation is the same); scheme 2 works on decoded
// copies and applies the clip's scale and offset. Keyframes with equal times
// give keyframe A's value.
void RzpHAnimPlainKeyInterpolate(void *out, void *keyA, void *keyB, RzReal time, void *customData);
void RzpHAnimPackedKeyInterpolate(void *out, void *keyA, void *keyB, RzReal time, void *customData);
// out := blend of two frames by factor (frame 2's quaternion is negated in
// place when the two point apart).
void RzpHAnimKeyBlend(void *out, void *frame1, void *frame2, RzReal factor);
// out.q := frame1.q ⊗ frame2.q, out.t := frame1.t + frame2.t.
void RzpHAnimKeyAdd(void *out, void *frame1, void *frame2);
// key := key relative to reference: q := reference.q⁻¹ ⊗ q, t := t − reference.t.
// A reference quaternion of length 0 leaves the rotation as it is.
void RzpHAnimPlainKeySubtract(void *key, void *reference);
// The same on decoded values, stored encoded; translations as stored.
void RzpHAnimPackedKeySubtract(void *key, void *reference);

// Stream callbacks: keyframes (and scheme 2's custom data) of a clip. Reading
// fails (null) on a short read, and when a keyframe that follows a linked one
// names no earlier keyframe as its previous one (a keyframe naming itself or
// a later one has no previous keyframe: only nodes' first keyframes, which
// lead the clip, may).
RztAnimClip *RzpHAnimPlainKeyRead(RzByteStream *stream, RztAnimClip *clip);
RzBool RzpHAnimPlainKeyWrite(const RztAnimClip *clip, RzByteStream *stream);
RzInt32 RzpHAnimPlainKeySize(const RztAnimClip *clip);
RztAnimClip *RzpHAnimPackedKeyRead(RzByteStream *stream, RztAnimClip *clip);
RzBool RzpHAnimPackedKeyWrite(const RztAnimClip *clip, RzByteStream *stream);
RzInt32 RzpHAnimPackedKeySize(const RztAnimClip *clip);

#endif

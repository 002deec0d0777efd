// Keyframe scheme 2: rotation-translation keys packed into 16-bit floats,
// with a per-clip translation offset and scale.
#include <cstring>

#include "stdkey.h"
#include "stdkeyi.h"

// Copying the bytes reads the float's bit pattern without breaking the language's aliasing rules.
static RzUInt32 FloatBits(RzReal value) {
    RzUInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

static RzReal BitsFloat(RzUInt32 bits) {
    RzReal value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

RzUInt16 RzpHAnimPackFloat16(RzReal value) {
    RzUInt32 a = FloatBits(value);
    // The biased exponent: 127 stands for magnitudes from 1 up to 2.
    RzInt32 e = static_cast<RzInt32>((a >> 23) & 0xFF);
    // Round to nearest: add half a unit of an 11-bit fraction (2^(e − 139),
    // with the input's sign) unless that half unit is not a normal float or
    // the sum would run into infinity.
    if ((a & 0x800u) && e - 12 > 0 && !(e >= 254 && (a & 0x7FF000u) == 0x7FF000u)) {
        // Bit 11 is the highest bit that will be dropped, so when it is set the value lies at
        // least halfway to the next code, and ties move away from zero. For 1 + 2^−12, e is 127
        // and half is 2^−12; the sum 1 + 2^−11 packs as 0x7801.
        RzReal half = BitsFloat((a & 0x80000000u) | (static_cast<RzUInt32>(e - 12) << 23));
        volatile RzReal sum = value + half;  // rounded to single precision
        a = FloatBits(sum);
    }
    // Drops the 12 fraction bits that the 11-bit fraction has no room for.
    RzUInt32 c = a & ~0xFFFu;
    // The tested bit is the top exponent bit, set from 2 upwards. The fill gives exponent 255 and
    // a full fraction; 255 − 112 = 143, whose low four bits are 15, so the code becomes 0x7FFF
    // plus the sign.
    if (a & 0x40000000u) c |= 0x7FFFF000u;  // 2 and above saturate, sign kept
    RzUInt32 ec = (c >> 23) & 0xFF;
    // Exactly 2^−15 passes this test with ec = 112 and fraction 0, but its code is then all zeros,
    // which decodes as 0. The smallest nonzero code, 1, is worth (1 + 1/2048) × 2^−15.
    if (ec < 112) c &= 0x80000000u;  // below 2^−15: signed zero
    RzUInt32 sign = (c >> 16) & 0x8000u;
    if ((c & 0x7FFFFFFFu) == 0) return static_cast<RzUInt16>(sign);
    // 0.75 has ec 126 and top fraction bits 0x400, so the exponent code is 14 and the result
    // 0x7400.
    return static_cast<RzUInt16>(sign | (((ec - 112) & 0xF) << 11) | ((c >> 12) & 0x7FF));
}

RzReal RzpHAnimUnpackFloat16(RzUInt16 code) {
    RzUInt32 v = code;
    RzUInt32 bits = (v & 0x8000u) << 16;
    // The shift lines the code up with a float's exponent and fraction, and 0x38000000 adds 112 to
    // the exponent. 0x7400 becomes 0x07400000, then 0x3F400000, which is 0.75. Zero must skip the
    // addition or it would decode as 2^−15.
    if (v & 0x7FFFu) bits |= ((v & 0x7FFFu) << 12) + 0x38000000u;
    return BitsFloat(bits);
}

static void DecodeRotation(RztQuat *q, const RzpHAnimPackedKey *key) {
    q->x = RzpHAnimUnpackFloat16(key->q[0]);
    q->y = RzpHAnimUnpackFloat16(key->q[1]);
    q->z = RzpHAnimUnpackFloat16(key->q[2]);
    q->w = RzpHAnimUnpackFloat16(key->q[3]);
}

// These are stored units, below 2 in magnitude; the clip's scale and offset are applied
// separately.
static void DecodeTranslation(RzV3d *t, const RzpHAnimPackedKey *key) {
    t->x = RzpHAnimUnpackFloat16(key->t[0]);
    t->y = RzpHAnimUnpackFloat16(key->t[1]);
    t->z = RzpHAnimUnpackFloat16(key->t[2]);
}

void RzpHAnimPackedKeyInterpolate(void *out, void *keyA, void *keyB, RzReal time, void *customData) {
    const RzpHAnimPackedKey *a = static_cast<RzpHAnimPackedKey *>(keyA);
    const RzpHAnimPackedKey *b = static_cast<RzpHAnimPackedKey *>(keyB);
    // Decoded copies: a sign flip of B lands in qB, and the clip's keyframes stay unchanged.
    RztQuat qA, qB;
    RzV3d tA, tB;
    DecodeRotation(&qA, a);
    DecodeRotation(&qB, b);
    DecodeTranslation(&tA, a);
    DecodeTranslation(&tB, b);
    RzReal u = RzpHAnimKeyFraction(time, a->time, b->time);
    RzpHAnimInterpFrame *frame = static_cast<RzpHAnimInterpFrame *>(out);
    RzpHAnimInterpolateDecoded(frame, &qA, &qB, &tA, &tB, u);
    // Scaling after the interpolation needs one pass instead of two and, being linear, gives the
    // same result apart from rounding. A stored 0.5 with scale 10 and offset 3 becomes 8. Without
    // custom data the translation stays in stored units.
    if (customData) {
        const RzpHAnimPackedCustom *c = static_cast<const RzpHAnimPackedCustom *>(customData);
        frame->t.x = frame->t.x * c->scale.x + c->offset.x;
        frame->t.y = frame->t.y * c->scale.y + c->offset.y;
        frame->t.z = frame->t.z * c->scale.z + c->offset.z;
    }
}

void RzpHAnimPackedKeySubtract(void *key, void *reference) {
    RzpHAnimPackedKey *k = static_cast<RzpHAnimPackedKey *>(key);
    const RzpHAnimPackedKey *r = static_cast<RzpHAnimPackedKey *>(reference);
    RztQuat q, refQ;
    RzV3d t, refT;
    DecodeRotation(&q, k);
    DecodeRotation(&refQ, r);
    DecodeTranslation(&t, k);
    DecodeTranslation(&refT, r);
    // Both keyframes are fully decoded before anything is written back, so key and reference may
    // be the same record.
    RzpHAnimRelative(&q, &t, &refQ, &refT);
    k->q[0] = RzpHAnimPackFloat16(q.x);
    k->q[1] = RzpHAnimPackFloat16(q.y);
    k->q[2] = RzpHAnimPackFloat16(q.z);
    k->q[3] = RzpHAnimPackFloat16(q.w);
    // Encoding again rounds, and differences of 2 or more saturate: 1.5 − (−1.5) = 3 is stored as
    // about 1.9995.
    k->t[0] = RzpHAnimPackFloat16(t.x);
    k->t[1] = RzpHAnimPackFloat16(t.y);
    k->t[2] = RzpHAnimPackFloat16(t.z);
}

// The custom data is counted once per clip, not per keyframe: 10 keyframes take 10 × 22 + 24 = 244
// bytes.
RzInt32 RzpHAnimPackedKeySize(const RztAnimClip *clip) {
    return clip->frameCount * RZP_HANIM_PACKED_KEY_STREAM_SIZE + static_cast<RzInt32>(sizeof(RzpHAnimPackedCustom));
}

RztAnimClip *RzpHAnimPackedKeyRead(RzByteStream *stream, RztAnimClip *clip) {
    bool linkSeen = false;
    bool ok = true;
    for (RzInt32 i = 0; i < clip->frameCount && ok; ++i) {
        RzUInt8 bytes[RZP_HANIM_PACKED_KEY_STREAM_SIZE];
        if (!RzByteStreamReadRequired(stream, bytes, sizeof bytes)) return nullptr;
        RzpHAnimPackedKey *key = static_cast<RzpHAnimPackedKey *>(RztAnimClipGetKeyFrame(clip, i));
        key->time = RzLoadLEReal(bytes);
        for (int v = 0; v < 4; ++v) key->q[v] = RzLoadLE16(bytes + 4 + 2 * v);
        for (int v = 0; v < 3; ++v) key->t[v] = RzLoadLE16(bytes + 12 + 2 * v);
        // This field is not in the stream, so it is set here to give it a defined value.
        key->unused = 0;
        // The link offset counts 24 bytes per keyframe although a streamed one takes 22: offset 48
        // names keyframe 2. Dividing by 22 would pick wrong keyframes further into the clip.
        key->prevFrame = static_cast<RzpHAnimPackedKey *>(
            RzpHAnimLinkPrevious(clip, i, RzLoadLE32(bytes + 18), RZP_HANIM_PACKED_KEY_OFFSET_STRIDE, &linkSeen, &ok));
    }
    // A bad link ends the read before the custom data, which is left unread in the stream.
    if (!ok) return nullptr;
    RzUInt8 custom[sizeof(RzpHAnimPackedCustom)];
    if (!RzByteStreamReadRequired(stream, custom, sizeof custom)) return nullptr;
    // customData must already point to room for an RzpHAnimPackedCustom; it is filled here, not
    // allocated.
    RzpHAnimPackedCustom *c = static_cast<RzpHAnimPackedCustom *>(clip->customData);
    RzReal *fields[6] = {&c->offset.x, &c->offset.y, &c->offset.z, &c->scale.x, &c->scale.y, &c->scale.z};
    for (int v = 0; v < 6; ++v) *fields[v] = RzLoadLEReal(custom + 4 * v);
    return clip;
}

RzBool RzpHAnimPackedKeyWrite(const RztAnimClip *clip, RzByteStream *stream) {
    for (RzInt32 i = 0; i < clip->frameCount; ++i) {
        const RzpHAnimPackedKey *key =
            static_cast<const RzpHAnimPackedKey *>(RztAnimClipGetKeyFrame(const_cast<RztAnimClip *>(clip), i));
        RzUInt8 bytes[RZP_HANIM_PACKED_KEY_STREAM_SIZE];
        RzStoreLEReal(bytes, key->time);
        for (int v = 0; v < 4; ++v) RzStoreLE16(bytes + 4 + 2 * v, key->q[v]);
        for (int v = 0; v < 3; ++v) RzStoreLE16(bytes + 12 + 2 * v, key->t[v]);
        // Must use the same stride as the reader, or links would resolve to other keyframes.
        RzStoreLE32(bytes + 18, RzpHAnimPreviousOffset(clip, i, key->prevFrame, RZP_HANIM_PACKED_KEY_OFFSET_STRIDE));
        if (!RzByteStreamWrite(stream, bytes, sizeof bytes)) return RZ_FALSE;
    }
    const RzpHAnimPackedCustom *c = static_cast<const RzpHAnimPackedCustom *>(clip->customData);
    // Offset before scale, after all the keyframes, as RzpHAnimPackedKeyRead expects. The custom
    // data is written even for a clip without keyframes, so customData must be set.
    const RzReal values[6] = {c->offset.x, c->offset.y, c->offset.z, c->scale.x, c->scale.y, c->scale.z};
    RzUInt8 custom[sizeof(RzpHAnimPackedCustom)];
    for (int v = 0; v < 6; ++v) RzStoreLEReal(custom + 4 * v, values[v]);
    return RzByteStreamWrite(stream, custom, sizeof custom) ? RZ_TRUE : RZ_FALSE;
}

// The packed scheme's id is 2: game code treats clips of scheme 2 as packed.
static const RztAnimScheme kPackedScheme = {
    RZP_HANIM_PACKED_SCHEME_ID,
    sizeof(RzpHAnimInterpFrame),
    sizeof(RzpHAnimPackedKey),
    RzpHAnimPlainKeyToMatrix,
    RzpHAnimKeyBlend,
    RzpHAnimPackedKeyInterpolate,
    RzpHAnimKeyAdd,
    RzpHAnimPackedKeySubtract,
    RzpHAnimPackedKeyRead,
    RzpHAnimPackedKeyWrite,
    RzpHAnimPackedKeySize,
    sizeof(RzpHAnimPackedCustom),
};

const RztAnimScheme *RzpHAnimPackedKeySchemeRecord(void) { return &kPackedScheme; }

RzBool RzpHAnimRegisterPackedKeyScheme(void) { return RztAnimRegisterScheme(&kPackedScheme); }

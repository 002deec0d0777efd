// Animation toolkit: scheme table, clips and interpolators.
#include "rztanim.h"

#include <cmath>
#include <cstring>

#include "badevice.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT_ANIM_CHUNK_CLIP);
static const RzMemoryHint kPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT_ANIM_CHUNK_CLIP);

// Keyframes start behind the clip header at an 8-byte boundary (pointers in
// keyframes stay aligned on both word sizes).
static const std::size_t kClipHeaderSize = RZ_ALIGN_UP(sizeof(RztAnimClip), static_cast<std::size_t>(8));
// Largest allocation a clip or interpolator may ask for.
static const RzUInt64 kMaxBlock = 0x7FFFFFFFu;
// Fewest bytes a keyframe of any scheme takes in a stream (its time).
static const RzUInt64 kMinStreamKeySize = 4;
// Size of the entries of the toolkit's pool.
static const RzUInt32 kPoolEntrySize = 24;

// The scheme table and the toolkit's entry pool (one engine at a time).
static RztAnimScheme schemeTable[RZT_ANIM_MAX_SCHEMES];
static RzInt32 schemeCount = 0;
static RzEntryPool *animPool = nullptr;
static RzInt32 poolEntriesPerBlock = 128;
static RzInt32 poolPreallocatedBlocks = 1;

static RzBool RaiseAnim(RzInt32 code) {
    RzErrorSet(RZT_ANIM_PLUGIN_ID, code);
    return RZ_FALSE;
}

static RztAnimKeyFrameHeader *KeyHeader(void *key) { return static_cast<RztAnimKeyFrameHeader *>(key); }
static RztAnimInterpFrameHeader *FrameHeader(void *frame) { return static_cast<RztAnimInterpFrameHeader *>(frame); }

// ---------------------------------------------------------------------------
// Toolkit set-up

static void *RztAnimOpen(void *object, RzInt32, RzInt32) {
    RzUInt32 perBlock = poolEntriesPerBlock > 0 ? static_cast<RzUInt32>(poolEntriesPerBlock) : 1u;
    RzUInt32 blocks = poolPreallocatedBlocks > 0 ? static_cast<RzUInt32>(poolPreallocatedBlocks) : 0u;
    animPool = RzEntryPoolNewInPlace(kPoolEntrySize, perBlock, 4, blocks, nullptr, kPoolHint);
    if (!animPool) return RzErrorNull(RZ_ERR_NO_MEMORY);
    return object;
}

static void *RztAnimClose(void *object, RzInt32, RzInt32) {
    schemeCount = 0;
    if (animPool) {
        RzEntryPoolDelete(animPool);
        animPool = nullptr;
    }
    return object;
}

RzBool RztAnimSetPoolParams(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    poolEntriesPerBlock = entriesPerBlock;
    poolPreallocatedBlocks = preallocatedBlocks;
    return RZ_TRUE;
}

const RzEntryPool *RztAnimPool(void) { return animPool; }

RzBool RztAnimAttach(void) {
    return RzEngineAddExtension(0, RZT_ANIM_PLUGIN_ID, RztAnimOpen, RztAnimClose) > 0 ? RZ_TRUE : RZ_FALSE;
}

const RztAnimScheme *RztAnimGetScheme(RzInt32 schemeId) {
    for (RzInt32 i = 0; i < schemeCount; ++i)
        if (schemeTable[i].schemeId == schemeId) return &schemeTable[i];
    return nullptr;
}

RzBool RztAnimRegisterScheme(const RztAnimScheme *scheme) {
    if (!scheme) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    if (schemeCount >= RZT_ANIM_MAX_SCHEMES) return RaiseAnim(RZT_ANIM_ERR_SCHEME_TABLE_FULL);
    if (RztAnimGetScheme(scheme->schemeId)) return RaiseAnim(RZT_ANIM_ERR_SCHEME_REGISTERED);
    // A keyframe stride of 0 would stall the stepping, and the toolkit itself
    // reads the headers of keyframes and frames.
    if (scheme->keyFrameSize < static_cast<RzInt32>(sizeof(RztAnimKeyFrameHeader)) ||
        scheme->frameSize < static_cast<RzInt32>(sizeof(RztAnimInterpFrameHeader)) || scheme->customDataSize < 0 ||
        !scheme->interpolateCallback)
        return RaiseAnim(RZT_ANIM_ERR_BAD_SIZE);
    schemeTable[schemeCount++] = *scheme;
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Clips

static RztAnimClip *ClipAllocate(const RztAnimScheme *scheme, RzInt32 frameCount, RzReal duration,
                                 RzUInt32 flags) {
    if (frameCount <= 0 || !(duration > 0.0f)) {
        RaiseAnim(RZT_ANIM_ERR_BAD_CLIP);
        return nullptr;
    }
    RzUInt64 keyBytes = static_cast<RzUInt64>(frameCount) * static_cast<RzUInt64>(scheme->keyFrameSize);
    RzUInt64 total = kClipHeaderSize + keyBytes + static_cast<RzUInt64>(scheme->customDataSize);
    if (total > kMaxBlock) return RzErrorNull<RztAnimClip>(RZ_ERR_NO_MEMORY);
    void *block = RzCalloc(1, static_cast<std::size_t>(total), kObjectHint);
    if (!block) return RzErrorNull<RztAnimClip>(RZ_ERR_NO_MEMORY);
    RztAnimClip *clip = static_cast<RztAnimClip *>(block);
    clip->scheme = scheme;
    clip->frameCount = frameCount;
    clip->flags = flags;
    clip->duration = duration;
    clip->frames = static_cast<RzUInt8 *>(block) + kClipHeaderSize;
    clip->customData =
        scheme->customDataSize > 0 ? static_cast<RzUInt8 *>(clip->frames) + static_cast<std::size_t>(keyBytes) : nullptr;
    return clip;
}

RztAnimClip *RztAnimClipCreate(RzInt32 schemeId, RzInt32 frameCount, RzReal duration, RzUInt32 flags) {
    const RztAnimScheme *scheme = RztAnimGetScheme(schemeId);
    if (!scheme) return RzErrorNullModule<RztAnimClip>(RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_SCHEME_UNKNOWN);
    return ClipAllocate(scheme, frameCount, duration, flags);
}

RztAnimClip *RztAnimClipReadStream(RzByteStream *stream) {
    if (!stream) return RzErrorNull<RztAnimClip>(RZ_ERR_NULL_ARGUMENT);
    RzUInt32 version = 0;
    if (!RzByteStreamReadUInt32(stream, &version)) return nullptr;
    if (version != RZT_ANIM_CLIP_VERSION) return nullptr;
    RzUInt8 fields[16];
    if (!RzByteStreamReadRequired(stream, fields, sizeof fields)) return nullptr;
    RzInt32 schemeId = RzLoadLEInt32(fields);
    RzInt32 frameCount = RzLoadLEInt32(fields + 4);
    RzUInt32 flags = RzLoadLE32(fields + 8);
    RzReal duration = RzLoadLEReal(fields + 12);
    const RztAnimScheme *scheme = RztAnimGetScheme(schemeId);
    if (!scheme) return RzErrorNullModule<RztAnimClip>(RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_SCHEME_UNKNOWN);
    if (!scheme->streamReadCallback) return RzErrorNullModule<RztAnimClip>(RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP);
    // Every stored keyframe starts with its 4-byte time: a stream that cannot
    // hold that many is refused before the keyframes are allocated.
    if (frameCount > 0 && static_cast<RzUInt64>(frameCount) * kMinStreamKeySize > RzByteStreamAvailable(stream))
        return RzErrorNullModule<RztAnimClip>(RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP);
    RztAnimClip *clip = ClipAllocate(scheme, frameCount, duration, flags);
    if (!clip) return nullptr;
    // A clip whose keyframes did not all arrive would play garbage links.
    if (!scheme->streamReadCallback(stream, clip)) {
        RztAnimClipDelete(clip);
        return RzErrorNullModule<RztAnimClip>(RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP);
    }
    return clip;
}

RzInt32 RztAnimClipStreamSize(const RztAnimClip *clip) {
    if (!clip || !clip->scheme->streamSizeCallback) return 0;
    return 20 + clip->scheme->streamSizeCallback(clip);
}

const RztAnimClip *RztAnimClipWriteStream(const RztAnimClip *clip, RzByteStream *stream) {
    if (!clip || !stream) return RzErrorNull<const RztAnimClip>(RZ_ERR_NULL_ARGUMENT);
    const RztAnimScheme *scheme = clip->scheme;
    if (!scheme->streamWriteCallback)
        return RzErrorNullModule<const RztAnimClip>(RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP);
    RzUInt8 fields[20];
    RzStoreLE32(fields, RZT_ANIM_CLIP_VERSION);
    RzStoreLE32(fields + 4, static_cast<RzUInt32>(scheme->schemeId));
    RzStoreLE32(fields + 8, static_cast<RzUInt32>(clip->frameCount));
    RzStoreLE32(fields + 12, clip->flags);
    RzStoreLEReal(fields + 16, clip->duration);
    if (!RzByteStreamWrite(stream, fields, sizeof fields)) return nullptr;
    if (!scheme->streamWriteCallback(clip, stream)) return nullptr;
    return clip;
}

RzBool RztAnimClipDelete(RztAnimClip *clip) {
    if (clip) RzEngineFree(clip);
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Interpolators

RztAnimInterp *RztAnimInterpCreate(RzInt32 nodeCount, RzInt32 maxFrameSize) {
    if (nodeCount < 0 || maxFrameSize < static_cast<RzInt32>(sizeof(RztAnimInterpFrameHeader))) {
        RaiseAnim(RZT_ANIM_ERR_BAD_SIZE);
        return nullptr;
    }
    RzUInt64 total = RZT_ANIM_INTERP_HEADER_SIZE +
                     static_cast<RzUInt64>(nodeCount) * static_cast<RzUInt64>(maxFrameSize);
    if (total > kMaxBlock) return RzErrorNull<RztAnimInterp>(RZ_ERR_NO_MEMORY);
    RztAnimInterp *interp = static_cast<RztAnimInterp *>(RzCalloc(1, static_cast<std::size_t>(total), kObjectHint));
    if (!interp) return RzErrorNull<RztAnimInterp>(RZ_ERR_NO_MEMORY);
    interp->maxFrameSize = maxFrameSize;
    interp->frameSize = maxFrameSize;
    interp->keyFrameSize = -1;
    interp->nodeCount = nodeCount;
    interp->callbackTime = -1.0f;
    interp->self = interp;
    return interp;
}

RzBool RztAnimInterpDelete(RztAnimInterp *interp) {
    if (interp) RzEngineFree(interp);
    return RZ_TRUE;
}

RzBool RztAnimInterpSetScheme(RztAnimInterp *interp, RzInt32 schemeId) {
    if (!interp) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    const RztAnimScheme *scheme = RztAnimGetScheme(schemeId);
    if (!scheme) return RaiseAnim(RZT_ANIM_ERR_SCHEME_UNKNOWN);
    interp->applyCallback = scheme->applyCallback;
    interp->blendCallback = scheme->blendCallback;
    interp->interpolateCallback = scheme->interpolateCallback;
    interp->addCallback = scheme->addCallback;
    return RZ_TRUE;
}

// Puts a checked clip on the interpolator at time 0 with every node between
// its first two keyframes.
static void InterpRestart(RztAnimInterp *interp, RztAnimClip *clip) {
    const RztAnimScheme *scheme = clip->scheme;
    interp->clip = clip;
    interp->currentTime = 0.0f;
    interp->frameSize = scheme->frameSize;
    interp->keyFrameSize = scheme->keyFrameSize;
    interp->applyCallback = scheme->applyCallback;
    interp->blendCallback = scheme->blendCallback;
    interp->interpolateCallback = scheme->interpolateCallback;
    interp->addCallback = scheme->addCallback;
    RzInt32 n = interp->nodeCount;
    for (RzInt32 i = 0; i < n; ++i) {
        void *frame = RztAnimInterpGetFrame(interp, i);
        void *keyA = RztAnimClipGetKeyFrame(clip, i);
        void *keyB = RztAnimClipGetKeyFrame(clip, n + i);
        interp->interpolateCallback(frame, keyA, keyB, 0.0f, clip->customData);
        FrameHeader(frame)->keyA = keyA;
        FrameHeader(frame)->keyB = keyB;
    }
    interp->nextFrame = RztAnimClipGetKeyFrame(clip, 2 * n);
}

RzBool RztAnimInterpSetClip(RztAnimInterp *interp, RztAnimClip *clip) {
    if (!interp || !clip || !clip->scheme) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    // Each node needs a pair of keyframes, and its frame must fit the room
    // the interpolator was made with.
    if (clip->frameCount < 2 * static_cast<RzInt64>(interp->nodeCount) ||
        clip->scheme->frameSize > interp->maxFrameSize)
        return RaiseAnim(RZT_ANIM_ERR_CLIP_MISMATCH);
    if (!(clip->duration > 0.0f)) return RaiseAnim(RZT_ANIM_ERR_BAD_CLIP);
    InterpRestart(interp, clip);
    return RZ_TRUE;
}

static void InterpFireCallbacks(RztAnimInterp *interp, bool fire, bool looped) {
    if (fire && interp->timeCallback) {
        if (!interp->timeCallback(interp, interp->timeCallbackData)) interp->timeCallback = nullptr;
    }
    if (looped && interp->loopCallback) {
        if (!interp->loopCallback(interp, interp->loopCallbackData)) interp->loopCallback = nullptr;
    }
}

static void InterpInterpolateAll(RztAnimInterp *interp) {
    RztAnimClip *clip = interp->clip;
    for (RzInt32 i = 0; i < interp->nodeCount; ++i) {
        void *frame = RztAnimInterpGetFrame(interp, i);
        RztAnimInterpFrameHeader *h = FrameHeader(frame);
        interp->interpolateCallback(frame, h->keyA, h->keyB, interp->currentTime, clip->customData);
    }
}

// Brings in every keyframe whose previous keyframe has been reached: that
// keyframe's node moves on to the pair (its keyB, the new keyframe). The node
// is searched cyclically from just after the last one found, which is
// usually the right one since keyframes are stored in the order they are
// consumed. The search is bounded to one round: a keyframe that no node
// waits for (a clip that breaks the order) is passed over.
static void InterpStepForward(RztAnimInterp *interp) {
    RztAnimClip *clip = interp->clip;
    RzUInt8 *next = static_cast<RzUInt8 *>(interp->nextFrame);
    RzUInt8 *end = static_cast<RzUInt8 *>(clip->frames) +
                   static_cast<std::size_t>(clip->frameCount) * static_cast<std::size_t>(interp->keyFrameSize);
    RzInt32 n = interp->nodeCount;
    RzInt32 cursor = 0;
    while (next < end) {
        void *prev = KeyHeader(next)->prevFrame;
        if (prev && KeyHeader(prev)->time > interp->currentTime) break;
        for (RzInt32 probe = 0; prev && probe < n; ++probe) {
            RztAnimInterpFrameHeader *h = FrameHeader(RztAnimInterpGetFrame(interp, cursor));
            cursor = cursor + 1 < n ? cursor + 1 : 0;
            if (h->keyB == prev) {
                h->keyA = h->keyB;
                h->keyB = next;
                break;
            }
        }
        next += interp->keyFrameSize;
    }
    interp->nextFrame = next;
}

RzBool RztAnimInterpAddTime(RztAnimInterp *interp, RzReal step) {
    if (!interp) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    if (!(step > 0.0f) || !interp->clip) return RZ_TRUE;
    RztAnimClip *clip = interp->clip;
    RzReal callbackTime = interp->callbackTime;
    bool fire = interp->currentTime < callbackTime && interp->currentTime + step >= callbackTime;
    RzReal t = interp->currentTime + step;
    bool looped = false;
    RzReal duration = clip->duration;
    if (t > duration && duration > 0.0f) {
        // Wrap with one remainder rather than by repeated subtraction, which
        // never ends for a huge time (t − d == t in floats). The time lands in
        // (0, duration], as the subtraction would leave it; a later loop
        // passes the callback time when the first one past the end does.
        looped = true;
        fire = fire || t - duration >= callbackTime;
        RzReal wrapped = std::fmod(t, duration);
        t = wrapped > 0.0f ? wrapped : duration;
        InterpRestart(interp, clip);
    }
    interp->currentTime = t;
    if (!interp->nextFrame) {
        InterpRestart(interp, clip);
        interp->currentTime = t;
    }
    InterpStepForward(interp);
    InterpInterpolateAll(interp);
    InterpFireCallbacks(interp, fire, looped);
    return RZ_TRUE;
}

RzBool RztAnimInterpSubTime(RztAnimInterp *interp, RzReal step) {
    if (!interp) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    if (!(step > 0.0f) || !interp->clip) return RZ_TRUE;
    RztAnimClip *clip = interp->clip;
    RzReal callbackTime = interp->callbackTime;
    bool fire = interp->currentTime > callbackTime && interp->currentTime - step <= callbackTime;
    RzReal t = interp->currentTime - step;
    bool looped = false;
    if (t < 0.0f) {
        // Below the start: continue back from the end of the clip, found by
        // replaying from the start up to the wrapped time.
        RzReal duration = clip->duration;
        RzReal wrapped = std::fmod(t, duration);
        if (wrapped < 0.0f) wrapped += duration;
        InterpRestart(interp, clip);
        RztAnimInterpAddTime(interp, wrapped);
        fire = fire || interp->currentTime < callbackTime;
        looped = true;
    } else {
        interp->currentTime = t;
        for (RzInt32 i = 0; i < interp->nodeCount; ++i) {
            void *frame = RztAnimInterpGetFrame(interp, i);
            RztAnimInterpFrameHeader *h = FrameHeader(frame);
            while (t < KeyHeader(h->keyA)->time && KeyHeader(h->keyA)->prevFrame) {
                h->keyB = h->keyA;
                h->keyA = KeyHeader(h->keyA)->prevFrame;
            }
            interp->interpolateCallback(frame, h->keyA, h->keyB, t, clip->customData);
        }
        interp->nextFrame = nullptr;
    }
    InterpFireCallbacks(interp, fire, looped);
    return RZ_TRUE;
}

RzBool RztAnimInterpSetTime(RztAnimInterp *interp, RzReal time) {
    if (!interp) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    RzReal d = time - interp->currentTime;
    if (d < 0.0f) return RztAnimInterpSubTime(interp, -d);
    return RztAnimInterpAddTime(interp, d);
}

RzBool RztAnimInterpBlendInto(RztAnimInterp *out, RztAnimInterp *in1, RztAnimInterp *in2, RzReal factor) {
    if (!out || !in1 || !in2 || !out->blendCallback) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    if (in1->nodeCount < out->nodeCount || in2->nodeCount < out->nodeCount) return RaiseAnim(RZT_ANIM_ERR_BAD_SIZE);
    for (RzInt32 i = 0; i < out->nodeCount; ++i)
        out->blendCallback(RztAnimInterpGetFrame(out, i), RztAnimInterpGetFrame(in1, i),
                           RztAnimInterpGetFrame(in2, i), factor);
    return RZ_TRUE;
}

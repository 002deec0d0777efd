// Animation toolkit: keyframe animations played independently of what they
// animate. A keyframe scheme registers the callbacks that handle one keyframe
// format; a clip is an array of keyframes all of one scheme; an interpolator holds,
// per animated node, the pair of keyframes around the current time and the
// value interpolated between them. The toolkit moves time forwards and
// back, walks keyframe pairs along the clip and round past its end, raises
// the time and loop callbacks, mixes a pair of interpolators and loads clips
// from streams.
#ifndef RZTANIM_H
#define RZTANIM_H

#include "rztypes.h"
#include "plcore/bastream.h"

struct RzEntryPool;

struct RzAffineMatrix;

#define RZT_ANIM_PLUGIN_ID 0x1B7
// Chunk type of an animation clip.
#define RZT_ANIM_CHUNK_CLIP 0x1Bu
// Version word at the start of a clip's chunk body.
#define RZT_ANIM_CLIP_VERSION 0x100u
// Capacity of the scheme table.
#define RZT_ANIM_MAX_SCHEMES 16

// Errors raised with plug-in id 0x1B7.
enum RztAnimErrorCode : RzInt32 {
    RZT_ANIM_ERR_SCHEME_REGISTERED = 0,  // a scheme with that id is registered already
    RZT_ANIM_ERR_SCHEME_TABLE_FULL = 1,
    RZT_ANIM_ERR_SCHEME_UNKNOWN = 2,     // no scheme registered with that id
    RZT_ANIM_ERR_CLIP_MISMATCH = 3,      // the clip does not fit the interpolator
    RZT_ANIM_ERR_BAD_CLIP = 4,           // clip data that cannot be played (bad header, keys or links)
    RZT_ANIM_ERR_BAD_SIZE = 5,           // a node count or record size out of range
};

// Every keyframe begins with this: the same node's previous keyframe (null
// for a node's first keyframe) and the keyframe's time in seconds.
struct RztAnimKeyFrameHeader {
    void *prevFrame;
    RzReal time;
};

// Every interpolated frame begins with this: the node's current keyframe pair.
struct RztAnimInterpFrameHeader {
    void *keyA;
    void *keyB;
};

struct RztAnimClip;
struct RztAnimInterp;

// Local matrix of a node from its interpolated frame.
typedef void (*RztAnimApplyCallback)(RzAffineMatrix *matrix, void *frame);
// out := blend of two interpolated frames by a factor (0: in1, 1: in2).
typedef void (*RztAnimBlendCallback)(void *out, void *in1, void *in2, RzReal factor);
// out := the value between two keyframes at a time; custom data of the clip.
typedef void (*RztAnimInterpolateCallback)(void *out, void *keyA, void *keyB, RzReal time, void *customData);
// out := combination of two interpolated frames.
typedef void (*RztAnimAddCallback)(void *out, void *in1, void *in2);
// Makes key relative to reference, in place.
typedef void (*RztAnimSubtractCallback)(void *key, void *reference);
// Reads the clip's frameCount keyframes and its custom data: the clip or null.
typedef RztAnimClip *(*RztAnimStreamReadCallback)(RzByteStream *stream, RztAnimClip *clip);
// Writes them: 1 or 0.
typedef RzBool (*RztAnimStreamWriteCallback)(const RztAnimClip *clip, RzByteStream *stream);
// Their size in a stream.
typedef RzInt32 (*RztAnimStreamSizeCallback)(const RztAnimClip *clip);

// A keyframe scheme; the table keeps copies.
struct RztAnimScheme {
    RzInt32 schemeId;
    RzInt32 frameSize;     // bytes of one interpolated frame in memory
    RzInt32 keyFrameSize;  // bytes of one keyframe in memory
    RztAnimApplyCallback applyCallback;
    RztAnimBlendCallback blendCallback;
    RztAnimInterpolateCallback interpolateCallback;
    RztAnimAddCallback addCallback;
    RztAnimSubtractCallback subtractCallback;
    RztAnimStreamReadCallback streamReadCallback;
    RztAnimStreamWriteCallback streamWriteCallback;
    RztAnimStreamSizeCallback streamSizeCallback;
    RzInt32 customDataSize;  // bytes of custom data per clip
};

// A clip: one allocation holding this header, the keyframes and the custom
// data. Node i starts with keyframe i and continues with keyframe n + i (n
// nodes); every keyframe past 2n − 1 follows its prevFrame in the order in
// which the interpolator consumes them (by the time of their prevFrame).
struct RztAnimClip {
    const RztAnimScheme *scheme;  // the scheme's table entry
    RzInt32 frameCount;
    RzUInt32 flags;               // carried, not interpreted here
    RzReal duration;              // seconds, above 0
    void *frames;
    void *customData;             // null when the scheme has none
};

// Time and loop callbacks: a null result removes the callback.
typedef RztAnimInterp *(*RztAnimInterpCallback)(RztAnimInterp *interp, void *data);

// An interpolator: this header followed by nodeCount interpolated frames
// (maxFrameSize bytes of room per node; the stride used is frameSize).
struct RztAnimInterp {
    RztAnimClip *clip;   // shared, not owned
    RzReal currentTime;
    void *nextFrame;     // the next keyframe to bring in; null: replay from the start at the next advance
    RztAnimInterpCallback timeCallback;
    void *timeCallbackData;
    RzReal callbackTime;  // the time callback fires when time passes it
    RztAnimInterpCallback loopCallback;
    void *loopCallbackData;
    RzInt32 maxFrameSize;
    RzInt32 frameSize;
    RzInt32 keyFrameSize;
    RzInt32 nodeCount;
    RzInt32 reserved0;
    RzInt32 reserved1;
    RztAnimInterp *self;
    RztAnimApplyCallback applyCallback;
    RztAnimBlendCallback blendCallback;
    RztAnimInterpolateCallback interpolateCallback;
    RztAnimAddCallback addCallback;
};

// Byte offset of the interpolated frames behind the header.
#define RZT_ANIM_INTERP_HEADER_SIZE RZ_ALIGN_UP(sizeof(RztAnimInterp), sizeof(void *))

// Interpolated frame i of an interpolator (stride frameSize).
inline void *RztAnimInterpGetFrame(RztAnimInterp *interp, RzInt32 i) {
    return reinterpret_cast<RzUInt8 *>(interp) + RZT_ANIM_INTERP_HEADER_SIZE +
           static_cast<std::size_t>(i) * static_cast<std::size_t>(interp->frameSize);
}
// Keyframe i of a clip.
inline void *RztAnimClipGetKeyFrame(RztAnimClip *clip, RzInt32 i) {
    return static_cast<RzUInt8 *>(clip->frames) +
           static_cast<std::size_t>(i) * static_cast<std::size_t>(clip->scheme->keyFrameSize);
}

// ---------------------------------------------------------------------------
// Toolkit set-up

// Entries per block and preallocated blocks of the toolkit's entry pool;
// before the engine opens (defaults 128 and 1). Returns 1.
RzBool RztAnimSetPoolParams(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);
// The toolkit's entry pool, made with those parameters when the engine
// opens; null while the engine is not open.
const RzEntryPool *RztAnimPool(void);
// Registers the toolkit's per-engine open and close callbacks; before the
// engine opens. 1, or 0 when the registration was refused.
RzBool RztAnimAttach(void);

// Copies a scheme into the table (after the engine opened; the table is
// emptied when it closes). 1, or 0: null scheme 0x80000016; table full 1;
// id present 0; sizes too small for the keyframe and frame headers, or no
// interpolate callback, 5.
RzBool RztAnimRegisterScheme(const RztAnimScheme *scheme);
// The table entry of a scheme id, or null (no error raised).
const RztAnimScheme *RztAnimGetScheme(RzInt32 schemeId);

// ---------------------------------------------------------------------------
// Clips

// A clip of a registered scheme with zeroed keyframes and custom data, for
// callers that fill keyframes themselves. The caller owns it (free with
// RztAnimClipDelete). Null: unknown scheme 2; frameCount not above 0 or
// duration not above 0, 4; too large or out of memory 0x80000013.
RztAnimClip *RztAnimClipCreate(RzInt32 schemeId, RzInt32 frameCount, RzReal duration, RzUInt32 flags);
// Reads a clip from the body of an animation chunk (the caller has read the
// chunk header). Null: a version other than 0x100 (no error); unknown scheme
// 2; a duration not above 0, no keyframes, keyframes that are truncated or
// link forwards 4 (a read error may already be pending).
RztAnimClip *RztAnimClipReadStream(RzByteStream *stream);
// Body size of the clip's animation chunk (header fields and keyframes).
RzInt32 RztAnimClipStreamSize(const RztAnimClip *clip);
// Writes the clip as the body of an animation chunk (the caller writes the
// chunk header with RztAnimClipStreamSize). The clip or null (a write error,
// or 4 when the scheme cannot write).
const RztAnimClip *RztAnimClipWriteStream(const RztAnimClip *clip, RzByteStream *stream);
// Frees a clip (null accepted). Returns 1.
RzBool RztAnimClipDelete(RztAnimClip *clip);

// ---------------------------------------------------------------------------
// Interpolators

// An interpolator for nodeCount nodes with room for frames of maxFrameSize
// bytes: frameSize = maxFrameSize, keyFrameSize −1, callbackTime −1, time 0,
// no clip, no callbacks, zeroed frames. The caller owns it (free with
// RztAnimInterpDelete). Null: nodeCount below 0 or maxFrameSize too small
// for a frame header, 5; out of memory 0x80000013.
RztAnimInterp *RztAnimInterpCreate(RzInt32 nodeCount, RzInt32 maxFrameSize);
// Frees an interpolator (null accepted); its clip is not freed. Returns 1.
RzBool RztAnimInterpDelete(RztAnimInterp *interp);
// Takes the apply, blend, interpolate and add callbacks of a scheme. 1, or 0
// with 2 for an unknown id.
RzBool RztAnimInterpSetScheme(RztAnimInterp *interp, RzInt32 schemeId);
// Plays a clip from time 0: takes the scheme's sizes and callbacks and
// interpolates every node between its first two keyframes. 1, or 0 with the
// interpolator unchanged: null argument 0x80000016; the clip has fewer than
// 2 × nodeCount keyframes or frames larger than maxFrameSize, 3; its duration
// is not above 0, 4.
RzBool RztAnimInterpSetClip(RztAnimInterp *interp, RztAnimClip *clip);
// Advances time by step (a step not above 0 does nothing), wrapping past the
// clip's end (a time equal to the duration does not wrap), then fires the
// time callback when callbackTime was passed and the loop callback when the
// clip wrapped. Returns 1.
RzBool RztAnimInterpAddTime(RztAnimInterp *interp, RzReal step);
// Moves time back by step (a step not above 0 does nothing); going below 0
// wraps to the end of the clip. Callbacks as for advancing. Returns 1.
RzBool RztAnimInterpSubTime(RztAnimInterp *interp, RzReal step);
// Moves to a time through RztAnimInterpAddTime or RztAnimInterpSubTime.
// Returns 1.
RzBool RztAnimInterpSetTime(RztAnimInterp *interp, RzReal time);
// For each node of out: out's blend callback (out frame, in1 frame, in2 frame,
// factor), each interpolator addressed with its own frameSize. 1, or 0 with
// 0x80000016 for a null argument or no blend callback, 5 when in1 or in2 has
// fewer nodes than out.
RzBool RztAnimInterpBlendInto(RztAnimInterp *out, RztAnimInterp *in1, RztAnimInterp *in2, RzReal factor);

#endif

// What the two keyframe schemes share inside the plug-in.
#ifndef STDKEYI_H
#define STDKEYI_H

#include "stdkey.h"

// Weights of A and B for a fraction u when their quaternions' dot product is
// d (0 ≤ d): spherical below 0.999, linear from there on.
void RzpHAnimSlerpWeights(RzReal d, RzReal u, RzReal *wA, RzReal *wB);
// (time − timeA) / (timeB − timeA); 0 for equal times.
RzReal RzpHAnimKeyFraction(RzReal time, RzReal timeA, RzReal timeB);
// out := translation and rotation between A and B at fraction u; qB is
// negated in place when it points away from qA.
void RzpHAnimInterpolateDecoded(RzpHAnimInterpFrame *out, const RztQuat *qA, RztQuat *qB, const RzV3d *tA,
                                const RzV3d *tB, RzReal u);
// q := refQ⁻¹ ⊗ q (unchanged for a zero refQ); t := t − refT.
void RzpHAnimRelative(RztQuat *q, RzV3d *t, const RztQuat *refQ, const RzV3d *refT);
// Keyframe `index`'s previous keyframe from its streamed byte offset: the
// earlier keyframe offset / stride, or null when the offset names no earlier
// keyframe; *linkSeen records that a keyframe was linked, and a keyframe
// without a previous one after that clears *ok.
void *RzpHAnimLinkPrevious(RztAnimClip *clip, RzInt32 index, RzUInt32 offset, RzUInt32 stride, bool *linkSeen,
                           bool *ok);
// Streamed byte offset of a keyframe's previous keyframe (its own for none).
RzUInt32 RzpHAnimPreviousOffset(const RztAnimClip *clip, RzInt32 index, const void *previous, RzUInt32 stride);

#endif

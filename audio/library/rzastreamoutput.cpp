/*
 * Plays packets pulled from a source node through a voice whose buffer is a ring of equal slots.
 * Each RzaStreamOutputCommit first follows the play cursor to see which slots were finished, then
 * applies the requested state, then completes the previous slot write and starts at most one new
 * one. The count of queued slots ties these steps together: cursor progress lowers it, completed
 * writes raise it, and the voice starts once it covers the whole ring. Silence fills slots when
 * data is late or has ended, and its marks in the slot records let the cursor step tell a stall
 * from the end.
 */
#include "rzastreamoutput.h"

#include <cstring>

#include "rzastreamheader.h"

namespace {

const RzaStreamPosition kNoPosition = {nullptr, RZA_SEGMENT_BY_INDEX, 0, 0.0f, RZA_POSITION_FRAMES, 0};

bool AllQueued(const RzaDSoundStreamOutput *o) { return o->queued >= o->count; }

// Step 1: which slots the cursor passed since the last pass.
void FollowCursor(RzaDSoundStreamOutput *o) {
    if (!o->voice.playing(o->voice.context)) return;
    const RzUInt32 c = o->voice.cursor(o->voice.context) % o->ringFrames;
    const RzUInt32 k = c / o->framesPerPacket;
    // Slots passed since the last pass, counted around the ring: with 4 slots, going from slot 3
    // to slot 1 gives 1 + 4 - 3 = 2. A full lap counts as 0, so passes must come less than one lap
    // apart.
    const RzUInt32 played = k >= o->lastPlayed ? k - o->lastPlayed : k + o->count - o->lastPlayed;
    const RzaOutputSlot &at = o->slots[k];
    // When the cursor has run beyond the queued slots, the record at k is stale, so the last
    // reported position is the base instead.
    const RzaStreamPosition &from = played > o->queued ? o->playing : at.position;
    const RzUInt32 offset = c - k * o->framesPerPacket;
    o->playing.segment = from.segment;
    o->playing.kind = from.kind;
    o->playing.frames = from.frames + (from.units == RZA_POSITION_FRAMES ? offset : o->framesPerPacket - 1);
    // Set after the frames are computed, because from may refer to o->playing itself and its old
    // units are needed there.
    o->playing.units = RZA_POSITION_FRAMES;
    o->queued = played > o->queued ? 0 : o->queued - played;
    // The last packet may fill only part of its slot, so the end is reached at its last frame:
    // with 100 frames, at offset 99. The test for 0 keeps the subtraction from wrapping.
    bool end = k == o->endSlot && at.frames > 0 && offset >= at.frames - 1;
    bool silence = false;
    // Visits the slots that were left behind, newest first. With 4 slots, k = 1 and played = 2
    // these are slots 0 and 3.
    for (RzUInt32 back = 1; back <= played && back <= o->count; ++back) {
        const RzUInt32 slot = (k + o->count - back) % o->count;
        if (slot == o->endSlot) end = true;
        if (o->slots[slot].position.units == 0) silence = true;
    }
    if (end) {
        RzaNodeSetRequestedState(&o->node, RZA_REQUEST_STOP);
        // Slot numbers stay below count, so this value means that no slot holds the end.
        o->endSlot = 2 * o->count;
        // The end is tested before silence, so the silence queued behind the last packet is not
        // mistaken for late data.
        if (o->pending == &o->silence) o->pending = nullptr;
    } else if (silence) {
        // Data came late: the ring starts again once it is full, from its
        // start. What was queued behind the silence goes with it.
        RzaNodeStoreState(&o->node, RZA_NODE_STARVED);
        o->voice.reset(o->voice.context);
        o->queued = 0;
        o->lastPlayed = 0;
        o->savedCursor = 0;
        // A packet being written is written again into the new ring.
        o->writePending = 0;
        if (o->pending == &o->silence) o->pending = nullptr;
        return;
    }
    o->lastPlayed = k;
    o->savedCursor = c;
}

// Step 2: the state by the request; false when the pass skips to the
// voice's commit.
bool FollowRequest(RzaDSoundStreamOutput *o) {
    RzaSourceNode &n = o->node;
    switch (RzaNodeGetRequest(&n)) {
    case RZA_REQUEST_STOP: {
        if (RzaNodeGetState(&n) == RZA_NODE_STOPPED) return false;
        // Pausing through the control function keeps the cursor, from which a later play
        // continues.
        if (o->voice.playing(o->voice.context)) RzaStreamOutputControl(o, 0, 0);
        RzaNodeApplyRequest(&n);
        // Called once, on the change to stopped.
        if (o->onEnd != nullptr) o->onEnd(o, o->endUser);
        return false;
    }
    case RZA_REQUEST_PLAY:
        if (RzaNodeGetState(&n) != RZA_NODE_PLAYING && RzaNodeGetState(&n) != RZA_NODE_STARVED) {
            if (AllQueued(o)) {
                if (!o->voice.playing(o->voice.context)) RzaStreamOutputControl(o, 1, 0);
                RzaNodeApplyRequest(&n);
            } else {
                // The voice must not start on a partly filled ring; later passes write the
                // remaining slots first.
                RzaNodeStoreState(&n, RZA_NODE_PRIMING);
            }
        }
        break;
    case RZA_REQUEST_PRIME:
        break;
    default:
        return false;
    }
    if (RzaNodeGetState(&n) == RZA_NODE_PRIMING) {
        if (o->voice.playing(o->voice.context)) RzaStreamOutputControl(o, 0, 0);
        if (RzaNodeGetRequest(&n) == RZA_REQUEST_PRIME && AllQueued(o)) RzaNodeApplyRequest(&n);
    } else if (RzaNodeGetState(&n) == RZA_NODE_STARVED && AllQueued(o)) {
        if (RzaNodeGetRequest(&n) == RZA_REQUEST_PRIME) {
            RzaNodeStoreState(&n, RZA_NODE_PRIMING);
        } else {
            RzaNodeStoreState(&n, RZA_NODE_PLAYING);
            // After a stall the ring was refilled from slot 0, so play begins there and not at a
            // saved cursor.
            o->voice.setCursor(o->voice.context, 0);
            o->lastPlayed = 0;
            o->savedCursor = 0;
            o->voice.play(o->voice.context, 1);
        }
    }
    return true;
}

// Steps 3 and 4: completes the last write, then writes the next slot.
void WriteSlots(RzaDSoundStreamOutput *o) {
    // A write takes two passes: one starts it, a later one flushes it. Only a flushed slot counts
    // as queued and lets its packet go.
    if (o->writePending) {
        if (o->pending == nullptr) return;
        if (o->voice.flush(o->voice.context)) {
            // The flag is read before the release, because a stream's release hook clears it.
            if ((o->pending->flags & RZA_PACKET_LAST) != 0) o->endSlot = o->lastWritten;
            ++o->queued;
            RzaPacketDesc *done = o->pending;
            o->pending = nullptr;
            RzaPacketDescRelease(done);
        }
        // After a failed flush the packet is still pending, and the code below writes it again.
        o->writePending = 0;
    }
    if (AllQueued(o)) return;
    if (o->pending == nullptr) {
        // Behind the last packet the ring is filled up with silence, so a stream shorter than the
        // ring can still fill it and start.
        if (o->endSlot < o->count) {
            o->pending = &o->silence;
        } else {
            // Silence fills in for late data only while the voice plays:
            // priming, or stopped after a stall, the ring waits for data.
            o->pending = RzaNodePull(&o->node);
            const RzUInt32 state = RzaNodeGetState(&o->node);
            if (o->pending == nullptr && state != RZA_NODE_PRIMING && state != RZA_NODE_STARVED) {
                o->pending = &o->silence;
            }
        }
        if (o->pending == nullptr) return;
        if (o->pending->flags == 0x10u) {
            // A descriptor without data: released, no slot written this pass.
            RzaPacketDesc *empty = o->pending;
            o->pending = nullptr;
            RzaPacketDescRelease(empty);
            return;
        }
        if (o->pending != &o->silence && o->pending->position != nullptr) o->pending->position->units &= 3;
    }
    // The slot after the queued ones, counted from the slot being played;
    // a voice that does not play counts from the last slot it played.
    const RzUInt32 k = o->voice.playing(o->voice.context)
                           ? (o->voice.cursor(o->voice.context) % o->ringFrames) / o->framesPerPacket
                           : o->lastPlayed;
    // queued includes the slot being played: with 4 slots, k = 3 and 2 queued, slots 3 and 0 are
    // taken and slot 1 is next.
    const RzUInt32 slot = (o->queued + k) % o->count;
    RzaPacketDesc *d = o->pending;
    const RzUInt32 bytes = d->size < o->bytesPerPacket ? d->size : o->bytesPerPacket;
    // A refused write leaves the packet pending for the next pass.
    if (!o->voice.write(o->voice.context, slot * o->bytesPerPacket, d->data, bytes)) return;
    RzaOutputSlot &s = o->slots[slot];
    if (d == &o->silence) {
        s.position = o->silencePosition;
        // Units of 0 mark the slot as silence for FollowCursor.
        s.position.units = 0;
    } else {
        s.position = d->position != nullptr ? *d->position : kNoPosition;
        o->silencePosition = s.position;  // silence after it reports the same position
    }
    s.frames = RzaSampleFormatBytesToFrames(&o->format, bytes);
    o->lastWritten = slot;
    o->writePending = 1;
}

}  // namespace

RzBool RzaStreamOutputConstruct(RzaDSoundStreamOutput *output, const RzaSampleFormat *format,
                                RzUInt32 bytesPerPacket, RzUInt32 slots, const RzaStreamOutputVoice *voice,
                                RzaStreamOutputEndFunc onEnd, void *endUser, const RzaNodeNotify *notify) {
    RzaDSoundStreamOutput *o = output;
    std::memset(static_cast<void *>(o), 0, sizeof(*o));
    RzaNodeConstruct(&o->node, 1, 0, notify);
    o->count = slots != 0 ? slots : 2u;
    o->bytesPerPacket = bytesPerPacket;
    o->voice = *voice;
    o->onEnd = onEnd;
    o->endUser = endUser;
    o->format = *format;
    o->channels = format->channels == 2 ? 2u : 1u;
    o->alloc = RzaStreamAllocDefault;
    o->free = RzaStreamFreeDefault;
    o->framesPerPacket = RzaSampleFormatBytesToFrames(format, bytesPerPacket);
    // Failing here or at the allocation leaves slots null, which the destruct and flush functions
    // check before they use the block or the voice.
    if (o->framesPerPacket == 0 || o->count > 255) return 0;
    o->ringFrames = o->framesPerPacket * o->count;
    // The slot records, then the silence packet.
    const std::size_t bytes = sizeof(RzaOutputSlot) * o->count + bytesPerPacket;
    o->slots = static_cast<RzaOutputSlot *>(o->alloc(bytes, o->allocUser));
    if (o->slots == nullptr) return 0;
    std::memset(static_cast<void *>(o->slots), 0, bytes);
    for (RzUInt32 i = 0; i < o->count; ++i) o->slots[i] = RzaOutputSlot{kNoPosition, 0};
    o->playing = kNoPosition;
    o->silencePosition = kNoPosition;
    o->silence = RzaPacketDesc{0, reinterpret_cast<RzUInt8 *>(o->slots + o->count), bytesPerPacket,
                               &o->silencePosition, nullptr};
    // Silence in the stream's own samples: zero bytes would play unsigned
    // samples at their lowest value, a click wherever silence fills in.
    for (RzUInt32 k = 0; k < bytesPerPacket; ++k) o->silence.data[k] = RzaSampleFormatSilenceByte(format, k);
    o->endSlot = 2 * o->count;
    o->volume = 1.0f;
    RzaNodeStoreRequest(&o->node, RZA_REQUEST_STOP);
    RzaNodeCommitState(&o->node);
    return 1;
}

void RzaStreamOutputDestruct(RzaDSoundStreamOutput *output) {
    // The flush comes first because the pending packet can be the silence, whose bytes lie in the
    // block freed next.
    RzaStreamOutputFlush(output, 1);
    if (output->slots != nullptr) output->free(output->slots, output->allocUser);
    output->slots = nullptr;
    RzaNodeDestruct(&output->node);
}

void RzaStreamOutputControl(RzaDSoundStreamOutput *output, RzBool play, RzBool reset) {
    RzaStreamOutputVoice &v = output->voice;
    if (reset) {
        output->savedCursor = 0;
        output->lastPlayed = 0;
        v.reset(v.context);
        if (play) v.play(v.context, 1);
    } else if (play) {
        v.setCursor(v.context, output->savedCursor);
        v.play(v.context, 1);
    } else {
        // The cursor is saved before the voice stops. The modulus is replaced by 1 when the ring
        // has no frames, to avoid dividing by 0.
        output->savedCursor = v.cursor(v.context) % (output->ringFrames != 0 ? output->ringFrames : 1u);
        v.play(v.context, 0);
    }
}

void RzaStreamOutputFlush(RzaDSoundStreamOutput *output, RzBool drop) {
    RzaDSoundStreamOutput *o = output;
    // Without drop only the end mark is forgotten: queued slots play on and new packets follow
    // them.
    o->endSlot = 2 * o->count;
    if (!drop) return;
    if (o->pending != nullptr) {
        RzaPacketDesc *pending = o->pending;
        o->pending = nullptr;
        RzaPacketDescRelease(pending);
    }
    o->writePending = 0;
    if (o->slots != nullptr && o->voice.playing(o->voice.context)) {
        o->voice.reset(o->voice.context);
        // Starved makes FollowRequest wait for a full ring and then restart from its beginning.
        RzaNodeStoreState(&o->node, RZA_NODE_STARVED);
    }
    o->queued = o->savedCursor = o->lastPlayed = 0;
}

// Volume and pan are unfolded into left and right gains, one is replaced, and the pair is folded
// back. From volume 1 and pan 0, a right gain of 0.5 gives volume 1 and pan -0.5, which the next
// call unfolds to 1 and 0.5 again.
void RzaStreamOutputSetChannelGain(RzaDSoundStreamOutput *output, RzInt32 channel, RzInt32 outputIndex, RzReal gain) {
    RzaDSoundStreamOutput *o = output;
    if (outputIndex >= 2) return;
    const RzReal v = o->volume, p = o->pan;
    RzReal left = v, right = v;
    if (p < 0.0f) {
        right = (p + 1.0f) * v;
    } else {
        left = (1.0f - p) * v;
    }
    // A mono stream feeds both outputs, so the output index picks the side; for stereo the source
    // channel does.
    const RzInt32 selector = o->channels == 1 ? outputIndex : channel;
    if (selector == 0) {
        left = gain;
    } else {
        right = gain;
    }
    o->volume = left > right ? left : right;
    // Near silence the division is skipped and the pan returns to the centre.
    o->pan = o->volume > 0.00001f ? (right - left) / o->volume : 0.0f;
}

void RzaStreamOutputCommit(RzaDSoundStreamOutput *output) {
    RzaDSoundStreamOutput *o = output;
    // The cursor comes first so that the request and write steps work with an up-to-date queue
    // count. The voice's commit runs even when no slots are to be written.
    FollowCursor(o);
    if (FollowRequest(o)) WriteSlots(o);
    o->voice.commit(o->voice.context);
}

// The stream output: the consumer at the end of a playback chain. It pulls
// the packets of one sub-stream, writes each into a ring of N packet slots
// of a looping voice's wave, learns from the voice's play cursor which
// slots were played, refills them, plays silence when data is late and
// stops once the stream's last packet was played. The voice and its ring
// wave are reached through a seam: on Windows a DirectSound voice, in
// tests a fake.
#ifndef RZASTREAMOUTPUT_H
#define RZASTREAMOUTPUT_H

#include "rzaformat.h"
#include "rzasourcenode.h"
#include "rzastreamheader.h"

struct RzaStreamOutputVoice {
    void *context;
    RzBool (*playing)(void *context);
    // The play cursor in frames of the ring, as of the voice's last commit.
    RzUInt32 (*cursor)(void *context);
    void (*setCursor)(void *context, RzUInt32 frames);
    void (*play)(void *context, RzBool play);  // start where the cursor stands, or pause
    void (*reset)(void *context);              // stop and rewind to the ring's start
    // Writes bytes of the stream's format at the byte offset of the ring
    // wave; 0 when it cannot (the write is tried again later).
    RzBool (*write)(void *context, RzUInt32 offset, const void *data, RzUInt32 bytes);
    RzBool (*flush)(void *context);  // 1 once what was written is in place
    void (*commit)(void *context);   // the voice applies what was asked of it
};

struct RzaOutputSlot {
    RzaStreamPosition position;  // units 0: a silence slot
    RzUInt32 frames;
};

struct RzaDSoundStreamOutput;
typedef void (*RzaStreamOutputEndFunc)(RzaDSoundStreamOutput *output, void *user);

struct RzaDSoundStreamOutput {
    RzaSourceNode node;
    RzaStreamOutputVoice voice;
    RzaStreamPosition playing;  // the playing position
    RzaOutputSlot *slots;
    RzUInt32 bytesPerPacket, framesPerPacket, ringFrames;
    RzUInt32 queued;  // slots written and not yet played
    RzUInt32 count;   // N
    RzaPacketDesc *pending;
    RzaPacketDesc silence;
    RzaStreamPosition silencePosition;
    RzUInt32 endSlot;  // 2N: none
    RzUInt32 savedCursor;
    RzUInt32 lastPlayed;
    RzUInt32 lastWritten;
    RzUInt32 channels;
    RzBool writePending;
    RzaSampleFormat format;
    RzReal volume, pan;  // the voice's
    RzaStreamOutputEndFunc onEnd;
    void *endUser;
    RzaStreamAllocFunc alloc;
    RzaStreamFreeFunc free;
    void *allocUser;
};

// Sets up the output for the sub-stream's format and bytes per packet with
// N slots (0: 2), stopped (state 3). False without memory or for a format
// of no frames per packet.
RzBool RzaStreamOutputConstruct(RzaDSoundStreamOutput *output, const RzaSampleFormat *format,
                                RzUInt32 bytesPerPacket, RzUInt32 slots, const RzaStreamOutputVoice *voice,
                                RzaStreamOutputEndFunc onEnd, void *endUser, const RzaNodeNotify *notify);
// Drops what is pending, stops the voice, frees the slots.
void RzaStreamOutputDestruct(RzaDSoundStreamOutput *output);
// With reset: the saved cursor and last played slot become 0 and the voice
// plays or stops; without: play resumes at the saved cursor, stop saves it.
void RzaStreamOutputControl(RzaDSoundStreamOutput *output, RzBool play, RzBool reset);
// Forgets the end slot; with drop also releases the pending packet, stops a
// playing voice (state 7) and empties the ring.
void RzaStreamOutputFlush(RzaDSoundStreamOutput *output, RzBool drop);
// One gain entry of the playback graph: selector 0 sets the left side,
// any other the right; volume and pan follow.
void RzaStreamOutputSetChannelGain(RzaDSoundStreamOutput *output, RzInt32 channel, RzInt32 outputIndex, RzReal gain);
// The pass: position from the cursor, state from the request, one slot
// written, then the voice's own commit.
void RzaStreamOutputCommit(RzaDSoundStreamOutput *output);

#endif

// The DirectShow decoder node: a source node for compressed audio the
// library cannot decode itself. It puts its own source and renderer filters
// into a filter graph of its own, lets DirectShow insert the system's
// decoder between them and runs the graph; its commit pass feeds
// input packets into media samples of the source, and its pull function
// copies decoded samples from the renderer into output packets.
#ifndef RZADSDECODER_H
#define RZADSDECODER_H

#include <cstddef>

#include <control.h>

#include "rzadsfilters.h"
#include "rzanodeclass.h"
#include "rzasourcenode.h"

extern const RzaGuid rzaCLASS_DSDECODER;

// Where the node's packet block comes from.
struct RzaDSMemoryFuncs {
    void *(*allocate)(RzUInt32 size, void *user);
    void (*free)(void *memory, void *user);
    void *user;
};

struct RzaDSDecoderParams {
    RzaNodeParams base;
    RzaSampleFormat input;   // compressed
    RzaSampleFormat output;  // PCM
    RzUInt32 bufferSize;     // bytes; rounded up to whole input blocks on open
    RzUInt32 bufferCount;
    const RzaDSMemoryFuncs *memory;  // the library's pair by default
};
// The playback graph fills the common part through RzaDecoderParams.
static_assert(offsetof(RzaDSDecoderParams, bufferCount) == offsetof(RzaDecoderParams, bufferCount),
              "a decoder's parameters begin with the common part");

// What a cursor holds.
#define RZA_CURSOR_EMPTY 0u
#define RZA_CURSOR_SAMPLE 1u
#define RZA_CURSOR_PACKET 2u

// A position in a media sample or a packet being read or filled.
struct RzaDSCursor {
    RzUInt8 *data;
    RzUInt32 position, size;
    void *object;  // IMediaSample or RzaPacketDesc
    RzUInt32 kind;  // RZA_CURSOR_*
    RzBool last;    // the data ends the stream
};

struct RzaDSDecoder {
    RzaSourceNode node;
    RzaBinding *binding;
    RzaDSSource sourceObject;
    RzaDSSource *source;
    void *block;
    RzaDSRenderer rendererObject;
    RzaDSRenderer *renderer;
    RzUInt32 bufferSize;
    RzUInt32 negotiatedSize;
    RzaDSMemoryFuncs memory;
    RzaSampleFormat input, output;
    RzUInt8 inputExtra[16];  // the input format's extra data (an MP3 bit rate)
    RzaPacketRing ring;
    RzUInt32 samplesPerBuffer;
    RzReal samplesPerMediaSample;
    RzaDSCursor fill;     // media sample being filled for the source
    RzaDSCursor in;       // input packet being read
    RzaDSCursor decoded;  // decoded media sample being read
    RzaDSCursor out;      // output packet being filled
    RzaPacketRelease packetRelease;
    RzBool lastSent;  // a packet marked last went out since the last flush
    // Held by each pass of the pump and by a flush. The pump runs on the
    // game thread while a seek flushes the decoder from the player thread,
    // and a flush must not release the input packet and media sample that a
    // pass is still using (the pass would give them back or deliver them).
    CRITICAL_SECTION pumpLock;
    IFilterGraph *graph;
    IGraphBuilder *builder;
    IMediaControl *control;
};

// The class under the root class (the decoder interface must be
// registered): the class, or null with nothing left registered.
RzaClass *RzaDSDecoderRegister(void);
void RzaDSDecoderUnregister(void);

// The commit pass: feeds input into the source filter without ever waiting
// for its thread (a full ring ends the pass; the next one tries again). The
// pass holds the pump lock.
RzaObject *RzaDSDecoderPump(RzaObject *object);
// Pulled by the consumer: the next output packet once it is full, else null.
RzaPacketDesc *RzaDSDecoderPull(RzaSourceNode *producer, void *context);
// With flag set: flushes the graph's input pins and lets go of every
// sample and packet the cursors hold. Any thread may flush: a pass of the
// pump in progress ends first.
void RzaDSDecoderFlush(RzaDSDecoder *decoder, RzBool flag);
// The decoder's state, for the node object.
RzaDSDecoder *RzaDSDecoderOf(RzaObject *object);
// Filter graphs open: one for each open decoder.
RzUInt32 RzaDSGraphOpenCount(void);

#endif

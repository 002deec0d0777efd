// The playback graph of a stream player. Given a stream description it
// makes the source node, and once the source has read its header it makes a
// demultiplexer (for several sub-streams) and one output per sub-stream,
// with a decoder in front of an output that cannot take its sub-stream as
// it is, and links them; from then on it passes the player's requests to
// those nodes.
// The player writes the requests under the player semaphore; node
// notifications may come from other threads and touch only the atomic
// counters and the stop flag.
#ifndef RZAGRAPH_H
#define RZAGRAPH_H

#include <atomic>

#include "rzanodeclass.h"

// What a player is asked to play.
#define RZA_SOURCE_FILE 1    // source: a file name
#define RZA_SOURCE_FORMAT 2  // format: the sample format a source class must accept
#define RZA_SOURCE_CLASS 3   // the stream class itself
struct RzaSourceDesc {
    const void *source;
    RzInt32 kind;  // RZA_SOURCE_*
    const RzaSampleFormat *format;
    const RzaGuid *guid;  // the stream to select, or null
    const RzChar *name;   // or null
    RzUInt32 packetBufferBytes;
    RzUInt32 packetsPerRead;
    RzUInt32 bufferCount;  // of outputs, and splice slots when splice is set
    RzBool splice;
};

// The creation parameters the graph gives an output class.
typedef void (*RzaOutputEndFunc)(void *output, void *user);
struct RzaStreamOutputParams {
    RzaNodeParams base;
    RzUInt32 count;  // ring packets (0: 2)
    const RzaSubStream *subStream;
    RzaStreamAllocFunc alloc;
    RzaStreamFreeFunc free;
    void *allocUser;
    RzaOutputEndFunc onEnd;  // the output has played all its data
    void *endUser;
    RzUInt32 waveFlags;
};

#define RZA_GRAPH_MAX_GAINS 192
#define RZA_GAIN_CHANGED 0x80000000u
struct RzaGainEntry {
    RzUInt32 subStream;  // RZA_GAIN_CHANGED: not yet sent
    RzInt32 channel;
    RzInt32 output;  // 0 to 3
    RzReal gain;
};
// The value of an output's channel-gain attribute.
struct RzaChannelGain {
    RzInt32 channel;
    RzInt32 output;
    RzReal gain;
};
// Which entries a gain request changes: -1 matches any.
struct RzaGainSelector {
    RzInt32 subStream, channel, output;
    RzReal gain;
};

#define RZA_GRAPH_FIXED_SPEED 0x1u  // an output gives no rate resolution
#define RZA_GRAPH_RATES_RISE 0x2u   // a later sub-stream has a higher rate
struct RzaGraphStatus {
    RzUInt32 flags;
    RzUInt32 gainCount;
    RzUInt32 subStreamCount;
};

#define RZA_GRAPH_NEW_SOURCE 0x4u
#define RZA_GRAPH_NEW_POSITION 0x8u
#define RZA_GRAPH_GAINS 0x10u
#define RZA_GRAPH_SPEED 0x20u
#define RZA_GRAPH_MODE 0x40u
#define RZA_GRAPH_STATE 0x80u
struct RzaGraphRequest {
    RzUInt32 flags;  // RZA_GRAPH_* of what is asked
    RzUInt32 state;  // RZA_REQUEST_*
    RzaSourceDesc source;
    RzBool hasSource;
    RzaStreamPositionRequest position;
    RzReal speed;
    RzUInt32 mode;
    RzaGainEntry gains[RZA_GRAPH_MAX_GAINS];
};

// Player state words.
#define RZA_PLAYER_NONE 0u
#define RZA_PLAYER_BUILDING 2u
#define RZA_PLAYER_IDLE 9u
struct RzaGraphReport {
    RzUInt32 overall, source, outputs;
};

// Graph states.
#define RZA_GRAPH_BUILD 2u
#define RZA_GRAPH_SOURCE_CREATED 3u
#define RZA_GRAPH_CHAIN_CREATED 4u
#define RZA_GRAPH_RUNNING 5u
#define RZA_GRAPH_IDLE 6u

#define RZA_GRAPH_MAX_OUTPUTS 32
struct RzaGraph {
    std::atomic<RzInt32> stop;     // a node failed
    std::atomic<RzInt32> awaited;  // node state commits still awaited
    RzUInt32 state;                // RZA_GRAPH_*
    const RzaStreamHeader *header;
    RzUInt32 bufferCount;
    RzaObject *source;
    RzaBinding *sourceBinding;  // stream-source interface
    RzaObject *demux;
    RzaBinding *demuxBinding;  // node interface
    RzaObject *outputs[RZA_GRAPH_MAX_OUTPUTS];  // by sub-stream
    RzaBinding *outputBindings[RZA_GRAPH_MAX_OUTPUTS];
    // The decoder feeding a sub-stream's output (null: fed as it is), and
    // the sub-stream record its output was made with: the decoded format.
    RzaObject *decoders[RZA_GRAPH_MAX_OUTPUTS];
    RzaBinding *decoderBindings[RZA_GRAPH_MAX_OUTPUTS];
    RzaSubStream decoded[RZA_GRAPH_MAX_OUTPUTS];
    RzaSampleFormat decodedFormats[RZA_GRAPH_MAX_OUTPUTS];
    RzUInt32 outputCount;
    RzaNodeNotify notify;
    RzUInt32 mode;
    std::atomic<RzInt32> playing;  // outputs still playing
    RzUInt32 chainState;           // the request applied to the chain
    RzReal speed;
    RzUInt32 highestRate, resolution;
    RzaObject *parent;  // of the outputs
    RzUInt32 rateStep;
    RzaAllocFunc alloc;
    RzaReleaseFunc release;
    void *user;
    RzaGraphStatus *status;
    RzaGraphRequest *request;
    RzaGraphReport report;
};

void RzaGraphInit(RzaGraph *graph, RzaGraphStatus *status, RzaGraphRequest *request, RzaObject *parent,
                  RzUInt32 rateStep, RzaAllocFunc alloc, RzaReleaseFunc release, void *user);
// One step: true when the chain became ready in this call. The report is
// recomputed every time.
RzBool RzaGraphProcess(RzaGraph *graph);
// Destroys every node the graph made, but for its decoders: each is flushed
// (giving back what it holds of its producer's packets), taken out of every
// pass and destroyed only by RzaGraphDropKeptDecoders, as stopping a system
// decoder's graph costs milliseconds; past 8 waiting, decoders are
// destroyed at once.
void RzaGraphTeardown(RzaGraph *graph);
// Ends a chain built only to be ready ahead of its play: its decoder nodes
// (made untouched by any play, as no request reached them) are kept, out of
// every pass, for the next chain that needs the same class, formats, sizes
// and allocation functions, which takes one instead of making a node (the
// test node of a decoder class without range pairs included); every other
// node is destroyed and the graph reports idle. Without a running chain it
// only tears down. At most 8 nodes are kept; more are destroyed.
void RzaGraphKeepDecoders(RzaGraph *graph);
// Decoder nodes kept for later chains, and those waiting to be destroyed.
RzUInt32 RzaGraphSpareDecoders(void);
RzUInt32 RzaGraphRetiredDecoders(void);
// Destroys both kinds (before the classes that made them go).
void RzaGraphDropKeptDecoders(void);
// The first output's playing position while running; null otherwise.
const RzaStreamPosition *RzaGraphGetPosition(RzaGraph *graph);
// While the source (a stream) is starting and its next step waits in the
// file thread's queue, takes that step back: the source fails and reports
// so at once, on this thread (RzaStreamReaderWithdrawStart). 1 when a step
// was withdrawn; 0 when none waits (the thread performs it, or nothing is
// left), or the source is of another class.
RzBool RzaGraphWithdrawSourceStart(RzaGraph *graph);

// Request setters (under the player semaphore).
void RzaGraphRequestSource(RzaGraphRequest *request, const RzaSourceDesc *source);
void RzaGraphRequestPosition(RzaGraphRequest *request, const RzaStreamPosition *position, RzBool flush);
void RzaGraphRequestMode(RzaGraphRequest *request, RzUInt32 mode);
void RzaGraphRequestState(RzaGraphRequest *request, RzUInt32 state);
// Refused (0) while the status forbids speed changes.
RzBool RzaGraphRequestSpeed(RzaGraphRequest *request, const RzaGraphStatus *status, RzReal speed);
void RzaGraphRequestGains(RzaGraphRequest *request, const RzaGraphStatus *status, const RzaGainSelector *selector);

// Node notifications.
void RzaGraphOnNodeState(RzaSourceNode *node, void *graph);
void RzaGraphOnOutputEnd(void *output, void *graph);

#endif

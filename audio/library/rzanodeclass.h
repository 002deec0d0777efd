// The source nodes as classes of the audio object model: the node, output,
// decoder and stream-source interfaces through which the playback graph
// drives every node by attribute index, the placement block a class offers
// the graph, and the demultiplexer and stream classes over the node records
// of rzademux.h and rzastreamnode.h.
#ifndef RZANODECLASS_H
#define RZANODECLASS_H

#include "rzademux.h"
#include "rzaobject.h"
#include "rzastreamnode.h"

extern const RzaGuid rzaIID_NODE, rzaIID_STREAM_SOURCE, rzaIID_OUTPUT, rzaIID_DECODER;
extern const RzaGuid rzaCLASS_DEMUX, rzaCLASS_STREAM;

// Attribute rows shared by every node: settable requested state (uint),
// connect (an RzaNodeConnection), flush (bool); readable current state
// (uint), input pull record (an RzaNodeConnection filled in place).
extern const RzaAttributeDesc rzaNODE_SETTABLE[3], rzaNODE_READABLE[2];
// The output interface: settable frequency (uint) and one channel gain
// entry, then the node's three; readable frequency (uint) and the playing
// position, then the node's two.
extern const RzaAttributeDesc rzaOUTPUT_SETTABLE[5], rzaOUTPUT_READABLE[4];
// The decoder interface's readable rows: input and output format, then the node's two.
extern const RzaAttributeDesc rzaDECODER_READABLE[4];
enum {
    RZA_NODE_SET_STATE = 0,
    RZA_NODE_SET_CONNECT = 1,
    RZA_NODE_SET_FLUSH = 2,
    RZA_NODE_GET_STATE = 0,
    RZA_NODE_GET_PULL_RECORD = 1,
};
enum {
    RZA_STREAM_SET_POSITION = 0,
    RZA_STREAM_SET_LOOPING = 1,
    RZA_STREAM_SET_STATE = 2,
    RZA_STREAM_SET_CONNECT = 3,
    RZA_STREAM_SET_FLUSH = 4,
    RZA_STREAM_GET_POSITION = 0,
    RZA_STREAM_GET_LOOPING = 1,
    RZA_STREAM_GET_HEADER = 2,
    RZA_STREAM_GET_STATE = 3,
    RZA_STREAM_GET_PULL_RECORD = 4,
};

// A consumer's input as the connect and pull-record attributes pass it.
struct RzaNodeConnection {
    RzUInt32 index;          // the producer's output, or the consumer's input
    RzaPullRecord *record;   // the consumer's input pull record
};

// The value of the stream's position attribute.
struct RzaStreamPositionRequest {
    const RzaStreamPosition *position;
    RzBool flush;
};

// What a class offers the playback graph for planning a chain.
#define RZA_ROLE_OUTPUT 1u
#define RZA_ROLE_DECODER 2u
#define RZA_ROLE_SOURCE 3u
struct RzaNodeClassInfo {
    RzUInt32 role;
    // Source: file-extension texts; output: accepted format ranges;
    // decoder: range pairs (null: asked by creating a test node).
    const void *const *list;
    RzUInt32 count;
    const void *const *inputRanges;  // source: input-format ranges
    RzUInt32 inputCount;
    RzUInt32 resolution;  // output: rate resolution (0: none)
    RzUInt32 precedence;  // output
};

// The part every node's creation parameters start with.
struct RzaNodeParams {
    RzInt32 firstCount, secondCount;  // negative: 1
    const RzaStreamHeader *header;
    RzaNodeNotify notify;
    RzaAllocFunc bindingAlloc;
    void *bindingUser;
};
void RzaNodeParamsDefaults(RzaNodeParams *params);

struct RzaDemuxParams {
    RzaNodeParams base;  // the header is required and must outlive the node
    RzaStreamAllocFunc alloc;  // null: the library's
    RzaStreamFreeFunc free;
    void *user;
};

struct RzaStreamParams {
    RzaNodeParams base;
    RzaStreamReaderParams reader;  // its callback is the stream's own
};

// The part of a decoder class's creation parameters that the playback graph
// fills: every decoder class's parameters begin with it.
struct RzaDecoderParams {
    RzaNodeParams base;
    RzaSampleFormat input;   // what the decoder is fed
    RzaSampleFormat output;  // what it gives
    RzUInt32 bufferSize;     // bytes of an input packet
    RzUInt32 bufferCount;
};

// The node, output and decoder interfaces, in that order (unregistered in
// the reverse order): 1, or 0 with none left registered.
RzBool RzaNodeInterfacesRegister(void);
void RzaNodeInterfacesUnregister(void);

// The demultiplexer class under the root class (the node interface must be
// registered): the class, or null with nothing left registered.
RzaClass *RzaDemuxRegister(void);
void RzaDemuxUnregister(void);
// The stream class under the root class with the stream-source interface.
RzaClass *RzaStreamRegister(void);
void RzaStreamUnregister(void);
RzaClass *RzaDemuxClass(void);
RzaClass *RzaStreamClass(void);

// Entry index of the binding's settable or readable list on the object.
RzBool RzaNodeSetAttribute(RzaObject *node, RzaBinding *binding, RzInt32 index, void *value);
RzBool RzaNodeGetAttribute(RzaObject *node, RzaBinding *binding, RzInt32 index, void *value);

// The node record at the start of a node object's instance data.
RzaSourceNode *RzaNodeOf(RzaObject *node);

#endif

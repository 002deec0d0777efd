/*
 * Registers the node interfaces and the demultiplexer and stream classes, and connects their
 * attribute rows to the node, demux and reader functions. A class is built from a description
 * table, a set and a get accessor and its callbacks, and each accessor serves its own rows and
 * hands the rest to SetNodeRow or GetNodeRow. Nodes are joined by pull records: the consumer gives
 * out the address of its input record, and the producer's connect row fills it with a function and
 * a context. RzaNodeInterfacesRegister has to run before RzaDemuxRegister, while the stream class
 * brings its own interface.
 */
#include "rzanodeclass.h"

#include <new>

#include "rzamemory.h"

// Rows shared by every node table, kept as macros so that longer tables can end with the same
// GUIDs in the same order. Their types must suit the accessors, which read a state as RzUInt32, a
// connection through a pointer and a flush as RzBool.
#define RZA_NODE_SET_ROWS                                                                                      \
    {{0x529307C9, 0xFF22, 0x4BBE, {0xB0, 0x92, 0x2E, 0x8C, 0x10, 0x7A, 0x91, 0x57}}, &rzaTYPE_UINT},      \
        {{0xA35774AE, 0x4D48, 0x4594, {0xA5, 0x6D, 0xA7, 0xDE, 0xA9, 0xB7, 0xEE, 0x49}}, &rzaTYPE_POINTER}, \
        {{0x75979B67, 0xBD1C, 0x4DC4, {0xBF, 0x4F, 0xBD, 0x00, 0x8A, 0xFB, 0xD1, 0xAB}}, &rzaTYPE_BOOL}
#define RZA_NODE_GET_ROWS                                                                                      \
    {{0xE7AB3C4D, 0x4F7E, 0x402C, {0xAB, 0xC4, 0x56, 0x25, 0x9B, 0x74, 0x43, 0x83}}, &rzaTYPE_UINT},      \
        {{0x8D164F4B, 0xD7C8, 0x48FB, {0x9E, 0x71, 0x80, 0xFD, 0xD8, 0xDE, 0xE9, 0x07}}, &rzaTYPE_POINTER}

const RzaGuid rzaIID_NODE = {0x9347B0DD, 0xF26E, 0x40BA, {0x87, 0x8B, 0x7E, 0xCD, 0x63, 0xA0, 0x30, 0x9D}};
const RzaGuid rzaIID_STREAM_SOURCE = {0x2D2C990F, 0x083A, 0x4F3B, {0xA2, 0xE8, 0x05, 0xD3, 0xF3, 0x00, 0x82, 0x06}};
const RzaGuid rzaIID_OUTPUT = {0xBDB77FE6, 0xBF2F, 0x4964, {0xB2, 0x92, 0x38, 0xD2, 0x9C, 0xC3, 0x73, 0x34}};
const RzaGuid rzaIID_DECODER = {0xAB505CC9, 0x14A0, 0x4FE2, {0x94, 0x52, 0xDB, 0x11, 0x43, 0x31, 0x20, 0x00}};
const RzaGuid rzaCLASS_DEMUX = {0x1CA0BC2F, 0xA438, 0x461E, {0xB8, 0x6F, 0xE9, 0x34, 0x8C, 0x94, 0x9E, 0x4B}};
const RzaGuid rzaCLASS_STREAM = {0xAEE9415B, 0x116E, 0x4574, {0xBC, 0xCD, 0x23, 0xE7, 0x31, 0xE0, 0x5C, 0xC6}};

// A const array at namespace scope is private to its file by default; extern on the definition
// gives it external linkage.
extern const RzaAttributeDesc rzaNODE_SETTABLE[] = {RZA_NODE_SET_ROWS};
extern const RzaAttributeDesc rzaNODE_READABLE[] = {RZA_NODE_GET_ROWS};
// Two rows of its own and the three node rows make 5, the count that RzaNodeInterfacesRegister
// passes by hand. A row added here needs that count and the size of outputEntries raised as well.
extern const RzaAttributeDesc rzaOUTPUT_SETTABLE[] = {
    {{0x305D7374, 0x1F3C, 0x435A, {0x95, 0xC2, 0xEE, 0x1F, 0x1C, 0xCF, 0x91, 0x10}}, &rzaTYPE_UINT},     // frequency
    {{0x29D08174, 0xED1F, 0x4991, {0x89, 0x1E, 0x34, 0x5A, 0x07, 0x3A, 0x22, 0x08}}, &rzaTYPE_POINTER},  // channel gain
    RZA_NODE_SET_ROWS};
extern const RzaAttributeDesc rzaOUTPUT_READABLE[] = {
    {{0x52250F90, 0x09BB, 0x40C4, {0xBB, 0xB2, 0x85, 0x2C, 0xF8, 0xFD, 0x09, 0x94}}, &rzaTYPE_UINT},     // frequency
    {{0xC6E03CAB, 0xF62E, 0x4D8B, {0x8C, 0xFD, 0xEE, 0x7C, 0xCD, 0xFF, 0xB0, 0xCD}}, &rzaTYPE_POINTER},  // playing position
    RZA_NODE_GET_ROWS};

extern const RzaAttributeDesc rzaDECODER_READABLE[] = {
    {{0x4132B19B, 0x533D, 0x43D3, {0xB2, 0x9C, 0x91, 0xA4, 0x38, 0xD9, 0xF8, 0x91}}, &rzaTYPE_POINTER},  // input format
    {{0x5F2C86AF, 0x49B9, 0x427E, {0xBD, 0x8A, 0xD6, 0x44, 0x52, 0x25, 0x15, 0xA5}}, &rzaTYPE_POINTER},  // output format
    RZA_NODE_GET_ROWS};

namespace {

// StreamSet goes by the place of a row. The two stream rows come first, so the node rows start at
// 2; in kStreamReadable three stream rows come first and the node rows start at 3.
const RzaAttributeDesc kStreamSettable[] = {
    {{0x3D23255E, 0x2D66, 0x441F, {0xBC, 0x4C, 0x54, 0x16, 0x85, 0x49, 0x9A, 0x58}}, &rzaTYPE_POINTER},  // position
    {{0x7C839741, 0x3391, 0x41CE, {0xAB, 0x84, 0x02, 0x7D, 0xC9, 0x6D, 0x52, 0xD0}}, &rzaTYPE_BOOL},     // looping
    RZA_NODE_SET_ROWS};
const RzaAttributeDesc kStreamReadable[] = {
    {{0x441D82F5, 0x86CA, 0x485D, {0x84, 0xA6, 0xEB, 0x57, 0xCA, 0xD6, 0x4B, 0x9B}}, &rzaTYPE_POINTER},  // position
    {{0x822E06F1, 0xE5B2, 0x4C3E, {0xAD, 0x4C, 0x9C, 0x79, 0xA6, 0xC6, 0x93, 0x9F}}, &rzaTYPE_BOOL},     // looping
    {{0x4312D242, 0x793A, 0x4B79, {0x98, 0xCE, 0xD0, 0xA8, 0x1D, 0x64, 0x40, 0x29}}, &rzaTYPE_POINTER},  // header
    RZA_NODE_GET_ROWS};

const RzMemoryHint kNodeClassHint = RZA_MEMHINT_EVENT(RZA_MODULE_OBJECTS);

// Interface records and their entry tables.
RzaInterface nodeInterface, outputInterface, decoderInterface, streamInterface;
// Each array holds the settable entries followed by the readable ones: 3 + 2 for the node, 5 + 4
// for the output, 3 + 4 for the decoder and 5 + 5 for the stream.
RzaInterfaceEntry nodeEntries[5], outputEntries[9], decoderEntries[7], streamEntries[10];

// Class entry tables.
RzaAttributeEntry demuxSettable[3], demuxReadable[2], streamSettable[5], streamReadable[5];
RzaClass *demuxClass = nullptr, *streamClass = nullptr;

const RzChar kStreamExtension[] = "rzs";
const void *const kStreamExtensions[] = {kStreamExtension};
// Static because the class keeps a pointer to it in its info field.
const RzaNodeClassInfo kStreamInfo = {RZA_ROLE_SOURCE, kStreamExtensions, 1, nullptr, 0, 0, 0};

// Packs the size into the low 28 bits and the alignment as a power of two above them: 200 bytes
// (0xC8) become 0x300000C8. A size of 0x10000000 or more would spill into the alignment bits.
RzUInt32 NodeSizeWord(std::size_t size) { return static_cast<RzUInt32>(size) | (3u << 28); }  // aligned to 8

// Splits one entries array between the two halves, so it must hold at least settableCount +
// readableCount elements.
RzaInterface *RegisterInterface(RzaInterface *record, const RzaGuid *iid, RzaInterfaceEntry *entries,
                                const RzaAttributeDesc *settable, RzInt32 settableCount,
                                const RzaAttributeDesc *readable, RzInt32 readableCount) {
    return RzaInterfaceRegisterStatic(record, iid, entries, settable, settableCount, entries + settableCount,
                                      readable, readableCount);
}

// Destroys the record only if its IID still leads to it. That lets cleanup code call this for
// interfaces that were never registered.
void UnregisterInterface(RzaInterface *record, const RzaGuid *iid) {
    if (RzaInterfaceFind(iid) == record) RzaInterfaceDestroy(record);
}

// The rows every node serves the same way, whatever its class.
RzBool SetNodeRow(RzaSourceNode *node, RzInt32 row, void *value) {
    switch (row) {
    case RZA_NODE_SET_STATE: {
        const RzUInt32 state = *static_cast<const RzUInt32 *>(value);
        // A state outside the range from stop to prime is refused before it reaches the node, and
        // the requested state stays as it was.
        if (state < RZA_REQUEST_STOP || state > RZA_REQUEST_PRIME) return 0;
        RzaNodeSetRequestedState(node, state);
        return 1;
    }
    default: return 0;
    }
}

// The pull record row gives out the address of the node's own input, not a copy, so it is valid
// only as long as the node lives. The caller can pass the same connection on to a producer's
// connect row, which writes through it. The index field is left for the caller to fill.
RzBool GetNodeRow(RzaSourceNode *node, RzInt32 row, void *value) {
    switch (row) {
    case RZA_NODE_GET_STATE: *static_cast<RzUInt32 *>(value) = RzaNodeGetState(node); return 1;
    case RZA_NODE_GET_PULL_RECORD: static_cast<RzaNodeConnection *>(value)->record = &node->input; return 1;
    default: return 0;
    }
}

// Replaces the whole record in one assignment, so an input has one producer at a time and a new
// connection displaces the earlier one.
void Connect(RzaSourceNode *producer, RzaPullFunc pull, void *context, const RzaNodeConnection *to) {
    *to->record = RzaPullRecord{producer, pull, context};
}

// ---------------------------------------------------------------------------
// The demultiplexer

RzaDemux *DemuxOf(RzaObject *object) { return static_cast<RzaDemux *>(object->data); }

// The header is null after this, and DemuxConstruct refuses a null header, so the caller must set
// one before creating the object.
void DemuxDefaults(RzInt32, void *params) {
    RzaDemuxParams *p = static_cast<RzaDemuxParams *>(params);
    RzaNodeParamsDefaults(&p->base);
    p->alloc = nullptr;
    p->free = nullptr;
    p->user = nullptr;
}

// Returns the object on success and null on failure. Missing parameters or a missing header are
// refused before the instance data is touched.
void *DemuxConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    const RzaDemuxParams *p = static_cast<const RzaDemuxParams *>(params);
    if (p == nullptr || p->base.header == nullptr) return nullptr;
    RzaDemux *demux = DemuxOf(object);
    if (!RzaDemuxConstruct(demux, p->base.header, p->base.firstCount, p->base.secondCount, &p->base.notify, p->alloc,
                           p->free, p->user)) {
        // A failed construction is undone here, so RzaDemuxDestruct has to cope with a demux that
        // is only partly built.
        RzaDemuxDestruct(demux);
        return nullptr;
    }
    return object;
}

void DemuxDestruct(RzaObject *object, RzaReleaseFunc, void *) { RzaDemuxDestruct(DemuxOf(object)); }

void *DemuxUpdate(RzaObject *object) {
    RzaDemuxUpdate(DemuxOf(object));
    return object;
}

void *DemuxCommit(RzaObject *object) { return object; }

RzBool DemuxSet(RzaObject *object, RzInt32 row, void *value) {
    RzaDemux *demux = DemuxOf(object);
    switch (row) {
    case RZA_NODE_SET_CONNECT: {
        const RzaNodeConnection *to = static_cast<const RzaNodeConnection *>(value);
        // The index picks the output to connect and is checked against the demux's count before it
        // is used on the array.
        if (to == nullptr || to->record == nullptr || to->index >= demux->count) return 0;
        // The context is the address of one output, which is how a single pull function serves
        // them all: index 2 passes &demux->outputs[2]. That element must stay where it is while
        // the record is in use.
        Connect(&demux->node, RzaDemuxPull, &demux->outputs[to->index], to);
        return 1;
    }
    case RZA_NODE_SET_FLUSH:
        // A false value is accepted and does nothing, so the call still returns 1.
        if (*static_cast<const RzBool *>(value)) RzaDemuxFlush(demux);
        return 1;
    default: return SetNodeRow(&demux->node, row, value);
    }
}

RzBool DemuxGet(RzaObject *object, RzInt32 row, void *value) { return GetNodeRow(&DemuxOf(object)->node, row, value); }

// ---------------------------------------------------------------------------
// The stream

RzaStream *StreamOf(RzaObject *object) { return static_cast<RzaStream *>(object->data); }

void StreamDefaults(RzInt32, void *params) {
    RzaStreamParams *p = static_cast<RzaStreamParams *>(params);
    RzaNodeParamsDefaults(&p->base);
    // Has to follow RzaNodeParamsDefaults, which assigns the whole base record and would overwrite
    // this count.
    p->base.firstCount = 0;
    RzaStreamReaderParamsInit(&p->reader);
}

void *StreamConstruct(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    const RzaStreamParams *p = static_cast<const RzaStreamParams *>(params);
    if (p == nullptr) return nullptr;
    // The instance data is raw memory, and the reader's atomic flags need a real construction.
    // Each path that ends the stream therefore calls the destructor explicitly, and the memory
    // itself is not freed here.
    RzaStream *stream = new (object->data) RzaStream();
    if (!RzaStreamConstruct(stream, &p->reader, p->base.firstCount, p->base.secondCount, &p->base.notify)) {
        // The reader closed itself: only the node is left to undo.
        RzaNodeDestruct(&stream->node);
        stream->~RzaStream();
        return nullptr;
    }
    return object;
}

void StreamDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaStream *stream = StreamOf(object);
    // The stream is shut down while its members still exist; the C++ destructor may run only after
    // that.
    RzaStreamDestruct(stream);
    stream->~RzaStream();
}

void *StreamUpdate(RzaObject *object) {
    RzaStreamUpdate(StreamOf(object));
    return object;
}

// The stream-source rows past the first two are the node's.
RzBool StreamSet(RzaObject *object, RzInt32 row, void *value) {
    RzaStream *stream = StreamOf(object);
    switch (row) {
    case RZA_STREAM_SET_POSITION: {
        const RzaStreamPositionRequest *request = static_cast<const RzaStreamPositionRequest *>(value);
        // A request without a position is refused here; otherwise the result of
        // RzaStreamSetPosition is passed on, so this row can also fail for the stream's own
        // reasons.
        if (request == nullptr || request->position == nullptr) return 0;
        return RzaStreamSetPosition(stream, request->position, request->flush);
    }
    case RZA_STREAM_SET_LOOPING:
        if (*static_cast<const RzBool *>(value)) {
            // An atomic change of this one bit, so another bit changed at the same moment by a
            // different thread is not lost.
            stream->reader.flags.fetch_or(RZA_READER_LOOPING);
        } else {
            stream->reader.flags.fetch_and(~RZA_READER_LOOPING);
        }
        return 1;
    case RZA_STREAM_SET_CONNECT: {
        const RzaNodeConnection *to = static_cast<const RzaNodeConnection *>(value);
        // Unlike the demux, the stream has one output, so the index of the connection is not
        // looked at.
        if (to == nullptr || to->record == nullptr) return 0;
        Connect(&stream->node, RzaStreamPull, stream, to);
        return 1;
    }
    case RZA_STREAM_SET_FLUSH:
        if (*static_cast<const RzBool *>(value)) RzaStreamReaderFlush(&stream->reader);
        return 1;
    // Rebases the row for the node's numbering: the state row, third in kStreamSettable, becomes
    // the first node row. Rows that SetNodeRow does not know return 0.
    default: return SetNodeRow(&stream->node, row - RZA_STREAM_SET_STATE, value);
    }
}

RzBool StreamGet(RzaObject *object, RzInt32 row, void *value) {
    RzaStream *stream = StreamOf(object);
    switch (row) {
    case RZA_STREAM_GET_POSITION: return RzaStreamGetPosition(stream, static_cast<RzaStreamPosition *>(value));
    case RZA_STREAM_GET_LOOPING:
        *static_cast<RzBool *>(value) = (stream->reader.flags.load() & RZA_READER_LOOPING) != 0;
        return 1;
    // Gives out the reader's own header pointer without copying, so the caller must not use it
    // beyond the life of that header.
    case RZA_STREAM_GET_HEADER:
        *static_cast<const RzaStreamHeader **>(value) = stream->reader.header;
        return 1;
    default: return GetNodeRow(&stream->node, row - RZA_STREAM_GET_STATE, value);
    }
}

// Creates a class under the root, fills its entry tables and attaches the interface. The caller
// still has to set the size, parameter size and callbacks before it publishes the class. On
// failure the class is destroyed but the primary interface is left alone, since the demux borrows
// a shared one and the stream cleans up its own.
RzaClass *RegisterNodeClass(const RzaGuid *guid, RzaInterface *primary, RzaAttributeEntry *settable,
                            const RzaAttributeDesc *settableDesc, RzInt32 settableCount, RzaAccessor set,
                            RzaAttributeEntry *readable, const RzaAttributeDesc *readableDesc, RzInt32 readableCount,
                            RzaAccessor get) {
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, kNodeClassHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, guid, nullptr);
    RzaClassEntriesFill(settable, settableDesc, settableCount, set);
    RzaClassEntriesFill(readable, readableDesc, readableCount, get);
    if (RzaClassSetAttributes(klass, settable, settableCount, readable, readableCount) == nullptr ||
        RzaClassSetInterface(klass, primary) == nullptr) {
        RzaClassDestroy(klass);
        return nullptr;
    }
    klass->instancesPerBlock = 1;
    return klass;
}

// True only if the remembered pointer is still what the GUID leads to, so a class that was
// destroyed elsewhere is not taken for a live one.
bool Registered(RzaClass *klass, const RzaGuid *guid) {
    return klass != nullptr && RzaClassFind(nullptr, guid, nullptr) == klass;
}

}  // namespace

// Overwrites the complete record, so anything the caller wants to choose must be set afterwards.
void RzaNodeParamsDefaults(RzaNodeParams *params) { *params = RzaNodeParams{-1, -1, nullptr, {nullptr, nullptr}, nullptr, nullptr}; }

RzBool RzaNodeInterfacesRegister(void) {
    // The chain stops at the first failure. The cleanup below then goes through all three
    // interfaces, and UnregisterInterface skips those that were not reached.
    if (RegisterInterface(&nodeInterface, &rzaIID_NODE, nodeEntries, rzaNODE_SETTABLE, 3, rzaNODE_READABLE, 2) !=
            nullptr &&
        RegisterInterface(&outputInterface, &rzaIID_OUTPUT, outputEntries, rzaOUTPUT_SETTABLE, 5, rzaOUTPUT_READABLE,
                          4) != nullptr &&
        RegisterInterface(&decoderInterface, &rzaIID_DECODER, decoderEntries, rzaNODE_SETTABLE, 3, rzaDECODER_READABLE,
                          4) != nullptr) {
        return 1;
    }
    RzaNodeInterfacesUnregister();
    return 0;
}

void RzaNodeInterfacesUnregister(void) {
    UnregisterInterface(&decoderInterface, &rzaIID_DECODER);
    UnregisterInterface(&outputInterface, &rzaIID_OUTPUT);
    UnregisterInterface(&nodeInterface, &rzaIID_NODE);
}

RzaClass *RzaDemuxRegister(void) {
    if (Registered(demuxClass, &rzaCLASS_DEMUX)) return demuxClass;
    // The class borrows nodeInterface as its primary interface, so registration fails until
    // RzaNodeInterfacesRegister has succeeded.
    if (RzaInterfaceFind(&rzaIID_NODE) != &nodeInterface) return nullptr;
    RzaClass *klass = RegisterNodeClass(&rzaCLASS_DEMUX, &nodeInterface, demuxSettable, rzaNODE_SETTABLE, 3, DemuxSet,
                                        demuxReadable, rzaNODE_READABLE, 2, DemuxGet);
    if (klass == nullptr) return nullptr;
    klass->sizeWord = NodeSizeWord(sizeof(RzaDemux));
    klass->paramSize = sizeof(RzaDemuxParams);
    klass->construct = DemuxConstruct;
    klass->destruct = DemuxDestruct;
    klass->update = DemuxUpdate;
    klass->commit = DemuxCommit;
    klass->defaults = DemuxDefaults;
    // Published last, when the size and all callbacks are in place.
    demuxClass = klass;
    return klass;
}

void RzaDemuxUnregister(void) {
    if (Registered(demuxClass, &rzaCLASS_DEMUX)) RzaClassDestroy(demuxClass);
    demuxClass = nullptr;
}

RzaClass *RzaStreamRegister(void) {
    if (Registered(streamClass, &rzaCLASS_STREAM)) return streamClass;
    // The interface and the class are built from the same two tables, so a row has the same index
    // in both.
    RzaInterface *iface =
        RegisterInterface(&streamInterface, &rzaIID_STREAM_SOURCE, streamEntries, kStreamSettable, 5, kStreamReadable, 5);
    if (iface == nullptr) return nullptr;
    RzaClass *klass = RegisterNodeClass(&rzaCLASS_STREAM, iface, streamSettable, kStreamSettable, 5, StreamSet,
                                        streamReadable, kStreamReadable, 5, StreamGet);
    if (klass == nullptr) {
        // The interface belongs to this registration alone, so it is withdrawn when the class
        // could not be made; otherwise a later attempt would meet a leftover record.
        RzaInterfaceDestroy(iface);
        return nullptr;
    }
    klass->sizeWord = NodeSizeWord(sizeof(RzaStream));
    klass->paramSize = sizeof(RzaStreamParams);
    klass->construct = StreamConstruct;
    klass->destruct = StreamDestruct;
    klass->update = StreamUpdate;
    klass->defaults = StreamDefaults;
    klass->info = &kStreamInfo;
    streamClass = klass;
    return klass;
}

void RzaStreamUnregister(void) {
    UnregisterInterface(&streamInterface, &rzaIID_STREAM_SOURCE);
    // The pointer is checked before the class is destroyed and cleared in any case, so a second
    // call finds nothing to do.
    if (Registered(streamClass, &rzaCLASS_STREAM)) RzaClassDestroy(streamClass);
    streamClass = nullptr;
}

RzaClass *RzaDemuxClass(void) { return demuxClass; }
RzaClass *RzaStreamClass(void) { return streamClass; }

// Takes an index in the bound interface's numbering and calls the accessor with entry.index, the
// class's own row; the two can differ. Returns 0 for a null node or binding or an index out of
// range, otherwise whatever the accessor returns. The value pointer is passed on unchecked and
// must fit the row's type.
RzBool RzaNodeSetAttribute(RzaObject *node, RzaBinding *binding, RzInt32 index, void *value) {
    if (node == nullptr || binding == nullptr || index < 0 || index >= binding->iface->settableCount) return 0;
    const RzaBindingEntry &entry = binding->settable[index];
    return entry.accessor(node, entry.index, value);
}

// Reading counterpart with its own limit, readableCount, and its own entries: the same index can
// mean a different attribute here than when setting.
RzBool RzaNodeGetAttribute(RzaObject *node, RzaBinding *binding, RzInt32 index, void *value) {
    if (node == nullptr || binding == nullptr || index < 0 || index >= binding->iface->readableCount) return 0;
    const RzaBindingEntry &entry = binding->readable[index];
    return entry.accessor(node, entry.index, value);
}

// A plain cast of the instance data, so it holds only for classes whose data begins with the
// RzaSourceNode. The object must not be null.
RzaSourceNode *RzaNodeOf(RzaObject *node) { return static_cast<RzaSourceNode *>(node->data); }

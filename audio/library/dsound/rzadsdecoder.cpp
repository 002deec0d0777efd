/*
 * Decodes a stream by running DirectShow filters between a source and a renderer that belong to
 * the node. Pump pulls packets from the upstream node, packs their bytes into media samples and
 * hands these to the source; the filter graph decodes them, and Pull copies what the renderer
 * collected into packets from the node's ring. Four cursors keep the half-used sample or packet of
 * each side between calls, and Pump and Flush take pumpLock. Open builds the graph, the packet
 * block and the filters in that order; Close flushes, stops the graph, removes the filters and
 * then frees the block.
 */
#include "rzadsdecoder.h"

#include <cstring>
#include <new>

#include <control.h>
#include <uuids.h>

#include "rzamemalloc.h"
#include "rzamemory.h"

const RzaGuid rzaCLASS_DSDECODER = {0xAC69FFA8, 0xCA9D, 0x4888, {0x93, 0xE8, 0x06, 0x29, 0xC6, 0xF6, 0xDA, 0xA5}};

namespace {

const RzMemoryHint kBlockHint = 0x3080F;
const RzMemoryHint kClassHint = 0x3080B;

// Row order must match the GET_ values below, since Get receives the row index: the decoder's own
// two rows come first, then the base node's two at 2 and 3.
const RzaAttributeDesc kDecoderReadable[] = {
    {{0x4132B19B, 0x533D, 0x43D3, {0xB2, 0x9C, 0x91, 0xA4, 0x38, 0xD9, 0xF8, 0x91}}, &rzaTYPE_POINTER},  // input format
    {{0x5F2C86AF, 0x49B9, 0x427E, {0xBD, 0x8A, 0xD6, 0x44, 0x52, 0x25, 0x15, 0xA5}}, &rzaTYPE_POINTER},  // output format
    rzaNODE_READABLE[0], rzaNODE_READABLE[1]};
enum { GET_INPUT_FORMAT = 0, GET_OUTPUT_FORMAT = 1, GET_NODE_ROWS = 2 };

RzaAttributeEntry decoderSettable[3], decoderReadable[4];
RzaClass *decoderClass = nullptr;
const RzaNodeClassInfo kDecoderInfo = {RZA_ROLE_DECODER, nullptr, 0, nullptr, 0, 0, 0};

void *DefaultAllocate(RzUInt32 size, void *) { return RzaAlloc(size, kBlockHint); }
void DefaultFree(void *memory, void *) { RzEngineFree(memory); }
const RzaDSMemoryFuncs kDefaultMemory = {DefaultAllocate, DefaultFree, nullptr};

// Each decoder's chain runs in a filter graph of its own. A graph shared
// by every decoder would have to stop while a chain joins or leaves it: the
// playing chains then lose the samples they have in flight, and Wine's MP3
// decoder, handed a sample while its output is stopped, refuses every later
// one, so the other streams end early.
RzUInt32 openGraphs = 0;

// Copes with a half-built graph: each pointer is tested and then nulled, so this can follow a
// failed GraphCreate or run twice.
void GraphRelease(RzaDSDecoder *d) {
    if (d->control != nullptr) d->control->Release();
    if (d->builder != nullptr) d->builder->Release();
    if (d->graph != nullptr) d->graph->Release();
    d->control = nullptr;
    d->builder = nullptr;
    d->graph = nullptr;
}

// The chain of calls stops at the first failure and leaves the later pointers as they were, so all
// three must be null on entry (Open zeroes the node). The calling thread must have COM initialised
// already; nothing here does that. The NoThread graph manager runs on the caller's thread instead
// of on a worker thread of its own.
bool GraphCreate(RzaDSDecoder *d) {
    if (FAILED(CoCreateInstance(CLSID_FilterGraphNoThread, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                reinterpret_cast<void **>(&d->graph))) ||
        FAILED(d->graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void **>(&d->builder))) ||
        FAILED(d->graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&d->control)))) {
        GraphRelease(d);
        return false;
    }
    return true;
}

// --- cursors -------------------------------------------------------------------------

const DWORD kEndOfStream = 0x200;  // AM_SAMPLE_ENDOFSTREAM

// A sample without IMediaSample2 reports no flags and so never reads as the end of the stream;
// Pull then learns of the end from the renderer's ended mark, through EndPacket.
DWORD SampleFlags(IMediaSample *sample) {
    IMediaSample2 *sample2 = nullptr;
    AM_SAMPLE2_PROPERTIES p = {};
    if (FAILED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&sample2)))) return 0;
    DWORD flags = SUCCEEDED(sample2->GetProperties(sizeof(p), reinterpret_cast<BYTE *>(&p))) ? p.dwSampleFlags : 0;
    sample2->Release();
    return flags;
}

void SetEndOfStream(IMediaSample *sample, bool on) {
    IMediaSample2 *sample2 = nullptr;
    if (FAILED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&sample2)))) return;
    AM_SAMPLE2_PROPERTIES p = {};
    // Read, change one bit, write back: the other properties, among them the data length and the
    // times, keep their values.
    if (SUCCEEDED(sample2->GetProperties(sizeof(p), reinterpret_cast<BYTE *>(&p)))) {
        p.dwSampleFlags = on ? (p.dwSampleFlags | kEndOfStream) : (p.dwSampleFlags & ~kEndOfStream);
        sample2->SetProperties(sizeof(p), reinterpret_cast<const BYTE *>(&p));
    }
    sample2->Release();
}

// Forgets the object without releasing it. Use it only when the reference has passed to someone
// else or the cursor holds none; otherwise CursorRelease is needed, or the sample or packet is
// lost to its pool.
void CursorClear(RzaDSCursor *c) { *c = RzaDSCursor{nullptr, 0, 0, nullptr, RZA_CURSOR_EMPTY, 0}; }

// A decoded sample is read up to its data length.
void CursorAttachSample(RzaDSCursor *c, IMediaSample *sample) {
    // A length of zero or less gives a cursor that is used up at once. Its end mark still counts:
    // CursorCopy then pads the target and marks it last, so an empty final sample does end the
    // stream.
    BYTE *data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    *c = RzaDSCursor{data, 0, length > 0 ? static_cast<RzUInt32>(length) : 0u, sample, RZA_CURSOR_SAMPLE,
                     (SampleFlags(sample) & kEndOfStream) != 0};
}

// An empty sample is filled to its size: a recycled buffer's data length and
// flags still tell of its last use, so they are reset here.
void CursorAttachEmptySample(RzaDSCursor *c, IMediaSample *sample) {
    BYTE *data = nullptr;
    sample->GetPointer(&data);
    long size = sample->GetSize();
    sample->SetActualDataLength(size);
    SetEndOfStream(sample, false);
    *c = RzaDSCursor{data, 0, size > 0 ? static_cast<RzUInt32>(size) : 0u, sample, RZA_CURSOR_SAMPLE, 0};
}

// The size comes from the caller because a packet read from upstream ends at its own size, while
// one being filled runs to bufferSize. A packet to be filled must have its flags cleared first:
// RZA_PACKET_LAST left from an earlier use would make the cursor start out as the last one.
void CursorAttachPacket(RzaDSCursor *c, RzaPacketDesc *desc, RzUInt32 size) {
    *c = RzaDSCursor{desc->data, 0, size, desc, RZA_CURSOR_PACKET, (desc->flags & RZA_PACKET_LAST) != 0};
}

// Copies what fits; a used-up source that ends the stream fills the rest of
// the target with silence and passes the mark on.
void CursorCopy(RzaDSCursor *target, RzaDSCursor *source) {
    // With 300 bytes of room and 1000 left, 300 are copied and the source goes on from there with
    // the next target. With 1000 bytes of room and a last source of 300, the other 700 become
    // zeros, and the target is full and marked last.
    RzUInt32 room = target->size - target->position, left = source->size - source->position;
    RzUInt32 n = room < left ? room : left;
    if (n > 0) std::memcpy(target->data + target->position, source->data + source->position, n);
    target->position += n;
    source->position += n;
    if (source->object != nullptr && source->position == source->size && source->last) {
        std::memset(target->data + target->position, 0, target->size - target->position);
        target->position = target->size;
        target->last = 1;
    }
}

// Drops the reference the cursor holds; for a packet of the node's own ring that ends in
// ReturnPacket. An empty cursor is just cleared, so Flush can call this on all four without
// asking.
void CursorRelease(RzaDSCursor *c) {
    if (c->kind == RZA_CURSOR_SAMPLE)
        static_cast<IMediaSample *>(c->object)->Release();
    else if (c->kind == RZA_CURSOR_PACKET)
        RzaPacketDescRelease(static_cast<RzaPacketDesc *>(c->object));
    CursorClear(c);
}

// --- chain walks ---------------------------------------------------------------------

typedef void (*FilterVisit)(IBaseFilter *filter, void *context);

// Every filter upstream of the filter first (depth first through its
// connected input pins), then the filter itself.
void ChainWalk(IBaseFilter *filter, FilterVisit visit, void *context) {
    // ConnectedTo and QueryPinInfo hand out references of their own, so the peer pin and its
    // filter are released here as well as the pin. The visit comes after the enumerator is let go
    // and after the upstream filters have had theirs, so a visit may take its filter out of the
    // graph.
    IEnumPins *pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
        IPin *pin = nullptr;
        ULONG fetched = 0;
        while (pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
            PIN_DIRECTION direction;
            IPin *peer = nullptr;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
                SUCCEEDED(pin->ConnectedTo(&peer))) {
                PIN_INFO info = {};
                if (SUCCEEDED(peer->QueryPinInfo(&info))) {
                    if (info.dir == PINDIR_OUTPUT && info.pFilter != nullptr) ChainWalk(info.pFilter, visit, context);
                    if (info.pFilter != nullptr) info.pFilter->Release();
                }
                peer->Release();
            }
            pin->Release();
        }
        pins->Release();
    }
    visit(filter, context);
}

void RemoveFilter(IBaseFilter *filter, void *context) {
    IEnumPins *pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
        IPin *pin = nullptr;
        ULONG fetched = 0;
        while (pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
            IPin *peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer))) {
                // Disconnect breaks only the side it is called on, so both pins need it; otherwise
                // the peer would go on holding a pin of the removed filter.
                pin->Disconnect();
                peer->Disconnect();
                peer->Release();
            }
            pin->Release();
        }
        pins->Release();
    }
    static_cast<IFilterGraph *>(context)->RemoveFilter(filter);
}

void FlushInputPins(IBaseFilter *filter, void *) {
    IEnumPins *pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return;
    IPin *pin = nullptr;
    ULONG fetched = 0;
    while (pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT) {
            // BeginFlush makes the filter discard what it has queued and refuse more data;
            // EndFlush lets data in again, so the two must stay paired. Through ChainWalk the
            // filters nearest the source are flushed first.
            pin->BeginFlush();
            pin->EndFlush();
        }
        pin->Release();
    }
    pins->Release();
}

// Removes the node's chain from the graph: the renderer and every filter
// upstream of it. The renderer's memory is cleared once the graph lets go.
void RemoveChain(RzaDSDecoder *d) {
    if (d->renderer != nullptr) {
        d->renderer->AddRef();  // kept alive for the walk
        ChainWalk(d->renderer, RemoveFilter, d->graph);
        d->renderer->Release();
    }
    // A source whose connection never came about is not upstream of the
    // renderer: removed on its own.
    if (d->source != nullptr && d->source->references != 0) {
        d->source->AddRef();
        RemoveFilter(d->source, d->graph);
        d->source->Release();
    }
    // Nulled so that code which tests these pointers, such as Flush, does not walk filters that
    // are gone.
    d->renderer = nullptr;
    d->source = nullptr;
}

// --- the node --------------------------------------------------------------------------

void ReturnPacket(RzaPacketDesc *, void *context) { RzaPacketRingRelease(&static_cast<RzaDSDecoder *>(context)->ring); }

void FreeBlock(RzaDSDecoder *d) {
    if (d->block != nullptr) d->memory.free(d->block, d->memory.user);
    d->block = nullptr;
}

// Takes back what Open has done so far, wherever it failed; graphHeld is false until GraphCreate
// has succeeded. The chain goes before the block, because the source was given the slots at the
// block's front. The node and the lock are destroyed without a test, so both must exist before the
// first call.
void Undo(RzaDSDecoder *d, bool graphHeld) {
    if (graphHeld) {
        RemoveChain(d);
        GraphRelease(d);
    }
    FreeBlock(d);
    if (d->binding != nullptr) RzaBindingRelease(d->binding);
    d->binding = nullptr;
    RzaNodeDestruct(&d->node);
    DeleteCriticalSection(&d->pumpLock);
}

void Defaults(RzInt32, void *params) {
    RzaDSDecoderParams *p = static_cast<RzaDSDecoderParams *>(params);
    RzaNodeParamsDefaults(&p->base);
    p->base.firstCount = 1;
    p->base.secondCount = 1;
    std::memset(&p->input, 0, sizeof(p->input));
    std::memset(&p->output, 0, sizeof(p->output));
    // A starting size in bytes: Open rounds it up to whole input blocks and writes the result back
    // into these params.
    p->bufferSize = 1024;
    p->bufferCount = 4;
    p->memory = &kDefaultMemory;
}

void *Open(RzaObject *object, RzaObject *, void *params, RzaAllocFunc, void *) {
    RzaDSDecoderParams *p = static_cast<RzaDSDecoderParams *>(params);
    if (p == nullptr) return nullptr;
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    // Zeroing comes first, because Undo decides what to take back by testing pointers for null.
    // The lock and the node follow at once, ahead of the first check that can fail.
    std::memset(static_cast<void *>(d), 0, sizeof(*d));
    InitializeCriticalSection(&d->pumpLock);
    RzaNodeConstruct(&d->node, p->base.firstCount, p->base.secondCount, &p->base.notify);
    d->binding = RzaInterfaceBind(RzaInterfaceFind(&rzaIID_DECODER), object->klass, p->base.bindingAlloc,
                                  p->base.bindingUser);
    const RzUInt32 blockBytes = RzaSampleFormatBlockBytes(&p->input);
    const RzUInt32 blockSamples = RzaSampleFormatBlockSamples(&p->input);
    if (d->binding == nullptr || blockBytes == 0 || p->bufferSize == 0 || p->bufferCount == 0 ||
        p->bufferCount > 255) {
        Undo(d, false);
        return nullptr;
    }
    // Whole input blocks (an MP3 frame is not a power of two).
    p->bufferSize = (p->bufferSize + blockBytes - 1) / blockBytes * blockBytes;
    // With blocks of 417 bytes, the default of 1024 has become (1024 + 416) / 417 * 417 = 1251,
    // three whole blocks. If each block holds 1152 frames, samplesPerBuffer below is 3456.
    d->bufferSize = p->bufferSize;
    if (!GraphCreate(d)) {
        Undo(d, false);
        return nullptr;
    }
    // Copied into the node before the block is allocated: FreeBlock must use the same functions
    // and user pointer, possibly long after the params are gone.
    d->memory = p->memory != nullptr ? *p->memory : kDefaultMemory;
    d->input = p->input;
    d->output = p->output;
    // The input's extra data (the bit rate of MP3) is kept with the node;
    // more than it can hold is dropped.
    d->input.extra = d->output.extra = nullptr;
    d->output.extraSize = 0;
    if (p->input.extra != nullptr && p->input.extraSize <= sizeof(d->inputExtra)) {
        std::memcpy(d->inputExtra, p->input.extra, p->input.extraSize);
        d->input.extra = d->inputExtra;
    } else {
        d->input.extraSize = 0;
    }
    d->samplesPerBuffer = d->bufferSize / blockBytes * blockSamples;
    CursorClear(&d->fill);
    CursorClear(&d->in);
    CursorClear(&d->decoded);
    CursorClear(&d->out);

    // The packet block: ring slots, descriptors, position records, buffers.
    const RzUInt32 count = p->bufferCount;
    const std::size_t slotsBytes = sizeof(IMediaSample *) * count;
    const std::size_t descBytes = sizeof(RzaPacketDesc) * count;
    const std::size_t positionBytes = sizeof(RzaStreamPosition) * count;
    // One allocation holds slots, descriptors, position records and buffers, and the pointers
    // carved out below must add the same sizes in the same order. The buffers come last because
    // their size need not be a multiple of a pointer's, which would misalign any records placed
    // behind them.
    d->block = d->memory.allocate(static_cast<RzUInt32>(slotsBytes + descBytes + positionBytes + d->bufferSize * count),
                                  d->memory.user);
    if (d->block == nullptr) {
        Undo(d, true);
        return nullptr;
    }
    RzUInt8 *at = static_cast<RzUInt8 *>(d->block);
    IMediaSample **slots = reinterpret_cast<IMediaSample **>(at);
    RzaPacketDesc *descs = reinterpret_cast<RzaPacketDesc *>(at + slotsBytes);
    RzaStreamPosition *positions = reinterpret_cast<RzaStreamPosition *>(at + slotsBytes + descBytes);
    RzUInt8 *buffers = at + slotsBytes + descBytes + positionBytes;
    // All descriptors share this release record, which leads to ReturnPacket with the node as
    // context. The ring is not told which packet came back, so packets have to be released in the
    // order they were taken.
    d->packetRelease = RzaPacketRelease{ReturnPacket, d};
    for (RzUInt32 i = 0; i < count; ++i) {
        positions[i] = RzaStreamPosition{nullptr, RZA_SEGMENT_BY_INDEX, 0, 0, RZA_POSITION_FRAMES, 0};
        descs[i] = RzaPacketDesc{0, buffers + d->bufferSize * i, d->bufferSize, &positions[i], &d->packetRelease};
    }
    RzaPacketRingInit(&d->ring, descs, count);

    d->source = RzaDSSourceCreate(&d->input, d->bufferSize, count, nullptr, 0, slots, &d->sourceObject);
    d->renderer = d->source != nullptr ? RzaDSRendererCreate(&d->output, d->bufferSize, count, &d->rendererObject)
                                       : nullptr;
    if (d->renderer == nullptr) {
        if (d->source != nullptr) d->source->Release();
        d->source = nullptr;
        Undo(d, true);
        return nullptr;
    }
    // The graph holds the filters from here on.
    HRESULT hr = d->graph->AddFilter(d->source, L"RzaDSSource");
    // Drops the creation reference, as AddFilter has taken one for the graph. If AddFilter failed,
    // this was the last one, so the pointer is nulled before Undo can reach for the filter.
    d->source->Release();
    if (FAILED(hr)) {
        d->source = nullptr;
        d->renderer->Release();
        d->renderer = nullptr;
        Undo(d, true);
        return nullptr;
    }
    hr = d->graph->AddFilter(d->renderer, L"RzaDSRenderer");
    d->renderer->Release();
    if (FAILED(hr)) {
        d->renderer = nullptr;
        Undo(d, true);
        return nullptr;
    }
    IPin *output = RzaFilterFindPin(d->source, PINDIR_OUTPUT, 0);
    IPin *input = RzaFilterFindPin(d->renderer, PINDIR_INPUT, 0);
    // The graph builder may put further filters between the two pins when they cannot connect
    // directly; that is how a system decoder for the input format gets into the chain.
    hr = output != nullptr && input != nullptr ? d->builder->Connect(output, input) : E_FAIL;
    if (output != nullptr) output->Release();
    if (input != nullptr) input->Release();
    RzUInt32 negotiatedCount = 0;
    if (FAILED(hr) || !RzaDSSourceGetAllocatorSize(d->source, &d->negotiatedSize, &negotiatedCount)) {
        Undo(d, true);
        return nullptr;
    }
    // The connection may have settled on samples of another size than bufferSize, so the frame
    // count is scaled: 256 frames per 1024-byte buffer and samples of 2048 bytes give 512.
    // Fractions are dropped.
    d->samplesPerMediaSample =
        static_cast<RzReal>(static_cast<RzUInt32>(static_cast<RzReal>(d->samplesPerBuffer) * d->negotiatedSize / d->bufferSize));
    // The allocator the renderer was told of is what a system decoder waits
    // on inside Receive: the source decommits it before joining its thread.
    RzaDSSourceSetWakeAllocator(d->source, d->renderer->pin.notified);
    if (FAILED(d->control->Run())) {
        Undo(d, true);
        return nullptr;
    }
    // Counted only when nothing more can fail: Undo leaves the count alone, and Close takes one
    // off.
    ++openGraphs;
    RzaNodeCommitState(&d->node);
    return object;
}

void Close(RzaObject *object, RzaReleaseFunc, void *) {
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    // The order matters. The flush gives back the samples and packets the cursors hold, and it
    // needs the lock and the renderer, which go later. Decommitting the renderer's allocators then
    // wakes a filter thread that waits for a free buffer, which stopping the graph could otherwise
    // wait on for ever.
    RzaDSDecoderFlush(d, 1);
    if (d->renderer != nullptr) {
        if (d->renderer->pin.notified != nullptr) d->renderer->pin.notified->Decommit();
        if (d->renderer->pin.allocator != nullptr) d->renderer->pin.allocator->Decommit();
    }
    OAFilterState state = State_Stopped;
    if (d->control != nullptr && SUCCEEDED(d->control->GetState(1, &state)) && state != State_Stopped)
        d->control->Stop();
    RemoveChain(d);
    GraphRelease(d);
    if (openGraphs > 0) --openGraphs;
    // Packets still held downstream point into this block, so consumers must release them before
    // the decoder is closed.
    FreeBlock(d);
    if (d->binding != nullptr) RzaBindingRelease(d->binding);
    d->binding = nullptr;
    RzaNodeDestruct(&d->node);
    DeleteCriticalSection(&d->pumpLock);
}

void *Commit(RzaObject *object) { return RzaDSDecoderPump(object); }

RzBool Set(RzaObject *object, RzInt32 row, void *value) {
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    switch (row) {
    case RZA_NODE_SET_STATE: {
        const RzUInt32 state = *static_cast<const RzUInt32 *>(value);
        if (state < RZA_REQUEST_STOP || state > RZA_REQUEST_PRIME) return 0;
        // The value is noted as a request; Pump applies play and prime later, once decoded output
        // is there.
        RzaNodeSetRequestedState(&d->node, state);
        return 1;
    }
    case RZA_NODE_SET_CONNECT: {
        const RzaNodeConnection *to = static_cast<const RzaNodeConnection *>(value);
        // The decoder writes its pull function into the consumer's record, and the consumer then
        // calls RzaDSDecoderPull with d as context. The decoder's own record for its upstream node
        // is node.input, handed out by Get.
        if (to == nullptr || to->record == nullptr) return 0;
        *to->record = RzaPullRecord{&d->node, RzaDSDecoderPull, d};
        return 1;
    }
    case RZA_NODE_SET_FLUSH: RzaDSDecoderFlush(d, *static_cast<const RzBool *>(value)); return 1;
    default: return 0;
    }
}

RzBool Get(RzaObject *object, RzInt32 row, void *value) {
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    switch (row) {
    case GET_INPUT_FORMAT: *static_cast<const RzaSampleFormat **>(value) = &d->input; return 1;
    case GET_OUTPUT_FORMAT: *static_cast<const RzaSampleFormat **>(value) = &d->output; return 1;
    case GET_NODE_ROWS + RZA_NODE_GET_STATE: *static_cast<RzUInt32 *>(value) = RzaNodeGetState(&d->node); return 1;
    case GET_NODE_ROWS + RZA_NODE_GET_PULL_RECORD:
        static_cast<RzaNodeConnection *>(value)->record = &d->node.input;
        return 1;
    default: return 0;
    }
}

// The remembered pointer alone does not prove registration: a lookup by the class id must still
// yield the same object. Otherwise Register makes a new class and Unregister destroys nothing.
bool Registered() { return decoderClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_DSDECODER, nullptr) == decoderClass; }

}  // namespace

RzaDSDecoder *RzaDSDecoderOf(RzaObject *object) { return static_cast<RzaDSDecoder *>(object->data); }

RzUInt32 RzaDSGraphOpenCount(void) { return openGraphs; }

// The decoder interface must be registered before this, or the result is null. Calling again
// returns the existing class. The class is remembered only after every step has worked, so a
// failure leaves nothing registered here.
RzaClass *RzaDSDecoderRegister(void) {
    if (Registered()) return decoderClass;
    RzaInterface *iface = RzaInterfaceFind(&rzaIID_DECODER);
    if (iface == nullptr) return nullptr;
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES | RZA_CLASS_HAS_EXTENSIONS, nullptr, nullptr,
                                     nullptr, kClassHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_DSDECODER, nullptr);
    RzaClassEntriesFill(decoderSettable, rzaNODE_SETTABLE, 3, Set);
    RzaClassEntriesFill(decoderReadable, kDecoderReadable, 4, Get);
    if (RzaClassSetAttributes(klass, decoderSettable, 3, decoderReadable, 4) == nullptr ||
        RzaClassSetInterface(klass, iface) == nullptr) {
        RzaClassDestroy(klass);
        return nullptr;
    }
    klass->instancesPerBlock = 1;
    // The instance size shares its word with a value in the top four bits, so the size of
    // RzaDSDecoder must stay below 2^28 bytes.
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaDSDecoder)) | (3u << 28);
    klass->paramSize = sizeof(RzaDSDecoderParams);
    klass->construct = Open;
    klass->destruct = Close;
    klass->commit = Commit;
    klass->defaults = Defaults;
    klass->info = &kDecoderInfo;
    decoderClass = klass;
    return klass;
}

void RzaDSDecoderUnregister(void) {
    if (Registered()) RzaClassDestroy(decoderClass);
    decoderClass = nullptr;
}

RzaObject *RzaDSDecoderPump(RzaObject *object) {
    RzaDSDecoder *d = RzaDSDecoderOf(object);
    const RzUInt32 requested = RzaNodeGetRequest(&d->node);
    if (requested == RZA_REQUEST_STOP) {
        // A stop request moves no data; it just completes a stop that is under way, without taking
        // the lock.
        if (RzaNodeGetState(&d->node) == RZA_NODE_STOPPING) RzaNodeApplyRequest(&d->node);
        return object;
    }
    if (requested != RZA_REQUEST_PLAY && requested != RZA_REQUEST_PRIME) return object;
    EnterCriticalSection(&d->pumpLock);
    // Each round moves data: a packet's bytes into the sample, or a full
    // sample to the source. A round that moves nothing ends the pass.
    for (bool progress = true; progress;) {
        progress = false;
        if (d->in.kind == RZA_CURSOR_EMPTY) {
            if (RzaPacketDesc *packet = RzaNodePull(&d->node)) CursorAttachPacket(&d->in, packet, packet->size);
        }
        // The source gives null while it has no empty sample. No bytes move then, and the input
        // packet stays attached for a later pass.
        if (d->fill.kind == RZA_CURSOR_EMPTY) {
            if (IMediaSample *sample = RzaDSSourceGetEmptySample(d->source)) CursorAttachEmptySample(&d->fill, sample);
        }
        if (d->fill.kind != RZA_CURSOR_EMPTY) {
            IMediaSample *sample = static_cast<IMediaSample *>(d->fill.object);
            if (d->fill.position == d->fill.size) {
                if (d->fill.last) SetEndOfStream(sample, true);
                // A full ring means the source thread is busy (it may itself
                // wait inside the graph): the sample stays attached and the
                // next pass tries again, so this pass never waits for it.
                if (RzaDSSourceDeliver(d->source, sample)) {
                    // Cleared, not released: the sample's reference went to the source with the
                    // delivery.
                    CursorClear(&d->fill);
                    progress = true;
                }
            } else if (d->in.kind != RZA_CURSOR_EMPTY) {
                // A sample is stamped before its first byte goes in. With 256 frames per 1024-byte
                // buffer, a packet that starts at frame 1000 and is read up to byte 512 gives 256
                // * 512 / 1024 + 1000 = 1128; at 256 frames per sample the end is 1384. A rate of
                // 0 would be divided by below, so such samples get no stamp.
                if (d->fill.position == 0 && d->input.rate != 0) {
                    const RzaPacketDesc *packet = static_cast<const RzaPacketDesc *>(d->in.object);
                    const RzUInt64 base = packet->position != nullptr ? packet->position->frames : 0;
                    LONGLONG start = static_cast<LONGLONG>(
                        static_cast<RzUInt64>(d->samplesPerBuffer) * d->in.position / d->bufferSize + base);
                    LONGLONG end = static_cast<LONGLONG>(static_cast<RzUInt64>(start) +
                                                         static_cast<RzUInt64>(d->samplesPerMediaSample));
                    if (SUCCEEDED(sample->SetMediaTime(&start, &end))) {
                        REFERENCE_TIME t0 = start * 10000000 / d->input.rate, t1 = end * 10000000 / d->input.rate;
                        sample->SetTime(&t0, &t1);
                    }
                }
                CursorCopy(&d->fill, &d->in);
                // Releasing a used-up packet lets its supplier reuse it; a part-used one stays
                // attached and feeds the next sample.
                if (d->in.position == d->in.size) CursorRelease(&d->in);
                progress = true;
            }
        }
        // Prime is applied only from the priming state, play from any state but playing, and both
        // wait until the renderer holds a decoded sample. So when the request is applied there is
        // output to pull.
        const RzUInt32 current = RzaNodeGetState(&d->node);
        if (((requested == RZA_REQUEST_PRIME && current == RZA_NODE_PRIMING) ||
             (requested == RZA_REQUEST_PLAY && current != RZA_NODE_PLAYING)) &&
            d->renderer->hasRing && RzaDSSampleRingCount(&d->renderer->ring))
            RzaNodeApplyRequest(&d->node);
    }
    LeaveCriticalSection(&d->pumpLock);
    return object;
}

namespace {

// Every decoded sample is taken and the graph told of the input's end: the
// packet being filled, or a silent one, goes out marked last (once).
RzaPacketDesc *EndPacket(RzaDSDecoder *d) {
    // The ended mark is read before the ring: once it is set no further sample should arrive, so
    // an empty ring is final. In the reverse order a sample arriving between the two tests would
    // be missed.
    if (d->lastSent || d->renderer->ended.load() == 0 || RzaDSSampleRingCount(&d->renderer->ring)) return nullptr;
    if (d->out.kind == RZA_CURSOR_EMPTY) {
        RzaPacketDesc *desc = RzaPacketRingTake(&d->ring);
        if (desc == nullptr) return nullptr;
        desc->flags = 0;
        CursorAttachPacket(&d->out, desc, d->bufferSize);
    }
    // A part-filled packet keeps its sound and gets zeros behind it; a fresh one becomes silence
    // from end to end.
    std::memset(d->out.data + d->out.position, 0, d->out.size - d->out.position);
    RzaPacketDesc *desc = static_cast<RzaPacketDesc *>(d->out.object);
    desc->flags |= RZA_PACKET_LAST;
    d->lastSent = 1;
    CursorClear(&d->out);
    return desc;
}

}  // namespace

// Gives one full packet, or null when there is nothing to give yet. Each round attaches a decoded
// sample and a ring packet where one is lacking, then copies. If the samples run out midway, the
// part-filled packet stays in out and the next call goes on with it, unless the stream has ended.
RzaPacketDesc *RzaDSDecoderPull(RzaSourceNode *, void *context) {
    RzaDSDecoder *d = static_cast<RzaDSDecoder *>(context);
    for (;;) {
        // With every ring packet handed out and none being filled, no sample is taken from the
        // renderer; decoded data waits there until a packet is released.
        if (d->ring.used == d->ring.size && d->out.kind == RZA_CURSOR_EMPTY) return nullptr;
        if (d->decoded.kind == RZA_CURSOR_EMPTY) {
            IMediaSample *sample = RzaDSRendererTakeSample(d->renderer);
            if (sample == nullptr) return EndPacket(d);
            CursorAttachSample(&d->decoded, sample);
        }
        if (d->out.kind == RZA_CURSOR_EMPTY) {
            RzaPacketDesc *desc = RzaPacketRingTake(&d->ring);
            if (desc == nullptr) return nullptr;
            desc->flags = 0;
            CursorAttachPacket(&d->out, desc, d->bufferSize);
        }
        // A packet takes its position from the sample attached when its filling starts. At 44100
        // Hz, frame 1128 was stamped as 255782 units of 100 ns; that times 44100 is 11279986200,
        // and adding 5000000 before dividing by 10000000 gives 1128 again, where plain division
        // would give 1127.
        if (d->out.position == 0) {
            REFERENCE_TIME start = 0, stop = 0;
            IMediaSample *sample = static_cast<IMediaSample *>(d->decoded.object);
            RzaPacketDesc *desc = static_cast<RzaPacketDesc *>(d->out.object);
            if (SUCCEEDED(sample->GetTime(&start, &stop)) && start >= 0)
                // Rounded: the times came from frames by a truncating
                // division, and truncating again would lose a frame.
                desc->position->frames =
                    static_cast<RzUInt32>((static_cast<RzUInt64>(start) * d->output.rate + 5000000) / 10000000);
        }
        CursorCopy(&d->out, &d->decoded);
        if (d->decoded.position == d->decoded.size) CursorRelease(&d->decoded);
        if (d->out.position == d->out.size) {
            RzaPacketDesc *desc = static_cast<RzaPacketDesc *>(d->out.object);
            if (d->out.last) {
                desc->flags |= RZA_PACKET_LAST;
                d->lastSent = 1;
            }
            // The packet belongs to the caller now and comes back through its release record, so
            // the cursor only forgets it.
            CursorClear(&d->out);
            return desc;
        }
    }
}

void RzaDSDecoderFlush(RzaDSDecoder *d, RzBool flag) {
    if (!flag) return;
    EnterCriticalSection(&d->pumpLock);
    // Without this reset, EndPacket would refuse to end the next stream. The filters are flushed
    // before the cursors drop their samples and packets, and the lock keeps Pump from feeding new
    // data in meanwhile. A flag of zero does nothing at all.
    d->lastSent = 0;
    if (d->renderer != nullptr) ChainWalk(d->renderer, FlushInputPins, nullptr);
    CursorRelease(&d->fill);
    CursorRelease(&d->in);
    CursorRelease(&d->decoded);
    CursorRelease(&d->out);
    LeaveCriticalSection(&d->pumpLock);
}

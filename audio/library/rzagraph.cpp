/*
 * Builds a playback chain from a source through an optional demultiplexer and optional decoders to
 * one output per sub-stream, then steers it. RzaGraphProcess drives everything: each call moves a
 * build on by at most one state, or applies the waiting requests once the chain runs, and then
 * refreshes the report. The request functions only store values and set flags, which stay set
 * until a pass takes them. Nodes answer through callbacks that change the atomic counters of the
 * graph, and a build waits until no answer is outstanding. Decoders can outlive their chain in two
 * lists shared by all graphs, one for reuse and one for later destruction.
 */
#include "rzagraph.h"

#include <cctype>
#include <cstring>

#include "rzamemory.h"
#include "rzanumber.h"
#include "rzaptrlist.h"

namespace {

// Rows of the output interface.
const RzInt32 kOutputSetFrequency = 0, kOutputSetGain = 1, kOutputSetState = 2, kOutputSetFlush = 4;
// Get and set rows are numbered apart: row 1 is the gain when setting and the position when
// getting.
const RzInt32 kOutputGetPosition = 1, kOutputGetState = 2, kOutputGetPullRecord = 3;
// Rows of the decoder interface: its formats, then the node's state and pull record.
const RzInt32 kDecoderGetPullRecord = 3;

// Decoder nodes kept from prepared chains, each with what it was made for.
// Only the game thread's passes build chains, so only it touches the list.
struct SpareDecoder {
    RzaClass *klass;
    RzaSampleFormat input, output;
    RzUInt8 inputExtra[64];
    // The sub-stream's bytes per packet, which the node was given as its buffer size.
    RzUInt32 bufferSize, bufferCount;
    // Part of the match in FindSpare, and also what destroys the node if no chain takes it.
    RzaAllocFunc alloc;
    RzaReleaseFunc release;
    void *user;
    RzaObject *node;
};
// Holds for all graphs together. When the list of spares is full, RzaGraphKeepDecoders leaves a
// decoder to the teardown; when the retired list is full too, the teardown destroys it on the
// spot.
#define RZA_GRAPH_MAX_SPARES 8
SpareDecoder spares[RZA_GRAPH_MAX_SPARES];
RzUInt32 spareCount = 0;

// Decoder nodes of chains torn down, destroyed with the kept ones: a system
// decoder's graph takes milliseconds to stop and release, which the end of
// a stream inside a tick should not pay.
struct RetiredDecoder {
    // Only what destruction needs is stored, since a retired node is not used again.
    RzaObject *node;
    RzaReleaseFunc release;
    void *user;
};
RetiredDecoder retired[RZA_GRAPH_MAX_SPARES];
RzUInt32 retiredCount = 0;

// An extra pointer of null counts as no extra data whatever extraSize says, so two such formats
// can match with different sizes in that field.
bool SameFormat(const RzaSampleFormat &a, const RzaSampleFormat &b) {
    if (!RzaSampleFormatEqual(&a, &b) || a.dataSize != b.dataSize) return false;
    const RzUInt32 aExtra = a.extra != nullptr ? a.extraSize : 0u;
    const RzUInt32 bExtra = b.extra != nullptr ? b.extraSize : 0u;
    return aExtra == bExtra && (aExtra == 0 || std::memcmp(a.extra, b.extra, aExtra) == 0);
}

// The kept node made by the class for these formats and sizes with the
// graph's allocation functions, or -1.
RzInt32 FindSpare(const RzaGraph *g, const RzaClass *klass, const RzaSampleFormat *input,
                  const RzaSampleFormat *output, RzUInt32 bufferSize) {
    for (RzUInt32 i = 0; i < spareCount; ++i) {
        const SpareDecoder &s = spares[i];
        // The allocation functions belong to the match because a reused node is later destroyed
        // with those of the graph that took it, not with the ones it was made with.
        if (s.klass == klass && s.bufferSize == bufferSize && s.bufferCount == g->bufferCount &&
            s.alloc == g->alloc && s.release == g->release && s.user == g->user && SameFormat(s.input, *input) &&
            SameFormat(s.output, *output)) {
            return static_cast<RzInt32>(i);
        }
    }
    return -1;
}

// Takes a kept node out of the list and puts it back under the root, first
// of its children, as a node made for the chain would be. The chain is
// built inside the root's pass: there the node stays behind the pass, which
// does not reach it before the chain is complete.
RzaObject *TakeSpare(RzUInt32 i) {
    RzaObject *node = spares[i].node;
    spares[i] = spares[--spareCount];
    RzaObjectSetParentFirst(node, RzaRootObject());
    return node;
}

// Handed through RzaClassSearch to IsSourceFor. A null extension means the class is chosen by
// format instead of by file name.
struct SourceSearch {
    RzaInterface *iface;
    const RzaSourceDesc *desc;
    const RzChar *extension;
};

// Compares without regard to case, up to the end of the listed extension. If the file's extension
// ends sooner, its terminator differs from the listed character, so the loop does not read past
// it.
bool SameExtension(const RzChar *have, const RzChar *listed) {
    for (; *listed != 0; ++have, ++listed) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char
        // outside ASCII can have.
        if (std::tolower(static_cast<unsigned char>(*have)) != std::tolower(static_cast<unsigned char>(*listed))) {
            return false;
        }
    }
    return true;
}

// For a source class the info list holds extension strings, while its format ranges are in
// inputRanges; an output class keeps its ranges in the list itself.
RzBool IsSourceFor(RzaClass *, RzaClass *klass, void *user) {
    const SourceSearch *s = static_cast<const SourceSearch *>(user);
    const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(klass->info);
    if (info == nullptr || info->role != RZA_ROLE_SOURCE || RzaClassSupports(s->iface, klass) == nullptr) return 0;
    if (s->extension != nullptr) {
        for (RzUInt32 i = 0; i < info->count; ++i) {
            if (SameExtension(s->extension, static_cast<const RzChar *>(info->list[i]))) return 1;
        }
        return 0;
    }
    for (RzUInt32 i = 0; i < info->inputCount; ++i) {
        if (RzaFormatRangeMatch(static_cast<const RzaFormatRange *>(info->inputRanges[i]), s->desc->format)) return 1;
    }
    return 0;
}

// CreateChain fills in the interface once and changes the format before each sub-stream's search.
struct OutputSearch {
    RzaInterface *iface;
    const RzaSampleFormat *format;
};

RzBool IsOutputFor(RzaClass *, RzaClass *klass, void *user) {
    const OutputSearch *s = static_cast<const OutputSearch *>(user);
    const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(klass->info);
    if (info == nullptr || info->role != RZA_ROLE_OUTPUT || RzaClassSupports(s->iface, klass) == nullptr) return 0;
    for (RzUInt32 i = 0; i < info->count; ++i) {
        if (RzaFormatRangeMatch(static_cast<const RzaFormatRange *>(info->list[i]), s->format)) return 1;
    }
    return 0;
}

// A source given by class skips the search and takes the stream class. A file needs a name with a
// non-empty extension, a format source needs a format, and any other kind gives null.
RzaClass *FindSourceClass(const RzaSourceDesc *desc) {
    if (desc->kind == RZA_SOURCE_CLASS) return RzaClassFind(nullptr, &rzaCLASS_STREAM, nullptr);
    SourceSearch search = {RzaInterfaceFind(&rzaIID_STREAM_SOURCE), desc, nullptr};
    if (search.iface == nullptr) return nullptr;
    if (desc->kind == RZA_SOURCE_FILE) {
        if (desc->source == nullptr) return nullptr;
        search.extension = RzaFileExtension(static_cast<const RzChar *>(desc->source));
        if (search.extension == nullptr || *search.extension == 0) return nullptr;
    } else if (desc->kind != RZA_SOURCE_FORMAT || desc->format == nullptr) {
        return nullptr;
    }
    RzaClass *parent = nullptr;
    return RzaClassSearch(nullptr, &parent, IsSourceFor, &search, 1);
}

// On failure g->source tells the caller what is left: null means nothing was started, while a node
// there means it was created but could not be bound, and its report is still due.
bool CreateSource(RzaGraph *g) {
    const RzaSourceDesc &d = g->request->source;
    RzaClass *klass = FindSourceClass(&d);
    // The defaults are written into a block on the stack, so a class with larger parameters than
    // RzaStreamParams would write past its end.
    if (klass == nullptr || klass->paramSize > sizeof(RzaStreamParams)) return false;
    RzaStreamParams params;
    if (RzaClassDefaultParams(klass, &params) == nullptr) return false;
    params.base.firstCount = 0;
    params.base.secondCount = 1;
    params.base.notify = g->notify;
    params.reader.source = d.source;
    params.reader.sourceKind = RZA_STREAM_SOURCE_NAME;
    params.reader.selectGuid = d.guid;
    params.reader.selectName = d.name;
    params.reader.packetBufferBytes = d.packetBufferBytes;
    params.reader.packetsPerRead = d.packetsPerRead;
    params.reader.spliceSlots = d.splice ? d.bufferCount : 0;
    g->source = RzaObjectCreate(klass, nullptr, 0, &params, g->alloc, g->user);
    if (g->source == nullptr) return false;
    g->sourceBinding = RzaInterfaceBind(RzaInterfaceFind(&rzaIID_STREAM_SOURCE), klass, nullptr, nullptr);
    return g->sourceBinding != nullptr;
}

// Points the consumer's input at output `index` of the producer.
bool Connect(RzaObject *producer, RzaBinding *producerBinding, RzInt32 connectRow, RzUInt32 index,
             RzaObject *consumer, RzaBinding *consumerBinding, RzInt32 pullRecordRow) {
    RzaNodeConnection to = {0, nullptr};
    if (!RzaNodeGetAttribute(consumer, consumerBinding, pullRecordRow, &to) || to.record == nullptr) return false;
    // The consumer fills in where it takes its data; the index is put in afterwards, so that
    // whatever the consumer wrote there does not choose the producer's output.
    to.index = index;
    return RzaNodeSetAttribute(producer, producerBinding, connectRow, &to) != 0;
}

// Classes of a role that implement an interface, in list order.
struct ClassList {
    RzaInterface *iface;
    RzUInt32 role;
    // Classes found after the sixteenth are left out by CollectClass.
    RzaClass *classes[16];
    RzUInt32 count;
};

RzBool CollectClass(RzaClass *, RzaClass *klass, void *user) {
    ClassList *list = static_cast<ClassList *>(user);
    const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(klass->info);
    if (info != nullptr && info->role == list->role && RzaClassSupports(list->iface, klass) != nullptr &&
        list->count < sizeof(list->classes) / sizeof(list->classes[0])) {
        list->classes[list->count++] = klass;
    }
    return 0;  // on through every class
}

// If the interface is not registered the list stays empty, and PlanDecoder then finds nothing to
// pick.
void Collect(ClassList *list, const RzaGuid *iid, RzUInt32 role) {
    list->iface = RzaInterfaceFind(iid);
    list->role = role;
    list->count = 0;
    if (list->iface == nullptr) return;
    RzaClass *parent = nullptr;
    RzaClassSearch(nullptr, &parent, CollectClass, list, 1);
}

// Whether the decoder class turns input into output: by its range pairs,
// or (without any) by making a node for the two formats and destroying it.
bool DecoderCan(RzaGraph *g, RzaClass *klass, const RzaSampleFormat *input, const RzaSampleFormat *output,
                RzUInt32 bufferSize) {
    const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(klass->info);
    if (info->list != nullptr) {
        // The list holds count pairs, input range first: with count 3 the loop looks at entries 0
        // and 1, 2 and 3, 4 and 5. Both halves of one pair must match; an input from one pair does
        // not combine with an output from another.
        for (RzUInt32 i = 0; i + 1 < 2 * info->count; i += 2) {
            if (RzaFormatRangeMatch(static_cast<const RzaFormatRange *>(info->list[i]), input) &&
                RzaFormatRangeMatch(static_cast<const RzaFormatRange *>(info->list[i + 1]), output)) {
                return true;
            }
        }
        return false;
    }
    // The formats are passed in the fields of RzaDecoderParams, so a class with a smaller block
    // has no room for them and is refused.
    if (klass->paramSize < sizeof(RzaDecoderParams)) return false;
    // A node kept from a prepared chain was made for these formats.
    if (FindSpare(g, klass, input, output, bufferSize) >= 0) return true;
    // Sized by the class and not by RzaDecoderParams, since a class may add parameters of its own,
    // which then get their defaults.
    void *block = RzaAlloc(klass->paramSize, RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, 0x80E));
    if (block == nullptr) return false;
    RzaClassDefaultParams(klass, block);
    RzaDecoderParams *params = static_cast<RzaDecoderParams *>(block);
    params->input = *input;
    params->output = *output;
    params->bufferSize = bufferSize;
    params->bufferCount = g->bufferCount;
    RzaObject *test = RzaObjectCreate(klass, nullptr, 0, block, g->alloc, g->user);
    // Freed as soon as the node is made, so a decoder class has to copy what it needs from the
    // block during creation.
    RzEngineAllocatorTable()->free(block);
    if (test == nullptr) return false;
    RzaObjectDestroy(test, g->release, g->user);
    return true;
}

// A decoder and an output for a sub-stream that no output takes as it is.
// Output classes are tried with a rising bar: the last listed whose
// precedence reaches the bar, then the bar goes past its precedence. Each
// accepted range of the class, at the sub-stream's rate, is a target; the
// first decoder class that can reach it is taken. False when none can.
// Chains hold one decoder: a class with range pairs whose output range
// would have to feed another decoder is not taken (no class here has
// pairs, and every format a stream holds is one decoder from an output).
bool PlanDecoder(RzaGraph *g, const RzaSubStream &sub, const ClassList &outputs, const ClassList &decoders,
                 RzaClass **outputClass, RzaClass **decoderClass, RzaSampleFormat *target) {
    // With listed precedences 5, 1, 5, 3 the bar starts at 0 and picks the last class (3), then at
    // 4 picks the third (5), and at 6 finds none. The first two classes are never tried, so list
    // order matters as well as precedence.
    RzUInt32 threshold = 0;
    // The bar cannot go past the highest precedence: its class is the last tried.
    for (bool passed = false; !passed;) {
        RzInt32 pick = -1;
        for (RzUInt32 i = 0; i < outputs.count; ++i) {
            if (static_cast<const RzaNodeClassInfo *>(outputs.classes[i]->info)->precedence >= threshold) {
                pick = static_cast<RzInt32>(i);
            }
        }
        if (pick < 0) return false;
        const RzUInt32 precedence = static_cast<const RzaNodeClassInfo *>(outputs.classes[pick]->info)->precedence;
        // For the highest value precedence + 1 wraps to 0, which would start the rounds again; the
        // flag ends the loop instead.
        passed = precedence == 0xFFFFFFFFu;
        threshold = precedence + 1;
        RzaClass *out = outputs.classes[pick];
        const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(out->info);
        for (RzUInt32 r = 0; r < info->count; ++r) {
            const RzaFormatRange *range = static_cast<const RzaFormatRange *>(info->list[r]);
            RzaFormatFromRange(range, target, 1);
            target->rate = sub.format->rate;
            // The range produced the format, but the sub-stream's rate has replaced the range's
            // own and may lie outside it, hence the second match.
            if (!RzaFormatRangeMatch(range, target)) continue;
            for (RzUInt32 d = 0; d < decoders.count; ++d) {
                // The target is overwritten for each range tried, so its content means something
                // to the caller only when true is returned.
                if (DecoderCan(g, decoders.classes[d], sub.format, target, sub.bytesPerPacket)) {
                    *outputClass = out;
                    *decoderClass = decoders.classes[d];
                    return true;
                }
            }
        }
    }
    return false;
}

// Creates sub-stream i's decoder and connects it to the head.
bool CreateDecoder(RzaGraph *g, RzUInt32 i, RzaClass *klass, const RzaSampleFormat *target) {
    const RzaSubStream &sub = g->header->subStreams[i];
    // All sub-streams are planned before the first decoder is made, so two equal ones may both
    // have been planned on a single kept node. The first takes it out of the list here; the second
    // finds none and creates its own.
    const RzInt32 spare = FindSpare(g, klass, sub.format, target, sub.bytesPerPacket);
    if (spare >= 0) {
        g->decoders[i] = TakeSpare(static_cast<RzUInt32>(spare));
    } else {
        void *block = RzaAlloc(klass->paramSize, RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, 0x80E));
        if (block == nullptr) return false;
        RzaClassDefaultParams(klass, block);
        RzaDecoderParams *params = static_cast<RzaDecoderParams *>(block);
        params->input = *sub.format;
        params->output = *target;
        params->bufferSize = sub.bytesPerPacket;
        params->bufferCount = g->bufferCount;
        g->decoders[i] = RzaObjectCreate(klass, nullptr, 0, block, g->alloc, g->user);
        RzEngineAllocatorTable()->free(block);
    }
    if (g->decoders[i] == nullptr) return false;
    g->decoderBindings[i] = RzaInterfaceBind(RzaInterfaceFind(&rzaIID_DECODER), klass, nullptr, nullptr);
    if (g->decoderBindings[i] == nullptr) return false;
    // The output plays what the decoder gives.
    RzaSampleFormat &format = g->decodedFormats[i];
    format = *target;
    format.extra = nullptr;
    format.extraSize = 0;
    // PCM samples of one channel each, channels interleaved sample by sample.
    RzaSubStream &decoded = g->decoded[i];
    decoded = sub;
    decoded.format = &format;
    decoded.samplesPerBlock = 1;
    // For 16-bit stereo and packets of 4096 bytes the block size and interleave width are 2, and
    // the units come to 4096 / (2 * 2) = 1024. Fewer than 8 bits count as one byte and zero
    // channels as one, so the division below never has a zero divisor.
    decoded.blockSize = static_cast<RzUInt16>(format.bits / 8 != 0 ? format.bits / 8 : 1);
    decoded.interleaveWidth = decoded.blockSize;
    decoded.interleaveUnits =
        static_cast<RzUInt16>(sub.bytesPerPacket / (decoded.blockSize * (format.channels != 0 ? format.channels : 1u)));
    // With a demultiplexer, sub-stream i is its output i. Without one the stream has a single
    // sub-stream, which the source gives on output 0.
    return g->demux != nullptr
               ? Connect(g->demux, g->demuxBinding, RZA_NODE_SET_CONNECT, i, g->decoders[i], g->decoderBindings[i],
                         kDecoderGetPullRecord)
               : Connect(g->source, g->sourceBinding, RZA_STREAM_SET_CONNECT, 0, g->decoders[i], g->decoderBindings[i],
                         kDecoderGetPullRecord);
}

// Outputs for every sub-stream, fed by the source or a demultiplexer, or
// through a decoder when no output takes the sub-stream as it is.
bool CreateChain(RzaGraph *g) {
    const RzaStreamHeader *h = g->header;
    // The arrays below and those in the graph have RZA_GRAPH_MAX_OUTPUTS entries, so a header with
    // more sub-streams has to be turned down before any of them is indexed.
    if (h == nullptr || h->subStreamCount == 0 || h->subStreamCount > RZA_GRAPH_MAX_OUTPUTS) return false;
    const RzUInt32 n = h->subStreamCount;
    RzaClass *classes[RZA_GRAPH_MAX_OUTPUTS];
    RzaClass *decoderClasses[RZA_GRAPH_MAX_OUTPUTS] = {};
    RzaSampleFormat targets[RZA_GRAPH_MAX_OUTPUTS];
    OutputSearch search = {RzaInterfaceFind(&rzaIID_OUTPUT), nullptr};
    if (search.iface == nullptr) return false;
    ClassList outputs, decoders;
    // A zero count marks the lists as not collected yet.
    outputs.count = decoders.count = 0;
    g->status->flags = 0;
    g->highestRate = 0;
    g->resolution = 32;
    for (RzUInt32 i = 0; i < n; ++i) {
        search.format = h->subStreams[i].format;
        RzaClass *parent = nullptr;
        classes[i] = RzaClassSearch(nullptr, &parent, IsOutputFor, &search, 1);
        if (classes[i] != nullptr) {
            // Only outputs fed directly count for the rates.
            const RzaNodeClassInfo *info = static_cast<const RzaNodeClassInfo *>(classes[i]->info);
            const RzUInt32 rate = search.format->rate;
            // A class with resolution 0 forbids speed changes for the whole chain, and
            // RzaGraphRequestSpeed then refuses them. Otherwise the smallest resolution among the
            // direct outputs is kept, which SetRates uses for all of them.
            if (info->resolution == 0) {
                g->status->flags |= RZA_GRAPH_FIXED_SPEED;
            } else {
                if (rate > g->highestRate) g->highestRate = rate;
                if (info->resolution < g->resolution) g->resolution = info->resolution;
            }
        }
        // Only neighbours are compared: rates of 24000 then 48000 set both flags, while 48000 then
        // 24000 set neither.
        if (i > 0 && search.format->rate > h->subStreams[i - 1].format->rate) {
            g->status->flags |= RZA_GRAPH_FIXED_SPEED | RZA_GRAPH_RATES_RISE;
        }
    }
    for (RzUInt32 i = 0; i < n; ++i) {
        if (classes[i] != nullptr) continue;
        // Collected only once some sub-stream needs a decoder. This runs at most once, because
        // PlanDecoder fails when the list of outputs comes back empty.
        if (outputs.count == 0) {
            Collect(&outputs, &rzaIID_OUTPUT, RZA_ROLE_OUTPUT);
            Collect(&decoders, &rzaIID_DECODER, RZA_ROLE_DECODER);
        }
        if (!PlanDecoder(g, h->subStreams[i], outputs, decoders, &classes[i], &decoderClasses[i], &targets[i])) {
            return false;
        }
    }
    if (n >= 2) {
        RzaClass *klass = RzaClassFind(nullptr, &rzaCLASS_DEMUX, nullptr);
        if (klass == nullptr) return false;
        RzaDemuxParams params;
        RzaClassDefaultParams(klass, &params);
        params.base.header = h;
        params.base.notify = g->notify;
        // Counted before the node is created, because its report may come before RzaObjectCreate
        // returns. If no node results, no report is awaited and the count is taken back.
        g->awaited.fetch_add(1);
        g->demux = RzaObjectCreate(klass, nullptr, 0, &params, g->alloc, g->user);
        if (g->demux == nullptr) {
            g->awaited.fetch_sub(1);
            return false;
        }
        g->demuxBinding = RzaInterfaceBind(RzaInterfaceFind(&rzaIID_NODE), klass, nullptr, nullptr);
        if (g->demuxBinding == nullptr ||
            !Connect(g->source, g->sourceBinding, RZA_STREAM_SET_CONNECT, 0, g->demux, g->demuxBinding,
                     RZA_NODE_GET_PULL_RECORD)) {
            return false;
        }
    }
    for (RzUInt32 i = 0; i < n; ++i) {
        // The decoder has to come before its output: the output's parameters and its connection
        // below both depend on whether g->decoders[i] is set.
        if (decoderClasses[i] != nullptr && !CreateDecoder(g, i, decoderClasses[i], &targets[i])) return false;
        RzaStreamOutputParams params;
        // The class may have a smaller parameter block than this structure, so the fields its
        // defaults do not reach must start at zero.
        std::memset(static_cast<void *>(&params), 0, sizeof(params));
        if (classes[i]->paramSize > sizeof(params)) return false;
        RzaClassDefaultParams(classes[i], &params);
        params.base.firstCount = 1;
        params.base.secondCount = 0;
        params.base.header = h;
        params.base.notify = g->notify;
        params.count = g->bufferCount;
        // With a decoder, the output is given the description of the PCM that comes out, not of
        // the coded sub-stream. It points into the graph and not to a local, so it stays valid
        // after this function returns.
        params.subStream = g->decoders[i] != nullptr ? &g->decoded[i] : &h->subStreams[i];
        params.onEnd = RzaGraphOnOutputEnd;
        params.endUser = g;
        g->awaited.fetch_add(1);
        // Outputs are the nodes created under the graph's parent; source, demultiplexer and new
        // decoders are created without naming one.
        RzaObject *output = RzaObjectCreate(classes[i], g->parent, 0, &params, g->alloc, g->user);
        if (output == nullptr) {
            g->awaited.fetch_sub(1);
            return false;
        }
        g->outputs[i] = output;
        // Raised with each output and before the binding is checked, so that after a failure the
        // teardown destroys exactly the outputs made so far.
        g->outputCount = i + 1;
        g->outputBindings[i] = RzaInterfaceBind(search.iface, classes[i], nullptr, nullptr);
        if (g->outputBindings[i] == nullptr) return false;
        // The output is fed by the nearest node before it: its decoder, else the demultiplexer,
        // else the source itself, which is then the feeder of the only sub-stream.
        const bool connected =
            g->decoders[i] != nullptr
                ? Connect(g->decoders[i], g->decoderBindings[i], RZA_NODE_SET_CONNECT, 0, output,
                          g->outputBindings[i], kOutputGetPullRecord)
            : g->demux != nullptr
                ? Connect(g->demux, g->demuxBinding, RZA_NODE_SET_CONNECT, i, output, g->outputBindings[i],
                          kOutputGetPullRecord)
                : Connect(g->source, g->sourceBinding, RZA_STREAM_SET_CONNECT, 0, output, g->outputBindings[i],
                          kOutputGetPullRecord);
        if (!connected) return false;
    }
    return true;
}

// Lays out four entries per channel, ordered by sub-stream, channel and output, all at gain 1. A
// stereo and a mono sub-stream together take 4 * 2 + 4 * 1 = 12. The total is checked before
// anything is written, so the table cannot overflow.
bool FillGains(RzaGraph *g) {
    const RzaStreamHeader *h = g->header;
    RzUInt32 count = 0;
    for (RzUInt32 i = 0; i < h->subStreamCount; ++i) count += 4 * RzaSubStreamChannels(&h->subStreams[i]);
    if (count > RZA_GRAPH_MAX_GAINS) return false;
    RzUInt32 e = 0;
    for (RzUInt32 i = 0; i < h->subStreamCount; ++i) {
        const RzUInt32 channels = RzaSubStreamChannels(&h->subStreams[i]);
        for (RzUInt32 j = 0; j < channels; ++j) {
            for (RzInt32 k = 0; k < 4; ++k) {
                g->request->gains[e++] = RzaGainEntry{i, static_cast<RzInt32>(j), k, 1.0f};
            }
        }
    }
    g->status->gainCount = count;
    g->status->subStreamCount = h->subStreamCount;
    return true;
}

// Gives each output its starting rate. When rates rise between sub-streams, a rate is rounded down
// so that its ratio to rateStep fits a limited number of fraction bits; the highest rate gets one
// bit more than the others.
void SetRates(RzaGraph *g) {
    const RzaStreamHeader *h = g->header;
    for (RzUInt32 i = 0; i < g->outputCount; ++i) {
        RzUInt32 rate = h->subStreams[i].format->rate;
        const RzUInt32 r = g->resolution;
        if ((g->status->flags & RZA_GRAPH_RATES_RISE) != 0 && r < 32 && g->rateStep != 0) {
            const RzUInt32 d = rate == g->highestRate ? 1u : 2u;
            const RzUInt32 shift = r > d ? r - d : 0u;
            const RzUInt64 e = g->rateStep;
            // With rate 44100, step 48000 and resolution 12 the shift is 10: 44100 * 1024 / 48000
            // gives 940, and 940 * 48000 / 1024 gives 44062. The shift is at most 30, so 64 bits
            // hold the intermediate values.
            rate = static_cast<RzUInt32>((e * ((static_cast<RzUInt64>(rate) << shift) / e)) >> shift);
        }
        RzaNodeSetAttribute(g->outputs[i], g->outputBindings[i], kOutputSetFrequency, &rate);
    }
}

// Every node of the chain, outputs first, up to the source.
template <typename Each>
void ForEachNode(RzaGraph *g, Each each) {
    for (RzUInt32 i = 0; i < g->outputCount; ++i) each(g->outputs[i], g->outputBindings[i], kOutputSetState);
    // Decoders sit at the index of their sub-stream and some sub-streams have none, so every slot
    // is looked at instead of stopping at the first gap.
    for (RzUInt32 i = 0; i < RZA_GRAPH_MAX_OUTPUTS; ++i) {
        if (g->decoders[i] != nullptr) each(g->decoders[i], g->decoderBindings[i], static_cast<RzInt32>(RZA_NODE_SET_STATE));
    }
    if (g->demux != nullptr) each(g->demux, g->demuxBinding, static_cast<RzInt32>(RZA_NODE_SET_STATE));
    if (g->source != nullptr) each(g->source, g->sourceBinding, static_cast<RzInt32>(RZA_STREAM_SET_STATE));
}

// This only asks. The nodes change state in their own time, and Report compares what they have
// reached with chainState.
void RequestChainState(RzaGraph *g, RzUInt32 state) {
    ForEachNode(g, [state](RzaObject *node, RzaBinding *binding, RzInt32 stateRow) {
        RzUInt32 value = state;
        RzaNodeSetAttribute(node, binding, stateRow, &value);
    });
}

// Called only while the chain runs, so requests made during a build wait with their flags set. The
// position goes first and the state last: a seek and a play requested together reach the nodes in
// that order.
void ApplyRequests(RzaGraph *g) {
    RzaGraphRequest *r = g->request;
    const RzaStreamHeader *h = g->header;
    if ((r->flags & RZA_GRAPH_NEW_POSITION) != 0) {
        r->flags &= ~RZA_GRAPH_NEW_POSITION;
        // A stopped chain is flushed only on demand, while a chain that is priming or playing is
        // flushed for every new position. Afterwards the nodes are asked for the chain's current
        // state again.
        if (r->position.flush || g->chainState != RZA_REQUEST_STOP) {
            RzBool flush = r->position.flush;
            ForEachNode(g, [g, &flush](RzaObject *node, RzaBinding *binding, RzInt32 stateRow) {
                // The flush row follows the state and connect rows of every interface.
                RzaNodeSetAttribute(node, binding, stateRow + 2, &flush);
                (void)g;
            });
            RequestChainState(g, g->chainState);
        }
        r->position.flush = 0;
        // A request without a position is a flush alone and leaves the source where it is.
        if (r->position.position != nullptr) {
            RzaNodeSetAttribute(g->source, g->sourceBinding, RZA_STREAM_SET_POSITION, &r->position);
        }
    }
    if ((r->flags & RZA_GRAPH_SPEED) != 0) {
        r->flags &= ~RZA_GRAPH_SPEED;
        g->speed = r->speed;
        for (RzUInt32 i = 0; i < g->outputCount; ++i) {
            const RzReal f = static_cast<RzReal>(h->subStreams[i].format->rate) * g->speed;
            // The cast is defined only for values an RzUInt32 can hold, and 4294967040 is the
            // largest float below 2^32. A negative, too large or NaN result fails the comparison
            // and becomes 0. At speed 1.5 a rate of 48000 gives 72000.
            RzUInt32 rate = f > 0.0f && f < 4294967040.0f ? static_cast<RzUInt32>(f) : 0u;
            RzaNodeSetAttribute(g->outputs[i], g->outputBindings[i], kOutputSetFrequency, &rate);
        }
    }
    if ((r->flags & RZA_GRAPH_GAINS) != 0) {
        r->flags &= ~RZA_GRAPH_GAINS;
        for (RzUInt32 e = 0; e < g->status->gainCount; ++e) {
            RzaGainEntry &entry = r->gains[e];
            // The mark shares the field with the sub-stream number, so it is cleared before the
            // number serves as an index. Entries without it are not sent again.
            if ((entry.subStream & RZA_GAIN_CHANGED) == 0) continue;
            entry.subStream &= ~RZA_GAIN_CHANGED;
            if (entry.subStream >= g->outputCount) continue;
            RzaChannelGain gain = {entry.channel, entry.output, entry.gain};
            RzaNodeSetAttribute(g->outputs[entry.subStream], g->outputBindings[entry.subStream], kOutputSetGain,
                                &gain);
        }
    }
    if ((r->flags & RZA_GRAPH_MODE) != 0) {
        r->flags &= ~RZA_GRAPH_MODE;
        g->mode = r->mode;
        // Any mode other than 0 turns looping on.
        RzBool looping = g->mode != 0;
        RzaNodeSetAttribute(g->source, g->sourceBinding, RZA_STREAM_SET_LOOPING, &looping);
    }
    if ((r->flags & RZA_GRAPH_STATE) != 0) {
        r->flags &= ~RZA_GRAPH_STATE;
        // Asking for the state the chain is already in sends nothing to the nodes.
        if (r->state != g->chainState) {
            // Both values are set before the nodes are asked, because an output may reach its end
            // soon after and count playing down in RzaGraphOnOutputEnd; setting them later would
            // overwrite the stop it records.
            if (r->state == RZA_REQUEST_PLAY) g->playing.store(static_cast<RzInt32>(h->subStreamCount));
            g->chainState = r->state;
            RequestChainState(g, r->state);
        }
    }
}

void Idle(RzaGraph *g) {
    RzaGraphTeardown(g);
    g->state = RZA_GRAPH_IDLE;
}

// Takes one state per call, so a build needs at least three passes. True is returned only by the
// pass that makes the chain ready; a failure ends in the idle state.
bool BuildStep(RzaGraph *g) {
    switch (g->state) {
    case RZA_GRAPH_BUILD:
        // A request with a null source comes here as well: the old chain has been torn down and
        // the graph just goes idle.
        if (!g->request->hasSource) {
            Idle(g);
            return false;
        }
        g->stop.store(0);
        // Stands for the source's own report, and so has to be set before CreateSource starts the
        // open.
        g->awaited.store(1);
        g->chainState = RZA_REQUEST_STOP;
        g->bufferCount = g->request->source.bufferCount;
        if (!CreateSource(g)) {
            if (g->source == nullptr) {
                Idle(g);
                return false;
            }
            // The source exists and its open is in flight: the file thread
            // will report to it, so it is stopped and torn down only once
            // that report came (below).
            g->stop.store(1);
        }
        g->state = RZA_GRAPH_SOURCE_CREATED;
        return false;
    case RZA_GRAPH_SOURCE_CREATED:
        // A failing node sets the stop flag before it counts its change
        // down, and touches the graph no more after that: only once nothing
        // is awaited may the chain go (and its owner free the graph).
        if (g->awaited.load() > 0) return false;
        if (g->stop.load() != 0) {
            Idle(g);
            return false;
        }
        // Reset first, so that CreateChain sees null if the source answers without giving a
        // header.
        g->header = nullptr;
        if (!RzaNodeGetAttribute(g->source, g->sourceBinding, RZA_STREAM_GET_HEADER, &g->header) ||
            !CreateChain(g)) {
            Idle(g);
            return false;
        }
        g->state = RZA_GRAPH_CHAIN_CREATED;
        return false;
    case RZA_GRAPH_CHAIN_CREATED:
        // Waits for the outputs and the demultiplexer: three sub-streams make four reports.
        // Decoders are given no notification and are not counted.
        if (g->awaited.load() > 0) return false;
        if (g->stop.load() != 0) {
            Idle(g);
            return false;
        }
        if (!FillGains(g)) {
            Idle(g);
            return false;
        }
        SetRates(g);
        g->state = RZA_GRAPH_RUNNING;
        return true;
    default:
        Idle(g);
        return false;
    }
}

RzUInt32 NodeState(RzaObject *node) { return node != nullptr ? RzaNodeGetState(RzaNodeOf(node)) : 0u; }

// True for a graph without outputs, but a running chain has at least one, since CreateChain
// refuses an empty header.
bool AllOutputs(const RzaGraph *g, RzUInt32 state) {
    for (RzUInt32 i = 0; i < g->outputCount; ++i) {
        if (NodeState(g->outputs[i]) != state) return false;
    }
    return true;
}

void Report(RzaGraph *g) {
    RzaGraphReport &r = g->report;
    const RzUInt32 s = g->state;
    // The range tests here rely on the order of the state values from build to running; a new
    // state put between them is treated as part of the build.
    r.source = s >= RZA_GRAPH_SOURCE_CREATED && s <= RZA_GRAPH_RUNNING ? NodeState(g->source) : 0u;
    r.outputs = 0;
    r.overall = 0;
    if (s >= RZA_GRAPH_BUILD && s <= RZA_GRAPH_CHAIN_CREATED) {
        r.outputs = r.overall = RZA_PLAYER_BUILDING;
        return;
    }
    if (s == RZA_GRAPH_IDLE) {
        r.overall = RZA_PLAYER_IDLE;
        return;
    }
    if (s != RZA_GRAPH_RUNNING) return;
    bool anyStarved = false;
    for (RzUInt32 i = 0; i < g->outputCount; ++i) anyStarved |= NodeState(g->outputs[i]) == RZA_NODE_STARVED;
    switch (g->chainState) {
    case RZA_REQUEST_STOP:
        // Reaching a state takes all outputs; until the last one is there, the transitional value
        // is shown.
        r.outputs = AllOutputs(g, RZA_NODE_STOPPED) ? RZA_NODE_STOPPED : RZA_NODE_STOPPING;
        // The chain as a whole counts as stopped only when the source has stopped too.
        r.overall = r.outputs == RZA_NODE_STOPPED && r.source == RZA_NODE_STOPPED ? RZA_NODE_STOPPED
                                                                                  : RZA_NODE_STOPPING;
        break;
    case RZA_REQUEST_PRIME:
        r.outputs = AllOutputs(g, RZA_NODE_PRIMED) ? RZA_NODE_PRIMED : RZA_NODE_PRIMING;
        // A source that has already stopped does not hold back the primed state.
        r.overall = r.outputs == RZA_NODE_PRIMED && (r.source == RZA_NODE_PRIMED || r.source == RZA_NODE_STOPPED)
                        ? RZA_NODE_PRIMED
                        : RZA_NODE_PRIMING;
        break;
    case RZA_REQUEST_PLAY:
        // Here the source plays no part. One starved output marks the whole chain as starved,
        // unless all have stopped.
        r.outputs = AllOutputs(g, RZA_NODE_STOPPED) ? RZA_NODE_STOPPED
                    : anyStarved                    ? RZA_NODE_STARVED
                                                    : RZA_NODE_PLAYING;
        r.overall = r.outputs;
        break;
    default: break;
    }
}

// Either pointer may be null, so a chain that was only partly built can be taken down with it.
// Both are cleared, which makes a second teardown harmless.
void Destroy(RzaGraph *g, RzaObject **node, RzaBinding **binding) {
    if (*binding != nullptr) RzaBindingRelease(*binding);
    if (*node != nullptr) RzaObjectDestroy(*node, g->release, g->user);
    *node = nullptr;
    *binding = nullptr;
}

}  // namespace

void RzaGraphInit(RzaGraph *graph, RzaGraphStatus *status, RzaGraphRequest *request, RzaObject *parent,
                  RzUInt32 rateStep, RzaAllocFunc alloc, RzaReleaseFunc release, void *user) {
    RzaGraph *g = graph;
    g->stop.store(0);
    g->awaited.store(0);
    g->playing.store(0);
    g->state = RZA_GRAPH_IDLE;
    g->header = nullptr;
    g->bufferCount = 0;
    g->source = g->demux = nullptr;
    g->sourceBinding = g->demuxBinding = nullptr;
    for (RzUInt32 i = 0; i < RZA_GRAPH_MAX_OUTPUTS; ++i) {
        g->outputs[i] = nullptr;
        g->outputBindings[i] = nullptr;
        g->decoders[i] = nullptr;
        g->decoderBindings[i] = nullptr;
    }
    g->outputCount = 0;
    // Nodes hand this address back in their callbacks, so the graph must not be moved or copied to
    // another place while it has a chain.
    g->notify = RzaNodeNotify{RzaGraphOnNodeState, g};
    g->mode = 0;
    g->chainState = RZA_REQUEST_STOP;
    g->speed = 1.0f;
    g->highestRate = 0;
    g->resolution = 32;
    g->parent = parent;
    g->rateStep = rateStep;
    g->alloc = alloc;
    g->release = release;
    g->user = user;
    g->status = status;
    g->request = request;
    *status = RzaGraphStatus{0, 0, 0};
    // Status and request are the caller's memory and are reset here, so requests are to be made
    // after the initialisation.
    std::memset(static_cast<void *>(request), 0, sizeof(*request));
    request->state = RZA_REQUEST_STOP;
    request->speed = 1.0f;
    g->report = RzaGraphReport{RZA_PLAYER_IDLE, 0, 0};
}

RzBool RzaGraphProcess(RzaGraph *graph) {
    RzaGraph *g = graph;
    RzBool ready = 0;
    // While reports are outstanding the old chain cannot be torn down, as a callback could still
    // write to the graph. The flag stays set and is looked at again on the next pass; meanwhile
    // the current build goes on.
    if ((g->request->flags & RZA_GRAPH_NEW_SOURCE) != 0 && g->awaited.load() <= 0) {
        RzaGraphTeardown(g);
        g->state = RZA_GRAPH_BUILD;
        g->request->flags &= ~RZA_GRAPH_NEW_SOURCE;
    }
    // A new source accepted above takes its first build step in the same pass.
    if (g->state >= RZA_GRAPH_BUILD && g->state <= RZA_GRAPH_CHAIN_CREATED) {
        ready = BuildStep(g) ? 1 : 0;
    } else if (g->state == RZA_GRAPH_RUNNING) {
        ApplyRequests(g);
    }
    Report(g);
    return ready;
}

void RzaGraphTeardown(RzaGraph *graph) {
    RzaGraph *g = graph;
    // Nodes go in the order of the data flow backwards, from the outputs to the source, so each
    // one is gone or detached before the node that feeds it.
    for (RzUInt32 i = 0; i < g->outputCount; ++i) Destroy(g, &g->outputs[i], &g->outputBindings[i]);
    g->outputCount = 0;
    for (RzUInt32 i = 0; i < RZA_GRAPH_MAX_OUTPUTS; ++i) {
        if (g->decoders[i] != nullptr && g->decoderBindings[i] != nullptr && retiredCount < RZA_GRAPH_MAX_SPARES) {
            // Its packets of the source go back now, while the source is
            // alive; the node leaves every pass and waits to be destroyed.
            RzBool drop = 1;
            RzaNodeSetAttribute(g->decoders[i], g->decoderBindings[i], RZA_NODE_SET_FLUSH, &drop);
            RzaObjectSetParent(g->decoders[i], nullptr);
            // The release function and its user pointer are stored with the node, because the
            // graph may no longer exist when RzaGraphDropKeptDecoders runs.
            retired[retiredCount++] = RetiredDecoder{g->decoders[i], g->release, g->user};
            RzaBindingRelease(g->decoderBindings[i]);
            g->decoders[i] = nullptr;
            g->decoderBindings[i] = nullptr;
            continue;
        }
        Destroy(g, &g->decoders[i], &g->decoderBindings[i]);
    }
    Destroy(g, &g->demux, &g->demuxBinding);
    Destroy(g, &g->source, &g->sourceBinding);
    g->header = nullptr;
    g->awaited.store(0);
}

// Moves the decoders of a running chain to the spares for a later chain with the same formats,
// then tears down the rest and leaves the graph idle. In any other state it is a plain teardown.
void RzaGraphKeepDecoders(RzaGraph *graph) {
    RzaGraph *g = graph;
    if (g->state == RZA_GRAPH_RUNNING && g->header != nullptr) {
        for (RzUInt32 i = 0; i < g->header->subStreamCount && i < RZA_GRAPH_MAX_OUTPUTS; ++i) {
            RzaObject *node = g->decoders[i];
            const RzaSampleFormat *input = g->header->subStreams[i].format;
            const RzUInt32 extra = input->extra != nullptr ? input->extraSize : 0u;
            // What is skipped here, for want of a free entry or because its extra data exceeds the
            // 64 bytes of a spare, stays in the graph and is retired or destroyed by the teardown
            // below.
            if (node == nullptr || spareCount == RZA_GRAPH_MAX_SPARES || extra > sizeof(spares[0].inputExtra)) {
                continue;
            }
            SpareDecoder &s = spares[spareCount++];
            s.klass = node->klass;
            s.input = *input;
            // Without extra data the source is the destination and the length 0, so memcpy is
            // never given a null pointer.
            std::memcpy(s.inputExtra, input->extra != nullptr ? input->extra : s.inputExtra, extra);
            s.input.extra = extra != 0 ? s.inputExtra : nullptr;
            s.input.extraSize = extra;
            s.output = g->decodedFormats[i];
            s.bufferSize = g->header->subStreams[i].bytesPerPacket;
            s.bufferCount = g->bufferCount;
            s.alloc = g->alloc;
            s.release = g->release;
            s.user = g->user;
            s.node = node;
            // Out of every pass until a chain takes it: a kept node never
            // pulls from the source it was connected to.
            RzaObjectSetParent(node, nullptr);
            if (g->decoderBindings[i] != nullptr) RzaBindingRelease(g->decoderBindings[i]);
            // Cleared so that the teardown passes over the node, which now belongs to the list of
            // spares.
            g->decoders[i] = nullptr;
            g->decoderBindings[i] = nullptr;
        }
    }
    Idle(g);
    Report(g);
}

RzUInt32 RzaGraphSpareDecoders(void) { return spareCount; }
RzUInt32 RzaGraphRetiredDecoders(void) { return retiredCount; }

// Destroys each node with the functions stored beside it, so these and their user pointer must
// stay usable until this has been called.
void RzaGraphDropKeptDecoders(void) {
    while (spareCount > 0) {
        SpareDecoder &s = spares[--spareCount];
        RzaObjectDestroy(s.node, s.release, s.user);
        s.node = nullptr;
    }
    while (retiredCount > 0) {
        RetiredDecoder &r = retired[--retiredCount];
        RzaObjectDestroy(r.node, r.release, r.user);
        r.node = nullptr;
    }
}

// The first output speaks for the whole chain. Null is returned while the chain is being built and
// when the output gives no position.
const RzaStreamPosition *RzaGraphGetPosition(RzaGraph *graph) {
    if (graph->state != RZA_GRAPH_RUNNING || graph->outputCount == 0) return nullptr;
    const RzaStreamPosition *position = nullptr;
    if (!RzaNodeGetAttribute(graph->outputs[0], graph->outputBindings[0], kOutputGetPosition, &position)) return nullptr;
    return position;
}

RzBool RzaGraphWithdrawSourceStart(RzaGraph *graph) {
    RzaObject *source = graph->source;
    // The cast below holds only for nodes of the stream class, whose data is an RzaStream; other
    // source classes are turned away with 0.
    if (source == nullptr || source->klass != RzaStreamClass()) return 0;
    return RzaStreamReaderWithdrawStart(&static_cast<RzaStream *>(source->data)->reader);
}

// Starts a new round of requests. The description is copied, but what its pointers refer to, such
// as the name and the format, must last until a later pass uses it. State, mode and speed return
// to their defaults and a waiting position is dropped, so requests meant for the new source have
// to follow this call.
void RzaGraphRequestSource(RzaGraphRequest *request, const RzaSourceDesc *source) {
    request->hasSource = source != nullptr;
    if (source != nullptr) request->source = *source;
    request->position = RzaStreamPositionRequest{nullptr, 0};
    request->flags = (request->flags | RZA_GRAPH_NEW_SOURCE) & ~RZA_GRAPH_NEW_POSITION;
    request->speed = 1.0f;
    request->state = RZA_REQUEST_STOP;
    request->mode = 0;
}

// Only the pointer is stored, so the position must stay valid at least until the pass that applies
// it. A second call before that pass replaces the first.
void RzaGraphRequestPosition(RzaGraphRequest *request, const RzaStreamPosition *position, RzBool flush) {
    request->position = RzaStreamPositionRequest{position, flush};
    request->flags |= RZA_GRAPH_NEW_POSITION;
}

void RzaGraphRequestMode(RzaGraphRequest *request, RzUInt32 mode) {
    request->mode = mode;
    request->flags |= RZA_GRAPH_MODE;
}

// There is one field and no queue: play followed by stop before the next pass sends only the stop.
void RzaGraphRequestState(RzaGraphRequest *request, RzUInt32 state) {
    request->state = state;
    request->flags |= RZA_GRAPH_STATE;
}

// Refused with 0 when CreateChain has marked the chain as fixed in speed, because a direct output
// has no rate resolution or the rates rise between sub-streams.
RzBool RzaGraphRequestSpeed(RzaGraphRequest *request, const RzaGraphStatus *status, RzReal speed) {
    if ((status->flags & RZA_GRAPH_FIXED_SPEED) != 0) return 0;
    request->speed = speed;
    request->flags |= RZA_GRAPH_SPEED;
    return 1;
}

// A negative selector field matches everything. For one stereo sub-stream, a selector with any
// channel and output 2 marks entries 2 and 6. FillGains resets the table when a chain becomes
// ready, so gains count only if requested after RzaGraphProcess has returned 1 for it.
void RzaGraphRequestGains(RzaGraphRequest *request, const RzaGraphStatus *status, const RzaGainSelector *selector) {
    for (RzUInt32 e = 0; e < status->gainCount; ++e) {
        RzaGainEntry &entry = request->gains[e];
        // The entry may still carry the mark of an earlier request, which has to be masked off
        // before the numbers are compared.
        const RzInt32 sub = static_cast<RzInt32>(entry.subStream & ~RZA_GAIN_CHANGED);
        if ((selector->subStream >= 0 && selector->subStream != sub) ||
            (selector->channel >= 0 && selector->channel != entry.channel) ||
            (selector->output >= 0 && selector->output != entry.output)) {
            continue;
        }
        entry.gain = selector->gain;
        entry.subStream |= RZA_GAIN_CHANGED;
    }
    request->flags |= RZA_GRAPH_GAINS;
}

// Each report counts as an answer, whether the node failed or not. The count goes down last,
// because from then on the game thread may tear the chain down.
void RzaGraphOnNodeState(RzaSourceNode *node, void *graph) {
    RzaGraph *g = static_cast<RzaGraph *>(graph);
    if (RzaNodeGetState(node) == RZA_NODE_FAILED) g->stop.store(1);
    g->awaited.fetch_sub(1);
}

void RzaGraphOnOutputEnd(void *, void *graph) {
    RzaGraph *g = static_cast<RzaGraph *>(graph);
    // fetch_sub returns the value before the subtraction: with two outputs the first to end sees 2
    // and the second sees 1. Only that last one marks the chain as stopped, and no request is sent
    // to the nodes.
    if (g->playing.fetch_sub(1) == 1) g->chainState = RZA_REQUEST_STOP;
}

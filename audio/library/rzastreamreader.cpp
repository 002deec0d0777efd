#include "rzastreamreader.h"

#include <cstring>
#include <new>

#include "rzamemory.h"
#include "rzanumber.h"
#include "rzaident.h"

namespace {

const RzMemoryHint kRingHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x80E);

enum Stage {
    kStageNone,
    kStageOpen,
    kStageSearchSeek,
    kStageSearchRead,
    kStagePrefix,
    kStageIdentity,
    kStageIdentitySkip,
    kStageHeader,
    kStageDataSeek,
    kStageDataHeader,
    kStageRunning,
};

RzUInt32 ChunkWord(const RzUInt8 *p) {
    return static_cast<RzUInt32>(p[0]) | static_cast<RzUInt32>(p[1]) << 8 | static_cast<RzUInt32>(p[2]) << 16 |
           static_cast<RzUInt32>(p[3]) << 24;
}

void OnFile(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *user);
void OnRingIo(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *user);
void ReadHeader(RzaStreamReader *r);
void NextStream(RzaStreamReader *r);
bool IdentityMatches(const RzaStreamReader *r);

// Start-up failed (on the file thread, or at once for an open that could
// not be asked for): what start-up allocated goes, the owner hears of it and
// closes the reader.
void Fail(RzaStreamReader *r, RzUInt32 status) {
    if (r->rawHeader != nullptr) {
        r->free(r->rawHeader, r->allocUser);
        r->rawHeader = nullptr;
    }
    r->stage = kStageNone;
    r->flags.fetch_or(RZA_READER_FAILED);
    r->flags.fetch_and(~RZA_READER_STARTING);
    if (r->callback != nullptr) r->callback(r, status | RZA_STREAM_FAILED, r->callbackUser);
}

// Reads the 12-byte chunk header at the file position at (the file stands
// there already when seek is false).
void SearchAt(RzaStreamReader *r, RzUInt64 at, bool seek) {
    if (at + 12 > r->searchEnd) {
        Fail(r, 0);
        return;
    }
    r->chunkAt = static_cast<RzUInt32>(at);
    if (seek) {
        r->stage = kStageSearchSeek;
        RzaFileSeekAsync(r->file, r->chunkAt, OnFile, r);
    } else {
        r->stage = kStageSearchRead;
        RzaFileReadAsync(r->file, r->chunk, 12, OnFile, r);
    }
}

// Places `slots` packets of size bytes and their records in the buffer of
// bytes bytes: the packets first, then the records, aligned. The slot
// count is what fits.
RzUInt32 LayOut(RzUInt8 *buffer, RzUInt32 bytes, RzUInt32 size, RzaStreamSlot **records) {
    const RzUInt32 align = alignof(RzaStreamSlot);
    if (bytes < align) return 0;
    const RzUInt32 slots = (bytes - align) / (size + static_cast<RzUInt32>(sizeof(RzaStreamSlot)));
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(buffer) + static_cast<std::uintptr_t>(slots) * size;
    at = (at + align - 1) / align * align;
    *records = reinterpret_cast<RzaStreamSlot *>(at);
    for (RzUInt32 i = 0; i < slots; ++i) {
        (*records)[i] = RzaStreamSlot{nullptr, 0, 0, 0, RZA_SLOT_FREE, buffer + static_cast<std::size_t>(i) * size};
    }
    return slots;
}

RzUInt32 RingBytes(RzUInt32 slots, RzUInt32 size) {
    return slots * (size + static_cast<RzUInt32>(sizeof(RzaStreamSlot))) + alignof(RzaStreamSlot);
}

// The loop point inside the last packet, from the longest sub-stream in
// the active segment; 0xFFFFFFFF when it falls on a packet boundary.
void ComputeLoopFraction(RzaStreamReader *r) {
    const RzaStreamHeader *h = r->header;
    const RzaStreamSegment *segment = &h->segments[r->activeSegment];
    RzUInt32 longest = 0, largest = 0;
    for (RzUInt32 i = 0; i < h->subStreamCount; ++i) {
        const RzUInt32 length = RzaStreamSegmentLength(h, segment, i);
        if (length <= longest) continue;
        longest = length;
        const RzUInt32 bpp = h->subStreams[i].bytesPerPacket;
        const RzUInt32 f = RzaStreamFraction(length % bpp, bpp);
        if (f > largest) largest = f;
    }
    r->loopFraction = largest <= 1 ? 0xFFFFFFFFu : largest;
    r->segmentPackets = RzaStreamSegmentPackets(h, segment);
}

// Builds the rings once the data chunk is found. False without memory or
// room for a slot.
bool BuildRings(RzaStreamReader *r) {
    const RzUInt32 size = r->header->packetSize;
    if (r->ringBuffer == nullptr) {
        const RzUInt32 n = r->packetsPerRead != 0 ? r->packetsPerRead : 2u;
        if (static_cast<RzUInt64>(n) * (size + sizeof(RzaStreamSlot)) > 0x7FFFFFFFu) return false;
        r->ringBytes = RingBytes(n, size);
        r->ringBuffer = static_cast<RzUInt8 *>(RzaAlloc(r->ringBytes, kRingHint));
        if (r->ringBuffer == nullptr) return false;
        r->ownsRing = 1;
    }
    r->slotCount = LayOut(r->ringBuffer, r->ringBytes, size, &r->slots);
    if (r->slotCount == 0) return false;
    if (r->spliceBuffer == nullptr && r->spliceCount != 0) {
        if (static_cast<RzUInt64>(r->spliceCount) * (size + sizeof(RzaStreamSlot)) > 0x7FFFFFFFu) return false;
        r->spliceBytes = RingBytes(r->spliceCount, size);
        r->spliceBuffer = static_cast<RzUInt8 *>(RzaAlloc(r->spliceBytes, kRingHint));
        if (r->spliceBuffer == nullptr) return false;
        r->ownsSplice = 1;
    }
    r->spliceCount = r->spliceBuffer != nullptr ? LayOut(r->spliceBuffer, r->spliceBytes, size, &r->spliceSlots) : 0;
    if (r->spliceCount == 0 && r->ownsSplice) {
        RzEngineAllocatorTable()->free(r->spliceBuffer);
        r->ownsSplice = 0;
    }
    if (r->spliceCount == 0) r->spliceBuffer = nullptr;
    const RzUInt32 half = r->slotCount / 2 > 0 ? r->slotCount / 2 : 1u;
    if (r->lowWaterMark == 0) r->lowWaterMark = half;
    if (r->packetsPerRead == 0) r->packetsPerRead = half;
    if (r->lowWaterMark > r->slotCount) r->lowWaterMark = r->slotCount;
    if (r->packetsPerRead > r->slotCount) r->packetsPerRead = r->slotCount;
    return true;
}

// The data chunk's header is read: check that every segment lies inside
// it, build the rings and start reading at the segment's start.
void DataFound(RzaStreamReader *r) {
    const RzaStreamHeader *h = r->header;
    const RzUInt64 payload = static_cast<RzUInt64>(r->chunkAt) + 12;
    const RzUInt64 end = payload + ChunkWord(r->chunk + 4);
    if (ChunkWord(r->chunk) != RZA_CHUNK_STREAM_DATA || end > r->searchEnd || h->dataOffset < payload ||
        h->packetSize > RZA_STREAM_MAX_PACKET_SIZE) {
        Fail(r, 0);
        return;
    }
    for (RzUInt32 s = 0; s < h->segmentCount; ++s) {
        const RzaStreamSegment &seg = h->segments[s];
        if (static_cast<RzUInt64>(h->dataOffset) + seg.dataOffset + seg.dataSize > end) {
            Fail(r, 0);
            return;
        }
    }
    if (!BuildRings(r)) {
        Fail(r, 0);
        return;
    }
    r->activeSegment = r->requestedSegment = 0;
    ComputeLoopFraction(r);
    r->stage = kStageRunning;
    r->flags.fetch_or(RZA_READER_READY);
    r->flags.fetch_and(~RZA_READER_STARTING);
    RzaStreamReaderSeek(r, 0, 0);
    RzaStreamReaderPump(r);
    if (r->callback != nullptr) r->callback(r, 0, r->callbackUser);
}

bool QueueRequest(RzaStreamReader *r, const RzaStreamRequest &request) {
    RzaSemaphoreWait(r->queueLock);
    const bool room = !r->queueFull;
    if (room) {
        r->queue[r->queueWrite] = request;
        r->queueWrite = (r->queueWrite + 1) % RZA_STREAM_REQUESTS;
        r->queueFull = r->queueWrite == r->queueRead;
    }
    RzaSemaphoreRelease(r->queueLock);
    return room;
}

bool QueueEmpty(RzaStreamReader *r) {
    RzaSemaphoreWait(r->queueLock);
    const bool empty = !r->queueFull && r->queueRead == r->queueWrite;
    RzaSemaphoreRelease(r->queueLock);
    return empty;
}

// Issues the oldest queued request unless one is in flight.
void IssueNext(RzaStreamReader *r) {
    RzaSemaphoreWait(r->queueLock);
    const RzUInt32 flags = r->flags.load();
    if ((flags & (RZA_READER_IO | RZA_READER_READY | RZA_READER_DIRECT | RZA_READER_ABORTED)) != RZA_READER_READY ||
        (!r->queueFull && r->queueRead == r->queueWrite)) {
        RzaSemaphoreRelease(r->queueLock);
        return;
    }
    r->issuing = r->queue[r->queueRead];
    r->queueRead = (r->queueRead + 1) % RZA_STREAM_REQUESTS;
    r->queueFull = 0;
    r->flags.fetch_or(RZA_READER_IO);
    const RzaStreamRequest request = r->issuing;
    RzaSemaphoreRelease(r->queueLock);
    if (request.kind == RZA_ASYNC_SEEK) {
        RzaFileSeekAsync(r->file, request.offset, OnRingIo, r);
    } else {
        RzaFileReadAsync(r->file, request.buffer, request.count, OnRingIo, r);
    }
}

// Packets the consumer can still have once the data is cut: filled ring and
// splice slots, and a splice packet partly written. Under the reader
// semaphore.
RzUInt32 PacketsRemaining(const RzaStreamReader *r) {
    RzUInt32 n = 0;
    for (RzUInt32 i = 0; i < r->slotCount; ++i) {
        if ((r->slots[i].state & RZA_SLOT_FILLED) != 0) ++n;
    }
    for (RzUInt32 i = 0; i < r->spliceCount; ++i) {
        if ((r->spliceSlots[i].state & RZA_SLOT_FILLED) != 0) ++n;
    }
    if (r->spliceCount != 0 && r->spliceSlots[r->spliceWrite].newFraction > 1) ++n;
    return n;
}

// Fills a packet from byte `from` to its end with silence, each sub-stream's
// slice with its own format's (zero bytes are a jump to the lowest value for
// unsigned samples); bytes outside every slice become zero.
void PadWithSilence(const RzaStreamHeader *h, RzUInt8 *packet, RzUInt32 from) {
    std::memset(packet + from, 0, h->packetSize - from);
    for (RzUInt32 i = 0; i < h->subStreamCount; ++i) {
        const RzaSubStream &sub = h->subStreams[i];
        const RzUInt32 end = sub.sliceOffset + sub.bytesPerPacket;
        for (RzUInt32 k = from > sub.sliceOffset ? from : sub.sliceOffset; k < end; ++k) {
            packet[k] = RzaSampleFormatSilenceByte(sub.format, k - sub.sliceOffset);
        }
    }
}

// A packet read came back short or failed (a file cut short, a read
// error): the bytes read still fill their packets, a partial packet ends in
// silence, and the stream ends after them, looping or not. The slots whose
// reads will never come are freed.
void CutData(RzaStreamReader *r, RzUInt32 count) {
    const RzUInt32 size = r->header->packetSize;
    const RzUInt32 rest = count % size;
    RzaStreamSlot &partial = r->slots[r->completion];
    if (rest != 0 && (partial.state & RZA_SLOT_READING) != 0) {
        PadWithSilence(r->header, partial.data, rest);
        partial.state = RZA_SLOT_FILLED;
        r->completion = (r->completion + 1) % r->slotCount;
    }
    for (RzUInt32 i = r->completion, n = 0; n < r->slotCount && (r->slots[i].state & RZA_SLOT_READING) != 0;
         i = (i + 1) % r->slotCount, ++n) {
        r->slots[i].state = RZA_SLOT_FREE;
        r->slots[i].newFraction = 0;
    }
    r->fill = r->completion;
    r->packetsLeft = 0;
    r->flags.fetch_or(RZA_READER_CUT);
    r->packetsToTake = PacketsRemaining(r);
}

// A read of the ring completed: each whole packet read fills its slot; a
// short or failed read cuts the data there.
void ReadDone(RzaStreamReader *r, RzUInt32 count, bool failed) {
    RzaSemaphoreWait(r->lock);
    if ((r->flags.load() & RZA_READER_FLUSHING) == 0) {
        for (RzUInt32 n = count / r->header->packetSize; n > 0; --n) {
            RzaStreamSlot &slot = r->slots[r->completion];
            if ((slot.state & RZA_SLOT_READING) == 0) break;
            slot.state = (slot.state & RZA_SLOT_LOOP_END) | RZA_SLOT_FILLED;
            r->completion = (r->completion + 1) % r->slotCount;
        }
        if (failed && (r->slots[r->completion].state & RZA_SLOT_READING) != 0) CutData(r, count);
    }
    RzaSemaphoreRelease(r->lock);
}

// Reads the header, which follows the prefix and the identity block.
void ReadHeader(RzaStreamReader *r) {
    r->rawHeader = static_cast<RzUInt8 *>(r->alloc(r->prefix[0], r->allocUser));
    if (r->rawHeader == nullptr) return Fail(r, 0);
    r->stage = kStageHeader;
    RzaFileReadAsync(r->file, r->rawHeader, r->prefix[0], OnFile, r);
}

// The stream chunk looked at is not the one asked for: the search goes on
// after it.
void NextStream(RzaStreamReader *r) {
    r->searchType = RZA_CHUNK_STREAM;
    r->searchEnd = 0xFFFFFFFFull;
    SearchAt(r, r->streamChunkEnd, true);
}

// Whether the identity block read holds the GUID or the name asked for.
// The name lies after the GUID, padded with zeros up to its size.
bool IdentityMatches(const RzaStreamReader *r) {
    const RzUInt32 guidBytes = r->prefix[2] != 0 ? 16u : 0u;
    if (r->selectByGuid && guidBytes != 0) {
        const RzUInt8 *g = r->identity;
        RzaGuid guid;
        guid.data1 = ChunkWord(g);
        guid.data2 = static_cast<RzUInt16>(g[4] | g[5] << 8);
        guid.data3 = static_cast<RzUInt16>(g[6] | g[7] << 8);
        std::memcpy(guid.data4, g + 8, 8);
        if (RzaGuidCompare(&guid, &r->selectGuid) == 0) return true;
    }
    if (r->selectByName) {
        const RzChar *name = reinterpret_cast<const RzChar *>(r->identity + guidBytes);
        const std::size_t size = r->identitySize - guidBytes;
        const std::size_t length = std::strlen(r->selectName);
        if (length <= size && std::memcmp(name, r->selectName, length) == 0 && (length == size || name[length] == 0)) {
            return true;
        }
    }
    return false;
}

void OnFile(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *user) {
    RzaStreamReader *r = static_cast<RzaStreamReader *>(user);
    const bool failed = (status & RZA_ASYNC_FAILURE_MASK) != 0;
    if ((r->flags.load() & RZA_READER_ABORTED) != 0 && r->stage != kStageOpen) return;
    switch (r->stage) {
    case kStageOpen:
        if (failed) {
            Fail(r, RZA_STREAM_OPEN_FAILED);  // the file thread released the record
            return;
        }
        r->file = file;
        r->flags.fetch_or(RZA_READER_SOURCE_OPEN);
        r->searchType = RZA_CHUNK_STREAM;
        r->searchEnd = 0xFFFFFFFFull;
        SearchAt(r, 0, false);
        return;
    case kStageSearchSeek:
        if (failed) return Fail(r, 0);
        r->stage = kStageSearchRead;
        RzaFileReadAsync(r->file, r->chunk, 12, OnFile, r);
        return;
    case kStageSearchRead: {
        if (failed || count < 12) return Fail(r, 0);
        const RzUInt32 type = ChunkWord(r->chunk);
        const RzUInt64 end = static_cast<RzUInt64>(r->chunkAt) + 12 + ChunkWord(r->chunk + 4);
        if (type != r->searchType) {
            SearchAt(r, end, true);
            return;
        }
        if (end > r->searchEnd) return Fail(r, 0);
        if (type == RZA_CHUNK_STREAM) {
            // The header chunk is searched for inside the stream chunk.
            r->searchType = RZA_CHUNK_STREAM_HEADER;
            r->searchEnd = end;
            r->streamChunkEnd = end;
            SearchAt(r, static_cast<RzUInt64>(r->chunkAt) + 12, false);
            return;
        }
        if (ChunkWord(r->chunk + 4) < RZA_STREAM_PREFIX_SIZE) return Fail(r, 0);
        r->headerChunkEnd = end;
        r->stage = kStagePrefix;
        RzaFileReadAsync(r->file, r->chunk, RZA_STREAM_PREFIX_SIZE, OnFile, r);
        return;
    }
    case kStagePrefix: {
        if (failed || count < RZA_STREAM_PREFIX_SIZE) return Fail(r, 0);
        for (int i = 0; i < 5; ++i) r->prefix[i] = ChunkWord(r->chunk + 4 * i);
        // The identity block, then the header, follow the prefix inside the
        // header chunk.
        const RzUInt64 identity = (r->prefix[2] != 0 ? 16ull : 0ull) + r->prefix[4];
        const RzUInt32 size = r->prefix[0];
        const RzUInt64 room = r->headerChunkEnd - (static_cast<RzUInt64>(r->chunkAt) + 12 + RZA_STREAM_PREFIX_SIZE);
        if (size == 0 || identity + size > room || size > RZA_STREAM_MAX_HEADER_SIZE) return Fail(r, 0);
        r->identitySize = static_cast<RzUInt32>(identity);
        if (r->selectByGuid || r->selectByName) {
            // An identity that cannot hold the one asked for is not it.
            if (identity == 0 || identity > sizeof(r->identity)) return NextStream(r);
            r->stage = kStageIdentity;
            RzaFileReadAsync(r->file, r->identity, r->identitySize, OnFile, r);
            return;
        }
        if (identity != 0) {
            r->stage = kStageIdentitySkip;
            RzaFileSeekAsync(r->file, r->chunkAt + 12 + RZA_STREAM_PREFIX_SIZE + r->identitySize, OnFile, r);
            return;
        }
        return ReadHeader(r);
    }
    case kStageIdentity:
        if (failed || count < r->identitySize) return Fail(r, 0);
        if (!IdentityMatches(r)) return NextStream(r);
        r->selectByGuid = r->selectByName = 0;
        return ReadHeader(r);  // the file stands at the header
    case kStageIdentitySkip:
        if (failed) return Fail(r, 0);
        return ReadHeader(r);
    case kStageHeader: {
        if (failed || count < r->prefix[0]) return Fail(r, 0);
        r->header = RzaStreamHeaderParse(r->rawHeader, r->prefix[0], r->alloc, r->allocUser);
        r->free(r->rawHeader, r->allocUser);
        r->rawHeader = nullptr;
        if (r->header == nullptr) return Fail(r, 0);
        r->chunkAt = static_cast<RzUInt32>(r->headerChunkEnd);
        if (r->headerChunkEnd + 12 > r->searchEnd) return Fail(r, 0);
        r->stage = kStageDataSeek;
        RzaFileSeekAsync(r->file, r->chunkAt, OnFile, r);
        return;
    }
    case kStageDataSeek:
        if (failed) return Fail(r, 0);
        r->stage = kStageDataHeader;
        RzaFileReadAsync(r->file, r->chunk, 12, OnFile, r);
        return;
    case kStageDataHeader:
        if (failed || count < 12) return Fail(r, 0);
        DataFound(r);
        return;
    default:
        return;
    }
}

// A seek or read of the ring completed. Apart from the start-up's steps
// (OnFile), so that a start-up's step can be told from them in the queue.
void OnRingIo(RzaAsyncFile *, RzUInt32 count, RzUInt32 status, void *user) {
    RzaStreamReader *r = static_cast<RzaStreamReader *>(user);
    if ((r->flags.load() & RZA_READER_ABORTED) != 0) return;
    const bool failed = (status & RZA_ASYNC_FAILURE_MASK) != 0;
    if (r->issuing.kind == RZA_ASYNC_READ) {
        ReadDone(r, failed ? (status == RZA_ASYNC_SHORT_READ ? count : 0) : count, failed);
    }
    r->flags.fetch_and(~RZA_READER_IO);
    IssueNext(r);
}

}  // namespace

RzaStreamReaderParams *RzaStreamReaderParamsInit(RzaStreamReaderParams *params) {
    *params = RzaStreamReaderParams{};
    params->alloc = RzaStreamAllocDefault;
    params->free = RzaStreamFreeDefault;
    return params;
}

RzBool RzaStreamReaderOpen(RzaStreamReader *reader, const RzaStreamReaderParams *params) {
    new (reader) RzaStreamReader();
    RzaStreamReader *r = reader;
    r->alloc = params->alloc != nullptr ? params->alloc : RzaStreamAllocDefault;
    r->free = params->free != nullptr ? params->free : RzaStreamFreeDefault;
    r->allocUser = params->allocUser;
    r->lowWaterMark = params->lowWaterMark;
    r->packetsPerRead = params->packetsPerRead;
    r->callback = params->callback;
    r->callbackUser = params->callbackUser;
    r->loopFraction = 0xFFFFFFFFu;
    if (RzaSemaphoreCreate(&r->queueLock, 1, 1) == nullptr || RzaSemaphoreCreate(&r->lock, 1, 1) == nullptr) {
        RzaStreamReaderClose(r);
        return 0;
    }
    r->ringBuffer = static_cast<RzUInt8 *>(params->packetBuffer);
    r->ringBytes = params->packetBufferBytes;
    if (r->ringBuffer == nullptr && r->ringBytes != 0) {
        r->ringBuffer = static_cast<RzUInt8 *>(RzaAlloc(r->ringBytes, kRingHint));
        if (r->ringBuffer == nullptr) {
            RzaStreamReaderClose(r);
            return 0;
        }
        r->ownsRing = 1;
    }
    r->spliceCount = params->spliceSlots;
    r->spliceBuffer = static_cast<RzUInt8 *>(params->spliceBuffer);
    r->spliceBytes = params->spliceBufferBytes;
    if (r->spliceBuffer == nullptr && r->spliceBytes != 0) {
        r->spliceBuffer = static_cast<RzUInt8 *>(RzaAlloc(r->spliceBytes, kRingHint));
        if (r->spliceBuffer == nullptr) {
            RzaStreamReaderClose(r);
            return 0;
        }
        r->ownsSplice = 1;
    }
    if (params->selectGuid != nullptr) {
        r->selectByGuid = 1;
        r->selectGuid = *params->selectGuid;
    }
    if (params->selectName != nullptr) {
        if (std::strlen(params->selectName) >= RZA_STREAM_NAME_MAX) {
            RzaStreamReaderClose(r);
            return 0;
        }
        r->selectByName = 1;
        std::strcpy(r->selectName, params->selectName);
    }
    r->flags.store(RZA_READER_STARTING);
    if ((params->sourceKind == RZA_STREAM_SOURCE_FILE || params->sourceKind == RZA_STREAM_SOURCE_CHUNKED) &&
        params->source != nullptr) {
        r->file = static_cast<RzaAsyncFile *>(const_cast<void *>(params->source));
        r->flags.fetch_or(RZA_READER_SOURCE_OPEN);
        r->searchType = RZA_CHUNK_STREAM;
        r->searchEnd = 0xFFFFFFFFull;
        SearchAt(r, 0, true);
        return 1;
    }
    const RzChar *name = static_cast<const RzChar *>(params->source);
    if (params->sourceKind != RZA_STREAM_SOURCE_NAME || name == nullptr ||
        std::strlen(name) >= RZA_STREAM_NAME_MAX) {
        RzaStreamReaderClose(r);
        return 0;
    }
    for (RzUInt32 i = 0; (r->name[i] = name[i] == '/' ? '\\' : name[i]) != 0; ++i) {
    }
    const RzChar *extension = RzaFileExtension(r->name);
    if (RzaStrNICompare(extension, "rzs", 4) != 0 && RzaStrNICompare(extension, "rzs;1", 6) != 0) {
        // Only stream files hold streams.
        Fail(r, 0);
        return 1;
    }
    r->stage = kStageOpen;
    RzaFileOpenAsync(r->name, "rb", OnFile, r);
    return 1;
}

void RzaStreamReaderClose(RzaStreamReader *reader) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_CLOSED) != 0) return;
    if (r->file != nullptr) RzaFileClose(r->file);
    r->file = nullptr;
    if (r->rawHeader != nullptr) r->free(r->rawHeader, r->allocUser);
    if (r->header != nullptr) r->free(r->header, r->allocUser);
    r->rawHeader = nullptr;
    r->header = nullptr;
    if (r->ownsRing) RzEngineAllocatorTable()->free(r->ringBuffer);
    if (r->ownsSplice) RzEngineAllocatorTable()->free(r->spliceBuffer);
    r->ringBuffer = r->spliceBuffer = nullptr;
    r->ownsRing = r->ownsSplice = 0;
    RzaSemaphoreClose(r->queueLock);
    RzaSemaphoreClose(r->lock);
    r->queueLock = r->lock = nullptr;
    r->flags.store(RZA_READER_CLOSED);
}

void RzaStreamReaderSelectSegmentByGuid(RzaStreamReader *reader, const RzaGuid *guid) {
    const RzaStreamHeader *h = reader->header;
    if (h == nullptr) return;
    RzUInt32 found = 0;
    for (RzUInt32 s = 0; s < h->segmentCount; ++s) {
        if (h->segments[s].id.hasGuid && RzaGuidCompare(&h->segments[s].id.guid, guid) == 0) {
            found = s;
            break;
        }
    }
    reader->requestedSegment = found;
}

void RzaStreamReaderSelectSegmentByName(RzaStreamReader *reader, const RzChar *name) {
    const RzaStreamHeader *h = reader->header;
    if (h == nullptr) return;
    RzUInt32 found = 0;
    for (RzUInt32 s = 0; s < h->segmentCount; ++s) {
        if (h->segments[s].id.name != nullptr && name != nullptr && std::strcmp(h->segments[s].id.name, name) == 0) {
            found = s;
            break;
        }
    }
    reader->requestedSegment = found;
}

namespace {

// The seek with the reader's lock held. A caller's seek reads again, so data
// cut before ends again where it was cut; the loop's own seek keeps the cut,
// so a short read that lands while the ring goes back to the start still
// ends the stream.
RzBool SeekLocked(RzaStreamReader *r, RzUInt32 subStream, RzUInt32 offset, bool clearCut) {
    const RzaStreamHeader *h = r->header;
    const RzaSubStream &sub = h->subStreams[subStream];
    RzUInt32 packet = offset / sub.bytesPerPacket;
    RzUInt32 rest = offset - packet * sub.bytesPerPacket;
    // The rest in whole blocks of every channel, as a part of the packet.
    const RzUInt32 blockBytes = sub.blockSize * RzaSubStreamChannels(&sub);
    const RzUInt32 blocks = static_cast<RzUInt32>((static_cast<RzUInt64>(rest) + blockBytes - 1) / blockBytes);
    const RzUInt32 blocksPerPacket = sub.bytesPerPacket / blockBytes;
    RzUInt32 fraction = 0;
    if (blocks >= blocksPerPacket) {
        ++packet;  // rounded up to the next packet's start
    } else if (blocks > 0) {
        fraction = RzaStreamFraction(blocks, blocksPerPacket);
    }
    const RzaStreamSegment &segment = h->segments[r->requestedSegment];
    const RzUInt32 packets = RzaStreamSegmentPackets(h, &segment);
    if (packet > packets) {
        packet = packets;
        fraction = 0;
    }
    RzaStreamRequest seek = {RZA_ASYNC_SEEK, nullptr, 0,
                             h->dataOffset + segment.dataOffset + packet * h->packetSize};
    if (!QueueRequest(r, seek)) return 0;
    if (r->requestedSegment != r->activeSegment) {
        r->activeSegment = r->requestedSegment;
        ComputeLoopFraction(r);
    }
    r->nextStartFraction = fraction;
    r->packetsLeft = r->packetsToTake = packets - packet;
    if (clearCut) r->flags.fetch_and(~RZA_READER_CUT);
    return 1;
}

}  // namespace

RzBool RzaStreamReaderSeek(RzaStreamReader *reader, RzUInt32 subStream, RzUInt32 offset) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_READY) == 0 || subStream >= r->header->subStreamCount) return 0;
    RzaSemaphoreWait(r->lock);
    const RzBool done = SeekLocked(r, subStream, offset, true);
    RzaSemaphoreRelease(r->lock);
    return done;
}

RzInt32 RzaStreamReaderFill(RzaStreamReader *reader) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_READY) == 0) return RZA_FILL_NOTHING;
    // Cut data ends the stream, looping or not.
    if ((r->flags.load() & RZA_READER_CUT) != 0) return RZA_FILL_END;
    const RzUInt32 size = r->header->packetSize;
    RzaSemaphoreWait(r->lock);
    for (;;) {
        if (r->slots[r->fill].state != RZA_SLOT_FREE) break;
        RzUInt32 freeSlots = (r->release + r->slotCount - r->fill) % r->slotCount;
        if (freeSlots == 0) freeSlots = r->slotCount;
        if (freeSlots < r->slotCount - r->lowWaterMark) break;
        if (r->packetsLeft == 0) {
            if ((r->flags.load() & RZA_READER_LOOPING) == 0) {
                RzaSemaphoreRelease(r->lock);
                return RZA_FILL_END;
            }
            // Back to the start under the same lock: a short read that
            // completed since the check above has cut the data, and the
            // stream ends there instead of looping.
            if ((r->flags.load() & RZA_READER_CUT) != 0) {
                RzaSemaphoreRelease(r->lock);
                return RZA_FILL_END;
            }
            if (!SeekLocked(r, 0, 0, false)) {
                RzaSemaphoreRelease(r->lock);
                return RZA_FILL_SEEK_FAILED;
            }
            continue;
        }
        RzUInt32 count = r->packetsPerRead;
        if (count > freeSlots) count = freeSlots;
        if (count > r->packetsLeft) count = r->packetsLeft;
        RzUInt32 first = r->slotCount - r->fill;
        if (first > count) first = count;
        RzInt32 answer = RZA_FILL_QUEUED;
        RzaStreamRequest read = {RZA_ASYNC_READ, r->ringBuffer + static_cast<std::size_t>(r->fill) * size,
                                 first * size, 0};
        if (!QueueRequest(r, read)) {
            RzaSemaphoreRelease(r->lock);
            return RZA_FILL_QUEUE_FULL;
        }
        RzUInt32 queued = first;
        if (count > first) {
            RzaStreamRequest rest = {RZA_ASYNC_READ, r->ringBuffer, (count - first) * size, 0};
            if (QueueRequest(r, rest)) {
                queued = count;
            } else {
                answer = RZA_FILL_QUEUE_FULL;
            }
        }
        RzaStreamSlot *last = nullptr;
        for (RzUInt32 k = 0; k < queued; ++k) {
            RzaStreamSlot &slot = r->slots[r->fill];
            slot.segment = &r->header->segments[r->activeSegment];
            slot.packetIndex = r->segmentPackets - r->packetsLeft;
            slot.state = RZA_SLOT_READING;
            slot.carriedFraction = r->startFraction;
            slot.newFraction = 0;
            if (r->nextStartFraction != r->startFraction) {
                slot.newFraction = r->nextStartFraction;
                r->startFraction = r->nextStartFraction;
            }
            --r->packetsLeft;
            r->fill = (r->fill + 1) % r->slotCount;
            last = &slot;
        }
        if (r->packetsLeft == 0 && (r->flags.load() & RZA_READER_LOOPING) != 0 && r->loopFraction != 0xFFFFFFFFu &&
            last != nullptr) {
            last->state |= RZA_SLOT_LOOP_END;
        }
        RzaSemaphoreRelease(r->lock);
        IssueNext(r);
        return answer;
    }
    RzaSemaphoreRelease(r->lock);
    return RZA_FILL_NOTHING;
}

namespace {

// Whole blocks of a sub-stream's slice before the fraction.
RzUInt32 FractionBlocks(RzUInt32 fraction, RzUInt32 blocksPerPacket) {
    if (fraction <= 1) return 0;
    const RzUInt32 blocks = RzaStreamFractionBytes(fraction, blocksPerPacket);
    return blocks < blocksPerPacket ? blocks : blocksPerPacket;
}

// Where byte k of a channel lies in a slice whose channels alternate in
// units of width bytes.
RzUInt32 ChannelByte(RzUInt32 k, RzUInt32 channel, RzUInt32 channels, RzUInt32 width) {
    return k / width * channels * width + channel * width + k % width;
}

// Copies bytes bytes of one channel of a slice, from the channel's byte
// from in src to its byte to in dst.
void CopyChannel(RzUInt8 *dst, const RzUInt8 *src, RzUInt32 channel, RzUInt32 channels, RzUInt32 width,
                 RzUInt32 from, RzUInt32 to, RzUInt32 bytes) {
    if (channels == 1) {
        std::memcpy(dst + to, src + from, bytes);
        return;
    }
    auto at = [&](RzUInt32 k) { return ChannelByte(k, channel, channels, width); };
    while (bytes > 0) {
        RzUInt32 run = width - from % width;
        if (width - to % width < run) run = width - to % width;
        if (bytes < run) run = bytes;
        std::memcpy(dst + at(to), src + at(from), run);
        from += run;
        to += run;
        bytes -= run;
    }
}

// Whether the ring slot must go through the splice ring: it starts at a
// seek position or ends at a loop point inside it.
bool NeedsSplice(const RzaStreamReader *r, const RzaStreamSlot &slot) {
    return slot.newFraction > 1 || ((slot.state & RZA_SLOT_LOOP_END) != 0 && r->loopFraction != 0xFFFFFFFFu);
}

// One step of splicing: from the ring slot at the splice cursor into the
// splice slot being written, as far as either runs out. Under the reader
// semaphore.
void SpliceStep(RzaStreamReader *r) {
    const RzaStreamHeader *h = r->header;
    RzaStreamSlot &src = r->slots[r->splice];
    RzaStreamSlot &dst = r->spliceSlots[r->spliceWrite];
    if (dst.newFraction <= 1) {
        // A new packet starts where the source stands.
        dst.segment = src.segment;
        dst.packetIndex = src.packetIndex;
        dst.carriedFraction = src.newFraction > 1 ? src.newFraction : 0u;
        dst.newFraction = 0;
    }
    const bool loopEnd = (src.state & RZA_SLOT_LOOP_END) != 0 && r->loopFraction != 0xFFFFFFFFu;
    RzUInt32 srcFraction = src.newFraction, dstFraction = dst.newFraction;
    bool srcDone = false, dstFull = false;
    for (RzUInt32 i = 0; i < h->subStreamCount; ++i) {
        const RzaSubStream &sub = h->subStreams[i];
        const RzUInt32 channels = RzaSubStreamChannels(&sub);
        const RzUInt32 perPacket = sub.bytesPerPacket / (channels * sub.blockSize);
        const RzUInt32 s0 = FractionBlocks(src.newFraction, perPacket);
        const RzUInt32 e0 = loopEnd ? FractionBlocks(r->loopFraction, perPacket) : perPacket;
        const RzUInt32 d0 = FractionBlocks(dst.newFraction, perPacket);
        const RzUInt32 n = e0 > s0 ? (e0 - s0 < perPacket - d0 ? e0 - s0 : perPacket - d0) : 0u;
        for (RzUInt32 c = 0; c < channels; ++c) {
            CopyChannel(dst.data + sub.sliceOffset, src.data + sub.sliceOffset, c, channels, sub.interleaveWidth,
                        s0 * sub.blockSize, d0 * sub.blockSize, n * sub.blockSize);
        }
        if (i == 0) {
            // The first sub-stream sets the pace of every other.
            srcDone = s0 + n >= e0;
            dstFull = d0 + n >= perPacket;
            srcFraction = srcDone ? 0u : RzaStreamFraction(s0 + n, perPacket);
            dstFraction = dstFull ? 0u : RzaStreamFraction(d0 + n, perPacket);
        }
    }
    // The segment's last packet with nothing after it ends the splicing
    // packet too, silent after its data.
    const RzUInt32 flags = r->flags.load();
    const bool cutHere = (flags & RZA_READER_CUT) != 0 && (r->slots[(r->splice + 1) % r->slotCount].state & RZA_SLOT_FILLED) == 0;
    const bool last = srcDone && !loopEnd &&
                      (cutHere || ((flags & RZA_READER_LOOPING) == 0 && src.segment != nullptr &&
                                   src.packetIndex + 1 >= RzaStreamSegmentPackets(h, src.segment)));
    if (dstFull || last) {
        if (!dstFull) {
            for (RzUInt32 i = 0; i < h->subStreamCount; ++i) {
                const RzaSubStream &sub = h->subStreams[i];
                const RzUInt32 channels = RzaSubStreamChannels(&sub);
                const RzUInt32 perPacket = sub.bytesPerPacket / (channels * sub.blockSize);
                const RzUInt32 d = FractionBlocks(dstFraction, perPacket) * sub.blockSize;
                const RzUInt32 end = perPacket * sub.blockSize;
                for (RzUInt32 c = 0; c < channels; ++c) {
                    for (RzUInt32 k = d; k < end; ++k) {
                        dst.data[sub.sliceOffset + ChannelByte(k, c, channels, sub.interleaveWidth)] = 0;
                    }
                }
            }
        }
        dst.state = RZA_SLOT_FILLED;
        dst.newFraction = 0;
        r->spliceWrite = (r->spliceWrite + 1) % r->spliceCount;
    } else {
        dst.newFraction = dstFraction;
    }
    if (srcDone) {
        src.state = RZA_SLOT_FREE;
        src.newFraction = 0;
        const RzUInt32 next = (r->splice + 1) % r->slotCount;
        if (r->release == r->splice) r->release = next;
        if (r->consumer == r->splice) r->consumer = next;
        r->splice = next;
    } else {
        src.newFraction = srcFraction;
    }
}

}  // namespace

void RzaStreamReaderPump(RzaStreamReader *reader) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_READY) == 0) return;
    if (r->spliceCount != 0) {
        RzaSemaphoreWait(r->lock);
        for (RzUInt32 guard = 0; guard < 2 * (r->slotCount + r->spliceCount); ++guard) {
            RzaStreamSlot &src = r->slots[r->splice];
            const RzaStreamSlot &dst = r->spliceSlots[r->spliceWrite];
            if ((src.state & RZA_SLOT_FILLED) == 0 || (dst.state & (RZA_SLOT_FILLED | RZA_SLOT_TAKEN)) != 0) break;
            if ((r->flags.load() & RZA_READER_SPLICING) == 0) {
                if (!NeedsSplice(r, src)) break;
                r->flags.fetch_or(RZA_READER_SPLICING);
            }
            SpliceStep(r);
        }
        // Back to the ring once the consumer has every spliced packet and
        // the ring's packets start where the splicing would start them.
        const RzaStreamSlot &read = r->spliceSlots[r->spliceRead];
        const RzaStreamSlot &write = r->spliceSlots[r->spliceWrite];
        if ((r->flags.load() & RZA_READER_SPLICING) != 0 && read.state == RZA_SLOT_FREE &&
            r->spliceRead == r->spliceWrite && write.newFraction <= 1 && !NeedsSplice(r, r->slots[r->splice])) {
            r->flags.fetch_and(~RZA_READER_SPLICING);
        }
        RzaSemaphoreRelease(r->lock);
    }
    IssueNext(r);
}

RzUInt8 *RzaStreamReaderTakePacket(RzaStreamReader *reader, RzaStreamSlot **slot, RzBool *last) {
    RzaStreamReader *r = reader;
    if (last != nullptr) *last = 0;
    if ((r->flags.load() & RZA_READER_READY) == 0) return nullptr;
    RzaSemaphoreWait(r->lock);
    RzUInt8 *data = nullptr;
    if ((r->flags.load() & RZA_READER_SPLICING) != 0) {
        RzaStreamSlot *s = &r->spliceSlots[r->spliceRead];
        if ((s->state & RZA_SLOT_FILLED) != 0) {
            s->state = RZA_SLOT_TAKEN;
            r->spliceRead = (r->spliceRead + 1) % r->spliceCount;
            if (r->packetsToTake > 0) --r->packetsToTake;
            data = s->data;
            if (slot != nullptr) *slot = s;
        }
    } else {
        RzaStreamSlot *s = &r->slots[r->consumer];
        // A packet the splicing must rebuild first is not handed out.
        if ((s->state & RZA_SLOT_FILLED) != 0 && (r->spliceCount == 0 || !NeedsSplice(r, *s))) {
            s->state = RZA_SLOT_TAKEN;
            const RzUInt32 next = (r->consumer + 1) % r->slotCount;
            if (r->splice == r->consumer) r->splice = next;
            r->consumer = next;
            if (r->packetsToTake > 0) --r->packetsToTake;
            data = s->data;
            if (slot != nullptr) *slot = s;
        }
    }
    // Past a cut the count is what is left to hand out.
    if (data != nullptr && (r->flags.load() & RZA_READER_CUT) != 0) r->packetsToTake = PacketsRemaining(r);
    if (last != nullptr && data != nullptr)
        *last = r->packetsToTake == 0 &&
                (r->flags.load() & (RZA_READER_LOOPING | RZA_READER_CUT)) != RZA_READER_LOOPING;
    RzaSemaphoreRelease(r->lock);
    return data;
}

void RzaStreamReaderReturnPacket(RzaStreamReader *reader, RzUInt8 *data) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_READY) == 0 || data == nullptr) return;
    const RzUInt32 size = r->header->packetSize;
    RzaSemaphoreWait(r->lock);
    if (data >= r->ringBuffer && data < r->ringBuffer + static_cast<std::size_t>(r->slotCount) * size) {
        const RzUInt32 index = static_cast<RzUInt32>((data - r->ringBuffer) / size);
        r->slots[index].state = RZA_SLOT_FREE;
        r->slots[index].newFraction = 0;
        // The release cursor passes every free slot up to the first in use.
        for (RzUInt32 n = 0; n < r->slotCount && r->slots[r->release].state == RZA_SLOT_FREE; ++n) {
            r->release = (r->release + 1) % r->slotCount;
            if (r->release == r->fill) break;
        }
    } else if (r->spliceCount != 0 && data >= r->spliceBuffer &&
               data < r->spliceBuffer + static_cast<std::size_t>(r->spliceCount) * size) {
        RzaStreamSlot &s = r->spliceSlots[(data - r->spliceBuffer) / size];
        s.state = RZA_SLOT_FREE;
        s.newFraction = 0;
    }
    RzaSemaphoreRelease(r->lock);
}

void RzaStreamReaderFlush(RzaStreamReader *reader) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_READY) == 0) return;
    // The queue drains request by request; nothing may be in flight after.
    for (;;) {
        RzaStreamReaderPump(r);
        RzaFileWaitIdle(r->file);
        if (QueueEmpty(r) && (r->flags.load() & RZA_READER_IO) == 0) break;
    }
    RzaFileWaitIdle(r->file);
    r->flags.fetch_or(RZA_READER_FLUSHING);
    RzaSemaphoreWait(r->lock);
    // Only slots being read or filled are freed: a packet the consumer holds
    // stays taken until it is given back, so its slot is not filled again
    // under it.
    const auto freeUnheld = [](RzaStreamSlot &slot) {
        if ((slot.state & RZA_SLOT_TAKEN) == 0) slot = RzaStreamSlot{nullptr, 0, 0, 0, RZA_SLOT_FREE, slot.data};
    };
    for (RzUInt32 i = 0; i < r->slotCount; ++i) freeUnheld(r->slots[i]);
    for (RzUInt32 i = 0; i < r->spliceCount; ++i) freeUnheld(r->spliceSlots[i]);
    r->fill = r->completion = r->consumer = r->release = r->splice = 0;
    r->spliceWrite = r->spliceRead = 0;
    r->flags.fetch_and(~(RZA_READER_FLUSHING | RZA_READER_SPLICING));
    RzaSemaphoreRelease(r->lock);
}

RzUInt32 RzaStreamReaderPacketPosition(const RzaStreamReader *reader, const RzaStreamSlot *slot, RzUInt32 subStream) {
    const RzaSubStream &sub = reader->header->subStreams[subStream];
    const RzUInt32 perPacket = sub.bytesPerPacket / sub.blockSize * sub.samplesPerBlock;
    const RzUInt32 fraction = slot->newFraction != 0 ? slot->newFraction : slot->carriedFraction;
    RzUInt32 frames = slot->packetIndex * perPacket + (fraction != 0 ? RzaStreamFractionBytes(fraction, perPacket) : 0u);
    if ((sub.format->flags & RZA_FORMAT_PER_CHANNEL) == 0) frames /= sub.format->channels;
    return frames;
}

void RzaStreamReaderSetLooping(RzaStreamReader *reader, RzBool looping) {
    if (looping) {
        reader->flags.fetch_or(RZA_READER_LOOPING);
    } else {
        reader->flags.fetch_and(~RZA_READER_LOOPING);
    }
}

namespace {

void OnDirectSeek(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *user);
void OnDirectRead(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *user);
void OnDirectRestore(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *user);

// The direct read is over (status 0 or a failure): the file goes back to
// where the ring's reading stood, and then the callback runs.
void DirectFinish(RzaStreamReader *r, RzUInt32 status) {
    RzaStreamDirectRead *d = r->direct;
    d->status = status;
    RzaFileSeekAsync(r->file, d->saved, OnDirectRestore, r);
}

// Seeks to the next slice of the range: the rest of the sub-stream's slice
// in the packet that holds the next byte.
void DirectNextSlice(RzaStreamReader *r) {
    RzaStreamDirectRead *d = r->direct;
    if (d->done >= d->wanted) return DirectFinish(r, d->wanted < d->count ? RZA_ASYNC_SHORT_READ : 0u);
    const RzaStreamHeader *h = r->header;
    const RzaSubStream &sub = h->subStreams[d->subStream];
    const RzUInt32 at = d->position + d->done;
    const RzUInt32 packet = at / sub.bytesPerPacket, within = at % sub.bytesPerPacket;
    d->slice = sub.bytesPerPacket - within;
    if (d->slice > d->wanted - d->done) d->slice = d->wanted - d->done;
    const RzUInt64 offset = static_cast<RzUInt64>(h->dataOffset) + h->segments[d->segment].dataOffset +
                            static_cast<RzUInt64>(packet) * h->packetSize + sub.sliceOffset + within;
    if (offset > 0xFFFFFFFFull) return DirectFinish(r, RZA_ASYNC_SEEK_FAILED);
    RzaFileSeekAsync(r->file, static_cast<RzUInt32>(offset), OnDirectSeek, r);
}

void OnDirectSeek(RzaAsyncFile *, RzUInt32, RzUInt32 status, void *user) {
    RzaStreamReader *r = static_cast<RzaStreamReader *>(user);
    if ((r->flags.load() & RZA_READER_ABORTED) != 0) return;
    if ((status & RZA_ASYNC_FAILURE_MASK) != 0) return DirectFinish(r, status);
    RzaStreamDirectRead *d = r->direct;
    RzaFileReadAsync(r->file, static_cast<RzUInt8 *>(d->buffer) + d->done, d->slice, OnDirectRead, r);
}

void OnDirectRead(RzaAsyncFile *, RzUInt32 count, RzUInt32 status, void *user) {
    RzaStreamReader *r = static_cast<RzaStreamReader *>(user);
    if ((r->flags.load() & RZA_READER_ABORTED) != 0) return;
    RzaStreamDirectRead *d = r->direct;
    d->done += count < d->slice ? count : d->slice;
    if ((status & RZA_ASYNC_FAILURE_MASK) != 0 || count < d->slice) {
        return DirectFinish(r, (status & RZA_ASYNC_FAILURE_MASK) != 0 ? status : RZA_ASYNC_SHORT_READ);
    }
    DirectNextSlice(r);
}

void OnDirectRestore(RzaAsyncFile *, RzUInt32, RzUInt32 status, void *user) {
    RzaStreamReader *r = static_cast<RzaStreamReader *>(user);
    if ((r->flags.load() & RZA_READER_ABORTED) != 0) return;
    RzaStreamDirectRead *d = r->direct;
    // A file that cannot go back cannot feed the ring either.
    if ((status & RZA_ASYNC_FAILURE_MASK) != 0) {
        RzaSemaphoreWait(r->lock);
        CutData(r, 0);
        RzaSemaphoreRelease(r->lock);
        if (d->status == 0) d->status = status;
    }
    r->direct = nullptr;
    r->flags.fetch_and(~RZA_READER_DIRECT);
    IssueNext(r);
    d->callback(d, d->status, d->done);
}

}  // namespace

RzBool RzaStreamReaderDirectRead(RzaStreamDirectRead *request) {
    RzaStreamReader *r = request->reader;
    if (r == nullptr || request->callback == nullptr || (request->buffer == nullptr && request->count != 0)) return 0;
    const RzUInt32 flags = r->flags.load();
    if ((flags & (RZA_READER_READY | RZA_READER_CLOSED | RZA_READER_ABORTED)) != RZA_READER_READY) return 0;
    const RzaStreamHeader *h = r->header;
    if (request->segment >= h->segmentCount || request->subStream >= h->subStreamCount) return 0;
    RzaSemaphoreWait(r->queueLock);
    const bool busy = (r->flags.load() & RZA_READER_DIRECT) != 0;
    if (!busy) r->flags.fetch_or(RZA_READER_DIRECT);
    RzaSemaphoreRelease(r->queueLock);
    if (busy) return 0;
    // The ring issues nothing more; a request of it in flight ends first.
    for (;;) {
        RzaFileWaitIdle(r->file);
        if ((r->flags.load() & RZA_READER_IO) == 0) break;
        RzaSleep(1);
    }
    RzaFileWaitIdle(r->file);
    const RzUInt32 length = RzaStreamSegmentLength(h, &h->segments[request->segment], request->subStream);
    const RzUInt32 available = request->position < length ? length - request->position : 0u;
    request->wanted = request->count < available ? request->count : available;
    request->done = request->slice = request->status = 0;
    request->saved = r->file->position;
    r->direct = request;
    DirectNextSlice(r);
    return 1;
}

RzBool RzaStreamReaderWithdrawStart(RzaStreamReader *reader) {
    if (!RzaFileWithdraw(OnFile, reader)) return 0;
    // Nothing of the start-up is queued or running any more.
    Fail(reader, reader->stage == kStageOpen ? RZA_STREAM_OPEN_FAILED : 0u);
    return 1;
}

void RzaStreamReaderAbort(RzaStreamReader *reader) {
    RzaStreamReader *r = reader;
    if ((r->flags.load() & RZA_READER_CLOSED) != 0) return;
    r->flags.fetch_or(RZA_READER_ABORTED);
    if (r->queueLock != nullptr) {
        RzaSemaphoreWait(r->queueLock);
        r->queueRead = r->queueWrite = 0;
        r->queueFull = 0;
        RzaSemaphoreRelease(r->queueLock);
    }
    // The close drops what is queued for the file and waits for what is
    // in flight; no completion chains anything after the mark above.
    if (r->file != nullptr) RzaFileClose(r->file);
    r->file = nullptr;
    if (RzaStreamDirectRead *d = r->direct) {
        r->direct = nullptr;
        d->callback(d, RZA_ASYNC_SEEK_FAILED, d->done);
    }
    RzaStreamReaderClose(r);
}

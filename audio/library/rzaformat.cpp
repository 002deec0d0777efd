/*
 * Describes sample data by format and manages the handlers that store it for waves. The size rules
 * build on one another: bytes become blocks, blocks become samples, and samples become frames,
 * with the data type choosing the rule. Formats point at the GUID constants defined here, while
 * comparisons go by value. Handlers hang in the list of their class and are found by walking the
 * classes. The module must be open before a handler can be made without a record of its own, and
 * closing it takes the remaining handlers out of their classes.
 */
#include "rzaformat.h"

#include <cstring>

#include "badevice.h"
#include "plcore/bastream.h"
#include "rzaconvert.h"
#include "rzanumber.h"
#include "rzawave.h"

const RzaGuid rzaDATATYPE_PSXADPCM = {0xD9EA9798, 0xBBBC, 0x447B, {0x96, 0xB2, 0x65, 0x47, 0x59, 0x10, 0x2E, 0x16}};
const RzaGuid rzaDATATYPE_PCM = {0xD01BD217, 0x3587, 0x4EED, {0xB9, 0xD9, 0xB8, 0xE8, 0x6E, 0xA9, 0xB9, 0x95}};
const RzaGuid rzaDATATYPE_WORD32 = {0xDA1E4382, 0x2C99, 0x4C61, {0xAD, 0x99, 0x7F, 0x36, 0x4B, 0x21, 0x15, 0x37}};
const RzaGuid rzaDATATYPE_DSPADPCM = {0xF86215B0, 0x31D5, 0x4C29, {0xBD, 0x37, 0xCD, 0xBF, 0x9B, 0xD1, 0x0C, 0x53}};
const RzaGuid rzaDATATYPE_IMAADPCM = {0x632FA22B, 0x11DD, 0x458F, {0xAA, 0x27, 0xA5, 0xC3, 0x46, 0xE9, 0x79, 0x0E}};
const RzaGuid rzaDATATYPE_FRAME1536 = {0xA30DB390, 0x58A9, 0x43C4, {0xB9, 0xD2, 0x55, 0xD8, 0x4D, 0x3A, 0xE7, 0x54}};
const RzaGuid rzaDATATYPE_DSHOW = {0x3F1D8147, 0xB7C4, 0x41E6, {0xA6, 0x9B, 0x3C, 0xC0, 0x02, 0x5B, 0x33, 0xC7}};
const RzaGuid rzaDATATYPE_MP3 = {0xBACFB36E, 0x529D, 0x4692, {0xBF, 0x53, 0x32, 0x42, 0x56, 0xB0, 0x73, 0x4F}};
const RzaGuid rzaDATATYPE_IMAADPCM2 = {0xEF386593, 0xB611, 0x432D, {0x95, 0x7F, 0xA7, 0x1A, 0xDE, 0x44, 0x22, 0x7A}};
const RzaGuid rzaDATATYPE_FRAME1152 = {0x34D09A54, 0x57D3, 0x409E, {0xA6, 0xAD, 0x2B, 0xC8, 0x45, 0xAE, 0xC3, 0x39}};
const RzaGuid rzaDATATYPE_FRAME384 = {0x04C15BA7, 0xF907, 0x40AB, {0xA4, 0x9F, 0xEE, 0xFE, 0xF8, 0xC4, 0xD2, 0x96}};

const RzaGuid rzaHANDLER_MEMORY = {0xCA5E5BE6, 0xB366, 0x4739, {0x8F, 0xA5, 0xF3, 0xC8, 0xBB, 0xD5, 0xE5, 0x29}};
const RzaGuid rzaHANDLER_DEVICE = {0x63BE71E2, 0x3FD1, 0x41C7, {0xA4, 0xB5, 0xAB, 0xBE, 0xD3, 0xB2, 0x4B, 0x45}};

namespace {

// The data types a file may name, in the order a read searches them.
const RzaGuid *const kKnownTypes[] = {
    &rzaDATATYPE_PSXADPCM, &rzaDATATYPE_PCM,  &rzaDATATYPE_WORD32, &rzaDATATYPE_DSPADPCM, &rzaDATATYPE_IMAADPCM,
    &rzaDATATYPE_FRAME1536, &rzaDATATYPE_DSHOW, &rzaDATATYPE_MP3,    &rzaDATATYPE_IMAADPCM2,
};
// FRAME1152 and FRAME384 are not in the table, so a file naming either is refused although their
// block lengths are known below.
static_assert(sizeof(kKnownTypes) / sizeof(kKnownTypes[0]) == 9, "nine known data types");

const RzMemoryHint kHandlerModuleHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_DATAHANDLERS);
const RzMemoryHint kWaveDataHint = RZA_MEMHINT_EVENT(RZA_MODULE_WAVES);

// Null while the module is closed; creating a handler without a record then fails.
RzaFreeList *handlerRecords = nullptr;
RzaDataHandler memoryHandler;

bool IsIma(const RzaSampleFormat *format) {
    return RzaSampleFormatIs(format, &rzaDATATYPE_IMAADPCM) || RzaSampleFormatIs(format, &rzaDATATYPE_IMAADPCM2);
}

// Field readers and writers of the file layout, reversed when swapping.
RzUInt32 Get32(const RzUInt8 *p, RzBool swap) {
    // The load is little-endian, so swap means big-endian data: a rate of 48000 stored as 00 00 BB
    // 80 loads as 0x80BB0000 and is reversed to 0x0000BB80.
    RzUInt32 v = RzLoadLE32(p);
    return swap ? (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24) : v;
}
RzUInt16 Get16(const RzUInt8 *p, RzBool swap) {
    RzUInt16 v = RzLoadLE16(p);
    return swap ? static_cast<RzUInt16>((v >> 8) | (v << 8)) : v;
}
void Put32(RzUInt8 *p, RzUInt32 v, RzBool swap) {
    if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    RzStoreLE32(p, v);
}
void Put16(RzUInt8 *p, RzUInt16 v, RzBool swap) {
    if (swap) v = static_cast<RzUInt16>((v >> 8) | (v << 8));
    RzStoreLE16(p, v);
}

// Valid only for the link of a handler, never for the list head in the class, which lies in no
// handler record.
RzaDataHandler *HandlerOf(RzListNode *link) { return RZ_CONTAINER(link, RzaDataHandler, link); }

struct HandlerSearch {
    const RzaGuid *guid;
    RzaDataHandler *found;
};

RzBool ClassHasHandler(RzaClass *, RzaClass *klass, void *data) {
    HandlerSearch *search = static_cast<HandlerSearch *>(data);
    // Each call overwrites found, so the search has to stop at the first class that answers 1.
    search->found = RzaDataHandlerFindInClass(klass, search->guid);
    return search->found != nullptr;
}

RzBool DestroyClassHandlers(RzaClass *, RzaClass *klass, void *) {
    // Each pass must take the first handler off the list or the loop would not end: a successful
    // destroy unlinks it, and a refused one is unlinked here.
    while (!RzListEmpty(&klass->handlers)) {
        RzaDataHandler *handler = HandlerOf(klass->handlers.next);
        if (!RzaDataHandlerDestroy(handler)) RzListRemoveInit(&handler->link);  // still used: at least unlink it
    }
    return 0;
}

// The memory data handler's callbacks: one zero-filled block of the stored
// data size per wave, kept in the wave's data pointer. Writes and reads stay
// inside the block.
RzBool MemoryCreate(RzaWave *wave, void *) {
    wave->privateData = nullptr;
    // An empty wave still gets one byte, so a null pointer means only that memory ran out.
    wave->data = RzaCalloc(1, wave->stored.dataSize > 0 ? wave->stored.dataSize : 1, kWaveDataHint);
    if (wave->data == nullptr) return 0;
    // A wave without a stored type takes over the source format but keeps its own stored size. The
    // extra data is then shared with the source, and the flag keeps it from being freed through
    // both records.
    if (wave->stored.dataType == nullptr) {
        RzUInt32 size = wave->stored.dataSize;
        wave->stored = wave->source;
        wave->stored.dataSize = size;
        wave->stored.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    }
    return 1;
}

void MemoryDestroy(RzaWave *wave) {
    RzEngineFree(wave->data);
    wave->data = nullptr;
}

RzaWave *MemoryWrite(RzaWave *wave, RzUInt32 offset, const void *data, RzUInt32 length) {
    const RzUInt32 size = wave->stored.dataSize;
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. With 100 bytes stored, offset 90 and length 20 fail because only 10 remain.
    if (offset > size || length > size - offset) return nullptr;
    std::memcpy(static_cast<RzUInt8 *>(wave->data) + offset, data, length);
    return wave;
}

RzaWave *MemoryRead(RzaWave *wave, const RzaSampleFormat *format, RzUInt32 offset, void *buffer) {
    const RzUInt32 size = wave->stored.dataSize;
    // Here the format's data size is the length to copy, so the buffer must hold that many bytes.
    if (offset > size || format->dataSize > size - offset) return nullptr;
    std::memcpy(buffer, static_cast<const RzUInt8 *>(wave->data) + offset, format->dataSize);
    return wave;
}

}  // namespace

const RzaGuid *RzaDataTypeFind(const RzaGuid *guid) {
    for (const RzaGuid *known : kKnownTypes) {
        // Returns the constant's address rather than the argument, so a caller may pass a
        // temporary GUID and keep the result.
        if (RzaGuidCompare(known, guid) == 0) return known;
    }
    return nullptr;
}

RzBool RzaSampleFormatIs(const RzaSampleFormat *format, const RzaGuid *dataType) {
    return format->dataType != nullptr && RzaGuidCompare(format->dataType, dataType) == 0;
}

// For PCM a block is one sample of one channel, so 16 bits give 2 bytes whatever the channel
// count. A result of 0 means no size rule, and callers must test for it before dividing.
RzUInt32 RzaSampleFormatBlockBytes(const RzaSampleFormat *format) {
    if (RzaSampleFormatIs(format, &rzaDATATYPE_PSXADPCM)) return 16;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_PCM)) return format->bits / 8u;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_WORD32)) return 4;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_DSPADPCM)) return 8;
    if (IsIma(format)) return format->channels == 1 ? 36 : 4;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_MP3)) {
        // Without extra data the bit rate is taken as 128000; otherwise its first four bytes hold
        // it, copied because they may be unaligned. At 48000 Hz this gives 144 * 128000 / 48000 =
        // 384 bytes.
        RzUInt32 bitRate = 128000;
        if (format->extra != nullptr && format->extraSize >= 4) std::memcpy(&bitRate, format->extra, 4);
        RzUInt32 rate = format->rate != 0 ? format->rate : 48000;
        return 144u * bitRate / rate;
    }
    return 0;
}

RzUInt32 RzaSampleFormatBlockSamples(const RzaSampleFormat *format) {
    if (RzaSampleFormatIs(format, &rzaDATATYPE_PSXADPCM)) return 28;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_PCM) || RzaSampleFormatIs(format, &rzaDATATYPE_WORD32)) return 1;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_DSPADPCM)) return 14;
    // In stereo the block is a 4-byte unit, one ninth of 36 bytes, and the integer division gives
    // 7 samples instead of 7.11. The conversion to frames therefore does not use this value for
    // stereo.
    if (IsIma(format)) return format->channels == 1 ? 64 : 64 / (36 / 4);
    if (RzaSampleFormatIs(format, &rzaDATATYPE_FRAME1536)) return 1536;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_MP3) || RzaSampleFormatIs(format, &rzaDATATYPE_FRAME1152)) return 1152;
    if (RzaSampleFormatIs(format, &rzaDATATYPE_FRAME384)) return 384;
    return 0;
}

RzUInt32 RzaSampleFormatBytesToFrames(const RzaSampleFormat *format, RzUInt32 bytes) {
    const RzUInt32 blockBytes = RzaSampleFormatBlockBytes(format);
    if (blockBytes == 0 || format->channels == 0) return 0;
    RzUInt32 frames;
    // The factor is the float just above 64/9, so whole blocks do not truncate one sample short.
    // 72 bytes are 18 units, which give 128 samples and, after the division below, 64 frames; with
    // 7 samples per unit it would be 63.
    if (IsIma(format) && format->channels == 2) {
        RzReal factor;
        const RzUInt32 kFactorBits = 0x40E38E39u;  // 7.111111f
        std::memcpy(&factor, &kFactorBits, sizeof(factor));
        RzReal blocks = static_cast<RzReal>(bytes) / static_cast<RzReal>(blockBytes);
        frames = static_cast<RzUInt32>(blocks * factor);
    } else {
        // Dividing first drops an incomplete block at the end: 35 bytes of PSXADPCM are 2 blocks,
        // or 56 samples.
        frames = bytes / blockBytes * RzaSampleFormatBlockSamples(format);
    }
    // Samples of all channels have been counted so far, unless the sizes already refer to one
    // channel.
    if ((format->flags & RZA_FORMAT_PER_CHANNEL) == 0) frames /= format->channels;
    return frames;
}

void RzaSampleFormatFreeExtra(RzaSampleFormat *format) {
    // Borrowed extra data belongs to another record or lies in a read buffer, so only the pointer
    // to it is dropped.
    if ((format->flags & RZA_FORMAT_EXTRA_NOT_OWNED) == 0) RzEngineFree(format->extra);
    format->extra = nullptr;
    format->extraSize = 0;
}

// Data size, ring and extra data are not compared, so two sounds of different length can have
// equal formats. The ownership bit is masked out because it says nothing about the samples.
RzBool RzaSampleFormatEqual(const RzaSampleFormat *a, const RzaSampleFormat *b) {
    const bool sameType = (a->dataType == nullptr && b->dataType == nullptr) ||
                          (a->dataType != nullptr && b->dataType != nullptr && RzaGuidCompare(a->dataType, b->dataType) == 0);
    return sameType && a->rate == b->rate && a->bits == b->bits && a->channels == b->channels &&
           ((a->flags ^ b->flags) & ~RZA_FORMAT_EXTRA_NOT_OWNED) == 0;
}

RzUInt32 RzaSampleFormatStreamSize(const RzaSampleFormat *format) {
    RzUInt32 size = RZA_SAMPLE_FORMAT_FILE_SIZE;
    if (format->dataType != nullptr) size += 16;
    if (format->extra != nullptr) size += format->extraSize;
    return size;
}

RzUInt8 RzaSampleFormatSilenceByte(const RzaSampleFormat *format, RzUInt32 k) {
    const RzUInt32 sampleBytes = format->bits / 8u;
    if (!RzaSampleFormatIs(format, &rzaDATATYPE_PCM) || (format->flags & RZA_FORMAT_UNSIGNED) == 0 || sampleBytes == 0) {
        return 0;
    }
    // Only the top byte of each sample is 0x80: for 16 bits, k = 0, 1, 2, 3 gives 00 80 00 80,
    // which is 0x8000 twice.
    return k % sampleBytes == sampleBytes - 1 ? 0x80u : 0u;
}

// The record has a fixed part of 28 bytes, then the GUID if there is a data type, then the extra
// data. Both directions must keep the same offsets.
RzaSampleFormat *RzaSampleFormatSerialise(RzaSampleFormat *format, void *buffer, RzUInt32 length, RzBool write,
                                          RzBool swap) {
    RzUInt8 *p = static_cast<RzUInt8 *>(buffer);
    if (write) {
        if (length < RzaSampleFormatStreamSize(format)) return nullptr;
        // Clears the bytes that no field fills (14, 15, 26 and 27), so equal formats give equal
        // files.
        std::memset(p, 0, RZA_SAMPLE_FORMAT_FILE_SIZE);
        Put32(p + 0, format->rate, swap);
        // Here and at offset 16 the file holds only whether the part follows, never a pointer.
        Put32(p + 4, format->dataType != nullptr ? 1u : 0u, swap);
        Put32(p + 8, format->dataSize, swap);
        p[12] = format->bits;
        p[13] = format->channels;
        Put32(p + 16, format->extra != nullptr ? 1u : 0u, swap);
        Put32(p + 20, format->extra != nullptr ? format->extraSize : 0u, swap);
        // Ownership concerns only the record in memory, so the bit is neither written nor accepted
        // from a file.
        p[24] = static_cast<RzUInt8>(format->flags & ~RZA_FORMAT_EXTRA_NOT_OWNED);
        p[25] = format->ring;
        RzUInt8 *at = p + RZA_SAMPLE_FORMAT_FILE_SIZE;
        if (format->dataType != nullptr) {
            const RzaGuid *g = format->dataType;
            Put32(at, g->data1, swap);
            Put16(at + 4, g->data2, swap);
            Put16(at + 6, g->data3, swap);
            // The last eight bytes of a GUID are single bytes and are not reversed.
            std::memcpy(at + 8, g->data4, 8);
            at += 16;
        }
        if (format->extra != nullptr) std::memcpy(at, format->extra, format->extraSize);
        return format;
    }

    if (length < RZA_SAMPLE_FORMAT_FILE_SIZE) return nullptr;
    // The fields are gathered in a local record, so a refused read leaves the caller's format
    // untouched.
    RzaSampleFormat read = {};
    read.rate = Get32(p + 0, swap);
    const RzUInt32 hasType = Get32(p + 4, swap);
    read.dataSize = Get32(p + 8, swap);
    read.bits = p[12];
    read.channels = p[13];
    const RzUInt32 hasExtra = Get32(p + 16, swap);
    read.extraSize = Get32(p + 20, swap);
    read.flags = static_cast<RzUInt8>(p[24] & ~RZA_FORMAT_EXTRA_NOT_OWNED);
    read.ring = p[25];
    RzUInt32 at = RZA_SAMPLE_FORMAT_FILE_SIZE;
    if (hasType != 0) {
        // at never exceeds length at this point, so the subtraction cannot wrap, even for a huge
        // extra size further down.
        if (length - at < 16) return nullptr;
        RzaGuid guid;
        guid.data1 = Get32(p + at, swap);
        guid.data2 = Get16(p + at + 4, swap);
        guid.data3 = Get16(p + at + 6, swap);
        std::memcpy(guid.data4, p + at + 8, 8);
        read.dataType = RzaDataTypeFind(&guid);
        if (read.dataType == nullptr) return nullptr;
        at += 16;
    }
    if (hasExtra != 0) {
        if (read.extraSize > length - at) return nullptr;
        // The extra data stays inside the buffer, so the buffer must outlive the format or the
        // data must be copied.
        read.extra = p + at;
        read.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    } else {
        // A size without data is dropped, so that size and pointer agree.
        read.extraSize = 0;
    }
    // Formats no size rule can describe would divide by zero wherever
    // frames and blocks are counted.
    if (read.channels == 0) return nullptr;
    if (read.rate != 0 && (read.rate < RZA_FORMAT_LOWEST_RATE || read.rate > RZA_FORMAT_HIGHEST_RATE)) return nullptr;
    if ((RzaSampleFormatIs(&read, &rzaDATATYPE_PCM) || RzaSampleFormatIs(&read, &rzaDATATYPE_WORD32)) && read.bits < 8) {
        return nullptr;
    }
    *format = read;
    return format;
}

// Both rate limits are inclusive. Of the flags only the unsigned bit counts; a difference in
// per-channel sizes does not prevent a match.
RzBool RzaFormatRangeMatch(const RzaFormatRange *range, const RzaSampleFormat *format) {
    return range->channels == format->channels && range->bits == format->bits && range->lowestRate <= format->rate &&
           format->rate <= range->highestRate && format->dataType != nullptr &&
           RzaGuidCompare(range->dataType, format->dataType) == 0 &&
           ((range->flags ^ format->flags) & RZA_FORMAT_UNSIGNED) == 0;
}

// A range gives limits and not one rate, so rate and data size are left to the caller: zero with
// clear, unchanged without it.
RzaSampleFormat *RzaFormatFromRange(const RzaFormatRange *range, RzaSampleFormat *format, RzBool clear) {
    if (clear) std::memset(static_cast<void *>(format), 0, sizeof(*format));
    format->bits = range->bits;
    format->dataType = range->dataType;
    format->channels = range->channels;
    format->flags = static_cast<RzUInt8>(range->flags & (RZA_FORMAT_UNSIGNED | RZA_FORMAT_PER_CHANNEL));
    return format;
}

RzaDataHandler *RzaDataHandlerCreate(RzaClass *klass, RzaDataHandler *record) {
    if (klass == nullptr) klass = &RzaRootClass;
    RzaDataHandler *handler = record;
    if (handler == nullptr) {
        if (handlerRecords == nullptr) return nullptr;
        handler = static_cast<RzaDataHandler *>(RzaFreeListAlloc(handlerRecords, RZA_MEMHINT_EVENT(RZA_MODULE_DATAHANDLERS)));
        if (handler == nullptr) return nullptr;
    }
    // The whole record is wiped, list link included, so a record passed in must not still hang in
    // a class. Callbacks the caller does not set afterwards stay null.
    std::memset(static_cast<void *>(handler), 0, sizeof(*handler));
    RzaIdentifierClear(&handler->id);
    handler->owner = klass;
    // Remembers where the record came from, so that destroying it returns only free-list records
    // to the list.
    handler->flags = record == nullptr ? RZA_HANDLER_FROM_FREELIST : 0u;
    // New handlers go to the front, so of two with the same GUID in one class the later one is
    // found.
    RzListAddHead(&klass->handlers, &handler->link);
    return handler;
}

RzaDataHandler *RzaDataHandlerSetRanges(RzaDataHandler *handler, const RzaFormatRange *const *ranges, RzInt32 count) {
    // An owned table is freed before it is replaced. The new one counts as borrowed until the
    // caller sets the flag again.
    if ((handler->flags & RZA_HANDLER_OWNS_RANGES) != 0) RzEngineFree(const_cast<RzaFormatRange **>(handler->ranges));
    handler->flags &= ~RZA_HANDLER_OWNS_RANGES;
    handler->ranges = ranges;
    handler->rangeCount = count;
    handler->preferred = 0;
    return handler;
}

RzBool RzaDataHandlerSupports(const RzaDataHandler *handler, const RzaSampleFormat *format) {
    // A handler without ranges accepts every format, even one without a data type.
    if (handler->rangeCount == 0) return 1;
    for (RzInt32 i = 0; i < handler->rangeCount; ++i) {
        if (RzaFormatRangeMatch(handler->ranges[i], format)) return 1;
    }
    return 0;
}

RzaDataHandler *RzaDataHandlerFindInClass(RzaClass *klass, const RzaGuid *guid) {
    // The list is circular and its head lies in the class, so reaching the head again ends the
    // walk; an empty class ends it at once.
    for (RzListNode *link = klass->handlers.next; link != &klass->handlers; link = link->next) {
        if (RzaGuidCompare(HandlerOf(link)->id.guid, guid) == 0) return HandlerOf(link);
    }
    return nullptr;
}

RzaDataHandler *RzaDataHandlerFind(const RzaGuid *guid) {
    if (guid == nullptr) return nullptr;
    HandlerSearch search = {guid, nullptr};
    RzaClassSearch(nullptr, nullptr, ClassHasHandler, &search, 1);
    return search.found;
}

RzBool RzaDataHandlerDestroy(RzaDataHandler *handler) {
    if (handler == nullptr || RzaWaveHandlerInUse(handler)) return 0;
    // Runs first, while the ranges, identifier and class link are still in place for the callback.
    if (handler->ownDestroy != nullptr) handler->ownDestroy(handler);
    RzaFreeListDestroy(handler->waves);
    handler->waves = nullptr;
    // Frees the range table if the handler owns it.
    RzaDataHandlerSetRanges(handler, nullptr, 0);
    RzListRemoveInit(&handler->link);
    RzaIdentifierRelease(&handler->id);
    RzaIdentifierClear(&handler->id);
    // Comes last because everything above still uses the record. A record supplied by the caller
    // is left to the caller, unlinked and ready to be made again.
    if ((handler->flags & RZA_HANDLER_FROM_FREELIST) != 0 && handlerRecords != nullptr) {
        RzaFreeListFree(handlerRecords, handler);
    }
    return 1;
}

RzBool RzaDataHandlerLinked(const RzaDataHandler *handler) {
    // A static record never made has a null link, while a removed one is linked to itself, which
    // reads as an empty list.
    return handler->link.next != nullptr && !RzListEmpty(&handler->link);
}

RzaIdentifier *RzaIdentifierSet(RzaIdentifier *identifier, const RzaGuid *guid, const RzChar *name) {
    // If the name fails after the GUID was set, the GUID is not taken back.
    if (RzaIdentifierSetGuid(identifier, guid) == nullptr) return nullptr;
    return RzaIdentifierSetName(identifier, name);
}

RzaDataHandler *RzaMemoryDataHandler(void) { return &memoryHandler; }

RzBool RzaMemoryDataHandlerRegister(void) {
    // Registering again must not reach the create call, which would wipe the record while it is
    // still linked and break the class list.
    if (RzaDataHandlerFindInClass(&RzaRootClass, &rzaHANDLER_MEMORY) == &memoryHandler) return 1;
    RzaDataHandler *handler = RzaDataHandlerCreate(nullptr, &memoryHandler);
    if (handler == nullptr) return 0;
    RzaIdentifierSet(&handler->id, &rzaHANDLER_MEMORY, nullptr);
    handler->create = MemoryCreate;
    handler->destroy = MemoryDestroy;
    handler->write = MemoryWrite;
    handler->read = MemoryRead;
    return 1;
}

RzBool RzaMemoryDataHandlerUnregister(void) {
    // Returns 0 when the handler is not registered, and also when the destroy is refused because a
    // wave uses it.
    if (RzaDataHandlerFindInClass(&RzaRootClass, &rzaHANDLER_MEMORY) != &memoryHandler) return 0;
    return RzaDataHandlerDestroy(&memoryHandler);
}

// The module also holds the lock of the converters' shared path cache.
RzBool RzaDataHandlerModuleOpen(void) {
    handlerRecords = RzaFreeListCreate(sizeof(RzaDataHandler), 8, alignof(RzaDataHandler), 0, nullptr, kHandlerModuleHint);
    if (handlerRecords == nullptr) return 0;
    // Opening is all or nothing: if the lock fails, the free list goes too, and handlerRecords is
    // null as before.
    if (!RzaConvertLockOpen()) {
        RzaFreeListDestroy(handlerRecords);
        handlerRecords = nullptr;
        return 0;
    }
    return 1;
}

void RzaDataHandlerModuleClose(void) {
    // The handlers go first because destroying one returns its record to the free list, which must
    // still exist. Records kept by their owners, such as the memory handler's, must be registered
    // again after the next open.
    RzaClassSearch(nullptr, nullptr, DestroyClassHandlers, nullptr, 1);
    RzaFreeListDestroy(handlerRecords);
    handlerRecords = nullptr;
    RzaConvertLockClose();
}

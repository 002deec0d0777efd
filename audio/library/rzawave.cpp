#include "rzawave.h"

#include <cstring>

#include "badevice.h"
#include "plcore/bastream.h"
#include "rzaconvert.h"
#include "rzanumber.h"
#include "rzaruntime.h"

const RzaGuid rzaWAVEDICT_DEFAULT = {0x81271D58, 0xC9D7, 0x43A9, {0x91, 0x17, 0x75, 0x87, 0x57, 0xC3, 0x1E, 0x04}};

namespace {

const RzMemoryHint kDictModuleHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_WAVEDICTS);
const RzMemoryHint kDictHint = RZA_MEMHINT_EVENT(RZA_MODULE_WAVEDICTS);
const RzMemoryHint kWaveModuleHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_WAVES);
const RzMemoryHint kWaveHint = RZA_MEMHINT_EVENT(RZA_MODULE_WAVES);
const RzUInt32 kScratchSize = 65536;

RzListNode allDicts = {&allDicts, &allDicts};
RzaFreeList *dictRecords = nullptr;
RzaWaveDict defaultDict;
RzaWaveDict *defaultDictionary = nullptr;
RzaWaveDict *currentDictionary = nullptr;
RzaFreeList *waveRecords = nullptr;
RzUInt8 *scratch = nullptr;
RzUInt32 scratchSize = 0;

RzaWaveDict *DictOf(RzListNode *link) { return RZ_CONTAINER(link, RzaWaveDict, link); }

RzaWave *WaveAt(RzListNode *link) { return static_cast<RzaWave *>(RZ_CONTAINER(link, RzaPtrListNode, link)->item); }

void AppendWave(RzaWaveDict *dictionary, RzaWave *wave, RzaPtrListNode *node) {
    (void)node;
    ++wave->holders;
    ++dictionary->count;
}

// Removes every node of the wave from the dictionary; the nodes removed.
RzUInt32 RemoveWave(RzaWaveDict *dictionary, RzaWave *wave) {
    RzUInt32 removed = 0;
    while (RzaPtrListRemove(&dictionary->waves, wave) != nullptr) ++removed;
    dictionary->count -= removed;
    return removed;
}

void CopyExtra(RzaSampleFormat *format, bool *ok) {
    if (format->extra == nullptr || format->extraSize == 0) {
        format->extra = nullptr;
        format->extraSize = 0;
        format->flags &= ~RZA_FORMAT_EXTRA_NOT_OWNED;
        return;
    }
    void *copy = RzaAlloc(format->extraSize, kWaveHint);
    if (copy == nullptr) {
        format->extra = nullptr;
        format->extraSize = 0;
        *ok = false;
        return;
    }
    std::memcpy(copy, format->extra, format->extraSize);
    format->extra = copy;
    format->flags &= ~RZA_FORMAT_EXTRA_NOT_OWNED;
}

void ReturnWaveRecord(RzaWave *wave) {
    if ((wave->flags & RZA_WAVE_CALLER_MEMORY) != 0) return;
    if ((wave->flags & RZA_WAVE_FROM_FREELIST) != 0) {
        RzaFreeList *list = wave->handler != nullptr && wave->handler->waves != nullptr ? wave->handler->waves : waveRecords;
        if (list != nullptr) RzaFreeListFree(list, wave);
    } else {
        RzEngineFree(wave);
    }
}

RzUInt32 Get32(const RzUInt8 *p, bool swap) {
    RzUInt32 v = RzLoadLE32(p);
    return swap ? (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24) : v;
}

void GetGuid(const RzUInt8 *p, bool swap, RzaGuid *guid) {
    RzaGuid raw;
    raw.data1 = RzLoadLE32(p);
    raw.data2 = RzLoadLE16(p + 4);
    raw.data3 = RzLoadLE16(p + 6);
    std::memcpy(raw.data4, p + 8, 8);
    RzaGuidCopy(&raw, guid, swap ? 1 : 0);
}

// Bytes of a sample-data run: whole blocks of the source format (whole
// frames of PCM), at most the scratch buffer.
RzUInt32 RunSize(const RzaSampleFormat *source) {
    RzUInt32 unit = 1;
    const RzUInt32 channels = source->channels > 0 ? source->channels : 1;
    if (RzaSampleFormatIs(source, &rzaDATATYPE_IMAADPCM) || RzaSampleFormatIs(source, &rzaDATATYPE_IMAADPCM2)) {
        unit = 36 * channels;
    } else if (RzaSampleFormatIs(source, &rzaDATATYPE_PCM) || RzaSampleFormatIs(source, &rzaDATATYPE_WORD32)) {
        unit = (source->bits / 8u > 0 ? source->bits / 8u : 1u) * channels;
    } else if (RzaSampleFormatBlockBytes(source) > 0) {
        unit = RzaSampleFormatBlockBytes(source);
    }
    if (unit > kScratchSize) unit = 1;
    return kScratchSize - kScratchSize % unit;
}

void SwapSamples(void *buffer, RzUInt32 bytes, const RzaSampleFormat *source) {
    if (source->bits == 16 || source->bits == 32) RzaSwapWords(buffer, bytes, source->bits / 8u);
}

struct FirstOfClass {
    RzaClass *klass;
    RzaObject *found;
};

RzBool FindFirstOfClass(RzaObject *object, void *data) {
    FirstOfClass *search = static_cast<FirstOfClass *>(data);
    if (object->klass != search->klass) return 1;
    search->found = object;
    return 0;
}

// The format the handler will keep a wave's data in, given the source
// format and the stored format asked for (may be null), with the size of
// the source data once converted into it. False when the handler has
// format ranges and the format asked is not among them.
bool ChooseStoredFormat(const RzaDataHandler *handler, const RzaSampleFormat *source, const RzaSampleFormat *stored,
                        RzaSampleFormat *chosen) {
    if (stored != nullptr && stored->dataType != nullptr && handler->rangeCount > 0) {
        if (!RzaDataHandlerSupports(handler, stored)) return false;
        *chosen = *stored;
    } else if (handler->rangeCount > 0) {
        RzaFormatFromRange(handler->ranges[handler->preferred], chosen, 1);
        chosen->rate = source->rate;
        chosen->extra = source->extra;
        chosen->extraSize = source->extraSize;
    } else {
        *chosen = stored != nullptr ? *stored : *source;
    }
    if (RzaSampleFormatEqual(source, chosen)) {
        chosen->extra = source->extra;
        chosen->extraSize = source->extraSize;
    }
    chosen->dataSize = chosen->dataType == nullptr ? source->dataSize : RzaConvertedSize(source, nullptr, chosen);
    return true;
}

// A bank's wave may keep its data in at most this many times the bytes its
// source data takes in the file, and a few bytes over for rounding. The
// widest conversion that keeps the rate, 4-bit ADPCM to 16-bit stereo,
// grows data about 7.2 times; the rest is room for an honest rate increase
// on top (an 11 kHz sound kept at 44.1 kHz, an 8 kHz ADPCM one decoded to 16
// bits at 48 kHz). Within the rates the library reads, a header could
// otherwise ask 14,000 times its data (ADPCM at 100 Hz kept as 16-bit stereo
// at 200 kHz): a bank of a few tens of kilobytes claiming half a gigabyte.
const RzUInt64 kStoredGrowth = RZA_WAVE_STORED_GROWTH;
const RzUInt64 kStoredRounding = 64;

bool StoredSizeBounded(RzUInt32 sourceBytes, RzUInt32 storedBytes) {
    return storedBytes <= kStoredGrowth * sourceBytes + kStoredRounding;
}

// Where the pieces of a wave's converted data go: through the handler's
// write to their place from `base` in the stored data (never past its end),
// each followed by the handler's flush.
struct WaveSink {
    RzaWave *wave;
    RzUInt32 base;
};

RzBool WriteToWave(void *context, RzUInt32 offset, const void *data, RzUInt32 bytes) {
    const WaveSink *sink = static_cast<const WaveSink *>(context);
    RzaWave *wave = sink->wave;
    const RzUInt32 size = wave->stored.dataSize;
    const RzUInt32 at = sink->base < size && offset < size - sink->base ? sink->base + offset : size;
    const RzUInt32 fits = bytes < size - at ? bytes : size - at;
    if (fits > 0 && wave->handler->write(wave, at, data, fits) == nullptr) return 0;
    if (wave->handler->flush != nullptr) {
        while (wave->handler->flush(wave) == 1) {
        }
    }
    return fits == bytes;
}

// Reads the sample data of a wave: the payload of the 0x804 chunk whose
// header the caller read, `length` bytes at most (never more than the
// stream holds), of which the wave takes its source size. The data is read
// in runs through the scratch buffer and converted as one stream into the
// stored format, whatever the two formats, so converting keeps a fixed size
// live: the stored block is the only one that grows with the wave. Data cut
// short (a truncated bank) keeps the wave with what there is converted; a
// failed write keeps it with the data written so far.
void ReadWaveData(RzByteStream *stream, RzaWave *wave, RzUInt32 length, bool bigEndian) {
    const RzaSampleFormat *source = &wave->source;
    RzaConvertStream conversion;
    WaveSink sink = {wave, 0};
    RzaConvertStream *converting =
        wave->handler->write != nullptr ? RzaConvertStreamBegin(&conversion, source, &wave->stored, WriteToWave, &sink)
                                        : nullptr;
    const RzUInt32 wanted = source->dataSize < length ? source->dataSize : length;
    const RzUInt32 run = RunSize(source);
    RzUInt32 done = 0;
    bool cut = false;
    while (converting != nullptr && done < wanted) {
        const RzUInt32 n = wanted - done < run ? wanted - done : run;
        const RzUInt32 got = RzByteStreamRead(stream, scratch, n);
        if (got > 0) {
            if (bigEndian) SwapSamples(scratch, got, source);
            done += got;
            converting = RzaConvertStreamPush(converting, scratch, got);
        }
        if (got < n) {
            cut = true;  // the stream ended: nothing is left to skip
            break;
        }
    }
    if (converting != nullptr) RzaConvertStreamEnd(converting);
    // Past the wave's data, or after a failed write, the rest of the chunk
    // is skipped, so the next wave is found where it starts (a failed skip
    // leaves none to find).
    if (!cut && done < length) RzByteStreamSkip(stream, length - done);
}

// Reads one wave (the 0x803 header and the 0x804 data) into the current
// dictionary; null on failure with nothing of it left.
RzaWave *ReadWave(RzByteStream *stream, RzaObject *owner, RzaDataHandler *callerHandler,
                  const RzaSampleFormat *callerStored, RzUInt32 flags) {
    const bool big = (flags & RZA_BANKREAD_BIG_ENDIAN) != 0;
    RzaChunkHeader header;
    if (RzaChunkHeaderRead(stream, &header) == nullptr || header.type != RZA_CHUNK_WAVE_HEADER || header.version == 0) {
        return nullptr;
    }
    const RzUInt32 length = header.length;
    // A header longer than the scratch buffer gets a block of its own.
    RzUInt8 *own = nullptr;
    RzUInt8 *payload = scratch;
    if (scratch == nullptr || length > scratchSize) {
        if (length > RzByteStreamAvailable(stream)) return nullptr;
        own = static_cast<RzUInt8 *>(RzaAlloc(length > 0 ? length : 1, kWaveHint));
        if (own == nullptr) return nullptr;
        payload = own;
    }
    RzaWave *wave = nullptr;
    RzUInt32 dataLength = 0;
    do {
        if (RzByteStreamRead(stream, payload, length) < length) break;
        RzUInt32 at = 0;
        if (length < 4) break;
        const RzUInt32 headerFlags = Get32(payload, big);
        at = 4;
        RzaSampleFormat source, stored;
        if (RzaSampleFormatSerialise(&source, payload + at, length - at, 0, big) == nullptr) break;
        at += RzaSampleFormatStreamSize(&source);
        if (RzaSampleFormatSerialise(&stored, payload + at, length - at, 0, big) == nullptr) break;
        at += RzaSampleFormatStreamSize(&stored);
        if (length - at < 4) break;
        RzBool positional = Get32(payload + at, big) != 0;
        at += 4;
        if ((flags & RZA_BANKREAD_POSITIONAL_GIVEN) != 0) positional = (flags & RZA_BANKREAD_POSITIONAL) != 0;
        RzaGuid waveGuid = {}, handlerGuid = {}, ownerGuid = {};
        const RzChar *name = nullptr;
        RzUInt32 nameLength = 0;
        if ((headerFlags & RZA_WAVEHEADER_GUID) != 0) {
            if (length - at < 16) break;
            GetGuid(payload + at, big, &waveGuid);
            at += 16;
        }
        if ((headerFlags & RZA_WAVEHEADER_NAME) != 0) {
            // The name must end inside the payload, and so must its field.
            const void *end = std::memchr(payload + at, 0, length - at);
            if (end == nullptr) break;
            name = reinterpret_cast<const RzChar *>(payload + at);
            nameLength = static_cast<RzUInt32>(static_cast<const RzUInt8 *>(end) - (payload + at));
            const RzUInt32 unit = RzaStringUnit();
            const RzUInt32 field = (nameLength + unit) / unit * unit;
            if (field > length - at) break;
            at += field;
        }
        if ((headerFlags & RZA_WAVEHEADER_HANDLER) != 0) {
            if (length - at < 16) break;
            GetGuid(payload + at, big, &handlerGuid);
            at += 16;
        }
        if ((headerFlags & RZA_WAVEHEADER_OWNER) != 0) {
            if (length - at < 16) break;
            GetGuid(payload + at, big, &ownerGuid);
            at += 16;
        }

        // The sample data's chunk follows the header. A wave never claims
        // more source data than that chunk carries and the stream still
        // holds (a bank cut short keeps what there is of its last wave): the
        // data of every wave is then bytes of the bank read once, so all
        // the waves of a bank together keep a bounded multiple of its size,
        // whatever their headers claim.
        RzaChunkHeader data;
        if (RzaChunkHeaderRead(stream, &data) == nullptr || data.type != RZA_CHUNK_WAVE_DATA || data.version == 0) {
            break;
        }
        const RzUInt32 held = RzByteStreamAvailable(stream);
        dataLength = data.length < held ? data.length : held;
        if (source.dataSize > dataLength) source.dataSize = dataLength;

        RzaDataHandler *handler = callerHandler;
        if (handler == nullptr && (headerFlags & RZA_WAVEHEADER_HANDLER) != 0) {
            handler = owner != nullptr ? RzaDataHandlerFindInClass(owner->klass, &handlerGuid) : RzaDataHandlerFind(&handlerGuid);
        }
        RzaSampleFormat chosen = callerStored != nullptr ? *callerStored : stored;
        if (chosen.rate == 0 || (flags & RZA_BANKREAD_HEADER_RATE) != 0) chosen.rate = stored.rate;
        if (handler != nullptr && RzaGuidCompare(handler->id.guid, &rzaHANDLER_MEMORY) == 0) {
            RzaDataHandler *device = RzaDataHandlerFind(&rzaHANDLER_DEVICE);
            if (device != nullptr) {
                handler = device;
                if (!RzaDataHandlerSupports(device, &chosen) && device->rangeCount > 0) {
                    RzaFormatFromRange(device->ranges[device->preferred], &chosen, 0);
                }
            }
        }
        if (handler == nullptr) break;

        RzaObject *waveOwner = owner;
        if (waveOwner == nullptr && (headerFlags & RZA_WAVEHEADER_OWNER) != 0) {
            RzaClass *klass = callerHandler != nullptr ? callerHandler->owner : RzaClassFind(nullptr, &ownerGuid, nullptr);
            if (klass == nullptr) break;
            FirstOfClass search = {klass, nullptr};
            RzaObjectForEach(FindFirstOfClass, &search);
            waveOwner = search.found;
        }

        // A wave whose stored format would take far more than its data is
        // corrupt: refused before its block is allocated.
        RzaSampleFormat kept;
        if (!ChooseStoredFormat(handler, &source, &chosen, &kept) ||
            !StoredSizeBounded(source.dataSize, kept.dataSize)) {
            break;
        }

        const bool keepGuid = (headerFlags & RZA_WAVEHEADER_GUID) != 0 && (flags & RZA_BANKREAD_NO_GUIDS) == 0;
        const bool keepName = name != nullptr && (flags & RZA_BANKREAD_NO_NAMES) == 0;
        const std::size_t guidAt = RZ_ALIGN_UP(sizeof(RzaWave) + handler->privateSize, alignof(RzaGuid));
        const std::size_t nameAt = guidAt + (keepGuid ? sizeof(RzaGuid) : 0);
        const std::size_t size = nameAt + (keepName ? nameLength + 1 : 0);
        RzUInt8 *block = static_cast<RzUInt8 *>(RzaAlloc(size, kWaveHint));
        if (block == nullptr) break;
        wave = RzaWaveCreate(handler, waveOwner, &source, &chosen, positional, block);
        if (wave == nullptr) {
            RzEngineFree(block);
            break;
        }
        wave->flags &= ~RZA_WAVE_CALLER_MEMORY;  // the block goes with the wave
        if (keepGuid) {
            RzaGuid *slot = reinterpret_cast<RzaGuid *>(block + guidAt);
            *slot = waveGuid;
            wave->id.guid = slot;
        }
        if (keepName) {
            RzChar *slot = reinterpret_cast<RzChar *>(block + nameAt);
            std::memcpy(slot, name, nameLength);
            slot[nameLength] = '\0';
            wave->id.name = slot;
        }
    } while (false);
    RzEngineFree(own);
    if (wave == nullptr) return nullptr;
    ReadWaveData(stream, wave, dataLength, big);
    return wave;
}

// Releases the waves the dictionary gained from position `from` on, the
// newest first. Each node is unlinked where it stands (a wave is in a
// dictionary once), so a dictionary of n waves goes in n steps, not the n
// squared a search for every wave would take.
void ReleaseWavesFrom(RzaWaveDict *dictionary, RzInt32 from) {
    while (static_cast<RzInt32>(dictionary->count) > from) {
        RzaPtrListNode *newest = RZ_CONTAINER(dictionary->waves.link.next, RzaPtrListNode, link);
        RzaWave *wave = static_cast<RzaWave *>(newest->item);
        RzaPtrListRemoveNode(&dictionary->waves, newest);
        --dictionary->count;
        if (wave->holders > 0) --wave->holders;
        if (wave->holders == 0) RzaWaveRelease(wave);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Modules

RzBool RzaWaveDictModuleOpen(void) {
    RzListInit(&allDicts);
    dictRecords = RzaFreeListCreate(sizeof(RzaWaveDict), 8, alignof(RzaWaveDict), 0, nullptr, kDictModuleHint);
    if (dictRecords == nullptr) return 0;
    defaultDictionary = RzaWaveDictCreate(&defaultDict);
    RzaIdentifierSetGuid(&defaultDict.id, &rzaWAVEDICT_DEFAULT);
    RzaIdentifierSetName(&defaultDict.id, "");
    currentDictionary = defaultDictionary;
    return 1;
}

void RzaWaveDictModuleClose(void) {
    while (!RzListEmpty(&allDicts)) RzaWaveDictDestroy(DictOf(allDicts.next));
    RzaFreeListDestroy(dictRecords);
    dictRecords = nullptr;
    defaultDictionary = currentDictionary = nullptr;
}

RzBool RzaWaveModuleOpen(void) {
    waveRecords = RzaFreeListCreate(sizeof(RzaWave), 16, alignof(RzaWave), 0, nullptr, kWaveModuleHint);
    return waveRecords != nullptr;
}

void RzaWaveModuleClose(void) {
    RzaFreeListDestroy(waveRecords);
    waveRecords = nullptr;
}

// ---------------------------------------------------------------------------
// Chunks

RzByteStream *RzaChunkHeaderRead(RzByteStream *stream, RzaChunkHeader *header) {
    RzUInt8 bytes[12];
    if (RzByteStreamRead(stream, bytes, 12) < 12) return nullptr;
    header->type = RzLoadLE32(bytes);
    header->length = RzLoadLE32(bytes + 4);
    const RzUInt32 stamp = RzLoadLE32(bytes + 8);
    if ((stamp >> 16) == 0) {
        header->version = stamp << 8;
        header->build = 0;
    } else {
        header->version = (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
        header->build = stamp & 0xFFFFu;
    }
    return stream;
}

RzBool RzaChunkFind(RzByteStream *stream, RzUInt32 type, RzUInt32 *length, RzUInt32 *version) {
    RzaChunkHeader header;
    for (;;) {
        if (RzaChunkHeaderRead(stream, &header) == nullptr) return 0;
        if (header.type == type) break;
        if (RzByteStreamSkip(stream, header.length) == nullptr) return 0;
    }
    if (header.version < 0x34000u || header.version > 0x36003u) return 0;
    if (length != nullptr) *length = header.length;
    if (version != nullptr) *version = header.version;
    return 1;
}

// ---------------------------------------------------------------------------
// Dictionaries

RzaWaveDict *RzaWaveDictCreate(RzaWaveDict *record) {
    RzaWaveDict *dictionary = record;
    if (dictionary == nullptr) {
        if (dictRecords == nullptr) return nullptr;
        dictionary = static_cast<RzaWaveDict *>(RzaFreeListAlloc(dictRecords, kDictHint));
        if (dictionary == nullptr) return nullptr;
    }
    RzaIdentifierClear(&dictionary->id);
    RzaPtrListInit(&dictionary->waves);
    dictionary->flags = record == nullptr ? RZA_WAVEDICT_FROM_FREELIST : RZA_WAVEDICT_CALLER_MEMORY;
    dictionary->count = 0;
    RzListAddHead(&allDicts, &dictionary->link);
    return dictionary;
}

void RzaWaveDictDestroy(RzaWaveDict *dictionary) {
    if (dictionary == nullptr) return;
    RzListRemoveInit(&dictionary->link);
    ReleaseWavesFrom(dictionary, 0);
    RzaPtrListClear(&dictionary->waves);
    if (currentDictionary == dictionary) currentDictionary = dictionary == defaultDictionary ? nullptr : defaultDictionary;
    if (defaultDictionary == dictionary) defaultDictionary = nullptr;
    RzaIdentifierRelease(&dictionary->id);
    const RzUInt8 flags = dictionary->flags;
    RzaIdentifierClear(&dictionary->id);
    if ((flags & RZA_WAVEDICT_CALLER_MEMORY) != 0) return;
    if ((flags & RZA_WAVEDICT_FROM_FREELIST) != 0) {
        if (dictRecords != nullptr) RzaFreeListFree(dictRecords, dictionary);
    } else {
        RzEngineFree(dictionary);
    }
}

RzaWaveDict *RzaWaveDictAdd(RzaWaveDict *dictionary, RzaWave *wave) {
    if (RzaWaveDictContains(dictionary, wave)) return dictionary;
    RzaPtrListNode *node = RzaPtrListAdd(&dictionary->waves, wave);
    if (node == nullptr) return nullptr;
    AppendWave(dictionary, wave, node);
    return dictionary;
}

RzBool RzaWaveDictContains(RzaWaveDict *dictionary, RzaWave *wave) { return RzaWaveDictIndexOf(dictionary, wave) >= 0; }

RzInt32 RzaWaveDictIndexOf(RzaWaveDict *dictionary, RzaWave *wave) { return RzaPtrListIndexOf(&dictionary->waves, wave); }

RzaWave *RzaWaveDictGetWave(RzaWaveDict *dictionary, RzInt32 index) {
    if (index < 0 || index >= static_cast<RzInt32>(dictionary->count)) return nullptr;
    return static_cast<RzaWave *>(RzaPtrListNodeItem(RzaPtrListNodeAt(&dictionary->waves, index)));
}

RzInt32 RzaWaveDictCount(const RzaWaveDict *dictionary) { return static_cast<RzInt32>(dictionary->count); }

RzaWave *RzaWaveDictFind(RzaWaveDict *dictionary, const RzChar *name) {
    if (name == nullptr) return nullptr;
    // From position 0, the first wave added.
    for (RzListNode *link = dictionary->waves.link.prev; link != &dictionary->waves.link; link = link->prev) {
        RzaWave *wave = WaveAt(link);
        if (wave->id.name != nullptr && RzaNameCompare(wave->id.name, name) == 0) return wave;
    }
    return nullptr;
}

RzaWaveDict *RzaWaveDictGetCurrent(void) { return currentDictionary; }

RzaWaveDict *RzaWaveDictSetCurrent(RzaWaveDict *dictionary) {
    RzaWaveDict *previous = currentDictionary;
    currentDictionary = dictionary;
    return previous;
}

RzaWaveDict *RzaWaveDictDefault(void) { return defaultDictionary; }

void RzaWaveRemoveFromAll(RzaWave *wave) {
    if (wave->holders == 0) return;
    for (RzListNode *link = allDicts.next; link != &allDicts && wave->holders > 0; link = link->next) {
        const RzUInt32 removed = RemoveWave(DictOf(link), wave);
        wave->holders = removed < wave->holders ? wave->holders - removed : 0;
    }
    wave->holders = 0;
}

RzBool RzaWaveHandlerInUse(const RzaDataHandler *handler) {
    for (RzListNode *link = allDicts.next; link != &allDicts; link = link->next) {
        RzaWaveDict *dictionary = DictOf(link);
        for (RzListNode *node = dictionary->waves.link.next; node != &dictionary->waves.link; node = node->next) {
            if (WaveAt(node)->handler == handler) return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Waves

RzaWave *RzaWaveCreate(RzaDataHandler *handler, RzaObject *owner, const RzaSampleFormat *source,
                       const RzaSampleFormat *stored, RzBool positional, void *record) {
    if (handler == nullptr || source == nullptr) return nullptr;
    RzaSampleFormat chosen;
    if (!ChooseStoredFormat(handler, source, stored, &chosen)) return nullptr;

    RzaWave *wave = static_cast<RzaWave *>(record);
    RzUInt32 flags = RZA_WAVE_CALLER_MEMORY;
    if (wave == nullptr) {
        flags = RZA_WAVE_FROM_FREELIST;
        RzaFreeList *list = waveRecords;
        if (handler->privateSize > 0) {
            if (handler->waves == nullptr) {
                handler->waves = RzaFreeListCreate(static_cast<RzUInt32>(sizeof(RzaWave)) + handler->privateSize, 8,
                                                   alignof(RzaWave), 0, nullptr, kWaveHint);
            }
            list = handler->waves;
        }
        if (list == nullptr) return nullptr;
        wave = static_cast<RzaWave *>(RzaFreeListAlloc(list, kWaveHint));
        if (wave == nullptr) return nullptr;
    }
    std::memset(static_cast<void *>(wave), 0, sizeof(*wave));
    RzaIdentifierClear(&wave->id);
    wave->handler = handler;
    wave->owner = owner;
    wave->source = *source;
    wave->stored = chosen;
    wave->flags = flags;
    bool ok = true;
    CopyExtra(&wave->source, &ok);
    CopyExtra(&wave->stored, &ok);
    if (positional && wave->stored.channels == 1) wave->flags |= RZA_WAVE_POSITIONAL;
    if (handler->privateSize > 0) wave->privateData = reinterpret_cast<RzUInt8 *>(wave) + sizeof(RzaWave);
    bool created = false;
    if (ok) created = handler->create == nullptr || handler->create(wave, owner);
    if (created && currentDictionary != nullptr) {
        RzaPtrListNode *node = RzaPtrListAdd(&currentDictionary->waves, wave);
        if (node != nullptr) AppendWave(currentDictionary, wave, node);
        else {
            if (handler->destroy != nullptr) handler->destroy(wave);
            created = false;
        }
    }
    if (!created) {
        RzaSampleFormatFreeExtra(&wave->source);
        RzaSampleFormatFreeExtra(&wave->stored);
        ReturnWaveRecord(wave);
        return nullptr;
    }
    return wave;
}

void RzaWaveRelease(RzaWave *wave) {
    if (wave == nullptr) return;
    if (wave->handler != nullptr && wave->handler->destroy != nullptr) wave->handler->destroy(wave);
    RzaSampleFormatFreeExtra(&wave->source);
    RzaSampleFormatFreeExtra(&wave->stored);
    RzaWaveRemoveFromAll(wave);
    RzaIdentifierRelease(&wave->id);
    RzaIdentifierClear(&wave->id);
    ReturnWaveRecord(wave);
}

RzaWave *RzaWaveWrite(RzaWave *wave, RzUInt32 offset, const void *data, RzUInt32 length) {
    RzaDataHandler *handler = wave->handler;
    if (handler->write == nullptr) return nullptr;
    if (RzaSampleFormatEqual(&wave->source, &wave->stored)) {
        RzaWave *written = handler->write(wave, offset, data, length);
        if (written != nullptr && handler->flush != nullptr) {
            while (handler->flush(wave) == 1) {
            }
        }
        return written;
    }
    // The run converts on its own: a format sized to it.
    RzaSampleFormat run = wave->source;
    run.dataSize = length;
    const RzUInt32 storedOffset = RzaConvertOffset(&wave->source, data, offset, &wave->stored);
    const RzUInt32 size = RzaConvertedSize(&run, data, &wave->stored);
    // What does not fit the stored block from the offset would be refused
    // by the handler: it is refused before anything is converted.
    const RzUInt32 room = storedOffset < wave->stored.dataSize ? wave->stored.dataSize - storedOffset : 0u;
    if (size == 0 || size > room) return nullptr;
    // Converted straight into the handler, a piece at a time. A DSP ADPCM
    // stored format gets its codec header in the wave's own extra data: the
    // wave keeps the one header block it then owns.
    RzaConvertStream conversion;
    WaveSink sink = {wave, storedOffset};
    if (RzaConvertStreamBegin(&conversion, &run, &wave->stored, WriteToWave, &sink) == nullptr) return nullptr;
    RzaConvertStreamPush(&conversion, data, length);
    return RzaConvertStreamEnd(&conversion) == size ? wave : nullptr;
}

RzaWave *RzaWaveRead(RzaWave *wave, RzaSampleFormat *format, RzUInt32 offset, void *buffer) {
    RzaDataHandler *handler = wave->handler;
    if (handler->read == nullptr || offset > wave->stored.dataSize) return nullptr;
    RzaSampleFormat stored = wave->stored;
    stored.dataSize -= offset;
    stored.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    RzaSampleFormat requested = format != nullptr ? *format : wave->stored;
    if (requested.dataType == nullptr) requested.dataType = wave->stored.dataType;
    if (RzaSampleFormatEqual(&requested, &stored)) return handler->read(wave, &stored, offset, buffer);
    // The caller's extra block stays the caller's: a codec header too big
    // for it is built in a block of the read's own, let go of afterwards.
    const void *callerExtra = format != nullptr ? format->extra : nullptr;
    if (callerExtra != nullptr) requested.flags |= RZA_FORMAT_EXTRA_NOT_OWNED;
    void *temporary = RzaAllocAligned(stored.dataSize > 0 ? stored.dataSize : 1, RZA_MEMHINT_TEMP(RZA_MODULE_WAVES));
    if (temporary == nullptr) return nullptr;
    RzaWave *result = handler->read(wave, &stored, offset, temporary);
    if (result != nullptr && RzaConvert(&stored, temporary, 0, &requested, buffer) == 0) result = nullptr;
    RzaFreeAligned(temporary);
    if (requested.extra != callerExtra) RzaSampleFormatFreeExtra(&requested);
    return result;
}

// ---------------------------------------------------------------------------
// Sound banks

RzaWaveDict *RzaWaveDictStreamRead(RzaWaveDict *dictionary, RzByteStream *stream, RzaObject *owner,
                                   RzaDataHandler *handler, const RzaSampleFormat *stored, RzUInt32 flags) {
    if (stream == nullptr) return nullptr;
    RzaChunkHeader header;
    if (RzaChunkHeaderRead(stream, &header) == nullptr || header.type != RZA_CHUNK_WAVEDICT_HEADER ||
        header.version == 0) {
        return nullptr;
    }
    RzaWaveDict *target = dictionary;
    if (target != nullptr) {
        if (RzByteStreamSkip(stream, header.length) == nullptr) return nullptr;
    } else {
        const RzUInt32 length = header.length;
        if (length < 36 || length > RzByteStreamAvailable(stream)) return nullptr;
        // The record, a GUID slot, then the payload (and a terminator).
        const std::size_t payloadAt = RZ_ALIGN_UP(sizeof(RzaWaveDict) + sizeof(RzaGuid), alignof(RzaWaveDict));
        RzUInt8 *block = static_cast<RzUInt8 *>(RzaAlloc(payloadAt + length + 1, kDictHint));
        if (block == nullptr) return nullptr;
        RzUInt8 *payload = block + payloadAt;
        if (RzByteStreamRead(stream, payload, length) < length) {
            RzEngineFree(block);
            return nullptr;
        }
        const bool big = (payload[27] & RZA_WAVEDICT_BIG_ENDIAN) != 0;
        if (big) flags |= RZA_BANKREAD_BIG_ENDIAN;
        RzUInt32 at = 36;
        RzaGuid *guid = nullptr;
        if (Get32(payload, big) != 0) {
            if (length - at < 16) {
                RzEngineFree(block);
                return nullptr;
            }
            guid = reinterpret_cast<RzaGuid *>(block + sizeof(RzaWaveDict));
            GetGuid(payload + at, big, guid);
            at += 16;
        }
        const RzChar *name = nullptr;
        if (Get32(payload + 4, big) != 0) {
            if (std::memchr(payload + at, 0, length - at) == nullptr) {
                RzEngineFree(block);
                return nullptr;
            }
            name = reinterpret_cast<const RzChar *>(payload + at);
        }
        target = reinterpret_cast<RzaWaveDict *>(block);
        RzaIdentifierClear(&target->id);
        target->id.guid = guid;
        target->id.name = name;
        RzaPtrListInit(&target->waves);
        target->count = 0;
        target->flags = big ? RZA_WAVEDICT_BIG_ENDIAN : 0;
        RzListAddHead(&allDicts, &target->link);
    }
    const bool created = dictionary == nullptr;
    const RzInt32 before = static_cast<RzInt32>(target->count);
    RzaWaveDict *previous = nullptr;
    bool ownScratch = false;
    bool ok = false;
    RzUInt8 countBytes[4];
    if (RzaChunkHeaderRead(stream, &header) != nullptr && header.type == RZA_CHUNK_WAVE_LIST && header.version != 0 &&
        RzByteStreamRead(stream, countBytes, 4) == 4) {
        const RzUInt32 count = Get32(countBytes, (flags & RZA_BANKREAD_BIG_ENDIAN) != 0);
        previous = RzaWaveDictSetCurrent(target);
        ok = true;
        if (scratch == nullptr) {
            scratch = static_cast<RzUInt8 *>(RzaAlloc(kScratchSize, kDictHint));
            scratchSize = scratch != nullptr ? kScratchSize : 0;
            ownScratch = scratch != nullptr;
            ok = ownScratch;
        }
        for (RzUInt32 i = 0; ok && i < count; ++i) {
            ok = RzaChunkFind(stream, RZA_CHUNK_WAVE, nullptr, nullptr) &&
                 ReadWave(stream, owner, handler, stored, flags) != nullptr;
        }
        RzaWaveDictSetCurrent(previous);
    }
    if (ownScratch) {
        RzEngineFree(scratch);
        scratch = nullptr;
        scratchSize = 0;
    }
    if (ok) return target;
    ReleaseWavesFrom(target, before);
    if (created) RzaWaveDictDestroy(target);
    return nullptr;
}

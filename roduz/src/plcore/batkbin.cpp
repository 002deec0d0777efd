// The extension chunk: plug-in data of an object as sub-chunks typed by
// plug-in id inside one chunk of type 3.
#include "batkbin.h"

#include "baerr.h"
#include "babinary.h"

namespace {

// The one rule of which entries take part in writing: both passes (size and
// write) must agree, or the chunk's length would not match its body.
RzInt32 EntryStreamSize(const RzExtensionEntry *entry, const void *object) {
    if (entry->getSize == nullptr || entry->write == nullptr) {
        return 0;
    }
    RzInt32 n = entry->getSize(object, entry->offset, entry->size);
    return n > 0 ? n : 0;
}

// Walks the sub-chunks of an extension chunk body of `length` bytes. Every
// sub-chunk must fit in what remains, so a bad length never sends the reader
// into the chunks that follow. With an object, sub-chunks go to their
// plug-ins' read callbacks; otherwise (or without a reader) they are skipped.
bool WalkSubChunks(RzExtensionRegistry *registry, RzByteStream *stream, void *object, RzUInt32 length,
                   bool deliver) {
    RzUInt32 remaining = length;
    while (remaining > 0) {
        RzUInt32 type;
        RzUInt32 subLength;
        if (remaining < RZ_CHUNK_HEADER_SIZE) {
            RzErrorSetCommon(RZ_ERR_STREAM_READ);
            return false;
        }
        if (!RzByteStreamReadChunkHeader(stream, &type, &subLength, nullptr, nullptr)) {
            return false;
        }
        remaining -= RZ_CHUNK_HEADER_SIZE;
        if (subLength > remaining) {
            RzErrorSetCommon(RZ_ERR_STREAM_READ);
            return false;
        }
        // Plug-ins size what they read from the sub-chunk's length, which a
        // header may claim beyond the stream's end: it fails here as a read
        // past the end would, before a plug-in allocates for it.
        const RzUInt32 held = RzByteStreamAvailable(stream);
        if (held != RZ_STREAM_UNKNOWN_SIZE && subLength > held) {
            RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
            return false;
        }
        RzExtensionEntry *entry =
            deliver ? RzExtensionRegistryFind(registry, static_cast<RzInt32>(type)) : nullptr;
        if (entry != nullptr && entry->read != nullptr) {
            if (entry->read(stream, static_cast<RzInt32>(subLength), object, entry->offset, entry->size) ==
                nullptr) {
                return false;
            }
        } else if (RzByteStreamSkip(stream, subLength) == nullptr) {
            return false;
        }
        remaining -= subLength;
    }
    return true;
}

}  // namespace

RzInt32 RzExtensionChunkSize(const RzExtensionRegistry *registry, const void *object) {
    RzInt32 total = 0;
    for (const RzExtensionEntry *entry = registry->first; entry != nullptr; entry = entry->next) {
        RzInt32 n = EntryStreamSize(entry, object);
        if (n > 0) {
            total += n + static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE);
        }
    }
    return total;
}

RzExtensionRegistry *RzExtensionChunkWrite(RzExtensionRegistry *registry, RzByteStream *stream,
                                           const void *object) {
    RzInt32 total = RzExtensionChunkSize(registry, object);
    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_EXTENSION, static_cast<RzUInt32>(total)) == nullptr) {
        return nullptr;
    }
    for (const RzExtensionEntry *entry = registry->first; entry != nullptr; entry = entry->next) {
        RzInt32 n = EntryStreamSize(entry, object);
        if (n <= 0) {
            continue;
        }
        if (RzByteStreamWriteChunkHeaderCurrent(stream, static_cast<RzUInt32>(entry->pluginId),
                                                static_cast<RzUInt32>(n)) == nullptr) {
            return nullptr;
        }
        if (entry->write(stream, n, object, entry->offset, entry->size) == nullptr) {
            return nullptr;
        }
    }
    return registry;
}

RzExtensionRegistry *RzExtensionChunkRead(RzExtensionRegistry *registry, RzByteStream *stream, void *object) {
    RzUInt32 length;
    if (!RzByteStreamSeekChunk(stream, RZ_CHUNK_EXTENSION, &length, nullptr)) {
        return nullptr;
    }
    if (!WalkSubChunks(registry, stream, object, length, true)) {
        return nullptr;
    }
    for (RzExtensionEntry *entry = registry->first; entry != nullptr; entry = entry->next) {
        if (entry->always != nullptr && !entry->always(object, entry->offset, entry->size)) {
            return nullptr;
        }
    }
    return registry;
}

RzExtensionRegistry *RzExtensionChunkSkip(RzExtensionRegistry *registry, RzByteStream *stream) {
    RzUInt32 length;
    if (!RzByteStreamSeekChunk(stream, RZ_CHUNK_EXTENSION, &length, nullptr)) {
        return nullptr;
    }
    if (!WalkSubChunks(registry, stream, nullptr, length, false)) {
        return nullptr;
    }
    return registry;
}

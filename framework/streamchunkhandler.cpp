/*
 * Reads a chunk stream and drives the current handler. ReadLevelStream takes a header, stores it
 * in the handler and calls the operation for its id, which consumes the payload through
 * ReadPayload or Skip. The loop and these two count down the same bytesLeft_, which shows when no
 * further header fits. The handler built last is the current one, and a chunk may replace or
 * remove it in mid-stream.
 */
#include "streamchunkhandler.h"

#include <cstdio>
#include <cstring>

#include "fwmath.h"
#include "plcore/babinary.h"
#include "plcore/bafsys.h"
#include "plcore/bastream.h"

namespace {
CStreamChunkHandler *current = nullptr;
const std::uint32_t kHeaderSize = 12;
} // namespace

CStreamChunkHandler::CStreamChunkHandler() { current = this; }

CStreamChunkHandler::~CStreamChunkHandler() {
    // A newer handler may have taken over since; destroying the older one must not clear it.
    if (current == this) {
        current = nullptr;
    }
}

CStreamChunkHandler *CurrentStreamChunkHandler() { return current; }

std::uint8_t *CStreamChunkHandler::ReadPayload() {
    const std::uint32_t size = header_.size;
    if (size == 0) {
        return nullptr;
    }
    if (size > bytesLeft_) {
        failed_ = true;
        return nullptr;
    }
    std::uint8_t *block = static_cast<std::uint8_t *>(MemAlloc(size));
    if (!block) {
        // Out of memory: the payload is passed over, the stream goes on.
        if (!Skip(size)) {
            failed_ = true;
        }
        return nullptr;
    }
    if (!RzByteStreamReadRequired(stream_, block, size)) {
        MemFree(block);
        failed_ = true;
        return nullptr;
    }
    bytesLeft_ -= size;
    return block;
}

bool CStreamChunkHandler::Skip(std::uint32_t n) {
    // Skipping 0 bytes succeeds without touching the stream, even when nothing is left.
    if (n > bytesLeft_ || (n && !RzByteStreamSkip(stream_, n))) {
        failed_ = true;
        return false;
    }
    bytesLeft_ -= n;
    return true;
}

bool ReadLevelStream(RzByteStream *stream, void (*callback)(void *), void *data, std::uint32_t size) {
    CStreamChunkHandler *handler = current;
    if (!handler || !stream) {
        return false;
    }
    handler->stream_ = stream;
    handler->bytesLeft_ = size;
    handler->failed_ = false;
    // A header takes 12 bytes, so a tail of, say, 5 bytes ends the loop without a read.
    while (!handler->failed_ && handler->bytesLeft_ >= kHeaderSize) {
        RzUInt32 id = 0;
        RzUInt32 length = 0;
        RzUInt32 version = 0;
        if (!RzByteStreamReadChunkHeader(stream, &id, &length, &version, nullptr)) {
            break;
        }
        // Only the header is counted here. Nothing passes over what an operation leaves unread, so
        // each must consume its payload exactly, or the next header is read from the middle of it.
        // For a container this is wanted: with 112 bytes left and a length of 100, the remaining
        // 100 are read as chunks.
        handler->bytesLeft_ -= kHeaderSize;
        handler->header_ = {id, length, version};
        switch (id) {
        case fwID_SKIP: handler->OnSkip(); break;
        case fwID_RESET: handler->OnReset(); break;
        case fwID_CREATEENTITY: handler->OnCreateEntity(); break;
        case fwID_FREEZE: handler->OnFreeze(); break;
        case fwID_RUN: handler->OnRun(); break;
        case fwID_DISCARD: handler->OnDiscard(); break;
        case fwID_STARTSYSTEM: handler->OnStartSystem(); break;
        case fwID_STOPSYSTEM: handler->OnStopSystem(); break;
        case fwID_DELETEENTITY: handler->OnDeleteEntity(); break;
        case fwID_DELETEALLENTITIES: handler->OnDeleteAllEntities(); break;
        case fwID_UNLOADRESOURCE: handler->OnUnloadResource(); break;
        case fwID_WRITETEXDICTIONARY: handler->OnWriteTexDictionary(); break;
        case fwID_LOADRESOURCEFILE: handler->OnLoadResourceFile(); break;
        case fwID_EMBEDDEDRESOURCE: handler->OnEmbeddedResource(); break;
        case fwID_CUSTOMDATA: handler->OnCustomData(); break;
        default:
            // 0x701, 0x702, the ignored framework kinds and every engine chunk:
            // the payload is read on as further chunks.
            break;
        }
        if (callback) {
            callback(data);
        }
        // The handler may be destroyed by now, so its pointer is only compared. This has to come
        // before the loop condition, which reads its members. The callback has already run for
        // this chunk.
        if (current != handler) {
            return true;  // a chunk stopped the framework: nothing more is read
        }
    }
    return true;
}

bool ReadStreamFile(const char *fileName, void (*callback)(void *), void *data) {
    if (!current || !fileName) {
        return false;
    }
    RzFileIoTable *files = RzEngineFileIoTable();
    void *file = files->open(fileName, "rb");
    if (!file) {
        return false;
    }
    files->seek(file, 0, SEEK_END);
    const long end = files->tell(file);
    files->close(file);
    if (end < 0) {
        return false;
    }
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, fileName);
    if (!stream) {
        return false;
    }
    // Where long has 64 bits, a size past 32 bits is capped instead of wrapping: 0x100000010 would
    // otherwise become 16 and end the reading after one header.
    const std::uint32_t size = static_cast<unsigned long>(end) > 0xFFFFFFFFul ? 0xFFFFFFFFu
                                                                             : static_cast<std::uint32_t>(end);
    // The result is dropped: true from this function means the file was opened, not that every
    // chunk was read.
    ReadLevelStream(stream, callback, data, size);
    RzByteStreamClose(stream, nullptr);
    return true;
}

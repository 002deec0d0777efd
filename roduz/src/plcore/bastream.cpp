// Byte streams over files (by name or by open handle), memory blocks and
// caller callbacks, the stream module that keeps their pool, and the
// little-endian field helpers.
#include "bastream.h"

#include <cstdio>

#include "../badevice.h"
#include "../rzmodules.h"

namespace {

// Per-engine data of the stream module. RzEngineAddExtension reserves room for it, and RZ_EXT_DATA
// and RZ_ENGINE_DATA find it by offset.
struct StreamModule {
    // Every RzByteStream record comes from this pool. Null after StreamModuleClose.
    RzEntryPool *pool;
};

RzInt32 streamModuleOffset = -1;
// Set only once the pool exists and cleared at close. StreamPool tests it before it uses the
// offset, so a stream opened too early fails with RZ_ERR_BAD_STATE.
bool streamModuleOpen = false;

const RzMemoryHint kPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_STREAM_MODULE);
const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_STREAM_MODULE);
// Size of the first buffer of a memory stream and the smallest step it grows by, so a run of small
// field writes does not reallocate each time.
const RzUInt32 kMemoryGrowStep = 512;

void *StreamModuleOpen(void *object, RzInt32 offset, RzInt32 /*size*/) {
    StreamModule *module = RZ_EXT_DATA(object, offset, StreamModule);
    module->pool = RzEntryPoolNew(sizeof(RzByteStream), 16, alignof(RzByteStream), kPoolHint);
    if (module->pool == nullptr) {
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    streamModuleOpen = true;
    return object;
}

// Streams have to be closed before this runs: their records live in the pool deleted here, and
// StreamPool answers null afterwards.
void *StreamModuleClose(void *object, RzInt32 offset, RzInt32 /*size*/) {
    StreamModule *module = RZ_EXT_DATA(object, offset, StreamModule);
    if (module->pool != nullptr) {
        RzEntryPoolDelete(module->pool);
        module->pool = nullptr;
    }
    streamModuleOpen = false;
    return object;
}

RzEntryPool *StreamPool() {
    if (!streamModuleOpen) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(streamModuleOffset, StreamModule)->pool;
}

// Gives the record back to the pool when RzByteStreamOpen marked it as pooled. The stream pointer
// is dead after this.
void StreamRelease(RzByteStream *stream) {
    if (stream->freeOnClose) {
        RzEntryPoolFree(StreamPool(), stream);
    }
}

// Common failure exit of RzByteStreamOpen: raises the error, returns the record and yields null.
// It closes nothing, so it may only be used while the stream holds no open file. Plug-in id 0 goes
// with the RZ_ERR_ codes, RZ_PLUGIN_CORE with the RZ_CORE_ERR_ ones.
RzByteStream *StreamFail(RzByteStream *stream, RzInt32 pluginId, RzInt32 code) {
    RzErrorSet(pluginId, code);
    RzEntryPoolFree(StreamPool(), stream);
    return nullptr;
}

// Memory stream writes: grow the buffer (512 bytes first, then by at least
// 512 bytes) and copy.
RzByteStream *MemoryWrite(RzByteStream *stream, const void *buffer, RzUInt32 n) {
    RzMemoryStreamState *mem = &stream->u.memory;
    if (stream->access == RZ_STREAM_READ) {
        // The buffer belongs to the caller and may not come from the engine's
        // allocator: never grow or overwrite it.
        return RzErrorNullModule<RzByteStream>(RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_ACCESS);
    }
    // A write stream starts without a buffer, and so may an append stream opened on an empty
    // block. The first write makes one, even when n is 0.
    if (mem->buffer == nullptr) {
        mem->buffer = static_cast<RzUInt8 *>(RzMalloc(kMemoryGrowStep, kRecordHint));
        if (mem->buffer == nullptr) {
            return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
        }
        mem->size = kMemoryGrowStep;
        mem->position = 0;
    }
    // position never passes size while writing, so the subtraction cannot wrap. Example: a first
    // write of 600 bytes finds 512 free, takes step 600 and grows to 1112; a following write of
    // 100 bytes fits in the 512 that remain.
    if (mem->size - mem->position < n) {
        RzUInt32 step = n > kMemoryGrowStep ? n : kMemoryGrowStep;
        // Refuses a size that would wrap around 32 bits. With size 0xFFFFFF00 only 255 more bytes
        // can be counted, less than the smallest step.
        if (step > 0xFFFFFFFFu - mem->size) {
            return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
        }
        RzUInt32 newSize = mem->size + step;
        // The result goes to a local first: when growing fails, the stream still holds its old
        // buffer, size and position, and what was written can still be collected at close.
        void *grown = RzRealloc(mem->buffer, newSize, kRecordHint | RZ_MEMHINT_RESIZABLE);
        if (grown == nullptr) {
            return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
        }
        mem->buffer = static_cast<RzUInt8 *>(grown);
        mem->size = newSize;
    }
    if (n > 0) {
        std::memcpy(mem->buffer + mem->position, buffer, n);
    }
    mem->position += n;
    return stream;
}

bool FileAtEnd(RzByteStream *stream) { return RzEngineFileIoTable()->eof(stream->u.file) != 0; }

}  // namespace

RzInt32 RzStreamModuleRegister(void) {
    streamModuleOffset =
        RzEngineAddExtension(sizeof(StreamModule), RZ_ID_STREAM_MODULE, StreamModuleOpen, StreamModuleClose);
    return streamModuleOffset;
}

RzByteStream *RzByteStreamOpen(RzStreamKind kind, RzStreamAccess access, const void *data) {
    RzEntryPool *pool = StreamPool();
    if (pool == nullptr) {
        return RzErrorNull<RzByteStream>(RZ_ERR_BAD_STATE);
    }
    RzByteStream *stream = static_cast<RzByteStream *>(RzEntryPoolAlloc(pool, kRecordHint));
    if (stream == nullptr) {
        return RzErrorNull<RzByteStream>(RZ_ERR_NO_MEMORY);
    }
    // The zero fill matters: a memory stream opened to write sets nothing else, and MemoryWrite
    // takes the null buffer as the sign to allocate.
    std::memset(stream, 0, sizeof *stream);
    stream->kind = kind;
    stream->access = access;
    stream->freeOnClose = RZ_TRUE;

    switch (kind) {
    case RZ_STREAM_FILE_HANDLE:
        // Asking for the position serves as a test that the handle is usable. The access value is
        // stored but not checked for this kind; the mode the caller opened the file with decides.
        if (data == nullptr || RzEngineFileIoTable()->tell(const_cast<void *>(data)) == -1) {
            return StreamFail(stream, 0, static_cast<RzInt32>(RZ_ERR_STREAM_OPEN));
        }
        stream->u.file = const_cast<void *>(data);
        return stream;
    case RZ_STREAM_FILE_NAME: {
        const RzChar *mode;
        // The access is checked before the file is touched, so a bad value cannot create or
        // truncate one. "wb" empties an existing file, "ab" keeps it and writes at its end.
        switch (access) {
        case RZ_STREAM_READ: mode = "rb"; break;
        case RZ_STREAM_WRITE: mode = "wb"; break;
        case RZ_STREAM_APPEND: mode = "ab"; break;
        default: return StreamFail(stream, RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_ACCESS);
        }
        if (data == nullptr) {
            return StreamFail(stream, 0, static_cast<RzInt32>(RZ_ERR_STREAM_OPEN));
        }
        stream->u.file = RzEngineFileIoTable()->open(static_cast<const RzChar *>(data), mode);
        if (stream->u.file == nullptr) {
            return StreamFail(stream, 0, static_cast<RzInt32>(RZ_ERR_STREAM_OPEN));
        }
        return stream;
    }
    case RZ_STREAM_MEMORY: {
        const RzMemoryStreamResult *block = static_cast<const RzMemoryStreamResult *>(data);
        RzMemoryStreamState *mem = &stream->u.memory;
        switch (access) {
        case RZ_STREAM_READ:
        case RZ_STREAM_APPEND:
            // A null buffer is accepted with length 0, as an empty block.
            if (block == nullptr || (block->buffer == nullptr && block->length != 0)) {
                return StreamFail(stream, 0, static_cast<RzInt32>(RZ_ERR_NULL_ARGUMENT));
            }
            // The stream works on the caller's buffer itself, not on a copy, so it must outlive a
            // read stream. An append stream may move it when it grows; the current pointer is then
            // the one RzByteStreamClose hands back.
            mem->buffer = static_cast<RzUInt8 *>(block->buffer);
            mem->size = block->length;
            // Appending starts at the end with no spare room. With a block of 100 bytes, a write
            // of 4 finds 0 free and grows the buffer to 612.
            mem->position = access == RZ_STREAM_READ ? 0 : block->length;
            return stream;
        case RZ_STREAM_WRITE:
            return stream;
        default:
            return StreamFail(stream, RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_ACCESS);
        }
    }
    case RZ_STREAM_CUSTOM:
        if (data == nullptr) {
            return StreamFail(stream, 0, static_cast<RzInt32>(RZ_ERR_NULL_ARGUMENT));
        }
        // The table is copied, so the caller's may go away after the open. The user data pointer
        // inside it must stay valid until the close callback has run.
        stream->u.custom = *static_cast<const RzCustomStreamCallbacks *>(data);
        return stream;
    default:
        return StreamFail(stream, RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_TYPE);
    }
}

RzBool RzByteStreamClose(RzByteStream *stream, RzMemoryStreamResult *result) {
    RzBool closed = RZ_TRUE;
    switch (stream->kind) {
    case RZ_STREAM_FILE_NAME:
        // A file that fails to close yields RZ_FALSE, yet the record is released below all the
        // same: the stream must not be used or closed again.
        closed = RzEngineFileIoTable()->close(stream->u.file) == 0 ? RZ_TRUE : RZ_FALSE;
        break;
    case RZ_STREAM_FILE_HANDLE:
        break;
    case RZ_STREAM_MEMORY:
        // A read stream leaves result untouched, as its buffer was the caller's all along.
        if (stream->access != RZ_STREAM_READ) {
            if (result != nullptr) {
                result->buffer = stream->u.memory.buffer;
                // The length is the position, not the capacity: after 600 bytes in a buffer of
                // 1112 it is 600. A write stream that was never written to gives a null buffer and
                // length 0.
                result->length = stream->u.memory.position;
            } else if (stream->access == RZ_STREAM_WRITE) {
                // Nobody takes the buffer the stream made: free it.
                RzEngineFree(stream->u.memory.buffer);
            }
        }
        break;
    case RZ_STREAM_CUSTOM:
        // The callback's answer is ignored; closing a custom stream reports success.
        if (stream->u.custom.close != nullptr) {
            stream->u.custom.close(stream->u.custom.data);
        }
        break;
    default:
        RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_TYPE);
        return RZ_FALSE;
    }
    StreamRelease(stream);
    return closed;
}

RzUInt32 RzByteStreamRead(RzByteStream *stream, void *buffer, RzUInt32 n) {
    switch (stream->kind) {
    case RZ_STREAM_MEMORY: {
        RzMemoryStreamState *mem = &stream->u.memory;
        // The comparison keeps the unsigned subtraction from wrapping to a huge count.
        RzUInt32 left = mem->position < mem->size ? mem->size - mem->position : 0;
        RzUInt32 m = n < left ? n : left;
        // A short read raises the error but still copies what is left. With 10 bytes left and n of
        // 16, the caller gets 10 and end of stream.
        if (m < n) {
            RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
        }
        if (m > 0) {
            std::memcpy(buffer, mem->buffer + mem->position, m);
        }
        mem->position += m;
        return m;
    }
    case RZ_STREAM_CUSTOM:
        // Without a read callback nothing is read and no error is raised here;
        // RzByteStreamReadRequired then raises RZ_ERR_STREAM_READ for a non-zero n.
        if (stream->u.custom.read == nullptr) {
            return 0;
        }
        return stream->u.custom.read(stream->u.custom.data, buffer, n);
    case RZ_STREAM_FILE_HANDLE:
    case RZ_STREAM_FILE_NAME: {
        // An element size of 1 makes the result a byte count, so a partial read can be told
        // exactly.
        std::size_t r = RzEngineFileIoTable()->read(buffer, 1, n, stream->u.file);
        if (r != n) {
            // Only the end-of-file flag tells data that ran out from a read that failed, so it is
            // asked right after the short read.
            if (FileAtEnd(stream)) {
                RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
            } else {
                RzErrorSetCommon(RZ_ERR_STREAM_READ);
            }
        }
        return static_cast<RzUInt32>(r > n ? n : r);
    }
    default:
        RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_TYPE);
        return 0;
    }
}

// Compares the count with n and turns a shortfall into null. Bytes that did arrive are in the
// buffer and consumed from the stream; the position is not put back.
RzByteStream *RzByteStreamReadRequired(RzByteStream *stream, void *buffer, RzUInt32 n) {
    // A record read only in part is as unusable as one not read at all.
    if (RzByteStreamRead(stream, buffer, n) != n) {
        return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    }
    return stream;
}

RzByteStream *RzByteStreamWrite(RzByteStream *stream, const void *buffer, RzUInt32 n) {
    switch (stream->kind) {
    case RZ_STREAM_MEMORY:
        return MemoryWrite(stream, buffer, n);
    case RZ_STREAM_CUSTOM:
        // A missing write callback counts as a failed write, even for n of 0.
        if (stream->u.custom.write == nullptr || !stream->u.custom.write(stream->u.custom.data, buffer, n)) {
            return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_WRITE);
        }
        return stream;
    case RZ_STREAM_FILE_HANDLE:
    case RZ_STREAM_FILE_NAME:
        // Zero bytes succeed without calling the file routine.
        if (n > 0 && RzEngineFileIoTable()->write(buffer, 1, n, stream->u.file) != n) {
            return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_WRITE);
        }
        return stream;
    default:
        return RzErrorNullModule<RzByteStream>(RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_TYPE);
    }
}

// For callers that chain on the stream: a failed write shows only in the pending error.
RzByteStream *RzByteStreamWriteRaw(RzByteStream *stream, const void *buffer, RzUInt32 n) {
    RzByteStreamWrite(stream, buffer, n);
    return stream;
}

// Converts through a local buffer, so the caller's array is left unchanged. On failure the pieces
// already written stay in the stream.
RzByteStream *RzByteStreamWriteBuffered(RzByteStream *stream, const void *words, RzUInt32 bytes) {
    const RzUInt8 *source = static_cast<const RzUInt8 *>(words);
    RzUInt8 piece[256];
    while (bytes > 0) {
        // The piece size is a multiple of 4, so no word is split between pieces. 600 bytes go out
        // as 256, 256 and 88.
        RzUInt32 count = bytes < sizeof piece ? bytes : static_cast<RzUInt32>(sizeof piece);
        RzUInt32 i = 0;
        for (; i + 4 <= count; i += 4) {
            RzUInt32 word;
            // Copied rather than read through a word pointer, so the source needs no alignment.
            std::memcpy(&word, source + i, 4);
            RzStoreLE32(piece + i, word);
        }
        // Only the last piece can have a tail of 1 to 3 bytes; they do not form a word and go out
        // as they are.
        for (; i < count; i++) {
            piece[i] = source[i];
        }
        if (RzByteStreamWrite(stream, piece, count) == nullptr) {
            return nullptr;
        }
        source += count;
        bytes -= count;
    }
    return stream;
}

RzUInt32 RzByteStreamAvailable(RzByteStream *stream) {
    if (stream == nullptr) {
        return RZ_STREAM_UNKNOWN_SIZE;
    }
    switch (stream->kind) {
    case RZ_STREAM_MEMORY: {
        const RzMemoryStreamState *mem = &stream->u.memory;
        return mem->position < mem->size ? mem->size - mem->position : 0;
    }
    case RZ_STREAM_FILE_HANDLE:
    case RZ_STREAM_FILE_NAME: {
        RzFileIoTable *io = RzEngineFileIoTable();
        if (io->tell == nullptr || io->seek == nullptr) {
            return RZ_STREAM_UNKNOWN_SIZE;
        }
        // A file is measured by seeking to its end and back, so a handle that cannot seek answers
        // unknown.
        const long here = io->tell(stream->u.file);
        if (here < 0 || io->seek(stream->u.file, 0, SEEK_END) != 0) {
            return RZ_STREAM_UNKNOWN_SIZE;
        }
        const long end = io->tell(stream->u.file);
        if (io->seek(stream->u.file, here, SEEK_SET) != 0) {
            // The position is lost: nothing more can be read from here.
            return 0;
        }
        if (end < here) {
            return 0;  // a seek went past the end: nothing is left to read
        }
        const unsigned long left = static_cast<unsigned long>(end - here);
        // Clamped one below the marker, so a very large remainder is not mistaken for an unknown
        // size. Where long has 64 bits, 5 GB left is answered as 0xFFFFFFFE.
        return left >= RZ_STREAM_UNKNOWN_SIZE ? RZ_STREAM_UNKNOWN_SIZE - 1 : static_cast<RzUInt32>(left);
    }
    case RZ_STREAM_CUSTOM:
        return stream->u.custom.available != nullptr ? stream->u.custom.available(stream->u.custom.data)
                                                     : RZ_STREAM_UNKNOWN_SIZE;
    default:
        return RZ_STREAM_UNKNOWN_SIZE;
    }
}

RzByteStream *RzByteStreamSkip(RzByteStream *stream, RzUInt32 n) {
    // Skipping nothing succeeds before the kind is looked at, so no callback or seek is made for
    // it.
    if (n == 0) {
        return stream;
    }
    switch (stream->kind) {
    case RZ_STREAM_MEMORY: {
        RzMemoryStreamState *mem = &stream->u.memory;
        RzUInt32 left = mem->position < mem->size ? mem->size - mem->position : 0;
        if (n > left) {
            mem->position = mem->size;
            return RzErrorNullModule<RzByteStream>(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
        }
        mem->position += n;
        return stream;
    }
    case RZ_STREAM_CUSTOM:
        if (stream->u.custom.skip != nullptr) {
            // No error is raised here when the callback refuses; the caller only sees null.
            return stream->u.custom.skip(stream->u.custom.data, n) ? stream : nullptr;
        }
        // Without a skip callback, read and drop.
        while (n > 0) {
            RzUInt8 scratch[256];
            // Drops the data in pieces of up to 256 bytes: 600 goes as 256, 256 and 88. When a
            // piece comes up short, the earlier ones stay consumed.
            RzUInt32 piece = n < sizeof scratch ? n : static_cast<RzUInt32>(sizeof scratch);
            if (RzByteStreamReadRequired(stream, scratch, piece) == nullptr) {
                return nullptr;
            }
            n -= piece;
        }
        return stream;
    case RZ_STREAM_FILE_HANDLE:
    case RZ_STREAM_FILE_NAME: {
        // long is 32 bits on Windows: seek in pieces that fit.
        const RzUInt32 kMaxSeek = 0x40000000u;
        while (n > 0) {
            // Skipping 0x90000000 bytes takes three relative seeks: 0x40000000 twice, then
            // 0x10000000. If a later one fails, the position keeps the earlier moves.
            RzUInt32 piece = n < kMaxSeek ? n : kMaxSeek;
            if (RzEngineFileIoTable()->seek(stream->u.file, static_cast<long>(piece), SEEK_CUR) != 0) {
                if (FileAtEnd(stream)) {
                    RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
                }
                return nullptr;
            }
            n -= piece;
        }
        return stream;
    }
    default:
        return RzErrorNullModule<RzByteStream>(RZ_PLUGIN_CORE, RZ_CORE_ERR_STREAM_TYPE);
    }
}

// ---------------------------------------------------------------------------
// Little-endian fields

RzByteStream *RzByteStreamWriteUInt32(RzByteStream *stream, RzUInt32 value) {
    // Encoded byte by byte, so the stream holds the same bytes on any host: 0x12345678 goes out as
    // 78 56 34 12.
    RzUInt8 bytes[4];
    RzStoreLE32(bytes, value);
    return RzByteStreamWrite(stream, bytes, 4);
}

RzByteStream *RzByteStreamWriteInt32(RzByteStream *stream, RzInt32 value) {
    // The cast keeps the bit pattern, so -1 is written as four FF bytes and RzByteStreamReadInt32
    // gets -1 back.
    return RzByteStreamWriteUInt32(stream, static_cast<RzUInt32>(value));
}

RzByteStream *RzByteStreamWriteReal(RzByteStream *stream, RzReal value) {
    RzUInt8 bytes[4];
    RzStoreLEReal(bytes, value);
    return RzByteStreamWrite(stream, bytes, 4);
}

RzByteStream *RzByteStreamWriteUInt16(RzByteStream *stream, RzUInt16 value) {
    RzUInt8 bytes[2];
    RzStoreLE16(bytes, value);
    return RzByteStreamWrite(stream, bytes, 2);
}

RzByteStream *RzByteStreamWriteReals(RzByteStream *stream, const RzReal *values, RzUInt32 count) {
    // count is in elements while RzByteStreamWriteBuffered takes bytes, hence the factor 4.
    return RzByteStreamWriteBuffered(stream, values, count * 4);
}

RzByteStream *RzByteStreamWriteInt32s(RzByteStream *stream, const RzInt32 *values, RzUInt32 count) {
    return RzByteStreamWriteBuffered(stream, values, count * 4);
}

RzByteStream *RzByteStreamReadUInt32(RzByteStream *stream, RzUInt32 *value) {
    RzUInt8 bytes[4];
    // On a short read the function leaves before *value is assigned, so the caller's variable
    // keeps its old content. The other single-field readers do the same.
    if (RzByteStreamReadRequired(stream, bytes, 4) == nullptr) {
        return nullptr;
    }
    *value = RzLoadLE32(bytes);
    return stream;
}

RzByteStream *RzByteStreamReadInt32(RzByteStream *stream, RzInt32 *value) {
    RzUInt8 bytes[4];
    if (RzByteStreamReadRequired(stream, bytes, 4) == nullptr) {
        return nullptr;
    }
    *value = RzLoadLEInt32(bytes);
    return stream;
}

RzByteStream *RzByteStreamReadReal(RzByteStream *stream, RzReal *value) {
    RzUInt8 bytes[4];
    if (RzByteStreamReadRequired(stream, bytes, 4) == nullptr) {
        return nullptr;
    }
    *value = RzLoadLEReal(bytes);
    return stream;
}

RzByteStream *RzByteStreamReadUInt16(RzByteStream *stream, RzUInt16 *value) {
    RzUInt8 bytes[2];
    if (RzByteStreamReadRequired(stream, bytes, 2) == nullptr) {
        return nullptr;
    }
    *value = RzLoadLE16(bytes);
    return stream;
}

// Reads count 32-bit words straight into the array and puts them in native
// order (nothing to do on a little-endian host). Counts whose byte size does
// not fit 32 bits are read in pieces.
static RzByteStream *ReadWords(RzByteStream *stream, void *values, RzUInt32 count) {
    RzUInt8 *out = static_cast<RzUInt8 *>(values);
    // A piece is at most 0x40000000 bytes, so 4 * k fits 32 bits. A count of 0x50000000 words is
    // read in five such pieces.
    const RzUInt32 kPieceWords = 0x10000000u;
    while (count > 0) {
        const RzUInt32 k = count < kPieceWords ? count : kPieceWords;
        // On failure, words of earlier pieces are already in the array, so its content must not be
        // used as a whole.
        if (RzByteStreamReadRequired(stream, out, 4 * k) == nullptr) {
            return nullptr;
        }
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
        // Converts in place, one word at a time. A host whose byte order is not known at build
        // time takes this loop too, which is harmless on a little-endian one.
        for (RzUInt32 i = 0; i < k; i++) {
            const RzUInt32 word = RzLoadLE32(out + 4 * i);
            std::memcpy(out + 4 * i, &word, 4);
        }
#endif
        // Widened before it is added, so the pointer advances by the full byte count.
        out += 4 * static_cast<std::size_t>(k);
        count -= k;
    }
    return stream;
}

RzByteStream *RzByteStreamReadReals(RzByteStream *stream, RzReal *values, RzUInt32 count) {
    return ReadWords(stream, values, count);
}

RzByteStream *RzByteStreamReadInt32s(RzByteStream *stream, RzInt32 *values, RzUInt32 count) {
    return ReadWords(stream, values, count);
}

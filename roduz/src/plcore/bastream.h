// Byte streams over a named file, a file handle the caller keeps, a block of
// memory or a table of callbacks, with read, write, skip and close, and the
// little-endian field helpers through which every reader and writer moves
// multi-byte values (never by copying records).
#ifndef BASTREAM_H
#define BASTREAM_H

#include <cstring>

#include "../rztypes.h"

enum RzStreamKind : RzInt32 {
    RZ_STREAM_NONE = 0,
    RZ_STREAM_FILE_HANDLE = 1,  // an open handle of the file routine table, left open at close
    RZ_STREAM_FILE_NAME = 2,    // a file opened by name, closed at close
    RZ_STREAM_MEMORY = 3,
    RZ_STREAM_CUSTOM = 4,
};

enum RzStreamAccess : RzInt32 {
    RZ_STREAM_READ = 1,
    RZ_STREAM_WRITE = 2,
    RZ_STREAM_APPEND = 3,
};

// A memory block: what a memory stream is opened on, and what closing a
// written memory stream hands back (the caller then owns the buffer and
// frees it with RzEngineFree).
struct RzMemoryStreamResult {
    void *buffer;
    RzUInt32 length;
};

// Callbacks of a custom stream; each gets the user data first.
struct RzCustomStreamCallbacks {
    RzBool (*close)(void *data);                                // may be null
    RzUInt32 (*read)(void *data, void *buffer, RzUInt32 n);      // -> bytes read
    RzBool (*write)(void *data, const void *buffer, RzUInt32 n); // non-zero on success
    RzBool (*skip)(void *data, RzUInt32 n);                      // non-zero on success
    void *data;
    // Bytes left to read, or RZ_STREAM_UNKNOWN_SIZE; may be null (a stream
    // that cannot tell).
    RzUInt32 (*available)(void *data);
};

struct RzMemoryStreamState {
    RzUInt32 position;
    RzUInt32 size;  // readable bytes; for a stream being written, the capacity
    RzUInt8 *buffer;
};

struct RzByteStream {
    RzStreamKind kind;
    RzStreamAccess access;
    union {
        void *file;
        RzMemoryStreamState memory;
        RzCustomStreamCallbacks custom;
    } u;
    RzBool freeOnClose;
};

// Opens a stream (started engine only). What data points at depends on the
// kind: a handle for RZ_STREAM_FILE_HANDLE, a name for RZ_STREAM_FILE_NAME,
// an RzMemoryStreamResult {buffer, length} for RZ_STREAM_MEMORY (a buffer
// appended to must come from the engine's allocator), an
// RzCustomStreamCallbacks for RZ_STREAM_CUSTOM. Null on failure: bad kind 14,
// bad access 13 (plug-in id 1), file open 0x80000002, no record 0x80000013.
RzByteStream *RzByteStreamOpen(RzStreamKind kind, RzStreamAccess access, const void *data);
// Closes and returns the record to the pool. For a memory stream opened to
// write or append, result (may be null) receives {buffer, length written}
// and the caller then owns the buffer; without a result the buffer of a
// write stream is freed, that of an append stream left alone. 1 / 0 (kind 2:
// whether the file closed; a bad kind raises 14 and keeps the record).
RzBool RzByteStreamClose(RzByteStream *stream, RzMemoryStreamResult *result);

// Bytes read (fewer at the end of data: error 5, plug-in id 1; a failed file
// read: 0x8000001a).
RzUInt32 RzByteStreamRead(RzByteStream *stream, void *buffer, RzUInt32 n);
// Reads exactly n bytes: the stream, or null with 0x8000001a when fewer came
// (memory and file streams raise end of data, 5, first; the first error
// raised stays pending).
RzByteStream *RzByteStreamReadRequired(RzByteStream *stream, void *buffer, RzUInt32 n);
// The stream or null (0x8000001c for files, 0x80000013 for memory, 14 for a
// bad kind; a memory stream opened for reading refuses with 13).
RzByteStream *RzByteStreamWrite(RzByteStream *stream, const void *buffer, RzUInt32 n);
// Writes and returns the stream whatever the write's result.
RzByteStream *RzByteStreamWriteRaw(RzByteStream *stream, const void *buffer, RzUInt32 n);
// Writes `bytes` bytes of 32-bit words (integers or reals) little-endian, in
// pieces of at most 256 bytes. The stream or null.
RzByteStream *RzByteStreamWriteBuffered(RzByteStream *stream, const void *words, RzUInt32 bytes);
// Skips n bytes: the stream, or null (past the end: error 5, a memory
// stream is then left at its end).
RzByteStream *RzByteStreamSkip(RzByteStream *stream, RzUInt32 n);

// Bytes left to read when the stream knows them: what remains of a memory
// stream, of a file between its position and its end, or what a custom
// stream's available callback answers. RZ_STREAM_UNKNOWN_SIZE for custom
// streams without one and files that cannot tell. Readers check counts from
// a file against it before they allocate for them.
#define RZ_STREAM_UNKNOWN_SIZE 0xFFFFFFFFu
RzUInt32 RzByteStreamAvailable(RzByteStream *stream);

// Little-endian field helpers. Readers are required reads (the stream or null
// with 0x8000001a); arrays take element counts.
RzByteStream *RzByteStreamWriteUInt32(RzByteStream *stream, RzUInt32 value);
RzByteStream *RzByteStreamWriteInt32(RzByteStream *stream, RzInt32 value);
RzByteStream *RzByteStreamWriteReal(RzByteStream *stream, RzReal value);
RzByteStream *RzByteStreamWriteUInt16(RzByteStream *stream, RzUInt16 value);
RzByteStream *RzByteStreamWriteReals(RzByteStream *stream, const RzReal *values, RzUInt32 count);
RzByteStream *RzByteStreamWriteInt32s(RzByteStream *stream, const RzInt32 *values, RzUInt32 count);
RzByteStream *RzByteStreamReadUInt32(RzByteStream *stream, RzUInt32 *value);
RzByteStream *RzByteStreamReadInt32(RzByteStream *stream, RzInt32 *value);
RzByteStream *RzByteStreamReadReal(RzByteStream *stream, RzReal *value);
RzByteStream *RzByteStreamReadUInt16(RzByteStream *stream, RzUInt16 *value);
RzByteStream *RzByteStreamReadReals(RzByteStream *stream, RzReal *values, RzUInt32 count);
RzByteStream *RzByteStreamReadInt32s(RzByteStream *stream, RzInt32 *values, RzUInt32 count);

// Decoding and encoding of little-endian fields in a byte buffer (for
// records read or written in one piece).
inline RzUInt32 RzLoadLE32(const void *bytes) {
    const RzUInt8 *b = static_cast<const RzUInt8 *>(bytes);
    return static_cast<RzUInt32>(b[0]) | (static_cast<RzUInt32>(b[1]) << 8) | (static_cast<RzUInt32>(b[2]) << 16) |
           (static_cast<RzUInt32>(b[3]) << 24);
}
inline RzUInt16 RzLoadLE16(const void *bytes) {
    const RzUInt8 *b = static_cast<const RzUInt8 *>(bytes);
    return static_cast<RzUInt16>(b[0] | (b[1] << 8));
}
inline RzInt32 RzLoadLEInt32(const void *bytes) { return static_cast<RzInt32>(RzLoadLE32(bytes)); }
inline RzReal RzLoadLEReal(const void *bytes) {
    RzUInt32 u = RzLoadLE32(bytes);
    RzReal r;
    std::memcpy(&r, &u, sizeof r);
    return r;
}
inline void RzStoreLE32(void *bytes, RzUInt32 value) {
    RzUInt8 *b = static_cast<RzUInt8 *>(bytes);
    b[0] = static_cast<RzUInt8>(value);
    b[1] = static_cast<RzUInt8>(value >> 8);
    b[2] = static_cast<RzUInt8>(value >> 16);
    b[3] = static_cast<RzUInt8>(value >> 24);
}
inline void RzStoreLE16(void *bytes, RzUInt16 value) {
    RzUInt8 *b = static_cast<RzUInt8 *>(bytes);
    b[0] = static_cast<RzUInt8>(value);
    b[1] = static_cast<RzUInt8>(value >> 8);
}
inline void RzStoreLEReal(void *bytes, RzReal value) {
    RzUInt32 u;
    std::memcpy(&u, &value, sizeof u);
    RzStoreLE32(bytes, u);
}

#endif

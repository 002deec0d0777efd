// The binary chunk format: the 12-byte chunk header {type, body length,
// library stamp}, the version stamp, and finding chunks in a stream.
#ifndef BABINARY_H
#define BABINARY_H

#include "../rztypes.h"
#include "bastream.h"

// Chunk types of the core.
#define RZ_CHUNK_STRUCT 1u
#define RZ_CHUNK_STRING 2u
#define RZ_CHUNK_EXTENSION 3u
#define rzID_EXTENSION RZ_CHUNK_EXTENSION
#define RZ_CHUNK_CAMERA 5u
#define RZ_CHUNK_MATRIX 13u
#define RZ_CHUNK_FRAME_LIST 14u
#define RZ_CHUNK_WIDE_STRING 19u  // 2-byte characters

#define RZ_CHUNK_HEADER_SIZE 12u

// What this engine's writers stamp, and the versions its readers accept.
#define RZ_LIBRARY_VERSION 0x36003u
#define RZ_LIBRARY_BUILD 0xFFFFu
#define RZ_VERSION_OLDEST 0x34000u
#define RZ_VERSION_NEWEST 0x36003u

struct RzBinaryChunkHeader {
    RzUInt32 type;
    RzUInt32 length;  // body bytes, the header not included
    RzUInt32 stamp;
};

struct RzChunkInfo {
    RzUInt32 type;
    RzUInt32 length;
    RzUInt32 version;
    RzUInt32 build;
    RzBool isContainer;
};

// Library stamp of a version and build (bits 31-22 (version − 0x30000) >> 8,
// bits 21-16 version & 0x3F, bits 15-0 build).
RzUInt32 RzChunkStampEncode(RzUInt32 version, RzUInt32 build);
// Version and build of a stamp; a stamp of 0xFFFF or less is old-style
// (version = stamp << 8, build 0). Either out may be null.
void RzChunkStampDecode(RzUInt32 stamp, RzUInt32 *version, RzUInt32 *build);
// 0x34000 <= version <= 0x36003.
RzBool RzChunkVersionAccepted(RzUInt32 version);
// Types whose bodies are sequences of chunks: 5-11, 14-16, 18, 20, 26.
RzBool RzChunkTypeIsContainer(RzUInt32 type);

// Writes a header: the stream or null.
RzByteStream *RzByteStreamWriteChunkHeader(RzByteStream *stream, RzUInt32 type, RzUInt32 length,
                                           RzUInt32 version, RzUInt32 build);
// The same stamped with this engine's version 0x36003 and build 0xFFFF.
RzByteStream *RzByteStreamWriteChunkHeaderCurrent(RzByteStream *stream, RzUInt32 type, RzUInt32 length);
// Reads and decodes a header (any out may be null). 1 / 0 (a short read
// raises 0x8000001a). The version is not checked.
RzBool RzByteStreamReadChunkHeader(RzByteStream *stream, RzUInt32 *type, RzUInt32 *length, RzUInt32 *version,
                                   RzUInt32 *build);
// Reads headers, skipping the bodies of other types, until one of the type;
// the stream is then at the start of its body. 1 / 0 (a version outside the
// accepted range raises 0x80000004; a failed read or skip fails). Either
// out may be null.
RzBool RzByteStreamSeekChunk(RzByteStream *stream, RzUInt32 type, RzUInt32 *length, RzUInt32 *version);
// Reads the next header into info: the stream or null.
RzByteStream *RzByteStreamReadChunkInfo(RzByteStream *stream, RzChunkInfo *info);

#endif

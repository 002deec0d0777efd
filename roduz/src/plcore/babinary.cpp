// Chunk headers: the version stamp, reading and writing the 12-byte header,
// and finding a chunk of a given type.
#include "babinary.h"

#include "baerr.h"

// Packs and unpacks the 12-byte header in front of each chunk and walks a stream from one header
// to the next. Writers fold version and build into one stamp word; the header reader decodes it
// without judging it, and the seek checks the version of the chunk it was asked for. Version
// 0x36003 with build 0xFFFF becomes 0x1803FFFF and decodes to the same pair.
RzUInt32 RzChunkStampEncode(RzUInt32 version, RzUInt32 build) {
    // Adding 0x10000 acts as subtracting 0x30000 here, because the shift pushes the difference out
    // of the 32-bit word. Version bits 6 and 7 are masked away and do not survive a round trip.
    return (((version + 0x10000u) << 14) & 0xFFC00000u) | ((version & 0x3Fu) << 16) | (build & 0xFFFFu);
}

void RzChunkStampDecode(RzUInt32 stamp, RzUInt32 *version, RzUInt32 *build) {
    RzUInt32 v;
    RzUInt32 b;
    if (stamp > 0xFFFFu) {
        v = ((stamp >> 14) & 0x3FF00u) + 0x30000u + ((stamp >> 16) & 0x3Fu);
        b = stamp & 0xFFFFu;
    } else {
        // Old-style stamp: the version alone, shifted.
        v = stamp << 8;
        // A stamp this small has no build part; 0x0310, for instance, gives version 0x31000, which
        // RzChunkVersionAccepted rejects.
        b = 0;
    }
    if (version != nullptr) {
        *version = v;
    }
    if (build != nullptr) {
        *build = b;
    }
}

RzBool RzChunkVersionAccepted(RzUInt32 version) {
    return version >= RZ_VERSION_OLDEST && version <= RZ_VERSION_NEWEST ? RZ_TRUE : RZ_FALSE;
}

RzBool RzChunkTypeIsContainer(RzUInt32 type) {
    return (type >= 5 && type <= 11) || (type >= 14 && type <= 16) || type == 18 || type == 20 || type == 26
               ? RZ_TRUE
               : RZ_FALSE;
}

RzByteStream *RzByteStreamWriteChunkHeader(RzByteStream *stream, RzUInt32 type, RzUInt32 length,
                                           RzUInt32 version, RzUInt32 build) {
    RzUInt8 bytes[RZ_CHUNK_HEADER_SIZE];
    RzStoreLE32(bytes, type);
    RzStoreLE32(bytes + 4, length);
    RzStoreLE32(bytes + 8, RzChunkStampEncode(version, build));
    return RzByteStreamWrite(stream, bytes, RZ_CHUNK_HEADER_SIZE);
}

RzByteStream *RzByteStreamWriteChunkHeaderCurrent(RzByteStream *stream, RzUInt32 type, RzUInt32 length) {
    return RzByteStreamWriteChunkHeader(stream, type, length, RZ_LIBRARY_VERSION, RZ_LIBRARY_BUILD);
}

RzBool RzByteStreamReadChunkHeader(RzByteStream *stream, RzUInt32 *type, RzUInt32 *length, RzUInt32 *version,
                                   RzUInt32 *build) {
    RzUInt8 bytes[RZ_CHUNK_HEADER_SIZE];
    // The outs are written only after all 12 bytes are in, so a failed read leaves them untouched.
    if (RzByteStreamReadRequired(stream, bytes, RZ_CHUNK_HEADER_SIZE) == nullptr) {
        return RZ_FALSE;
    }
    if (type != nullptr) {
        *type = RzLoadLE32(bytes);
    }
    if (length != nullptr) {
        *length = RzLoadLE32(bytes + 4);
    }
    RzChunkStampDecode(RzLoadLE32(bytes + 8), version, build);
    return RZ_TRUE;
}

RzBool RzByteStreamSeekChunk(RzByteStream *stream, RzUInt32 type, RzUInt32 *length, RzUInt32 *version) {
    RzUInt32 foundType;
    RzUInt32 foundLength;
    RzUInt32 foundVersion;
    for (;;) {
        if (!RzByteStreamReadChunkHeader(stream, &foundType, &foundLength, &foundVersion, nullptr)) {
            return RZ_FALSE;
        }
        if (foundType == type) {
            break;
        }
        // Steps over the whole body, so chunks nested inside a container of another type are not
        // searched.
        if (RzByteStreamSkip(stream, foundLength) == nullptr) {
            return RZ_FALSE;
        }
    }
    // Tested only on the match; skipped chunks may carry any version.
    if (!RzChunkVersionAccepted(foundVersion)) {
        return RzErrorFalse(RZ_ERR_BAD_VERSION);
    }
    if (length != nullptr) {
        *length = foundLength;
    }
    if (version != nullptr) {
        *version = foundVersion;
    }
    return RZ_TRUE;
}

RzByteStream *RzByteStreamReadChunkInfo(RzByteStream *stream, RzChunkInfo *info) {
    if (!RzByteStreamReadChunkHeader(stream, &info->type, &info->length, &info->version, &info->build)) {
        return nullptr;
    }
    // Derived from the type, as the header has no such field.
    info->isContainer = RzChunkTypeIsContainer(info->type);
    return stream;
}

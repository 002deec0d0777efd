// String chunks: type 2 (one byte per character, terminated and padded to a
// multiple of 4) and, for reading, type 19 (2-byte characters of which the
// first byte of each is kept).
#include "rzstring.h"

#include "../badevice.h"
#include "babinary.h"
#include "bastream.h"

namespace {

const RzMemoryHint kStringHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_CHUNK_STRING);
// First size of a block the reader allocates for a longer text.
const RzUInt32 kFirstBlock = 4096;

RzUInt32 TextLength(const RzChar *s) {
    return s == nullptr ? 0 : static_cast<RzUInt32>(RzEngineStringTable()->strlen(s));
}

}  // namespace

RzUInt32 RzStringChunkSize(const RzChar *s) { return (TextLength(s) + 4) & ~3u; }

const RzChar *RzStringChunkWrite(const RzChar *s, RzByteStream *stream) {
    static const RzUInt8 kZeros[4] = {0, 0, 0, 0};
    RzUInt32 length = TextLength(s);
    RzUInt32 size = RzStringChunkSize(s);
    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRING, size) == nullptr) {
        return nullptr;
    }
    if (length > 0 && RzByteStreamWrite(stream, s, length) == nullptr) {
        return nullptr;
    }
    // The terminator and the padding: 1 to 4 zero bytes.
    if (RzByteStreamWrite(stream, kZeros, size - length) == nullptr) {
        return nullptr;
    }
    return s != nullptr ? s : "";
}

RzChar *RzStringChunkRead(RzChar *buffer, RzUInt32 capacity, RzByteStream *stream) {
    RzUInt32 type;
    RzUInt32 length;
    RzUInt32 version;
    for (;;) {
        if (!RzByteStreamReadChunkHeader(stream, &type, &length, &version, nullptr)) {
            return nullptr;
        }
        if (!RzChunkVersionAccepted(version)) {
            return RzErrorNull<RzChar>(RZ_ERR_BAD_VERSION);
        }
        if (type == RZ_CHUNK_STRING || type == RZ_CHUNK_WIDE_STRING) {
            break;
        }
        if (RzByteStreamSkip(stream, length) == nullptr) {
            return nullptr;
        }
    }

    const bool wide = type == RZ_CHUNK_WIDE_STRING;
    const RzUInt32 textLength = wide ? length / 2 : length;
    RzChar *text = buffer;
    RzUInt32 allocated = 0;  // size of a block the reader allocated
    if (text == nullptr) {
        // One byte more than the body, so that an unterminated body still
        // gives a terminated string.
        if (textLength == 0xFFFFFFFFu) {
            return RzErrorNull<RzChar>(RZ_ERR_NO_MEMORY);
        }
        capacity = textLength + 1;
        // The block starts small and grows as the body arrives, so a length
        // the stream does not hold costs no more memory than was read.
        allocated = capacity < kFirstBlock ? capacity : kFirstBlock;
        text = static_cast<RzChar *>(RzMalloc(allocated, kStringHint));
        if (text == nullptr) {
            return RzErrorNull<RzChar>(RZ_ERR_NO_MEMORY);
        }
    } else if (capacity == 0) {
        return RzErrorNull<RzChar>(RZ_ERR_NULL_ARGUMENT);
    }

    // Characters up to capacity − 1 are kept; the text counts as cut only
    // when a non-zero character falls beyond that before any terminator.
    const RzUInt32 keep = textLength < capacity - 1 ? textLength : capacity - 1;
    const RzUInt32 step = wide ? 2 : 1;
    const RzUInt32 pieceSize = wide ? 128 : 64;
    RzUInt8 piece[128];
    RzUInt32 index = 0;
    bool terminated = false;
    bool cut = false;
    RzUInt32 left = length;
    while (left > 0) {
        RzUInt32 n = left < pieceSize ? left : pieceSize;
        if (RzByteStreamReadRequired(stream, piece, n) == nullptr) {
            if (buffer == nullptr) {
                RzEngineFree(text);
            }
            return nullptr;
        }
        if (buffer == nullptr) {
            const RzUInt64 want64 = static_cast<RzUInt64>(index) + n / step + 1;
            const RzUInt32 want = want64 < capacity ? static_cast<RzUInt32>(want64) : capacity;
            if (want > allocated) {
                RzUInt32 grown = allocated <= capacity / 2 ? 2 * allocated : capacity;
                grown = grown > want ? grown : want;
                RzChar *larger = static_cast<RzChar *>(RzRealloc(text, grown, kStringHint));
                if (larger == nullptr) {
                    RzEngineFree(text);
                    return RzErrorNull<RzChar>(RZ_ERR_NO_MEMORY);
                }
                text = larger;
                allocated = grown;
            }
        }
        for (RzUInt32 i = 0; i + step <= n; i += step, index++) {
            RzChar c = static_cast<RzChar>(piece[i]);
            if (index < keep) {
                text[index] = c;
            } else if (!terminated && c != 0) {
                cut = true;
            }
            if (c == 0) {
                terminated = true;
            }
        }
        left -= n;
    }
    text[keep] = 0;
    if (cut) {
        RzErrorSetCommon(RZ_ERR_STRING_CUT);
    }
    return text;
}

// Bounded chunk seeks and window streams.
#include "bachkbnd.h"

#include "plcore/babinary.h"
#include "plcore/baerr.h"

// Counting comes before reading, and the comparison comes before the subtraction, so the unsigned
// count cannot wrap: with 10 bytes left, asking for 12 fails and leaves 10. The unbounded marker
// returns early because subtracting from it would turn it into an ordinary length.
RzBool RzChunkBoundTake(RzChunkBound *body, RzUInt32 n) {
    if (body->remaining == RZ_CHUNK_UNBOUNDED) {
        return RZ_TRUE;
    }
    if (n > body->remaining) {
        return RzErrorFalse(RZ_ERR_STREAM_READ);
    }
    body->remaining -= n;
    return RZ_TRUE;
}

RzUInt32 RzChunkBoundAvailable(const RzChunkBound *body) {
    // A header may claim more than the stream holds: the smaller counts.
    const RzUInt32 held = RzByteStreamAvailable(body->stream);
    // The unbounded marker is the largest 32-bit value, so the comparison needs no special case:
    // an unbounded body yields what the stream reports.
    return body->remaining < held ? body->remaining : held;
}

// The bytes stay counted even if the stream read then fails, so a body is not usable for retrying
// after an error.
RzBool RzChunkBoundRead(RzChunkBound *body, void *buffer, RzUInt32 n) {
    if (!RzChunkBoundTake(body, n)) {
        return RZ_FALSE;
    }
    return RzByteStreamReadRequired(body->stream, buffer, n) != nullptr ? RZ_TRUE : RZ_FALSE;
}

// Declared ahead because its definition compares a callback with WindowRead, which comes further
// down.
static const RzUInt8 *StreamBorrow(RzByteStream *stream, RzUInt32 n);

RzBool RzChunkBoundSkipRest(RzChunkBound *body) {
    if (body->remaining == RZ_CHUNK_UNBOUNDED || body->remaining == 0) {
        return RZ_TRUE;
    }
    const RzUInt32 n = body->remaining;
    // Cleared before the skip, so a failed skip still leaves the body exhausted.
    body->remaining = 0;
    return RzByteStreamSkip(body->stream, n) != nullptr ? RZ_TRUE : RZ_FALSE;
}

const RzUInt8 *RzChunkBoundBorrow(RzChunkBound *body, RzUInt32 n) {
    // Tested here instead of through RzChunkBoundTake, which would raise an error where the caller
    // merely falls back to a copying read.
    if (body->remaining != RZ_CHUNK_UNBOUNDED && n > body->remaining) {
        return nullptr;
    }
    const RzUInt8 *bytes = StreamBorrow(body->stream, n);
    if (bytes != nullptr && body->remaining != RZ_CHUNK_UNBOUNDED) {
        body->remaining -= n;
    }
    return bytes;
}

// Each pass counts out a header and then the whole child, wanted or not. With 100 bytes left and a
// child of length 40, 60 less the header size remain. The version is checked only on the child
// asked for, so skipped children may carry any version.
RzBool RzChunkBoundSeek(RzChunkBound *container, RzUInt32 type, RzUInt32 *length, RzUInt32 *version) {
    for (;;) {
        RzUInt32 foundType = 0;
        RzUInt32 foundLength = 0;
        RzUInt32 foundVersion = 0;
        if (!RzChunkBoundTake(container, RZ_CHUNK_HEADER_SIZE) ||
            !RzByteStreamReadChunkHeader(container->stream, &foundType, &foundLength, &foundVersion, nullptr) ||
            !RzChunkBoundTake(container, foundLength)) {
            return RZ_FALSE;
        }
        if (foundType == type) {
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
        // The body was already counted out above, so only the stream moves here.
        if (RzByteStreamSkip(container->stream, foundLength) == nullptr) {
            return RZ_FALSE;
        }
    }
}

// ---------------------------------------------------------------------------
// Window streams

static RzUInt32 WindowRead(void *data, void *buffer, RzUInt32 n) {
    RzChunkWindow *window = static_cast<RzChunkWindow *>(data);
    // A read past the window's end is cut short, down to 0 bytes, whereas WindowSkip refuses
    // outright.
    const RzUInt32 piece = n < window->remaining ? n : window->remaining;
    const RzUInt32 got = piece > 0 ? RzByteStreamRead(window->parent, buffer, piece) : 0;
    // Subtracts what arrived, not what was asked, to stay in step with a parent that ends early.
    window->remaining -= got;
    return got;
}

static RzBool WindowSkip(void *data, RzUInt32 n) {
    RzChunkWindow *window = static_cast<RzChunkWindow *>(data);
    if (n > window->remaining) {
        return RzErrorFalse(RZ_ERR_STREAM_READ);
    }
    if (RzByteStreamSkip(window->parent, n) == nullptr) {
        return RZ_FALSE;
    }
    window->remaining -= n;
    return RZ_TRUE;
}

// What the window can still give: its remaining length, or less when the
// stream under it ends first.
static RzUInt32 WindowAvailable(void *data) {
    RzChunkWindow *window = static_cast<RzChunkWindow *>(data);
    const RzUInt32 held = RzByteStreamAvailable(window->parent);
    return window->remaining < held ? window->remaining : held;
}

// The next n bytes of a memory stream read, in place, found through any
// windows over it; every stream on the way moves past them. Null, with
// nothing moved, when they are not all there.
static const RzUInt8 *StreamBorrow(RzByteStream *stream, RzUInt32 n) {
    if (stream->kind == RZ_STREAM_MEMORY && stream->access == RZ_STREAM_READ) {
        RzMemoryStreamState *mem = &stream->u.memory;
        // The position is tested first so that the subtraction cannot wrap.
        if (mem->position > mem->size || n > mem->size - mem->position) {
            return nullptr;
        }
        const RzUInt8 *bytes = mem->buffer + mem->position;
        mem->position += n;
        return bytes;
    }
    // The read callback identifies a window stream, which makes the cast of its data valid.
    if (stream->kind == RZ_STREAM_CUSTOM && stream->u.custom.read == WindowRead) {
        RzChunkWindow *window = static_cast<RzChunkWindow *>(stream->u.custom.data);
        if (n > window->remaining) {
            return nullptr;
        }
        // The parent goes first, so a failure deeper down leaves every level unmoved. Borrowing 8
        // bytes through windows of 20 and 50 leaves 12 and 42.
        const RzUInt8 *bytes = StreamBorrow(window->parent, n);
        if (bytes != nullptr) {
            window->remaining -= n;
        }
        return bytes;
    }
    return nullptr;
}

RzByteStream *RzChunkWindowOpen(RzChunkWindow *window, RzChunkBound *container) {
    window->parent = container->stream;
    window->remaining = container->remaining;
    window->bounded = container->remaining != RZ_CHUNK_UNBOUNDED ? RZ_TRUE : RZ_FALSE;
    if (!window->bounded) {
        window->stream = container->stream;
        return window->stream;
    }
    // The stream keeps a pointer to the window record, which must therefore stay in place until
    // the close. The container's own count stands still meanwhile and is brought up to date by
    // RzChunkWindowClose.
    RzCustomStreamCallbacks callbacks = {nullptr, WindowRead, nullptr, WindowSkip, window, WindowAvailable};
    window->stream = RzByteStreamOpen(RZ_STREAM_CUSTOM, RZ_STREAM_READ, &callbacks);
    return window->stream;
}

void RzChunkWindowClose(RzChunkWindow *window, RzChunkBound *container) {
    // An unbounded window lent out the container's own stream, which must stay open.
    if (!window->bounded) {
        return;
    }
    if (window->stream != nullptr) {
        RzByteStreamClose(window->stream, nullptr);
        window->stream = nullptr;
    }
    // Also right after a failed open, since the window's count then still equals the container's.
    container->remaining = window->remaining;
}

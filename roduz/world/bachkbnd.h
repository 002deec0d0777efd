// Reading chunks inside a container of known length. The core's chunk seek
// skips chunks of other types until it finds the one asked for, so a file
// whose child is missing or of the wrong type would send a reader on into
// whatever follows its container. Every reader of the world module finds its
// children through a bound: the bytes of the container's body not yet read.
// A seek never passes the container's end, and readers that find chunks
// themselves (textures, extension chunks) get a window stream that ends where
// the container ends.
#ifndef BACHKBND_H
#define BACHKBND_H

#include "rztypes.h"
#include "plcore/bastream.h"

// A container whose length the caller does not know (a reader called with a
// stream already inside its chunk): nothing is counted and nothing is skipped.
#define RZ_CHUNK_UNBOUNDED 0xFFFFFFFFu

struct RzChunkBound {
    RzByteStream *stream;
    RzUInt32 remaining;  // bytes of the body not yet read, or RZ_CHUNK_UNBOUNDED
};

inline RzChunkBound RzChunkBoundMake(RzByteStream *stream, RzUInt32 length) {
    RzChunkBound bound = {stream, length};
    return bound;
}

// Finds the next child of the type inside the container, skipping children of
// other types; the child's header and its whole body are counted out of the
// container (its reader reads the body through a bound of *length bytes).
// 1 / 0: the container ends first or a child overruns it 0x8000001a; a bad
// version 0x80000004; a failed read.
RzBool RzChunkBoundSeek(RzChunkBound *container, RzUInt32 type, RzUInt32 *length, RzUInt32 *version);

// Counts n bytes out of a body before the caller reads them: 1, or 0 with
// 0x8000001a when fewer remain (nothing is read then).
RzBool RzChunkBoundTake(RzChunkBound *body, RzUInt32 n);

// Bytes the body can still hold: the smaller of what remains of it and what
// the stream can tell is left (RZ_STREAM_UNKNOWN_SIZE for an unbounded body
// of a stream that cannot tell). Counts from a file are checked against it
// before anything is allocated for them.
RzUInt32 RzChunkBoundAvailable(const RzChunkBound *body);

// Takes and reads n bytes. 1 / 0.
RzBool RzChunkBoundRead(RzChunkBound *body, void *buffer, RzUInt32 n);

// Takes n bytes of the body without copying them when they lie in memory:
// a memory stream read in place, directly or through window streams. The
// bytes, valid while the stream is open, with the body, the windows and the
// stream moved past them as a read would; or null with nothing taken and no
// error raised (another kind of stream, or fewer than n bytes left), and the
// caller then reads them with RzChunkBoundRead.
const RzUInt8 *RzChunkBoundBorrow(RzChunkBound *body, RzUInt32 n);

// Skips what remains of the body (nothing when unbounded). 1 / 0.
RzBool RzChunkBoundSkipRest(RzChunkBound *body);

// A stream that reads at most what remains of a container; readers that seek
// their chunks themselves cannot leave it. It tells what it holds (that
// remainder, or less where the stream under it ends first), so readers check
// their counts against it. For an unbounded container the window is the
// container's own stream.
struct RzChunkWindow {
    RzByteStream *parent;
    RzUInt32 remaining;
    RzByteStream *stream;
    RzBool bounded;
};

// Opens the window over what remains of the container: the stream to read
// from, or null (0x80000013 when no stream record is left).
RzByteStream *RzChunkWindowOpen(RzChunkWindow *window, RzChunkBound *container);
// Closes the window; what was read through it is counted out of the container.
void RzChunkWindowClose(RzChunkWindow *window, RzChunkBound *container);

#endif

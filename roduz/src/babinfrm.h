// The frame-list chunk (type 14): a struct chunk with the frame count and one
// 56-byte record per frame (rotation rows, position, parent index, an unused
// word), followed by one extension chunk per frame in frame order.
#ifndef BABINFRM_H
#define BABINFRM_H

#include "baframe.h"
#include "plcore/bastream.h"

#define RZ_FRAME_LIST_RECORD_SIZE 56u

// Frames read from one frame list; frame 0 is the root of the list's
// hierarchy. A list of no frames has count 0 and no array.
struct RzFrameTable {
    RzFrame **frames;
    RzInt32 count;
};

// Reads the body of a frame-list chunk (the stream is inside it, before its
// struct chunk) into table. Each record's parent index must be -1 (a root) or
// the index of an earlier frame. Returns table, or null with nothing left
// allocated and table emptied: bad version 0x80000004, a count that is
// negative or does not fit in the struct body, a bad parent index or a short
// record 0x8000001a, no memory 0x80000013, or a failed extension chunk.
RzFrameTable *RzFrameTableChunkRead(RzByteStream *stream, RzFrameTable *table);
// Frees the array when the count is non-zero (the frames stay). Returns table.
RzFrameTable *RzFrameTableFree(RzFrameTable *table);

#endif

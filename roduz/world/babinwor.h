// Reading worlds from their chunk (type 11) with the sector (9) and split
// node (10) chunks of their tree. The engine reads worlds; it never writes them.
#ifndef BABINWOR_H
#define BABINWOR_H

#include "rztypes.h"

struct RzBspWorld;
struct RzByteStream;

// Reads a world chunk's body (the stream is after its header) into one
// block. Null on failure, nothing left allocated: bad version or a positive
// must-be-zero word 0x80000004; a short struct, missing, foreign or
// overrunning chunks, counts that do not fit the totals, a tree deeper than
// 64 levels, a split axis other than x, y or z, vertex or material indices
// outside their arrays 0x8000001a; out of memory 0x80000013.
RzBspWorld *RzBspWorldChunkRead(RzByteStream *stream);
// The same for a body of known length: nothing past it is read.
RzBspWorld *RzBspWorldChunkReadBody(RzByteStream *stream, RzUInt32 length);

#endif

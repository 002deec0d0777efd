// The matrix chunk: a struct chunk of 52 bytes (right, up, at, position as
// twelve reals, then a flags word of which bits 0-1 are used).
#ifndef BABINMTX_H
#define BABINMTX_H

#include "../rztypes.h"
#include "bamatrix.h"
#include "bastream.h"

#define RZ_MATRIX_CHUNK_BODY 52u

// Reads a matrix struct chunk into the given matrix, or into a new pool
// matrix when null. A body shorter than 52 bytes leaves the missing fields
// zero; a longer one is read up to 52 bytes and the rest skipped. Flags :=
// the stored bits 0-1; when both are set the matrix is renormalised. The
// matrix or null (0x80000004 bad version, 0x8000001a short body; a new
// matrix is freed again on failure).
RzAffineMatrix *RzAffineMatrixChunkRead(RzByteStream *stream, RzAffineMatrix *matrix);
// Writes the struct chunk (header and 52-byte body): the matrix or null.
const RzAffineMatrix *RzAffineMatrixChunkWrite(const RzAffineMatrix *matrix, RzByteStream *stream);
// Bytes the chunk takes with its header (64).
RzUInt32 RzAffineMatrixChunkSize(const RzAffineMatrix *matrix);

#endif

// The matrix chunk: a struct chunk of twelve reals and a flags word.
#include "babinmtx.h"

#include "baerr.h"
#include "babinary.h"

// Moves a matrix to and from a little-endian record of fixed layout: each of the four rows takes
// 12 bytes, and the flags word sits at offset 48. Reading goes stream, record, matrix; writing
// goes matrix, record, stream, header first. Both keep only the two orthonormal bits of the flags.
RzAffineMatrix *RzAffineMatrixChunkRead(RzByteStream *stream, RzAffineMatrix *matrix) {
    RzUInt32 length;
    if (!RzByteStreamSeekChunk(stream, RZ_CHUNK_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    // Missing fields of a short body stay zero; what lies beyond the 52
    // bytes of a longer one is skipped, so the next chunk starts in place.
    RzUInt8 record[RZ_MATRIX_CHUNK_BODY] = {};
    // A 60-byte body gives take 52 and a skip of 8; a 40-byte body gives 40 and 0, so length -
    // take cannot wrap.
    const RzUInt32 take = length < RZ_MATRIX_CHUNK_BODY ? length : RZ_MATRIX_CHUNK_BODY;
    if (RzByteStreamReadRequired(stream, record, take) == nullptr) {
        return nullptr;
    }
    if (RzByteStreamSkip(stream, length - take) == nullptr) {
        return RzErrorNull<RzAffineMatrix>(RZ_ERR_STREAM_READ);
    }
    // Allocation waits until the stream work has succeeded, so a failed read neither leaks a new
    // matrix nor alters the caller's.
    if (matrix == nullptr) {
        matrix = RzAffineMatrixNew();
        if (matrix == nullptr) {
            return nullptr;
        }
    }
    RzV3d *rows[4] = {&matrix->right, &matrix->up, &matrix->at, &matrix->pos};
    for (int i = 0; i < 4; i++) {
        RzV3dSet(rows[i], RzLoadLEReal(record + 12 * i), RzLoadLEReal(record + 12 * i + 4),
                 RzLoadLEReal(record + 12 * i + 8));
    }
    matrix->flags = RzLoadLE32(record + 48) & RZ_MATRIX_TYPE_ORTHONORMAL;
    // Both bits must be set; with one or none the rows stay exactly as stored.
    if (matrix->flags == RZ_MATRIX_TYPE_ORTHONORMAL) {
        RzAffineMatrixRenormalise(matrix, matrix);
    }
    return matrix;
}

const RzAffineMatrix *RzAffineMatrixChunkWrite(const RzAffineMatrix *matrix, RzByteStream *stream) {
    RzUInt8 record[RZ_MATRIX_CHUNK_BODY];
    const RzV3d *rows[4] = {&matrix->right, &matrix->up, &matrix->at, &matrix->pos};
    for (int i = 0; i < 4; i++) {
        RzStoreLEReal(record + 12 * i, rows[i]->x);
        RzStoreLEReal(record + 12 * i + 4, rows[i]->y);
        RzStoreLEReal(record + 12 * i + 8, rows[i]->z);
    }
    RzStoreLE32(record + 48, matrix->flags & RZ_MATRIX_TYPE_ORTHONORMAL);
    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRUCT, RZ_MATRIX_CHUNK_BODY) == nullptr ||
        RzByteStreamWrite(stream, record, RZ_MATRIX_CHUNK_BODY) == nullptr) {
        return nullptr;
    }
    return matrix;
}

RzUInt32 RzAffineMatrixChunkSize(const RzAffineMatrix * /*matrix*/) {
    return RZ_CHUNK_HEADER_SIZE + RZ_MATRIX_CHUNK_BODY;
}

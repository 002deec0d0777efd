// Material arrays: the growable lists of referenced materials that worlds and
// geometries keep, and the material list chunk (type 8) that streams them,
// sharing repeated materials.
#ifndef BAMATLST_H
#define BAMATLST_H

#include "rztypes.h"

struct RzSurfaceMaterial;
struct RzByteStream;

struct RzMaterialArray {
    RzSurfaceMaterial **materials;  // every entry holds one material reference
    RzInt32 count;
    RzInt32 capacity;
};

// An empty array (nothing allocated). Returns the array.
RzMaterialArray *RzMaterialArrayInit(RzMaterialArray *array);
// Releases every entry, frees the entries and zeroes the record. Returns the array.
RzMaterialArray *RzMaterialArrayFree(RzMaterialArray *array);
// Stores the material with one more reference, growing the array by 20
// entries when full. The new index, or -1 (0x80000013; the array is then
// unchanged and no reference is taken).
RzInt32 RzMaterialArrayAppend(RzMaterialArray *array, RzSurfaceMaterial *material);
// Index of the material, searching from the last entry to the first, or -1.
RzInt32 RzMaterialArrayFind(const RzMaterialArray *array, const RzSurfaceMaterial *material);
// Entry i, or null when i is outside the array.
RzSurfaceMaterial *RzMaterialArrayGet(const RzMaterialArray *array, RzInt32 i);

// Body length of the list chunk (its header not included).
RzUInt32 RzMaterialArrayChunkSize(const RzMaterialArray *array);
// Writes the list chunk: for each entry the nearest earlier index holding the
// same material, else -1 and the material's chunk. The array or null.
const RzMaterialArray *RzMaterialArrayChunkWrite(const RzMaterialArray *array, RzByteStream *stream);
// Reads a list chunk's body (the stream is after its header) into the array,
// which is emptied first. An entry must be -1 or name an earlier entry. The
// array, or null with the array empty: 0x8000001a for a short or corrupt
// body, 0x80000004 for a bad version, 0x80000013 out of memory.
RzMaterialArray *RzMaterialArrayChunkRead(RzByteStream *stream, RzMaterialArray *array);
// The same for a body of `length` bytes: nothing past it is read, and what
// its chunks leave of it is skipped.
RzMaterialArray *RzMaterialArrayChunkReadBody(RzByteStream *stream, RzUInt32 length, RzMaterialArray *array);

#endif

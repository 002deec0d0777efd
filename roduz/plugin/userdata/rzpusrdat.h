// User-data plug-in: named arrays of integers, reals or strings that content
// tools attach to geometries, world sectors, frames, cameras, lights,
// materials and textures. The arrays travel in each object's extension chunk
// and are read with it; the game looks up named values in them.
#ifndef RZPUSRDAT_H
#define RZPUSRDAT_H

#include "rztypes.h"

struct RzBspSector;
struct RzByteStream;
struct RzFrame;
struct RzSurfaceMaterial;

#define RZP_USERDATA_PLUGIN_ID 0x11F

// Element formats of a block.
enum RzpUserDataFormat : RzInt32 {
    RzpUserDataEmpty = 0,    // removed or never filled
    RzpUserDataInteger = 1,  // 32-bit integers
    RzpUserDataReal = 2,     // 32-bit reals
    RzpUserDataString = 3,   // heap strings (null allowed)
};

// One element slot: an integer, a real or a string pointer, by the block's
// format.
union RzpUserDataElement {
    RzInt32 integer;
    RzReal real;
    RzChar *string;
};

struct RzpUserDataBlock {
    RzChar *name;  // heap string or null
    RzInt32 format;
    RzInt32 count;
    RzpUserDataElement *elements;  // count slots, or null when none
};

// The plug-in data on every supported object.
struct RzpUserDataList {
    RzInt32 blockCount;
    RzpUserDataBlock *blocks;
};

// Registers the engine data and the list with its constructor, destructor,
// copy and stream callbacks on geometries, world sectors, frames, cameras,
// lights, materials and textures, in that order. Call after the world module
// is attached and before the engine opens. 1 / 0 when a registration fails.
RzBool RzpUserDataAttach(void);

// Number of blocks whose element array is present (0 for a null object).
RzInt32 RzpUserDataSectorBlockCount(const RzBspSector *sector);
RzInt32 RzpUserDataFrameBlockCount(const RzFrame *frame);
RzInt32 RzpUserDataMaterialBlockCount(const RzSurfaceMaterial *material);
// The block at an index of the object's block array, removed blocks included;
// null when the index is outside the array.
RzpUserDataBlock *RzpUserDataSectorGetBlock(RzBspSector *sector, RzInt32 index);
RzpUserDataBlock *RzpUserDataFrameGetBlock(RzFrame *frame, RzInt32 index);
RzpUserDataBlock *RzpUserDataMaterialGetBlock(RzSurfaceMaterial *material, RzInt32 index);
// Frees a block's elements and name; the block keeps its place in the array
// with format 0 and count 0 and is no longer streamed. Returns the material
// (an index outside the array changes nothing).
RzSurfaceMaterial *RzpUserDataMaterialRemoveBlock(RzSurfaceMaterial *material, RzInt32 index);

// Element slots. An index outside the block's elements reads as zero and is
// not stored. A string stored in a string block belongs to the block from
// then on (allocated through the engine's allocator; the list frees it).
RzpUserDataElement RzpUserDataBlockGetElement(const RzpUserDataBlock *block, RzInt32 index);
void RzpUserDataBlockSetElement(RzpUserDataBlock *block, RzInt32 index, RzpUserDataElement value);

// Gives the object's list new blocks (count, each empty with format 0): the
// list's old blocks are freed first. Null (0x80000013) when memory runs out;
// the list is then empty. For tools that build lists.
RzpUserDataList *RzpUserDataListSetBlockCount(RzpUserDataList *list, RzInt32 count);
// Fills an empty block: copies the name (null: none) and allocates count
// zeroed slots. The block, or null (0x80000013; the block stays empty).
RzpUserDataBlock *RzpUserDataBlockFill(RzpUserDataBlock *block, const RzChar *name, RzInt32 format, RzInt32 count);
// The list of an object of a kind the plug-in registered on: the object's
// registry and the list at its offset. Null before attach.
RzpUserDataList *RzpUserDataSectorList(RzBspSector *sector);
RzpUserDataList *RzpUserDataFrameList(RzFrame *frame);
RzpUserDataList *RzpUserDataMaterialList(RzSurfaceMaterial *material);
// The list at a registered offset of any object (geometries, cameras, lights
// and textures are reached this way).
RzpUserDataList *RzpUserDataListOf(void *object, RzInt32 offset);
// Offsets of the list in each kind of object, -1 before attach.
enum RzpUserDataObjectKind : RzInt32 {
    RzpUserDataGeometry = 0,
    RzpUserDataSector,
    RzpUserDataFrame,
    RzpUserDataCamera,
    RzpUserDataLight,
    RzpUserDataMaterial,
    RzpUserDataTexture,
    RzpUserDataObjectKinds
};
RzInt32 RzpUserDataOffset(RzpUserDataObjectKind kind);

// The list's plug-in callbacks.
void *RzpUserDataListInit(void *object, RzInt32 offset, RzInt32 size);
void *RzpUserDataListFree(void *object, RzInt32 offset, RzInt32 size);
void *RzpUserDataListCopy(void *dst, const void *src, RzInt32 offset, RzInt32 size);
// Stream callbacks of sub-chunk 0x11F. Reading fails (null) on a short or
// overrunning body, an unknown format, a name or string that does not end in
// its terminator, or an allocation failure (0x80000013); the blocks read so
// far stay with the object. Writing fails on a block of an unknown format.
RzByteStream *RzpUserDataListRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32 size);
RzByteStream *RzpUserDataListWrite(RzByteStream *stream, RzInt32 length, const void *object, RzInt32 offset,
                                   RzInt32 size);
RzInt32 RzpUserDataListSize(const void *object, RzInt32 offset, RzInt32 size);

#endif

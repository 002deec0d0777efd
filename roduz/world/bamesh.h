// Mesh sets: the triangles of a geometry or world sector grouped into one
// mesh per material as 16-bit vertex indices, either as triangle lists or as
// one stitched tri-strip per material; the mesh builder they are made from;
// and the mesh-set extension chunk (0x50E) that streams them with their owner.
#ifndef BAMESH_H
#define BAMESH_H

#include "rztypes.h"
#include "plcore/batkreg.h"

struct RzSurfaceMaterial;
struct RzMaterialArray;
struct RzByteStream;

// Mesh-set flags.
#define RZ_MESHSET_TRILIST 0x00u
#define RZ_MESHSET_TRISTRIP 0x01u
#define RZ_MESHSET_TRIFAN 0x02u
#define RZ_MESHSET_LINELIST 0x04u
#define RZ_MESHSET_POLYLINE 0x08u
#define RZ_MESHSET_POINTLIST 0x10u

struct RzMaterialMesh {
    RzUInt16 *indices;  // into the set's own block; null for native owners
    RzUInt32 indexCount;
    RzSurfaceMaterial *material;  // not referenced
};

// One allocation: this header, then meshCount RzMaterialMesh records, then
// all 16-bit indices.
struct RzMeshSet {
    RzUInt32 flags;
    RzUInt16 meshCount;
    RzUInt16 serial;  // the mesh module's counter when the set was made
    RzUInt32 totalIndexCount;
    RzUInt32 reserved;
};

inline RzMaterialMesh *RzMeshSetMeshes(RzMeshSet *set) { return reinterpret_cast<RzMaterialMesh *>(set + 1); }
inline const RzMaterialMesh *RzMeshSetMeshes(const RzMeshSet *set) {
    return reinterpret_cast<const RzMaterialMesh *>(set + 1);
}

// One triangle waiting to be sorted into a mesh. Its three ranks say where
// its texture, that texture's raster and its pipeline stand among the
// distinct ones the builder has seen; the meshes are ordered by them.
struct RzMeshBuilderEntry {
    RzUInt16 vertex[3];
    RzUInt16 materialIndex;
    RzSurfaceMaterial *material;
    RzUInt16 textureRank;
    RzUInt16 rasterRank;
    RzUInt16 pipelineRank;
};

struct RzMeshBuilder {
    RzInt32 capacity;
    RzInt32 count;
    RzMeshBuilderEntry *entries;
};

// A builder with room for the expected number of triangles (0: no array
// yet). Null with 0x80000013, or 0x80000001 when the mesh module is closed.
RzMeshBuilder *RzMeshBuilderNew(RzInt32 expectedTriangles);
// Adds a triangle, growing the array by one entry when full. The builder, or
// null with 0x80000013 (the builder is unchanged then).
RzMeshBuilder *RzMeshBuilderAddTriangle(RzMeshBuilder *builder, RzSurfaceMaterial *material, RzUInt16 i1,
                                        RzUInt16 i2, RzUInt16 i3, RzUInt16 materialIndex, RzUInt16 textureRank,
                                        RzUInt16 rasterRank, RzUInt16 pipelineRank);
// Frees the builder. 1.
RzBool RzMeshBuilderDelete(RzMeshBuilder *builder);

// Builds the set: tri-strips through the current strip builder when the flag
// is set, else triangle lists. An empty builder gives the shared empty set.
// On success the builder is deleted; on failure (null, 0x80000013) it is left
// for the caller to delete.
RzMeshSet *RzMeshSetFromBuilder(RzMeshBuilder *builder, RzBool triStrip);

// The strip builder: builds a set with flags 1 from a builder (the builder
// stays the caller's). Null on failure.
typedef RzMeshSet *(*RzMeshStripperFunc)(RzMeshBuilder *builder, void *data);
// The current strip builder and its data. 1.
RzBool RzMeshStripperGet(RzMeshStripperFunc *stripper, void **data);

// Frees a set; the shared empty set (told by its address, never by its
// fields) and null are left alone. 1.
RzBool RzMeshSetDelete(RzMeshSet *set);
// The shared empty set (every header field zero).
RzMeshSet *RzMeshSetEmpty(void);
// Calls the callback for each mesh in order until it returns null. Returns the set.
typedef RzMaterialMesh *(*RzMaterialMeshCallback)(RzMaterialMesh *mesh, RzMeshSet *set);
RzMeshSet *RzMeshSetEachMesh(RzMeshSet *set, RzMaterialMeshCallback callback);

// The engine primitive type of a set's flags (triangle list 3, tri-strip 4,
// fan 5, line list 1, polyline 2, point list 6), 0 for unknown flags.
RzInt32 RzMeshSetPrimitiveType(RzUInt32 flags);

// The mesh-set chunk of an owner whose material array the meshes' materials
// come from. A native owner (flag 0x1000000) streams no indices.
// Body length: 12 + 8 x meshes + 4 x indices (native: 12 + 8 x meshes).
RzUInt32 RzMeshSetChunkSize(const RzMeshSet *set, RzBool native);
// Writes the body (the sub-chunk header is the extension chunk's). The set or null.
const RzMeshSet *RzMeshSetChunkWrite(const RzMeshSet *set, RzByteStream *stream, const RzMaterialArray *materials,
                                     RzBool native);
// Reads a body of `length` bytes into a new set (serial from the counter).
// Counts that do not fit the body or do not add up, material indices outside
// the owner's array and vertex indices not below vertexCount are refused
// (0x8000001a) before anything is used. The set (the caller owns it) or null.
RzMeshSet *RzMeshSetChunkRead(RzByteStream *stream, RzUInt32 length, const RzMaterialArray *materials,
                              RzBool native, RzInt32 vertexCount);

// Registers the mesh-set chunk (0x50E, no plug-in data) as a stream handler
// of geometries and world sectors (plug-in data, then streams, on each).
// 1 / 0. Called by the world-object module's attach.
RzBool RzMeshSetStreamAttach(void);

#endif

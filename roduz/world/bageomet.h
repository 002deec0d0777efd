// Geometry: the reference-counted model data that atomics draw (prelit
// colours, texture coordinates, triangles with a material each, morph targets
// with positions and normals, a material array and the mesh set the renderer
// consumes), and the geometry chunk (type 15).
#ifndef BAGEOMET_H
#define BAGEOMET_H

#include "rztypes.h"
#include "bacamera.h"
#include "baobject.h"
#include "bamatlst.h"
#include "plcore/batkreg.h"
#include "plcore/bavector.h"

struct RzMeshSet;
struct RzArenaEntry;
struct RzByteStream;
struct RzSurfaceMaterial;

#define RZ_OBJECT_GEOMETRY 8

// Format flags, shared with worlds.
#define RZ_GEOMETRY_TRISTRIP 0x01u
#define RZ_GEOMETRY_POSITIONS 0x02u
#define RZ_GEOMETRY_TEXTURED 0x04u
#define RZ_GEOMETRY_PRELIT 0x08u
#define RZ_GEOMETRY_NORMALS 0x10u
#define RZ_GEOMETRY_LIGHT 0x20u
#define RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR 0x40u
#define RZ_GEOMETRY_TEXTURED2 0x80u
#define RZ_GEOMETRY_NATIVE 0x1000000u
#define RZ_GEOMETRY_TEXCOORD_SETS_SHIFT 16
#define RZ_GEOMETRY_TEXCOORD_SETS_MASK 0xFF0000u
#define RZ_GEOMETRY_MAX_TEXCOORD_SETS 8

// Lock flags.
#define RZ_GEOMETRY_LOCK_TRIANGLES 0x01u
#define RZ_GEOMETRY_LOCK_ALL 0xFFFu

#define RZ_TRIANGLE_NO_MATERIAL 0xFFFFu

struct RzPolyTriangle {
    RzUInt16 vertex[3];
    RzUInt16 materialIndex;  // 0xFFFF: none, else an index into the geometry's materials
};

struct RzTexCoords {
    RzReal u;
    RzReal v;
};

struct RzPolyGeometry;

struct RzMorphShape {
    RzPolyGeometry *geometry;
    RzBoundSphere sphere;
    RzV3d *positions;  // null for native geometry or no vertices
    RzV3d *normals;    // with flag 0x10
};

struct RzPolyGeometry {
    RzObjectHeader header;  // type 8
    RzUInt32 flags;
    RzUInt16 lockFlags;
    RzInt16 refCount;
    RzInt32 triangleCount;
    RzInt32 vertexCount;
    RzInt32 morphTargetCount;
    RzInt32 texCoordSetCount;
    RzMaterialArray materials;
    RzPolyTriangle *triangles;
    RzRGBA *prelit;
    RzTexCoords *texCoords[RZ_GEOMETRY_MAX_TEXCOORD_SETS];
    RzMeshSet *meshSet;
    RzArenaEntry *arenaEntry;
    RzMorphShape *morphTargets;
};

// Number of texture-coordinate sets a flags word asks for: bits 16-23, else 2
// with 0x80, 1 with 0x04, else 0.
RzInt32 RzGeometryFlagsTexCoordSets(RzUInt32 flags);

// A geometry with room for the vertices and triangles (every triangle's
// material none), one morph target, reference count 1 and no mesh set (fill
// the triangles, then close the edit). Null: a negative count without error;
// more than 0xFFFF vertices world error 6; more than 8 texture-coordinate
// sets 0x80000003; out of memory 0x80000013.
RzPolyGeometry *RzPolyGeometryNew(RzInt32 vertexCount, RzInt32 triangleCount, RzUInt32 flags);
// A geometry without vertices or triangles whose morph target 0 has centre
// (0, 0, 0) and the radius, with its empty mesh set built. Null on failure.
RzPolyGeometry *RzPolyGeometryNewEmpty(RzReal radius);
// Adds a reference. Returns the geometry.
RzPolyGeometry *RzPolyGeometryRetain(RzPolyGeometry *geometry);
// Drops a reference; the last one frees the arena entry, the mesh set, the
// plug-in data, the morph targets and the materials. Null is ignored. 1.
RzBool RzPolyGeometryRelease(RzPolyGeometry *geometry);

// Adds n morph targets (zero sphere, zeroed arrays), moving the existing
// ones. The index of the first new target, or -1 (0x80000013; n below 1
// 0x80000003).
RzInt32 RzMorphShapeAdd(RzPolyGeometry *geometry, RzInt32 n);
// The sphere around a target's positions: centre in the middle of their box,
// radius the largest distance from it times 1.001. Returns the target.
RzMorphShape *RzMorphShapeComputeSphere(RzMorphShape *target, RzBoundSphere *sphere);

// Stores a triangle's vertex indices. Returns the geometry.
RzPolyGeometry *RzPolyTriangleSetCorners(RzPolyGeometry *geometry, RzPolyTriangle *triangle, RzUInt16 i1,
                                         RzUInt16 i2, RzUInt16 i3);
// Gives a triangle a material (null: none), appending the material to the
// geometry's array when it is not there yet. The geometry, or null when
// appending failed.
RzPolyGeometry *RzPolyGeometryAssignTriangleMaterial(RzPolyGeometry *geometry, RzPolyTriangle *triangle,
                                                     RzSurfaceMaterial *material);
typedef RzSurfaceMaterial *(*RzSurfaceMaterialCallback)(RzSurfaceMaterial *material, void *data);
// Calls the callback for each material in array order until it returns null.
RzPolyGeometry *RzPolyGeometryEachMaterial(RzPolyGeometry *geometry, RzSurfaceMaterialCallback callback,
                                           void *data);

// Marks parts as being edited; bit 0x01 (triangles) drops the mesh set.
RzPolyGeometry *RzPolyGeometryOpenEdit(RzPolyGeometry *geometry, RzUInt32 lockFlags);
// Builds the mesh set when there is none: one mesh per material, tri-strips
// with flag 0x01. Triangles without a material, or with an index outside the
// material array or the vertices, are left out. The geometry or null.
RzPolyGeometry *RzPolyGeometryCloseEdit(RzPolyGeometry *geometry);

// Body length of the geometry chunk (its header not included).
RzUInt32 RzPolyGeometryChunkSize(const RzPolyGeometry *geometry);
// Writes the geometry chunk. The geometry or null.
const RzPolyGeometry *RzPolyGeometryChunkWrite(const RzPolyGeometry *geometry, RzByteStream *stream);
// Reads a geometry chunk's body (the stream is after its header). Null on
// failure, nothing left allocated: bad version 0x80000004; short, corrupt or
// inconsistent data 0x8000001a (counts that do not fit the struct, morph
// targets claiming arrays the flags do not give, indices outside the vertices
// or the materials); too many vertices world error 6; out of memory 0x80000013.
RzPolyGeometry *RzPolyGeometryChunkRead(RzByteStream *stream);
// The same for a body of known length: nothing past it is read, and a body
// longer than its chunks is skipped.
RzPolyGeometry *RzPolyGeometryChunkReadBody(RzByteStream *stream, RzUInt32 length);

// Plug-in data on geometries.
RzExtensionRegistry *RzPolyGeometryRegistry(void);
RzInt32 RzPolyGeometryAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                   RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzPolyGeometryAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                        RzExtensionStreamSize size);
// The handler run after every geometry read (null: none); its result is not
// used. Reset when the world module attaches. 1.
typedef RzPolyGeometry *(*RzPolyGeometryPostReadFunc)(RzPolyGeometry *geometry);
RzBool RzPolyGeometryAddPostReadHandler(RzPolyGeometryPostReadFunc handler);
void RzPolyGeometryResetPostReadHandler(void);

// The mesh-set chunk (0x50E) as a stream handler of geometries.
RzByteStream *RzPolyGeometryMeshSetRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                        RzInt32 size);
RzByteStream *RzPolyGeometryMeshSetWrite(RzByteStream *stream, RzInt32 length, const void *object, RzInt32 offset,
                                         RzInt32 size);
RzInt32 RzPolyGeometryMeshSetSize(const void *object, RzInt32 offset, RzInt32 size);

#endif

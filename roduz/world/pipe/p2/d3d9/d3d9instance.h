// Direct3D 9 instance records: the device-ready copy of a geometry or world
// sector (index buffer, up to two vertex streams, vertex declaration and one
// record per mesh) kept in a resource-arena entry, the instancer that builds
// it from a mesh set (long tri-strips become triangle lists), the default
// instance callbacks of atomics and sectors, and the list of geometries to
// refresh after a device reset.
//
// An instance record is an RzArenaEntry followed by an RzD3D9InstanceHeader
// and then header.meshCount RzD3D9MeshInstance records; its data size is
// sizeof(RzD3D9InstanceHeader) + meshCount x sizeof(RzD3D9MeshInstance).
// These records are shared by every pipeline that draws instanced meshes:
// the world's own, and the skin, effect, patch and lightmap plug-ins.
#ifndef D3D9INSTANCE_H
#define D3D9INSTANCE_H

#include <d3d9.h>

#include "d3d9device.h"
#include "d3d9indices.h"
#include "plcore/baresour.h"
#include "plcore/bavector.h"
#include "rztypes.h"

struct RzArenaEntry;
struct RzBspSector;
struct RzDrawableAtomic;
struct RzMeshSet;
struct RzPolyGeometry;
struct RzSurfaceMaterial;

// Object kinds passed to the instancer and the callbacks.
#define RZ_D3D9_OBJECT_ATOMIC 1u
#define RZ_D3D9_OBJECT_SECTOR 255u

// Element-mask bits of a vertex stream and usage-flag bits (d3d9usage.h).
#define RZ_D3D9_ELEMENT_POSITIONS 0x02u
#define RZ_D3D9_ELEMENT_NORMALS 0x04u
#define RZ_D3D9_ELEMENT_COLOURS 0x08u
#define RZ_D3D9_ELEMENT_TEXCOORDS(set) (0x10u << (set))

// One mesh of the mesh set, in mesh order.
struct RzD3D9MeshInstance {
    RzUInt32 indexCount;          // indices in the index buffer (0 without one)
    RzUInt32 minVertex;           // smallest vertex used; stored indices are relative to it
    RzSurfaceMaterial *material;  // the mesh's material (not referenced)
    RzUInt32 vertexAlpha;         // 1 when a prelit colour of its vertices has alpha below 255
    IDirect3DVertexShader9 *vertexShader;  // null: fixed function; set by plug-in pipelines
    RzUInt32 baseVertex;          // base vertex index of the draw call
    RzUInt32 vertexCount;         // vertices the mesh spans
    RzUInt32 startIndex;          // first index in the index buffer
    RzUInt32 primitiveCount;
    // The same triangle list without the reverse twins that follow their
    // triangle (see RzD3D9CopyWithoutTwins), stored after the meshes'
    // indices: drawn instead when a twin would only repeat what its
    // triangle drew. 0 primitives when the mesh has no twins.
    RzUInt32 twinFreeStart;
    RzUInt32 twinFreePrimitives;
};

struct RzD3D9InstanceHeader {
    RzUInt32 serial;     // serial of the mesh set it was built from
    RzUInt32 meshCount;  // mesh records that follow the header
    IDirect3DIndexBuffer9 *indexBuffer;  // 16-bit indices of all meshes, or null
    RzUInt32 primitiveType;              // D3DPRIMITIVETYPE of every mesh
    RzD3D9VertexStream streams[2];
    RzUInt32 useStreamOffsets;  // 1: bind the streams with their byte offsets
    IDirect3DVertexDeclaration9 *vertexDeclaration;  // shared declaration, or null
    RzUInt32 totalIndexCount;
    RzUInt32 totalVertexCount;  // vertices in each stream
    // What the record's destroy needs, kept so that it never has to look at
    // the owner: the object kind the record was built for (0 for records made
    // elsewhere) and the geometry the record put on the restore list (null
    // when none).
    RzUInt32 objectKind;
    RzPolyGeometry *restoreGeometry;
};

inline RzD3D9InstanceHeader *RzD3D9InstanceHeaderOf(RzArenaEntry *entry) {
    return static_cast<RzD3D9InstanceHeader *>(RzArenaEntryData(entry));
}
inline RzD3D9MeshInstance *RzD3D9InstanceMeshes(RzD3D9InstanceHeader *header) {
    return reinterpret_cast<RzD3D9MeshInstance *>(header + 1);
}
// Data size of a record with n meshes.
inline RzUInt32 RzD3D9InstanceDataSize(RzUInt32 meshCount) {
    return static_cast<RzUInt32>(sizeof(RzD3D9InstanceHeader) + sizeof(RzD3D9MeshInstance) * meshCount);
}

// Instance callback: (object, header, re-instance flag) -> 1 / 0. Re-instance
// callback: (object, arena entry, instance callback) -> 1 / 0.
typedef RzBool (*RzD3D9InstanceCallback)(void *object, RzD3D9InstanceHeader *header, RzBool reinstance);
typedef RzBool (*RzD3D9ReinstanceCallback)(void *object, RzArenaEntry *entry, RzD3D9InstanceCallback instance);

// The Direct3D primitive type of an engine primitive type (engine codes 1 to
// 6: line list, line strip, triangle list, strip and fan, points; 0 for
// none); 0 for anything else.
RzUInt32 RzD3D9PrimitiveTypeOf(RzInt32 enginePrimitive);

// Builds an instance record of `object` (kind 1 atomic, 255 sector) from the
// mesh set: in the arena owned by `owner` through `slot`, or with the
// outside-arena flag as a plain allocation (still cleared from the slot when
// freed). Indexed sets get a 16-bit index buffer; a tri-strip set whose
// indices outnumber three per triangle of the object becomes a triangle list
// of at most three per triangle. Then the instance callback (if any) fills
// the streams. The entry (stored in the slot), or null: arena full (core
// error 12), out of memory (0x80000013), a failing callback (the record is
// freed again).
RzArenaEntry *RzD3D9Instance(void *object, void *owner, RzUInt32 objectKind, RzArenaEntry **slot,
                             const RzMeshSet *meshSet, RzD3D9InstanceCallback instance, RzBool outsideArena);
// Destroy callback of every instance record: takes its geometry off the
// restore list, releases the index buffer, the declaration and the streams'
// buffers it owns, and clears the stream records.
void RzD3D9InstanceDestroy(RzArenaEntry *entry);
// Releases the vertex buffers of both streams as the destroy does and clears
// the stream records (the first step of a full instance).
void RzD3D9InstanceReleaseStreams(RzD3D9InstanceHeader *header);

// Default atomic instance callback: first instance (flag 0) chooses the
// streams, the declaration and the buffers; both fill the streams from the
// geometry (re-instance only the parts its lock flags name). 1 / 0.
RzBool RzD3D9AtomicInstanceDefault(void *atomic, RzD3D9InstanceHeader *header, RzBool reinstance);
// Default atomic re-instance callback: with one morph target the given
// instance callback with flag 1; with several, positions and normals are
// rewritten through the default instance callback. Its result.
RzBool RzD3D9AtomicReinstanceDefault(void *atomic, RzArenaEntry *entry, RzD3D9InstanceCallback instance);
// Default world-sector instance callback: one static stream. 1 / 0.
RzBool RzD3D9SectorInstanceDefault(void *sector, RzD3D9InstanceHeader *header, RzBool reinstance);

// Tangents of an instance record's vertices from the positions and a texture
// coordinate set, walking every mesh's triangles in the record's index
// buffer, written in the declaration type. Returns the type's size, or 0
// when the scratch sums or the index lock could not be had (0x80000013;
// nothing is written).
RzInt32 RzD3D9GenerateTangents(RzInt32 type, void *dst, const RzV3d *positions, const RzV2d *uv,
                               const RzD3D9InstanceHeader *header, RzInt32 stride);

// The restore list: geometries whose records use dynamic vertex buffers.
// Track adds a geometry once (nothing when its pool or entry cannot be had);
// untrack removes it when present.
void RzD3D9TrackForRestore(RzPolyGeometry *geometry);
void RzD3D9UntrackForRestore(RzPolyGeometry *geometry);
// 1 when the geometry is on the list.
RzBool RzD3D9IsTrackedForRestore(const RzPolyGeometry *geometry);
// Device-restore callback: the restore callback installed before (see
// RzD3D9SetChainedRestoreCallback), then every listed geometry's lock flags
// become 0xFFF so its next render re-instances everything.
void RzD3D9RestoreTracked(void);
// The callback RzD3D9RestoreTracked calls first (null: none).
void RzD3D9SetChainedRestoreCallback(RzD3D9RestoreCallback callback);
// Makes RzD3D9RestoreTracked the device's restore callback, chaining the one
// installed before it (installing twice chains nothing more).
void RzD3D9RestoreTrackedInstall(void);
// Frees every list entry and the pool (the atomic pipeline's destroy).
void RzD3D9RestoreListDestroy(void);

#endif

// Patch plug-in: geometries made of cubic Bezier patches. Such a geometry is
// an ordinary one holding the control points as its vertices, with 16
// control-point indices per patch in its meshes (a mesh for each material),
// plus a patch mesh: the streamed patch description, carrying control data,
// patch records and materials of its own. Drawing picks one detail
// level n for each atomic; a quad patch becomes a square grid of (n + 1)²
// vertices and a triangle patch a triangular one of (n + 1)(n + 2) / 2, sent
// as triangle strips. A skinned atomic's control points are skinned on the
// CPU beforehand.
#ifndef RZPPATCH_H
#define RZPPATCH_H

#include "rztypes.h"
#include "badevice.h"
#include "bamatlst.h"
#include "plcore/bastream.h"
#include "plcore/bavector.h"

struct RzPolyGeometry;
struct RzDrawableAtomic;
struct RzRenderPipeline;
struct RzSurfaceMaterial;
struct RzRGBA;
struct RzTexCoords;
struct RzpSkinData;

#define RZP_PATCH_PLUGIN_ID 0x123
#define RZP_PATCH_MATFX_PLUGIN_ID 0x120

// Mesh definition flags.
#define RZP_PATCH_MESH_POSITIONS 0x1u
#define RZP_PATCH_MESH_NORMALS 0x2u
#define RZP_PATCH_MESH_PRELIT 0x4u
#define RZP_PATCH_MESH_TEXSETS_SHIFT 16
#define RZP_PATCH_MESH_TEXSETS_MASK 0xFF0000u
#define RZP_PATCH_MAX_TEXSETS 8

// Words of the patch records the mesh keeps and streams unread.
#define RZP_PATCH_QUAD_WORDS 17
#define RZP_PATCH_TRI_WORDS 11
// Control-point indices one patch takes in the geometry's mesh set.
#define RZP_PATCH_INDICES 16

// Levels of detail a tessellation accepts: one patch's strip must fit a
// batch of at most 0xFFFF 16-bit indices (2 n (n + 1) <= 0xFFFF).
#define RZP_PATCH_MIN_LOD 1
#define RZP_PATCH_MAX_LOD 180

// Pipeline types.
enum RzpPatchPipelineType : RzInt32 {
    RzpPatchPipelineFromMesh = 0,
    RzpPatchPipelinePlain = 1,
    RzpPatchPipelineSkin = 2,
    RzpPatchPipelineMatFx = 3,
    RzpPatchPipelineSkinMatFx = 4,
};
#define RZP_PATCH_PIPELINE_SLOTS 4

// The plug-in's engine data.
struct RzpPatchLodRange {
    RzInt32 smallest;  // LOD at or beyond the far distance
    RzInt32 largest;   // LOD at or before the near distance
    RzReal nearDistance;
    RzReal farDistance;
    RzReal slope;      // (smallest - largest) / (far - near)
    RzReal recipRange; // 1 / (far - near)
};

typedef RzInt32 (*RzpPatchLodCallback)(RzDrawableAtomic *atomic, RzUIntPtr userData);

struct RzpPatchMeshDefinition {
    RzUInt32 flags;         // RZP_PATCH_MESH_*, bits 16-23 the texture-set count
    RzUInt32 controlPoints;
    RzUInt32 triPatches;
    RzUInt32 quadPatches;
    RzUInt32 texCoordSets;
};

// One allocation: this record, then the quad records, the triangle records,
// positions, normals, colours and texture coordinates.
struct RzpPatchMesh {
    RzV3d *positions;                            // with RZP_PATCH_MESH_POSITIONS
    RzV3d *normals;                              // with RZP_PATCH_MESH_NORMALS
    RzRGBA *prelit;                              // with RZP_PATCH_MESH_PRELIT
    RzTexCoords *texCoords[RZP_PATCH_MAX_TEXSETS];  // texCoordSets sets, contiguous
    RzpPatchMeshDefinition definition;
    RzUInt32 reserved;                           // 0xFFFF at creation
    RzInt32 refCount;
    RzMaterialArray materials;
    RzPolyGeometry *geometry;                    // the geometry the mesh was read with (no reference)
    RzUInt32 *quadRecords;                       // 17 words per quad patch
    RzUInt32 *triRecords;                        // 11 words per triangle patch
};

// Answers the material-effect type of a material (0: none). The
// material-effects plug-in installs it; without one no material has effects.
typedef RzInt32 (*RzpPatchEffectQuery)(const RzSurfaceMaterial *material);

// The patch plug-in's device side (see RzPlatformRecord in badevice.h): open
// gets flags 0 and the RZP_PATCH_PIPELINE_SLOTS slots (slot type - 1 holds
// the pipeline of type 1..4) and makes the pipelines it has (1 on success);
// close deletes them. No per-object operations.
struct RzpPatchPlatformOps {
    static constexpr RzInt32 kPluginId = RZP_PATCH_PLUGIN_ID;
    static constexpr RzUInt32 kVersion = 1;
};
typedef RzPlatformRecord<RzpPatchPlatformOps> RzpPatchPlatform;

// ---------------------------------------------------------------------------
// Plug-in

// Registers the engine data and, once the world module is attached, the
// atomic and geometry data with their stream, post-read and rights handlers.
// Before the engine opens. 1, or 0 when a registration was refused. The
// engine open makes the pipelines through the engine instance's platform
// record (RzEngineAttachPlatform); with none every pipeline stays null.
RzBool RzpPatchAttach(void);
// The effect query (null: none). Kept across runs.
void RzpPatchSetEffectQuery(RzpPatchEffectQuery query);
// Pipeline of a type 1..4 (null for another type, one not built, or while closed).
RzRenderPipeline *RzpPatchPipeline(RzInt32 type);

// The range the LOD follows depth with; each engine open puts back its
// defaults (4, 12, 4.0, 200.0). Null while the engine is not open.
RzpPatchLodRange *RzpPatchGetLodRange(void);
// Sets the range. A far distance not beyond the near one makes every depth
// beyond the near distance take the smallest LOD. 1 (0 while closed).
RzBool RzpPatchSetLodRange(RzInt32 smallest, RzInt32 largest, RzReal nearDistance, RzReal farDistance);
// The LOD of a depth under the current range.
RzInt32 RzpPatchLodOfDepth(const RzpPatchLodRange *range, RzReal depth);
// The default LOD callback: the depth of the atomic frame's world position in
// the current camera's view space. The largest LOD without a camera or frame.
RzInt32 RzpPatchAtomicLodByDepth(RzDrawableAtomic *atomic, RzUIntPtr userData);

// ---------------------------------------------------------------------------
// Atomics and geometries (available once the world module is attached)

// The atomic's LOD callback (null: RzpPatchAtomicLodByDepth) and its word.
RzDrawableAtomic *RzpPatchAtomicSetLodCallback(RzDrawableAtomic *atomic, RzpPatchLodCallback callback,
                                               RzUIntPtr userData);
// The LOD the atomic's callback answers, held to RZP_PATCH_MIN_LOD..MAX_LOD.
RzInt32 RzpPatchAtomicLod(RzDrawableAtomic *atomic);
// Chooses the atomic's patch pipeline (type 0: from its mesh; 1..4 as named;
// another value: plain). Types with material effects fall back to their
// plain form while no such pipeline exists. Returns the atomic.
RzDrawableAtomic *RzpPatchAtomicChoosePipeline(RzDrawableAtomic *atomic, RzInt32 type);
// The pipeline type type 0 resolves to for a mesh.
RzInt32 RzpPatchMeshPipelineType(const RzpPatchMesh *mesh);
// The atomic's mesh (no reference added), or null.
RzpPatchMesh *RzpPatchAtomicGetMesh(const RzDrawableAtomic *atomic);
// The geometry's mesh (no reference added), or null.
RzpPatchMesh *RzpPatchGeometryGetMesh(const RzPolyGeometry *geometry);
// Gives the geometry a mesh (one reference taken; null: none); the mesh
// links back to the geometry. A previous mesh is dropped. Returns geometry.
RzPolyGeometry *RzpPatchGeometrySetMesh(RzPolyGeometry *geometry, RzpPatchMesh *mesh);
// The skin the geometry data holds (set after a read), or null.
RzpSkinData *RzpPatchGeometryGetSkin(const RzPolyGeometry *geometry);

// ---------------------------------------------------------------------------
// Meshes

// A zero-filled mesh for the definition: reference count 1, empty materials.
// Null: 0x80000013 when memory ran out or the size passes 0x7FFFFFFF bytes;
// 0x80000003 for more than 8 texture-coordinate sets.
RzpPatchMesh *RzpPatchMeshNew(const RzpPatchMeshDefinition *definition);
// One more reference. Returns mesh.
RzpPatchMesh *RzpPatchMeshHold(RzpPatchMesh *mesh);
// One reference less; the last frees the materials and the mesh. Null is
// accepted. 1.
RzBool RzpPatchMeshDrop(RzpPatchMesh *mesh);
// Bytes of a mesh's allocation for a definition, or 0 when it does not fit.
RzUInt32 RzpPatchMeshAllocationSize(const RzpPatchMeshDefinition *definition);
// The skin of the mesh's geometry, or null.
RzpSkinData *RzpPatchMeshSkin(const RzpPatchMesh *mesh);
RzInt32 RzpPatchMeshMaterialCount(const RzpPatchMesh *mesh);
RzSurfaceMaterial *RzpPatchMeshMaterial(const RzpPatchMesh *mesh, RzInt32 i);
// The first material with a material effect, or null.
RzSurfaceMaterial *RzpPatchMeshHasEffects(const RzpPatchMesh *mesh);

// Streams: the body of a geometry's patch sub-chunk. ChunkRead reads an
// unknown length; ChunkReadBody reads a body of `length` bytes and consumes
// exactly that. Null on failure with nothing left allocated: 0x8000001a for a
// short read, counts that do not fit the body (checked before anything is
// allocated), more than 8 texture sets or no material list chunk;
// 0x80000004 for a material list of another version; 0x80000013 when
// memory ran out.
RzpPatchMesh *RzpPatchMeshChunkRead(RzByteStream *stream);
RzpPatchMesh *RzpPatchMeshChunkReadBody(RzByteStream *stream, RzUInt32 length);
// Writes the body: the stream or null.
RzByteStream *RzpPatchMeshChunkWrite(const RzpPatchMesh *mesh, RzByteStream *stream);
// Bytes of the body.
RzInt32 RzpPatchMeshChunkSize(const RzpPatchMesh *mesh);

#endif

// What only the patch plug-in's own files share: its globals, the atomic
// data record and the registration pieces.
#ifndef PATCHPRIV_H
#define PATCHPRIV_H

#include "rzppatch.h"

// Memory hints: meshes (as the geometry's own kind of data) and scratch.
#define RZP_PATCH_MESH_HINT 0x30028u
#define RZP_PATCH_SCRATCH_HINT 0x10123u

struct RzpPatchAtomicData {
    RzpPatchLodCallback lodCallback;
    RzUIntPtr lodUserData;
    RzpPatchMesh *mesh;  // one reference held
};

struct RzpPatchGeometryData {
    RzpPatchMesh *mesh;  // one reference held
    RzpSkinData *skin;   // the geometry's skin after a read, or null
};

struct RzpPatchGlobals {
    RzInt32 openCount;
    RzInt32 engineOffset;  // of the LOD range in the engine's data
    RzRenderPipeline *pipelines[RZP_PATCH_PIPELINE_SLOTS];  // made by the platform record
    RzpPatchEffectQuery effectQuery;
};

extern RzpPatchGlobals RzpPatchState;

RzBool RzpPatchAttachAtomic(void);
RzBool RzpPatchAttachGeometry(void);
RzpPatchAtomicData *RzpPatchAtomicDataOf(const RzDrawableAtomic *atomic);
RzpPatchGeometryData *RzpPatchGeometryDataOf(const RzPolyGeometry *geometry);
// The mesh's link to its geometry goes (the geometry is being destroyed).
void RzpPatchMeshForgetGeometry(RzpPatchMesh *mesh, const RzPolyGeometry *geometry);
// Reads a body through a bound (RZ_CHUNK_UNBOUNDED for an unknown length).
RzpPatchMesh *RzpPatchMeshReadBounded(RzByteStream *stream, RzUInt32 length);

#endif

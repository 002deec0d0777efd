// The patch mesh stream: the body of a geometry's patch sub-chunk
// (definition, control data, patch records, material list chunk).
#include "bacamera.h"
#include "bachkbnd.h"
#include "bageomet.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "rzwldids.h"
#include "patchpriv.h"

// Sizes, writes and reads the body of a patch mesh as five definition words, the control data
// arrays, the quad and triangle records and a material list chunk. RzpPatchMeshChunkWrite and
// RzpPatchMeshReadBounded must keep the same order, and DataBytes must count the same arrays,
// since it gives both the reported size and the check made before allocation. Both public readers
// end in RzpPatchMeshReadBounded, which takes the data through a chunk bound and drops a partly
// filled mesh on failure.
static RzUInt64 PerPointWords(const RzpPatchMeshDefinition *d) {
    return ((d->flags & RZP_PATCH_MESH_POSITIONS) ? 3u : 0u) + ((d->flags & RZP_PATCH_MESH_NORMALS) ? 3u : 0u) +
           ((d->flags & RZP_PATCH_MESH_PRELIT) ? 1u : 0u) + 2u * static_cast<RzUInt64>(d->texCoordSets);
}

// Bytes of the control data and patch records.
static RzUInt64 DataBytes(const RzpPatchMeshDefinition *d) {
    // The products are formed in 64 bits because the counts may come straight from a stream. One
    // quad patch on 16 points with positions and normals gives (6 * 16 + 17) * 4 = 452 bytes.
    return (PerPointWords(d) * d->controlPoints + RZP_PATCH_QUAD_WORDS * static_cast<RzUInt64>(d->quadPatches) +
            RZP_PATCH_TRI_WORDS * static_cast<RzUInt64>(d->triPatches)) *
           4u;
}

RzInt32 RzpPatchMeshChunkSize(const RzpPatchMesh *mesh) {
    if (!mesh) return 0;
    // The 20 bytes are the five definition words, and the header size is that of the nested
    // material list chunk.
    return static_cast<RzInt32>(RzMaterialArrayChunkSize(&mesh->materials) + DataBytes(&mesh->definition) + 20u +
                                RZ_CHUNK_HEADER_SIZE);
}

RzByteStream *RzpPatchMeshChunkWrite(const RzpPatchMesh *mesh, RzByteStream *stream) {
    if (!mesh || !stream) return RzErrorNull<RzByteStream>(RZ_ERR_NULL_ARGUMENT);
    const RzpPatchMeshDefinition &d = mesh->definition;
    const RzUInt32 p = d.controlPoints;
    const RzUInt32 words[5] = {d.flags, d.controlPoints, d.triPatches, d.quadPatches, d.texCoordSets};
    for (RzUInt32 w : words)
        if (!RzByteStreamWriteUInt32(stream, w)) return nullptr;
    // Arrays are written by pointer while DataBytes counts them by flag, so each pointer must be
    // set exactly when its flag is, or the size and the body disagree.
    if (mesh->positions && !RzByteStreamWriteReals(stream, &mesh->positions[0].x, 3 * p)) return nullptr;
    if (mesh->normals && !RzByteStreamWriteReals(stream, &mesh->normals[0].x, 3 * p)) return nullptr;
    // Colours go out as raw bytes, four to a point, unlike the reals and words around them.
    if (mesh->prelit && p && !RzByteStreamWrite(stream, mesh->prelit, 4 * p)) return nullptr;
    for (RzUInt32 s = 0; s < d.texCoordSets; ++s)
        if (!RzByteStreamWriteReals(stream, &mesh->texCoords[s][0].u, 2 * p)) return nullptr;
    const RzUInt32 quadWords = RZP_PATCH_QUAD_WORDS * d.quadPatches;
    const RzUInt32 triWords = RZP_PATCH_TRI_WORDS * d.triPatches;
    // The cast only suits the writer's signed type; the record words are passed on without being
    // interpreted.
    if (quadWords && !RzByteStreamWriteInt32s(stream, reinterpret_cast<const RzInt32 *>(mesh->quadRecords), quadWords))
        return nullptr;
    if (triWords && !RzByteStreamWriteInt32s(stream, reinterpret_cast<const RzInt32 *>(mesh->triRecords), triWords))
        return nullptr;
    // A failure here or earlier returns null but leaves the parts already written in the stream.
    return RzMaterialArrayChunkWrite(&mesh->materials, stream) ? stream : nullptr;
}

// Asks the bound for the bytes first and touches the stream only when they are granted. A count of
// zero succeeds without using either.
static RzBool ReadReals(RzChunkBound *body, RzReal *out, RzUInt32 count) {
    if (count == 0) return RZ_TRUE;
    return RzChunkBoundTake(body, 4 * count) && RzByteStreamReadReals(body->stream, out, count) ? RZ_TRUE : RZ_FALSE;
}

static RzBool ReadWords(RzChunkBound *body, RzUInt32 *out, RzUInt32 count) {
    if (count == 0) return RZ_TRUE;
    return RzChunkBoundTake(body, 4 * count) &&
                   RzByteStreamReadInt32s(body->stream, reinterpret_cast<RzInt32 *>(out), count)
               ? RZ_TRUE
               : RZ_FALSE;
}

// The mesh still has only its creation reference, so dropping it frees the arrays and any
// materials with it.
static RzpPatchMesh *Fail(RzpPatchMesh *mesh) {
    RzpPatchMeshDrop(mesh);
    return nullptr;
}

RzpPatchMesh *RzpPatchMeshReadBounded(RzByteStream *stream, RzUInt32 length) {
    if (!stream) return RzErrorNull<RzpPatchMesh>(RZ_ERR_NULL_ARGUMENT);
    RzChunkBound body = RzChunkBoundMake(stream, length);
    RzUInt8 head[20];
    if (!RzChunkBoundRead(&body, head, sizeof head)) return nullptr;
    RzpPatchMeshDefinition d;
    d.flags = RzLoadLE32(head);
    d.controlPoints = RzLoadLE32(head + 4);
    d.triPatches = RzLoadLE32(head + 8);
    d.quadPatches = RzLoadLE32(head + 12);
    d.texCoordSets = RzLoadLE32(head + 16);
    // This must precede DataBytes: with at most 8 sets a point takes at most 23 words, which keeps
    // the 64-bit sum from wrapping. It also keeps the loop below within the texCoords array.
    if (d.texCoordSets > RZP_PATCH_MAX_TEXSETS) return RzErrorNull<RzpPatchMesh>(RZ_ERR_STREAM_READ);
    // Counts must leave room for the data and the material list's header
    // before anything is allocated for them.
    if (DataBytes(&d) + RZ_CHUNK_HEADER_SIZE > RzChunkBoundAvailable(&body))
        return RzErrorNull<RzpPatchMesh>(RZ_ERR_STREAM_READ);
    RzpPatchMesh *mesh = RzpPatchMeshNew(&d);
    if (!mesh) return nullptr;
    const RzUInt32 p = d.controlPoints;
    // RzpPatchMeshNew sets the array pointers from the definition, so they tell which arrays the
    // body holds.
    if (mesh->positions && !ReadReals(&body, &mesh->positions[0].x, 3 * p)) return Fail(mesh);
    if (mesh->normals && !ReadReals(&body, &mesh->normals[0].x, 3 * p)) return Fail(mesh);
    if (mesh->prelit && p && !RzChunkBoundRead(&body, mesh->prelit, 4 * p)) return Fail(mesh);
    for (RzUInt32 s = 0; s < d.texCoordSets; ++s)
        if (!ReadReals(&body, &mesh->texCoords[s][0].u, 2 * p)) return Fail(mesh);
    if (!ReadWords(&body, mesh->quadRecords, RZP_PATCH_QUAD_WORDS * d.quadPatches) ||
        !ReadWords(&body, mesh->triRecords, RZP_PATCH_TRI_WORDS * d.triPatches))
        return Fail(mesh);
    RzUInt32 listLength = 0;
    // The steps depend on their order: the seek finds the list and its length, the read fills the
    // materials, and the skip passes over whatever else the body holds.
    if (!RzChunkBoundSeek(&body, rzID_SURFACELIST, &listLength, nullptr) ||
        !RzMaterialArrayChunkReadBody(stream, listLength, &mesh->materials) || !RzChunkBoundSkipRest(&body))
        return Fail(mesh);
    // The caller receives the creation reference. The link to a geometry is not set here.
    return mesh;
}

RzpPatchMesh *RzpPatchMeshChunkRead(RzByteStream *stream) { return RzpPatchMeshReadBounded(stream, RZ_CHUNK_UNBOUNDED); }

RzpPatchMesh *RzpPatchMeshChunkReadBody(RzByteStream *stream, RzUInt32 length) {
    return RzpPatchMeshReadBounded(stream, length);
}

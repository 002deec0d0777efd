// The patch plug-in's geometry data: the patch mesh (one reference held) and
// the geometry's skin, streamed as the geometry's patch sub-chunk.
//
// The mesh's link back to its geometry holds no reference: a counted link
// would make geometry and mesh keep each other alive whenever no atomic took
// the mesh over. The geometry clears the link when it goes.
#include "bageomet.h"
#include "rzpskin.h"
#include "patchpriv.h"

static RzInt32 geometryOffset = -1;

RzpPatchGeometryData *RzpPatchGeometryDataOf(const RzPolyGeometry *geometry) {
    if (!geometry || geometryOffset < 0) return nullptr;
    return RZ_EXT_DATA(const_cast<RzPolyGeometry *>(geometry), geometryOffset, RzpPatchGeometryData);
}

static void *GeometryInit(void *object, RzInt32 offset, RzInt32) {
    RzpPatchGeometryData *data = RZ_EXT_DATA(object, offset, RzpPatchGeometryData);
    data->mesh = nullptr;
    data->skin = nullptr;
    return object;
}

static void *GeometryDestroy(void *object, RzInt32 offset, RzInt32) {
    RzpPatchGeometryData *data = RZ_EXT_DATA(object, offset, RzpPatchGeometryData);
    RzpPatchMeshForgetGeometry(data->mesh, static_cast<RzPolyGeometry *>(object));
    RzpPatchMeshDrop(data->mesh);
    data->mesh = nullptr;
    data->skin = nullptr;
    return object;
}

static void *GeometryCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzPolyGeometry *>(dst);
    const RzpPatchGeometryData *from = RZ_EXT_DATA(const_cast<void *>(src), offset, RzpPatchGeometryData);
    RzpPatchGeometrySetMesh(geometry, from->mesh);
    RZ_EXT_DATA(dst, offset, RzpPatchGeometryData)->skin = RzpSkinOfGeometry(geometry);
    return dst;
}

static RzByteStream *GeometryChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzPolyGeometry *>(object);
    // A patch sub-chunk that cannot be read fails the geometry: a geometry
    // whose indices were meant for patches draws nothing sensible without it.
    RzpPatchMesh *mesh = RzpPatchMeshChunkReadBody(stream, static_cast<RzUInt32>(length));
    if (!mesh) return nullptr;
    RzpPatchGeometrySetMesh(geometry, mesh);
    RzpPatchMeshDrop(mesh);  // the geometry holds it now
    return stream;
}

static RzByteStream *GeometryChunkWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    const RzpPatchGeometryData *data = RzpPatchGeometryDataOf(static_cast<const RzPolyGeometry *>(object));
    if (!data->mesh) return stream;
    return RzpPatchMeshChunkWrite(data->mesh, stream);
}

static RzInt32 GeometryChunkSize(const void *object, RzInt32, RzInt32) {
    const RzpPatchGeometryData *data = RzpPatchGeometryDataOf(static_cast<const RzPolyGeometry *>(object));
    return data->mesh ? RzpPatchMeshChunkSize(data->mesh) : 0;
}

static RzBool GeometryPostRead(void *object, RzInt32 offset, RzInt32) {
    RZ_EXT_DATA(object, offset, RzpPatchGeometryData)->skin = RzpSkinOfGeometry(static_cast<RzPolyGeometry *>(object));
    return RZ_TRUE;
}

RzBool RzpPatchAttachGeometry(void) {
    geometryOffset = RzPolyGeometryAddExtension(static_cast<RzInt32>(sizeof(RzpPatchGeometryData)),
                                                RZP_PATCH_PLUGIN_ID, GeometryInit, GeometryDestroy, GeometryCopy);
    if (geometryOffset < 0) return RZ_FALSE;
    if (RzPolyGeometryAddStreamHandlers(RZP_PATCH_PLUGIN_ID, GeometryChunkRead, GeometryChunkWrite,
                                        GeometryChunkSize) < 0)
        return RZ_FALSE;
    return RzExtensionRegistrySetAlwaysHandler(RzPolyGeometryRegistry(), RZP_PATCH_PLUGIN_ID, GeometryPostRead) >= 0;
}

RzpPatchMesh *RzpPatchGeometryGetMesh(const RzPolyGeometry *geometry) {
    const RzpPatchGeometryData *data = RzpPatchGeometryDataOf(geometry);
    return data ? data->mesh : nullptr;
}

RzPolyGeometry *RzpPatchGeometrySetMesh(RzPolyGeometry *geometry, RzpPatchMesh *mesh) {
    RzpPatchGeometryData *data = RzpPatchGeometryDataOf(geometry);
    if (!data || data->mesh == mesh) return geometry;
    RzpPatchMeshHold(mesh);
    RzpPatchMeshForgetGeometry(data->mesh, geometry);
    RzpPatchMeshDrop(data->mesh);
    data->mesh = mesh;
    if (mesh) mesh->geometry = geometry;
    return geometry;
}

RzpSkinData *RzpPatchGeometryGetSkin(const RzPolyGeometry *geometry) {
    const RzpPatchGeometryData *data = RzpPatchGeometryDataOf(geometry);
    return data ? data->skin : nullptr;
}

// The skin's geometry data: one skin pointer on every geometry, owned by the
// geometry, streamed as the geometry's skin sub-chunk.
#include "bageomet.h"
#include "skinpriv.h"

// Ties a geometry to at most one skin through a pointer slot at geometryOffset in the geometry's
// extension data. Attaching fixes that offset; while it is negative, RzpSkinOfGeometry returns
// null and RzpSkinGeometrySetSkin changes nothing. A stream read builds a skin and hands it to the
// setter, writing and sizing read the slot back, and destruction frees what it holds.
static RzInt32 geometryOffset = -1;

static RzpSkinData **SkinSlot(const void *geometry) {
    return RZ_EXT_DATA(const_cast<void *>(geometry), geometryOffset, RzpSkinData *);
}

static void *GeometryConstruct(void *object, RzInt32, RzInt32) {
    *SkinSlot(object) = nullptr;
    return object;
}

static void *GeometryDestruct(void *object, RzInt32, RzInt32) {
    RzpSkinData **slot = SkinSlot(object);
    RzpSkinDestroy(*slot);
    *slot = nullptr;
    return object;
}

// The source's pointer is deliberately left out: with the same pointer in two slots, both
// destructors would destroy one skin.
static void *GeometryCopy(void *dst, const void *, RzInt32, RzInt32) { return dst; }

static RzBool IsNative(const RzPolyGeometry *geometry) {
    return (geometry->flags & RZ_GEOMETRY_NATIVE) ? RZ_TRUE : RZ_FALSE;
}

static RzByteStream *GeometryRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzPolyGeometry *>(object);
    // The geometry's vertex count and flags must be final by now, since they tell the reader how
    // to take the data. The slot is touched only after a successful read, so a failure leaves the
    // earlier skin in place.
    RzpSkinData *skin = RzpSkinStreamRead(stream, length, geometry->vertexCount, IsNative(geometry));
    if (!skin) return nullptr;
    // Only an earlier skin sub-chunk of this same read can be there: nobody
    // else holds it, so it goes rather than leaking.
    RzpSkinDestroy(*SkinSlot(geometry));
    *SkinSlot(geometry) = nullptr;
    RzpSkinGeometrySetSkin(geometry, skin);
    return stream;
}

static RzByteStream *GeometryWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    const RzPolyGeometry *geometry = static_cast<const RzPolyGeometry *>(object);
    const RzpSkinData *skin = *SkinSlot(geometry);
    if (!skin || IsNative(geometry)) return stream;
    return RzpSkinStreamWrite(stream, skin, geometry->vertexCount);
}

static RzInt32 GeometrySize(const void *object, RzInt32, RzInt32) {
    const RzPolyGeometry *geometry = static_cast<const RzPolyGeometry *>(object);
    return RzpSkinStreamSize(*SkinSlot(geometry), geometry->vertexCount, IsNative(geometry));
}

RzBool RzpSkinAttachGeometry(void) {
    geometryOffset = RzPolyGeometryAddExtension(sizeof(RzpSkinData *), RZP_SKIN_PLUGIN_ID, GeometryConstruct,
                                                GeometryDestruct, GeometryCopy);
    if (geometryOffset < 0) return RZ_FALSE;
    return RzPolyGeometryAddStreamHandlers(RZP_SKIN_PLUGIN_ID, GeometryRead, GeometryWrite, GeometrySize) >= 0;
}

RzpSkinData *RzpSkinOfGeometry(const RzPolyGeometry *geometry) {
    return geometry && geometryOffset >= 0 ? *SkinSlot(geometry) : nullptr;
}

// Stores the pointer without destroying the one it replaces, so a caller that swaps skins must
// deal with the old one first, as GeometryRead does. A null skin empties the slot.
RzPolyGeometry *RzpSkinGeometrySetSkin(RzPolyGeometry *geometry, RzpSkinData *skin) {
    if (!geometry || geometryOffset < 0) return geometry;
    *SkinSlot(geometry) = skin;
    if (skin) RzpSkinSortVertexData(skin);
    return geometry;
}

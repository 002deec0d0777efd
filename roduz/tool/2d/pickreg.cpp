// 2D pick regions: a path that a point is tested against in the region's
// own space.
#include "gstate.h"
#include "object.h"
#include "path.h"
#include "plcore/babinary.h"
#include "plcore/bavector.h"

Rzt2dObject *Rzt2dPickRegionReadBody(Rzt2dObject *region, RzByteStream *stream) {
    if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_PATH, nullptr, nullptr)) return nullptr;
    region->data.pick.path = Rzt2dPathStreamRead(stream);
    if (!region->data.pick.path) return nullptr;
    // Points are tested in the path's space: the transform is undone.
    RzAffineMatrixInverse(&region->data.pick.inverse, &region->transform);
    return region;
}

RzBool Rzt2dPickRegionIsPointIn(const Rzt2dObject *region, RzReal x, RzReal y) {
    if (!(region->flags & RZT2D_OBJECT_VISIBLE) || !region->data.pick.path) return RZ_FALSE;
    const RzV3d point = {x, y, 0.0f};
    RzV3d local;
    RzV3dApplyToPoint(&local, &point, &region->data.pick.inverse);
    return Rzt2dPathInside(local.x, local.y, region->data.pick.path);
}

// The usage plug-in: a u32 of usage flags on geometries and world sectors.
#include "d3d9usage.h"

#include "badevice.h"
#include "bageomet.h"
#include "basector.h"
#include "d3d9instance.h"
#include "rzwldids.h"

namespace {

RzInt32 gOpenCount = 0;

void *ModuleOpen(void *object, RzInt32, RzInt32) {
    gOpenCount++;
    return object;
}

void *ModuleClose(void *object, RzInt32, RzInt32) {
    gOpenCount--;
    return object;
}

void *FlagsConstruct(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, RzD3D9UsageFlags) = 0;
    return object;
}

void *FlagsDestruct(void *object, RzInt32, RzInt32) { return object; }

// A geometry going away leaves the restore list whatever record put it there,
// so a device restore never writes into a freed geometry.
void *GeometryFlagsDestruct(void *object, RzInt32, RzInt32) {
    RzD3D9UntrackForRestore(static_cast<RzPolyGeometry *>(object));
    return object;
}

void *FlagsCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(dst, offset, RzD3D9UsageFlags) =
        *RZ_EXT_DATA(const_cast<void *>(src), offset, RzD3D9UsageFlags);
    return dst;
}

}  // namespace

RzBool RzD3D9UsageAttach(void) {
    return RzEngineAddExtension(0, RZ_ID_USAGE_FLAGS, ModuleOpen, ModuleClose) >= 0 &&
           RzPolyGeometryAddExtension(sizeof(RzD3D9UsageFlags), RZ_ID_USAGE_FLAGS, FlagsConstruct,
                                      GeometryFlagsDestruct, FlagsCopy) >= 0 &&
           RzBspSectorAddExtension(sizeof(RzD3D9UsageFlags), RZ_ID_USAGE_FLAGS, FlagsConstruct, FlagsDestruct,
                                   FlagsCopy) >= 0;
}

// The flags of an object of a class, or null when the plug-in is not
// registered on the class (looked up each time, so an engine booted without
// the plug-in never sees an offset of an earlier one).
static RzD3D9UsageFlags *Flags(RzExtensionRegistry *registry, const void *object) {
    const RzInt32 offset = RzExtensionRegistryOffset(registry, RZ_ID_USAGE_FLAGS);
    return offset < 0 ? nullptr : RZ_EXT_DATA(const_cast<void *>(object), offset, RzD3D9UsageFlags);
}

RzPolyGeometry *RzD3D9PolyGeometrySetUsage(RzPolyGeometry *geometry, RzD3D9UsageFlags flags) {
    if (RzD3D9UsageFlags *data = Flags(RzPolyGeometryRegistry(), geometry)) {
        *data = flags;
    }
    return geometry;
}

RzD3D9UsageFlags RzD3D9PolyGeometryUsage(const RzPolyGeometry *geometry) {
    const RzD3D9UsageFlags *data = Flags(RzPolyGeometryRegistry(), geometry);
    return data != nullptr ? *data : 0;
}

RzBspSector *RzD3D9BspSectorSetUsage(RzBspSector *sector, RzD3D9UsageFlags flags) {
    if (RzD3D9UsageFlags *data = Flags(RzBspSectorRegistry(), sector)) {
        *data = flags;
    }
    return sector;
}

RzD3D9UsageFlags RzD3D9BspSectorUsage(const RzBspSector *sector) {
    const RzD3D9UsageFlags *data = Flags(RzBspSectorRegistry(), sector);
    return data != nullptr ? *data : 0;
}

RzInt32 RzD3D9UsageOpenCount(void) { return gOpenCount; }

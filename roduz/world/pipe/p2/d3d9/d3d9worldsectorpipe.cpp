// The world-sector node: keeps the sector's instance record current, then
// lights and draws it in world space.
#include <d3d9.h>

#include "badevice.h"
#include "bamesh.h"
#include "basector.h"
#include "baworld.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"
#include "plcore/baerr.h"
#include "plcore/baresour.h"

// Brings sector->arenaEntry up to date before anything draws. RZ_TRUE also covers having nothing
// to draw; RZ_FALSE means no current world or a failed instancing.
RzBool RzD3D9SectorAllInOneBody(RzRenderNode *node, const RzRenderCallParams *params) {
    RzBspSector *sector = static_cast<RzBspSector *>(params->object);
    RzD3D9NodeCallbacks *callbacks = RzD3D9NodeCallbacksOf(node);
    // A sector without a mesh set (still being built) has nothing to draw.
    if (sector->vertexCount == 0 || !sector->meshSet || sector->meshSet->meshCount == 0) return RZ_TRUE;
    RzBspWorld *world = RzEngineInstance->curWorld;
    if (!world) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    const RzUInt32 flags = world->flags;
    RzArenaEntry *entry = sector->arenaEntry;
    // Native geometry is not instanced here: it draws from the entry it already has.
    if (flags & RZ_GEOMETRY_NATIVE) {
        if (!entry) return RZ_TRUE;
    } else if (entry && RzD3D9InstanceHeaderOf(entry)->serial == sector->meshSet->serial) {
        // An entry made outside the arena has no next link and so is not marked as used.
        if (entry->link.next) RzArenaEntryUse(entry);
    } else {
        // The mesh set's serial changed, so the old record goes before a new one takes its slot.
        if (entry) RzArenaEntryFree(entry);
        entry = RzD3D9Instance(sector, sector, RZ_D3D9_OBJECT_SECTOR, &sector->arenaEntry, sector->meshSet,
                               callbacks->instance, (flags & RZ_WORLD_INSTANCING) ? RZ_TRUE : RZ_FALSE);
        if (!entry) return RZ_FALSE;
    }
    // While the world is being instanced only the record is wanted.
    if (flags & RZ_WORLD_INSTANCING) return RZ_TRUE;

    if (callbacks->lighting) callbacks->lighting(sector);
    RzD3D9ApplyWorldMatrix(nullptr);
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS, 0);
    if (callbacks->render) callbacks->render(entry, sector, RZ_D3D9_OBJECT_SECTOR, flags);
    return RZ_TRUE;
}

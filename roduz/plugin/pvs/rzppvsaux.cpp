// The PVS plug-in's queries and culling: the view-sector choice, the
// visibility test, the world's sector render callback and the pipeline node.
#include "pvspriv.h"

#include "badevice.h"
#include "basector.h"
#include "pipe/p2/p2core.h"

namespace {

// Chooses the sector a camera stands in and uses that sector's bit set to decide which sectors are
// drawn. A selection walks the world and stores its result in the shared module state; the render
// callback and the pipeline node read it, and both let a sector through when the view belongs to
// another world. Hooking swaps the world's sector renderer for the culling one and keeps the old
// one to draw with. Drawing does not choose a view, so a selection has to come before it.
const RzRenderClusterDef kPvsCluster = {"PVSData.csl", 0, 0, 0};
const RzRenderClusterRef kNodeClusters[] = {{&kPvsCluster, 0, 0}};
const RzUInt32 kNodeRequirements[] = {RZ_RENDER_REQ_NONE};
const RzUInt32 kOutputValidity[] = {RZ_RENDER_VALID_UNCHANGED};
const RzRenderOutputSpec kNodeOutputs[] = {{"Output", kOutputValidity, RZ_RENDER_VALID_UNCHANGED}};

RzRenderNodeDef nodeDef = {"PVSWorldSector.csl", RzpPvsSectorNodeBody, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 1, kNodeClusters, kNodeRequirements, 1, kNodeOutputs, 0, 0, 0, 0};

struct Selection {
    const RzV3d *point;
    RzBspSector *chosen;
};

bool BoxHolds(const RzBoundBox &box, const RzV3d &p) {
    // Both ends count, so a point at x = 10 lies in [0, 10] and in [10, 20], and the walk order
    // decides between them.
    return p.x >= box.minimum.x && p.x <= box.maximum.x && p.y >= box.minimum.y && p.y <= box.maximum.y &&
           p.z >= box.minimum.z && p.z <= box.maximum.z;
}

RzBspSector *VisitForSelection(RzBspSector *sector, void *data) {
    Selection *s = static_cast<Selection *>(data);
    RzpPvsSectorData *pvs = RzpPvsSectorGetData(sector);
    pvs->viewCleared = 0;
    // The first sector visited is the fallback for a point outside every box; after that, a later
    // match replaces an earlier one.
    if (!s->chosen || BoxHolds(pvs->box, *s->point)) s->chosen = sector;
    return sector;
}

// The world a sector callback works for: the world being drawn, else the
// current PVS world.
RzBspWorld *WorldInUse(void) {
    RzBspWorld *drawn = RzEngineInstance ? RzEngineInstance->curWorld : nullptr;
    return drawn ? drawn : RzpPvsModule.currentWorld;
}

// Visibility of a sector of `world` from the view sector; a view sector of
// another world says nothing about it.
bool VisibleIn(const RzBspWorld *world, const RzBspSector *sector) {
    // Bit numbers have meaning only within one world: a clear bit 1 in the view's set must not
    // hide sector 1 of another.
    if (RzpPvsModule.viewWorld != world) return true;
    return RzpPvsSectorIsVisible(sector) != 0;
}

}  // namespace

void RzpPvsForgetWorld(const RzBspWorld *world) {
    if (RzpPvsModule.currentWorld == world) RzpPvsModule.currentWorld = nullptr;
    if (RzpPvsModule.viewWorld == world) {
        RzpPvsModule.viewWorld = nullptr;
        RzpPvsModule.viewSector = nullptr;
        RzpPvsModule.viewData = nullptr;
        RzpPvsModule.viewIndex = -1;
    }
}

void RzpPvsForgetSector(const RzBspSector *sector) {
    // viewWorld stays set; with viewData null, the sectors of that world count as visible until
    // the next selection.
    if (RzpPvsModule.viewSector == sector) {
        RzpPvsModule.viewSector = nullptr;
        RzpPvsModule.viewData = nullptr;
        RzpPvsModule.viewIndex = -1;
    }
}

RzInt32 RzpPvsWorldHasData(RzBspWorld *world) {
    RzpPvsWorldData *data = RzpPvsWorldGetData(world);
    if (!data) return 0;
    RzpPvsModule.currentWorld = world;
    return data->hasData;
}

RzBspSector *RzpPvsSelectViewSector(RzBspWorld *world, const RzV3d *point) {
    if (!RzpPvsWorldGetData(world) || !point) return RzErrorNull<RzBspSector>(RZ_ERR_NULL_ARGUMENT);
    RzpPvsModule.currentWorld = world;
    RzpPvsModule.lastPoint = *point;
    Selection s = {point, nullptr};
    RzBspWorldEachSector(world, VisitForSelection, &s);
    RzpPvsModule.viewWorld = world;
    RzpPvsModule.viewSector = s.chosen;
    // Points at the sector's live data rather than a copy, so edits to its set show at once
    // without a new selection.
    RzpPvsModule.viewData = s.chosen ? RzpPvsSectorGetData(s.chosen) : nullptr;
    RzpPvsModule.viewIndex = RzpPvsModule.viewData ? RzpPvsModule.viewData->index : -1;
    return s.chosen;
}

RzBspSector *RzpPvsViewSector(void) { return RzpPvsModule.viewSector; }

RzInt32 RzpPvsSectorIsVisible(const RzBspSector *sector) {
    const RzpPvsSectorData *view = RzpPvsModule.viewData;
    if (!view || !view->visibility) return 1;
    const RzpPvsSectorData *data = RzpPvsSectorGetData(sector);
    if (!data) return 1;
    // With the view set 0x05, index 1 gives (0x05 >> 1) & 1 = 0 and index 2 gives 1.
    return RzpPvsBitSet(view->visibility, view->visibilityBytes, data->index) ? 1 : 0;
}

RzBspWorld *RzpPvsHookWorld(RzBspWorld *world) {
    RzpPvsWorldData *data = RzpPvsWorldGetData(world);
    if (!data || !data->hasData || data->hooked) return world;
    RzBspSectorRenderFunc current = RzBspWorldSectorRenderer(world);
    // Keeping the plug-in's own callback would make it call itself without end, so the default
    // renderer takes its place.
    data->savedRender = current == RzpPvsSectorRender ? RzBspSectorRenderDefault : current;
    data->hooked = 1;
    RzBspWorldSetSectorRenderer(world, RzpPvsSectorRender);
    return world;
}

RzBspWorld *RzpPvsUnhookWorld(RzBspWorld *world) {
    RzpPvsWorldData *data = RzpPvsWorldGetData(world);
    if (!data || !data->hooked) return world;
    data->hooked = 0;
    RzBspWorldSetSectorRenderer(world, data->savedRender);
    data->savedRender = nullptr;
    return world;
}

RzBspSector *RzpPvsSectorRender(RzBspSector *sector) {
    RzBspWorld *world = WorldInUse();
    RzpPvsWorldData *data = RzpPvsWorldGetData(world);
    if (!data) return RzBspSectorRenderDefault(sector);
    if (!data->hooked) {
        // Unhooking cleared the kept callback and put it back on the world:
        // a caller still holding this one draws through the world's.
        RzBspSectorRenderFunc own = RzBspWorldSectorRenderer(world);
        return own != RzpPvsSectorRender ? own(sector) : RzBspSectorRenderDefault(sector);
    }
    RzBspSectorRenderFunc draw = data->savedRender ? data->savedRender : RzBspSectorRenderDefault;
    // Counted before the visibility test, so the difference from drawnTriangles is what was
    // culled.
    data->totalTriangles += sector->triangleCount;
    if (!VisibleIn(world, sector)) return sector;
    data->drawnTriangles += sector->triangleCount;
    return draw(sector);
}

RzBool RzpPvsSectorNodeBody(RzRenderNode *node, const RzRenderCallParams *params) {
    const RzBspSector *sector = static_cast<const RzBspSector *>(params->object);
    RzBspWorld *world = WorldInUse();
    RzpPvsWorldData *data = RzpPvsWorldGetData(world);
    const RzpPvsSectorData *pvs = RzpPvsSectorGetData(sector);
    // Unlike the render callback, this counts only sectors that have a set of their own; one
    // without may still be passed on, uncounted.
    const bool counted = data && pvs && pvs->visibility && sector->triangleCount > 0;
    if (counted) data->totalTriangles += sector->triangleCount;
    // Not dispatching is the cull; the node still reports success, so a hidden sector does not
    // fail the pipeline run.
    if (!VisibleIn(world, sector)) return RZ_TRUE;
    if (counted) data->drawnTriangles += sector->triangleCount;
    RzRenderNodeDispatch(node, 0, params);
    return RZ_TRUE;
}

RzRenderNodeDef *RzpPvsSectorNodeDef(void) { return &nodeDef; }

// Patch plug-in: registration, engine open and close, the pipeline slots and
// the LOD range.
#include "rzppatch.h"

#include "badevice.h"
#include "plcore/baerr.h"
#include "patchpriv.h"

// Holds the plug-in's global state and the LOD range kept in the engine's data. RzpPatchAttach
// registers the open and close handlers; the first open fills the pipeline slots through the
// platform record and the last close empties them. RzpPatchGetLodRange needs both a registered
// offset and an open engine, while RzpPatchLodOfDepth works on whatever range it is given.
RzpPatchGlobals RzpPatchState = {0, -1, {nullptr, nullptr, nullptr, nullptr}, nullptr};

// The last two values must match what RzpPatchSetLodRange would derive from the first four: here
// -8 / 196 and 1 / 196.
static const RzpPatchLodRange kDefaultRange = {4, 12, 4.0f, 200.0f, (4.0f - 12.0f) / (200.0f - 4.0f),
                                               1.0f / (200.0f - 4.0f)};

static void *PatchEngineOpen(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, RzpPatchLodRange) = kDefaultRange;
    // Only the open that raises the count from 0 builds pipelines; later ones just get their
    // default range.
    if (RzpPatchState.openCount++ > 0) return object;
    for (RzRenderPipeline *&p : RzpPatchState.pipelines) p = nullptr;
    const RzpPatchPlatform *platform = RzEnginePlatform<RzpPatchPlatformOps>();
    // A missing record or open function is no failure and leaves the slots null. A refused open
    // clears slots it may have filled and resets the count, so the next open starts afresh.
    if (platform && platform->open && !platform->open(0, RzpPatchState.pipelines)) {
        for (RzRenderPipeline *&p : RzpPatchState.pipelines) p = nullptr;
        RzpPatchState.openCount = 0;
        return nullptr;
    }
    return object;
}

static void *PatchEngineClose(void *object, RzInt32, RzInt32) {
    // Keeps the count from going negative when a close follows a failed open.
    if (RzpPatchState.openCount == 0) return object;
    if (--RzpPatchState.openCount == 0) {
        const RzpPatchPlatform *platform = RzEnginePlatform<RzpPatchPlatformOps>();
        // The platform needs the slot values to delete the pipelines, so they are cleared only
        // afterwards.
        if (platform && platform->close) platform->close(RzpPatchState.pipelines);
        for (RzRenderPipeline *&p : RzpPatchState.pipelines) p = nullptr;
    }
    return object;
}

RzBool RzpPatchAttach(void) {
    RzpPatchState.engineOffset = RzEngineAddExtension(static_cast<RzInt32>(sizeof(RzpPatchLodRange)),
                                                      RZP_PATCH_PLUGIN_ID, PatchEngineOpen, PatchEngineClose);
    if (RzpPatchState.engineOffset < 0) return RZ_FALSE;
    return RzpPatchAttachAtomic() && RzpPatchAttachGeometry() ? RZ_TRUE : RZ_FALSE;
}

void RzpPatchSetEffectQuery(RzpPatchEffectQuery query) { RzpPatchState.effectQuery = query; }

RzRenderPipeline *RzpPatchPipeline(RzInt32 type) {
    // Types start at 1 and slots at 0, so RzpPatchPipelineFromMesh has no slot and yields null.
    if (type < 1 || type > RZP_PATCH_PIPELINE_SLOTS) return nullptr;
    return RzpPatchState.pipelines[type - 1];
}

// ---------------------------------------------------------------------------
// LOD range

RzpPatchLodRange *RzpPatchGetLodRange(void) {
    if (RzpPatchState.openCount == 0 || RzpPatchState.engineOffset < 0 || !RzEngineInstance) return nullptr;
    return RZ_ENGINE_DATA(RzpPatchState.engineOffset, RzpPatchLodRange);
}

RzBool RzpPatchSetLodRange(RzInt32 smallest, RzInt32 largest, RzReal nearDistance, RzReal farDistance) {
    RzpPatchLodRange *range = RzpPatchGetLodRange();
    if (!range) return RZ_FALSE;
    range->smallest = smallest;
    range->largest = largest;
    range->nearDistance = nearDistance;
    range->farDistance = farDistance;
    // An empty range would divide by zero; the LOD then steps straight from
    // largest to smallest at the near distance.
    const RzReal span = farDistance - nearDistance;
    range->recipRange = span > 0.0f ? 1.0f / span : 0.0f;
    range->slope = span > 0.0f ? static_cast<RzReal>(smallest - largest) / span : 0.0f;
    return RZ_TRUE;
}

RzInt32 RzpPatchLodOfDepth(const RzpPatchLodRange *range, RzReal depth) {
    // The negated test also sends a NaN depth to the smallest LOD, before it can reach the integer
    // cast.
    if (!(depth < range->farDistance)) return range->smallest;
    if (depth <= range->nearDistance) return range->largest;
    // The cast truncates: under the default range depth 30 gives 26 * (-8 / 196) + 12, about
    // 10.94, hence LOD 10.
    return static_cast<RzInt32>((depth - range->nearDistance) * range->slope + static_cast<RzReal>(range->largest));
}

// The world pipelines' attach, open and close, the built-in pipelines and
// the node definitions with their callbacks.
#include "d3d9worldpipe.h"

#include "badevice.h"
#include "baworld.h"
#include "bawldmod.h"
#include "baworobj.h"
#include "d3d9lights.h"
#include "d3d9nativedata.h"
#include "d3d9usage.h"
#include "d3d9vertexshader.h"
#include "plcore/baerr.h"

namespace {

// Engine data of the world pipelines: none; the module exists for its open
// and close, which run after the world modules open and before they close.
#define RZ_ID_WORLD_PIPE_MODULE 0x50D

// Ties the Direct3D 9 world pipelines to the engine's life and supplies the node definitions and
// default callbacks they are built from. RzD3D9WorldPipeInstall hands over the attach function,
// which registers a module whose open and close callbacks create and destroy the pipelines. Both
// pipelines live in the record from RzWorldPipeDataGet, as a built-in one that is deleted here and
// a default one that may be the caller's. Each has a single node, whose init function fills its
// private callbacks before the setters may replace them. This flag records that an open succeeded
// and a close is due.
bool pipesOpen = false;

void *PipeModuleOpen(void *object, RzInt32, RzInt32) {
    // Null reports the failure to the engine; the object itself means success.
    if (!RzWorldPipeOpen()) return nullptr;
    pipesOpen = true;
    return object;
}

void *PipeModuleClose(void *object, RzInt32, RzInt32) {
    // A failed open has already undone its own work, so closing runs only after a successful one.
    // Clearing the flag afterwards keeps a repeated close from destroying twice.
    if (pipesOpen) RzWorldPipeClose();
    pipesOpen = false;
    return object;
}

// The private data size must cover RzD3D9NodeCallbacks, because the init function writes all its
// fields through node->privateData.
RzRenderNodeDef atomicNodeDef = {"nodeD3D9AtomicAllInOne.csl",
                                 RzD3D9AtomicAllInOneBody,
                                 nullptr,
                                 nullptr,
                                 RzD3D9AtomicNodeInit,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 0,
                                 nullptr,
                                 nullptr,
                                 0,
                                 nullptr,
                                 sizeof(RzD3D9NodeCallbacks),
                                 0,
                                 0,
                                 0};

// Differs from the atomic definition only in name, body and init function. The private data has
// the same layout, so the same accessors serve nodes of both kinds.
RzRenderNodeDef sectorNodeDef = {"nodeD3D9WorldSectorAllInOne.csl",
                                 RzD3D9SectorAllInOneBody,
                                 nullptr,
                                 nullptr,
                                 RzD3D9SectorNodeInit,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 0,
                                 nullptr,
                                 nullptr,
                                 0,
                                 nullptr,
                                 sizeof(RzD3D9NodeCallbacks),
                                 0,
                                 0,
                                 0};

// A closed one-node pipeline of plug-in id 2, or null (deleted again).
RzRenderPipeline *OneNodePipeline(RzRenderNodeDef *def) {
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    if (!pipeline) return nullptr;
    pipeline->pluginId = 2;
    // The steps run in order and stop at the first failure; the pipeline is still owned here then,
    // so it is deleted even if its edit is open.
    if (!RzRenderPipelineOpenEdit(pipeline) || !RzRenderPipelineAppendNodes(pipeline, nullptr, def) ||
        !RzRenderPipelineCloseEdit(pipeline)) {
        RzRenderPipelineDelete(pipeline);
        return nullptr;
    }
    return pipeline;
}

}  // namespace

// ---------------------------------------------------------------------------
// Attach, open and close

RzBool RzD3D9WorldPipeAttach(void) {
    // If the light plug-in fails, the usage plug-in is not attempted.
    const bool plugins = RzD3D9LightsAttach() && RzD3D9UsageAttach();
    RzD3D9RestoreTrackedInstall();
    if (!plugins) return RZ_FALSE;
    // The module asks for 0 bytes of engine data, as only its callbacks matter. A result below 0
    // means it could not be registered.
    return RzEngineAddExtension(0, RZ_ID_WORLD_PIPE_MODULE, PipeModuleOpen, PipeModuleClose) >= 0 ? RZ_TRUE
                                                                                                 : RZ_FALSE;
}

void RzD3D9WorldPipeInstall(void) {
    // Filled by position: read, write and size for geometry, then the same for sectors, so the
    // order must follow the structure's fields.
    const RzDeviceDataStreamHandlers handlers = {
        RzD3D9NativeGeometryStreamRead, RzD3D9NativeGeometryStreamWrite, RzD3D9NativeGeometryStreamSize,
        RzD3D9NativeSectorStreamRead,   RzD3D9NativeSectorStreamWrite,   RzD3D9NativeSectorStreamSize,
    };
    RzWorldObjectSetDeviceDataHandlers(&handlers);
    RzBspWorldSetPipelineAttach(RzD3D9WorldPipeAttach);
}

RzBool RzWorldPipeOpen(void) {
    RzWorldPipeData *pipes = RzWorldPipeDataGet();
    if (!pipes) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    *pipes = RzWorldPipeData{};
    // A failed atomic create cleans up after itself, so only a later sector failure needs the
    // atomic pipeline destroyed here.
    if (!RzD3D9AtomicPipelineCreate()) return RZ_FALSE;
    if (!RzD3D9SectorPipelineCreate()) {
        RzD3D9AtomicPipelineDestroy();
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

void RzWorldPipeClose(void) {
    // Reverse order of opening: the atomic destroy also clears the shader cache and closes the
    // light state, so it comes last.
    RzD3D9SectorPipelineDestroy();
    RzD3D9AtomicPipelineDestroy();
}

// ---------------------------------------------------------------------------
// Built-in pipelines

RzBool RzD3D9AtomicPipelineCreate(void) {
    RzWorldPipeData *pipes = RzWorldPipeDataGet();
    if (!pipes) return RZ_FALSE;
    RzRenderPipeline *pipeline = OneNodePipeline(&atomicNodeDef);
    if (!pipeline) return RZ_FALSE;
    pipes->builtInAtomicPipeline = pipeline;
    pipes->defaultAtomicPipeline = pipeline;
    // Undone by hand, since RzD3D9AtomicPipelineDestroy would also close the light state that has
    // just failed to open. The record is cleared before the delete, so it never names a deleted
    // pipeline.
    if (!RzD3D9LightsOpen()) {
        pipes->builtInAtomicPipeline = nullptr;
        pipes->defaultAtomicPipeline = nullptr;
        RzRenderPipelineDelete(pipeline);
        return RZ_FALSE;
    }
    // Comes after the last step that can fail, so no failure path has to clear the cache.
    RzD3D9VertexShaderCacheInit();
    return RZ_TRUE;
}

RzBool RzD3D9SectorPipelineCreate(void) {
    RzWorldPipeData *pipes = RzWorldPipeDataGet();
    if (!pipes) return RZ_FALSE;
    RzRenderPipeline *pipeline = OneNodePipeline(&sectorNodeDef);
    if (!pipeline) return RZ_FALSE;
    pipes->builtInSectorPipeline = pipeline;
    pipes->defaultSectorPipeline = pipeline;
    return RZ_TRUE;
}

void RzD3D9AtomicPipelineDestroy(void) {
    // These three are released before the record is looked up, so they go even when there is no
    // record.
    RzD3D9RestoreListDestroy();
    RzD3D9VertexShaderCacheClear();
    RzD3D9LightsClose();
    RzWorldPipeData *pipes = RzWorldPipeDataGet();
    if (!pipes) return;
    // Drops a caller's replacement without deleting it; only the built-in pipeline is owned here.
    pipes->defaultAtomicPipeline = pipes->builtInAtomicPipeline;
    RzRenderPipelineDelete(pipes->builtInAtomicPipeline);
    pipes->builtInAtomicPipeline = nullptr;
    pipes->defaultAtomicPipeline = nullptr;
}

void RzD3D9SectorPipelineDestroy(void) {
    RzWorldPipeData *pipes = RzWorldPipeDataGet();
    if (!pipes) return;
    // As for atomics, a replacement default is let go and only the built-in one is deleted.
    pipes->defaultSectorPipeline = pipes->builtInSectorPipeline;
    RzRenderPipelineDelete(pipes->builtInSectorPipeline);
    pipes->builtInSectorPipeline = nullptr;
    pipes->defaultSectorPipeline = nullptr;
}

void RzDrawableAtomicSetDefaultPipeline(RzRenderPipeline *pipeline) {
    if (RzWorldPipeData *pipes = RzWorldPipeDataGet()) {
        // The pointer is stored without taking ownership, so the caller must keep the pipeline
        // alive while it is the default.
        pipes->defaultAtomicPipeline = pipeline ? pipeline : pipes->builtInAtomicPipeline;
    }
}

void RzBspSectorSetDefaultPipeline(RzRenderPipeline *pipeline) {
    if (RzWorldPipeData *pipes = RzWorldPipeDataGet()) {
        // The same rule holds for sectors: the caller still owns what it passes.
        pipes->defaultSectorPipeline = pipeline ? pipeline : pipes->builtInSectorPipeline;
    }
}

// ---------------------------------------------------------------------------
// Node definitions and callbacks

RzRenderNodeDef *RzD3D9AtomicNodeDef(void) { return &atomicNodeDef; }
RzRenderNodeDef *RzD3D9SectorNodeDef(void) { return &sectorNodeDef; }

// Adapts the typed default to the void pointer signature. The cast is unchecked, so the node must
// be run on an atomic.
static void AtomicLighting(void *atomic) { RzD3D9AtomicLightingDefault(static_cast<RzDrawableAtomic *>(atomic)); }
// Likewise valid only for a sector.
static void SectorLighting(void *sector) { RzD3D9SectorLightingDefault(static_cast<RzBspSector *>(sector)); }

// Overwrites all four callbacks, so custom ones must be set after the node has been initialised.
RzBool RzD3D9AtomicNodeInit(RzRenderNode *node) {
    RzD3D9NodeCallbacks *callbacks = RzD3D9NodeCallbacksOf(node);
    callbacks->instance = RzD3D9AtomicInstanceDefault;
    callbacks->reinstance = RzD3D9AtomicReinstanceDefault;
    callbacks->lighting = AtomicLighting;
    // Both node kinds share this renderer, which is told the object kind in its arguments.
    callbacks->render = RzD3D9RenderDefault;
    return RZ_TRUE;
}

RzBool RzD3D9SectorNodeInit(RzRenderNode *node) {
    RzD3D9NodeCallbacks *callbacks = RzD3D9NodeCallbacksOf(node);
    callbacks->instance = RzD3D9SectorInstanceDefault;
    // Sectors have no default re-instance step, so code that calls this one must test for null.
    callbacks->reinstance = nullptr;
    callbacks->lighting = SectorLighting;
    callbacks->render = RzD3D9RenderDefault;
    return RZ_TRUE;
}

// Valid only for nodes made from the two definitions above, as the private data of another node
// would be misread.
RzD3D9NodeCallbacks *RzD3D9NodeCallbacksOf(RzRenderNode *node) {
    return static_cast<RzD3D9NodeCallbacks *>(node->privateData);
}

// Affects this node only. Unlike the default pipeline setters, null is stored as it is and does
// not bring the default back.
void RzD3D9NodeSetInstancer(RzRenderNode *node, RzD3D9InstanceCallback callback) {
    RzD3D9NodeCallbacksOf(node)->instance = callback;
}

RzD3D9InstanceCallback RzD3D9NodeInstancer(RzRenderNode *node) { return RzD3D9NodeCallbacksOf(node)->instance; }

// Null is stored here too; to restore the default, pass RzD3D9RenderDefault.
void RzD3D9NodeSetRenderer(RzRenderNode *node, RzD3D9RenderCallback callback) {
    RzD3D9NodeCallbacksOf(node)->render = callback;
}

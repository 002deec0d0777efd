// The Direct3D 9 world pipelines: the built-in atomic and world-sector
// pipelines, each one node ("nodeD3D9AtomicAllInOne.csl",
// "nodeD3D9WorldSectorAllInOne.csl") that keeps the object's instance record
// up to date and then calls four replaceable callbacks (instance,
// re-instance, lighting, render), and the default render callback that turns
// an instance record into draw calls with per-mesh material, texture and
// stage set-up.
#ifndef D3D9WORLDPIPE_H
#define D3D9WORLDPIPE_H

#include "d3d9instance.h"
#include "pipe/p2/p2core.h"
#include "rztypes.h"

struct RzArenaEntry;
struct RzBspSector;
struct RzDrawableAtomic;
struct RzRenderNode;
struct RzRenderNodeDef;
struct RzRenderPipeline;

// Lighting callback: (atomic or sector). Render callback: (record, object,
// object kind, format flags).
typedef void (*RzD3D9LightingCallback)(void *object);
typedef void (*RzD3D9RenderCallback)(RzArenaEntry *entry, void *object, RzUInt32 objectKind, RzUInt32 flags);

// Private data of both nodes.
struct RzD3D9NodeCallbacks {
    RzD3D9InstanceCallback instance;
    RzD3D9ReinstanceCallback reinstance;
    RzD3D9LightingCallback lighting;
    RzD3D9RenderCallback render;
};

// Run by the world module's attach before the engine opens: registers the
// light and usage plug-ins (1 only when both succeed) and, either way, makes
// RzD3D9RestoreTracked the device-restore callback chained to the one before
// it. It also registers the engine data through which the pipelines open and
// close with the engine (after the world modules open, before they close).
RzBool RzD3D9WorldPipeAttach(void);
// Hands RzD3D9WorldPipeAttach and the native device-data stream handlers to
// the world module; call it before RzBspWorldModuleAttach.
void RzD3D9WorldPipeInstall(void);

// Open: clears the world pipe record, creates the atomic and then the sector
// pipeline; on failure destroys what exists and returns 0. Close destroys the
// sector pipeline, then the atomic pipeline.
RzBool RzWorldPipeOpen(void);
void RzWorldPipeClose(void);

// Built-in pipelines (plug-in id 2, one node each), stored as built-in and
// default. The atomic one also opens the light state and the vertex-shader
// cache. 1 / 0 (nothing left behind on failure).
RzBool RzD3D9AtomicPipelineCreate(void);
RzBool RzD3D9SectorPipelineCreate(void);
// Frees the restore list, clears the vertex-shader cache, closes the light
// state, and deletes the built-in atomic pipeline (the default falls back to
// it first). The sector one resets and deletes the built-in sector pipeline.
void RzD3D9AtomicPipelineDestroy(void);
void RzD3D9SectorPipelineDestroy(void);

// The default pipelines; null makes the built-in pipeline the default again.
void RzDrawableAtomicSetDefaultPipeline(RzRenderPipeline *pipeline);
void RzBspSectorSetDefaultPipeline(RzRenderPipeline *pipeline);

// The node definitions (static; never freed).
RzRenderNodeDef *RzD3D9AtomicNodeDef(void);
RzRenderNodeDef *RzD3D9SectorNodeDef(void);
// Pipeline-node init functions: write the default callbacks. Return 1.
RzBool RzD3D9AtomicNodeInit(RzRenderNode *node);
RzBool RzD3D9SectorNodeInit(RzRenderNode *node);
// Node bodies (the object of the run is an atomic / a sector). 1 / 0.
RzBool RzD3D9AtomicAllInOneBody(RzRenderNode *node, const RzRenderCallParams *params);
RzBool RzD3D9SectorAllInOneBody(RzRenderNode *node, const RzRenderCallParams *params);

// Callbacks of a node made from either definition.
RzD3D9NodeCallbacks *RzD3D9NodeCallbacksOf(RzRenderNode *node);
void RzD3D9NodeSetInstancer(RzRenderNode *node, RzD3D9InstanceCallback callback);
RzD3D9InstanceCallback RzD3D9NodeInstancer(RzRenderNode *node);
void RzD3D9NodeSetRenderer(RzRenderNode *node, RzD3D9RenderCallback callback);

// Default render callback: clipping, bindings, then every mesh with its
// material, texture and stage set-up, drawn through the caches.
void RzD3D9RenderDefault(RzArenaEntry *entry, void *object, RzUInt32 objectKind, RzUInt32 flags);
// Binds the mesh's vertex shader and draws it: indexed when the record has an
// index buffer, straight from the vertices otherwise.
void RzD3D9DrawMesh(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh);
// A new pipeline of one node made from def, stamped with pluginId and
// pluginData; null (nothing left behind) when creating or editing it fails.
RzRenderPipeline *RzD3D9SingleNodePipeline(RzRenderNodeDef *def, RzUInt32 pluginId, RzUInt32 pluginData);
// D3DRS_CLIPPING for the object: 0 when it lies wholly inside the current
// camera's frustum (an atomic by its world sphere, a sector by its box), else 1.
void RzD3D9SetClipping(void *object, RzUInt32 objectKind);

#endif

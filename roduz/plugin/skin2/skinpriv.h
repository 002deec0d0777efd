// What only the skin plug-in's own files share: its globals, the palette
// key and the pieces of the plug-in that the world glue provides.
#ifndef SKINPRIV_H
#define SKINPRIV_H

#include "rzpskin.h"

struct RzEntryPool;
struct RzFrame;

// Which palette the cache holds: the skeleton, skin and atomic frame it was
// built for, the render frame, and its layout. A palette is rebuilt when any
// of them differs.
struct RzpSkinPaletteKey {
    const RzpHAnimSkeleton *skeleton;
    const RzpSkinData *skin;
    const RzFrame *frame;
    RzUInt32 renderFrame;  // the engine's counter; its complement for the shader layout
    RzInt32 layout;        // -1: nothing cached
};

struct RzpSkinGlobals {
    RzInt32 openCount;
    RzEntryPool *pool;
    RzInt32 liveRecords;  // records taken from the pool and not yet destroyed
    // The plug-in closed while records were alive (geometries that modules
    // closing after it release): the pool stays until the last one goes.
    RzBool poolOrphaned;
    void *cacheBlock;  // the allocation behind the cache
    void *cache;       // its first 16-byte boundary
    RzRenderPipeline *pipelines[RZP_SKIN_PIPELINE_SLOTS];
    RzpSkinPaletteKey key;
};

extern RzpSkinGlobals RzpSkinState;

// Register the engine data (open and close), the geometry data with its
// stream handlers, and the atomic data with its stream, always and rights
// handlers. 1 / 0.
RzBool RzpSkinAttachEngine(void);
RzBool RzpSkinAttachGeometry(void);
RzBool RzpSkinAttachAtomic(void);
// 1 when the plug-in with this id has data on atomics (or, before the world
// registries exist, on the engine).
RzBool RzpSkinPluginRegistered(RzInt32 pluginId);
// The type a pipeline request ends up with, given which plug-ins exist.
RzInt32 RzpSkinResolvePipelineType(RzInt32 type, RzBool hasMatFx, RzBool hasExtra);

// The cache holds nothing any more.
void RzpSkinPaletteForget(void);
// The cache no longer counts as built for this skin (it is being destroyed,
// and a later skin may reuse its address).
void RzpSkinPaletteForgetSkin(const RzpSkinData *skin);

#endif

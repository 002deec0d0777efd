// Clumps and atomics. An atomic draws one geometry on a frame and carries a
// bounding sphere, a render callback, maybe a pipeline of its own, and the
// interpolation between morph targets. A clump is a model: a tree of frames
// together with the atomics, lights and cameras attached to them. The clump
// module (0x504) owns the pools of both; the clump chunk (16) carries a model
// with its frame list (14), geometry list (26), atomic chunks (20), light
// chunks (18) and camera chunks (5). Clumps and atomics are read, never written.
#ifndef BACLUMP_H
#define BACLUMP_H

#include "rztypes.h"
#include "bacamera.h"
#include "baobject.h"
#include "plcore/batkreg.h"

struct RzArenaEntry;
struct RzByteStream;
struct RzFrame;
struct RzLightSource;
struct RzPolyGeometry;
struct RzRenderPipeline;
struct RzDrawableAtomic;
struct RzClumpModel;

// Atomic flags (header flags byte).
#define RZ_ATOMIC_COLLISION_TEST 0x01u  // set at creation
#define RZ_ATOMIC_RENDER 0x04u          // every renderer tests it
// Atomic private flags: the cached world sphere must be recomputed.
#define RZ_ATOMIC_WORLD_SPHERE_STALE 0x01u

// Interpolation flags.
#define RZ_INTERP_DIRTY 0x01u
#define RZ_INTERP_SPHERE_DIRTY 0x02u  // the model sphere must be re-interpolated

typedef RzDrawableAtomic *(*RzDrawableAtomicRenderFunc)(RzDrawableAtomic *atomic);
typedef RzClumpModel *(*RzClumpModelCallbackFunc)(RzClumpModel *clump);

// Morph-target interpolation state of an atomic.
struct RzMorphInterpolation {
    RzUInt32 flags;  // RZ_INTERP_*; 0x03 for a new atomic
    RzUInt16 startTarget;
    RzUInt16 endTarget;
    RzReal duration;
    RzReal recipDuration;
    RzReal position;
};

// An atomic; the atomic registry's plug-in data follows it.
struct RzDrawableAtomic {
    RzFramedObjectHeader object;  // type 1; parent = frame
    RzArenaEntry *arenaEntry;     // instanced data, owned
    RzPolyGeometry *geometry;     // holds one reference
    RzBoundSphere modelSphere;    // in frame space
    RzBoundSphere worldSphere;    // cached; valid unless the stale bit is set
    RzClumpModel *clump;          // owning clump or null
    RzListNode inClump;
    RzDrawableAtomicRenderFunc render;
    RzMorphInterpolation interpolation;
    RzUInt16 lastRenderFrame;     // render-frame counter at the last draw
    RzListNode sectorLinks;       // RzSectorLink records (baworobj.h)
    RzRenderPipeline *pipeline;   // null: the engine's default atomic pipeline
};

// A clump; the clump registry's plug-in data follows it.
struct RzClumpModel {
    RzObjectHeader object;  // type 2; parent = root frame
    RzListNode atomics;     // newest first
    RzListNode lights;      // through the lights' clump membership data
    RzListNode cameras;     // through the cameras' clump membership data
    RzListNode inWorld;     // in the world's clump list
    RzClumpModelCallbackFunc callback;  // copied with the clump; never called by the engine
};

// Clump membership data of lights and cameras (plug-in id 0x10 on both).
#define RZ_ID_CLUMP_MEMBER 0x10
struct RzClumpMember {
    RzClumpModel *clump;
    RzListNode inClump;
};

inline RzFrame *RzDrawableAtomicFrame(const RzDrawableAtomic *atomic) { return RzFramedObjectFrame(&atomic->object); }
inline RzFrame *RzClumpModelFrame(const RzClumpModel *clump) { return static_cast<RzFrame *>(clump->object.parent); }
inline RzClumpModel *RzClumpModelSetFrame(RzClumpModel *clump, RzFrame *frame) {
    clump->object.parent = frame;
    return clump;
}

// ---------------------------------------------------------------------------
// Pools and registries

// Pool parameters of the atomic and clump pools, made when the clump module
// opens (defaults 128 entries per block, 1 preallocated block). Set them
// before the engine opens. Returns 1.
RzBool RzDrawableAtomicSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);
RzBool RzClumpModelSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);

// Plug-in data on atomics and clumps: offset, or -1 (batkreg.h).
RzExtensionRegistry *RzDrawableAtomicRegistry(void);
RzExtensionRegistry *RzClumpModelRegistry(void);
RzInt32 RzDrawableAtomicAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                     RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzClumpModelAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                 RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzDrawableAtomicAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read,
                                          RzExtensionStreamWrite write, RzExtensionStreamSize size);
RzInt32 RzClumpModelAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                      RzExtensionStreamSize size);
RzInt32 RzDrawableAtomicAddRightsHandler(RzInt32 pluginId, RzExtensionRights rights);
RzInt32 RzDrawableAtomicExtensionOffset(RzInt32 pluginId);
// The handler run on every atomic read from a chunk, after its extension
// chunk (null: none); its result is not used. Returns 1.
typedef RzDrawableAtomic *(*RzDrawableAtomicPostReadFunc)(RzDrawableAtomic *atomic);
RzBool RzDrawableAtomicAddPostReadHandler(RzDrawableAtomicPostReadFunc handler);
// Removes the handler; run when the clump module registers.
void RzDrawableAtomicResetPostReadHandler(void);

// ---------------------------------------------------------------------------
// Atomics

// A new atomic: flags 0x05, world sphere stale, no frame, no geometry, zero
// spheres, default render and sync callbacks, morphing both dirty flags
// (0x03) between targets 0 and 0 with duration 1 (reciprocal 1) at position
// 0, no sector links, no pipeline, plug-in constructors run. Null when the
// clump module is not open (0x80000001), the pool has no entry (0x80000013)
// or a constructor failed.
RzDrawableAtomic *RzDrawableAtomicNew(void);
// Destroys an atomic: plug-in destructors (its sector links go with them),
// arena entry, geometry reference, out of its clump and its frame, back to
// the pool. Returns 1.
RzBool RzDrawableAtomicDelete(RzDrawableAtomic *atomic);
// Uses a geometry (null: none), retaining the new one before releasing the
// old one; the same geometry changes nothing. Unless flags bit 0 is set the
// model sphere becomes the geometry's first morph target's sphere and, when
// the atomic is framed and in a world, its frame is marked dirty so that it
// is placed again. Returns the atomic.
RzDrawableAtomic *RzDrawableAtomicUseGeometry(RzDrawableAtomic *atomic, RzPolyGeometry *geometry, RzUInt32 flags);
// Hangs the atomic on a frame (null: none); its world sphere becomes stale.
// Returns the atomic.
RzDrawableAtomic *RzDrawableAtomicAttachFrame(RzDrawableAtomic *atomic, RzFrame *frame);
// A copy: the source's header bytes, geometry (one more reference), model
// sphere, render callback, pipeline and interpolation, then the plug-in copy
// callbacks; no frame, no clump, no world. Null on failure (as New).
RzDrawableAtomic *RzDrawableAtomicCopy(const RzDrawableAtomic *atomic);
// The sphere around the atomic in world space, recomputed when stale or when
// its frame hierarchy has pending changes (re-interpolated first when the
// interpolation asks for it). An atomic without a frame has its model sphere.
const RzBoundSphere *RzDrawableAtomicWorldSphere(RzDrawableAtomic *atomic);
// Interpolates the model sphere between the start and end morph targets at
// the interpolation position (with an end target out of range, target 0's
// sphere is used), clears the sphere-dirty flag and marks the world sphere stale.
// Nothing without a geometry. Returns the atomic.
RzDrawableAtomic *RzDrawableAtomicUpdateMorphSphere(RzDrawableAtomic *atomic);
// The default sync callback: re-interpolates when flagged, marks the world
// sphere stale. Returns the object.
RzFramedObjectHeader *RzDrawableAtomicSyncDefault(RzFramedObjectHeader *object);
// The default render callback: resets the pipeline heap, then runs the
// atomic's own pipeline or, lacking one, the engine's stock atomic pipeline. The atomic, or
// null when the run failed or there is no pipeline (0x80000016).
RzDrawableAtomic *RzDrawableAtomicRenderDefault(RzDrawableAtomic *atomic);
// Renders through the atomic's render callback: its result.
inline RzDrawableAtomic *RzDrawableAtomicRender(RzDrawableAtomic *atomic) { return atomic->render(atomic); }
// The render callback (null restores the default). Returns the atomic.
RzDrawableAtomic *RzDrawableAtomicSetRenderCallback(RzDrawableAtomic *atomic, RzDrawableAtomicRenderFunc callback);

// ---------------------------------------------------------------------------
// Clumps

typedef RzDrawableAtomic *(*RzDrawableAtomicCallback)(RzDrawableAtomic *atomic, void *data);
typedef RzLightSource *(*RzClumpLightCallback)(RzLightSource *light, void *data);
typedef RzCamera *(*RzClumpCameraCallback)(RzCamera *camera, void *data);

// A new clump: empty lists, no frame, the default callback, plug-in
// constructors run. Null as RzDrawableAtomicNew.
RzClumpModel *RzClumpModelNew(void);
// Destroys a clump and everything in it: clump plug-in destructors, then
// every atomic, light and camera, then the frame tree. A clump still in a
// world is withdrawn from it first, so no world keeps a link to what goes.
// Returns 1.
RzBool RzClumpModelDelete(RzClumpModel *clump);
// Adds an atomic at the head of the atomic list (taking it from a previous
// clump first) / unlinks it when it is in this clump. Return the clump.
RzClumpModel *RzClumpModelAddAtomic(RzClumpModel *clump, RzDrawableAtomic *atomic);
RzClumpModel *RzClumpModelRemoveAtomic(RzClumpModel *clump, RzDrawableAtomic *atomic);
// The same for lights and cameras through their clump membership data.
RzClumpModel *RzClumpModelAddLight(RzClumpModel *clump, RzLightSource *light);
RzClumpModel *RzClumpModelRemoveLight(RzClumpModel *clump, RzLightSource *light);
RzClumpModel *RzClumpModelAddCamera(RzClumpModel *clump, RzCamera *camera);
RzClumpModel *RzClumpModelRemoveCamera(RzClumpModel *clump, RzCamera *camera);
// The clump membership data of a light or camera (null before the data is
// registered), and the owning clump.
RzClumpMember *RzLightSourceClumpMember(RzLightSource *light);
RzClumpMember *RzCameraClumpMember(RzCamera *camera);
RzClumpModel *RzLightSourceOwningClump(RzLightSource *light);
RzClumpModel *RzCameraOwningClump(RzCamera *camera);

// Walks in list order (newest first) until the callback returns null; the
// callback may remove the object it is given. Return the clump.
RzClumpModel *RzClumpModelEachAtomic(RzClumpModel *clump, RzDrawableAtomicCallback callback, void *data);
RzClumpModel *RzClumpModelEachLight(RzClumpModel *clump, RzClumpLightCallback callback, void *data);
RzClumpModel *RzClumpModelEachCamera(RzClumpModel *clump, RzClumpCameraCallback callback, void *data);
RzInt32 RzClumpModelCountAtomics(const RzClumpModel *clump);
// Renders every atomic with the render flag, in list order, each after its
// frame's world matrix is brought up to date. The clump, or null when any
// render callback failed (all are still called).
RzClumpModel *RzClumpModelRender(RzClumpModel *clump);
// A copy of the frame hierarchy and the atomics (lights and cameras are not
// copied), then the callback slot and the clump plug-in copy callbacks. Null
// on failure with nothing left allocated; an atomic without a frame fails
// the copy with world error 5.
RzClumpModel *RzClumpModelCopy(RzClumpModel *clump);
// The callback slot (null restores the default, which returns its argument).
RzClumpModel *RzClumpModelSetCallback(RzClumpModel *clump, RzClumpModelCallbackFunc callback);

// ---------------------------------------------------------------------------
// Chunks

// Reads a clump chunk's body (the stream is after its header). Null on
// failure with nothing left allocated: a bad version 0x80000004; missing,
// short or overrunning chunks, a struct of the wrong size, frame or geometry
// indices outside their tables 0x8000001a; out of memory 0x80000013.
RzClumpModel *RzClumpModelChunkRead(RzByteStream *stream);
// The same for a body of known length: nothing past it is read.
RzClumpModel *RzClumpModelChunkReadBody(RzByteStream *stream, RzUInt32 length);
// Reads an atomic chunk's body on its own: its geometry chunk follows inline
// and the atomic has no frame. Null on failure as above.
RzDrawableAtomic *RzDrawableAtomicChunkRead(RzByteStream *stream);
RzDrawableAtomic *RzDrawableAtomicChunkReadBody(RzByteStream *stream, RzUInt32 length);

#endif

// World membership of movable objects. The world-object module (0x509)
// records which world each atomic, clump, light and camera is in and keeps
// every atomic and every local light listed in the world sectors its bounds
// touch, one sector link per (object, sector) pair, rebuilt whenever the
// object's frame is synchronised. It also registers the stream handlers the
// world objects share: mesh sets (0x50E), device data (0x510) and pipeline
// rights (0x1F). A world that is deleted first takes out the clumps,
// lights, atomics and cameras still in it. The camera side (visible sectors,
// drawing) is bawrender.h.
#ifndef BAWOROBJ_H
#define BAWOROBJ_H

#include "rztypes.h"
#include "bacamera.h"
#include "baobject.h"
#include "plcore/batkreg.h"

struct RzBspWorld;
struct RzBspSector;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzEntryPool;
struct RzLightSource;

// One (object, sector) pair, in the sector's list and in the object's list.
struct RzSectorLink {
    RzListNode inSector;
    void *object;  // the atomic or light
    RzListNode inObject;
    RzBspSector *sector;
};

// Engine data of the world-object module: the two link pools, and every
// atomic and camera that is in some world (so that a world that is deleted
// can take out whatever it still holds).
struct RzWorldObjectModuleData {
    RzEntryPool *atomicLinkPool;
    RzEntryPool *lightLinkPool;
    RzListNode atomicsInWorlds;
    RzListNode camerasInWorlds;
};
// The module's engine data, null while the module is closed.
RzWorldObjectModuleData *RzWorldObjectModuleGetData(void);

// Plug-in data of the module on atomics, clumps and lights.
struct RzAtomicWorldData {
    RzBspWorld *world;
    RzFramedObjectSyncFunc savedSync;
    RzListNode inWorlds;  // in the module's list while in a world
};
struct RzClumpWorldData {
    RzBspWorld *world;
    void *reserved;
};
struct RzLightWorldData {
    RzBspWorld *world;
    RzFramedObjectSyncFunc savedSync;
};

// Plug-in data of the module on cameras: the visible sectors found at the
// camera's last frame synchronisation, the world the camera is in and the
// camera callbacks that the module's hooks call on.
struct RzCameraWorldData {
    RzBspSector **sectors;
    RzInt32 capacity;
    RzInt32 count;
    RzBspWorld *world;
    RzCameraRenderFunc savedBegin;
    RzCameraRenderFunc savedEnd;
    RzFramedObjectSyncFunc savedSync;
    RzListNode inWorlds;  // in the module's list while in a world
};

// The module's data on an object (the object must come from an engine on
// which the module was attached).
RzAtomicWorldData *RzDrawableAtomicWorldData(const RzDrawableAtomic *atomic);
RzClumpWorldData *RzClumpModelWorldData(const RzClumpModel *clump);
RzLightWorldData *RzLightSourceWorldData(const RzLightSource *light);
RzCameraWorldData *RzCameraGetWorldData(const RzCamera *camera);

// ---------------------------------------------------------------------------
// Atomics

// Records the world in the atomic and marks its frame dirty (when framed):
// the atomic enters the sectors its world sphere touches at the next frame
// synchronisation. An atomic in another world leaves it first. Returns the
// world.
RzBspWorld *RzBspWorldInsertAtomic(RzBspWorld *world, RzDrawableAtomic *atomic);
// Frees the atomic's arena entry and sector links; it is then in no world.
// Returns the world.
RzBspWorld *RzBspWorldWithdrawAtomic(RzBspWorld *world, RzDrawableAtomic *atomic);
RzBspWorld *RzDrawableAtomicOwningWorld(const RzDrawableAtomic *atomic);
// The atomic's sync callback while the module is attached: runs the saved
// callback, then (in a world) places the atomic: every sector whose region
// its world-sphere box reaches gets a link. The object, or null when the
// saved callback failed or a link could not be had (0x80000013; the atomic
// is then in no sector until its next synchronisation).
RzFramedObjectHeader *RzAtomicWorldSyncHook(RzFramedObjectHeader *object);

// ---------------------------------------------------------------------------
// Lights

// Records the world in the light and links it at the head of the world's
// global list (kinds below 0x80) or local list (marking its frame dirty, so
// that it is placed in sectors at the next synchronisation). A light in a
// world leaves it first. Returns the world.
RzBspWorld *RzBspWorldInsertLight(RzBspWorld *world, RzLightSource *light);
// Frees the light's sector links and unlinks it from the world's list; it is
// then in no world. Returns the world.
RzBspWorld *RzBspWorldWithdrawLight(RzBspWorld *world, RzLightSource *light);
RzBspWorld *RzLightSourceOwningWorld(const RzLightSource *light);
// The light's sync callback while the module is attached: runs the saved
// callback (a failure raises 0x80000016 and the light is still placed), then
// places a local light that is in a world and has a frame in every sector
// its radius box reaches. The light, or null when a link could not be had
// (0x80000013; the light is then in no sector until its next
// synchronisation).
RzFramedObjectHeader *RzLightWorldSyncHook(RzFramedObjectHeader *object);

// ---------------------------------------------------------------------------
// Clumps and cameras

// Links the clump at the head of the world's clump list and puts every
// atomic, light and camera of it into the world; the root frame's modelling
// matrix is classified again and the root is marked dirty. A clump in a world
// leaves it first. Returns the world.
RzBspWorld *RzBspWorldInsertClump(RzBspWorld *world, RzClumpModel *clump);
// Takes the clump and the atomics, lights and cameras of it that are in this
// world out of it. The world, or null with world error 4 when the clump is in
// no world.
RzBspWorld *RzBspWorldWithdrawClump(RzBspWorld *world, RzClumpModel *clump);
RzBspWorld *RzClumpModelOwningWorld(const RzClumpModel *clump);
// Records the world in the camera and marks its frame dirty (when framed).
// Returns the world.
RzBspWorld *RzBspWorldInsertCamera(RzBspWorld *world, RzCamera *camera);
// Clears the camera's world and visible count. The world, or null when the
// camera was in no world.
RzBspWorld *RzBspWorldWithdrawCamera(RzBspWorld *world, RzCamera *camera);
RzBspWorld *RzCameraOwningWorld(const RzCamera *camera);

// ---------------------------------------------------------------------------
// Walks over links

typedef RzDrawableAtomic *(*RzSectorAtomicCallback)(RzDrawableAtomic *atomic, void *data);
typedef RzLightSource *(*RzSectorLightCallback)(RzLightSource *light, void *data);
typedef RzBspSector *(*RzObjectSectorCallback)(RzBspSector *sector, void *data);

// The atomics linked to a sector in link order until the callback returns
// null; the callback may withdraw (or move) the atomic it is given. Returns
// the sector.
RzBspSector *RzBspSectorEachAtomic(RzBspSector *sector, RzSectorAtomicCallback callback, void *data);
// The local lights linked to a sector, the same way. Returns the sector.
RzBspSector *RzBspSectorEachLight(RzBspSector *sector, RzSectorLightCallback callback, void *data);
// The sectors an atomic / light is linked to, newest link first, until the
// callback returns null. Return the object.
RzDrawableAtomic *RzDrawableAtomicEachSector(RzDrawableAtomic *atomic, RzObjectSectorCallback callback, void *data);
RzLightSource *RzLightSourceEachSector(RzLightSource *light, RzObjectSectorCallback callback, void *data);

// The stream callbacks of the device-data extension (0x510) on geometries
// and world sectors. They live with the Direct3D 9 world pipelines, whose
// library installs them before the world module attaches; without them the
// extension is registered without callbacks and its chunks are skipped.
struct RzDeviceDataStreamHandlers {
    RzExtensionStreamRead geometryRead;
    RzExtensionStreamWrite geometryWrite;
    RzExtensionStreamSize geometrySize;
    RzExtensionStreamRead sectorRead;
    RzExtensionStreamWrite sectorWrite;
    RzExtensionStreamSize sectorSize;
};
// Installs the handlers (copied; null: none) that the next attach registers.
void RzWorldObjectSetDeviceDataHandlers(const RzDeviceDataStreamHandlers *handlers);

#endif

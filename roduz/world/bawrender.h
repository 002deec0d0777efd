// Drawing a world through a camera. The world-object module hooks every
// camera: while a camera renders, its world is the one the engine draws,
// each render start moves the 16-bit count of renders on by one, and each
// time the camera is synchronised its visible sectors are found afresh by a
// walk of the BSP tree. Drawing the world goes through those sectors in
// that order, drawing each one and then the atomics it links, with no
// atomic drawn twice in one render of the camera.
#ifndef BAWRENDER_H
#define BAWRENDER_H

#include "rztypes.h"
#include "bacamera.h"
#include "baobject.h"

struct RzBspWorld;
struct RzBspSector;

// Growth step of a camera's visible-sector list.
#define RZ_VISIBLE_SECTORS_GROWTH 50

// Draws the current camera's visible sectors in list order; after each
// sector that drew, every atomic linked to it that has the render flag, was
// not handled yet in this camera begin and whose world sphere is not outside
// the frustum is rendered through its render callback (a failing sector
// skips its atomics). Returns the world.
RzBspWorld *RzBspWorldRenderVisible(RzBspWorld *world);
// One sector of that walk: the sector, or null when its render callback
// failed (its atomics are then not drawn).
RzBspSector *RzBspWorldRenderSector(RzBspSector *sector);
// Draws a sector through the current world's sector render callback. Null
// when it fails, or with 0x80000001 when no world is current.
RzBspSector *RzBspSectorDraw(RzBspSector *sector);
// Instances every sector of a world that is not native: with world flag
// 0x2000000 set each sector's arena entry is freed and the sector drawn once
// (the pipelines then instance without drawing); afterwards the world is
// flagged native (0x1000000). Run it while the world is current. Returns 1.
RzBool RzBspWorldInstanceAll(RzBspWorld *world);
// Builds now, without drawing, the device data that the atomics of the
// world's clumps would build at their first draw: each atomic drawn by the
// default atomic pipeline whose geometry (one morph target, not open for
// editing) has no device data yet is run through that pipeline once with
// the instancing flag (0x2000000) on its geometry. Atomics with a pipeline
// of their own are left to their first draw. Needs no camera rendering.
// Returns the world; null (0x80000016) without a world or a default atomic
// pipeline.
RzBspWorld *RzBspWorldInstanceClumps(RzBspWorld *world);

typedef RzBspSector *(*RzCameraSectorCallback)(RzBspSector *sector, void *data);
// The camera's visible sectors in stored order until the callback returns
// null. Returns the camera.
RzCamera *RzCameraEachVisibleSector(RzCamera *camera, RzCameraSectorCallback callback, void *data);
// Number of sectors found visible at the camera's last synchronisation.
RzInt32 RzCameraVisibleSectorCount(const RzCamera *camera);

// The hooks the module installs on every camera. Begin: the camera's world
// becomes current and the render-frame counter advances, then the saved
// begin runs. End: no world is current, then the saved end runs. Sync: the
// saved sync runs (null: the hook returns null and the list is untouched);
// in a world the visible list is rebuilt (a list that cannot grow keeps what
// was found and raises 0x80000013) and the device's order hint (slot 22) is
// called. Each returns the camera / object or null.
RzCamera *RzCameraWorldBeginHook(RzCamera *camera);
RzCamera *RzCameraWorldEndHook(RzCamera *camera);
RzFramedObjectHeader *RzCameraWorldSyncHook(RzFramedObjectHeader *object);

#endif

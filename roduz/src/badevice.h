// The engine instance: the engine context reached through one global, the
// lifecycle (boot, open, start and back), the device requests through which
// the engine drives its device driver, the core module table and the
// plug-ins' platform records (how a plug-in reaches its device side).
#ifndef BADEVICE_H
#define BADEVICE_H

#include "rztypes.h"
#include "plcore/baerr.h"
#include "plcore/bafsys.h"
#include "plcore/bamemory.h"
#include "plcore/batkreg.h"
#include "plcore/rzstring.h"

struct RzCamera;
struct RzBspWorld;
struct RzRenderPipeline;

// Device request handler: (request, out, in-out, integer) -> non-zero when answered.
typedef RzBool (*RzDeviceRequestHandler)(RzInt32 request, void *out, void *inOut, RzInt32 n);
// Engine render states; the value is pointer-sized so states can carry pointers.
typedef RzBool (*RzRenderStateSetFunc)(RzInt32 state, void *value);
typedef RzBool (*RzRenderStateGetFunc)(RzInt32 state, void *value);
// Screen-space vertex of the immediate 2D entries (28 bytes): pixel x and y
// in the raster drawn into, depth, reciprocal of w, A8R8G8B8 colour, u, v.
struct RzIm2DVertex {
    RzReal x;
    RzReal y;
    RzReal z;
    RzReal recipW;
    RzUInt32 colour;
    RzReal u;
    RzReal v;
};
static_assert(sizeof(RzIm2DVertex) == 28, "a 2D vertex is seven 32-bit words");
// Immediate 2D submission entries of the driver: one line (vertices v1, v2),
// one triangle, a primitive of RzPrimitiveType over the vertices, or one
// through 16-bit indices. `vertices` points at RzIm2DVertex records (any
// record of that layout may be passed). Non-zero when drawn.
typedef RzBool (*RzIm2DLineFunc)(const void *vertices, RzInt32 numVertices, RzInt32 v1, RzInt32 v2);
typedef RzBool (*RzIm2DTriangleFunc)(const void *vertices, RzInt32 numVertices, RzInt32 v1, RzInt32 v2, RzInt32 v3);
typedef RzBool (*RzIm2DPrimitiveFunc)(RzInt32 primType, const void *vertices, RzInt32 numVertices);
typedef RzBool (*RzIm2DIndexedPrimitiveFunc)(RzInt32 primType, const void *vertices, RzInt32 numVertices,
                                             const RzUInt16 *indices, RzInt32 numIndices);

struct RzDeviceBlock {
    RzReal gamma;
    RzDeviceRequestHandler request;
    RzReal zBufferNear;
    RzReal zBufferFar;
    RzRenderStateSetFunc setRenderState;
    RzRenderStateGetFunc getRenderState;
    RzIm2DLineFunc im2DLine;
    RzIm2DTriangleFunc im2DTriangle;
    RzIm2DPrimitiveFunc im2DPrimitive;
    RzIm2DIndexedPrimitiveFunc im2DIndexedPrimitive;
};

// Device standard functions: (out, in, integer) -> non-zero on success.
typedef RzBool (*RzStandardFunc)(void *out, void *in, RzInt32 n);

enum RzStandardFuncSlot {
    RZ_STD_UNSET = 0,
    RZ_STD_CAMERA_BEGIN_UPDATE = 1,
    RZ_STD_RGB_TO_PIXEL = 2,
    RZ_STD_PIXEL_TO_RGB = 3,
    RZ_STD_RASTER_CREATE = 4,
    RZ_STD_RASTER_DESTROY = 5,
    RZ_STD_IMAGE_GET_RASTER = 6,
    RZ_STD_RASTER_SET_IMAGE = 7,
    RZ_STD_TEXTURE_SET_RASTER = 8,
    RZ_STD_IMAGE_FIND_RASTER_FORMAT = 9,
    RZ_STD_CAMERA_END_UPDATE = 10,
    RZ_STD_SET_RASTER_CONTEXT = 11,
    RZ_STD_RASTER_SUB_RASTER = 12,
    RZ_STD_RASTER_CLEAR_RECT = 13,
    RZ_STD_RASTER_CLEAR = 14,
    RZ_STD_RASTER_LOCK = 15,
    RZ_STD_RASTER_UNLOCK = 16,
    RZ_STD_RASTER_RENDER = 17,
    RZ_STD_RASTER_RENDER_SCALED = 18,
    RZ_STD_RASTER_RENDER_FAST = 19,
    RZ_STD_RASTER_SHOW = 20,
    RZ_STD_CAMERA_CLEAR = 21,
    RZ_STD_HINT_RENDER_F2B = 22,
    RZ_STD_RASTER_LOCK_PALETTE = 23,
    RZ_STD_RASTER_UNLOCK_PALETTE = 24,
    RZ_STD_NATIVE_TEXTURE_GET_SIZE = 25,
    RZ_STD_NATIVE_TEXTURE_READ = 26,
    RZ_STD_NATIVE_TEXTURE_WRITE = 27,
    RZ_STD_RASTER_GET_MIP_LEVELS = 28,
    RZ_STD_COUNT = 29
};

struct RzDeviceStandardFunctions {
    RzStandardFunc slots[RZ_STD_COUNT];
};

enum RzEngineStatus : RzInt32 {
    RZ_ENGINE_NONE = 0,
    RZ_ENGINE_BOOTED = 1,
    RZ_ENGINE_OPENED = 2,
    RZ_ENGINE_STARTED = 3,
};

// Most plug-ins one engine instance keeps a platform record for.
#define RZ_ENGINE_PLATFORM_SLOTS 16

// One plug-in's platform record in the engine instance: plug-in id (0: the
// slot is free) and its RzPlatformRecord, typed by that plug-in's ops.
struct RzEnginePlatformSlot {
    RzInt32 pluginId;
    const void *record;
};

typedef void *(*RzEntryPoolAllocFunc)(RzEntryPool *pool, RzMemoryHint hint);
typedef RzEntryPool *(*RzEntryPoolFreeFunc)(RzEntryPool *pool, void *entry);

// The fixed part of the engine instance. The per-engine data of the core
// modules and plug-ins follows it at the offsets the engine registry hands out.
struct RzEngineContext {
    RzCamera *curCamera;
    RzBspWorld *curWorld;
    RzUInt16 renderFrame;
    RzUInt16 lightFrame;
    RzDeviceBlock device;
    RzDeviceStandardFunctions stdFunc;
    RzListNode dirtyFrameList;
    RzFileIoTable fileFuncs;
    RzStringRoutineTable stringFuncs;
    RzAllocatorTable memoryFuncs;
    RzEntryPoolAllocFunc entryPoolAlloc;
    RzEntryPoolFreeFunc entryPoolFree;
    RzEngineStatus status;
    RzUInt32 arenaSize;
    // The plug-ins' platform records of this engine run (see RzPlatformRecord).
    RzEnginePlatformSlot platforms[RZ_ENGINE_PLATFORM_SLOTS];
};

// The current engine: the allocated context while opened, else a static copy.
extern RzEngineContext *RzEngineInstance;

// Per-engine data of a module at its registered offset.
#define RZ_ENGINE_DATA(offset, type) RZ_EXT_DATA(RzEngineInstance, offset, type)

// The device driver the engine is linked with: its device block (request
// handler and the rest, copied into the context by request 4) and its boot
// step (run at the end of boot; it registers the driver's raster extension).
struct RzDeviceDriver {
    RzDeviceBlock *(*deviceBlock)(void);
    RzBool (*boot)(void);
};
// Installs the driver that the next boot and open use. The Direct3D 9 driver
// installs itself; tests install a fake. Without a driver, boot fails.
void RzEngineSetDriver(const RzDeviceDriver *driver);
const RzDeviceDriver *RzEngineDriver(void);

// Boots with the allocator table (null: the C library's), flags (bit 0: plain
// allocation for every entry pool) and the resource-arena size. Non-zero on
// success; refused (0) unless the status is none. A failed boot leaves the
// status none with the memory module closed.
RzBool RzEngineBoot(const RzAllocatorTable *table, RzUInt32 flags, RzUInt32 arenaSize);
// Opens the driver on the window given in the first word of the parameters.
// 1 / 0 (0x80000001 when not booted, 0x80000016 for null parameters,
// 0x80000013 when the context cannot be allocated).
RzBool RzEngineOpenDevice(void *openParams);
// Starts the device and opens every module and plug-in. 1 / 0 (0x80000001
// unless opened). A failure closes what was opened and stops the device.
RzBool RzEngineStartDevice(void);
// Closes modules and plug-ins (last first) and stops the device; returns the
// driver's answer to request 3 (0 unless started).
RzBool RzEngineStopDevice(void);
// Releases the driver and frees the context; returns the driver's answer to
// request 1 (0 unless opened).
RzBool RzEngineCloseDevice(void);
// 1 when it shut down; 0 while an engine is still open (nothing changes).
RzBool RzEngineShutDown(void);
RzInt32 RzEngineOpenCount(void);
RzEngineStatus RzEngineGetStatus(void);
RzUInt32 RzEngineLibraryVersion(void);

// Per-engine data of a module or plug-in: offset, or -1.
RzInt32 RzEngineAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor open,
                             RzExtensionDestructor close);
RzInt32 RzEngineExtensionOffset(RzInt32 pluginId);
RzExtensionRegistry *RzEngineRegistry(void);

// ---------------------------------------------------------------------------
// Platform records: how a plug-in reaches its device side
//
// A plug-in with a device side (its Direct3D 9 pipelines, device resources,
// per-object device work) reaches that side through one record of this
// shape and through nothing else: no setter per callback, no hook tables,
// no globals of its own.
// Every such plug-in, engine or game, uses it the same way:
//
//   1. The plug-in's header declares its ops, a record of the per-object
//      operations it needs from the device side (empty when it needs none),
//      with two constants: `kPluginId` (the plug-in's id) and `kVersion`
//      (bumped whenever the ops change), and names the record type:
//          typedef RzPlatformRecord<RzpSkinPlatformOps> RzpSkinPlatform;
//   2. The device side defines one constant record and hands it to the
//      engine in its Rzp...D3D9Attach, between boot and open, then attaches
//      the plug-in:  RzEngineAttachPlatform(&kPlatform) && RzpSkinAttach().
//   3. The plug-in's engine open fetches it (RzEnginePlatform<Ops>()) and
//      calls open; its close calls close; per-object work calls ops.
//
// Contract of a record:
// - version: the plug-in's Ops::kVersion the device side was built for; the
//   engine refuses a record of another version.
// - open(flags, pipelines): run once by the plug-in's engine open. flags are
//   the plug-in's own bits (which pipelines to make); pipelines is the
//   plug-in's array of pipeline slots, all null on entry (null for a plug-in
//   without pipelines). open fills the slots the flags ask for and readies
//   the device side; 1 when all of it exists, else 0 with the slots null
//   and nothing left made (the plug-in's open then fails). Null: nothing to
//   make.
// - close(pipelines): run by the plug-in's engine close after a successful
//   open, with the same array: deletes what open made and nulls the slots.
//   Null: nothing to undo.
// - ops: the per-object operations; null when the plug-in needs none.
//
// The engine keeps the records in its instance for one run: boot starts
// with none and shut-down forgets them all, so two runs in one process each
// have the records they were given. A plug-in with no record opens, makes
// no pipelines, draws nothing with a device side and raises no error.
template <typename Ops>
struct RzPlatformRecord {
    RzUInt32 version;
    RzBool (*open)(RzUInt32 flags, RzRenderPipeline **pipelines);
    void (*close)(RzRenderPipeline **pipelines);
    const Ops *ops;
};

// Untyped store behind the two templates below (use those). Stores (null:
// removes) the record of a plug-in in the current engine instance. 1, or 0:
// 0x80000001 unless booted and not open, 0x80000017 when every slot is taken.
RzBool RzEngineSetPlatformRecord(RzInt32 pluginId, const void *record);
// The record of a plug-in in the current engine instance, or null (no error).
const void *RzEnginePlatformRecord(RzInt32 pluginId);

// Hands a plug-in's platform record to the current engine instance for this
// run (between boot and open; null removes it). 1, or 0 with nothing
// changed: 0x80000004 for a record of another version, else as
// RzEngineSetPlatformRecord.
template <typename Ops>
inline RzBool RzEngineAttachPlatform(const RzPlatformRecord<Ops> *record) {
    if (record != nullptr && record->version != Ops::kVersion) return RzErrorFalse(RZ_ERR_BAD_VERSION);
    return RzEngineSetPlatformRecord(Ops::kPluginId, record);
}

// The platform record the current engine instance holds for the plug-in of
// these ops, or null when it was given none.
template <typename Ops>
inline const RzPlatformRecord<Ops> *RzEnginePlatform(void) {
    return static_cast<const RzPlatformRecord<Ops> *>(RzEnginePlatformRecord(Ops::kPluginId));
}

// Device requests.
enum RzDeviceRequestId {
    RZ_DEVREQ_OPEN = 0,
    RZ_DEVREQ_CLOSE = 1,
    RZ_DEVREQ_START = 2,
    RZ_DEVREQ_STOP = 3,
    RZ_DEVREQ_GET_DEVICE_BLOCK = 4,
    RZ_DEVREQ_VIDEO_MODE_COUNT = 5,
    RZ_DEVREQ_VIDEO_MODE_INFO = 6,
    RZ_DEVREQ_USE_VIDEO_MODE = 7,
    RZ_DEVREQ_CURRENT_VIDEO_MODE = 10,
    RZ_DEVREQ_STANDARD_FUNCTIONS = 11,
    RZ_DEVREQ_SUBSYSTEM_COUNT = 13,
    RZ_DEVREQ_SUBSYSTEM_INFO = 14,
    RZ_DEVREQ_USE_SUBSYSTEM = 16,
    RZ_DEVREQ_FINALIZE_START = 17,
    RZ_DEVREQ_INITIATE_STOP = 18,
    RZ_DEVREQ_TEXDICT_DEVICE_ID = 22,
};

// Calls the device block's request handler; requests 13, 14, 16, 17 and 18
// that the driver does not answer are answered by the engine itself. Any
// other unanswered request raises 24 (plug-in id 1) and returns 0.
RzBool RzEngineDeviceRequest(RzDeviceBlock *device, RzInt32 request, void *out, void *inOut, RzInt32 n);

#define RZ_SUBSYSTEM_NAME_LENGTH 80
struct RzSubSystemRecord {
    RzChar name[RZ_SUBSYSTEM_NAME_LENGTH];
};

#define RZ_VIDEO_MODE_EXCLUSIVE 0x1
struct RzVideoModeRecord {
    RzInt32 width;
    RzInt32 height;
    RzInt32 depth;
    RzInt32 flags;
    RzInt32 refreshRate;
    RzInt32 format;
};

RzInt32 RzEngineSubSystemCount(void);
RzSubSystemRecord *RzEngineSubSystemDescription(RzSubSystemRecord *record, RzInt32 index);
RzBool RzEngineSelectSubSystem(RzInt32 index);
RzInt32 RzEngineVideoModeCount(void);
RzVideoModeRecord *RzEngineVideoModeDescription(RzVideoModeRecord *record, RzInt32 index);
RzInt32 RzEngineCurrentVideoModeIndex(void);
RzBool RzEngineSelectVideoMode(RzInt32 index);

// Trivial shared callbacks.
RzUIntPtr ReturnArgument(RzUIntPtr value, ...);
RzInt32 ReturnZero(void);
RzInt32 RzReturnOne(void);
void DoNothing(void);
// Standard-function stub that answers 0 (every unset slot).
RzBool RzStandardFuncReturnZero(void *out, void *in, RzInt32 n);

#endif

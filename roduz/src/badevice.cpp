// The engine instance and its lifecycle: boot, open, start and back again.
//
// Before open and after close the global context pointer designates a static
// copy of the fixed part, so the file, string and allocator tables answer even
// when no engine is open. Open allocates the context at the engine registry's
// size (fixed part plus every module's per-engine data) and copies the fixed
// part into it; close copies it back.
#include "badevice.h"

#include <cstring>

#include "rzmodules.h"

// Brings the engine up in stages and takes it down again: boot prepares the tables and registers
// the modules, open allocates a context and connects the driver, start runs the registered
// constructors, and stop, close and shut-down undo these in reverse. The status field gates the
// steps, so a call out of turn is refused. Device work goes through one request function, which
// tries the driver's handler first and falls back to built-in answers for a few requests. A stage
// that fails part way undoes what it had already done, so the status stays where it was before the
// call.
static RzEngineContext staticContext;
RzEngineContext *RzEngineInstance = &staticContext;

// The registry starts at the size of the fixed part, so module data gets offsets behind it and
// cannot overlap the context's own fields.
static RzExtensionRegistry engineRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzEngineContext));
static RzInt32 engineOpenCount = 0;
// Only the pointer is kept, so the driver record must outlive its use here. Shut-down does not
// reset it, and a later boot uses the same driver again.
static const RzDeviceDriver *engineDriver = nullptr;

static const RzMemoryHint kContextHint = 0x40000;
static const RzUInt32 kLibraryVersion = 0x36003;

// ---------------------------------------------------------------------------
// Trivial shared callbacks

RzUIntPtr ReturnArgument(RzUIntPtr value, ...) { return value; }
RzInt32 ReturnZero(void) { return 0; }
RzInt32 RzReturnOne(void) { return 1; }
void DoNothing(void) {}
RzBool RzStandardFuncReturnZero(void *, void *, RzInt32) { return 0; }

// ---------------------------------------------------------------------------
// Small core modules: colour (no state) and the reserved pool.

static RzInt32 colourOpenCount = 0;

// Returning the object reports success to the registry; a constructor that returns null makes the
// start fail.
static void *ColourModuleOpen(void *object, RzInt32, RzInt32) {
    ++colourOpenCount;
    return object;
}

static void *ColourModuleClose(void *object, RzInt32, RzInt32) {
    --colourOpenCount;
    return object;
}

// Size 0 reserves no bytes in the context. The module is registered only so that its open and
// close callbacks run.
RzInt32 RzColourModuleRegister(void) {
    return RzEngineAddExtension(0, RZ_ID_COLOUR_MODULE, ColourModuleOpen, ColourModuleClose);
}

// Per-engine data of the reserved pool module, reached at the offset the registry passes to the
// callbacks.
struct ReservedPoolModule {
    RzEntryPool *pool;
};

static void *ReservedPoolOpen(void *object, RzInt32 offset, RzInt32) {
    ReservedPoolModule *module = RZ_EXT_DATA(object, offset, ReservedPoolModule);
    module->pool = RzEntryPoolNewInPlace(33, 16, 0, 1, nullptr, RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_RESERVED_POOL_MODULE));
    // A null result here makes the registry construction in RzEngineStartDevice fail, which then
    // stops the device.
    return module->pool != nullptr ? object : nullptr;
}

static void *ReservedPoolClose(void *object, RzInt32 offset, RzInt32) {
    ReservedPoolModule *module = RZ_EXT_DATA(object, offset, ReservedPoolModule);
    // The pointer is nulled after the delete, so running this again on the same context does not
    // delete the pool twice.
    if (module->pool != nullptr) {
        RzEntryPoolDelete(module->pool);
        module->pool = nullptr;
    }
    return object;
}

RzInt32 RzReservedPoolModuleRegister(void) {
    return RzEngineAddExtension(sizeof(ReservedPoolModule), RZ_ID_RESERVED_POOL_MODULE, ReservedPoolOpen,
                                ReservedPoolClose);
}

// The core modules in the order the engine opens them.
static RzInt32 (*const kCoreModules[])(void) = {
    RzErrorModuleRegister,   RzVectorModuleRegister,  RzColourModuleRegister,  RzMatrixModuleRegister,
    RzFrameModuleRegister,   RzStreamModuleRegister,  RzCameraModuleRegister,  RzImageModuleRegister,
    RzRasterModuleRegister,  RzTextureModuleRegister, RzPipelineModuleRegister, RzReservedPoolModuleRegister,
    RzIm3DModuleRegister,    RzResourceArenaModuleRegister,
};
// A module added to or removed from the table needs the same change here, or the build stops.
static_assert(sizeof(kCoreModules) / sizeof(kCoreModules[0]) == 14, "the engine has 14 core modules");

// ---------------------------------------------------------------------------
// Driver and device requests

void RzEngineSetDriver(const RzDeviceDriver *driver) { engineDriver = driver; }
const RzDeviceDriver *RzEngineDriver(void) { return engineDriver; }

// A non-zero answer from the driver is passed on unchanged, so callers should test for non-zero
// rather than for 1. An answer of 0 means "not answered" and leads to the switch, where the engine
// stands in for some requests. What is left raises the error and returns 0.
RzBool RzEngineDeviceRequest(RzDeviceBlock *device, RzInt32 request, void *out, void *inOut, RzInt32 n) {
    if (device != nullptr && device->request != nullptr) {
        const RzBool answer = device->request(request, out, inOut, n);
        if (answer) {
            return answer;
        }
    }
    // What a driver with one sub-system need not answer, the engine answers.
    switch (request) {
    case RZ_DEVREQ_SUBSYSTEM_COUNT:
        *static_cast<RzInt32 *>(out) = 1;
        return RZ_TRUE;
    case RZ_DEVREQ_SUBSYSTEM_INFO:
        if (n == 0) {
            RzEngineInstance->stringFuncs.strcpy(static_cast<RzSubSystemRecord *>(out)->name,
                                                 "Only rendering sub system");
            return RZ_TRUE;
        }
        break;
    case RZ_DEVREQ_USE_SUBSYSTEM:
        if (n == 0) {
            return RZ_TRUE;
        }
        break;
    // These two are notifications that a driver may ignore, so going unanswered counts as success
    // and raises no error.
    case RZ_DEVREQ_FINALIZE_START:
    case RZ_DEVREQ_INITIATE_STOP:
        return RZ_TRUE;
    default:
        break;
    }
    RzErrorSet(RZ_PLUGIN_CORE, RzErrorFormat(RZ_CORE_ERR_REQUEST_UNANSWERED, request));
    return RZ_FALSE;
}

// Uses the device block of whichever context is current, so RzEngineInstance must already point at
// the right one.
static RzBool Request(RzInt32 request, void *out, void *inOut, RzInt32 n) {
    return RzEngineDeviceRequest(&RzEngineInstance->device, request, out, inOut, n);
}

// ---------------------------------------------------------------------------
// Lifecycle

RzEngineStatus RzEngineGetStatus(void) { return RzEngineInstance->status; }
RzInt32 RzEngineOpenCount(void) { return engineOpenCount; }
RzUInt32 RzEngineLibraryVersion(void) { return kLibraryVersion; }
RzExtensionRegistry *RzEngineRegistry(void) { return &engineRegistry; }

// No copy callback is given: open and close carry over only the fixed part, by memcpy, and leave
// module data out.
RzInt32 RzEngineAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor open,
                             RzExtensionDestructor close) {
    return RzExtensionRegistryAdd(&engineRegistry, size, pluginId, open, close, nullptr);
}

RzInt32 RzEngineExtensionOffset(RzInt32 pluginId) { return RzExtensionRegistryOffset(&engineRegistry, pluginId); }

// ---------------------------------------------------------------------------
// Platform records

static void ForgetPlatformRecords(RzEngineContext *context) {
    for (RzEnginePlatformSlot &slot : context->platforms) slot = RzEnginePlatformSlot{0, nullptr};
}

RzBool RzEngineSetPlatformRecord(RzInt32 pluginId, const void *record) {
    RzEngineContext *context = RzEngineInstance;
    // Records go to the instance that the next open copies: not before boot
    // (boot starts with none) nor while open (the plug-ins use them).
    if (context != &staticContext || context->status != RZ_ENGINE_BOOTED || pluginId == 0)
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    // The first free slot is only remembered while the scan goes on, because the id may sit
    // further along. With slot 0 free and id 7 in slot 1, storing id 7 must replace slot 1;
    // filling slot 0 at once would leave two records for one id.
    RzEnginePlatformSlot *empty = nullptr;
    for (RzEnginePlatformSlot &slot : context->platforms) {
        if (slot.pluginId == pluginId) {
            slot = record != nullptr ? RzEnginePlatformSlot{pluginId, record} : RzEnginePlatformSlot{0, nullptr};
            return RZ_TRUE;
        }
        if (slot.pluginId == 0 && empty == nullptr) empty = &slot;
    }
    // Removing a record that was not there counts as success, since the result is the same.
    if (record == nullptr) return RZ_TRUE;
    // With 16 different ids stored, a 17th is refused, while replacing one of the 16 still works
    // because it returns inside the loop.
    if (empty == nullptr) return RzErrorFalse(RZ_ERR_PLUGIN_REGISTRATION);
    *empty = RzEnginePlatformSlot{pluginId, record};
    return RZ_TRUE;
}

const void *RzEnginePlatformRecord(RzInt32 pluginId) {
    // Id 0 marks a free slot, so searching for it would match an empty entry rather than a
    // plug-in.
    if (RzEngineInstance == nullptr || pluginId == 0) return nullptr;
    for (const RzEnginePlatformSlot &slot : RzEngineInstance->platforms) {
        if (slot.pluginId == pluginId) return slot.record;
    }
    return nullptr;
}

// Undoes the boot stages that follow the memory module's opening.
static void UndoBoot(void) {
    // Runs against the order of boot: the registries were opened after the memory module, so they
    // are released before it closes.
    RzExtensionRegistriesRelease();
    RzMemoryModuleClose();
    RzEntryPoolSetPlainMode(RZ_FALSE);
    ForgetPlatformRecords(&staticContext);
    staticContext.status = RZ_ENGINE_NONE;
}

RzBool RzEngineBoot(const RzAllocatorTable *table, RzUInt32 flags, RzUInt32 arenaSize) {
    RzEngineInstance = &staticContext;
    if (staticContext.status != RZ_ENGINE_NONE || engineOpenCount != 0) {
        return RZ_FALSE;
    }
    const bool plain = (flags & 1u) != 0;
    // The pool mode and the two pool function pointers below are chosen from the same flag and
    // must agree, so that entries are freed by the counterpart of the function that allocated
    // them.
    RzEntryPoolSetPlainMode(plain ? RZ_TRUE : RZ_FALSE);
    staticContext.entryPoolAlloc = plain ? RzEntryPoolPlainAlloc : RzEntryPoolBitmapAlloc;
    staticContext.entryPoolFree = plain ? RzEntryPoolPlainFree : RzEntryPoolBitmapFree;
    staticContext.arenaSize = arenaSize;
    RzListInit(&staticContext.dirtyFrameList);
    ForgetPlatformRecords(&staticContext);

    RzStringRoutineTableFillDefault(&staticContext.stringFuncs);
    // Each early failure undoes just the stages reached: here only the pool mode, after a registry
    // failure also the memory module, and from the module loop onwards everything through
    // UndoBoot.
    if (!RzMemoryModuleOpen(table)) {
        RzEntryPoolSetPlainMode(RZ_FALSE);
        return RZ_FALSE;
    }
    RzFileIoTableFillDefault(&staticContext.fileFuncs);
    if (!RzExtensionRegistryOpen()) {
        RzMemoryModuleClose();
        RzEntryPoolSetPlainMode(RZ_FALSE);
        return RZ_FALSE;
    }

    for (RzInt32 (*registerModule)(void) : kCoreModules) {
        // A registration returns the module's offset, which may be 0 or more, so only a negative
        // value is a failure.
        if (registerModule() < 0) {
            UndoBoot();
            return RZ_FALSE;
        }
    }

    // A missing driver, or one without a boot step, counts as a failed boot.
    const RzBool booted = (engineDriver != nullptr && engineDriver->boot != nullptr) ? engineDriver->boot() : RZ_FALSE;
    if (!booted) {
        UndoBoot();
        return RZ_FALSE;
    }
    // Set last, so the status reads booted only once every stage has succeeded.
    staticContext.status = RZ_ENGINE_BOOTED;
    return booted;
}

// Makes the static copy current again with the context's fixed part, and
// frees the context.
static void ReturnToStaticCopy(RzEngineContext *context) {
    // The fixed part is copied before the free, and the free goes through the static copy's table,
    // because the context's own table lies inside the block being released. The status comes along
    // too: still booted after a failed open, but opened after a close, which must then reset it.
    // The caller's context pointer is dead afterwards.
    std::memcpy(&staticContext, context, sizeof(RzEngineContext));
    RzEngineInstance = &staticContext;
    staticContext.memoryFuncs.free(context);
}

RzBool RzEngineOpenDevice(void *openParams) {
    if (RzEngineInstance == nullptr) {
        RzEngineInstance = &staticContext;
    }
    if (RzEngineInstance->status != RZ_ENGINE_BOOTED) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    if (openParams == nullptr) {
        RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
        return RZ_FALSE;
    }
    // The driver's own block is needed for the first request, since the context has no working
    // request handler until that request has filled its device block.
    RzDeviceBlock *driverBlock =
        (engineDriver != nullptr && engineDriver->deviceBlock != nullptr) ? engineDriver->deviceBlock() : nullptr;
    if (driverBlock == nullptr) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    // The size is read once, here. Module or plug-in data registered after this point has no room
    // in the allocated block, so registration belongs before open.
    const std::size_t size = static_cast<std::size_t>(engineRegistry.currentSize);
    RzEngineContext *context = static_cast<RzEngineContext *>(staticContext.memoryFuncs.malloc(size, kContextHint));
    if (context == nullptr) {
        RzErrorSet(0, RzErrorFormat(RZ_ERR_NO_MEMORY, size));
        return RZ_FALSE;
    }
    // Clears the module data behind the fixed part as well, so constructors find zeroes there; the
    // copy below fills only the fixed part.
    std::memset(context, 0, size);
    std::memcpy(context, &staticContext, sizeof(RzEngineContext));
    // The copied list head still holds the links of the static copy's list, so it is initialised
    // again at its new address.
    RzListInit(&context->dirtyFrameList);
    // Must come before the open request, which Request sends through the current instance's device
    // block.
    RzEngineInstance = context;

    // The driver copies what it needs of the allocator table: the context it
    // lives in is freed at close.
    if (!RzEngineDeviceRequest(driverBlock, RZ_DEVREQ_GET_DEVICE_BLOCK, &context->device, &context->memoryFuncs, 0) ||
        !Request(RZ_DEVREQ_OPEN, nullptr, openParams, 0)) {
        ReturnToStaticCopy(context);
        return RZ_FALSE;
    }
    // Filling the table with the stub first means a slot the driver leaves alone answers 0 when
    // called, instead of being a null pointer.
    for (RzStandardFunc &slot : context->stdFunc.slots) {
        slot = RzStandardFuncReturnZero;
    }
    if (!Request(RZ_DEVREQ_STANDARD_FUNCTIONS, &context->stdFunc, nullptr, RZ_STD_COUNT)) {
        // The driver is already open at this point, so it has to be closed before the context
        // holding its device block is freed.
        Request(RZ_DEVREQ_CLOSE, nullptr, nullptr, 0);
        ReturnToStaticCopy(context);
        return RZ_FALSE;
    }
    ++engineOpenCount;
    context->status = RZ_ENGINE_OPENED;
    return RZ_TRUE;
}

RzBool RzEngineStartDevice(void) {
    RzEngineContext *context = RzEngineInstance;
    if (context->status != RZ_ENGINE_OPENED) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    // The device starts before the modules, so their constructors run on a started device; if one
    // fails, the device is stopped again and the status stays opened.
    if (!Request(RZ_DEVREQ_START, nullptr, nullptr, 0)) {
        return RZ_FALSE;
    }
    // Opens every module and plug-in in registration order; a failure closes
    // those already opened.
    if (RzExtensionRegistryConstruct(&engineRegistry, context) == nullptr) {
        Request(RZ_DEVREQ_STOP, nullptr, nullptr, 0);
        return RZ_FALSE;
    }
    // Waits until the constructors, the image module's among them, have run.
    RzImageSetGammaValue(context->device.gamma);
    Request(RZ_DEVREQ_FINALIZE_START, nullptr, nullptr, 0);
    // Changes only now, so during the constructors the status still reads opened.
    context->status = RZ_ENGINE_STARTED;
    return RZ_TRUE;
}

RzBool RzEngineStopDevice(void) {
    RzEngineContext *context = RzEngineInstance;
    if (context->status != RZ_ENGINE_STARTED) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    // Tells the driver before the modules close; the stop request itself follows their
    // destructors, so these still run with the device started.
    Request(RZ_DEVREQ_INITIATE_STOP, nullptr, nullptr, 0);
    RzExtensionRegistryDestruct(&engineRegistry, context);
    // The modules are closed whatever the device answers, so a retry must not
    // close them again.
    context->status = RZ_ENGINE_OPENED;
    return Request(RZ_DEVREQ_STOP, nullptr, nullptr, 0);
}

RzBool RzEngineCloseDevice(void) {
    RzEngineContext *context = RzEngineInstance;
    if (context->status != RZ_ENGINE_OPENED) {
        RzErrorSetCommon(RZ_ERR_BAD_STATE);
        return RZ_FALSE;
    }
    const RzBool answer = Request(RZ_DEVREQ_CLOSE, nullptr, nullptr, 0);
    // A refused close leaves the context allocated, current and opened, so the call can be
    // repeated.
    if (!answer) {
        return RZ_FALSE;
    }
    ReturnToStaticCopy(context);
    --engineOpenCount;
    // The copy brought back the opened status, which would otherwise block the next open and boot.
    staticContext.status = RZ_ENGINE_BOOTED;
    return answer;
}

RzBool RzEngineShutDown(void) {
    if (engineOpenCount != 0) {
        return RZ_FALSE;
    }
    // Shutting down an engine that is not booted succeeds and does nothing, so repeated calls do
    // no harm.
    if (staticContext.status == RZ_ENGINE_NONE) {
        return RZ_TRUE;
    }
    UndoBoot();
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Sub-systems and video modes

RzInt32 RzEngineSubSystemCount(void) {
    RzInt32 count = 1;
    // Failure gives 0 here, whereas RzEngineVideoModeCount gives -1; callers cannot share one
    // check for both.
    return Request(RZ_DEVREQ_SUBSYSTEM_COUNT, &count, nullptr, 0) ? count : 0;
}

RzSubSystemRecord *RzEngineSubSystemDescription(RzSubSystemRecord *record, RzInt32 index) {
    // Returns the caller's own record as the success value, and null when the index was not
    // answered.
    return Request(RZ_DEVREQ_SUBSYSTEM_INFO, record, nullptr, index) ? record : nullptr;
}

RzBool RzEngineSelectSubSystem(RzInt32 index) {
    // Reduces the driver's non-zero answer to exactly RZ_TRUE.
    return Request(RZ_DEVREQ_USE_SUBSYSTEM, nullptr, nullptr, index) ? RZ_TRUE : RZ_FALSE;
}

RzInt32 RzEngineVideoModeCount(void) {
    RzInt32 count = 0;
    // The -1 keeps a failed request apart from a driver that reports zero modes.
    return Request(RZ_DEVREQ_VIDEO_MODE_COUNT, &count, nullptr, 0) ? count : -1;
}

RzVideoModeRecord *RzEngineVideoModeDescription(RzVideoModeRecord *record, RzInt32 index) {
    return Request(RZ_DEVREQ_VIDEO_MODE_INFO, record, nullptr, index) ? record : nullptr;
}

RzInt32 RzEngineCurrentVideoModeIndex(void) {
    // Starting from -1 means a driver that answers without writing an index still yields the
    // failure value.
    RzInt32 index = -1;
    return Request(RZ_DEVREQ_CURRENT_VIDEO_MODE, &index, nullptr, 0) ? index : -1;
}

RzBool RzEngineSelectVideoMode(RzInt32 index) {
    return Request(RZ_DEVREQ_USE_VIDEO_MODE, nullptr, nullptr, index) ? RZ_TRUE : RZ_FALSE;
}

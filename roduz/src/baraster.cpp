// Rasters: records, pool, plug-in data and the device standard functions
// that create, lock, show and carve them.
#include "baraster.h"

#include <cstring>

#include "badevice.h"
#include "batextur.h"
#include "rzmodules.h"
#include "plcore/baresour.h"

// Keeps raster records in an engine-lifetime pool and hands the pixel work to the device's
// standard functions, nearly always through CallSlot. The extension registry decides the size of a
// pool entry, so plug-in data has to be registered before the engine opens the module and builds
// the pool. Creation takes an entry, runs the plug-in constructors and then calls the device;
// deletion calls the device first, then the destructors, then gives the entry back. Module() is
// the gate to the shared state and yields null outside the open period.
static const RzMemoryHint kRasterPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_RASTER_MODULE);
static const RzMemoryHint kRasterHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_RASTER_MODULE);

// Per-engine data of the raster module.
struct RzDeviceRasterModule {
    // Points at the placeholder from open until close, so a reader gets a usable record even when
    // no real raster is current.
    RzDeviceRaster *currentContext;
    // Lives inside the engine block, not in the pool, and no plug-in constructors run on it. It
    // has no extension data behind it and must not go to RzDeviceRasterDelete.
    RzDeviceRaster placeholder;
    RzEntryPool *pool;
};

static RzInt32 rasterModuleOffset = -1;
// Kept apart from the offset because registration already sets the offset, long before a pool
// exists.
static RzBool rasterModuleOpen = RZ_FALSE;
// Starts at the size of the bare record, so plug-in data lies behind the RzDeviceRaster fields in
// the same pool entry.
static RzExtensionRegistry rasterRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzDeviceRaster));
static RzInt32 rasterEntriesPerBlock = 128;
static RzInt32 rasterPreallocatedBlocks = 1;

static RzDeviceRasterModule *Module(void) {
    if (!rasterModuleOpen || rasterModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(rasterModuleOffset, RzDeviceRasterModule);
}

// Calls a device standard function; an empty slot fails.
static RzBool CallSlot(RzInt32 slot, void *out, void *in, RzInt32 n) {
    // The engine instance must already exist, since only the slot is tested. An empty slot records
    // no error here, so callers see it just like a refusal by the device.
    RzStandardFunc function = RzEngineInstance->stdFunc.slots[slot];
    return function != nullptr ? function(out, in, n) : RZ_FALSE;
}

static void *RasterModuleOpen(void *object, RzInt32 offset, RzInt32) {
    rasterModuleOffset = offset;
    RzDeviceRasterModule *module = RZ_EXT_DATA(object, offset, RzDeviceRasterModule);
    std::memset(&module->placeholder, 0, sizeof module->placeholder);
    module->placeholder.type = RZ_RASTER_NORMAL;
    module->placeholder.creationFlags = RZ_RASTER_DONT_ALLOCATE;
    module->currentContext = &module->placeholder;
    // The entry size is fixed at this point from the registry's current size; an extension added
    // later would have no room in entries of this pool.
    module->pool = RzEntryPoolNewInPlace(static_cast<RzUInt32>(rasterRegistry.currentSize),
                                         static_cast<RzUInt32>(rasterEntriesPerBlock), 0,
                                         static_cast<RzUInt32>(rasterPreallocatedBlocks), nullptr, kRasterPoolHint);
    if (module->pool == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return nullptr;
    }
    // Raised last, so that Module() keeps returning null when the pool could not be made.
    rasterModuleOpen = RZ_TRUE;
    return object;
}

static void *RasterModuleClose(void *object, RzInt32 offset, RzInt32) {
    RzDeviceRasterModule *module = RZ_EXT_DATA(object, offset, RzDeviceRasterModule);
    RzEntryPoolDelete(module->pool);
    module->pool = nullptr;
    module->currentContext = nullptr;
    // From here on Module() returns null, so RzDeviceRasterNew fails with a bad-state error
    // instead of using the deleted pool.
    rasterModuleOpen = RZ_FALSE;
    return object;
}

RzInt32 RzRasterModuleRegister(void) {
    rasterModuleOffset = RzEngineAddExtension(sizeof(RzDeviceRasterModule), RZ_ID_RASTER_MODULE, RasterModuleOpen,
                                              RasterModuleClose);
    return rasterModuleOffset;
}

RzExtensionRegistry *RzDeviceRasterRegistry(void) { return &rasterRegistry; }

RzInt32 RzDeviceRasterAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                   RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&rasterRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzDeviceRasterExtensionOffset(RzInt32 pluginId) { return RzExtensionRegistryOffset(&rasterRegistry, pluginId); }

void RzDeviceRasterSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    // Out-of-range values are raised to the smallest usable ones: (0, -3) is stored as 1 entry per
    // block and 0 preallocated blocks.
    rasterEntriesPerBlock = entriesPerBlock > 0 ? entriesPerBlock : 1;
    rasterPreallocatedBlocks = preallocatedBlocks >= 0 ? preallocatedBlocks : 0;
}

RzDeviceRaster *RzDeviceRasterNew(RzInt32 width, RzInt32 height, RzInt32 depth, RzInt32 creationWord) {
    RzDeviceRasterModule *module = Module();
    if (module == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_BAD_STATE);
    }
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(RzEntryPoolAlloc(module->pool, kRasterHint));
    if (raster == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NO_MEMORY);
    }
    // Clears the base record only; the extension bytes behind it are left to the plug-in
    // constructors.
    std::memset(raster, 0, sizeof *raster);
    // A raster starts as its own top level. RzDeviceRasterCarve relies on this when it copies
    // parent->parent.
    raster->parent = raster;
    raster->width = width;
    raster->height = height;
    raster->depth = depth;
    // The plug-in data is set up before the device creates the raster: the
    // driver fills its own extension while creating, and a constructor run
    // afterwards would wipe what it wrote.
    if (RzExtensionRegistryConstruct(&rasterRegistry, raster) == nullptr) {
        RzEntryPoolFree(module->pool, raster);
        return nullptr;
    }
    if (!CallSlot(RZ_STD_RASTER_CREATE, nullptr, raster, creationWord)) {
        // The device made nothing, so its destroy slot is not called; only the constructors and
        // the pool allocation are undone.
        RzExtensionRegistryDestruct(&rasterRegistry, raster);
        RzEntryPoolFree(module->pool, raster);
        return nullptr;
    }
    return raster;
}

RzBool RzDeviceRasterDelete(RzDeviceRaster *raster) {
    if (raster == nullptr) {
        return RZ_TRUE;
    }
    // The device releases its objects while its extension still holds them;
    // the destructors run afterwards.
    CallSlot(RZ_STD_RASTER_DESTROY, nullptr, raster, 0);
    RzExtensionRegistryDestruct(&rasterRegistry, raster);
    RzDeviceRasterModule *module = Module();
    // With the module closed there is no pool left to take the entry.
    if (module != nullptr) {
        RzEntryPoolFree(module->pool, raster);
    }
    return RZ_TRUE;
}

RzUInt8 *RzDeviceRasterLock(RzDeviceRaster *raster, RzUInt8 level, RzInt32 lockMode) {
    if (raster == nullptr) {
        return RzErrorNull<RzUInt8>(RZ_ERR_NULL_ARGUMENT);
    }
    void *pixels = nullptr;
    // The level sits above the low byte that holds the mode: level 2 with RZ_RASTER_LOCK_READ (2)
    // passes 2 + 2 * 256 = 514. Modes must therefore stay below 256.
    if (!CallSlot(RZ_STD_RASTER_LOCK, &pixels, raster, lockMode + (level & 0xFF) * 256)) {
        return nullptr;
    }
    return static_cast<RzUInt8 *>(pixels);
}

RzDeviceRaster *RzDeviceRasterUnlock(RzDeviceRaster *raster) {
    if (raster == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    // Unlike the lock, this passes the pixel pointer stored on the raster itself, not the address
    // of a result.
    return CallSlot(RZ_STD_RASTER_UNLOCK, raster->pixels, raster, 0) ? raster : nullptr;
}

RzUInt8 *RzDeviceRasterLockPalette(RzDeviceRaster *raster, RzInt32 lockMode) {
    if (raster == nullptr) {
        return RzErrorNull<RzUInt8>(RZ_ERR_NULL_ARGUMENT);
    }
    void *palette = nullptr;
    if (!CallSlot(RZ_STD_RASTER_LOCK_PALETTE, &palette, raster, lockMode)) {
        return nullptr;
    }
    return static_cast<RzUInt8 *>(palette);
}

RzDeviceRaster *RzDeviceRasterUnlockPalette(RzDeviceRaster *raster) {
    if (raster == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    if (!CallSlot(RZ_STD_RASTER_UNLOCK_PALETTE, nullptr, raster, 0)) {
        return nullptr;
    }
    // Reached only after the device agreed, so a refused unlock leaves the raster marked as
    // locked. The mask drops bits 0x08 and 0x10 and keeps the others: 0x1B becomes 0x03.
    raster->privateFlags &= static_cast<RzUInt8>(
        ~(RZ_RASTER_PRIVATE_PALETTE_LOCKED_READ | RZ_RASTER_PRIVATE_PALETTE_LOCKED_WRITE));
    return raster;
}

RzInt32 RzDeviceRasterMipLevelCount(RzDeviceRaster *raster) {
    if (raster == nullptr) {
        RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
        return -1;
    }
    // Without the mip-level bit the answer is known, and the device is not asked.
    if (!(raster->format & RZ_RASTER_FORMAT_MIPMAP)) {
        return 1;
    }
    RzInt32 count = 0;
    return CallSlot(RZ_STD_RASTER_GET_MIP_LEVELS, &count, raster, 0) ? count : -1;
}

RzDeviceRaster *RzDeviceRasterShow(RzDeviceRaster *raster, void *deviceData, RzInt32 flags) {
    // The arena moves to its next frame before the device is called, so it advances even when the
    // show fails.
    RzResourceArenaNewFrame();
    return CallSlot(RZ_STD_RASTER_SHOW, raster, deviceData, flags) ? raster : nullptr;
}

RzDeviceRaster *RzDeviceRasterCarve(RzDeviceRaster *raster, RzDeviceRaster *parent, const RzRasterRect *rect) {
    if (raster == nullptr || parent == nullptr || rect == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    // Only a raster made without pixels of its own may take on a parent's.
    if (!(raster->creationFlags & RZ_RASTER_DONT_ALLOCATE)) {
        return nullptr;
    }
    raster->width = rect->width;
    raster->height = rect->height;
    // Offsets are relative to the top-level raster, so they add up through nested carves: a parent
    // at x 16 and a rectangle at x 4 give 20. The sum has to fit in 16 bits.
    raster->offsetX = static_cast<RzInt16>(parent->offsetX + rect->x);
    raster->offsetY = static_cast<RzInt16>(parent->offsetY + rect->y);
    if (!CallSlot(RZ_STD_RASTER_SUB_RASTER, raster, parent, 0)) {
        return nullptr;
    }
    // Takes the parent's top level rather than the parent itself, which matches the summed offsets
    // and keeps the chain one step long. It is set only on success.
    raster->parent = parent->parent;
    return raster;
}

RzDeviceRaster *RzDeviceRasterCurrentContext(void) {
    RzDeviceRasterModule *module = Module();
    return module != nullptr ? module->currentContext : nullptr;
}

RzBool RzDeviceRasterBuildMipLevels(RzDeviceRaster *raster, RzPixelImage *image) {
    RzMipBuildCallback build = RzNamedTextureMipBuilder();
    // A missing builder callback gives 0 just like a null raster, with no error recorded here; the
    // image is passed on unchecked.
    if (raster == nullptr || build == nullptr) {
        return RZ_FALSE;
    }
    return build(raster, image) != nullptr ? RZ_TRUE : RZ_FALSE;
}

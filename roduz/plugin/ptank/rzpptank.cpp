// The particle-tank plug-in: registration, the tank record on atomics, tank
// creation with its property layout, locking and the atomic render callback.
#include "barendst.h"
#include "rzpptank.h"

#include "badevice.h"
#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

namespace {

// Engine render states read at creation: blend modes and vertex alpha.

const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_PTANK_PLUGIN_ID);
const RzMemoryHint kInterleavedHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0);
const RzMemoryHint kSeparateHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_PTANK_PLUGIN_ID);

// Storage order: property bit and element size.
struct PropertyInfo {
    RzUInt32 bit;
    RzInt32 size;
};
// The order is fixed: LayOut and RzpPTankLockProperty use the position in this table as the index
// into tank->properties, while the writer callbacks use the RZP_PTANK_INDEX_ constants. Both must
// agree, and the sizes must match what those callbacks read, such as 64 bytes for a whole
// RzAffineMatrix.
const PropertyInfo kProperties[] = {
    {RZP_PTANK_POSITION, 12}, {RZP_PTANK_MATRIX, 64},         {RZP_PTANK_NORMAL, 12},
    {RZP_PTANK_SIZE, 8},      {RZP_PTANK_COLOUR, 4},          {RZP_PTANK_VERTEX_COLOURS, 16},
    {RZP_PTANK_ROTATION, 4},  {RZP_PTANK_VERTEX_TEXRECT, 16}, {RZP_PTANK_VERTEX_TEXPAIRS, 32},
};
static_assert(sizeof kProperties / sizeof kProperties[0] == RZP_PTANK_PROPERTIES, "one entry per property");

// Stays negative until RzpPTankAttach has succeeded; creation and RzpPTankOfAtomic test for that
// before they touch an atomic's slot.
RzInt32 atomicOffset = -1;

// Adds the offset without a check, so it is valid only once the plug-in is attached.
RzpPTankData **Slot(const RzDrawableAtomic *atomic) {
    return RZ_EXT_DATA(const_cast<RzDrawableAtomic *>(atomic), atomicOffset, RzpPTankData *);
}

void *EngineOpen(void *object, RzInt32, RzInt32) {
    const RzpPTankPlatform *platform = RzEnginePlatform<RzpPTankPlatformOps>();
    // A platform without an open callback, or no platform at all, counts as success. Only an open
    // that reports failure makes this return null.
    if (platform && platform->open && !platform->open(0, nullptr)) return nullptr;
    return object;
}

void *EngineClose(void *object, RzInt32, RzInt32) {
    const RzpPTankPlatform *platform = RzEnginePlatform<RzpPTankPlatformOps>();
    if (platform && platform->close) platform->close(nullptr);
    return object;
}

// The geometry's first material, or null.
RzSurfaceMaterial *FirstMaterial(const RzDrawableAtomic *atomic) {
    // An atomic has no geometry when creation fails before the create callback has built one, and
    // the destructor still comes through here then.
    return atomic->geometry ? RzMaterialArrayGet(&atomic->geometry->materials, 0) : nullptr;
}

// A null slot is what marks an atomic as not being a tank, and all the lookups depend on it.
void *AtomicConstruct(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, RzpPTankData *) = nullptr;
    return object;
}

void *AtomicDestroy(void *object, RzInt32 offset, RzInt32) {
    // Taken by reference so that the assignment at the end clears the slot itself. The destructor
    // runs for ordinary atomics too, where the slot is null and nothing happens.
    RzpPTankData *&tank = *RZ_EXT_DATA(object, offset, RzpPTankData *);
    if (tank) {
        RzSurfaceMaterial *material = FirstMaterial(static_cast<RzDrawableAtomic *>(object));
        if (material) RzSurfaceMaterialSetTexture(material, nullptr);
        // Frees the block whether LayOut or a table's allocate callback made it, so allocate must
        // return memory that RzEngineFree can release.
        RzEngineFree(tank->dataBlock);
        RzEngineFree(tank);
        tank = nullptr;
    }
    return object;
}

// Lays out the properties of the tank's data flags in one block. 1, or 0
// with 0x80000013.
RzBool LayOut(RzpPTankData *tank) {
    const bool interleaved = (tank->dataFlags & RZP_PTANK_INTERLEAVED) != 0;
    RzInt32 recordSize = 0;
    RzInt32 count = 0;
    // Adds up one particle's bytes over the chosen properties: position 12, size 8 and colour 4
    // make 24. The total is the same for both layouts, only the arrangement differs.
    for (const PropertyInfo &p : kProperties) {
        if (tank->dataFlags & p.bit) {
            recordSize += p.size;
            ++count;
        }
    }
    // The particle cap keeps this below 2^31.
    const std::size_t bytes = static_cast<std::size_t>(recordSize) * static_cast<std::size_t>(tank->maxCount) + 16;
    void *block = RzMalloc(bytes, interleaved ? kInterleavedHint : kSeparateHint);
    if (block == nullptr) return RzErrorFalse(RZ_ERR_NO_MEMORY);
    // Keeps the pointer as allocated, since that is the one to free; the rounded pointer below may
    // lie inside the block.
    tank->dataBlock = block;
    // The 16 spare bytes cover the rounding, which skips at most 15: a block at 0x1008 starts its
    // data at 0x1010. Only the start of the data is aligned this way, not each property.
    RzUInt8 *next = reinterpret_cast<RzUInt8 *>(RZ_ALIGN_UP(reinterpret_cast<RzUIntPtr>(block), 16));
    for (RzInt32 i = 0; i < RZP_PTANK_PROPERTIES; ++i) {
        const PropertyInfo &p = kProperties[i];
        // Properties that are left out keep the null data and zero stride the record was allocated
        // with, and the writer callbacks test for that null.
        if ((tank->dataFlags & p.bit) == 0) continue;
        tank->properties[i].data = next;
        tank->properties[i].stride = interleaved ? recordSize : p.size;
        // With position, size and colour for 100 particles, interleaved data starts at bytes 0, 12
        // and 20 with a stride of 24. Separate arrays start at 0, 1200 and 2000 with strides of
        // 12, 8 and 4. Both fill 2400 bytes.
        next += interleaved ? p.size : static_cast<std::size_t>(p.size) * static_cast<std::size_t>(tank->maxCount);
    }
    tank->propertyCount = count;
    // Zero stands for separate arrays, and RzpPTankLockProperty reads it that way.
    tank->interleavedStride = interleaved ? recordSize : 0;
    return RZ_TRUE;
}

void SetConstantDefaults(RzpPTankData *tank) {
    tank->constCentre[0] = tank->constCentre[1] = 0.0f;
    tank->constSize[0] = tank->constSize[1] = 1.0f;
    tank->constRotation = 0.0f;
    tank->constColour = RzRGBA{0, 0, 0, 255};
    for (RzRGBA &c : tank->constVertexColours) c = RzRGBA{0, 0, 0, 255};
    const RzReal uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    for (int i = 0; i < 8; ++i) tank->constTexCoords[i] = uv[i];
    RzAffineMatrixSetIdentity(&tank->constMatrix);
    tank->constMatrix.flags |= RZ_MATRIX_TYPE_IDENTITY_ALL;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plug-in

RzBool RzpPTankAttach(void) {
    if (RzEngineAddExtension(sizeof(RzInt32), RZP_PTANK_PLUGIN_ID, EngineOpen, EngineClose) < 0) return RZ_FALSE;
    // The constructor and destructor registered here make every atomic carry a tank pointer, so
    // the tank record lives exactly as long as its atomic.
    atomicOffset = RzDrawableAtomicAddExtension(sizeof(RzpPTankData *), RZP_PTANK_PLUGIN_ID, AtomicConstruct,
                                                AtomicDestroy, nullptr);
    return atomicOffset >= 0 ? RZ_TRUE : RZ_FALSE;
}

// An index outside the table gives 0, not an error.
RzInt32 RzpPTankPropertySize(RzInt32 index) {
    return index >= 0 && index < RZP_PTANK_PROPERTIES ? kProperties[index].size : 0;
}

// ---------------------------------------------------------------------------
// Tanks

RzUInt32 RzpPTankNormaliseFlags(RzUInt32 dataFlags) {
    // Matrices replace position, size and rotation, and without them a position is always present.
    // So matrix plus size plus colour becomes matrix plus colour, and colour alone becomes
    // position plus colour.
    if (dataFlags & RZP_PTANK_MATRIX) {
        dataFlags &= ~(RZP_PTANK_POSITION | RZP_PTANK_SIZE | RZP_PTANK_ROTATION);
    } else {
        dataFlags |= RZP_PTANK_POSITION;
    }
    // Runs last and only when the caller named no layout.
    if ((dataFlags & RZP_PTANK_LAYOUT_MASK) == 0) dataFlags |= RZP_PTANK_SEPARATE_ARRAYS;
    return dataFlags;
}

RzDrawableAtomic *RzpPTankCreate(RzInt32 maxCount, RzUInt32 dataFlags, RzUInt32 platformFlags) {
    const RzpPTankPlatform *platform = RzEnginePlatform<RzpPTankPlatformOps>();
    if (platform == nullptr || platform->ops == nullptr) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_BAD_STATE);
    // Flags are normalised only on this route; RzpPTankCreateWithCallbacks uses what it is given.
    return RzpPTankCreateWithCallbacks(maxCount, RzpPTankNormaliseFlags(dataFlags), platformFlags,
                                       &platform->ops->table);
}

RzDrawableAtomic *RzpPTankCreateWithCallbacks(RzInt32 maxCount, RzUInt32 dataFlags, RzUInt32 platformFlags,
                                              const RzpPTankCallbackTable *table) {
    if (atomicOffset < 0) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_BAD_STATE);
    if (table == nullptr || table->create == nullptr) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_NULL_ARGUMENT);
    // LayOut counts on this range: the upper bound limits the block size, and the lower one keeps
    // a tank from having no room for particles.
    if (maxCount < 1 || maxCount > RZP_PTANK_MAX_PARTICLES) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_BAD_ENUM);

    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    if (atomic == nullptr) return nullptr;
    RzpPTankData *tank = static_cast<RzpPTankData *>(RzCalloc(1, sizeof(RzpPTankData), kRecordHint));
    if (tank == nullptr) {
        // The slot is still null at this point, so the destructor finds no tank to free.
        RzDrawableAtomicDelete(atomic);
        return RzErrorNull<RzDrawableAtomic>(RZ_ERR_NO_MEMORY);
    }

    // Read before the callback is replaced, as RzpPTankAtomicRender may pass control on to it; the
    // other way round it would call itself.
    tank->savedRender = atomic->render;
    RzDrawableAtomicSetRenderCallback(atomic, RzpPTankAtomicRender);
    tank->maxCount = maxCount;
    tank->activeCount = 0;
    tank->dataFlags = dataFlags;
    tank->platformFlags = platformFlags;
    // All bits set, so the first instance call sees everything as changed.
    tank->updateBits = 0xFFFFFFFFu;
    tank->pendingBits = 0;
    tank->allocate = table->allocate;
    tank->create = table->create;
    tank->instance = table->instance;
    tank->render = table->render;
    *Slot(atomic) = tank;

    // From here the atomic's destructor frees whatever the tank holds.
    if (tank->allocate) {
        // A custom allocator takes the place of LayOut, so it also has to fill in the properties
        // and, for interleaved data, interleavedStride. A null result counts as failure.
        tank->dataBlock = tank->allocate(tank, maxCount, dataFlags, platformFlags);
        if (tank->dataBlock == nullptr) {
            RzDrawableAtomicDelete(atomic);
            return nullptr;
        }
    } else if (!LayOut(tank)) {
        RzDrawableAtomicDelete(atomic);
        return nullptr;
    }

    // Only exactly 1 is success. The data block is already laid out here, so the create callback
    // may look at the properties.
    if (tank->create(atomic, tank, maxCount, tank->dataFlags, platformFlags) != 1) {
        RzDrawableAtomicDelete(atomic);
        return nullptr;
    }

    RzSurfaceMaterial *material = FirstMaterial(atomic);
    if (material) RzSurfaceMaterialSetTexture(material, nullptr);
    // Comes after the create callback, so any constants that callback put in the tank are
    // overwritten.
    SetConstantDefaults(tank);
    // The tank starts with the blend modes and vertex alpha current at the time of creation;
    // changing the engine's states later does not alter these copies.
    tank->blendSource = RzRenderStateGetInt(RZ_RS_SOURCE_BLEND);
    tank->blendDestination = RzRenderStateGetInt(RZ_RS_DESTINATION_BLEND);
    tank->vertexAlpha = RzRenderStateGetInt(RZ_RS_VERTEX_ALPHA);
    return atomic;
}

// The record and its data block go through AtomicDestroy, so deleting the atomic by other means
// releases them too. Null is accepted.
RzBool RzpPTankDestroy(RzDrawableAtomic *atomic) {
    if (atomic) RzDrawableAtomicDelete(atomic);
    return RZ_TRUE;
}

RzpPTankData *RzpPTankOfAtomic(const RzDrawableAtomic *atomic) {
    // Null covers three cases: no atomic, plug-in not attached, and an atomic that is not a tank.
    return atomic && atomicOffset >= 0 ? *Slot(atomic) : nullptr;
}

RzBool RzpPTankLockProperty(RzDrawableAtomic *atomic, RzpPTankLock *result, RzUInt32 type, RzUInt32 flags) {
    if (result == nullptr) return RZ_FALSE;
    // Cleared before any check, so a caller that gets 0 holds a null pointer and not an old one.
    result->data = nullptr;
    result->stride = 0;
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    // Accepts exactly one property bit. Clearing the lowest bit must leave nothing: 4 & 3 is 0,
    // while 6 & 5 is 4 and is refused.
    const bool oneProperty = type != 0 && (type & (type - 1)) == 0 && (type & RZP_PTANK_PROPERTY_MASK) == type;
    if (tank == nullptr || !oneProperty || (tank->dataFlags & type) == 0) return RZ_FALSE;
    // The search has no end test, so each bit in RZP_PTANK_PROPERTY_MASK needs an entry in
    // kProperties.
    RzInt32 index = 0;
    while (kProperties[index].bit != type) ++index;
    *result = tank->properties[index];
    // For a block from LayOut this repeats the stored stride; it matters for a tank whose allocate
    // callback set interleavedStride.
    if (tank->interleavedStride != 0) result->stride = tank->interleavedStride;
    // The change is only noted here and reaches updateBits in RzpPTankUnlock. A lock without the
    // mark flag leaves no trace.
    if (result->data && (flags & RZP_PTANK_LOCK_MARK)) tank->pendingBits |= type | flags;
    return RZ_TRUE;
}

RzDrawableAtomic *RzpPTankUnlock(RzDrawableAtomic *atomic) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    if (tank) {
        // One unlock publishes the marks of all locks since the last one. They are merged in, so
        // bits set by the setters remain.
        tank->updateBits |= tank->pendingBits;
        tank->pendingBits = 0;
    }
    return atomic;
}

RzDrawableAtomic *RzpPTankAtomicRender(RzDrawableAtomic *atomic) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    // With nothing active the update bits are kept, so changes made meanwhile still reach the
    // first frame that has particles.
    if (tank == nullptr || tank->activeCount <= 0) return atomic;
    // The game writes the active count directly: never draw past the arrays.
    const RzInt32 count = tank->activeCount < tank->maxCount ? tank->activeCount : tank->maxCount;
    if (tank->instance) {
        tank->instance(atomic, tank, count, tank->updateBits);
        // Cleared after the call that received them, so the bits seen next time describe only
        // changes made since this frame.
        tank->updateBits = 0;
    }
    // A table without a render callback leaves drawing to the atomic's saved one. With a render
    // callback, the saved one follows only if it returns exactly 1.
    const bool alsoAtomic = tank->render == nullptr || tank->render(atomic, tank, count) == 1;
    if (alsoAtomic && tank->savedRender) tank->savedRender(atomic);
    return atomic;
}

// ---------------------------------------------------------------------------
// Setters

RzDrawableAtomic *RzpPTankSetActiveCount(RzDrawableAtomic *atomic, RzInt32 count) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    if (tank == nullptr) return nullptr;
    // Stored unchecked, even when negative or above maxCount; RzpPTankAtomicRender skips the one
    // and caps the other.
    tank->activeCount = count;
    tank->updateBits |= RZP_PTANK_UPDATE_ACTIVE;
    return atomic;
}

RzDrawableAtomic *RzpPTankSetBlendModes(RzDrawableAtomic *atomic, RzInt32 source, RzInt32 destination) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    if (tank == nullptr) return nullptr;
    tank->blendSource = source;
    tank->blendDestination = destination;
    tank->updateBits |= RZP_PTANK_UPDATE_RENDER_STATE;
    return atomic;
}

RzDrawableAtomic *RzpPTankSetConstantMatrix(RzDrawableAtomic *atomic, const RzAffineMatrix *matrix) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    if (tank == nullptr || matrix == nullptr) return nullptr;
    // The matrix is copied, so the caller's may change or go away afterwards.
    tank->constMatrix = *matrix;
    tank->updateBits |= RZP_PTANK_UPDATE_CONST_MATRIX;
    return atomic;
}

RzDrawableAtomic *RzpPTankSetConstantTexCoords(RzDrawableAtomic *atomic, RzReal u0, RzReal v0, RzReal u1,
                                               RzReal v1) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    if (tank == nullptr) return nullptr;
    // Stored in whichever form the chosen writer reads. For the pairs form the corners are spelled
    // out here, so both forms put the same texture corner on the same vertex.
    if (tank->dataFlags & RZP_PTANK_CONST_TEXPAIRS) {
        // The corners the rectangle form gives: (u0, v1), (u1, v1), (u1, v0), (u0, v0).
        const RzReal pairs[8] = {u0, v1, u1, v1, u1, v0, u0, v0};
        for (int i = 0; i < 8; ++i) tank->constTexCoords[i] = pairs[i];
    } else {
        tank->constTexCoords[0] = u0;
        tank->constTexCoords[1] = v0;
        tank->constTexCoords[2] = u1;
        tank->constTexCoords[3] = v1;
    }
    tank->updateBits |= RZP_PTANK_UPDATE_CONST_TEXRECT;
    return atomic;
}

RzDrawableAtomic *RzpPTankSetVertexAlpha(RzDrawableAtomic *atomic, RzBool on) {
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    if (tank == nullptr) return nullptr;
    // Any nonzero value is stored as 1.
    tank->vertexAlpha = on ? 1 : 0;
    tank->updateBits |= RZP_PTANK_UPDATE_RENDER_STATE;
    return atomic;
}

// ---------------------------------------------------------------------------
// Device-independent parts of creation

RzBool RzpPTankPointSpritesAllowed(RzUInt32 dataFlags, RzUInt32 platformFlags, RzReal maxPointSize,
                                   RzBool perVertexPointSize) {
    // Written as a negated comparison so that a NaN size is refused as well. A device limit of 1
    // or less rules out sprites.
    if ((platformFlags & RZP_PTANK_PLATFORM_POINT_SPRITES) == 0 || !(maxPointSize > 1.0f)) return RZ_FALSE;
    if ((dataFlags & 0xCEF7FFECu) == 0) return RZ_TRUE;
    // This mask differs from the one above only in bit 0x4: a tank with that bit set gets sprites
    // only if the device supports a size per vertex, and any other masked bit rules them out.
    return (dataFlags & 0xCEF7FFE8u) == 0 && perVertexPointSize ? RZ_TRUE : RZ_FALSE;
}

RzUInt32 RzpPTankGeometryFlags(RzUInt32 dataFlags, RzBool pointSprites) {
    RzUInt32 flags = (dataFlags & RZP_PTANK_NORMAL)
                         ? RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_LIGHT |
                               RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR
                         : RZ_GEOMETRY_POSITIONS;
    // Colour arrays and per-corner constants count as prelit; a single constant colour alone does
    // not set the flag.
    if (dataFlags & (RZP_PTANK_COLOUR | RZP_PTANK_VERTEX_COLOURS | RZP_PTANK_CONST_VERTEX_COLOURS)) {
        flags |= RZ_GEOMETRY_PRELIT;
    }
    if (!pointSprites) flags |= RZ_GEOMETRY_TEXTURED;
    return flags;
}

// The material is appended before the geometry is given to the atomic, so a failed append leaves
// the atomic as it was.
RzBool RzpPTankBuildGeometry(RzDrawableAtomic *atomic, RzUInt32 geometryFlags) {
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(1.0f);
    if (geometry == nullptr) return RZ_FALSE;
    geometry->flags = geometryFlags;
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (material == nullptr) {
        RzPolyGeometryRelease(geometry);
        return RZ_FALSE;
    }
    material->lighting = RzSurfaceLighting{0.3f, 1.0f, 1.0f};
    const bool added = RzMaterialArrayAppend(&geometry->materials, material) >= 0;
    if (added) RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    // Both local references are dropped on success and on failure alike; after success the
    // material list and the atomic are what keep the two objects alive.
    RzSurfaceMaterialRelease(material);
    RzPolyGeometryRelease(geometry);
    return added ? RZ_TRUE : RZ_FALSE;
}

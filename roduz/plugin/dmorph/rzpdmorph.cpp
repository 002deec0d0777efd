// The delta-morph plug-in: registration, the weights on atomics and the
// render callback that applies changed weights before drawing.
#include <cstring>

#include "badevice.h"
#include "dmphpriv.h"
#include "plcore/baerr.h"

// Both offsets stay negative until the attach sets them, and the data getters return null for as
// long as they do.
RzInt32 RzpDMorphGeometryOffset = -1;
RzInt32 RzpDMorphAtomicOffset = -1;

namespace {

RzInt32 openCount = 0;

// The atomic's extension holds the structure itself, whereas the geometry's holds only a pointer
// to a separate record.
RzpDMorphAtomicData *AtomicData(const void *atomic, RzInt32 offset) {
    return RZ_EXT_DATA(const_cast<void *>(atomic), offset, RzpDMorphAtomicData);
}

void *EngineOpen(void *instance, RzInt32, RzInt32) {
    openCount++;
    return instance;
}

void *EngineClose(void *instance, RzInt32, RzInt32) {
    openCount--;
    return instance;
}

void *GeometryConstruct(void *geometry, RzInt32 offset, RzInt32) {
    *RzpDMorphGeometrySlot(geometry, offset) = nullptr;
    return geometry;
}

// A copied geometry has no delta targets.
void *GeometryCopy(void *dst, const void *, RzInt32 offset, RzInt32) {
    *RzpDMorphGeometrySlot(dst, offset) = nullptr;
    return dst;
}

void *AtomicConstruct(void *atomic, RzInt32 offset, RzInt32) {
    // Null weights make RzpDMorphRender skip the morphing, and a null saved callback makes it draw
    // with the default one.
    std::memset(AtomicData(atomic, offset), 0, sizeof(RzpDMorphAtomicData));
    return atomic;
}

void *AtomicDestruct(void *atomic, RzInt32 offset, RzInt32) {
    RzpDMorphAtomicData *data = AtomicData(atomic, offset);
    if (data->weights != nullptr) RzEngineFree(data->weights);
    if (data->spare != nullptr) RzEngineFree(data->spare);
    // Clears the freed pointers, so a second pass would find nothing to free.
    std::memset(data, 0, sizeof *data);
    return atomic;
}

// The copy gets weights of its own for the targets of its geometry, the
// source's values where it has them.
void *AtomicCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzDrawableAtomic *source = static_cast<const RzDrawableAtomic *>(src);
    const RzDrawableAtomic *copy = static_cast<const RzDrawableAtomic *>(dst);
    if (RzpDMorphTargetCount(source->geometry) == 0) {
        return dst;
    }
    const RzpDMorphAtomicData *from = AtomicData(src, offset);
    RzpDMorphAtomicData *to = AtomicData(dst, offset);
    // Without this, a copy drawing through RzpDMorphRender would fall back to the default
    // callback.
    to->savedRender = from->savedRender;
    // Sharing the source's pointer would have AtomicDestruct free it twice.
    to->spare = nullptr;
    const RzUInt32 count = RzpDMorphTargetCount(copy->geometry);
    if (count == 0) {
        return dst;
    }
    to->weights = static_cast<RzReal *>(RzCalloc(count, sizeof(RzReal), RZP_DMORPH_HINT));
    if (to->weights == nullptr) {
        return RzErrorNullModule(RZP_DMORPH_PLUGIN_ID, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));
    }
    to->weightCount = count;
    if (from->weights != nullptr) {
        // If the source has 2 weights and the copy's geometry 3 targets, two are copied and the
        // third stays 0 from RzCalloc. Surplus source weights are dropped.
        const RzUInt32 n = from->weightCount < count ? from->weightCount : count;
        std::memcpy(to->weights, from->weights, n * sizeof(RzReal));
    }
    return dst;
}

RzBool AtomicRights(void *, RzInt32, RzInt32, RzUInt32) { return RZ_TRUE; }

}  // namespace

// The steps run in order and the first failure returns 0. The offsets set here are what the
// getters and the render callback rely on.
RzBool RzpDMorphAttach(void) {
    if (RzEngineAddExtension(0, RZP_DMORPH_PLUGIN_ID, EngineOpen, EngineClose) < 0) {
        return RZ_FALSE;
    }
    // The slot is pointer-sized; RzpDMorphGeometryFree is its destructor and releases the record
    // behind it.
    RzpDMorphGeometryOffset = RzPolyGeometryAddExtension(sizeof(RzpDMorphGeometryData *), RZP_DMORPH_PLUGIN_ID,
                                                         GeometryConstruct, RzpDMorphGeometryFree, GeometryCopy);
    if (RzpDMorphGeometryOffset < 0 ||
        RzPolyGeometryAddStreamHandlers(RZP_DMORPH_PLUGIN_ID, RzpDMorphGeometryStreamRead,
                                        RzpDMorphGeometryStreamWrite, RzpDMorphGeometryStreamSize) < 0) {
        return RZ_FALSE;
    }
    RzpDMorphAtomicOffset = RzDrawableAtomicAddExtension(sizeof(RzpDMorphAtomicData), RZP_DMORPH_PLUGIN_ID,
                                                         AtomicConstruct, AtomicDestruct, AtomicCopy);
    if (RzpDMorphAtomicOffset < 0 || !RzDrawableAtomicAddPostReadHandler(RzpDMorphAtomicHook)) {
        return RZ_FALSE;
    }
    return RzDrawableAtomicAddRightsHandler(RZP_DMORPH_PLUGIN_ID, AtomicRights) >= 0;
}

RzInt32 RzpDMorphOpenCount(void) { return openCount; }

RzpDMorphAtomicData *RzpDMorphAtomicGetData(const RzDrawableAtomic *atomic) {
    return atomic != nullptr && RzpDMorphAtomicOffset >= 0 ? AtomicData(atomic, RzpDMorphAtomicOffset) : nullptr;
}

// The applied weights are kept on the geometry because several atomics can share it. If one draws
// with weight 1 and the next with 0.25, the second draw moves the shared arrays from 1 to 0.25,
// whichever atomic set them before.
RzDrawableAtomic *RzpDMorphRender(RzDrawableAtomic *atomic) {
    RzpDMorphGeometryData *data = RzpDMorphGeometryGetData(atomic->geometry);
    RzpDMorphAtomicData *own = RzpDMorphAtomicGetData(atomic);
    if (data != nullptr && own != nullptr && own->weights != nullptr) {
        // Targets beyond the shorter count keep the weight they were last given.
        const RzUInt32 n = own->weightCount < data->targetCount ? own->weightCount : data->targetCount;
        for (RzUInt32 i = 0; i < n; ++i) {
            const RzReal w = own->weights[i];
            const RzReal w0 = data->lastWeights[i];
            // An exact comparison: an unchanged weight costs no edit of the geometry.
            if (w != w0) {
                RzpDMorphTargetApply(&data->targets[i], w0, w);
                // Must follow each apply; a stale value here would add the same change again at
                // the next draw.
                data->lastWeights[i] = w;
            }
        }
    }
    RzDrawableAtomicRenderFunc render = own != nullptr ? own->savedRender : nullptr;
    // A saved callback equal to this function would call itself without end.
    if (render == nullptr || render == RzpDMorphRender) {
        render = RzDrawableAtomicRenderDefault;
    }
    return render(atomic);
}

RzDrawableAtomic *RzpDMorphAtomicHook(RzDrawableAtomic *atomic) {
    RzpDMorphAtomicData *own = RzpDMorphAtomicGetData(atomic);
    // An atomic already drawing through RzpDMorphRender is left alone; hooking it again would save
    // that function as its own callback and lose the real one.
    if (own == nullptr || RzpDMorphTargetCount(atomic->geometry) == 0 || atomic->render == RzpDMorphRender) {
        return atomic;
    }
    // Saved before the next line replaces it.
    own->savedRender = atomic->render;
    atomic->render = RzpDMorphRender;
    return atomic;
}

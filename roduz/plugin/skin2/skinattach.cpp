// Registration of the skin plug-in: its engine data, its geometry data and,
// where atomics are built, its atomic data.
#include "badevice.h"
#include "skinpriv.h"

#if !RZP_SKIN_WITH_ATOMICS
// Atomics are not built in this tree yet: no atomic data, and the plug-ins a
// pipeline may ask for are looked up among the engine's.
RzBool RzpSkinAttachAtomic(void) { return RZ_TRUE; }
RzBool RzpSkinPluginRegistered(RzInt32 pluginId) { return RzEngineExtensionOffset(pluginId) >= 0; }
RzDrawableAtomic *RzpSkinAtomicSetSkeleton(RzDrawableAtomic *atomic, RzpHAnimSkeleton *) { return atomic; }
RzpHAnimSkeleton *RzpSkinAtomicGetSkeleton(const RzDrawableAtomic *) { return nullptr; }
RzDrawableAtomic *RzpSkinAtomicSelectPipeline(RzDrawableAtomic *atomic, RzInt32) { return atomic; }
#endif

RzBool RzpSkinAttach(void) {
    return RzpSkinAttachEngine() && RzpSkinAttachGeometry() && RzpSkinAttachAtomic() ? RZ_TRUE : RZ_FALSE;
}

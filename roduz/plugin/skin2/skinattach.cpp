// Registration of the skin plug-in: its engine data, its geometry data and
// its atomic data.
#include "skinpriv.h"

RzBool RzpSkinAttach(void) {
    return RzpSkinAttachEngine() && RzpSkinAttachGeometry() && RzpSkinAttachAtomic() ? RZ_TRUE : RZ_FALSE;
}

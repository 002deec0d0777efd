// Placeholder registration of the im3d module until the module itself is
// built: reserves no per-engine data and opens and closes with nothing to do.
#include "../badevice.h"
#include "../rzmodules.h"

RzInt32 RzIm3DModuleRegister(void) {
    return RzEngineAddExtension(0, RZ_ID_IM3D_MODULE, RzExtensionDefaultConstructor, RzExtensionDefaultDestructor);
}

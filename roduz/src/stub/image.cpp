// Placeholder registration of the image module until the module itself is
// built: reserves no per-engine data and opens and closes with nothing to do.
#include "../badevice.h"
#include "../rzmodules.h"

RzInt32 RzImageModuleRegister(void) {
    return RzEngineAddExtension(0, RZ_ID_IMAGE_MODULE, RzExtensionDefaultConstructor, RzExtensionDefaultDestructor);
}

void RzImageSetGammaValue(RzReal) {}

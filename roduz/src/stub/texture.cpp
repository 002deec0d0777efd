// Placeholder registration of the texture module until the module itself is
// built: reserves no per-engine data and opens and closes with nothing to do.
#include "../badevice.h"
#include "../rzmodules.h"

RzInt32 RzTextureModuleRegister(void) {
    return RzEngineAddExtension(0, RZ_ID_TEXTURE_MODULE, RzExtensionDefaultConstructor, RzExtensionDefaultDestructor);
}

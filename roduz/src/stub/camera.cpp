// Placeholder registration of the camera module until the module itself is
// built: reserves no per-engine data and opens and closes with nothing to do.
#include "../badevice.h"
#include "../rzmodules.h"

RzInt32 RzCameraModuleRegister(void) {
    return RzEngineAddExtension(0, RZ_ID_CAMERA_MODULE, RzExtensionDefaultConstructor, RzExtensionDefaultDestructor);
}

// Placeholder registration of the pipeline module until the module itself is
// built: reserves no per-engine data and opens and closes with nothing to do.
#include "../badevice.h"
#include "../rzmodules.h"

RzInt32 RzPipelineModuleRegister(void) {
    return RzEngineAddExtension(0, RZ_ID_PIPELINE_MODULE, RzExtensionDefaultConstructor, RzExtensionDefaultDestructor);
}

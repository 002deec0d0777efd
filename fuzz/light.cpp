// Lights: the light struct and the plug-ins' light data.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "balight.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadObjectInput(data, size, rzID_LIGHTSOURCE, RzLightSourceChunkReadBody, RzLightSourceChunkRead, RzLightSourceDelete);
}

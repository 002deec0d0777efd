// Clumps: frame lists with their plug-in data (skeletons, user data), geometry lists, atomics, lights and cameras.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baclump.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadObjectInput(data, size, rzID_CLUMP, RzClumpModelChunkReadBody, RzClumpModelChunkRead, RzClumpModelDelete);
}

// Single atomics: the atomic struct, its geometry and the plug-ins' atomic data.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baclump.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadObjectInput(data, size, rzID_ATOMIC, RzDrawableAtomicChunkReadBody, RzDrawableAtomicChunkRead, RzDrawableAtomicDelete);
}

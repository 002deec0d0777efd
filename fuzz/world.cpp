// Worlds: the world chunk with its sectors, split nodes, materials and every plug-in's world and sector data.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "babinwor.h"
#include "baworld.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadObjectInput(data, size, rzID_WORLD, RzBspWorldChunkReadBody, RzBspWorldChunkRead, RzBspWorldDelete);
}

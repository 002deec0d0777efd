// Geometry: the struct, material list and every plug-in's geometry data (mesh sets, skins, morphs, delta morphs, collision, patches, user data).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "bageomet.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadObjectInput(data, size, rzID_POLYGEOMETRY, RzPolyGeometryChunkReadBody, RzPolyGeometryChunkRead, RzPolyGeometryRelease);
}

// Materials: a material chunk (struct, texture, plug-in data) or a material
// list chunk, picked by the header's type.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadChunkInput(data, size, [](RzByteStream *stream, RzUInt32 type, RzUInt32 length) {
        if (type == rzID_SURFACEMATERIAL) {
            if (RzSurfaceMaterial *material = RzSurfaceMaterialChunkRead(stream)) {
                RzSurfaceMaterialRelease(material);
            }
            return;
        }
        RzMaterialArray array;
        RzMaterialArrayInit(&array);
        if (type == rzID_SURFACELIST) {
            RzMaterialArrayChunkReadBody(stream, length, &array);
        } else {
            RzMaterialArrayChunkRead(stream, &array);
        }
        RzMaterialArrayFree(&array);
    });
}

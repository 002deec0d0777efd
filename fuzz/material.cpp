// Materials: a material chunk (struct, texture, plug-in data) or a material
// list chunk, picked by the header's type.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "rzwldids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    if (rzfuzz::ReadHeader(stream, &type, &length)) {
        if (type == rzID_SURFACEMATERIAL) {
            if (RzSurfaceMaterial *material = RzSurfaceMaterialChunkRead(stream)) {
                RzSurfaceMaterialRelease(material);
            }
        } else {
            RzMaterialArray array;
            RzMaterialArrayInit(&array);
            if (type == rzID_SURFACELIST) {
                RzMaterialArrayChunkReadBody(stream, length, &array);
            } else {
                RzMaterialArrayChunkRead(stream, &array);
            }
            RzMaterialArrayFree(&array);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

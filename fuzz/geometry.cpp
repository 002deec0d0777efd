// Geometry: the struct, material list and every plug-in's geometry data (mesh sets, skins, morphs, delta morphs, collision, patches, user data).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "bageomet.h"
#include "rzwldids.h"

// A chunk of the expected type is read as a body of the header's length; any
// other header is followed by a read that knows no length (the stream's end
// bounds it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    if (rzfuzz::ReadHeader(stream, &type, &length)) {
        RzPolyGeometry *object = type == rzID_POLYGEOMETRY ? RzPolyGeometryChunkReadBody(stream, length) : RzPolyGeometryChunkRead(stream);
        if (object != nullptr) {
            RzPolyGeometryRelease(object);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

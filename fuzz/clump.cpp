// Clumps: frame lists with their plug-in data (skeletons, user data), geometry lists, atomics, lights and cameras.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baclump.h"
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
        RzClumpModel *object = type == rzID_CLUMP ? RzClumpModelChunkReadBody(stream, length) : RzClumpModelChunkRead(stream);
        if (object != nullptr) {
            RzClumpModelDelete(object);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

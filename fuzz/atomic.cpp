// Single atomics: the atomic struct, its geometry and the plug-ins' atomic data.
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
        RzDrawableAtomic *object = type == rzID_ATOMIC ? RzDrawableAtomicChunkReadBody(stream, length) : RzDrawableAtomicChunkRead(stream);
        if (object != nullptr) {
            RzDrawableAtomicDelete(object);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

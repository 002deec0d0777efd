// Animation clips of both keyframe schemes of the hierarchical animation
// plug-in (plain and packed keys).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "rztanim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    if (RztAnimClip *clip = RztAnimClipReadStream(stream)) {
        RztAnimClipDelete(clip);
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

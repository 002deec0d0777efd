// Texture chunks: the struct, the names and the plug-ins' texture data (the
// test loader makes an empty texture for every name, so no file is read).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "babintex.h"
#include "batextur.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    if (rzfuzz::ReadHeader(stream, &type, &length)) {
        if (RzNamedTexture *texture = RzNamedTextureChunkRead(stream)) {
            RzNamedTextureRelease(texture);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

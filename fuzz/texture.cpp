// Texture chunks: the struct, the names and the plug-ins' texture data (the
// test loader makes an empty texture for every name, so no file is read).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "babintex.h"
#include "batextur.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadChunkInput(data, size, [](RzByteStream *stream, RzUInt32, RzUInt32) {
        if (RzNamedTexture *texture = RzNamedTextureChunkRead(stream)) {
            RzNamedTextureRelease(texture);
        }
    });
}

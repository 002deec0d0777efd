// "rzID_EXTENSION" resources: one raw chunk whose payload becomes a heap
// block (the navigation grid "astar", the animation event texts). The block
// ends with an added NUL so texts can be read as such.
#include <cstring>

#include "baimage.h"
#include "fwmath.h"
#include "navgrid.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "resourcetypehandler.h"

namespace {

const char kType[] = "rzID_EXTENSION";
const std::uint32_t kHeaderSize = 12;

class GeoExtensionTypeHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override { return type && std::strcmp(type, kType) == 0; }

    void *Load(const char *, const char *, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override {
        if (path && path[0]) {
            RzPixelImageSetSearchPath(path);
        }
        // The payload must lie inside the resource and the stream before a
        // block is allocated for it.
        RzChunkInfo info;
        if (size < kHeaderSize || !RzByteStreamReadChunkInfo(stream, &info) || info.length > size - kHeaderSize ||
            info.length > 0x7ffffffeu) {
            return nullptr;
        }
        const std::uint32_t held = RzByteStreamAvailable(stream);
        if (held != RZ_STREAM_UNKNOWN_SIZE && info.length > held) {
            return nullptr;
        }
        char *block = static_cast<char *>(MemAlloc(info.length + 1u));
        if (!block) {
            return nullptr;
        }
        if (info.length != 0 && RzByteStreamRead(stream, block, info.length) != info.length) {
            MemFree(block);
            return nullptr;
        }
        block[info.length] = '\0';
        if (outSize) {
            *outSize = static_cast<std::int32_t>(info.length);
        }
        return block;
    }

    // Frees the block; the grid built from this very block goes with it
    // (other extension resources, such as event texts, leave it alone).
    bool Unload(const char *, void *data) override {
        NavGridForgetBlock(data);
        MemFree(data);
        return true;
    }
};

GeoExtensionTypeHandler handler;

} // namespace

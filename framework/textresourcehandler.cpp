#include "textresourcehandler.h"

#include <cstring>

#include "fwmath.h"
#include "plcore/bastream.h"

namespace {
CTextResourceHandler handler;
} // namespace

bool CTextResourceHandler::CanHandle(const char *type) { return type && std::strcmp(type, "TEXT") == 0; }

void *CTextResourceHandler::Load(const char *, const char *, const char *, RzByteStream *stream, std::uint32_t size,
                                 std::int32_t *outSize) {
    // A block of one byte for an empty text, so that the resource exists.
    void *block = MemAlloc(size ? size : 1);
    if (!block) {
        return nullptr;
    }
    if (size && !RzByteStreamReadRequired(stream, block, size)) {
        MemFree(block);
        return nullptr;
    }
    *outSize = static_cast<std::int32_t>(size);
    return block;
}

bool CTextResourceHandler::Unload(const char *, void *data) {
    MemFree(data);
    return true;
}

/*
 * Loads a text resource into one heap block that ends in a NUL, so it can be read as a C string,
 * and frees that block when asked with the same type name.
 */
#include "textfileresourcehandler.h"

#include <cstring>

#include "fwmath.h"
#include "plcore/bastream.h"

namespace {
CTextFileResourceHandler handler;
} // namespace

bool CTextFileResourceHandler::CanHandle(const char *type) {
    return type && std::strcmp(type, "rzID_TEXTFILE") == 0;
}

void *CTextFileResourceHandler::Load(const char *, const char *, const char *, RzByteStream *stream,
                                     std::uint32_t size, std::int32_t *outSize) {
    if (size == 0) {
        return nullptr;
    }
    // Widened before the 1 is added, so a size of 0xFFFFFFFF does not wrap to 0 where size_t has
    // 64 bits.
    char *block = static_cast<char *>(MemAlloc(static_cast<std::size_t>(size) + 1));
    if (!block) {
        return nullptr;
    }
    if (!RzByteStreamReadRequired(stream, block, size)) {
        MemFree(block);
        return nullptr;
    }
    block[size] = '\0';
    *outSize = 0;
    return block;
}

bool CTextFileResourceHandler::Unload(const char *type, void *data) {
    if (!type || std::strcmp(type, "rzID_TEXTFILE") != 0) {
        return false;
    }
    MemFree(data);
    return true;
}

/*
 * One class serves both text types: the flag given to each static instance chooses the block's
 * length, the closing NUL, the reported size and whether unloading checks the type.
 */
#include "textresourcehandler.h"

#include <cstring>

#include "fwmath.h"
#include "plcore/bastream.h"

namespace {
CTextResourceHandler textHandler("TEXT", false);
CTextResourceHandler textFileHandler("rzID_TEXTFILE", true);
} // namespace

bool CTextResourceHandler::CanHandle(const char *type) { return type && std::strcmp(type, type_) == 0; }

void *CTextResourceHandler::Load(const char *, const char *, const char *, RzByteStream *stream, std::uint32_t size,
                                 std::int32_t *outSize) {
    if (terminated_ && size == 0) {
        return nullptr;
    }
    // Three bytes take a block of 4 when terminated and 3 when not; an empty plain text takes 1.
    const std::size_t room = terminated_ ? static_cast<std::size_t>(size) + 1 : (size ? size : 1);
    char *block = static_cast<char *>(MemAlloc(room));
    if (!block) {
        return nullptr;
    }
    // A size of 0 skips the read, so an empty plain text succeeds without touching the stream.
    if (size && !RzByteStreamReadRequired(stream, block, size)) {
        MemFree(block);
        return nullptr;
    }
    if (terminated_) {
        block[size] = '\0';
    }
    *outSize = terminated_ ? 0 : static_cast<std::int32_t>(size);
    return block;
}

bool CTextResourceHandler::Unload(const char *type, void *data) {
    if (terminated_ && !CanHandle(type)) {
        return false;
    }
    MemFree(data);
    return true;
}

// The "ANIM_CAT" resource type: animation catalogues held whole in memory.
#include <cstring>

#include "animcatalogref.h"
#include "fwmath.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "resourcetypehandler.h"

namespace {

class AnimCatalogHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override { return type && std::strcmp(type, "ANIM_CAT") == 0; }

    // One chunk header, then the catalogue; the bytes after the header are
    // kept whole so that lookups can read entries from them.
    void *Load(const char *, const char *type, const char *, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override {
        if (!CanHandle(type) || !stream || size < 12u + ANIM_CATALOG_HEADER_SIZE) {
            return nullptr;
        }
        if (!RzByteStreamReadChunkHeader(stream, nullptr, nullptr, nullptr, nullptr)) {
            return nullptr;
        }
        const std::uint32_t bodySize = size - 12u;
        const std::uint32_t available = RzByteStreamAvailable(stream);
        if (available != RZ_STREAM_UNKNOWN_SIZE && available < bodySize) {
            return nullptr;
        }
        std::uint8_t *body = static_cast<std::uint8_t *>(MemAlloc(bodySize));
        if (!body) {
            return nullptr;
        }
        if (!RzByteStreamReadRequired(stream, body, bodySize)) {
            MemFree(body);
            return nullptr;
        }
        AnimCatalog *catalog = AnimCatalogRead(body, bodySize);
        if (catalog && outSize) {
            *outSize = static_cast<std::int32_t>(size);
        }
        return catalog;
    }

    bool Unload(const char *, void *data) override {
        AnimCatalogFree(static_cast<AnimCatalog *>(data));
        return true;
    }
};

AnimCatalogHandler handler;

} // namespace

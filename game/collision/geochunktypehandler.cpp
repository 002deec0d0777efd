// "rzID_TorvoGeo" resources: accepted and skipped. Load answers the marker
// 1 (no data); Unload never frees it.
#include <cstring>

#include "plcore/bastream.h"
#include "resourcetypehandler.h"

namespace {

const char kType[] = "rzID_TorvoGeo";

class GeoChunkTypeHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override { return type && std::strcmp(type, kType) == 0; }
    void *Load(const char *, const char *, const char *, RzByteStream *stream, std::uint32_t size,
               std::int32_t *) override {
        if (size != 0) {
            RzByteStreamSkip(stream, size);
        }
        return reinterpret_cast<void *>(static_cast<std::uintptr_t>(1));
    }
    bool Unload(const char *type, void *) override { return CanHandle(type); }
};

GeoChunkTypeHandler handler;

} // namespace

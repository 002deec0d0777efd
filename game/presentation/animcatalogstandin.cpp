// Stand-in for the animation catalogue until it exists: "ANIM_CAT" resources
// are accepted and nothing is loaded.
#include <cstring>

#include "resourcetypehandler.h"

namespace {

class CAnimCatalogStandInHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override { return type && std::strcmp(type, "ANIM_CAT") == 0; }
    void *Load(const char *, const char *, const char *, RzByteStream *, std::uint32_t, std::int32_t *) override {
        return nullptr;
    }
    bool Unload(const char *, void *) override { return false; }
};

CAnimCatalogStandInHandler handler;

} // namespace

#include "physicsstandin.h"

#include <cstring>

#include "plcore/bastream.h"
#include "resourcetypehandler.h"

RzBspWorld *CollisionWorld = nullptr;

void SurfaceListApplyToWorld(RzBspWorld *) {}

NavGrid *NavGridReadStream(RzByteStream *stream, RzBspWorld *, std::uint32_t size) {
    if (size != 0) {
        RzByteStreamSkip(stream, size);
    }
    return nullptr;
}

void NavGridFree(NavGrid *) {}

namespace {

// "rzID_TorvoGeo" and "rzID_EXTENSION": accepted, nothing loaded.
class CSkippedPhysicsResourceHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override {
        return type && (std::strcmp(type, "rzID_TorvoGeo") == 0 || std::strcmp(type, "rzID_EXTENSION") == 0);
    }
    void *Load(const char *, const char *, const char *, RzByteStream *, std::uint32_t, std::int32_t *) override {
        return nullptr;
    }
    bool Unload(const char *, void *) override { return false; }
};

CSkippedPhysicsResourceHandler handler;

} // namespace

void RenderBulletHoles() {}

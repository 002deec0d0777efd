// "collWorld": chooses the world that collision queries use, the first
// attached "rzID_WORLD" resource, for as long as the entity lives.
#include <new>

#include "collisionworld.h"
#include "commandhandler.h"
#include "entityclassregistration.h"
#include "eventhandler.h"
#include "systemcommands.h"

namespace {

class collWorld : public CCommandHandler, public CEventHandler {
public:
    explicit collWorld(const CCommandPacket &packet) {
        Collision().CollisionWorld = static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD"));
    }
    ~collWorld() override { Collision().CollisionWorld = nullptr; }
    void OnMessage(const CMessage *) override {}
};

CCommandHandler *CreateCollWorld(const CCommandPacket &packet) { return new (std::nothrow) collWorld(packet); }

const CEntityClassRegistration registration("collWorld", CreateCollWorld);

} // namespace

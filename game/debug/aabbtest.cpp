#include "aabbtest.h"

#include <new>

#include "commandpacket.h"
#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateAABBTest(const CCommandPacket &packet) { return new (std::nothrow) AABBTest(packet); }

const CEntityClassRegistration registration("AABBTest", CreateAABBTest);

} // namespace

AABBTest::AABBTest(const CCommandPacket &packet) : CollisionTestEntity(packet, "AABBTest") {}

void AABBTest::StoreCommand(const CCommandEntry &entry) {
    const std::uint32_t command = entry.GetCommand();
    if (command < 3) {
        entry.GetFloat(&values_[command]);
    }
}

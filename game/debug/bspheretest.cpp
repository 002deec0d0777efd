#include "bspheretest.h"

#include <new>

#include "commandpacket.h"
#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateBSphereTest(const CCommandPacket &packet) { return new (std::nothrow) BSphereTest(packet); }

const CEntityClassRegistration registration("BSphereTest", CreateBSphereTest);

} // namespace

BSphereTest::BSphereTest(const CCommandPacket &packet) : CollisionTestEntity(packet, "BSphereTest") {}

void BSphereTest::StoreCommand(const CCommandEntry &entry) {
    if (entry.GetCommand() == 0) {
        entry.GetFloat(&value_);
    }
}

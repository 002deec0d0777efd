/*
 * Registers a factory for "BSphereTest" and stores the radius that its command section brings.
 */
#include "bspheretest.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"

namespace {

// Gives null, not an exception, when memory runs out.
CCommandHandler *CreateBSphereTest(const CCommandPacket &packet) { return new (std::nothrow) BSphereTest(packet); }

const CEntityClassRegistration registration("BSphereTest", CreateBSphereTest);

} // namespace

BSphereTest::BSphereTest(const CCommandPacket &packet) : CollisionTestEntity(packet, "BSphereTest") {}

void BSphereTest::StoreCommand(const CCommandEntry &entry) {
    // Shared by all instances: the entry names a member, and this supplies the object.
    static const CommandField<BSphereTest> fields[] = {
        FloatField(BSPHERE_TEST_RADIUS, &BSphereTest::radius_),
    };
    ApplyCommandField(entry, fields, this);
}

/*
 * Registers a factory for "AABBTest" and stores three box extents from its command section through
 * a table of fields.
 */
#include "aabbtest.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"

namespace {

// A failed allocation gives null rather than an exception.
CCommandHandler *CreateAABBTest(const CCommandPacket &packet) { return new (std::nothrow) AABBTest(packet); }

const CEntityClassRegistration registration("AABBTest", CreateAABBTest);

} // namespace

AABBTest::AABBTest(const CCommandPacket &packet) : CollisionTestEntity(packet, "AABBTest") {}

void AABBTest::StoreCommand(const CCommandEntry &entry) {
    // The table holds member pointers, not addresses in one object, so all instances can share it.
    static const CommandField<AABBTest> fields[] = {
        FloatField(AABB_TEST_EXTENT_X, &AABBTest::extentX_),
        FloatField(AABB_TEST_EXTENT_Y, &AABBTest::extentY_),
        FloatField(AABB_TEST_EXTENT_Z, &AABBTest::extentZ_),
    };
    ApplyCommandField(entry, fields, this);
}

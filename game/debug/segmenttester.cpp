/*
 * Registers the class name "SegmentTester", so that a command packet can create the entity, whose
 * behaviour all comes from SegmentTestEntity.
 */
#include "segmenttester.h"

#include <new>

#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateSegmentTester(const CCommandPacket &packet) { return new (std::nothrow) SegmentTester(packet); }

const CEntityClassRegistration registration("SegmentTester", CreateSegmentTester);

} // namespace

SegmentTester::SegmentTester(const CCommandPacket &packet) : SegmentTestEntity(packet, "SegmentTester") {}

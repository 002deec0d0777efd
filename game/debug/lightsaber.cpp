/*
 * Registers a factory for "LightSaber" and passes the same name to the base class as the command
 * section to read.
 */
#include "lightsaber.h"

#include <new>

#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateLightSaber(const CCommandPacket &packet) { return new (std::nothrow) LightSaber(packet); }

const CEntityClassRegistration registration("LightSaber", CreateLightSaber);

} // namespace

LightSaber::LightSaber(const CCommandPacket &packet) : SegmentTestEntity(packet, "LightSaber") {}

/*
 * Registers the "LightSaber" class with a creator that answers null when memory runs out, and
 * passes each command entry on to the stored settings.
 */
#include "lightsaber.h"

#include <new>

#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateLightSaber(const CCommandPacket &packet) { return new (std::nothrow) LightSaber(packet); }

const CEntityClassRegistration registration("LightSaber", CreateLightSaber);

} // namespace

LightSaber::LightSaber(const CCommandPacket &packet) : CollisionTestEntity(packet, "LightSaber") {}

void LightSaber::StoreCommand(const CCommandEntry &entry) { settings_.Store(entry); }

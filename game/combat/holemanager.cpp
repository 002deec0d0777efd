/*
 * Ties the lifetime of the bullet-hole ring, which is kept outside the object, to a handler
 * registered by name during static initialisation.
 */
#include "holemanager.h"

#include <new>

#include "bullethole.h"
#include "entityclassregistration.h"
#include "gameutilities.h"

namespace {
const CEntityClassRegistration registration("holeManager", holeManagerCreate);
} // namespace

// Gives null when the allocation fails; the packet is not read.
CCommandHandler *holeManagerCreate(const CCommandPacket &) { return new (std::nothrow) holeManager(); }

holeManager::holeManager() {
    BulletHoleRingBuild(FindClumpResourceByName("hole"), FindClumpResourceByName("holeSurface"));
}

holeManager::~holeManager() { BulletHoleRingDestroy(); }

void holeManager::ApplyCommands(const CCommandPacket &) {}

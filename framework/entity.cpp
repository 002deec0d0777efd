/*
 * Registers the create function behind the class name "CEntity", which reads the type of the
 * packet's attached resource and builds the matching entity object. A null result means no loaded
 * resource, another type or no memory, and CEntityFactory::Create then applies no commands.
 */
#include "entity.h"

#include <cstring>
#include <new>

#include "entityatomic.h"
#include "entityclassregistration.h"
#include "entityclump.h"
#include "entityworld.h"
#include "fwlog.h"
#include "resourcelist.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateEntity(const CCommandPacket &packet) {
    const char *type = nullptr;
    const char *id = GetAttachedResourceId(packet);
    if (!FindResourceById(id, &type, nullptr, nullptr) || !type) {
        LogPrintf(LOG_WARNING, "CEntity: attached resource \"%s\" is not loaded", id ? id : "");
        return nullptr;
    }
    if (std::strcmp(type, "rzID_ATOMIC") == 0) {
        return new (std::nothrow) CEntityAtomic(packet);
    }
    if (std::strcmp(type, "rzID_CLUMP") == 0) {
        return new (std::nothrow) CEntityClump(packet);
    }
    if (std::strcmp(type, "rzID_WORLD") == 0) {
        return new (std::nothrow) CEntityWorld(packet);
    }
    // The resource is loaded but its type has no entity here; unlike the first failure, this one
    // is not logged.
    return nullptr;
}

const CEntityClassRegistration registration("CEntity", CreateEntity);

} // namespace

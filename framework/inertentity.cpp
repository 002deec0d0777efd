/*
 * Makes entities that ignore their packet and registers one create function for them under each
 * name of a list.
 */
#include "inertentity.h"

#include <new>

#include "entityfactory.h"

CInertEntity::CInertEntity(const CCommandPacket &) {}

CCommandHandler *CreateInertEntity(const CCommandPacket &packet) { return new (std::nothrow) CInertEntity(packet); }

CInertEntityRegistrations::CInertEntityRegistrations(const char *const *classNames) {
    for (; *classNames; ++classNames) {
        CEntityFactory::Register(*classNames, CreateInertEntity);
    }
}

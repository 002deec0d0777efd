/*
 * Maps class names to create functions and builds entities through them. The registration objects
 * fill the map during static initialisation; Create then looks the name up, calls the function and
 * hands the same packet to the new entity's ApplyCommands.
 */
#include "entityfactory.h"

#include <cstring>
#include <map>

#include "commandhandler.h"

namespace {

// Byte-wise order of the names as unsigned bytes.
struct NameLess {
    // Compares the text, not the pointers, so a name read from level data finds the literal it was
    // registered with.
    bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) < 0; }
};

// Built on first use: registrations run during static initialisation.
std::map<const char *, EntityCreateFunc, NameLess> &Classes() {
    static std::map<const char *, EntityCreateFunc, NameLess> classes;
    return classes;
}

// Constant-initialised, so it is already 0 when the first registration object counts it up.
std::size_t registrations = 0;

} // namespace

void CEntityFactory::Register(const char *className, EntityCreateFunc create) {
    if (className) {
        ++registrations;
        Classes().emplace(className, create);
    }
}

EntityCreateFunc CEntityFactory::Find(const char *className) {
    if (!className) {
        return nullptr;
    }
    const auto &classes = Classes();
    const auto it = classes.find(className);
    return it == classes.end() ? nullptr : it->second;
}

CCommandHandler *CEntityFactory::Create(const char *className, const CCommandPacket &packet) {
    const EntityCreateFunc create = Find(className);
    if (!create) {
        return nullptr;
    }
    CCommandHandler *entity = create(packet);
    if (entity) {
        entity->ApplyCommands(packet);
    }
    return entity;
}

std::size_t CEntityFactory::CountRegistrations() { return registrations; }

std::size_t CEntityFactory::CountClasses() { return Classes().size(); }

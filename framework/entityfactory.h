// The class factory: class name (as level data spells it, case-sensitive) to
// create function, filled by the static class registrations.
#ifndef ENTITYFACTORY_H
#define ENTITYFACTORY_H

#include <cstddef>

class CCommandHandler;
class CCommandPacket;

// Creates a new entity from its packet and returns its CCommandHandler part,
// or null (typically when memory ran out).
typedef CCommandHandler *(*EntityCreateFunc)(const CCommandPacket &packet);

class CEntityFactory {
public:
    // Enters the pair; a name already present keeps its first function. The
    // name is kept by pointer and must live for the whole run.
    static void Register(const char *className, EntityCreateFunc create);
    // Creates the entity of the class and applies the packet to it once.
    // Null for a null, unknown or null-function class, or a failed create.
    static CCommandHandler *Create(const char *className, const CCommandPacket &packet);
    // The create function registered under the name, or null.
    static EntityCreateFunc Find(const char *className);
    // Registrations made so far (non-null names) and the classes they gave:
    // the two differ exactly when a name was registered twice.
    static std::size_t CountRegistrations();
    static std::size_t CountClasses();
};

#endif

// One static object per entity class: built during static initialisation, it
// enters the class name and create function into the class factory.
//
// Registrations sit in static libraries, where the linker keeps only objects
// something refers to: libraries of entity classes are linked whole.
#ifndef ENTITYCLASSREGISTRATION_H
#define ENTITYCLASSREGISTRATION_H

#include "entityfactory.h"

class CEntityClassRegistration {
public:
    CEntityClassRegistration(const char *className, EntityCreateFunc create) {
        CEntityFactory::Register(className, create);
    }
};

#endif

// The placeholder of an entity class whose subsystem is not built yet: level
// data naming the class still gets an object, which takes its packet and
// keeps nothing. Each subsystem registers its placeholders in its stand-in
// file, so the real class later takes the name over there.
#ifndef INERTENTITY_H
#define INERTENTITY_H

#include "commandhandler.h"

class CInertEntity : public CCommandHandler {
public:
    explicit CInertEntity(const CCommandPacket &packet);
};

// Create function of every placeholder: a new CInertEntity, or null when
// memory ran out.
CCommandHandler *CreateInertEntity(const CCommandPacket &packet);

// Registers each name of a null-terminated list with CreateInertEntity; the
// names must live for the whole run.
class CInertEntityRegistrations {
public:
    explicit CInertEntityRegistrations(const char *const *classNames);
};

#endif

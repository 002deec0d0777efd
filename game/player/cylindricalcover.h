// "CylindricalCover": a pillar marker of the level. It reads no commands,
// keeps no pillar data and answers no message, so no pillar search finds it.
#ifndef CYLINDRICALCOVER_H
#define CYLINDRICALCOVER_H

#include "commandhandler.h"
#include "eventhandler.h"

class CylindricalCover : public CCommandHandler, public CEventHandler {
public:
    CylindricalCover() = default;
    void OnMessage(const CMessage *) override {}
};

#endif

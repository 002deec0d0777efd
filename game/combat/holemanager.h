// "holeManager": builds the bullet-hole ring from the clump resources "hole"
// and "holeSurface" (lit through its light-box record) and destroys it.
#ifndef HOLEMANAGER_H
#define HOLEMANAGER_H

#include "commandhandler.h"

class holeManager : public CCommandHandler {
public:
    holeManager();
    // Destroys the ring when it is built.
    ~holeManager() override;
    // Does nothing.
    void ApplyCommands(const CCommandPacket &packet) override;
};

CCommandHandler *holeManagerCreate(const CCommandPacket &packet);

#endif

// "BulletTweak": the level entity that sets the tracer and muzzle-flash
// colours: commands 0 to 2 carry 0xAARRGGBB for the normal tracer's head,
// its tail and the muzzle flash; 3 and 4 are accepted and do nothing.
#ifndef BULLETTWEAK_H
#define BULLETTWEAK_H

#include "commandhandler.h"
#include "eventhandler.h"

class BulletTweak : public CCommandHandler, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    // Does nothing.
    void OnMessage(const CMessage *message) override;
};

CCommandHandler *BulletTweakCreate(const CCommandPacket &packet);

#endif

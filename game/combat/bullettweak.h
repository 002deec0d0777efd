// "BulletTweak": the level entity that sets the tracer and muzzle-flash
// colours, each given as one word 0xAARRGGBB.
#ifndef BULLETTWEAK_H
#define BULLETTWEAK_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

enum BulletTweakCommand : std::uint32_t {
    BULLET_TWEAK_TRACER_HEAD_COLOUR = 0,  // the normal tracer (colour index 0)
    BULLET_TWEAK_TRACER_TAIL_COLOUR = 1,
    BULLET_TWEAK_MUZZLE_FLASH_COLOUR = 2,
    BULLET_TWEAK_UNUSED_3 = 3,  // accepted, sets nothing
    BULLET_TWEAK_UNUSED_4 = 4,  // accepted, sets nothing
};

class BulletTweak : public CCommandHandler, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    // Does nothing.
    void OnMessage(const CMessage *message) override;
};

CCommandHandler *BulletTweakCreate(const CCommandPacket &packet);

#endif

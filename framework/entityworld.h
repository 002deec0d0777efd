// "CEntity" over an attached world: the world becomes the main and current
// world and is drawn on "iMsgDoRender" through the camera it carries.
#ifndef ENTITYWORLD_H
#define ENTITYWORLD_H

#include "commandhandler.h"
#include "eventhandler.h"

struct RzBspWorld;

class CEntityWorld : public CEventHandler, public CCommandHandler {
public:
    // Without a world the entity asks to be deleted at the end of the tick.
    explicit CEntityWorld(const CCommandPacket &packet);
    ~CEntityWorld() override;
    void OnMessage(const CMessage *message) override;
    RzBspWorld *World() const { return world_; }

private:
    RzBspWorld *world_;  // not owned: it stays a resource
    CMessageRef doRender_;
};

#endif

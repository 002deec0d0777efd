// "CEntity" over an attached world: the world becomes the main and current
// world and is drawn on "iMsgDoRender" through the camera it carries.
#ifndef ENTITYWORLD_H
#define ENTITYWORLD_H

#include "commandhandler.h"
#include "eventhandler.h"

struct RzBspWorld;

class CEntityWorld : public CEventHandler, public CCommandHandler {
public:
    // With no attached world it has nothing to draw and schedules its own
    // deletion for when the tick ends.
    explicit CEntityWorld(const CCommandPacket &packet);
    ~CEntityWorld() override;
    void OnMessage(const CMessage *message) override;
    RzBspWorld *World() const { return world_; }

private:
    RzBspWorld *world_;  // not owned: it stays a resource
    CMessageRef doRender_;
};

#endif

// "shadowManager": a level's switch for character shadows. Its command
// section sets the shared shadow settings; going away switches shadows off
// and puts the darkness back to 0.5.
#ifndef SHADOWMANAGER_H
#define SHADOWMANAGER_H

#include "commandhandler.h"
#include "eventhandler.h"

class shadowManager : public CCommandHandler, public CEventHandler {
public:
    explicit shadowManager(const CCommandPacket &packet);
    ~shadowManager() override;
    // "shadowManager": 0 darkness (float), 1 accepted (int), 2 value × 10
    // kept (float), 3 blur passes, 4 filter flag, 5 shadows on (ints), 6
    // colour 0x00RRGGBB kept as 255 − R, G, B.
    void ApplyCommands(const CCommandPacket &packet) override;
    // It answers no message.
    void OnMessage(const CMessage *message) override;
};

#endif

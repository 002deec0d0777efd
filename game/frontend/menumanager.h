// "menuManager": the level entity that watches the pad's pause button on
// running frames and pauses the game (paused mode, where the menu widget
// runs), or first opens the save screen's ask state while the save screen
// asks on the first pause. On the front-end levels it pauses at once, which
// brings up the title menu. One per level: a second one deletes itself at
// the end of the tick.
#ifndef MENUMANAGER_H
#define MENUMANAGER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"

class menuManager : public CEventHandler, public CCommandHandler, public CGameEventListener {
public:
    menuManager();
    ~menuManager() override;
    // Reads the section "menuManager" and ignores every command.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

private:
    // Asks the pad for this frame's buttons; the buttons released since the
    // last ask.
    std::uint16_t ReadReleases();
    void Act();

    CMessageRef padRef_;
    std::uint32_t pausedTickId_ = 0;
    std::uint32_t runTickId_ = 0;
};

// The number of live menuManager entities.
std::int32_t MenuManagerCount();

// The create function of "menuManager"; null when memory runs out.
CCommandHandler *MenuManagerCreate(const CCommandPacket &packet);

#endif

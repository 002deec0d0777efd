// "CXboxStndController": the level entity that builds the virtual pad
// (padinput.h) every tick and answers "iMsgPadRawData" with it. The first
// one starts the input layer; all of them share one pad.
#ifndef XBOXSTNDCONTROLLER_H
#define XBOXSTNDCONTROLLER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"

class CXboxStndController : public CEventHandler, public CCommandHandler, public CGameEventListener {
public:
    CXboxStndController();
    ~CXboxStndController() override;
    // "CXboxStndController": 1 float dead zone; 2-9 float thresholds of the
    // analog buttons 0-7.
    void ApplyCommands(const CCommandPacket &packet) override;
    // "ClearControllerPad" clears the outputs; "RunTick" and "PausedTick"
    // update the pad.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // "iMsgPadRawData" fills the asker's PadRecord; "iMsgVibrationOn" stores
    // the motor values; enable and disable switch vibration.
    void OnMessage(const CMessage *message) override;

private:
    enum { MSG_PAD_RAW_DATA, MSG_PAUSE, MSG_DISABLE, MSG_ENABLE, MSG_OFF, MSG_ON, MSG_UNPAUSE, MSG_COUNT };
    CMessageRef messages_[MSG_COUNT];
    std::uint32_t runTick_ = 0;
    std::uint32_t pausedTick_ = 0;
    std::uint32_t clearPad_ = 0;
};

#endif

// "CXboxStndController": the level entity that builds the virtual pad
// (padinput.h) every tick and answers "iMsgPadRawData" with it. The first
// one starts the input layer; all of them share one pad.
#ifndef XBOXSTNDCONTROLLER_H
#define XBOXSTNDCONTROLLER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"

// The commands of the "CXboxStndController" section: floats.
enum XboxStndControllerCommand : std::uint32_t {
    XBOX_CONTROLLER_DEAD_ZONE = 1,        // of the sticks
    XBOX_CONTROLLER_FIRST_THRESHOLD = 2,  // 2-9: the press thresholds of analog buttons 0-7
    XBOX_CONTROLLER_LAST_THRESHOLD = 9,
};

class CXboxStndController : public CEventHandler, public CCommandHandler, public CGameEventListener {
public:
    CXboxStndController();
    ~CXboxStndController() override;
    // The "CXboxStndController" section; 0 and unknown commands are passed
    // over.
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

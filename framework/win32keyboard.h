// "CWin32Keyboard": turns two Windows virtual keys into one value, read on
// every running tick and returned on a named message.
#ifndef WIN32KEYBOARD_H
#define WIN32KEYBOARD_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"

// How many Windows virtual-key codes are defined (and indexed by level data).
const std::int32_t kWin32VirtualKeyCount = 119;

// Entry index of the table of the defined Windows virtual-key codes in
// ascending order (0 is 0x01, 118 is 0xFE); 0 outside it.
std::int32_t Win32VirtualKey(std::int32_t index);

// The commands of the "CWin32Keyboard" section.
enum Win32KeyboardCommand : std::uint32_t {
    WIN32_KEYBOARD_POSITIVE_KEY = 0,   // int32 index into the key table: the key counting +1
    WIN32_KEYBOARD_NEGATIVE_KEY = 1,   // the key counting −1
    WIN32_KEYBOARD_VALUE_MESSAGE = 2,  // name of the message that asks for the value
};

// How the keys are read: whether the main window has the focus, and whether
// a virtual key is held. The system's by default (os/win, nothing held
// elsewhere); tests install their own.
struct Win32KeyProbe {
    bool (*mainWindowFocused)();
    bool (*keyDown)(std::int32_t virtualKey);
};
const Win32KeyProbe *SystemKeyProbe();
// Null restores the system's.
void SetWin32KeyProbe(const Win32KeyProbe *probe);

class CWin32Keyboard : public CEventHandler, public CCommandHandler, public CGameEventListener {
public:
    CWin32Keyboard();
    ~CWin32Keyboard() override;
    // The "CWin32Keyboard" section; a key index outside the table is
    // ignored.
    void ApplyCommands(const CCommandPacket &packet) override;
    // On "RunTick": with equal keys 1 while focused and held, else −1; with
    // different keys (positive held) − (negative held), 0 unfocused.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // Its message's data is the sender's 32-bit float, which receives the
    // value (a null data gets nothing).
    void OnMessage(const CMessage *message) override;

    float Value() const { return value_; }
    std::int32_t PositiveKey() const { return positiveKey_; }
    std::int32_t NegativeKey() const { return negativeKey_; }

private:
    float value_ = 0.0f;
    std::int32_t positiveKey_ = 0;
    std::int32_t negativeKey_ = 0;
    CMessageRef message_;
    std::uint32_t runTick_ = 0;
    std::uint32_t pausedTick_ = 0;
};

#endif

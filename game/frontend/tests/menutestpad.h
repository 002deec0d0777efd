// The menu tests' pad and clock: a pad whose buttons the test sets, read
// through the raw pad message the menus ask, and a tick clock that moves a
// sixtieth of a second at each read.
#ifndef MENUTESTPAD_H
#define MENUTESTPAD_H

#include <cstdint>

#include "eventhandler.h"
#include "message.h"
#include "padinput.h"

namespace menutest {

inline std::uint32_t fakeNow = 0;
inline std::uint32_t SixtiethClock() { return fakeNow += 17; }

class FakePad : public CEventHandler {
public:
    FakePad() {
        pad_.Register("iMsgPadRawData", nullptr);
        Link(pad_, nullptr, 0x8000);
    }
    ~FakePad() override {
        Unlink(pad_);
        pad_.Unregister();
    }
    void OnMessage(const CMessage *message) override {
        if (message->entry == pad_.GetEntry()) {
            PadRecord *record = static_cast<PadRecord *>(message->data);
            record->buttons = buttons;
            record->rightStick[0] = rightStickX;
            ++asks;
        }
    }
    std::uint16_t buttons = 0;
    float rightStickX = 0.0f;  // the keyboard's arrows move this stick
    int asks = 0;              // reads of the pad

private:
    CMessageRef pad_;
};

} // namespace menutest

#endif

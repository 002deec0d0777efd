// The hero tests' pad: answers the raw pad message the hero asks with the
// buttons, move stick and aim the test sets, while on.
#ifndef HEROTESTPAD_H
#define HEROTESTPAD_H

#include <cstdint>

#include "eventhandler.h"
#include "message.h"
#include "messageref.h"
#include "padinput.h"

namespace herotest {

class FakePad : public CEventHandler {
public:
    FakePad() {
        ref_.Register("iMsgPadRawData", nullptr);
        Link(ref_, nullptr, 0x8000);
    }
    ~FakePad() override {
        Unlink(ref_);
        ref_.Unregister();
    }
    void OnMessage(const CMessage *message) override {
        if (on && message->data) {
            static_cast<PadRecord *>(message->data)->answered = 1;
            static_cast<PadRecord *>(message->data)->buttons = buttons;
            static_cast<PadRecord *>(message->data)->leftStick[0] = leftStick[0];
            static_cast<PadRecord *>(message->data)->leftStick[1] = leftStick[1];
            static_cast<PadRecord *>(message->data)->aim[0] = aim[0];
            static_cast<PadRecord *>(message->data)->aim[1] = aim[1];
        }
    }
    bool on = true;
    std::uint16_t buttons = 0;
    float leftStick[2] = {0.0f, 0.0f};  // the move stick, −1 … 1 on each axis
    float aim[2] = {0.0f, 0.0f};        // the look stick's aim, −1 … 1

private:
    CMessageRef ref_;
};

} // namespace herotest

#endif

// The hero tests' pad: answers the raw pad message the hero asks with the
// buttons the test sets, while on.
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
        }
    }
    bool on = true;
    std::uint16_t buttons = 0;

private:
    CMessageRef ref_;
};

} // namespace herotest

#endif

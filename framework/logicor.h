// "CLogic_OR": forwards either of two framework messages as a third, with
// the same data.
#ifndef LOGICOR_H
#define LOGICOR_H

#include "commandhandler.h"
#include "eventhandler.h"

class CLogic_OR : public CCommandHandler, public CEventHandler {
public:
    explicit CLogic_OR(const CCommandPacket &packet);
    ~CLogic_OR() override;
    // "CLogic_OR": 0 name of A, 1 name of B (each relinked at 0x8000), 2 name
    // of the output (registered, not linked).
    void ApplyCommands(const CCommandPacket &packet) override;
    // A or B is broadcast again as the output while the output is bound. An
    // output named like A or B reaches the gate again: that inner broadcast
    // is not forwarded, so the gate sends once instead of without end.
    void OnMessage(const CMessage *message) override;

private:
    CMessageRef inputA_;
    CMessageRef inputB_;
    CMessageRef output_;
    bool forwarding_ = false;
};

#endif

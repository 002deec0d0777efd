// "CLogic_OR": forwards either of two framework messages as a third, with
// the same data.
#ifndef LOGICOR_H
#define LOGICOR_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

// The commands of the "CLogic_OR" section: message names.
enum LogicOrCommand : std::uint32_t {
    LOGIC_OR_INPUT_A = 0,
    LOGIC_OR_INPUT_B = 1,
    LOGIC_OR_OUTPUT = 2,
};

class CLogic_OR : public CCommandHandler, public CEventHandler {
public:
    explicit CLogic_OR(const CCommandPacket &packet);
    ~CLogic_OR() override;
    // The "CLogic_OR" section: the inputs are linked anew at 0x8000, the
    // output only registered.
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

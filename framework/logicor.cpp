/*
 * Registers an entity class that repeats two input messages as one output message. Its section
 * names the three messages, ApplyCommands binds them, and OnMessage then compares each arriving
 * entry with the inputs and broadcasts the output.
 */
#include "logicor.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "message.h"

namespace {

CCommandHandler *CreateLogicOr(const CCommandPacket &packet) { return new (std::nothrow) CLogic_OR(packet); }

const CEntityClassRegistration registration("CLogic_OR", CreateLogicOr);

} // namespace

// Reads nothing from the packet: until ApplyCommands registers an output, OnMessage forwards
// nothing.
CLogic_OR::CLogic_OR(const CCommandPacket &) {}

CLogic_OR::~CLogic_OR() {
    Unlink(inputA_);
    Unlink(inputB_);
    inputA_.Unregister();
    inputB_.Unregister();
    output_.Unregister();
}

void CLogic_OR::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CLogic_OR"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        switch (e.GetCommand()) {
        case LOGIC_OR_INPUT_A:
            RelinkByName(inputA_, e.GetString(), nullptr);
            break;
        case LOGIC_OR_INPUT_B:
            RelinkByName(inputB_, e.GetString(), nullptr);
            break;
        case LOGIC_OR_OUTPUT:
            output_.Reregister(e.GetString(), nullptr);
            break;
        default:
            break;
        }
    }
}

void CLogic_OR::OnMessage(const CMessage *message) {
    if (forwarding_ || !message->entry || !output_.IsRegistered() ||
        (message->entry != inputA_.GetEntry() && message->entry != inputB_.GetEntry())) {
        return;
    }
    // Stays set for the whole broadcast, so an input message that another handler sends from
    // inside it is dropped too.
    forwarding_ = true;
    BroadcastMessage(CMessage{output_.GetEntry(), message->data});
    forwarding_ = false;
}

/*
 * Builds a clump from a packet and sends a game event on command. The id from a name command is
 * kept in the object, so the name must come before the send within a section, while a later packet
 * can send again without naming it.
 */
#include "eventtester.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateEventTester(const CCommandPacket &packet) { return new (std::nothrow) EventTester(packet); }

const CEntityClassRegistration registration("EventTester", CreateEventTester);

} // namespace

EventTester::EventTester(const CCommandPacket &packet) : clump_(CreateClumpInWorldFromPacket(packet, this)) {}

EventTester::~EventTester() { DestroyClump(clump_); }

void EventTester::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    for (CCommandPacketReader r(packet, "EventTester"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t send = 0;
        if (e.GetCommand() == EVENT_TESTER_EVENT) {
            GameEventIdFromName(&eventId_, e.GetString());
        } else if (e.GetCommand() == EVENT_TESTER_SEND && e.GetInt32(&send) && send != 0) {
            SendGameEvent(&eventId_, nullptr);
        }
    }
}

// CEventHandler leaves this pure virtual, so the class needs a body; it links no message of its
// own.
void EventTester::OnMessage(const CMessage *) {}

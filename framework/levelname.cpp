// "CLevelName": the level data's naming entity. It reads its own section
// and keeps nothing of it, and answers no message.
#include <new>

#include "commandhandler.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "eventhandler.h"

namespace {

class CLevelName final : public CCommandHandler, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override {
        for (CCommandPacketReader reader(packet, "CLevelName"); !reader.AtEnd(); reader.Next()) {
        }
    }
    void OnMessage(const CMessage *) override {}
};

CCommandHandler *CreateLevelName(const CCommandPacket &) { return new (std::nothrow) CLevelName(); }

const CEntityClassRegistration levelNameRegistration("CLevelName", CreateLevelName);

} // namespace

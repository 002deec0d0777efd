// "EventTester": a clump from the attached resource that sends a named game
// event when its packet asks for it.
#ifndef EVENTTESTER_H
#define EVENTTESTER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

struct RzClumpModel;

// The commands of the "EventTester" section.
enum EventTesterCommand : std::uint32_t {
    EVENT_TESTER_EVENT = 0,  // name of the game event
    EVENT_TESTER_SEND = 1,   // int32: non-zero sends the event now (null data)
};

class EventTester : public CCommandHandler, public CEventHandler {
public:
    explicit EventTester(const CCommandPacket &packet);
    ~EventTester() override;
    // System commands to the clump, then the "EventTester" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    std::uint32_t EventId() const { return eventId_; }

private:
    RzClumpModel *clump_;
    std::uint32_t eventId_ = 0;
};

#endif

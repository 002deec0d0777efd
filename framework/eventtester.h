// "EventTester": a clump from the attached resource that sends a named game
// event when its packet asks for it.
#ifndef EVENTTESTER_H
#define EVENTTESTER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

struct RzClumpModel;

class EventTester : public CCommandHandler, public CEventHandler {
public:
    explicit EventTester(const CCommandPacket &packet);
    ~EventTester() override;
    // System commands to the clump, then "EventTester": 0 event name, 1 a
    // non-zero value sends the event (null data).
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    std::uint32_t EventId() const { return eventId_; }

private:
    RzClumpModel *clump_;
    std::uint32_t eventId_ = 0;
};

#endif

// "FPSTeleportDestination": asked on its query message (data an RzFrame**),
// writes its atomic's frame there.
#ifndef FPSTELEPORTDESTINATION_H
#define FPSTELEPORTDESTINATION_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

struct RzDrawableAtomic;

// The commands of the "FPSTeleportDestination" section.
enum FpsTeleportDestinationCommand : std::uint32_t {
    FPS_TELEPORT_DESTINATION_QUERY = 0,  // name of the message the destination answers
};

class FPSTeleportDestination : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTeleportDestination(const CCommandPacket &packet);
    ~FPSTeleportDestination() override;
    // System commands to the atomic, then the "FPSTeleportDestination"
    // section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

private:
    CMessageRef query_;
    RzDrawableAtomic *atomic_;
};

#endif

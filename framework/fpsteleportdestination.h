// "FPSTeleportDestination": asked on its query message (data an RzFrame**),
// writes its atomic's frame there.
#ifndef FPSTELEPORTDESTINATION_H
#define FPSTELEPORTDESTINATION_H

#include "commandhandler.h"
#include "eventhandler.h"

struct RzDrawableAtomic;

class FPSTeleportDestination : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTeleportDestination(const CCommandPacket &packet);
    ~FPSTeleportDestination() override;
    // System commands to the atomic; "FPSTeleportDestination": 0 query name.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

private:
    CMessageRef query_;
    RzDrawableAtomic *atomic_;
};

#endif

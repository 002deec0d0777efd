// "FPSTeleporter": whoever touches it is sent "ACTN_TELEPORT" with the frame
// of the destination that answers its query (the last one reached wins).
#ifndef FPSTELEPORTER_H
#define FPSTELEPORTER_H

#include "commandhandler.h"
#include "eventhandler.h"

struct RzDrawableAtomic;

class FPSTeleporter : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTeleporter(const CCommandPacket &packet);
    ~FPSTeleporter() override;
    // System commands to the atomic; "FPSTeleporter": 0 touch name, 1
    // destination query name.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // Sends the toucher to the destination; nothing when none answers.
    void Teleport(CEventHandler *toucher);

private:
    CMessageRef touch_;
    CMessageRef destinationQuery_;
    CMessageRef teleport_;
    RzDrawableAtomic *atomic_;
};

#endif

// "FPSTeleporter": whoever touches it is sent "ACTN_TELEPORT" with the frame
// of the destination that answers its query (the last one reached wins).
#ifndef FPSTELEPORTER_H
#define FPSTELEPORTER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "fwtouch.h"

struct RzDrawableAtomic;

// The commands of the "FPSTeleporter" section.
enum FpsTeleporterCommand : std::uint32_t {
    FPS_TELEPORTER_TOUCH_MESSAGE = 0,       // name of the message that touches it
    FPS_TELEPORTER_DESTINATION_QUERY = 1,   // name of the message the destinations answer
};

class FPSTeleporter : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTeleporter(const CCommandPacket &packet);
    ~FPSTeleporter() override;
    // System commands to the atomic, then the "FPSTeleporter" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // Sends the toucher to the destination; nothing when none answers.
    void Teleport(CEventHandler *toucher);
    // Its pad (null when the packet gave none).
    RzDrawableAtomic *Atomic() const { return atomic_; }

private:
    CMessageRef touch_;
    CMessageRef destinationQuery_;
    CMessageRef teleport_;
    RzDrawableAtomic *atomic_;
    TouchEntry touchEntry_;  // on the touch list while it has an atomic
};

#endif

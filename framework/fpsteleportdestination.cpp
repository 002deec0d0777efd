/*
 * Answers a query message by writing its atomic's frame through the pointer the sender passed. The
 * query's name comes from the command packet, so no query is linked until ApplyCommands has read
 * one. Without an atomic the sender's pointer is left as it was.
 */
#include "fpsteleportdestination.h"

#include <new>

#include "baclump.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateDestination(const CCommandPacket &packet) {
    return new (std::nothrow) FPSTeleportDestination(packet);
}

const CEntityClassRegistration registration("FPSTeleportDestination", CreateDestination);

} // namespace

FPSTeleportDestination::FPSTeleportDestination(const CCommandPacket &packet)
    : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {}

FPSTeleportDestination::~FPSTeleportDestination() {
    Unlink(query_);
    query_.Unregister();
    DestroyAtomic(atomic_);
}

void FPSTeleportDestination::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
    for (CCommandPacketReader r(packet, "FPSTeleportDestination"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() == FPS_TELEPORT_DESTINATION_QUERY) {
            RelinkByName(query_, r.GetEntry().GetString(), "RzFrame**");
        }
    }
}

void FPSTeleportDestination::OnMessage(const CMessage *message) {
    // The entry is tested first, as two null entries would compare equal. The data must be an
    // RzFrame**, the type named when query_ is linked.
    if (message->entry && message->entry == query_.GetEntry() && message->data && atomic_) {
        *static_cast<RzFrame **>(message->data) = RzDrawableAtomicFrame(atomic_);
    }
}

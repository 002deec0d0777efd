/*
 * Turns a touch into a teleport. The touch message's data is the toucher; a broadcast of the query
 * then collects a frame from the destinations, and "ACTN_TELEPORT" goes to that toucher alone with
 * the frame as data. Touch and query names can both be replaced by commands.
 */
#include "fpsteleporter.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateTeleporter(const CCommandPacket &packet) { return new (std::nothrow) FPSTeleporter(packet); }

const CEntityClassRegistration registration("FPSTeleporter", CreateTeleporter);

} // namespace

FPSTeleporter::FPSTeleporter(const CCommandPacket &packet) : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    touch_.Register("ACTN_PLAYERTOUCH", nullptr);
    Link(touch_, nullptr, 0x8000);
    teleport_.Register("ACTN_TELEPORT", "RzFrame*");
    touchEntry_ = {this, &touch_, atomic_, nullptr};
    TouchListAdd(&touchEntry_);
}

FPSTeleporter::~FPSTeleporter() {
    // Taken off first, because the list holds a pointer into this object.
    TouchListRemove(&touchEntry_);
    Unlink(touch_);
    touch_.Unregister();
    destinationQuery_.Unregister();
    teleport_.Unregister();
    DestroyAtomic(atomic_);
}

void FPSTeleporter::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
    for (CCommandPacketReader r(packet, "FPSTeleporter"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == FPS_TELEPORTER_TOUCH_MESSAGE) {
            // Unlinked while touch_ still refers to the old message, then registered under the new
            // name. touchEntry_ points at touch_ itself, so it needs no update.
            Unlink(touch_);
            touch_.Unregister();
            touch_.Register(e.GetString(), "CEventHandler*");
            Link(touch_, "CEventHandler*", 0x8000);
        } else if (e.GetCommand() == FPS_TELEPORTER_DESTINATION_QUERY) {
            destinationQuery_.Unregister();
            destinationQuery_.Register(e.GetString(), "RzFrame**");
        }
    }
}

void FPSTeleporter::OnMessage(const CMessage *message) {
    if (message->entry && message->entry == touch_.GetEntry() && message->data) {
        Teleport(static_cast<CEventHandler *>(message->data));
    }
}

void FPSTeleporter::Teleport(CEventHandler *toucher) {
    // Stays null if no destination writes to it, and then nothing is delivered.
    RzFrame *frame = nullptr;
    if (destinationQuery_.IsRegistered() && BroadcastMessage(destinationQuery_, &frame) && frame) {
        DeliverMessage(CMessage{teleport_.GetEntry(), frame}, toucher);
    }
}

/*
 * Fires on its touch message: the target message is broadcast, then the kill message's handlers
 * and the trigger itself are marked for deletion. The message names come from the command packet,
 * and "ACTN_PLAYERTOUCH" serves as the touch until a command replaces it. Target and kill stay
 * unregistered until they are named.
 */
#include "fpstriggeronce.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateTriggerOnce(const CCommandPacket &packet) { return new (std::nothrow) FPSTriggerOnce(packet); }

const CEntityClassRegistration registration("FPSTriggerOnce", CreateTriggerOnce);

} // namespace

FPSTriggerOnce::FPSTriggerOnce(const CCommandPacket &packet) : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    touch_.Register("ACTN_PLAYERTOUCH", nullptr);
    Link(touch_, nullptr, 0x8000);
    touchEntry_ = {this, &touch_, atomic_, nullptr};
    TouchListAdd(&touchEntry_);
}

FPSTriggerOnce::~FPSTriggerOnce() {
    TouchListRemove(&touchEntry_);
    Unlink(touch_);
    touch_.Unregister();
    target_.Unregister();
    kill_.Unregister();
    DestroyAtomic(atomic_);
}

void FPSTriggerOnce::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "FPSTriggerOnce"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        switch (e.GetCommand()) {
        case FPS_TRIGGER_ONCE_TOUCH_MESSAGE:
            // The old link has to go before touch_ changes its name, since Unlink finds the
            // message through touch_.
            Unlink(touch_);
            touch_.Unregister();
            touch_.Register(e.GetString(), nullptr);
            Link(touch_, nullptr, 0x8000);
            break;
        case FPS_TRIGGER_ONCE_TARGET_MESSAGE:
            target_.Unregister();
            target_.Register(e.GetString(), nullptr);
            break;
        case FPS_TRIGGER_ONCE_KILL_MESSAGE:
            kill_.Unregister();
            kill_.Register(e.GetString(), nullptr);
            break;
        default:
            break;
        }
    }
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
}

void FPSTriggerOnce::OnMessage(const CMessage *message) {
    // Unlike the teleporter, this needs no data with the touch: the toucher is not used.
    if (message->entry && message->entry == touch_.GetEntry()) {
        Fire();
    }
}

void FPSTriggerOnce::Fire() {
    // The broadcast comes first, so a handler of both messages gets the target message before it
    // is asked to go.
    if (target_.IsRegistered()) {
        BroadcastMessage(target_, nullptr);
    }
    DeleteLaterHandlersOfMessage(kill_);
    DeleteLater();  // disabled at once: a second touch this tick does nothing
}

/*
 * Marks itself for deletion when the shared touch message arrives, and its destructor takes the
 * atomic with it. All instances use one message reference, so the touch name is fixed and there is
 * no command section of its own.
 */
#include "fpstriggersecret.h"

#include <new>

#include "entityclassregistration.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CMessageRef touch;  // "ACTN_PLAYERTOUCH", shared by every secret trigger

CCommandHandler *CreateTriggerSecret(const CCommandPacket &packet) {
    return new (std::nothrow) FPSTriggerSecret(packet);
}

const CEntityClassRegistration registration("FPSTriggerSecret", CreateTriggerSecret);

} // namespace

FPSTriggerSecret::FPSTriggerSecret(const CCommandPacket &packet)
    : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    // Runs for every instance on the same reference, matched by one Unregister in the destructor;
    // keep the two paired.
    touch.Register("ACTN_PLAYERTOUCH", nullptr);
    Link(touch, nullptr, 0x8000);
    touchEntry_ = {this, &touch, atomic_, nullptr};
    TouchListAdd(&touchEntry_);
}

FPSTriggerSecret::~FPSTriggerSecret() {
    TouchListRemove(&touchEntry_);
    Unlink(touch);
    touch.Unregister();
    DestroyAtomic(atomic_);
}

void FPSTriggerSecret::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
}

void FPSTriggerSecret::OnMessage(const CMessage *message) {
    if (message->entry && message->entry == touch.GetEntry()) {
        DeleteLater();
    }
}

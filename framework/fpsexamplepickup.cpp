/*
 * Places an atomic and replies to whoever touches it. The constructor clones the atomic, links the
 * shared touch message and puts an entry on the touch list; when the message arrives, OnMessage
 * sends the answer straight to the handler in its data. The destructor undoes this, the atomic
 * last.
 */
#include "fpsexamplepickup.h"

#include <new>

#include "entityclassregistration.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CMessageRef touch;  // "ACTN_PLAYERTOUCH", shared by every pickup

CCommandHandler *CreatePickup(const CCommandPacket &packet) {
    FPSExamplePickup *pickup = new (std::nothrow) FPSExamplePickup(packet);
    return pickup;
}

const CEntityClassRegistration registration("FPSExamplePickup", CreatePickup);

} // namespace

FPSExamplePickup::FPSExamplePickup(const CCommandPacket &packet)
    : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    touch.Register("ACTN_PLAYERTOUCH", "CEventHandler*");
    Link(touch, "CEventHandler*", 0x8000);
    answer_.Reregister("FPS_Example_Pickup", "CEventHandler*");
    touchEntry_ = {this, &touch, atomic_, nullptr};
    TouchListAdd(&touchEntry_);
}

FPSExamplePickup::~FPSExamplePickup() {
    // The entry is a member of this object, so it must be off the list before the object goes.
    TouchListRemove(&touchEntry_);
    Unlink(touch);
    touch.Unregister();
    answer_.Unregister();
    DestroyAtomic(atomic_);
}

void FPSExamplePickup::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
}

void FPSExamplePickup::OnMessage(const CMessage *message) {
    if (message->entry && message->entry == touch.GetEntry() && message->data) {
        // The data travels as an untyped pointer, so the pickup is first turned into the
        // CEventHandler* that the answer's data type names.
        DeliverMessage(CMessage{answer_.GetEntry(), static_cast<CEventHandler *>(this)},
                       static_cast<CEventHandler *>(message->data));
    }
}

/*
 * Supplies one end of a camera path as a clump whose frame carries the position and orientation.
 * Construction copies the attached clump and claims one of two alternating slots; when the path
 * event arrives, the clump pointer is written into that slot of the sender's array.
 */
#include "dollycamerahelper.h"

#include <new>

#include "baclump.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "simplecamera.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateDollyHelper(const CCommandPacket &packet) {
    // The factory applies the packet once the object exists.
    return new (std::nothrow) CDollyCameraHelper(packet);
}

const CEntityClassRegistration registration("CDollyCameraHelper", CreateDollyHelper);

} // namespace

CDollyCameraHelper::CDollyCameraHelper(const CCommandPacket &packet) {
    // Without an attached clump, clump_ stays null and the path event is answered with null.
    RzClumpModel *source = static_cast<RzClumpModel *>(GetAttachedResourceOfType(packet, "rzID_CLUMP"));
    clump_ = source ? RzClumpModelCopy(source) : nullptr;
    slot_ = Cameras().DollyHelperNextSlot;
    // Flips the shared slot between 0 and 1 for the next helper.
    Cameras().DollyHelperNextSlot ^= 1;
}

CDollyCameraHelper::~CDollyCameraHelper() {
    if (clump_) {
        RzClumpModelDelete(clump_);
        clump_ = nullptr;
    }
    // Undoes the constructor's flip: a lone helper takes slot 0 and leaves 1, and its destruction
    // restores 0 for the next one.
    Cameras().DollyHelperNextSlot ^= 1;
    UnsubscribeGameEvent(this, &pathEventId_);
}

void CDollyCameraHelper::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    for (CCommandPacketReader r(packet, "CDollyCameraHelper"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == DOLLY_HELPER_PATH_EVENT) {
            ResubscribeGameEventByName(this, &pathEventId_, e.GetString());
        }
    }
}

void CDollyCameraHelper::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId != 0 && *eventId == pathEventId_ && data) {
        // data must point to at least two clump pointers. The receiver borrows the clump, which is
        // still deleted by this object.
        static_cast<RzClumpModel **>(data)[slot_] = clump_;
    }
}

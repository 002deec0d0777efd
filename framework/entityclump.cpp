/*
 * Keeps a cloned clump in step with packets and two game events. ApplyCommands runs the system
 * commands on the clump and subscribes the object to the named show and hide events; OnGameEvent
 * later compares an incoming id with the two stored ones and inserts or withdraws the clump.
 */
#include "entityclump.h"

#include "baworobj.h"
#include "commandpacketreader.h"
#include "entity.h"
#include "frameloop.h"
#include "gameevents.h"
#include "systemcommands.h"

CEntityClump::CEntityClump(const CCommandPacket &packet) : clump_(CreateClumpInWorldFromPacket(packet, this)) {}

CEntityClump::~CEntityClump() {
    // Both subscriptions end before the clump is destroyed, since OnGameEvent works on it.
    UnsubscribeGameEvent(this, &showEvent_);
    UnsubscribeGameEvent(this, &hideEvent_);
    DestroyClump(clump_);
}

void CEntityClump::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    for (CCommandPacketReader r(packet, "CEntity"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t on = 0;
        switch (e.GetCommand()) {
        case ENTITY_TRANSPARENT:
            if (e.GetInt32(&on)) {
                std::uint32_t id = 0;
                GameEventIdFromName(&id, on ? "AddClumpToTransList" : "RemoveClumpFromTransList");
                SendGameEvent(&id, clump_);
            }
            break;
        case ENTITY_SHOW_EVENT: ResubscribeGameEventByName(this, &showEvent_, e.GetString()); break;
        case ENTITY_HIDE_EVENT: ResubscribeGameEventByName(this, &hideEvent_, e.GetString()); break;
        default: break;
        }
    }
}

void CEntityClump::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (!clump_ || !eventId) {
        return;
    }
    // The owning world is looked up at each event, so a second show or a second hide changes
    // nothing.
    RzBspWorld *world = RzClumpModelOwningWorld(clump_);
    // Id 0 stands for an event not yet named and never matches. If both names give the same id,
    // this branch takes it.
    if (*eventId == showEvent_ && showEvent_ != 0) {
        if (!world && MainWorld) {
            RzBspWorldInsertClump(MainWorld, clump_);
        }
    } else if (*eventId == hideEvent_ && hideEvent_ != 0) {
        if (world) {
            RzBspWorldWithdrawClump(world, clump_);
        }
    }
}

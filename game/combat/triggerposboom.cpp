/*
 * Answers one named game event by sending another at a point ahead of the main camera.
 * ApplyCommands takes both event names and the distance from the level's packet and subscribes the
 * object to the trigger. OnGameEvent then reads the camera as it stands at that moment, so the
 * point follows the view and not the entity.
 */
#include "triggerposboom.h"

#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

namespace {

CCommandHandler *CreateTriggerPosBoom(const CCommandPacket &) { return new (std::nothrow) TriggerPosBoom(); }

const CEntityClassRegistration registration("TriggerPosBoom", CreateTriggerPosBoom);

} // namespace

TriggerPosBoom::~TriggerPosBoom() { UnsubscribeGameEvent(this, &triggerId); }

void TriggerPosBoom::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<TriggerPosBoom> kFields[] = {
        FloatField(TRIGGER_POS_BOOM_DISTANCE, &TriggerPosBoom::distance, 10.0f),
    };
    for (CCommandPacketReader r(packet, "TriggerPosBoom"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, kFields, this)) {
            continue;
        }
        // The distance was dealt with above; what is left needs a name. An empty one keeps the
        // event set earlier.
        const char *name = e.GetString();
        if (!name || !*name) {
            continue;
        }
        switch (e.GetCommand()) {
        case TRIGGER_POS_BOOM_TRIGGER_EVENT:
            ResubscribeGameEventByName(this, &triggerId, name);
            break;
        case TRIGGER_POS_BOOM_BOOM_EVENT:
            GameEventIdFromName(&boomId, name);
            break;
        default:
            break;
        }
    }
}

void TriggerPosBoom::OnGameEvent(const std::uint32_t *eventId, void *) {
    // An id of 0 means that no trigger has been set.
    if (!triggerId || *eventId != triggerId || !MainCamera) {
        return;
    }
    RzFrame *frame = RzCameraFrame(MainCamera);
    if (!frame) {
        return;
    }
    const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
    Vector3 point = {m->pos.x + distance * m->at.x, m->pos.y + distance * m->at.y, m->pos.z + distance * m->at.z};
    // The point goes out both as the event's data and as its position. The data pointer refers to
    // a local and is good only until this function returns.
    SendGameEventAt(&boomId, &point, ToRzV3d(point));
}


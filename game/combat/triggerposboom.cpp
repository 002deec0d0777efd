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
    for (CCommandPacketReader r(packet, "TriggerPosBoom"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const char *name = e.GetString();
        float f = 0.0f;
        switch (e.GetCommand()) {
        case 0:
            if (name && *name) {
                ResubscribeGameEventByName(this, &triggerId, name);
            }
            break;
        case 1:
            if (name && *name) {
                GameEventIdFromName(&boomId, name);
            }
            break;
        case 2:
            if (e.GetFloat(&f)) distance = f * 10.0f;
            break;
        default:
            break;
        }
    }
}

void TriggerPosBoom::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (!triggerId || *eventId != triggerId || !MainCamera) {
        return;
    }
    RzFrame *frame = RzCameraFrame(MainCamera);
    if (!frame) {
        return;
    }
    const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
    Vector3 point = {m->pos.x + distance * m->at.x, m->pos.y + distance * m->at.y, m->pos.z + distance * m->at.z};
    SendGameEvent(&boomId, &point);
}


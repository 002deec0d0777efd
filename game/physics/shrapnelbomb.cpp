#include "shrapnelbomb.h"

#include <new>

#include "batextur.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateShrapnelBomb(const CCommandPacket &packet) {
    return new (std::nothrow) ShrapnelBomb(packet);
}

const CEntityClassRegistration registration("ShrapnelBomb", CreateShrapnelBomb);

// The trigger's data: where the burst starts and where it flies.
struct BombTrigger {
    Vector3 position;
    Vector3 direction;
};

} // namespace

ShrapnelBomb::ShrapnelBomb(const CCommandPacket &) : runTickId_(0), triggerId_(0), fragmentEventId_(0) {
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
}

ShrapnelBomb::~ShrapnelBomb() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &triggerId_);
}

void ShrapnelBomb::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "ShrapnelBomb"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        std::uint32_t u = 0;
        float f = 0.0f;
        switch (e.GetCommand()) {
        case 1:
            if (e.GetString() != nullptr) {
                ResubscribeGameEventByName(this, &triggerId_, e.GetString());
            }
            break;
        case 2:
            if (e.GetString() != nullptr) {
                body_.SetTexture(RzNamedTextureLoad(e.GetString(), nullptr));
            }
            break;
        case 3:
            if (e.GetUInt32(&u)) {
                body_.SetColour(u);
            }
            break;
        case 4:
            if (e.GetString() != nullptr) {
                GameEventIdFromName(&fragmentEventId_, e.GetString());
            }
            break;
        case 5:
            if (e.GetInt32(&i)) {
                body_.SetTriangleCount(static_cast<std::uint32_t>(i));
            }
            break;
        case 6:
            if (e.GetInt32(&i)) {
                body_.SetTetraCount(static_cast<std::uint32_t>(i));
            }
            break;
        case 7:
            if (e.GetFloat(&f)) {
                body_.SetFragmentSize(f);
            }
            break;
        case 8:
            if (e.GetFloat(&f)) {
                body_.SetSizeVariation(f);
            }
            break;
        case 9:
            if (e.GetFloat(&f)) {
                body_.SetSpeedScale(f);
            }
            break;
        case 10:
            if (e.GetFloat(&f)) {
                body_.SetSpread(f);
            }
            break;
        case 11:
            body_.Reset();
            break;
        default:
            break;
        }
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() == SYSTEM_MATRIX) {
            body_.Reset();
        }
    }
}

void ShrapnelBomb::OnMessage(const CMessage *) {}

void ShrapnelBomb::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        if (fragmentEventId_ != 0) {
            body_.SendFragmentEvents(fragmentEventId_);
        }
        return;
    }
    if (triggerId_ != 0 && *eventId == triggerId_ && data != nullptr) {
        const BombTrigger *trigger = static_cast<const BombTrigger *>(data);
        RzAffineMatrix matrix = {};
        matrix.right.x = 1.0f;
        matrix.up.y = 1.0f;
        matrix.at.z = 1.0f;
        *AsVector3(&matrix.pos) = trigger->position;
        body_.PlaceAt(&matrix);
        body_.Explode(trigger->direction, 1.0f);
    }
}

/*
 * Connects a fragment body to game events: packets configure it, a trigger event places it and
 * sets it off, and each "RunTick" lets it send events for its fragments. The bomb has no model or
 * position of its own, since both the place and the direction of the burst arrive with the
 * trigger. The same body is used for every explosion.
 */
#include "shrapnelbomb.h"

#include <new>

#include "batextur.h"
#include "commandmatrix.h"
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
    // The trigger's data is read straight through this layout, so the order of the two vectors
    // must match what the sender passes.
    Vector3 position;
    Vector3 direction;
};

} // namespace

ShrapnelBomb::ShrapnelBomb(const CCommandPacket &) : runTickId_(0), triggerId_(0), fragmentEventId_(0) {
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
}

// Only these two ids are subscribed. The fragment event is sent by the bomb but never received, so
// it needs no release.
ShrapnelBomb::~ShrapnelBomb() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &triggerId_);
}

// Each setting is changed only when its entry holds a value of the expected type, so a packet may
// carry just a few of them. The reset entry acts at its place in the packet, after the settings
// before it and ahead of those behind it.
void ShrapnelBomb::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "ShrapnelBomb"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        std::uint32_t u = 0;
        float f = 0.0f;
        switch (e.GetCommand()) {
        case SHRAPNEL_BOMB_TRIGGER_EVENT:
            if (e.GetString() != nullptr) {
                ResubscribeGameEventByName(this, &triggerId_, e.GetString());
            }
            break;
        case SHRAPNEL_BOMB_TEXTURE:
            if (e.GetString() != nullptr) {
                body_.SetTexture(RzNamedTextureLoad(e.GetString(), nullptr));
            }
            break;
        case SHRAPNEL_BOMB_COLOUR:
            if (e.GetUInt32(&u)) {
                body_.SetColour(u);
            }
            break;
        case SHRAPNEL_BOMB_FRAGMENT_EVENT:
            if (e.GetString() != nullptr) {
                // The name is only turned into an id here, with no subscription, because the bomb
                // is the sender.
                GameEventIdFromName(&fragmentEventId_, e.GetString());
            }
            break;
        case SHRAPNEL_BOMB_TRIANGLES:
            if (e.GetInt32(&i)) {
                body_.SetTriangleCount(static_cast<std::uint32_t>(i));
            }
            break;
        case SHRAPNEL_BOMB_TETRAHEDRA:
            if (e.GetInt32(&i)) {
                body_.SetTetraCount(static_cast<std::uint32_t>(i));
            }
            break;
        case SHRAPNEL_BOMB_FRAGMENT_SIZE:
            if (e.GetFloat(&f)) {
                body_.SetFragmentSize(f);
            }
            break;
        case SHRAPNEL_BOMB_SIZE_VARIATION:
            if (e.GetFloat(&f)) {
                body_.SetSizeVariation(f);
            }
            break;
        case SHRAPNEL_BOMB_SPEED_SCALE:
            if (e.GetFloat(&f)) {
                body_.SetSpeedScale(f);
            }
            break;
        case SHRAPNEL_BOMB_SPREAD:
            if (e.GetFloat(&f)) {
                body_.SetSpread(f);
            }
            break;
        case SHRAPNEL_BOMB_RESET:
            body_.Reset();
            break;
        default:
            break;
        }
    }
    // A system matrix resets the body, but its values are not used, because the trigger gives the
    // position. This pass runs after all the bomb's own settings.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() == SYSTEM_MATRIX) {
            body_.Reset();
        }
    }
}

void ShrapnelBomb::OnMessage(const CMessage *) {}

void ShrapnelBomb::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        // Until a fragment event is named the id is 0 and the tick sends nothing.
        if (fragmentEventId_ != 0) {
            body_.SendFragmentEvents(fragmentEventId_);
        }
        return;
    }
    // An unset trigger id is 0 and must not match an event with id 0. A trigger without data is
    // ignored, as it gives neither place nor direction.
    if (triggerId_ != 0 && *eventId == triggerId_ && data != nullptr) {
        const BombTrigger *trigger = static_cast<const BombTrigger *>(data);
        const RzAffineMatrix matrix = MatrixIdentityAt(trigger->position.x, trigger->position.y, trigger->position.z);
        // The body has to be placed before it explodes, so that the burst starts at the trigger's
        // position.
        body_.PlaceAt(&matrix);
        body_.Explode(trigger->direction, 1.0f);
    }
}

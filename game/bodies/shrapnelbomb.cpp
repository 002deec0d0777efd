/*
 * Turns command packets and game events into calls on one shrapnel body. Commands set up the body
 * and choose two event ids: one that sets off a burst and one under which the fragments are
 * reported. After that the work is driven by events: a tick reports the fragments, and the trigger
 * places the body and then explodes it. Both ids start at 0, which means not set.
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
    // The event's untyped data is cast straight to this struct, so a sender must supply two
    // vectors in this order.
    Vector3 position;
    Vector3 direction;
};

// The commands that hand their one value to a setter of the body: a word
// (a count, or the colour 0xAARRGGBB) or a float.
struct BodySetter {
    std::uint32_t command;
    // Each table row fills just one of the two setter pointers and leaves the other null;
    // ApplyBodySetter uses this to decide whether to read a word or a float.
    void (FysxShrapnel::*word)(std::uint32_t);
    void (FysxShrapnel::*real)(float);
};
const BodySetter kBodySetters[] = {
    {SHRAPNEL_BOMB_COLOUR, &FysxShrapnel::SetColour, nullptr},
    {SHRAPNEL_BOMB_TRIANGLES, &FysxShrapnel::SetTriangleCount, nullptr},
    {SHRAPNEL_BOMB_TETRAHEDRA, &FysxShrapnel::SetTetraCount, nullptr},
    {SHRAPNEL_BOMB_FRAGMENT_SIZE, nullptr, &FysxShrapnel::SetFragmentSize},
    {SHRAPNEL_BOMB_SIZE_VARIATION, nullptr, &FysxShrapnel::SetSizeVariation},
    {SHRAPNEL_BOMB_SPEED_SCALE, nullptr, &FysxShrapnel::SetSpeedScale},
    {SHRAPNEL_BOMB_SPREAD, nullptr, &FysxShrapnel::SetSpread},
};

// Calls the setter of the entry's command with its value when the value
// reads; false when no setter takes the command.
bool ApplyBodySetter(const CCommandEntry &e, FysxShrapnel &body) {
    for (const BodySetter &setter : kBodySetters) {
        if (setter.command != e.GetCommand()) {
            continue;
        }
        std::uint32_t word = 0;
        float real = 0.0f;
        if (setter.word && e.GetUInt32(&word)) {
            (body.*setter.word)(word);
        } else if (setter.real && e.GetFloat(&real)) {
            (body.*setter.real)(real);
        }
        // A matching command counts as handled even if its value could not be read; the body then
        // keeps its setting and the caller skips its own switch.
        return true;
    }
    return false;
}

} // namespace

ShrapnelBomb::ShrapnelBomb(const CCommandPacket &) : runTickId_(0), triggerId_(0), fragmentEventId_(0) {
    // The packet is not read here; settings reach the body through ApplyCommands.
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
}

ShrapnelBomb::~ShrapnelBomb() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &triggerId_);
}

void ShrapnelBomb::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "ShrapnelBomb"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyBodySetter(e, body_)) {
            continue;
        }
        switch (e.GetCommand()) {
        case SHRAPNEL_BOMB_TRIGGER_EVENT:
            if (e.GetString() != nullptr) {
                // Goes through the same id field as the destructor's unsubscribe, so a later
                // trigger command replaces the earlier id and the destructor acts on the latest
                // one.
                ResubscribeGameEventByName(this, &triggerId_, e.GetString());
            }
            break;
        case SHRAPNEL_BOMB_TEXTURE:
            if (e.GetString() != nullptr) {
                body_.SetTexture(RzNamedTextureLoad(e.GetString(), nullptr));
            }
            break;
        case SHRAPNEL_BOMB_FRAGMENT_EVENT:
            if (e.GetString() != nullptr) {
                // Only the id is looked up, with no subscription, because the bomb sends this
                // event and does not listen for it.
                GameEventIdFromName(&fragmentEventId_, e.GetString());
            }
            break;
        case SHRAPNEL_BOMB_RESET:
            body_.Reset();
            break;
        default:
            break;
        }
    }
    // The matrix itself is not read, only its presence counts. This pass runs second, so the reset
    // comes after the settings of the same packet have been applied.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() == SYSTEM_MATRIX) {
            body_.Reset();
        }
    }
}

void ShrapnelBomb::OnMessage(const CMessage *) {}

void ShrapnelBomb::OnGameEvent(const std::uint32_t *eventId, void *data) {
    // Ticks are handled first and return at once, so they never reach the trigger test.
    if (*eventId == runTickId_) {
        if (fragmentEventId_ != 0) {
            body_.SendFragmentEvents(fragmentEventId_);
        }
        return;
    }
    // Until a trigger has been set its id is 0, and the first test keeps an event with id 0 from
    // matching it.
    if (triggerId_ != 0 && *eventId == triggerId_ && data != nullptr) {
        const BombTrigger *trigger = static_cast<const BombTrigger *>(data);
        // The matrix carries only the position; the direction goes to Explode separately, so the
        // body has to be placed first.
        const RzAffineMatrix matrix = MatrixIdentityAt(trigger->position.x, trigger->position.y, trigger->position.z);
        body_.PlaceAt(&matrix);
        body_.Explode(trigger->direction, 1.0f);
    }
}

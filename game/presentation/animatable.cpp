/*
 * Plays one animation on a clump built from a command packet. The constructor makes the clump and
 * a one-slot controller, ApplyCommands loads slot 0 and sets the start conditions, and OnGameEvent
 * moves the animation on. Nothing moves until StartTicking has subscribed the tick event, which
 * either the start command or one of two start events brings about. Loop flag and speed are
 * members read at each tick, so their commands may come before or after the animation's.
 */
#include "animatable.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "lodgeometry.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateAnimatable(const CCommandPacket &packet) { return new (std::nothrow) animatable(packet); }

const CEntityClassRegistration registration("animatable", CreateAnimatable);

} // namespace

animatable::animatable(const CCommandPacket &packet) {
    GameEventIdFromName(&runTick_, "RunTick");
    clump_ = CreateClumpFromAttachedResources(packet, this);
    if (clump_) {
        LightBoxAttachClump(clump_, &light_);
    }
    controller_.Init(1, clump_);
}

animatable::~animatable() {
    // The controller goes before the clump, because its Destroy attaches the main skeleton to the
    // clump's root frame again.
    controller_.Destroy();
    UnsubscribeGameEvent(this, &startEvent1_);
    UnsubscribeGameEvent(this, &startEvent2_);
    UnsubscribeGameEvent(this, &runTick_);
    DestroyClump(clump_);
    clump_ = nullptr;
}

void animatable::StartTicking() {
    if (!ticking_) {
        // The flag takes the call's result, so a false result lets a later start try again.
        ticking_ = SubscribeGameEvent(this, &runTick_);
    }
}

void animatable::ApplyCommands(const CCommandPacket &packet) {
    ApplySystemCommandsToClump(clump_, packet);
    for (CCommandPacketReader r(packet, "animatable"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::int32_t value = 0;
        float speed = 0.0f;
        const char *name = e.GetString();
        switch (command) {
        case ANIMATABLE_START_EVENT:
            ResubscribeGameEventByName(this, &startEvent1_, name);
            break;
        case ANIMATABLE_START_NOW:
            if (e.GetInt32(&value) && value != 0) {
                StartTicking();
            }
            break;
        case ANIMATABLE_LOOP:
            loop_ = 1;
            break;
        case ANIMATABLE_SECOND_START_EVENT:
            ResubscribeGameEventByName(this, &startEvent2_, name);
            break;
        case ANIMATABLE_ANIMATION:
            if (name && name[0]) {
                controller_.LoadSlot(0, name, 1, 1);
            }
            break;
        case ANIMATABLE_SPEED:
            if (e.GetFloat(&speed)) {
                speed_ = speed;
            }
            break;
        default:
            if (command >= ANIMATABLE_LOD_FIRST && command <= ANIMATABLE_LOD_LAST && name && name[0]) {
                // Command 6 gives level 1 and command 15 level 10; level 0 is filled from the
                // clump itself.
                const int level = static_cast<int>(command - ANIMATABLE_LOD_FIRST) + 1;
                ClumpCopyLodGeometry(clump_, clump_, 0);
                RzClumpModel *other = FindClumpResourceByName(name);
                controller_.BindClumpSkins(other);
                ClumpCopyLodGeometry(other, clump_, level);
            }
            break;
        }
    }
}

void animatable::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (*eventId == runTick_) {
        // ApplyCommands loads the slot with loop 1; the value that counts is put in here, before
        // Advance reads it to decide on stopping at the end.
        if (controller_.slots) {
            controller_.slots[0].loop = loop_;
        }
        controller_.TouchRoot();
        controller_.Advance(FrameTime * speed_, nullptr, nullptr);
    } else if ((startEvent1_ != 0 && *eventId == startEvent1_) || (startEvent2_ != 0 && *eventId == startEvent2_)) {
        StartTicking();
    }
}

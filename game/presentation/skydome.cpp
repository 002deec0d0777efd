/*
 * Builds a clump of sky geometry from a command packet, takes it out of the current world and
 * keeps the render states, fog and clip planes it is to be drawn with. ApplyCommands fills those
 * settings and decides which of the two shared lists the dome sits in and where; drawing then
 * reaches it through that list, by RenderClump. On "RunTick" a following dome shifts its root
 * frame by the hero's horizontal step since the last tick. A second event, named by the packet,
 * hands out the clump pointer, but the dome keeps ownership and destroys the clump itself.
 */
#include "skydome.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "barendst.h"
#include "baworobj.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "heroface.h"
#include "maincamera.h"
#include "renderextensions.h"
#include "skydomelist.h"
#include "systemcommands.h"
#include "worldrenderstates.h"

namespace {

CCommandHandler *CreateSkydome(const CCommandPacket &packet) {
    // The factory applies the packet once the object exists.
    return new (std::nothrow) Skydome(packet);
}

const CEntityClassRegistration registration("Skydome", CreateSkydome);

} // namespace

Skydome::Skydome(const CCommandPacket &packet) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    if (clump_) {
        if (CurrentWorld) {
            RzBspWorldWithdrawClump(CurrentWorld, clump_);
        }
        root_ = RzClumpModelFrame(clump_);
    }
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
    RzAffineMatrixSetIdentity(&placement_);
}

Skydome::~Skydome() {
    // The list holds plain pointers, so the dome leaves it before its clump goes; for a dome in no
    // list this does nothing.
    Skydomes().Remove(this, listIndex_);
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &answerEventId_);
    DestroyClump(clump_);
    clump_ = nullptr;
}

void Skydome::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == SYSTEM_MATRIX && e.GetDataSize() >= 64) {
            float *f = &placement_.right.x;
            for (std::uint32_t i = 0; i < 16; ++i) {
                e.GetFloat(&f[i], i);
            }
        }
    }
    // Distances of level data are stored × 10.
    static const CommandField<SkydomeStates> fields[] = {
        Int32Field(SKYDOME_DEPTH_WRITE, &SkydomeStates::depthWrite),
        Int32Field(SKYDOME_DEPTH_TEST, &SkydomeStates::depthTest),
        UInt32Field(SKYDOME_FOG_COLOUR, &SkydomeStates::fogColour),
        FloatField(SKYDOME_SPARE_DISTANCE, &SkydomeStates::spareDistance, 10.0f),
        FloatField(SKYDOME_SECOND_SPARE_DISTANCE, &SkydomeStates::secondSpareDistance, 10.0f),
        FloatField(SKYDOME_FOG_DENSITY, &SkydomeStates::fogDensity),
        FloatField(SKYDOME_FOG_DISTANCE, &SkydomeStates::fogDistance, 10.0f),
        FloatField(SKYDOME_NEAR_PLANE, &SkydomeStates::nearPlane, 10.0f),
        FloatField(SKYDOME_FAR_PLANE, &SkydomeStates::farPlane, 10.0f),
    };
    for (CCommandPacketReader r(packet, "Skydome"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, &states_)) {
            continue;
        }
        const std::uint32_t command = e.GetCommand();
        std::int32_t value = 0;
        // The answer event carries a name, so it alone may pass without a readable integer; any
        // other such entry is skipped and its setting stays.
        if (command != SKYDOME_ANSWER_EVENT && !e.GetInt32(&value)) {
            continue;
        }
        switch (command) {
        case SKYDOME_CULL_MODE:
            // Stored one higher than given, so 0, 1 and 2 become 1, 2 and 3; other values keep the
            // earlier mode.
            if (value >= 0 && value <= 2) {
                states_.cullMode = value + 1;
            }
            break;
        case SKYDOME_SOURCE_BLEND:
            states_.sourceBlend = BlendModeFromIndex(value);
            if (states_.sourceBlend == RZ_BLEND_SOURCE_ALPHA && states_.destinationBlend == RZ_BLEND_ONE && clump_) {
                ClumpMarkBlend(clump_);
            }
            break;
        case SKYDOME_DESTINATION_BLEND: states_.destinationBlend = BlendModeFromIndex(value); break;
        case SKYDOME_SPARE_FLAG:
            if (value == 0 || value == 1) {
                states_.spareFlag = value;
            }
            break;
        case SKYDOME_FOG_TYPE:
            if (value >= 0 && value <= 3) {
                states_.fogType = value;
            }
            break;
        case SKYDOME_FOLLOW_HERO:
            follow_ = value != 0 ? 1 : 0;
            // Starts the measuring here: with the hero at x = 50 and the old record at 0, the
            // first tick would otherwise push the dome by 50.
            GetHeroPosition(&lastHero_);
            break;
        case SKYDOME_LIST:
            // Must leave by the old index, since Remove searches only the list it is given. A
            // value other than 0 or 1 then leaves the dome in no list, as Insert refuses it.
            Skydomes().Remove(this, listIndex_);
            listIndex_ = value;
            Skydomes().Insert(this, listIndex_);
            break;
        case SKYDOME_PRIORITY:
            // Insert sorts only on entry, so the dome is taken out, given its new priority and put
            // in again; changed in place, it could break the ascending order.
            Skydomes().Remove(this, listIndex_);
            priority_ = value;
            Skydomes().Insert(this, listIndex_);
            break;
        case SKYDOME_ANSWER_EVENT: ResubscribeGameEventByName(this, &answerEventId_, e.GetString()); break;
        default: break;
        }
    }
}

void Skydome::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return;
    }
    if (id == runTickId_) {
        if (!follow_) {
            return;
        }
        Vector3 p;
        GetHeroPosition(&p);
        // Height is left out: a hero going from (10, 0, 5) to (12, 3, 5) moves the dome by (2, 0,
        // 0).
        const Vector3 delta = {p.x - lastHero_.x, 0.0f, p.z - lastHero_.z};
        lastHero_ = p;
        if (root_ && (delta.x != 0.0f || delta.z != 0.0f)) {
            // In the parent's axes, after the dome's own matrix: a scaled or
            // turned dome then moves by the hero's step, not a multiple of it.
            const RzV3d step = ToRzV3d(delta);
            RzFrameTranslateBy(root_, &step, RZ_COMBINE_AFTER);
        }
    } else if (id == answerEventId_ && data) {
        *static_cast<RzClumpModel **>(data) = clump_;
    }
}

void Skydome::RenderClump() {
    if (clump_) {
        RzClumpModelEachAtomic(clump_, RenderAtomicOncePerFrame, nullptr);
    }
}

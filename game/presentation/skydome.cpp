#include "skydome.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "heroservices.h"
#include "maincamera.h"
#include "renderextensions.h"
#include "skydomelist.h"
#include "systemcommands.h"
#include "worldrenderstates.h"

namespace {

CCommandHandler *CreateSkydome(const CCommandPacket &packet) {
    Skydome *dome = new (std::nothrow) Skydome(packet);
    if (dome) {
        dome->ApplyCommands(packet);
    }
    return dome;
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
    Skydomes.Remove(this, listIndex_);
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
        if (e.GetCommand() == 1 && e.GetDataSize() >= 64) {
            float *f = &placement_.right.x;
            for (std::uint32_t i = 0; i < 16; ++i) {
                e.GetFloat(&f[i], i);
            }
        }
    }
    for (CCommandPacketReader r(packet, "Skydome"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::uint32_t bits = 0;
        if (command != 17 && !e.GetUInt32(&bits)) {
            continue;
        }
        const std::int32_t value = static_cast<std::int32_t>(bits);
        float real = 0.0f;
        e.GetFloat(&real);
        switch (command) {
        case 0:
            if (value >= 0 && value <= 2) {
                states_.cullMode = value + 1;
            }
            break;
        case 1:
            states_.sourceBlend = BlendModeFromIndex(value);
            if (states_.sourceBlend == 5 && states_.destinationBlend == 2 && clump_) {
                ClumpMarkBlend(clump_);
            }
            break;
        case 2: states_.destinationBlend = BlendModeFromIndex(value); break;
        case 3: states_.depthWrite = value; break;
        case 4: states_.depthTest = value; break;
        case 5: states_.fogColour = bits; break;
        case 6:
            if (value == 0 || value == 1) {
                states_.command6 = value;
            }
            break;
        case 7: states_.command7 = real * 10.0f; break;
        case 8: states_.command8 = real * 10.0f; break;
        case 9:
            if (value >= 0 && value <= 3) {
                states_.fogType = value;
            }
            break;
        case 10: states_.fogDensity = real; break;
        case 11: states_.fogDistance = real * 10.0f; break;
        case 12: states_.nearPlane = real * 10.0f; break;
        case 13: states_.farPlane = real * 10.0f; break;
        case 14:
            follow_ = value != 0 ? 1 : 0;
            GetHeroPosition(&lastHero_);
            break;
        case 15:
            Skydomes.Remove(this, listIndex_);
            listIndex_ = value;
            Skydomes.Insert(this, listIndex_);
            break;
        case 16:
            Skydomes.Remove(this, listIndex_);
            priority_ = value;
            Skydomes.Insert(this, listIndex_);
            break;
        case 17: ResubscribeGameEventByName(this, &answerEventId_, e.GetString()); break;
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
        Vector3 delta = {p.x - lastHero_.x, 0.0f, p.z - lastHero_.z};
        lastHero_ = p;
        if (root_ && (delta.x != 0.0f || delta.z != 0.0f)) {
            // In the parent's axes, after the dome's own matrix: a scaled or
            // turned dome then moves by the hero's step, not a multiple of it.
            RzFrameTranslateBy(root_, AsRzV3d(&delta), RZ_COMBINE_AFTER);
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

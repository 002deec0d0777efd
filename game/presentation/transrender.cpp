#include "transrender.h"

#include <new>

#include "bacamera.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "message.h"
#include "plcore/baresour.h"
#include "rzplodatm.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateTransRender(const CCommandPacket &packet) {
    transRender *r = new (std::nothrow) transRender(packet);
    if (r) {
        r->ApplyCommands(packet);
    }
    return r;
}

const CEntityClassRegistration registration("transRender", CreateTransRender);

const std::uint32_t kWorldPrelit = 0x08;
const std::uint32_t kWorldLight = 0x20;
const RzInt32 kBackToFront = 2;

} // namespace

transRender::transRender(const CCommandPacket &packet)
    : worldPass_(&transRender::RenderWorld),
      world_(static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD"))) {
    if (!world_) {
        DeleteLater();
        return;
    }
    loadedFlags_ = wantedFlags_ = appliedFlags_ = world_->flags;
    world_->sectorOrder = kBackToFront;
}

transRender::~transRender() {
    Unlink(render_);
    render_.Unregister();
    output_.Unregister();
}

void transRender::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "transRender"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::uint32_t bits = 0;
        if (command != 0 && command != 1 && !e.GetUInt32(&bits)) {
            continue;
        }
        const std::int32_t value = static_cast<std::int32_t>(bits);
        float real = 0.0f;
        e.GetFloat(&real);
        switch (command) {
        case 0: {
            const int priority = GetLinkPriority(render_);
            Unlink(render_);
            render_.Unregister();
            render_.Register(e.GetString(), "RzCamera*");
            Link(render_, "RzCamera*", static_cast<std::uint16_t>(priority < 0 ? 0xFFFF : priority));
            break;
        }
        case 1: output_.Reregister(e.GetString(), "RzCamera*"); break;
        case 2:
            Unlink(render_);
            Link(render_, "RzCamera*", static_cast<std::uint16_t>(bits & 0xFFFF));
            break;
        case 5:
            if (value >= 0 && value <= 2) {
                states_.cullMode = value + 1;
            }
            break;
        case 6: states_.sourceBlend = BlendModeFromIndex(value); break;
        case 7: states_.destinationBlend = BlendModeFromIndex(value); break;
        case 8: states_.vertexAlpha = value; break;
        case 9: states_.depthWrite = value; break;
        case 10: states_.depthTest = value; break;
        case 12:
        case 13: {
            const std::uint32_t bit = command == 12 ? kWorldPrelit : kWorldLight;
            if (loadedFlags_ & bit) {
                wantedFlags_ = value ? (wantedFlags_ | bit) : (wantedFlags_ & ~bit);
                ApplyWorldFlags();
            }
            break;
        }
        case 14:
            if (value >= 0 && value <= 3) {
                fogType_ = value;
            }
            break;
        case 15: fogColour_ = bits; break;
        case 16: fogDensity_ = real; break;
        case 17: fogDistance_ = real; break;
        default: break;
        }
    }
}

void transRender::OnMessage(const CMessage *message) {
    if (!message->entry || message->entry != render_.GetEntry()) {
        return;
    }
    Render(static_cast<RzCamera *>(message->data));
    if (output_.IsRegistered()) {
        BroadcastMessage(CMessage{output_.GetEntry(), message->data});
    }
}

void transRender::Render(RzCamera *camera) {
    // A behaviour without a world has asked to be deleted: it draws nothing
    // until it goes.
    if (!camera || !world_ || !IsEnabled()) {
        return;
    }
    RzBspWorldInsertCamera(world_, camera);
    if (RzCameraStartRender(camera)) {
        RzpLodAtmSetCamera(camera);
        std::int32_t saved[7];
        WorldRenderStatesBegin(states_, fogType_, fogColour_, &fogDensity_, camera, fogDistance_, saved);
        (this->*worldPass_)(camera);
        WorldRenderStatesEnd(saved);
        RzCameraFinishRender(camera);
    }
    RzBspWorldWithdrawCamera(world_, camera);
}

void transRender::RenderWorld(RzCamera *) { RzBspWorldRenderVisible(world_); }

void transRender::ApplyWorldFlags() {
    if (!world_ || wantedFlags_ == appliedFlags_) {
        return;
    }
    RzBspWorldFreeSectorMeshes(world_);
    world_->flags = wantedFlags_;
    RzBspWorldBuildSectorMeshes(world_);
    RzArenaEmpty();
    appliedFlags_ = wantedFlags_;
}

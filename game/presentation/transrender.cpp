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
    // The factory applies the packet once the object exists.
    return new (std::nothrow) transRender(packet);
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

transRender::~transRender() { chain_.Release(*this); }

void transRender::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<WorldRenderStates> stateFields[] = {
        Int32Field(TRANS_RENDER_VERTEX_ALPHA, &WorldRenderStates::vertexAlpha),
        Int32Field(TRANS_RENDER_DEPTH_WRITE, &WorldRenderStates::depthWrite),
        Int32Field(TRANS_RENDER_DEPTH_TEST, &WorldRenderStates::depthTest),
    };
    static const CommandField<transRender> fields[] = {
        UInt32Field(TRANS_RENDER_FOG_COLOUR, &transRender::fogColour_),
        FloatField(TRANS_RENDER_FOG_DENSITY, &transRender::fogDensity_),
        FloatField(TRANS_RENDER_FOG_DISTANCE, &transRender::fogDistance_),
    };
    for (CCommandPacketReader r(packet, "transRender"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (chain_.ApplyCommand(*this, e) || ApplyCommandField(e, stateFields, &states_) ||
            ApplyCommandField(e, fields, this)) {
            continue;
        }
        const std::uint32_t command = e.GetCommand();
        std::int32_t value = 0;
        if (!e.GetInt32(&value)) {
            continue;
        }
        switch (command) {
        case TRANS_RENDER_CULL_MODE:
            if (value >= 0 && value <= 2) {
                states_.cullMode = value + 1;
            }
            break;
        case TRANS_RENDER_SOURCE_BLEND: states_.sourceBlend = BlendModeFromIndex(value); break;
        case TRANS_RENDER_DESTINATION_BLEND: states_.destinationBlend = BlendModeFromIndex(value); break;
        case TRANS_RENDER_PRELIT:
        case TRANS_RENDER_LIT: {
            const std::uint32_t bit = command == TRANS_RENDER_PRELIT ? kWorldPrelit : kWorldLight;
            if (loadedFlags_ & bit) {
                wantedFlags_ = value ? (wantedFlags_ | bit) : (wantedFlags_ & ~bit);
                ApplyWorldFlags();
            }
            break;
        }
        case TRANS_RENDER_FOG_TYPE:
            if (value >= 0 && value <= 3) {
                fogType_ = value;
            }
            break;
        default:
            break;
        }
    }
}

void transRender::OnMessage(const CMessage *message) {
    chain_.HandleMessage(message, [this](RzCamera *camera) { Render(camera); });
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

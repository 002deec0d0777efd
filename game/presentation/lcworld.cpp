#include "lcworld.h"

#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "frameloop.h"
#include "gameutilities.h"
#include "message.h"
#include "plcore/bamatrix.h"
#include "plcore/baresour.h"
#include "plcore/bavector.h"
#include "im3d.h"
#include "rzplightmap.h"
#include "rzplodatm.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateLcWorld(const CCommandPacket &packet) {
    LcWorld *w = new (std::nothrow) LcWorld(packet);
    if (w) {
        w->ApplyCommands(packet);
    }
    return w;
}

const CEntityClassRegistration registration("LcWorld", CreateLcWorld);

const std::uint32_t kWorldPrelit = 0x08;
const std::uint32_t kWorldLight = 0x20;

} // namespace

LcWorld::LcWorld(const CCommandPacket &packet)
    : worldPass_(&LcWorld::RenderWorld),
      world_(static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD"))) {
    if (!world_) {
        DeleteLater();
        return;
    }
    loadedFlags_ = wantedFlags_ = appliedFlags_ = world_->flags;
}

LcWorld::~LcWorld() {
    // Give the main world back, only to a world that exists and is another.
    if (world_ && MainWorld == world_ && previousWorld_ && previousWorld_ != world_) {
        MoveWorldObjects(world_, previousWorld_);
        CurrentWorld = MainWorld = previousWorld_;
    }
    Unlink(render_);
    render_.Unregister();
    output_.Unregister();
}

void LcWorld::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "LcWorld"); !r.AtEnd(); r.Next()) {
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
            // Taking the main world twice would make this world its own
            // previous one.
            if (value && world_ && MainWorld != world_) {
                previousWorld_ = MainWorld;
                MoveWorldObjects(previousWorld_, world_);
                CurrentWorld = MainWorld = world_;
            }
            break;
        case 6:
            if (value >= 0 && value <= 2) {
                states_.cullMode = value + 1;
            }
            break;
        case 7: states_.sourceBlend = BlendModeFromIndex(value); break;
        case 8: states_.destinationBlend = BlendModeFromIndex(value); break;
        case 9: states_.vertexAlpha = value; break;
        case 10: states_.depthWrite = value; break;
        case 11: states_.depthTest = value; break;
        case 13:
        case 14: {
            const std::uint32_t bit = command == 13 ? kWorldPrelit : kWorldLight;
            if (loadedFlags_ & bit) {
                wantedFlags_ = value ? (wantedFlags_ | bit) : (wantedFlags_ & ~bit);
                ApplyWorldFlags();
            }
            break;
        }
        case 15:
            if (world_ && RzpLightMapCountWorldLightMaps(world_) != 0) {
                RzpLightMapChooseRenderStyle(bits & 7, world_);
            }
            break;
        case 18:
            if (value >= 0 && value <= 3) {
                fogType_ = value;
            }
            break;
        case 19: fogDensity_ = real; break;
        case 20: fogDistanceFactor_ = real; break;
        case 21: fogColour_ = bits; break;
        case 22:
            clearColour_[0] = static_cast<std::uint8_t>(bits >> 16);
            clearColour_[1] = static_cast<std::uint8_t>(bits >> 8);
            clearColour_[2] = static_cast<std::uint8_t>(bits);
            clearColour_[3] = static_cast<std::uint8_t>(bits >> 24);
            break;
        case 23: clearColourBuffer_ = value; break;
        case 24: clearDepthBuffer_ = value; break;
        case 25: nearFactor_ = real * 0.01f; break;
        case 26: farFactor_ = real * 0.01f; break;
        default: break;
        }
    }
}

void LcWorld::OnMessage(const CMessage *message) {
    if (!message->entry || message->entry != render_.GetEntry()) {
        return;
    }
    Render(static_cast<RzCamera *>(message->data));
    if (output_.IsRegistered()) {
        BroadcastMessage(CMessage{output_.GetEntry(), message->data});
    }
}

void LcWorld::ClipDistances(float *nearDistance, float *farDistance) const {
    const RzBspWorld *sized = MainWorld ? MainWorld : world_;
    float length = 0.0f;
    if (sized) {
        RzV3d diagonal;
        RzV3dSub(&diagonal, &sized->box.maximum, &sized->box.minimum);
        length = RzV3dMagnitude(&diagonal);
    }
    *nearDistance = length * nearFactor_;
    *farDistance = length * farFactor_;
}

void LcWorld::Render(RzCamera *camera) {
    // A behaviour without a world has asked to be deleted: it draws nothing
    // until it goes.
    if (!camera || !world_ || !IsEnabled()) {
        return;
    }
    RzBspWorldInsertCamera(world_, camera);
    const RzRGBA clear = {clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]};
    RzInt32 flags = RZ_CAMERA_CLEAR_STENCIL;
    flags |= clearDepthBuffer_ ? RZ_CAMERA_CLEAR_DEPTH : 0;
    flags |= clearColourBuffer_ ? RZ_CAMERA_CLEAR_IMAGE : 0;
    RzCameraClearBuffers(camera, &clear, flags);
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    ClipDistances(&nearDistance, &farDistance);
    // The engine refuses a pair with near ≥ far or near ≤ 0; set in the
    // order that keeps the pair valid.
    if (nearDistance < camera->farPlane) {
        RzCameraSetNearDistance(camera, nearDistance);
        RzCameraSetFarDistance(camera, farDistance);
    } else {
        RzCameraSetFarDistance(camera, farDistance);
        RzCameraSetNearDistance(camera, nearDistance);
    }
    if (RzFrame *frame = RzCameraFrame(camera)) {
        RzAffineMatrixClassify(RzFrameWorldMatrix(frame), nullptr);
    }
    if (RzCameraStartRender(camera)) {
        RzpLodAtmSetCamera(camera);
        std::int32_t saved[7];
        const float fogDistance = (camera->farPlane - camera->nearPlane) * fogDistanceFactor_ * 0.01f;
        WorldRenderStatesBegin(states_, fogType_, fogColour_, &fogDensity_, camera, fogDistance, saved);
        (this->*worldPass_)(camera);
        WorldRenderStatesEnd(saved);
        RzCameraFinishRender(camera);
        RenderFrameOverlay(camera);
        // The batcher's queue was drawn by this overlay: it starts afresh.
        Im3dReset();
        Im3dClearRibbons();
    }
    RzBspWorldWithdrawCamera(world_, camera);
}

void LcWorld::RenderWorld(RzCamera *) { RzBspWorldRenderVisible(world_); }

void LcWorld::ApplyWorldFlags() {
    if (!world_ || wantedFlags_ == appliedFlags_) {
        return;
    }
    RzBspWorldFreeSectorMeshes(world_);
    world_->flags = wantedFlags_;
    RzBspWorldBuildSectorMeshes(world_);
    RzArenaEmpty();
    appliedFlags_ = wantedFlags_;
}

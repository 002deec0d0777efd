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
    // The factory applies the packet once the object exists.
    return new (std::nothrow) LcWorld(packet);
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
    chain_.Release(*this);
}

void LcWorld::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<WorldRenderStates> stateFields[] = {
        Int32Field(LC_WORLD_VERTEX_ALPHA, &WorldRenderStates::vertexAlpha),
        Int32Field(LC_WORLD_DEPTH_WRITE, &WorldRenderStates::depthWrite),
        Int32Field(LC_WORLD_DEPTH_TEST, &WorldRenderStates::depthTest),
    };
    static const CommandField<LcWorld> fields[] = {
        FloatField(LC_WORLD_FOG_DENSITY, &LcWorld::fogDensity_),
        FloatField(LC_WORLD_FOG_DISTANCE_FACTOR, &LcWorld::fogDistanceFactor_),
        UInt32Field(LC_WORLD_FOG_COLOUR, &LcWorld::fogColour_),
        Int32Field(LC_WORLD_CLEAR_COLOUR_BUFFER, &LcWorld::clearColourBuffer_),
        Int32Field(LC_WORLD_CLEAR_DEPTH_BUFFER, &LcWorld::clearDepthBuffer_),
        FloatField(LC_WORLD_NEAR_FACTOR, &LcWorld::nearFactor_, 0.01f),
        FloatField(LC_WORLD_FAR_FACTOR, &LcWorld::farFactor_, 0.01f),
    };
    for (CCommandPacketReader r(packet, "LcWorld"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (chain_.ApplyCommand(*this, e) || ApplyCommandField(e, stateFields, &states_) ||
            ApplyCommandField(e, fields, this)) {
            continue;
        }
        const std::uint32_t command = e.GetCommand();
        std::uint32_t bits = 0;
        if (!e.GetUInt32(&bits)) {
            continue;
        }
        const std::int32_t value = static_cast<std::int32_t>(bits);
        switch (command) {
        case LC_WORLD_TAKE_MAIN_WORLD:
            // Taking the main world twice would make this world its own
            // previous one.
            if (value && world_ && MainWorld != world_) {
                previousWorld_ = MainWorld;
                MoveWorldObjects(previousWorld_, world_);
                CurrentWorld = MainWorld = world_;
            }
            break;
        case LC_WORLD_CULL_MODE:
            if (value >= 0 && value <= 2) {
                states_.cullMode = value + 1;
            }
            break;
        case LC_WORLD_SOURCE_BLEND: states_.sourceBlend = BlendModeFromIndex(value); break;
        case LC_WORLD_DESTINATION_BLEND: states_.destinationBlend = BlendModeFromIndex(value); break;
        case LC_WORLD_PRELIT:
        case LC_WORLD_LIT: {
            const std::uint32_t bit = command == LC_WORLD_PRELIT ? kWorldPrelit : kWorldLight;
            if (loadedFlags_ & bit) {
                wantedFlags_ = value ? (wantedFlags_ | bit) : (wantedFlags_ & ~bit);
                ApplyWorldFlags();
            }
            break;
        }
        case LC_WORLD_LIGHTMAP_STYLE:
            if (world_ && RzpLightMapCountWorldLightMaps(world_) != 0) {
                RzpLightMapChooseRenderStyle(bits & 7, world_);
            }
            break;
        case LC_WORLD_FOG_TYPE:
            if (value >= 0 && value <= 3) {
                fogType_ = value;
            }
            break;
        case LC_WORLD_CLEAR_COLOUR:
            clearColour_[0] = static_cast<std::uint8_t>(bits >> 16);
            clearColour_[1] = static_cast<std::uint8_t>(bits >> 8);
            clearColour_[2] = static_cast<std::uint8_t>(bits);
            clearColour_[3] = static_cast<std::uint8_t>(bits >> 24);
            break;
        default:
            break;
        }
    }
}

void LcWorld::OnMessage(const CMessage *message) {
    chain_.HandleMessage(message, [this](RzCamera *camera) { Render(camera); });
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

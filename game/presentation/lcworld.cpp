/*
 * Draws one attached world for each camera that a render message brings. Construction takes the
 * world from the command packet, and ApplyCommands then spreads the settings over the render
 * chain, the shared world settings and this object's own fields. A message goes through the chain,
 * which calls back into Render; that clears the camera, sets its clip range, draws the world
 * between saved and restored render states, and finishes with the frame overlay.
 */
#include "lcworld.h"

#include <new>

#include "argbcolour.h"
#include "bacamera.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "message.h"
#include "plcore/bavector.h"
#include "im3d.h"
#include "rzplodatm.h"
#include "systemcommands.h"

namespace {

// With nothrow, a failed allocation yields null instead of an exception.
CCommandHandler *CreateLcWorld(const CCommandPacket &packet) {
    // The factory applies the packet once the object exists.
    return new (std::nothrow) LcWorld(packet);
}

const CEntityClassRegistration registration("LcWorld", CreateLcWorld);

// The commands LcWorld shares with the other world renderers.
const WorldRenderCommandNumbers kSharedCommands = {
    LC_WORLD_TAKE_MAIN_WORLD, LC_WORLD_CULL_MODE,   LC_WORLD_SOURCE_BLEND, LC_WORLD_DESTINATION_BLEND,
    LC_WORLD_VERTEX_ALPHA,    LC_WORLD_DEPTH_WRITE, LC_WORLD_DEPTH_TEST,   LC_WORLD_PRELIT,
    LC_WORLD_LIT,             LC_WORLD_LIGHTMAP_STYLE, LC_WORLD_FOG_TYPE,
};

} // namespace

LcWorld::LcWorld(const CCommandPacket &packet)
    : worldPass_(&LcWorld::RenderWorld), settings_(kSharedCommands, 2) {
    settings_.Attach(static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD")));
    if (!settings_.World()) {
        DeleteLater();
    }
}

LcWorld::~LcWorld() {
    settings_.GiveMainWorldBack();
    chain_.Release(*this);
}

void LcWorld::ApplyCommands(const CCommandPacket &packet) {
    // The two clip factors arrive in per cent and are stored as fractions: 0.5 becomes 0.005. The
    // fog distance factor stays in per cent, and Render scales it.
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
        // The first taker consumes the entry, so the clear colour below is reached only by
        // commands that all three declined.
        if (chain_.ApplyCommand(*this, e) || settings_.ApplyCommand(e) || ApplyCommandField(e, fields, this)) {
            continue;
        }
        std::uint32_t bits = 0;
        if (e.GetCommand() == LC_WORLD_CLEAR_COLOUR && e.GetUInt32(&bits)) {
            // The bytes are reordered for the clear call: 0xFF102030 becomes 0x10, 0x20, 0x30,
            // 0xFF.
            ArgbToRgba(bits, clearColour_);
        }
    }
}

void LcWorld::OnMessage(const CMessage *message) {
    chain_.HandleMessage(message, [this](RzCamera *camera) { Render(camera); });
}

// With a box diagonal of 1000 and the starting factors 0.005 and 1.0, near is 5 and far is 1000.
// Without any world both come out 0.
void LcWorld::ClipDistances(float *nearDistance, float *farDistance) const {
    const RzBspWorld *sized = MainWorld ? MainWorld : settings_.World();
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
    RzBspWorld *world = settings_.World();
    if (!camera || !world || !IsEnabled()) {
        return;
    }
    // Every path from here must reach the withdrawal at the end, also when the camera refuses to
    // start rendering.
    RzBspWorldInsertCamera(world, camera);
    const RzRGBA clear = {clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]};
    RzInt32 flags = RZ_CAMERA_CLEAR_STENCIL;
    flags |= clearDepthBuffer_ ? RZ_CAMERA_CLEAR_DEPTH : 0;
    flags |= clearColourBuffer_ ? RZ_CAMERA_CLEAR_IMAGE : 0;
    RzCameraClearBuffers(camera, &clear, flags);
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    ClipDistances(&nearDistance, &farDistance);
    WorldRenderSetCameraClip(camera, nearDistance, farDistance);
    if (RzCameraStartRender(camera)) {
        RzpLodAtmSetCamera(camera);
        std::int32_t saved[7];
        // The factor is a percentage of the clip range: planes at 5 and 1000 with factor 50 give
        // 497.5.
        const float fogDistance = (camera->farPlane - camera->nearPlane) * fogDistanceFactor_ * 0.01f;
        WorldRenderStatesBegin(settings_.States(), settings_.FogType(), fogColour_, &fogDensity_, camera, fogDistance, saved);
        (this->*worldPass_)(camera);
        // Puts back what the matching begin call stored in saved, before the overlay draws.
        WorldRenderStatesEnd(saved);
        RzCameraFinishRender(camera);
        RenderFrameOverlay(camera);
        // The batcher's queue was drawn by this overlay: it starts afresh.
        Im3dReset();
        Im3dClearRibbons();
    }
    RzBspWorldWithdrawCamera(world, camera);
}

void LcWorld::RenderWorld(RzCamera *) { RzBspWorldRenderVisible(settings_.World()); }

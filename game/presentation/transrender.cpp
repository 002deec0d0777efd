/*
 * Registers the "transRender" behaviour and draws its attached world when a message handled by the
 * chain supplies a camera. Commands are offered in turn to the message chain, the shared world
 * settings and the local fog fields. Each render inserts the camera into the world, applies the
 * states and fog, runs the pass held in worldPass_, then undoes those steps in reverse.
 */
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
#include "rzplodatm.h"
#include "systemcommands.h"

namespace {

// A failed allocation gives null instead of an exception.
CCommandHandler *CreateTransRender(const CCommandPacket &packet) {
    // The factory applies the packet once the object exists.
    return new (std::nothrow) transRender(packet);
}

const CEntityClassRegistration registration("transRender", CreateTransRender);

// The commands transRender shares with the other world renderers; it never
// takes the main world and has no light-map style.
const WorldRenderCommandNumbers kSharedCommands = {
    kNoWorldRenderCommand,     TRANS_RENDER_CULL_MODE,   TRANS_RENDER_SOURCE_BLEND, TRANS_RENDER_DESTINATION_BLEND,
    TRANS_RENDER_VERTEX_ALPHA, TRANS_RENDER_DEPTH_WRITE, TRANS_RENDER_DEPTH_TEST,   TRANS_RENDER_PRELIT,
    TRANS_RENDER_LIT,          kNoWorldRenderCommand,    TRANS_RENDER_FOG_TYPE,
};
const RzInt32 kBackToFront = 2;

} // namespace

transRender::transRender(const CCommandPacket &packet)
    : worldPass_(&transRender::RenderWorld), settings_(kSharedCommands, 1) {
    RzBspWorld *world = static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD"));
    settings_.Attach(world);
    if (!world) {
        // Deletion has to wait: the object is still under construction, and the factory has yet to
        // apply the packet to it.
        DeleteLater();
        return;
    }
    world->sectorOrder = kBackToFront;
}

transRender::~transRender() { chain_.Release(*this); }

void transRender::ApplyCommands(const CCommandPacket &packet) {
    // The table holds member pointers, not addresses within one object, so a single static copy
    // serves every instance.
    static const CommandField<transRender> fields[] = {
        UInt32Field(TRANS_RENDER_FOG_COLOUR, &transRender::fogColour_),
        FloatField(TRANS_RENDER_FOG_DENSITY, &transRender::fogDensity_),
        FloatField(TRANS_RENDER_FOG_DISTANCE, &transRender::fogDistance_),
    };
    for (CCommandPacketReader r(packet, "transRender"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        // An entry goes on only while the earlier handlers answer false. Command numbers belong to
        // the section: 5 is the cull mode here but takes the main world in TorvoWorld, hence the
        // separate number table given to settings_.
        if (!chain_.ApplyCommand(*this, e) && !settings_.ApplyCommand(e)) {
            ApplyCommandField(e, fields, this);
        }
    }
}

void transRender::OnMessage(const CMessage *message) {
    chain_.HandleMessage(message, [this](RzCamera *camera) { Render(camera); });
}

void transRender::Render(RzCamera *camera) {
    // A behaviour without a world has asked to be deleted: it draws nothing
    // until it goes.
    RzBspWorld *world = settings_.World();
    if (!camera || !world || !IsEnabled()) {
        return;
    }
    RzBspWorldInsertCamera(world, camera);
    if (RzCameraStartRender(camera)) {
        RzpLodAtmSetCamera(camera);
        std::int32_t saved[7];
        // Begin fills saved and End reads it back, so the two must stay paired around the pass,
        // inside the camera's start and finish.
        WorldRenderStatesBegin(settings_.States(), settings_.FogType(), fogColour_, &fogDensity_, camera, fogDistance_, saved);
        (this->*worldPass_)(camera);
        WorldRenderStatesEnd(saved);
        RzCameraFinishRender(camera);
    }
    // Outside the if on purpose: the camera was inserted before the start was tried, so it must be
    // withdrawn even when the start fails.
    RzBspWorldWithdrawCamera(world, camera);
}

// The world call receives no camera, so this pass belongs inside Render, after the camera is
// inserted and started.
void transRender::RenderWorld(RzCamera *) { RzBspWorldRenderVisible(settings_.World()); }

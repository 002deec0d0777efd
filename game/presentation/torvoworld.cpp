/*
 * Draws a level's world through a copy camera and then puts screen raster 0 on the main camera as
 * one textured quad. The constructor takes the world and clumps from the level resource and
 * subscribes to messages and events; commands, messages and events then change fields that the
 * next Render reads. Render keeps a fixed order of clear, sky, world sectors, shadows, transparent
 * entries, particles and screen effects, since each step draws over the ones before. Atomics held
 * in the transparency list are only marked during the sector pass and left for the later one. Clip
 * distances are also shared with other code through the single WorldRenderState.
 */
#include "torvoworld.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "argbcolour.h"
#include "fades.h"
#include "screenefx.h"
#include "baclump.h"
#include "bacamera.h"
#include "badevice.h"
#include "baframe.h"
#include "baraster.h"
#include "barendst.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heroface.h"
#include "torvolevelresource.h"
#include "message.h"
#include "plcore/baresour.h"
#include "im3d.h"
#include "lensflare.h"
#include "lightbox.h"
#include "particlesystem.h"
#include "uvmaterials.h"
#include "visbox.h"
#include "shadowsystem.h"
#include "renderextensions.h"
#include "resourcelist.h"
#include "rzplodatm.h"
#include "screencopy.h"
#include "skydomelist.h"
#include "worldmessages.h"
#include "worldrenderdevice.h"

namespace {

// Returns null when memory runs out, because the nothrow form of new does not throw.
CCommandHandler *CreateTorvoWorld(const CCommandPacket &) {
    // The factory applies the packet once the object exists.
    return new (std::nothrow) TorvoWorld();
}

// Constructing this static object registers the class name, so no explicit call is needed before
// the factory can create a TorvoWorld.
const CEntityClassRegistration registration("TorvoWorld", CreateTorvoWorld);

// The commands TorvoWorld shares with the other world renderers.
const WorldRenderCommandNumbers kSharedCommands = {
    TORVO_WORLD_TAKE_MAIN_WORLD, TORVO_WORLD_CULL_MODE,   TORVO_WORLD_SOURCE_BLEND, TORVO_WORLD_DESTINATION_BLEND,
    TORVO_WORLD_VERTEX_ALPHA,    TORVO_WORLD_DEPTH_WRITE, TORVO_WORLD_DEPTH_TEST,   TORVO_WORLD_PRELIT,
    TORVO_WORLD_LIT,             TORVO_WORLD_LIGHTMAP_STYLE, TORVO_WORLD_FOG_TYPE,
};
// While this bit is clear in the world's flags, Render tries to instance the world before drawing
// it.
const std::uint32_t kWorldInstanced = 0x1000000;
const RzUInt32 kAtomicRender = 0x04;
const RzUInt32 kAtomicInterpolating = 0x02;

// The newest level resource, or null.
TorvoLevelResource *FindLevelResource() {
    // The walk stops at the first match from the front of the list. An entry may have no type, and
    // strcmp must not be given null.
    for (CResourceEntry *e = FirstResource(); e; e = e->next) {
        if (e->type && std::strcmp(e->type, "TORVO_LEVEL") == 0) {
            return static_cast<TorvoLevelResource *>(e->data);
        }
    }
    return nullptr;
}

// The state set of one transparent entry.
struct TransStates {
    const TorvoWorld *world;
    std::int32_t fogType;
    std::int32_t sourceBlend;
    std::int32_t destinationBlend;
    std::int32_t depthTest;
    std::int32_t cullMode;
};

// Used as the callback of the transparency list's Draw and called once more after it. Fog,
// blending, depth test and culling come from the world's settings, while vertex alpha, depth
// writes and the filter are fixed here.
void SetTransStates(void *data) {
    const TransStates *s = static_cast<const TransStates *>(data);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, s->fogType != RZ_FOG_NONE ? RZ_TRUE : RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, s->sourceBlend);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, s->destinationBlend);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    // A transparent surface that wrote depth could hide another one drawn after it but lying
    // behind it.
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, s->depthTest);
    RzRenderStateSetInt(RZ_RS_CULL_MODE, s->cullMode);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR_MIP_LINEAR);
}

// A disabled sector is passed over but still returned, the same as a drawn one.
RzBspSector *DrawEnabledSector(RzBspSector *sector, void *) {
    if (SectorIsEnabled(sector)) {
        RzBspSectorDraw(sector);
    }
    return sector;
}

RzBspSector *DrawEnabledSectorAtomics(RzBspSector *sector, void *) {
    if (SectorIsEnabled(sector)) {
        TorvoWorld::SectorRenderAtomics(sector);
    }
    return sector;
}

} // namespace

// The state is built on the first call, so static objects in other files can use it whatever the
// order of initialisation.
WorldRenderState &WorldRender() {
    static WorldRenderState state;
    return state;
}

// Overwrites the one object in place with its default values, so references already taken from
// WorldRender stay valid and see the reset.
void WorldRenderLevelReset() { WorldRender() = WorldRenderState(); }

namespace {
// Zero before any constructor runs, so the drawer may register from a static
// object of its own.
void (*worldDecalDrawer)() = nullptr;
} // namespace

// There is room for one drawer and the last call wins. Passing null turns decals off, as
// WorldRenderSectors tests the pointer before calling it.
void WorldRenderSetDecalDrawer(void (*draw)()) { worldDecalDrawer = draw; }

// Also works without a level resource: the world is then null, no UV materials are collected and
// the transparency list starts empty.
TorvoWorld::TorvoWorld() : worldPass_(&TorvoWorld::WorldRenderSectors), settings_(kSharedCommands, 2) {
    TorvoLevelResource *level = FindLevelResource();
    RzBspWorld *world = level ? level->world : nullptr;
    settings_.Attach(world);
    if (world) {
        UvMaterialCollectWorld(world);
    }
    CreateScreenCopy(world);
    setNearPlane_.Register("Set Near Plane", "RzReal*");
    setFarPlane_.Register("Set Far Plane", "RzReal*");
    afterLevelLoad_.Register("iMsgAfterLevelLoad", nullptr);
    LinkWithPriority(setNearPlane_, "RzReal*", 0x8000);
    LinkWithPriority(setFarPlane_, "RzReal*", 0x8000);
    LinkWithPriority(afterLevelLoad_, nullptr, 0x8000);
    // This comes before the loop because EventIds hands out addresses of ids inside the
    // WorldMessages block, and the subscriptions go by those ids.
    WorldMessagesInit();
    for (const std::uint32_t *id : EventIds()) {
        SubscribeGameEvent(this, id);
    }
    // This id lives in the object itself and is not part of EventIds, so the destructor has to
    // unsubscribe it separately.
    SubscribeGameEventByName(this, &clearBlackId_, "ClearBackgroundBlack");
    transList_.Clear();
    if (level) {
        for (std::int32_t i = 0; i < level->clumpCount; ++i) {
            transList_.AddClump(level->clumps[i]);
        }
    }
}

// Undoes the constructor's work. The world pointer is fetched first, because the UV materials and
// the screen copy are released by world. The message links are taken off before their references
// are unregistered.
TorvoWorld::~TorvoWorld() {
    RzBspWorld *world = settings_.World();
    if (world) {
        UvMaterialReleaseWorld(world);
    }
    DestroyScreenCopy(world);
    settings_.GiveMainWorldBack();
    transList_.Clear();
    Unlink(setNearPlane_);
    Unlink(setFarPlane_);
    Unlink(afterLevelLoad_);
    chain_.Release(*this);
    setNearPlane_.Unregister();
    setFarPlane_.Unregister();
    afterLevelLoad_.Unregister();
    for (const std::uint32_t *id : EventIds()) {
        UnsubscribeGameEvent(this, id);
    }
    UnsubscribeGameEvent(this, &clearBlackId_);
    // These three lists live outside the object, and whatever they still hold is dropped together
    // with the world.
    VisBoxRegistryClear();
    FadeReleaseAll();
    LensFlareListClear();
}

// Constructor and destructor both loop over this list, which keeps subscriptions and their removal
// in step. A new event needs an entry here, a larger array size and a branch in OnGameEvent.
std::array<const std::uint32_t *, 12> TorvoWorld::EventIds() {
    const WorldMessageIds &ids = WorldMessages();
    return {&ids.addClumpToTransList,
            &ids.addAtomicToTransList,
            &ids.removeClumpFromTransList,
            &ids.removeAtomicFromTransList,
            &ids.addTransparentNodeToTransList,
            &ids.removeTransparentNodeFromTransList,
            &ids.screenEfxRenderOff,
            &ids.screenEfxRenderOn,
            &ids.getBackgroundColor,
            &ids.setBackgroundColor,
            &ids.getFogColor,
            &ids.setFogColor};
}

void TorvoWorld::ApplyCommands(const CCommandPacket &packet) {
    // Distances of level data are stored × 10.
    static const CommandField<TorvoWorld> fields[] = {
        FloatField(TORVO_WORLD_FOG_DENSITY, &TorvoWorld::fogDensity_),
        FloatField(TORVO_WORLD_FOG_DISTANCE, &TorvoWorld::fogDistance_, 10.0f),
        Int32Field(TORVO_WORLD_CLEAR_COLOUR_BUFFER, &TorvoWorld::clearColourBuffer_),
        Int32Field(TORVO_WORLD_CLEAR_DEPTH_BUFFER, &TorvoWorld::clearDepthBuffer_),
    };
    for (CCommandPacketReader r(packet, "TorvoWorld"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        // The first taker ends the search: the chain, then the shared settings, then the field
        // table. Only commands that none of them accepts reach the code below.
        if (chain_.ApplyCommand(*this, e) || settings_.ApplyCommand(e) || ApplyCommandField(e, fields, this)) {
            continue;
        }
        const std::uint32_t command = e.GetCommand();
        // Handled before the value is read, since it needs none and an entry without a value is
        // skipped further down. The shared current near plane must be set too, because Render
        // copies it into nearPlane_ each frame.
        if (command == TORVO_WORLD_RESET_NEAR_PLANE) {
            nearPlane_ = WorldRender().CurrentNearPlane = WorldRender().DefaultNearPlane = 0.5f;
            continue;
        }
        std::uint32_t bits = 0;
        if (!e.GetUInt32(&bits)) {
            continue;
        }
        // The same value is read both as raw bits and as a float, and each case uses the form it
        // needs. If it cannot be read as a float, real stays 0.
        float real = 0.0f;
        e.GetFloat(&real);
        switch (command) {
        // The second copy is what a setFogColor event without data goes back to; the background
        // colour below keeps a default for the same purpose.
        case TORVO_WORLD_FOG_COLOUR: fogColour_ = defaultFogColour_ = bits; break;
        case TORVO_WORLD_BACKGROUND_COLOUR:
            ArgbToRgba(bits, background_);
            std::memcpy(defaultBackground_, background_, 4);
            break;
        case TORVO_WORLD_FAR_PLANE:
            // A stored 200 becomes a far plane of 2000 and a square of 4000000. The square has to
            // be updated wherever farPlane_ changes, as OnMessage does too.
            farPlane_ = real * 10.0f;
            WorldRender().FarPlaneSquared = farPlane_ * farPlane_;
            break;
        case TORVO_WORLD_SHADOW_BRIGHTNESS_1:
        case TORVO_WORLD_SHADOW_BRIGHTNESS_2:
        case TORVO_WORLD_SHADOW_BRIGHTNESS_3:
        case TORVO_WORLD_SHADOW_BRIGHTNESS_4:
            // Relies on the four command numbers being consecutive: the third one is 2 above the
            // first, and 2 + 1 gives level 3.
            SetShadowLevelBrightness(static_cast<int>(command - TORVO_WORLD_SHADOW_BRIGHTNESS_1) + 1, real);
            break;
        default:
            break;
        }
    }
}

// The chain sees each message first and draws through the lambda when it is a render message; what
// it handles goes no further. A message without an entry is ignored.
void TorvoWorld::OnMessage(const CMessage *message) {
    CMessageEntry *entry = message->entry;
    if (!entry || chain_.HandleMessage(message, [this](RzCamera *camera) { Render(camera); })) {
        return;
    }
    if (entry == setNearPlane_.GetEntry()) {
        // The values are swapped, so the sender gets the previous distance back in its own
        // variable and can send it again to restore it. Null data changes nothing.
        if (float *value = static_cast<float *>(message->data)) {
            const float previous = nearPlane_;
            nearPlane_ = *value;
            *value = previous;
        }
    } else if (entry == setFarPlane_.GetEntry()) {
        if (float *value = static_cast<float *>(message->data)) {
            const float previous = farPlane_;
            farPlane_ = *value;
            WorldRender().FarPlaneSquared = farPlane_ * farPlane_;
            *value = previous;
        }
    } else if (entry == afterLevelLoad_.GetEntry()) {
        clearBlack_ = 0;
    }
}

void TorvoWorld::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    // An id of 0 would match any of the ids below that is itself still 0.
    if (id == 0) {
        return;
    }
    const WorldMessageIds &ids = WorldMessages();
    if (id == ids.addClumpToTransList) {
        transList_.AddClump(static_cast<RzClumpModel *>(data));
    } else if (id == ids.addAtomicToTransList) {
        transList_.AddAtomic(static_cast<RzDrawableAtomic *>(data));
    } else if (id == ids.removeClumpFromTransList) {
        transList_.RemoveClump(static_cast<RzClumpModel *>(data));
    } else if (id == ids.removeAtomicFromTransList) {
        transList_.RemoveAtomic(static_cast<RzDrawableAtomic *>(data));
    } else if (id == ids.addTransparentNodeToTransList) {
        // Adding a node reads it through the pointer, so null has to be caught here. The branches
        // for clumps and atomics pass their pointer on unread.
        if (data) {
            transList_.AddNode(*static_cast<const TransNode *>(data));
        }
    } else if (id == ids.removeTransparentNodeFromTransList) {
        transList_.RemoveNode(data);
    } else if (id == ids.screenEfxRenderOff) {
        // From the next Render on, the sky, the world and the passes that follow it are left out,
        // while clearing, fades and screen effects still run.
        screenEffectOnly_ = 1;
    } else if (id == ids.screenEfxRenderOn) {
        // The world is drawn again: a black clear left by a screen effect
        // would hide the sky behind it for the rest of the level.
        screenEffectOnly_ = 0;
        clearBlack_ = 0;
    } else if (id == ids.getBackgroundColor) {
        if (data) {
            std::memcpy(data, background_, 4);
        }
    } else if (id == ids.setBackgroundColor) {
        // Four bytes are read from the sender, or the level's own colour comes back when there is
        // no data.
        std::memcpy(background_, data ? data : defaultBackground_, 4);
    } else if (id == ids.getFogColor) {
        if (data) {
            // The fog colour is handed out as the packed 32-bit value from the command, whereas
            // the background was converted to separate RGBA bytes. Senders must not mix the two
            // layouts.
            std::memcpy(data, &fogColour_, 4);
        }
    } else if (id == ids.setFogColor) {
        if (data) {
            std::memcpy(&fogColour_, data, 4);
        } else {
            fogColour_ = defaultFogColour_;
        }
    } else if (id == clearBlackId_) {
        clearBlack_ = 1;
    }
}

// Black is made opaque with alpha 255, while the level's background keeps its own alpha.
void TorvoWorld::ClearColour(std::uint8_t out[4]) const {
    if (clearBlack_) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
    } else {
        std::memcpy(out, background_, 4);
    }
}

// Without a scene camera nothing happens at all. Without a copy camera the drawing steps drop out,
// but fades are still updated, the batcher is still emptied and DrawScreenCopy still runs.
void TorvoWorld::Render(RzCamera *scene) {
    if (!scene) {
        return;
    }
    RzCamera *copy = GetScreenCopyCamera();
    // 1. Instance the world's sectors once when not done yet.
    RzBspWorld *world = settings_.World();
    // Without a main camera this is put off, and it is tried again each frame while the flag stays
    // clear. The camera is inserted into the world just for this step and withdrawn even when
    // rendering could not start.
    if (world && !(world->flags & kWorldInstanced) && MainCamera) {
        RzBspWorldInsertCamera(world, MainCamera);
        if (RzCameraStartRender(MainCamera)) {
            RzBspWorldInstanceAll(world);
            RzCameraFinishRender(MainCamera);
        }
        RzBspWorldWithdrawCamera(world, MainCamera);
    }
    std::uint8_t colour[4];
    ClearColour(colour);
    const RzRGBA clear = {colour[0], colour[1], colour[2], colour[3]};
    if (copy) {
        // 2. The copy camera follows the scene camera.
        RzFrame *from = RzCameraFrame(scene);
        RzFrame *to = RzCameraFrame(copy);
        if (from && to) {
            *RzFrameModellingMatrix(to) = *RzFrameModellingMatrix(from);
            // The world matrix is copied as well as the modelling matrix, so the copy stands where
            // the scene camera does at once and not only after its frame is next updated.
            RzFrameMarkDirty(to);
            *RzFrameWorldMatrix(to) = *RzFrameWorldMatrix(from);
        }
        RzCameraSetViewExtent(copy, &scene->viewWindow);
        RzCameraSetViewShift(copy, &scene->viewOffset);
        // 3. Clear.
        RzInt32 flags = RZ_CAMERA_CLEAR_STENCIL;
        // Stencil is cleared in any case, depth and image only as the level's commands ask. With
        // the image left alone, the previous picture stays under the new one.
        flags |= clearDepthBuffer_ ? RZ_CAMERA_CLEAR_DEPTH : 0;
        flags |= clearColourBuffer_ ? RZ_CAMERA_CLEAR_IMAGE : 0;
        RzCameraClearBuffers(copy, &clear, flags);
        // 4. The sky, then depth and stencil cleared again.
        if (!screenEffectOnly_) {
            Skydomes().RenderFirst(copy);
            Skydomes().RenderSecond(copy);
            const RzRGBA background = {background_[0], background_[1], background_[2], background_[3]};
            // Dropping the sky's depth keeps a dome from hiding the world behind it. The image
            // flag is left out, so the sky's pixels remain.
            RzCameraClearBuffers(copy, &background, RZ_CAMERA_CLEAR_DEPTH | RZ_CAMERA_CLEAR_STENCIL);
        }
        // 5. Clip planes and fog distance.
        nearPlane_ = WorldRender().CurrentNearPlane;
        WorldRenderSetCameraClip(copy, nearPlane_, farPlane_);
        RzCameraSetFogDistance(copy, fogDistance_);
    }
    // 6.
    FadeUpdateAll();
    if (copy && RzCameraStartRender(copy)) {
        // 8. States of the world pass.
        RzpLodAtmSetCamera(copy);
        // Holds the states from before the world pass until step 11 gives them back, across
        // several start and finish pairs in between.
        std::int32_t saved[7];
        WorldRenderStatesSave(saved);
        WorldRenderStatesApply(settings_.States());
        RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR_MIP_LINEAR);
        WorldRenderSetFog(settings_.FogType(), fogColour_, &fogDensity_);
        // 9. The world.
        if (!screenEffectOnly_ && world) {
            (this->*worldPass_)(copy, world);
        }
        RzCameraFinishRender(copy);
        // 10. Shadows, overlay, transparency list, particles, flares.
        if (!screenEffectOnly_) {
            // Read before the shadows are drawn and set again afterwards, in a start and finish
            // pair of their own because the world pass has already finished.
            const RzInt32 depthWrite = RzRenderStateGetInt(RZ_RS_DEPTH_WRITE);
            const RzInt32 vertexAlpha = RzRenderStateGetInt(RZ_RS_VERTEX_ALPHA);
            WorldRenderDisableTextureStages();
            ShadowRenderAll(copy);
            if (RzCameraStartRender(copy)) {
                WorldRenderResetTextureFactor();
                RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, depthWrite);
                RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, vertexAlpha);
                RzCameraFinishRender(copy);
            }
            RenderFrameOverlay(copy);
            RenderTransparent(copy);
            // The hero is asked for first, so without one rendering is not even started. The
            // additive particles below do not depend on a hero.
            if (HeroQueryExists() && RzCameraStartRender(copy)) {
                ParticleRenderNormal(copy);
                RzCameraFinishRender(copy);
            }
            LensFlareRenderAll(copy);
        }
        // 11. The saved states back.
        if (RzCameraStartRender(copy)) {
            WorldRenderStatesEnd(saved);
            RzCameraFinishRender(copy);
        }
    }
    // 12. The batcher's queue is done with for this frame (also when the
    // copy could not render, so that it never piles up): what the physics
    // records on "render" after this point draws next frame.
    Im3dReset();
    Im3dClearRibbons();
    // 13, 14.
    if (copy && !screenEffectOnly_) {
        ParticleRenderAdditive(copy);
    }
    if (copy) {
        // Screen effects run even while the world is switched off, unlike the additive particles,
        // and come last so that they cover everything drawn before.
        ScreenEfxRender(copy);
    }
    DrawScreenCopy();
}

void TorvoWorld::DrawScreenCopy() {
    RzDeviceRaster *raster = GetScreenRaster(0);
    // The main camera, its frame buffer, the raster and the device's 2D call are all used below,
    // so lacking one of them leaves the main camera untouched.
    if (!MainCamera || !MainCamera->frameBuffer || !raster || !RzEngineInstance->device.im2DIndexedPrimitive) {
        return;
    }
    if (!RzCameraStartRender(MainCamera)) {
        return;
    }
    // Point filtering takes texels over without blending neighbours. With fog, depth test and
    // vertex alpha off, the quad covers the main camera whatever was drawn there.
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_POINT);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, raster);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    const float w = static_cast<float>(MainCamera->frameBuffer->width);
    const float h = static_cast<float>(MainCamera->frameBuffer->height);
    const float z = RzEngineInstance->device.zBufferNear;
    // The 2D vertices carry the reciprocal of their camera depth, here that of the near plane: a
    // distance of 0.5 gives 2.
    const float rw = 1.0f / MainCamera->nearPlane;
    const RzIm2DVertex quad[4] = {
        {0.0f, 0.0f, z, rw, 0xFFFFFFFFu, 0.0f, 0.0f},
        {0.0f, h, z, rw, 0xFFFFFFFFu, 0.0f, 1.0f},
        {w, h, z, rw, 0xFFFFFFFFu, 1.0f, 1.0f},
        {w, 0.0f, z, rw, 0xFFFFFFFFu, 1.0f, 0.0f},
    };
    // The corners go top left, bottom left, bottom right, top right. The two triangles share the
    // diagonal from corner 0 to corner 2 and together fill the frame buffer.
    const RzUInt16 indices[6] = {0, 1, 2, 0, 2, 3};
    RzEngineInstance->device.im2DIndexedPrimitive(3, quad, 4, indices, 6);  // triangle list
    RzCameraFinishRender(MainCamera);
}

void TorvoWorld::RenderTransparent(RzCamera *camera) {
    if (!camera || transList_.Count() == 0) {
        return;
    }
    // Sorting depends on the camera, so it is repeated for each call. Clip planes and fog distance
    // are set before rendering starts.
    transList_.Sort(camera);
    WorldRenderSetCameraClip(camera, nearPlane_, farPlane_);
    RzCameraSetFogDistance(camera, fogDistance_);
    if (!RzCameraStartRender(camera)) {
        return;
    }
    const std::int32_t fogType = settings_.FogType();
    const WorldRenderStates &block = settings_.States();
    WorldRenderSetFog(fogType, fogColour_, &fogDensity_);
    TransStates states = {this, fogType, block.sourceBlend, block.destinationBlend, block.depthTest, block.cullMode};
    transList_.Draw(camera, SetTransStates, &states);
    // Drawing the entries may leave other fog and render states behind, so both are set again
    // before the camera finishes.
    WorldRenderSetFog(fogType, fogColour_, &fogDensity_);
    SetTransStates(&states);
    RzCameraFinishRender(camera);
}

// Runs between the start and finish calls in Render, so it opens no pair of its own. Decals come
// first, then the geometry of all visible enabled sectors, and only then their atomics, in a
// second walk.
void TorvoWorld::WorldRenderSectors(RzCamera *camera, RzBspWorld *) {
    if (worldDecalDrawer != nullptr) {
        worldDecalDrawer();
    }
    RzCameraEachVisibleSector(camera, DrawEnabledSector, nullptr);
    RzCameraEachVisibleSector(camera, DrawEnabledSectorAtomics, nullptr);
}

void TorvoWorld::SectorRenderAtomics(RzBspSector *sector) {
    struct Walk {
        static RzDrawableAtomic *Step(RzDrawableAtomic *atomic, void *) {
            const RzUInt16 frame = RzEngineInstance->renderFrame;
            // An atomic can lie in several sectors and be met more than once. The frame number
            // stored at the end lets it through only the first time in a frame.
            if (!(atomic->object.object.flags & kAtomicRender) || atomic->lastRenderFrame == frame) {
                return atomic;
            }
            AtomicRenderData *data = GetAtomicRenderData(atomic);
            const RzBoundSphere *sphere = nullptr;
            RzBoundSphere culled;
            if (data && data->cullMatrix) {
                // The culling below reads modelSphere directly, so an interpolating atomic needs
                // its sphere brought up to date first.
                if (atomic->interpolation.flags & kAtomicInterpolating) {
                    RzDrawableAtomicUpdateMorphSphere(atomic);
                }
                RzV3dTransformPointPortable(&culled.centre, &atomic->modelSphere.centre, data->cullMatrix);
                // The matrix places only the centre, so the radius is scaled separately: 2 with a
                // scale of 1.5 gives 3.
                culled.radius = atomic->modelSphere.radius * data->cullRadiusScale;
                sphere = &culled;
            } else {
                sphere = RzDrawableAtomicWorldSphere(atomic);
            }
            RzCamera *camera = RzEngineInstance->curCamera;
            // Without a current camera there is nothing to cull against, and the atomic counts as
            // visible.
            if (!camera || RzCameraSphereVisibility(camera, sphere) != RZ_FRUSTUM_OUTSIDE) {
                if (data && (data->flags & ATOMIC_IN_TRANS_LIST)) {
                    // Set only for a visible atomic, which is not drawn here but left to the
                    // transparency pass.
                    data->flags |= ATOMIC_LEFT_FOR_TRANS;
                } else {
                    WorldRenderDisableTextureStages();
                    atomic->render(atomic);
                }
            }
            // Atomics outside the view are stamped too, which spares the sphere test when another
            // sector brings them up again.
            atomic->lastRenderFrame = frame;
            return atomic;
        }
    };
    RzBspSectorEachAtomic(sector, Walk::Step, nullptr);
}

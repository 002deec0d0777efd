#include "sniperscope.h"

#include <new>

#include "baclump.h"
#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "barendst.h"
#include "baworobj.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "message.h"
#include "pipe/p2/baim3d.h"
#include "plcore/bamatrix.h"

namespace {

const CEntityClassRegistration scopeRegistration("CSniperScope", CSniperScopeCreate);

// The red of a hit: alpha 128 over the picture.
constexpr RzUInt32 kPainColour = 0x80FF0000u;
// The scope camera stands this far up the z axis, looking at the origin,
// and sees at least this far.
constexpr float kCameraDistance = 100.0f;
constexpr float kScopeFarPlane = 2.0f * kCameraDistance;
// Half of the parallel view window's height; its width is this times the
// screen's shape (4:3 taken as 1.3333, 16:9 as 1.7777778).
constexpr float kViewHeight = 22.0f;
constexpr float kViewWidth = 22.0f * 1.3333f;
constexpr float kWideViewHeight = 16.0f;
constexpr float kWideViewWidth = 16.0f * 1.7777778f;
// The video-mode flag of a 16:9 mode.
constexpr RzInt32 kWideModeFlag = 0x100;

bool Is(const CMessage *message, const CMessageRef &ref) {
    return ref.IsRegistered() && message->entry == ref.GetEntry();
}

bool WideVideoMode() {
    RzVideoModeRecord mode = {};
    const RzInt32 index = RzEngineCurrentVideoModeIndex();
    return index >= 0 && RzEngineVideoModeDescription(&mode, index) && (mode.flags & kWideModeFlag) != 0;
}

// The render states one draw changes, saved and put back in this order.
struct SavedStates {
    static constexpr int kCount = 7;
    RzRenderStateId ids[kCount];
    RzInt32 values[kCount];
    void *raster;

    void Save() {
        raster = nullptr;
        for (int i = 0; i < kCount; ++i) {
            if (ids[i] == RZ_RS_TEXTURE_RASTER) {
                RzRenderStateGet(ids[i], &raster);
            } else {
                values[i] = RzRenderStateGetInt(ids[i]);
            }
        }
    }
    void Restore() const {
        for (int i = 0; i < kCount; ++i) {
            if (ids[i] == RZ_RS_TEXTURE_RASTER) {
                RzRenderStateSet(ids[i], raster);
            } else {
                RzRenderStateSetInt(ids[i], values[i]);
            }
        }
    }
};

} // namespace

CCommandHandler *CSniperScopeCreate(const CCommandPacket &packet) { return new (std::nothrow) CSniperScope(packet); }

CSniperScope::CSniperScope(const CCommandPacket &packet) : Hud(packet) {
    SubscribeGameEventByName(this, &painEventId_, "SniperScopePainEfx");
    SubscribeGameEventByName(this, &scopeIndexEventId_, "iMsgSetScopeIndex");
    // The red quad covers the main camera's raster as it is now; it is not
    // rebuilt when the window changes size.
    if (MainCamera) {
        const float w = MainCamera->frameBuffer ? static_cast<float>(MainCamera->frameBuffer->width) : 0.0f;
        const float h = MainCamera->frameBuffer ? static_cast<float>(MainCamera->frameBuffer->height) : 0.0f;
        const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, h}, {w, 0.0f}, {w, h}};
        const float depth = RzEngineInstance ? RzEngineInstance->device.zBufferNear : 0.0f;
        const float recipNear = MainCamera->nearPlane > 0.0f ? 1.0f / MainCamera->nearPlane : 1.0f;
        for (int i = 0; i < 4; ++i) {
            painVertices_[i] = {corners[i][0], corners[i][1], depth, recipNear, kPainColour, 0.0f, 0.0f};
        }
    }
}

CSniperScope::~CSniperScope() {
    UnsubscribeGameEvent(this, &painEventId_);
    UnsubscribeGameEvent(this, &scopeIndexEventId_);
}

void CSniperScope::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "CSniperScope"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        const std::uint32_t slot = entry.GetCommand() - SNIPER_SCOPE_MODEL_0;
        const char *name = entry.GetString();
        if (slot >= static_cast<std::uint32_t>(kModels) || !name || !name[0] || name[0] == '#') {
            continue;
        }
        models_[slot] = FindClumpResourceByName(name);
        if (!models_[slot]) {
            LogPrintf(LOG_WARNING, "CSniperScope: no model \"%s\"", name);
        }
    }
}

void CSniperScope::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == painEventId_) {
        painFlag_ = 1;
    } else if (id != 0 && id == scopeIndexEventId_) {
        // The hero sends its weapon's scope: anything but a model slot is
        // refused rather than read past the four.
        const std::int32_t *index = static_cast<const std::int32_t *>(data);
        if (!index) {
            LogPrintf(LOG_WARNING, "CSniperScope: a scope index without data is ignored");
        } else if (*index < 0 || *index >= kModels) {
            LogPrintf(LOG_WARNING, "CSniperScope: scope index %d is not 0-3; kept %d", static_cast<int>(*index),
                      static_cast<int>(scopeIndex_));
        } else {
            scopeIndex_ = *index;
        }
    }
    Hud::OnGameEvent(eventId, data);
}

void CSniperScope::OnMessage(const CMessage *message) {
    if (!message) {
        return;
    }
    // Both are asked: a message named for both shows the scope.
    if (Is(message, hideRef_)) {
        visible_ = 0;
    }
    if (Is(message, showRef_)) {
        visible_ = 1;
    }
    if (Is(message, updateRef_)) {
        if (!updateSender_ && message->data) {
            const HudUpdateData *update = static_cast<const HudUpdateData *>(message->data);
            placement_ = HudPlacement{update->x, update->y, update->depth, update->scale};
        }
    } else if (Is(message, renderRef_)) {
        Draw(static_cast<RzCamera *>(message->data));
    }
}

void CSniperScope::Draw(RzCamera *camera) {
    RzClumpModel *model = models_[scopeIndex_];
    if (!visible_ || !model || !camera) {
        return;
    }
    RzFrame *frame = RzCameraFrame(camera);
    if (!frame) {
        return;
    }
    if (MainWorld) {
        RzBspWorldInsertCamera(MainWorld, camera);
    }
    RzAffineMatrix kept = *RzFrameModellingMatrix(frame);
    RzFrameResetMatrix(frame);
    // Looking down the z axis from z = 100 toward the model at the origin.
    RzAffineMatrix view = {};
    view.right = {-1.0f, 0.0f, 0.0f};
    view.up = {0.0f, 1.0f, 0.0f};
    view.at = {0.0f, 0.0f, -1.0f};
    view.pos = {0.0f, 0.0f, 0.0f};
    RzAffineMatrixRenormalise(&view, &view);
    RzFrameApplyMatrix(frame, &view, 1);
    const RzV3d back = {0.0f, 0.0f, kCameraDistance};
    RzFrameTranslateBy(frame, &back, 2);

    const RzInt32 keptProjection = camera->projection;
    const RzV2d keptWindow = camera->viewWindow;
    // The world's far plane may lie nearer than the scope camera stands from
    // its model (the demo level's does): the model is drawn with a far plane
    // beyond it, and the world's comes back afterwards.
    const RzReal keptFar = camera->farPlane;
    if (keptFar < kScopeFarPlane) {
        RzCameraSetFarDistance(camera, kScopeFarPlane);
    }
    RzCameraSetProjectionKind(camera, 2);
    const RzV2d window = WideVideoMode() ? RzV2d{kWideViewWidth, kWideViewHeight} : RzV2d{kViewWidth, kViewHeight};
    RzCameraSetViewExtent(camera, &window);

    if (RzCameraStartRender(camera)) {
        // The scope sets its own states: HUD quads still waiting go first.
        HudRenderer::FlushQuads();
        SavedStates states = {{RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_VERTEX_ALPHA, RZ_RS_DEPTH_WRITE,
                               RZ_RS_DEPTH_TEST, RZ_RS_CULL_MODE, RZ_RS_FOG_ENABLE},
                              {}, nullptr};
        states.Save();
        if (painFlag_) {
            DrawPainOverlay();
        }
        RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, sourceBlend_);
        RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destinationBlend_);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
        RzClumpModelRender(model);
        states.Restore();
        RzCameraFinishRender(camera);
    }
    if (MainWorld) {
        RzBspWorldWithdrawCamera(MainWorld, camera);
    }
    RzFrameResetMatrix(frame);
    RzAffineMatrixRenormalise(&kept, &kept);
    RzFrameApplyMatrix(frame, &kept, 0);
    RzCameraSetViewExtent(camera, &keptWindow);
    RzCameraSetProjectionKind(camera, keptProjection);
    if (camera->farPlane != keptFar) {
        RzCameraSetFarDistance(camera, keptFar);
    }
}

void CSniperScope::DrawPainOverlay() {
    SavedStates states = {{RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_DEPTH_WRITE, RZ_RS_DEPTH_TEST,
                           RZ_RS_TEXTURE_RASTER, RZ_RS_VERTEX_ALPHA, RZ_RS_FOG_ENABLE},
                          {}, nullptr};
    states.Save();
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    if (RzEngineInstance && RzEngineInstance->device.im2DPrimitive) {
        RzEngineInstance->device.im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, painVertices_, 4);
    }
    states.Restore();
    painFlag_ = 0;
}

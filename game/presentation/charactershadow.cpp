#include "charactershadow.h"

#include "bacamera.h"
#include "gameevents.h"
#include "shadowrender.h"
#include "shadowsystem.h"

CharacterShadow::CharacterShadow(RzClumpModel *clump, float size) : size_(size), clump_(clump) {
    SubscribeGameEventByName(this, &renderShadow_, "rendershadow");
    holdsTexture_ = ShadowSharedTextureAcquire() != nullptr;
}

CharacterShadow::~CharacterShadow() {
    UnsubscribeGameEvent(this, &renderShadow_);
    if (holdsTexture_) {
        ShadowSharedTextureRelease();
    }
}

void CharacterShadow::OnGameEvent(const std::uint32_t *, void *data) { Render(static_cast<RzCamera *>(data)); }

int CharacterShadow::Render(RzCamera *camera) {
    const ShadowState &shared = Shadows();
    if (!shared.ShadowsEnabled || !shared.ShadowLightCamera || !shared.ShadowWorkCamera || !shared.ShadowTexture ||
        !shared.ShadowFilterRaster || !shared.ShadowBlurRaster || !clump_ || !camera) {
        return SHADOW_FORM_NONE;
    }
    float depth = 0.0f;
    const int form = ShadowClassify(kind_, top_, clump_, camera, &depth);
    if (form == SHADOW_FORM_NONE) {
        return SHADOW_FORM_NONE;
    }
    float colour[4];
    float brightness = 0.0f;
    if (!ChooseShadowLight(clump_, colour, &brightness)) {
        return SHADOW_FORM_NONE;
    }
    brightness_ = brightness;
    float p[3];
    ShadowClumpPosition(clump_, p);
    const float eye[3] = {p[0], p[1] + 4.0f, p[2]};
    PlaceShadowCamera(eye);
    SetShadowCameraExtent(size_ * 2.0f);
    float boxMin[3];
    float boxMax[3];
    if (!ComputeShadowBox(camera, clump_, kind_, top_, size_, boxMin, boxMax)) {
        return SHADOW_FORM_NONE;
    }
    // The hero's cover would lower the threshold to −0.45 for walls facing
    // the light; the hero does not publish its cover yet.
    Shadows().ShadowFacingThreshold = -0.2f;
    RzDeviceRaster *texture = (form & SHADOW_FORM_SILHOUETTE) != 0 ? RenderCharacterToShadowTexture(clump_, secondClump_)
                                                                   : RenderBlobShadowTexture(p);
    if (!texture) {
        return SHADOW_FORM_NONE;
    }
    const float farDistance = camera->farPlane;
    if (kind_ == 0) {
        RzCameraSetFarDistance(camera, farDistance * 2.0f);
    }
    if ((form & SHADOW_FORM_PROJECTED) != 0) {
        if (RzCameraStartRender(camera)) {
            ProjectShadowOntoWorld(texture, boxMin, boxMax, brightness, colour);
            RzCameraFinishRender(camera);
        }
    } else {
        DrawGroundShadowQuad(camera, texture, colour, brightness, p, depth);
    }
    if (kind_ == 0) {
        RzCameraSetFarDistance(camera, farDistance);
    }
    return form;
}

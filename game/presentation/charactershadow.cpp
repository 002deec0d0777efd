/*
 * Draws one character's shadow each time the "rendershadow" event arrives with the camera to draw
 * for. Render classifies the shadow, picks a light, places the shared light camera, computes the
 * box, fills the shared texture and then projects it or draws a ground quad. Those steps share the
 * state behind Shadows(), so their order matters, and a step that yields nothing ends the draw
 * with SHADOW_FORM_NONE. An optional hero query adjusts the facing threshold and the box top for
 * kind 0 only.
 */
#include "charactershadow.h"

#include "bacamera.h"
#include "baframe.h"
#include "gameevents.h"
#include "shadowrender.h"
#include "shadowsystem.h"

namespace {

ShadowHeroCoverQuery heroCoverQuery = nullptr;

// The hero's answer, false when there is none.
bool AskHero(ShadowHeroCover *cover) {
    *cover = {0, 0, 0.0f, 0.0f, 0, 0};
    return heroCoverQuery && heroCoverQuery(cover);
}

} // namespace

void ShadowSetHeroCoverQuery(ShadowHeroCoverQuery query) { heroCoverQuery = query; }

float ShadowFacingThresholdFor(std::int32_t kind, const float lightAt[3]) {
    ShadowHeroCover cover;
    if (kind != 0 || !AskHero(&cover) || !cover.inCover) {
        return -0.2f;
    }
    // Across the wall: to the right of the heading into the cover on the
    // left side, to its left on the right side.
    const float s = cover.side == 1 ? -1.0f : 1.0f;
    // With the wall heading at x 0, z 1, side 1 gives the normal (1, 0) and the other side (-1,
    // 0). A light direction with x 0.6 then passes the 0.5 test on side 1 only, and gives -0.45 if
    // the hero leans out.
    const float nx = -s * cover.wallZ;
    const float nz = s * cover.wallX;
    if (lightAt[0] * nx + lightAt[2] * nz > 0.5f && cover.leansOut) {
        return -0.45f;
    }
    return -0.2f;
}

float ShadowBoxTopDropFor(std::int32_t kind) {
    ShadowHeroCover pose;
    return kind == 0 && AskHero(&pose) && pose.risenOverCover ? 8.0f : 0.0f;
}

CharacterShadow::CharacterShadow(RzClumpModel *clump, float size) : size_(size), clump_(clump) {
    SubscribeGameEventByName(this, &renderShadow_, "rendershadow");
    // Remembers whether the acquire succeeded, so that the destructor releases only a reference
    // this object really holds.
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
    const int form = ShadowClassify(kind_, top_, clump_, camera, &depth, mode_);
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
    if (!ComputeShadowBox(camera, clump_, kind_, top_, size_, boxMin, boxMax, mode_)) {
        return SHADOW_FORM_NONE;
    }
    {
        RzFrame *frame = RzCameraFrame(shared.ShadowLightCamera);
        const RzAffineMatrix *m = frame ? RzFrameModellingMatrix(frame) : nullptr;
        // Without a matrix the light points straight down; its horizontal part is zero, so the
        // threshold stays at -0.2.
        const float lightAt[3] = {m ? m->at.x : 0.0f, m ? m->at.y : -1.0f, m ? m->at.z : 0.0f};
        Shadows().ShadowFacingThreshold = ShadowFacingThresholdFor(kind_, lightAt);
    }
    // The silhouette bit picks the texture and the projected bit, tested below, picks how it is
    // drawn; the two are independent.
    RzDeviceRaster *texture = (form & SHADOW_FORM_SILHOUETTE) != 0 ? RenderCharacterToShadowTexture(clump_, secondClump_)
                                                                   : RenderBlobShadowTexture(p);
    if (!texture) {
        return SHADOW_FORM_NONE;
    }
    // Kind 0 is drawn with twice the far distance, for example 300 becomes 600. The saved value is
    // put back below, so no return may be added between the two changes.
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

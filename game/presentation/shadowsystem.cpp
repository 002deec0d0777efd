/*
 * Keeps the shared state behind character shadows and decides, for one character at a time,
 * whether a shadow is drawn, which light casts it and what region of the world receives it.
 * Startup makes the cameras, rasters and private world held in Shadows(), and Shutdown frees them;
 * ShadowRenderAll announces the shadow pass by an event. ChooseShadowLight turns the light camera
 * and fills the shared settings. ComputeShadowBox and PlaceShadowCamera then read that camera's
 * axes, so they give results for whichever light was aimed last and must run after the choice.
 */
#include "shadowsystem.h"

#include <algorithm>
#include <cmath>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "balight.h"
#include "baraster.h"
#include "batextur.h"
#include "baworld.h"
#include "baworobj.h"
#include "clightbox.h"
#include "frameloop.h"
#include "fxbaselight.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"
#include "renderextensions.h"
#include "shadowrender.h"

namespace {

// One texture shared by all users. sharedReferences counts the acquires still open here, beside
// the texture's own refCount, so that this pointer can be cleared with the last release.
RzNamedTexture *sharedTexture = nullptr;
int sharedReferences = 0;
std::uint32_t renderShadowId = 0;

// Parallel projection keeps the silhouette the same size at whatever distance the camera stands.
// The frame is made first and is freed again if the camera cannot be made; null means nothing was
// left allocated.
RzCamera *CreateShadowCamera() {
    RzFrame *frame = RzFrameNew();
    RzCamera *camera = frame ? RzCameraNew() : nullptr;
    if (!camera) {
        if (frame) {
            RzFrameDelete(frame);
        }
        return nullptr;
    }
    RzFramedObjectAttach(&camera->object, frame);
    camera->zBuffer = nullptr;
    RzCameraSetProjectionKind(camera, RZ_CAMERA_PARALLEL);
    return camera;
}

// Takes the pointer by reference and nulls it, so a repeated call does nothing. The frame is
// detached before it is deleted, which keeps the camera from pointing at a freed frame. A z
// raster, if one was set, belongs to the camera and goes with it.
void DestroyShadowCamera(RzCamera *&camera) {
    if (!camera) {
        return;
    }
    RzFrame *frame = RzCameraFrame(camera);
    RzFramedObjectAttach(&camera->object, nullptr);
    if (frame) {
        RzFrameDelete(frame);
    }
    if (camera->zBuffer) {
        RzDeviceRasterDelete(camera->zBuffer);
    }
    // The colour raster is one of the shared rasters, destroyed on its own.
    camera->frameBuffer = nullptr;
    camera->zBuffer = nullptr;
    RzCameraDelete(camera);
    camera = nullptr;
}

RzDeviceRaster *CreateShadowRaster() {
    return RzDeviceRasterNew(SHADOW_TEXTURE_SIZE, SHADOW_TEXTURE_SIZE, 0, RZ_RASTER_CAMERA_TEXTURE);
}

void DestroyRaster(RzDeviceRaster *&raster) {
    if (raster) {
        RzDeviceRasterDelete(raster);
    }
    raster = nullptr;
}

// Each directional light overwrites the one before, so the last one visited remains. With no world
// or no such light the result stays null, which AimShadowCameraDirectional accepts.
RzLightSource *RememberDirectional(RzLightSource *light, void *data) {
    if (RzLightSourceKind(light) == RZ_LIGHT_DIRECTIONAL) {
        *static_cast<RzLightSource **>(data) = light;
    }
    return light;
}

RzLightSource *FindLastDirectionalLight() {
    RzLightSource *found = nullptr;
    if (MainWorld) {
        RzBspWorldEachLight(MainWorld, RememberDirectional, &found);
    }
    return found;
}

// The weights add up to 1, so white at full strength gives 1.0 and pure green 0.587.
float Luminance(const RzLightColour &c) { return 0.299f * c.red + 0.587f * c.green + 0.114f * c.blue; }

// Carried through the light walks: position is the character's, the rest is the best result so
// far. The world's lights and the light box's lights are scored into the same record and so
// compete directly.
struct LightChoice {
    float position[3];
    RzLightSource *best;
    float bestScore;
    RzLightSource *ambient;
};

// Ambient lights are only remembered, for ChooseShadowLight to subtract later; they cannot win.
// Directional lights score their luminance, point lights slightly less, and other kinds are passed
// over.
RzLightSource *ScoreShadowLight(RzLightSource *light, void *data) {
    LightChoice *choice = static_cast<LightChoice *>(data);
    const RzInt32 kind = RzLightSourceKind(light);
    if (kind == RZ_LIGHT_AMBIENT) {
        choice->ambient = light;
        return light;
    }
    // A light without light box data counts as a shadow caster; only data that says otherwise
    // excludes it.
    const LightBoxLightData *lightData = GetLightBoxLightData(light);
    const bool castsShadow = lightData ? lightData->castsShadow != 0 : true;
    if ((light->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS) == 0 || !castsShadow) {
        return light;
    }
    const float l = Luminance(light->colour);
    float score = 0.0f;
    if (kind == RZ_LIGHT_DIRECTIONAL) {
        score = l;
    } else if (kind == RZ_LIGHT_POINT) {
        RzFrame *frame = RzLightSourceFrame(light);
        // The radius is divided by below, so zero must be turned away here.
        if (!frame || light->radius <= 0.0f) {
            return light;
        }
        const RzV3d &p = RzFrameModellingMatrix(frame)->pos;
        const float dx = choice->position[0] - p.x;
        const float dy = choice->position[1] - p.y;
        const float dz = choice->position[2] - p.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > light->radius) {
            return light;
        }
        // Distance only decides whether the light reaches the character; inside the radius it does
        // not change the score. A white light of radius 10 scores 0.9 both near and far, one of
        // radius 2 scores 0.5.
        score = (1.0f - 1.0f / light->radius) * l;
    } else {
        return light;
    }
    // The comparison is strict and bestScore starts at 0, so a black light cannot be chosen, and
    // on a tie the light scored first stays.
    if (score > choice->bestScore) {
        choice->bestScore = score;
        choice->best = light;
    }
    return light;
}

// The light camera's own matrix, not a copy; null until the camera exists. Whoever writes through
// it must mark the camera's frame dirty afterwards.
RzAffineMatrix *LightCameraMatrix() {
    RzFrame *frame = Shadows().ShadowLightCamera ? RzCameraFrame(Shadows().ShadowLightCamera) : nullptr;
    return frame ? RzFrameModellingMatrix(frame) : nullptr;
}

// The copy keeps input and output of RzV3dUnitOf apart.
void Unit(RzV3d *v) {
    const RzV3d copy = *v;
    RzV3dUnitOf(v, &copy);
}

} // namespace

// Built on the first call, so it is ready whichever code asks first.
ShadowState &Shadows() {
    static ShadowState state;
    return state;
}

// A fresh ShadowState supplies the defaults, so they are written down in one place. Only the two
// user settings are copied; cameras, rasters and world stay as they are.
void ShadowSettingsReset() {
    const ShadowState start;
    Shadows().ShadowsEnabled = start.ShadowsEnabled;
    Shadows().ShadowDarkness = start.ShadowDarkness;
}

// Cameras and rasters are made anew on each call, so a second start needs a Shutdown before it;
// only the world is kept if present. The light camera draws straight into ShadowTexture, which it
// borrows.
void ShadowSystemStartup() {
    ShadowState &s = Shadows();
    s.ShadowLightCamera = CreateShadowCamera();
    s.ShadowTexture = CreateShadowRaster();
    if (s.ShadowLightCamera) {
        s.ShadowLightCamera->frameBuffer = s.ShadowTexture;
    }
    s.ShadowWorkCamera = CreateShadowCamera();
    s.ShadowFilterRaster = CreateShadowRaster();
    s.ShadowBlurRaster = CreateShadowRaster();
    if (!s.ShadowWorld) {
        const RzBoundBox box = {{1.0e7f, 1.0e7f, 1.0e7f}, {-1.0e7f, -1.0e7f, -1.0e7f}};
        s.ShadowWorld = RzBspWorldNew(&box);
    }
}

// The cameras go first because the light camera still refers to ShadowTexture; DestroyShadowCamera
// drops that reference without freeing the raster.
void ShadowSystemShutdown() {
    ShadowState &s = Shadows();
    DestroyShadowCamera(s.ShadowLightCamera);
    DestroyShadowCamera(s.ShadowWorkCamera);
    DestroyRaster(s.ShadowTexture);
    DestroyRaster(s.ShadowFilterRaster);
    DestroyRaster(s.ShadowBlurRaster);
    if (s.ShadowWorld) {
        RzBspWorldDelete(s.ShadowWorld);
        s.ShadowWorld = nullptr;
    }
}

// Gives the light camera a usable direction before any character has chosen a light: the level's
// last directional light, or straight down when there is none.
void ShadowSystemLevelStart() {
    if (Shadows().ShadowLightCamera) {
        AimShadowCameraDirectional(FindLastDirectionalLight());
    }
}

void ShadowRenderAll(RzCamera *camera) {
    if (!Shadows().ShadowsEnabled) {
        return;
    }
    // The projections use the saved fog states, so they are saved before the event reaches its
    // listeners.
    ShadowSaveFogStates();
    // Zero means the name has not been looked up yet; afterwards the id is reused.
    if (!renderShadowId) {
        GameEventIdFromName(&renderShadowId, "rendershadow");
    }
    SendGameEvent(&renderShadowId, camera);
}

// The load supplies the first reference and later calls add one each, so each successful acquire
// needs exactly one release. A failed load returns null, counts nothing and is tried again on the
// next call.
RzNamedTexture *ShadowSharedTextureAcquire() {
    if (!sharedTexture) {
        sharedTexture = RzNamedTextureLoad("shadow_small", nullptr);
        sharedReferences = 0;
    } else {
        ++sharedTexture->refCount;
    }
    if (sharedTexture) {
        ++sharedReferences;
    }
    return sharedTexture;
}

void ShadowSharedTextureRelease() {
    if (!sharedTexture) {
        return;
    }
    RzNamedTexture *texture = sharedTexture;
    // The shared pointer is cleared before the last reference is given back, so a later acquire
    // loads the texture again instead of reusing a released one.
    if (--sharedReferences <= 0) {
        sharedTexture = nullptr;
        sharedReferences = 0;
    }
    RzNamedTextureRelease(texture);
}

RzNamedTexture *ShadowSharedTexture() { return sharedTexture; }

void ShadowClumpPosition(RzClumpModel *clump, float out[3]) {
    RzFrame *frame = clump ? RzClumpModelFrame(clump) : nullptr;
    if (!frame) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const RzV3d &p = RzFrameModellingMatrix(frame)->pos;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Picks the shadow's form from depth and pose. Kind 0 gets the full form at any depth. That return
// and the other early ones leave depthOut untouched, so a caller must not read it without having
// set it.
int ShadowClassify(std::int32_t kind, const RzAffineMatrix *top, RzClumpModel *clump, RzCamera *camera,
                   float *depthOut, std::int32_t mode) {
    if (mode == SHADOW_MODE_OFF) {
        return SHADOW_FORM_NONE;
    }
    if (kind == 0) {
        return SHADOW_FORM_SILHOUETTE | SHADOW_FORM_PROJECTED;
    }
    RzFrame *cameraFrame = camera ? RzCameraFrame(camera) : nullptr;
    if (!cameraFrame || !clump) {
        return SHADOW_FORM_NONE;
    }
    const RzAffineMatrix *view = RzFrameModellingMatrix(cameraFrame);
    float p[3];
    ShadowClumpPosition(clump, p);
    // Characters standing more than 10 above the camera get no shadow.
    if (view->pos.y + 10.0f < p[1]) {
        return SHADOW_FORM_NONE;
    }
    // The hero's sniper scope would scale the depth by its view angles; the
    // hero does not publish the scope yet, so the depth stays as seen.
    const float depth = (p[0] - view->pos.x) * view->at.x + (p[1] - view->pos.y) * view->at.y +
                        (p[2] - view->pos.z) * view->at.z;
    if (depthOut) {
        *depthOut = depth;
    }
    // Depth is measured along the view direction, not as straight distance: a character 250 ahead
    // and 30 aside has depth 250. The margin of -10 keeps characters just behind the camera, whose
    // shadows may still fall into view.
    if (depth < -10.0f || depth > 500.0f) {
        return SHADOW_FORM_NONE;
    }
    if (depth > 200.0f) {
        if (mode == SHADOW_MODE_LYING) {
            return SHADOW_FORM_NONE;
        }
        // Without a top matrix the head counts 20 above the feet, as the
        // receiving box does.
        const float head = top ? top->pos.y : p[1] + 20.0f;
        // At this range a low pose is dropped: a head at 8 above the feet gives no shadow, one at
        // 15 does. Falling characters are exempt.
        if (mode != SHADOW_MODE_FALLING && head - p[1] < 10.0f) {
            return SHADOW_FORM_NONE;
        }
        // From 200 to 300 the shadow is projected without a silhouette. Beyond 300 neither form
        // bit is set; that is the range of the ground quad.
        return depth > 300.0f ? 0 : SHADOW_FORM_PROJECTED;
    }
    return SHADOW_FORM_SILHOUETTE | SHADOW_FORM_PROJECTED;
}

// On false, colour, brightness, the settings and the camera's aim are all unchanged. On true, the
// aim and settings hold until the next choice, so this character's picture must be rendered before
// another light is chosen.
bool ChooseShadowLight(RzClumpModel *clump, float colour[4], float *brightness) {
    if (!clump) {
        return false;
    }
    LightChoice choice = {{0.0f, 0.0f, 0.0f}, nullptr, 0.0f, nullptr};
    ShadowClumpPosition(clump, choice.position);
    RzBspWorld *world = RzClumpModelOwningWorld(clump);
    if (!world) {
        world = MainWorld;
    }
    if (world) {
        RzBspWorldEachLight(world, ScoreShadowLight, &choice);
    }
    const ClumpLightData *clumpData = GetClumpLightData(clump);
    if (clumpData && clumpData->box) {
        const CLightBox *box = clumpData->box;
        for (int i = 0; i < box->LightCount(); ++i) {
            RzLightSource *light = box->Light(i) ? box->Light(i)->Light() : nullptr;
            if (!light) {
                continue;
            }
            // A box light counts as switched on while it is scored.
            const RzUInt8 saved = light->object.object.flags;
            // ScoreShadowLight rejects lights without this bit. The light's own castsShadow value
            // still applies, and the flags are put back right after.
            light->object.object.flags = static_cast<RzUInt8>(saved | RZ_LIGHT_LIGHTS_ATOMICS);
            ScoreShadowLight(light, &choice);
            light->object.object.flags = saved;
        }
    }
    if (!choice.best) {
        return false;
    }
    // The record's brightness is a factor below, so a character without one gets no shadow even
    // when a light was found.
    const CharacterLightRecord *record = clumpData ? clumpData->record : nullptr;
    if (!record) {
        return false;
    }
    if (RzLightSourceKind(choice.best) == RZ_LIGHT_POINT) {
        AimShadowCameraAtPointLight(choice.best, choice.position);
    } else {
        AimShadowCameraDirectional(choice.best);
    }
    const LightBoxLightData *lightData = GetLightBoxLightData(choice.best);
    ShadowSettings &settings = Shadows().settings;
    settings.filter = lightData ? lightData->filter : 1;
    settings.blurPasses = lightData ? lightData->blurPasses : 1;
    settings.spareFlag = 0;
    // The ambient light weakens the shadow. With all other factors 1, a score of 1.0 and ambient
    // luminance 0.3 give 0.7; ambient 0.8 would give 0.2, which the floor raises to 0.4.
    float b = choice.bestScore;
    if (choice.ambient) {
        b -= Luminance(choice.ambient->colour);
    }
    const float scale = lightData ? lightData->brightness : 1.0f;
    *brightness = std::max(scale * b * Shadows().ShadowDarkness * record->brightness, 0.4f);
    colour[0] = choice.best->colour.red;
    colour[1] = choice.best->colour.green;
    colour[2] = choice.best->colour.blue;
    colour[3] = choice.best->colour.alpha;
    return true;
}

// Copies only the three axes; the position is left to PlaceShadowCamera. A null light or one of
// another kind gives a camera looking straight down.
void AimShadowCameraDirectional(RzLightSource *light) {
    RzAffineMatrix *m = LightCameraMatrix();
    if (!m) {
        return;
    }
    RzFrame *lightFrame = light ? RzLightSourceFrame(light) : nullptr;
    if (light && RzLightSourceKind(light) == RZ_LIGHT_DIRECTIONAL && lightFrame) {
        const RzAffineMatrix *l = RzFrameModellingMatrix(lightFrame);
        m->right = l->right;
        m->up = l->up;
        m->at = l->at;
    } else {
        m->right = {1.0f, 0.0f, 0.0f};
        m->up = {0.0f, 0.0f, 1.0f};
        m->at = {0.0f, -1.0f, 0.0f};
    }
    RzAffineMatrixRenormalise(m, m);
    RzFrameMarkDirty(RzCameraFrame(Shadows().ShadowLightCamera));
}

// Turns the camera along the line from the light to the target but does not move it to the light.
// Without a camera or light frame the previous aim stays.
void AimShadowCameraAtPointLight(RzLightSource *light, const float target[3]) {
    RzAffineMatrix *m = LightCameraMatrix();
    RzFrame *lightFrame = light ? RzLightSourceFrame(light) : nullptr;
    if (!m || !lightFrame) {
        return;
    }
    const RzV3d &p = RzFrameModellingMatrix(lightFrame)->pos;
    const float origin[3] = {p.x, p.y, p.z};
    ShadowLookMatrix(m, target, origin);
    RzFrameMarkDirty(RzCameraFrame(Shadows().ShadowLightCamera));
}

// Builds the axes by cross products: right from the helper axis and at, then up from at and right.
// From origin (0, 10, 10) to target (0, 0, 0), at is (0, -0.71, -0.71), right (-1, 0, 0) and up
// (0, 0.71, -0.71). The matrix position is not touched.
void ShadowLookMatrix(RzAffineMatrix *m, const float target[3], const float origin[3]) {
    RzV3d at = {target[0] - origin[0], target[1] - origin[1], target[2] - origin[2]};
    Unit(&at);
    const RzV3d u = at.y > 0.9999999f ? RzV3d{1.0f, 0.0f, 0.0f} : RzV3d{0.0f, 1.0f, 0.0f};
    RzV3d right = {u.y * at.z - u.z * at.y, u.z * at.x - u.x * at.z, u.x * at.y - u.y * at.x};
    Unit(&right);
    RzV3d up = {at.y * right.z - at.z * right.y, at.z * right.x - at.x * right.z, at.x * right.y - at.y * right.x};
    Unit(&up);
    m->right = right;
    m->up = up;
    m->at = at;
    RzAffineMatrixMarkChanged(m);
    RzAffineMatrixRenormalise(m, m);
}

void PlaceShadowCamera(const float eye[3]) {
    RzAffineMatrix *m = LightCameraMatrix();
    if (!m) {
        return;
    }
    // Steps back 30 from eye against the view direction, so the camera must be aimed first;
    // turning it afterwards would move eye off the centre of the picture.
    m->pos = {eye[0] - 30.0f * m->at.x, eye[1] - 30.0f * m->at.y, eye[2] - 30.0f * m->at.z};
    RzAffineMatrixRenormalise(m, m);
    RzFrameMarkDirty(RzCameraFrame(Shadows().ShadowLightCamera));
}

void SetShadowCameraExtent(float x) {
    RzCamera *camera = Shadows().ShadowLightCamera;
    if (!camera) {
        return;
    }
    // All distances scale with x. As PlaceShadowCamera stands 30 away from the eye, x must exceed
    // 10 for the eye to lie nearer than the far plane: x = 20 gives far 60 and near 0.02.
    RzCameraSetFarDistance(camera, 3.0f * x);
    RzCameraSetNearDistance(camera, 0.001f * x);
    const RzV2d window = {x, x};
    RzCameraSetViewExtent(camera, &window);
}

// Box of the world that may receive the shadow: a column around the character, stretched to where
// the light carries the shadow. False means nothing to draw, and the box must then be ignored,
// since it may be partly filled.
bool ComputeShadowBox(RzCamera *camera, RzClumpModel *clump, std::int32_t kind, const RzAffineMatrix *top,
                      float size, float boxMin[3], float boxMax[3], std::int32_t mode) {
    const RzAffineMatrix *light = LightCameraMatrix();
    if (!camera || !clump || !light) {
        return false;
    }
    float p[3];
    ShadowClumpPosition(clump, p);
    // Twice the size leaves room for a shadow that reaches into view while its character is just
    // outside it.
    const RzBoundSphere sphere = {{p[0], p[1], p[2]}, 2.0f * size};
    if (RzCameraSphereVisibility(camera, &sphere) == RZ_FRUSTUM_OUTSIDE) {
        return false;
    }
    // The hero reaches further below its feet than the others, and risen over
    // a crouch cover the top comes down so that the cover's top stays out.
    const float topY = (top ? top->pos.y - 1.0f : p[1] + 20.0f) - ShadowBoxTopDropFor(kind);
    const float bottom = kind == 0 ? p[1] - 10.0f : p[1] - 2.0f;
    const bool down = mode == SHADOW_MODE_FALLING || mode == SHADOW_MODE_LYING;
    // A body stretched out needs more width: size 8 gives 4 to each side, size 4 stays at the
    // minimum of 2.5.
    const float half = down ? std::max(0.5f * size, 2.5f) : 2.5f;
    boxMin[0] = p[0] - half;
    boxMax[0] = p[0] + half;
    // A low top matrix can put topY under bottom: feet at 0 and top at -2 give topY -3 against a
    // bottom of -2. Sorting the two keeps the box valid.
    boxMin[1] = std::min(bottom, topY);
    boxMax[1] = std::max(bottom, topY);
    boxMin[2] = p[2] - half;
    boxMax[2] = p[2] + half;
    const RzV3d &a = light->at;
    const RzV3d &r = light->right;
    // A level or rising light would not bring the shadow down to the ground, and the division
    // below needs a.y clearly negative.
    if (a.y > -0.001f) {
        return false;
    }
    // Length along the light that descends 20, the height assumed for a character, plus 2 to
    // spare. For a direction of (0.6, -0.8, 0) it is 25 + 2 = 27, moving the far end 16.2 along x.
    // The cap of 50 keeps a low light from stretching the box without limit.
    const float k = std::min(-20.0f / a.y, 50.0f) + 2.0f;
    const float corners[2][2] = {{p[0] + 2.0f * r.x + k * a.x, p[2] + 2.0f * r.z + k * a.z},
                                 {p[0] - 2.0f * r.x + k * a.x, p[2] - 2.0f * r.z + k * a.z}};
    // The two corners are the far end of the shadow, 2 to either side along the camera's right
    // axis. The box only grows here, so the column around the character stays covered.
    for (const auto &c : corners) {
        boxMin[0] = std::min(boxMin[0], c[0]);
        boxMax[0] = std::max(boxMax[0], c[0]);
        boxMin[2] = std::min(boxMin[2], c[1]);
        boxMax[2] = std::max(boxMax[2], c[1]);
    }
    boxMin[1] = std::min(boxMin[1], bottom);
    return true;
}

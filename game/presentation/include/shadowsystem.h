// Character shadows' shared state: the light and work cameras, the three
// 256 × 256 rasters and the empty world they draw in (made at game start,
// destroyed at game stop), the level's settings (set by "shadowManager"),
// the shared blob texture "shadow_small", and the steps each shadow takes:
// which form it gets from its depth, which light casts it, where the light
// camera sits and which box of the world receives it.
#ifndef SHADOWSYSTEM_H
#define SHADOWSYSTEM_H

#include <cstdint>

struct RzAffineMatrix;
struct RzBspWorld;
struct RzCamera;
struct RzClumpModel;
struct RzDeviceRaster;
struct RzFrame;
struct RzLightSource;
struct RzNamedTexture;

// Side of the shadow rasters.
#define SHADOW_TEXTURE_SIZE 256

// Forms of ShadowClassify: bit 0 the silhouette (else a blob), bit 1 the
// projection onto the world (else one ground quad); none: no shadow.
#define SHADOW_FORM_NONE (-1)
#define SHADOW_FORM_SILHOUETTE 1
#define SHADOW_FORM_PROJECTED 2

// What a character's body does, as its shadow reads it (the mode word of a
// CharacterShadow): a body that falls or lies on the ground spreads about
// its placement point instead of standing over it, and its head's height
// says nothing of how much of it shows.
enum ShadowMode : std::int32_t {
    SHADOW_MODE_OFF = 0,       // no shadow
    SHADOW_MODE_STANDING = 1,  // a character on its feet (a new shadow)
    SHADOW_MODE_LYING = 2,     // a body at rest on the ground
    SHADOW_MODE_FALLING = 3,   // a body on its way down
};

// The settings of "shadowManager"; the chosen light's filter flag and blur
// passes replace the level's before each shadow uses them, and the rest is
// read by no shadow.
struct ShadowSettings {
    std::int32_t spareFlag;     // command 1; every shadow's light choice sets it back to 0
    float tenfoldSetting;       // command 2 × 10
    std::int32_t blurPasses;    // command 3
    std::int32_t filter;        // command 4
    std::uint8_t shade[3];      // command 6: 255 − R, G, B
};

// The shadows' state: the shared cameras, rasters and empty world (made at
// game start, destroyed at game stop), then the running level's settings
// and the values each shadow sets as it draws.
struct ShadowState {
    RzCamera *ShadowLightCamera = nullptr;
    RzCamera *ShadowWorkCamera = nullptr;
    RzDeviceRaster *ShadowTexture = nullptr;
    RzDeviceRaster *ShadowFilterRaster = nullptr;
    RzDeviceRaster *ShadowBlurRaster = nullptr;
    RzBspWorld *ShadowWorld = nullptr;

    std::int32_t ShadowsEnabled = 0;      // "shadowManager" 5
    float ShadowDarkness = 0.5f;          // "shadowManager" 0
    ShadowSettings settings = {0, 0.0f, 1, 1, {0, 0, 0}};
    std::int32_t ShadowPassActive = 0;    // 1 while a silhouette is drawn
    float ShadowFacingThreshold = -0.2f;  // −0.45 for the hero in cover
};
// The one instance.
ShadowState &Shadows();

// The hero's cover and pose as its own shadow reads them. The hero fills it
// through a query it registers, so the shadows need not know the hero; it
// judges its poses by the animation row that fully shows.
struct ShadowHeroCover {
    std::int32_t inCover;         // non-zero in a cover state
    std::int32_t side;            // 1 left, 2 right, 0 none
    float wallX, wallZ;           // sine and cosine of the yaw that faces into the cover
    std::int32_t leansOut;        // non-zero while it peeks or pokes round a cover's edge
    std::int32_t risenOverCover;  // non-zero while it has popped up over a crouch cover
};
// False when there is no hero to ask.
typedef bool (*ShadowHeroCoverQuery)(ShadowHeroCover *out);
// The hero's query (null: none; the hero then counts as out of cover).
void ShadowSetHeroCoverQuery(ShadowHeroCoverQuery query);
// The facing threshold of a shadow of that kind lit along lightAt: −0.2;
// for the hero (kind 0) in cover, leaning out, with the light falling onto
// the wall's face, −0.45, so the wall it leans on takes less of its shadow.
float ShadowFacingThresholdFor(std::int32_t kind, const float lightAt[3]);
// How far the top of the box that receives a shadow of that kind is
// lowered: 8 for the hero (kind 0) risen over a crouch cover, whose top
// would otherwise take in the cover it rises over; else 0.
float ShadowBoxTopDropFor(std::int32_t kind);
// The level's settings: darkness 0.5, shadows off (the level's
// "shadowManager" went away, or the level is unloading).
void ShadowSettingsReset();

// Game start: makes both cameras (parallel projection, a frame each),
// the three rasters (the light camera draws into ShadowTexture) and, once,
// the empty world. What the device refuses stays null; Render then draws
// nothing.
void ShadowSystemStartup();
// Game stop: destroys all of them and clears the pointers.
void ShadowSystemShutdown();
// Level start: aims the light camera at the main world's last directional
// light (straight down without one). The shared blob texture stays with the
// shadows that hold it.
void ShadowSystemLevelStart();
// The world render's shadow step: with shadows on, saves the fog states and
// sends "rendershadow" with the camera to every shadow.
void ShadowRenderAll(RzCamera *camera);

// The shared "shadow_small" texture: each shadow takes one reference
// (loading it for the first); the last release clears the pointer, so a new
// level loads it again. Null when it cannot be loaded.
RzNamedTexture *ShadowSharedTextureAcquire();
void ShadowSharedTextureRelease();
RzNamedTexture *ShadowSharedTexture();

// The position row of the clump's frame modelling matrix (0 without frame).
void ShadowClumpPosition(RzClumpModel *clump, float out[3]);

// The form of a character's shadow seen from camera: kind 0 always 3; none
// when the camera is more than 10 below the character, the depth along the
// camera's at axis is below −10 or above 500, or (from depth 200) the head
// (top matrix, or 20 above the feet without one) is less than 10 above the
// feet; 0 from depth 300, 2 from depth 200, 3 nearer. *depth (when not null)
// receives the depth. By mode: off gives none; a falling body skips the
// head test (its head dips while it falls, and the shadow would flicker
// out); a lying body keeps its shadow only nearer than depth 200, where the
// silhouette of a flat body still shows.
int ShadowClassify(std::int32_t kind, const RzAffineMatrix *top, RzClumpModel *clump, RzCamera *camera,
                   float *depth, std::int32_t mode = SHADOW_MODE_STANDING);

// The light that casts the character's shadow: the brightest switched-on
// shadow-casting directional or point light (in range) of the clump's world
// and of its light box. Aims the light camera along it, copies its filter
// flag and blur passes, and gives its colour and the shadow's brightness
// (light scale × (score − ambient luminance) × darkness × record
// brightness, at least 0.4). False (nothing aimed) without such a light or
// without a character light record on the clump.
bool ChooseShadowLight(RzClumpModel *clump, float colour[4], float *brightness);

// Light camera aiming: along a directional light's axes (straight down for
// anything else or null); from a point light towards a target.
void AimShadowCameraDirectional(RzLightSource *light);
void AimShadowCameraAtPointLight(RzLightSource *light, const float target[3]);
// m's axes look from origin at target (position row untouched).
void ShadowLookMatrix(RzAffineMatrix *m, const float target[3], const float origin[3]);
// Light camera 30 back from eye along its at axis.
void PlaceShadowCamera(const float eye[3]);
// Far 3x, near 0.001x, view window (x, x).
void SetShadowCameraExtent(float x);

// The box [min, max] of the world that receives the shadow of a character
// at p: 5 wide about p from bottom to top (size wide for a falling or
// lying body, which reaches that far from p over the ground; the top
// lowered by ShadowBoxTopDropFor), grown along
// the light's at axis to where it reaches the ground. False when the
// character's sphere is out of the camera's view or the light does not
// point down.
bool ComputeShadowBox(RzCamera *camera, RzClumpModel *clump, std::int32_t kind, const RzAffineMatrix *top,
                      float size, float boxMin[3], float boxMax[3], std::int32_t mode = SHADOW_MODE_STANDING);

#endif

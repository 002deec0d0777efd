// "CRain": the rain weather of a level. While it rains, looking up spatters
// the lens with drops (sprites in screen space that fade away); it turns the matrices of up to two wind targets (such as a
// dust storm used as falling rain) towards a new random direction every so
// often; and it flashes lightning through a world light and the world's
// background and fog colours (and fades a flash clump with it), with a
// random thunder sound at each peak. "DustStormOn" and "DustStormOff" switch
// the rain on and off.
#ifndef RAIN_H
#define RAIN_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "bacamera.h"
#include "plcore/bamatrix.h"

struct RzCamera;
struct RzClumpModel;
struct RzLightSource;
struct RzNamedTexture;

#define RAIN_LENS_DROPS 20
#define RAIN_THUNDER_SOUNDS 3

struct RainLensDrop {
    float x;
    float y;
    float age;
    float life;
    float halfSize;
    RainLensDrop *next;
};

// The commands of the "CRain" section.
enum RainCommand : std::uint32_t {
    RAIN_DROP_TEXTURE = 0,                // name
    RAIN_DROP_SOURCE_BLEND = 1,           // int, blend index
    RAIN_DROP_DESTINATION_BLEND = 2,      // int, blend index
    RAIN_DROP_LIFE = 3,                   // float, seconds
    RAIN_DROP_LIFE_SPREAD = 4,            // float
    RAIN_DROP_SIZE = 5,                   // float, half size in pixels
    RAIN_DROP_SIZE_SPREAD = 6,            // float
    RAIN_DROP_RATE = 7,                   // float, drops per second looking straight up
    RAIN_RELINK_RENDER = 8,               // no data
    RAIN_DROP_COLOUR = 9,                 // int, 0x00RRGGBB
    RAIN_DROP_ALPHA = 10,                 // int, the most alpha of a drop
    RAIN_WIND_ON = 11,                    // int
    RAIN_WIND_TARGET_A_EVENT = 12,        // name
    RAIN_WIND_TARGET_B_EVENT = 13,        // name
    RAIN_WIND_YAW_RANGE = 14,             // float, degrees
    RAIN_WIND_PITCH_RANGE = 15,           // float, degrees
    RAIN_WIND_TURN_DURATION = 16,         // float, seconds
    RAIN_WIND_WAIT = 17,                  // float, seconds
    RAIN_WIND_WAIT_SPREAD = 18,           // float
    RAIN_THUNDER_SOUND_1 = 19,            // name
    RAIN_THUNDER_SOUND_2 = 20,            // name
    RAIN_THUNDER_SOUND_3 = 21,            // name
    RAIN_FLASH_CLUMP_EVENT = 22,          // name
    RAIN_FADE_ALPHA = 23,                 // int
    RAIN_FADE_IN = 24,                    // float, seconds
    RAIN_FADE_OUT = 25,                   // float, seconds
    RAIN_LIGHTNING_COLOUR = 26,           // int, 0xAARRGGBB
    RAIN_LIGHTNING_RISE = 27,             // float, seconds
    RAIN_LIGHTNING_FALL = 28,             // float, seconds
    RAIN_LIGHTNING_INTERVAL = 29,         // float, seconds
    RAIN_LIGHTNING_INTERVAL_SPREAD = 30,  // float
    RAIN_LIGHT_KIND = 31,                 // int: 0 ambient, 1 directional
};

// A quaternion (x, y, z, w).
struct RainQuat {
    float x, y, z, w;
};

class CRain : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    enum LightningState : std::int32_t { LIGHTNING_RISE = 0, LIGHTNING_PEAK = 1, LIGHTNING_FALL = 2, LIGHTNING_WAIT = 3 };

    // Raining; reads the world's colours; a directional light in the main
    // world; subscribes "RunTick", "DustStormOn", "DustStormOff"; linked to
    // "render" at 65000.
    explicit CRain(const CCommandPacket &packet);
    ~CRain() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // "render": the lens drops while raining.
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Spawns drops for the look vector's y (from the main camera) into a
    // raster of width × height pixels.
    void EmitLensDrops(float lookY, float rasterWidth, float rasterHeight);
    void AgeLensDrops();
    void UpdateLightning();
    void UpdateWind();
    // The end orientation of the next wind turn.
    void RandomWindMatrix(RzAffineMatrix *out) const;

    bool IsRaining() const { return raining_ != 0; }
    std::int32_t DropCount() const { return dropCount_; }
    const RainLensDrop *FirstDrop() const { return dropHead_; }
    // Alpha byte a drop is drawn with.
    std::int32_t DropAlpha(const RainLensDrop &drop) const;
    std::int32_t LightningPhase() const { return lightningState_; }
    // The light's colour now, 0 to 1.
    const float *LightColour() const { return lightColour_; }
    RzAffineMatrix *WindTarget(int which) const { return windTargets_[which]; }
    // The flash clump its query event last answered, or null.
    RzClumpModel *FlashClump() const { return flashClump_; }
    std::int32_t ThunderCount() const { return thunderCount_; }

private:
    void SpawnLensDrop(float rasterWidth, float rasterHeight);
    void RenderLensDrops(RzCamera *camera);
    void SetLightKind(std::int32_t kind);
    void SetLightColour(const float rgb[3]);
    void SendWorldColours(const float background[4], const float fog[4]);
    void WriteWindTargets(const RainQuat &q);
    // Asks for the flash clump again; a newly answered one fades to the
    // fade colour at once.
    void QueryFlashClump();
    void FadeFlashClump(const RzRGBA &to, float duration);
    void PlayThunder();

    CMessageRef render_;
    CMessageRef getBackground_;
    CMessageRef getFog_;
    CMessageRef setBackground_;
    CMessageRef setFog_;
    std::uint32_t runTickId_ = 0;
    std::uint32_t onId_ = 0;
    std::uint32_t offId_ = 0;
    RzAffineMatrix matrix_;
    std::int32_t raining_ = 1;
    // Lens drops.
    RzNamedTexture *texture_ = nullptr;
    std::int32_t sourceBlend_ = 5;
    std::int32_t destinationBlend_ = 6;
    float dropLife_ = 0, dropLifeSpread_ = 0;
    float dropSize_ = 0, dropSizeSpread_ = 0;
    float dropInterval_ = 0;
    std::uint32_t dropColour_ = 0;
    std::int32_t dropAlpha_ = 0;
    float accumulator_ = 0;
    RainLensDrop drops_[RAIN_LENS_DROPS] = {};
    RainLensDrop *dropHead_ = nullptr;
    RainLensDrop *dropTail_ = nullptr;
    std::int32_t dropCount_ = 0;
    RainLensDrop *freeDrops_ = nullptr;
    // Wind.
    std::int32_t windOn_ = 0;
    std::uint32_t windQueryIds_[2] = {0, 0};
    RzAffineMatrix *windTargets_[2] = {nullptr, nullptr};
    float yawRange_ = 0, pitchRange_ = 0;
    float turnDuration_ = 0;
    float waitBase_ = 0, waitSpread_ = 0;
    float wait_ = 0;
    float windElapsed_ = 0;
    std::int32_t windState_ = 0;
    RainQuat windStart_ = {0, 0, 0, 1};
    RainQuat windEnd_ = {0, 0, 0, 1};
    // Lightning.
    RzLightSource *light_ = nullptr;
    float lightningInterval_ = 0, lightningIntervalSpread_ = 0;
    float lightningWait_ = 0;
    float phaseTime_ = 0;
    float phaseSpeed_ = 0.5f;
    std::int32_t lightningState_ = LIGHTNING_WAIT;
    float lightningColour_[4] = {0, 0, 0, 0};
    float riseTime_ = 0, fallTime_ = 0;
    float background_[4] = {0, 0, 0, 0};
    float fog_[4] = {0, 0, 0, 0};
    float lightColour_[3] = {0, 0, 0};
    std::uint32_t flashQueryId_ = 0;
    RzClumpModel *flashClump_ = nullptr;
    RzRGBA fadeColour_ = {255, 255, 255, 0};
    float fadeIn_ = 0, fadeOut_ = 0;
    // Thunder.
    std::int32_t thunderIds_[RAIN_THUNDER_SOUNDS] = {-1, -1, -1};
    std::int32_t thunderHandles_[RAIN_THUNDER_SOUNDS] = {-1, -1, -1};
    std::int32_t thunderCount_ = 0;
};

#endif

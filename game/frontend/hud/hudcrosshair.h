// "HudCrossHair": one of five crosshair pictures at the screen centre,
// shifted by the camera's aiming tilt, widened by the held weapon's
// inaccuracy and red while the aim lies on an enemy. The hero sends what to
// draw every frame through "MSG_CROSSHAIRDATA".
#ifndef HUDCROSSHAIR_H
#define HUDCROSSHAIR_H

#include "herocrosshair.h"
#include "hud.h"

struct RzNamedTexture;

enum HudCrossHairCommand : std::uint32_t {
    // Three commands per picture from here: its texture, its size at rest and
    // its widest size (kinds 0-4 at 0, 3, 6, 9 and 12).
    HUD_CROSSHAIR_KIND_0 = 0,
    HUD_CROSSHAIR_DATA_MESSAGE = 15,  // name of the data message
    HUD_CROSSHAIR_SPREAD_SCALE = 16,  // float
    HUD_CROSSHAIR_LIMIT = 17,         // the word the drawing overwrites with the spread's limit
    HUD_CROSSHAIR_CENTRE_SIZE = 18,   // float
};

class HudCrossHair : public Hud {
public:
    static constexpr int kKinds = 5;

    explicit HudCrossHair(const CCommandPacket &packet);
    ~HudCrossHair() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnMessage(const CMessage *message) override;

    const HeroCrosshairData &Data() const { return data_; }
    float Spread() const { return spread_; }

private:
    RzNamedTexture *textures_[kKinds] = {};
    float baseSize_[kKinds] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float maximumSize_[kKinds] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    CMessageRef dataRef_;
    HeroCrosshairData data_ = {1.0472f, 0.0f, 0.0f, HERO_CROSSHAIR_NONE, HERO_CROSSHAIR_PLAIN};
    float spreadScale_ = 0.0f;
    float spread_ = 0.0f;
    float limit_ = 0.0f;
    float centreSize_ = 1.0f;
};

CCommandHandler *HudCrossHairCreate(const CCommandPacket &packet);

#endif

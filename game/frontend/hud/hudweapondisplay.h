// "HudWeaponDisplay": the weapon and ammunition panel. It slides in when the
// HUD starts, opens with a sound whenever the held weapon or grenade kind
// changes and folds away four seconds later, pulses and then blinks as the
// clip empties (red near the end), and carries a group of widgets with it
// through its update message (they shrink away while it is not shown).
#ifndef HUDWEAPONDISPLAY_H
#define HUDWEAPONDISPLAY_H

#include "hud.h"

struct RzNamedTexture;

enum HudWeaponDisplayCommand : std::uint32_t {
    HUD_WEAPON_PART_0 = 0,           // 0-3: the four part textures
    HUD_WEAPON_SLIDE_IN_X = 4,       // float; also puts the panel back before its start
    HUD_WEAPON_METER_EVENT = 5,      // name: float, the clip's loaded share
    HUD_WEAPON_TYPE_EVENT = 6,       // name: integer weapon type
    HUD_WEAPON_PICTURE_0 = 7,        // 7-17: weapon pictures 0-10
    HUD_WEAPON_GRENADE_EVENT = 18,   // name: integer grenade type
    HUD_WEAPON_GRENADE_PICTURE_0 = 19,  // 19-22: grenade pictures 0-3
};

// Where one part of the panel stands relative to the panel, its size
// factors and its alpha.
struct HudLayoutRecord {
    float x;
    float y;
    float widthFactor;
    float heightFactor;
    std::int32_t alpha;
};

// The panel's states.
enum HudWeaponState : std::int32_t {
    HUD_WEAPON_NOT_ENTERED = 0,
    HUD_WEAPON_EXPANDED = 1,
    HUD_WEAPON_FOLDED = 2,
    HUD_WEAPON_POWERING_UP = 3,
    HUD_WEAPON_FOLDING = 4,
    HUD_WEAPON_EXPANDING = 5,
    HUD_WEAPON_WAIT_AFTER_START = 6,
    HUD_WEAPON_SLIDE_IN = 7,
    HUD_WEAPON_PAUSE = 8,
    HUD_WEAPON_FIRST_PART_GROWS = 9,
    HUD_WEAPON_BEFORE_START = 10,
};

class HudWeaponDisplay : public Hud {
public:
    static constexpr int kWeaponTypes = 13;   // 0-12
    static constexpr int kGrenadeTypes = 5;   // 0-4
    static constexpr int kPictureSlots = 16;  // 12 weapon slots, then 4 grenade pictures

    explicit HudWeaponDisplay(const CCommandPacket &packet);
    ~HudWeaponDisplay() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::int32_t State() const { return state_; }
    float StateTimer() const { return timer_; }
    std::int32_t WeaponType() const { return weaponType_; }
    std::int32_t GrenadeType() const { return grenadeType_; }
    float Meter() const { return meter_; }
    // E1-E5 by index 0-4.
    const HudLayoutRecord &Element(int index) const { return elements_[index]; }
    const HudPosition &Animated() const { return animated_; }

private:
    void Tick();
    void TypeChanged();
    // Advances the state timer; true when the state moved on.
    bool Step();
    void Interpolate(bool toFolded);
    void DrawClipped(RzCamera *camera, RzNamedTexture *picture, const HudLayoutRecord &element,
                     std::uint8_t alpha);

    std::uint32_t typeEventId_ = 0;
    std::uint32_t grenadeEventId_ = 0;
    std::uint32_t meterEventId_ = 0;
    std::uint32_t startEventId_ = 0;
    std::int32_t weaponType_ = 0;
    std::int32_t grenadeType_ = 0;
    RzNamedTexture *parts_[4] = {};
    RzNamedTexture *pictures_[kPictureSlots] = {};
    HudLayoutRecord elements_[5] = {};
    std::int32_t state_ = HUD_WEAPON_BEFORE_START;
    float timer_ = 0.0f;
    float progress_ = 0.0f;
    float acceleration_ = 0.0f;
    float slideInX_ = 900.0f;
    HudPosition animated_ = {0.0f, 0.0f, 0.0f, 1.0f};
    float springVelocity_ = 0.0f;
    float meter_ = 1.0f;
    float blinkPhase_ = 0.0f;
    std::uint8_t blink_ = 0;
};

CCommandHandler *HudWeaponDisplayCreate(const CCommandPacket &packet);

#endif

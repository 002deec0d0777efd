// "HudBar": a gauge, in the game the hero's health, that enters from the
// left when the HUD starts, fills smoothly toward its value and can be cut into segments
// coloured by how full it is; a second value continues it in a dim colour.
// "HudArrow": four arrows at the screen's edges, flashed by the side the
// hero is hit from. "HudSlideBar": holds two textures and draws nothing.
#ifndef HUDBAR_H
#define HUDBAR_H

#include "hud.h"

struct RzNamedTexture;

enum HudBarCommand : std::uint32_t {
    HUD_BAR_TEXTURE = 0,
    HUD_BAR_VALUE = 1,          // float
    HUD_BAR_SECOND_VALUE = 2,   // float
    HUD_BAR_VALUE_EVENT = 3,    // name: two floats {value, second value}
    HUD_BAR_SEGMENTS = 4,       // segment count; also lets the bar slide
    HUD_BAR_START = 5,          // non-zero: hidden until "iMsgStartHud"
    HUD_BAR_VERTICAL = 6,
    HUD_BAR_INSTANT = 7,        // the shown values follow at once
    HUD_BAR_KNOCK = 8,          // a loss jolts the bar
    HUD_BAR_COLOUR_MODE = 9,    // segments coloured by the value
    HUD_BAR_GRADIENT = 10,      // ... blended rather than stepped
    HUD_BAR_COLOUR_1 = 11,      // 0xRRGGBB, low
    HUD_BAR_COLOUR_2 = 12,      // middle
    HUD_BAR_COLOUR_3 = 13,      // high
};

class HudBar : public Hud {
public:
    // More segments than this are taken as this many.
    static constexpr std::int32_t kMaxSegments = 64;

    explicit HudBar(const CCommandPacket &packet);
    ~HudBar() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::int32_t State() const { return state_; }
    float Value() const { return value_; }
    float SecondValue() const { return secondValue_; }
    float ShownValue() const { return shown_; }
    float SlideX() const { return slideX_; }

private:
    void Tick();
    // Draws `amount` of the bar from the pen, continuing a segment the
    // previous pass left part-drawn.
    void DrawPass(RzCamera *camera, float amount, float *pen, float *segmentDone, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b);

    RzNamedTexture *texture_ = nullptr;
    float value_ = 1.0f;
    float shown_ = 1.0f;
    float secondValue_ = 0.0f;
    float shownSecond_ = 0.0f;
    std::uint32_t valueEventId_ = 0;
    std::uint32_t startEventId_ = 0;
    std::int32_t segments_ = 0;
    float slideX_ = -400.0f;
    float slideVelocity_ = 0.0f;
    std::int32_t start_ = 0;
    std::int32_t vertical_ = 0;
    std::int32_t instant_ = 0;
    std::int32_t knock_ = 0;
    std::int32_t colourMode_ = 0;
    std::int32_t gradient_ = 0;
    std::uint8_t colours_[3][3] = {{45, 222, 44}, {222, 222, 27}, {222, 44, 27}};
    std::int32_t state_ = 0;
    float timer_ = 0.0f;
};

class HudArrow : public Hud {
public:
    enum Side { LEFT, RIGHT, BOTTOM, TOP };

    explicit HudArrow(const CCommandPacket &packet);
    ~HudArrow() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    float Timer(Side side) const { return timers_[side]; }

private:
    std::uint32_t startEventId_ = 0;
    RzNamedTexture *texture_ = nullptr;
    float timers_[4] = {};
};

class HudSlideBar : public Hud {
public:
    explicit HudSlideBar(const CCommandPacket &packet);
    ~HudSlideBar() override;
    void ApplyCommands(const CCommandPacket &packet) override;

private:
    RzNamedTexture *textures_[2] = {};
};

CCommandHandler *HudBarCreate(const CCommandPacket &packet);
CCommandHandler *HudArrowCreate(const CCommandPacket &packet);
CCommandHandler *HudSlideBarCreate(const CCommandPacket &packet);

#endif

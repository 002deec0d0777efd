// "HudCounter": a number printed through a level-data format, its digits
// drawn from a 4 × 4 digit texture (0-3 in the first row, 4-7, 8-9), other
// characters leaving a gap; stepped, reset and set by game events.
#ifndef HUDCOUNTER_H
#define HUDCOUNTER_H

#include "hud.h"

struct RzNamedTexture;

enum HudCounterCommand : std::uint32_t {
    HUD_COUNTER_DIGITS = 0,       // texture name
    HUD_COUNTER_FORMAT = 1,       // printf format with at most one integer conversion; '#': none
    HUD_COUNTER_RESET_VALUE = 2,
    HUD_COUNTER_MINIMUM = 3,
    HUD_COUNTER_MAXIMUM = 4,
    HUD_COUNTER_INCREMENT_EVENT = 5,
    HUD_COUNTER_DECREMENT_EVENT = 6,
    HUD_COUNTER_RESET_EVENT = 7,
    HUD_COUNTER_SET_EVENT = 8,    // data: the 32-bit value
};

// Whether a format prints one int safely: plain text, "%%", and at most one
// conversion d, i, u, x, X, o or c with flags, width and precision digits.
bool HudCounterFormatValid(const char *format);

class HudCounter : public Hud {
public:
    explicit HudCounter(const CCommandPacket &packet);
    ~HudCounter() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::int32_t Value() const { return value_; }
    // The value as the format prints it (what Render draws).
    const char *Text();

private:
    std::uint32_t incrementId_ = 0;
    std::uint32_t decrementId_ = 0;
    std::uint32_t resetId_ = 0;
    std::uint32_t setId_ = 0;
    char text_[40] = {};
    RzNamedTexture *digits_ = nullptr;
    std::int32_t value_ = 0;
    std::int32_t resetValue_ = 0;
    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 99;
    char format_[50] = {};
};

CCommandHandler *HudCounterCreate(const CCommandPacket &packet);

#endif

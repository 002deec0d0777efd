// The HUD round the wind lever of the course: while the wind blows, a
// countdown of its time ("HudTimer") and a pale strip down the left edge
// ("HudTiledThing"); a chain of events calms them after the wind's time and
// arms the lever again, and a "Reminder" puts the pulled lever back into the
// world every few seconds. Beside them the position readout ("HudGPS",
// drawn while the options ask for it) and a "HudSlideBar" (which holds two
// textures and draws nothing).
#ifndef SAMPLEWINDHUD_H
#define SAMPLEWINDHUD_H

#include <cstdint>

namespace sample {

class LevelWriter;

// The entities, by their offset from the first id.
enum SampleWindHudEntity : std::int32_t {
    SAMPLE_WIND_TIMER = 0,
    SAMPLE_WIND_STRIP = 1,
    SAMPLE_WIND_CALM = 2,
    SAMPLE_WIND_REMINDER = 3,
    SAMPLE_WIND_GPS = 4,
    SAMPLE_WIND_SLIDE_BAR = 5,
};

// The events of the lever's round: the wind calms (the HUD goes), the lever
// is armed again, and the lever comes back into the world.
extern const char *const kWindCalmEvent;
extern const char *const kWindLeverArmEvent;
extern const char *const kWindLeverBackEvent;
// How often the lever is put back (the Reminder's interval counts minutes).
constexpr float kWindLeverBackMinutes = 0.1f;

// The entities (ids firstId ...); the textures are the game HUD's.
void AddWindHud(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif

// "CFXColorLight": a coloured engine light placed by level data.
#ifndef FXCOLORLIGHT_H
#define FXCOLORLIGHT_H

#include <cstdint>

#include "fxbaselight.h"

// The commands of the "CFXColorLight" section; 1 to 8 fill the light's
// light-box data.
enum ColorLightCommand : std::uint32_t {
    COLOR_LIGHT_COLOUR = 0,           // int, 0xAARRGGBB
    COLOR_LIGHT_CASTS_SHADOW = 1,     // int
    COLOR_LIGHT_SPARE_SETTING = 2,    // int
    COLOR_LIGHT_SPARE_FACTOR = 3,     // float
    COLOR_LIGHT_SPARE_FLAG = 4,       // int
    COLOR_LIGHT_TENFOLD_SETTING = 5,  // float
    COLOR_LIGHT_BLUR_PASSES = 6,      // int
    COLOR_LIGHT_FILTER = 7,           // int
    COLOR_LIGHT_SHADE = 8,            // int, 0x00RRGGBB
};

class CFXColorLight : public CFXBaseLight {
public:
    explicit CFXColorLight(const CCommandPacket &packet) : CFXBaseLight(packet) {}
    // The base's commands, then the "CFXColorLight" section, then
    // EnsureInWorld. The shade colour is kept as 255 − R, G, B.
    void ApplyCommands(const CCommandPacket &packet) override;
};

#endif

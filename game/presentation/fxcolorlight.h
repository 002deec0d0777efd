// "CFXColorLight": a coloured engine light placed by level data.
#ifndef FXCOLORLIGHT_H
#define FXCOLORLIGHT_H

#include "fxbaselight.h"

class CFXColorLight : public CFXBaseLight {
public:
    explicit CFXColorLight(const CCommandPacket &packet) : CFXBaseLight(packet) {}
    // The base's commands, then "CFXColorLight" command 0 (colour 0xAARRGGBB),
    // then EnsureInWorld. Commands 1 to 8 fill the light-box data of the
    // light (casts-shadow flag, words 3 to 6, blur passes, filter flag, and
    // 0x00RRGGBB as the inverted shade bytes).
    void ApplyCommands(const CCommandPacket &packet) override;
};

#endif

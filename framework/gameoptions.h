// The in-game options block: what the player set in the options menus (its
// file is read and written by the front end), read by the virtual pad, the
// hero, the weapons, the world render and the HUD.
#ifndef GAMEOPTIONS_H
#define GAMEOPTIONS_H

#include <cstdint>

struct GameOptionsBlock {
    float stickSensitivity;          // pad and mouse aim sensitivity (0.4 by default)
    std::uint16_t buttonCodes[13];   // codes 8 and 9: the masks of a wheel turn away from and towards the player
    std::int32_t unlimitedAmmunition;  // non-zero: the hero's weapons keep their rounds (0 by default)
    std::int32_t endPointReport;       // non-zero: every bullet that ends reports where (0 by default)
};

extern GameOptionsBlock GameOptions;

#endif

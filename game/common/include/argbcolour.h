// A colour as level data and game events carry it, one word 0xAARRGGBB,
// into the bytes red, green, blue, alpha that the game's drawers keep.
#ifndef ARGBCOLOUR_H
#define ARGBCOLOUR_H

#include <cstdint>

inline void ArgbToRgba(std::uint32_t argb, std::uint8_t rgba[4]) {
    rgba[0] = static_cast<std::uint8_t>(argb >> 16);
    rgba[1] = static_cast<std::uint8_t>(argb >> 8);
    rgba[2] = static_cast<std::uint8_t>(argb);
    rgba[3] = static_cast<std::uint8_t>(argb >> 24);
}

#endif

// The blend-mode index of level data (render-state commands of the world
// renderers) as an engine blend factor.
#ifndef FWBLENDMODE_H
#define FWBLENDMODE_H

#include <cstdint>

#include "barendst.h"

// Indices 1 to 10 name the factors from RZ_BLEND_ONE upwards; any other index
// is RZ_BLEND_ZERO.
inline std::int32_t BlendModeFromIndex(std::int32_t index) {
    return index >= 1 && index <= 10 ? index + 1 : RZ_BLEND_ZERO;
}

#endif

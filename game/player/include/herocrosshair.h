// The crosshair the hero asks the HUD to draw each frame: which picture (by
// the held weapon), where (the camera's tilt angles) and whether it turns red
// because the aim ray lies on an enemy's body. It goes out as the framework
// message "MSG_CROSSHAIRDATA".
#ifndef HEROCROSSHAIR_H
#define HEROCROSSHAIR_H

#include <cstdint>

class hero;

enum : std::int32_t {
    HERO_CROSSHAIR_NONE = -1,       // kind: nothing drawn
    HERO_CROSSHAIR_PLAIN = 0,       // highlight: the usual colour
    HERO_CROSSHAIR_ON_TARGET = 2,   // highlight: on an enemy's body
};

// The data of "MSG_CROSSHAIRDATA".
struct HeroCrosshairData {
    float viewAngle;           // the camera's view angle; the HUD keeps it unused
    float offsetAngle;         // the camera's second tilt angle (radians)
    float directionAngle;      // the camera's first tilt angle (radians)
    std::int32_t kind;         // the weapon's crosshair picture, or HERO_CROSSHAIR_NONE
    std::int32_t highlight;    // HERO_CROSSHAIR_ON_TARGET or HERO_CROSSHAIR_PLAIN
};

// Fills h.crosshairData for this frame and broadcasts it. With the
// crosshair switched off or the scoped view shown, kind none and both angles
// 0, the highlight left as it was. Otherwise the kind is none while the
// weapon's barrel is blocked (or there is no weapon), else the weapon's
// crosshair; the highlight shows an enemy's body on the last aim ray, never
// in hard difficulty.
void HeroSendCrosshairData(hero &h, float viewAngle);

#endif

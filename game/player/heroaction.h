// What the use and scope buttons mean this frame (mount a nearby gun, start
// a bomb or button action, get off the gun, the scope), and the frame of a
// hero manning a mounted gun.
#ifndef HEROACTION_H
#define HEROACTION_H

#include <cstdint>

class hero;
class CStationaryWeapon;

// The chooser's answers.
enum HeroActionCode : std::int32_t {
    HERO_ACTION_CODE_NONE = 0,
    HERO_ACTION_CODE_MOUNTED = 2,
    HERO_ACTION_CODE_DISMOUNT = 3,
    HERO_ACTION_CODE_SCOPE = 4,
};

// A free mounted gun within this reach of the hero can be manned.
const float kHeroMountReach = 10.0f;

// The meaning of this frame's use and scope presses; mounting a gun or
// starting a bomb or button action happens here.
std::int32_t HeroChooseAction(hero &h);
// The gun becomes the hero's weapon (the hand weapon holstered), turned to
// the hero's heading.
void HeroGrabStationaryWeapon(hero &h, CStationaryWeapon *gun);
// Lets go of a manned gun, the one way off it (use again, a dive, a radio
// call, death): the gun is freed and the selected slot's weapon is back in
// the hand and shown. Nothing while the hero holds no mounted gun.
void HeroReleaseStationaryWeapon(hero &h);

#endif

// The hero's sniper scope: entering on the scope button, the zoom steps,
// leaving, the suspension while an empty clip waits for its reload, and the
// near plane that the world renderer lends the scoped view.
#ifndef HEROSCOPE_H
#define HEROSCOPE_H

#include <cstdint>

class hero;

// The action chooser's answer for a press of the scope button.
const std::int32_t kHeroActionScope = 4;

// The weapon's zoom settings, each at least 1 (a zero from level data
// would divide the view angle by nothing).
float HeroScopeInitialZoom(const hero &h);
float HeroScopeMaximumZoom(const hero &h);
float HeroScopeZoomStep(const hero &h);

// On a scope-button action in a row that allows the scope: enters it, or
// zooms one step further, or (at the maximum) leaves it. Every frame while
// it is on, the zoom moves toward its target by 0.15.
void HeroToggleScope(hero &h, std::int32_t action);
// Leaves the scope: models shown, "iMsgSniperScopeOff", the renderer's
// near plane given back, zoom 1.
void HeroLeaveSniperScope(hero &h);
// The scope's upkeep: 1 while the scoped view is shown. A row without the
// scope leaves it; an empty clip with ammunition left suspends the view
// (models shown) until the clip holds rounds again.
int HeroUpdateScope(hero &h);

// The scoped first-person camera, each frame the scoped view is shown: the
// view turned from its base frame by the camera's pitch and yaw since the
// scope came on, the eye just behind and above the gun bone the row names
// (the head without one), the view angle narrowed by the zoom (never
// widened: a zoom below 1 counts as 1), the weapon held just under the eye,
// and the aim ray along the view (the enemies hear it; the crosshair does
// not highlight).
void HeroUpdateScopeCamera(hero &h);

#endif

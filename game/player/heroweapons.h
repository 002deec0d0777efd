// The hero's use of its weapons: aim steadiness, the trigger and the shot
// (spread, recoil, the HUD's ammunition), the reload that the update times,
// and the grenade throw from its start to the release.
#ifndef HEROWEAPONS_H
#define HEROWEAPONS_H

#include <cstdint>

#include "vector3.h"

class hero;

// The grenade throw's states (the hero's weapons.throwState).
enum HeroThrowState : std::int32_t {
    HERO_THROW_NONE = 0,
    HERO_THROW_RECOVERING = 1,
    HERO_THROW_THROWING = 2,
    HERO_THROW_WAITING = 6,
    HERO_THROW_RELEASED = 10,
};

// The reload the update starts on an empty clip lasts this long; the
// ammunition moves when less than the second value is left.
const float kHeroReloadTime = 0.8f;
const float kHeroReloadMoment = 0.16f;

// What `steps` frame steps in an animation row do to the aim steadiness:
// a poke's start steadies the aim at once (the weapon's accuracy is left),
// a poke loop recovers fast with full accuracy, a blind-fire loop holds the
// row's floor, every other row recovers slowly; those three give the weapon
// its minimum accuracy. accuracy < 0: left as it is.
struct HeroSteadiness {
    float steadiness;
    float accuracy;
};
HeroSteadiness HeroSteadinessAfter(int row, float rowFloor, float steadiness, float steps, float minAccuracy);
// The hero's current row applied to its steadiness and its weapon.
void HeroUpdateSteadiness(hero &h);

// The direction turned off at random within the weapon's inaccuracy.
Vector3 HeroSpreadShotDirection(const Vector3 &direction, float accuracy);

// The fire button to the weapon: held on a row that fires automatically
// counts as a new press every frame; a real new press forces the trigger
// (an empty weapon then clicks).
void HeroPullTrigger(hero &h);
// One shot from the weapon's muzzle (pulled back out of walls), spread by
// its accuracy; the HUD's rounds, and for a shot that left the weapon the
// steadiness loss, rumble, recoil and shake.
void HeroFireWeapon(hero &h);
// The recoil's kick and return, into the look's nudges.
void HeroStartRecoil(hero &h);
void HeroUpdateRecoil(hero &h);

// The update's inventory steps, in this order, each only in an animation
// row that allows weapon actions and never for a manned gun:
// The reload button marks the weapon spent when a reload is possible (not
// during a weapon switch, a reload or a mounted gun's animation), so its
// next update reads an empty clip and the timed reload starts.
void HeroReloadButtonStep(hero &h);
// The weapon buttons ask for another usable slot; the switch then waits
// 0.01 s (or less, when the stance cuts it short), draws the slot's weapon
// and plays its reload sound.
void HeroWeaponSwitchStep(hero &h);
// An empty clip starts the 0.8 s timer, and at its moment the clip fills
// from the reserve and the HUD hears of it (a weapon with nothing left is
// dropped); an empty clip that cannot be refilled asks for the first
// usable weapon instead.
void HeroReloadStep(hero &h);
// Reload button, grenade kind, weapon switch and reload, in that order.
void HeroInventorySteps(hero &h);

// The throw's velocity toward direction: a hard press (0.8 or more) at 250
// lifted 10°, a light one at 150 lifted 15°; `scale` below 1 adds a
// sideways error turned by `errorAngle` about the direction.
Vector3 HeroGrenadeThrowVelocity(const Vector3 &direction, float power, float scale, float errorAngle);
// Starts a throw on a new press of the grenade button: 1 when it started.
// Refused while a throw or a gun-butt blow runs, with the dive press armed,
// or without a grenade of the selected kind.
int HeroTryStartGrenadeThrow(hero &h);
// The throw per frame: charging by the button's pressure, waiting for the
// throwing animation, the release at its moment, the recovery.
void HeroThrowGrenade(hero &h);
// The throw's charge while it counts (0 when no throw runs).
int HeroIsThrowingGrenade(const hero &h);
// The release of a throw of the hero's kind from point with velocity: the
// grenade, its sound, one fewer of the kind, "setGrenadeCount". False (no
// grenade) when none of the kind is left.
bool HeroReleaseGrenade(hero &h, const Vector3 &point, const Vector3 &velocity);

// The aim point target swayed about origin: a slow random wander whose
// size grows with the unsteadiness (up to 90° × (1 − aimSteadiness));
// a steady aim gives target itself.
Vector3 HeroSwayAimPoint(hero &h, const Vector3 &target, const Vector3 &origin);

// The gun-butt blow's states (the hero's bashState).
enum HeroBashState : std::int32_t {
    HERO_BASH_NONE = 0,
    HERO_BASH_WAITING = 1,  // for the blow's animation
    HERO_BASH_SWINGING = 2,
    HERO_BASH_ENDING = 3,
};

// The data of "HeroBashing": the weapon's handhold point now and at the
// swing's frame before, the blow's reach (the handhold's distance to the
// muzzle) and the word a receiver sets when the blow struck it.
struct HeroBashRecord {
    Vector3 handhold;
    Vector3 previous;
    float reach;
    std::int32_t struck;
};

// Starts a blow on a new press of its button without the dive button: 1
// when it started. Refused while a blow or a throw runs or with the dive
// press armed.
int HeroTryStartBash(hero &h);
// 1 while a blow waits for its animation or swings.
int HeroIsBashing(const hero &h);
// The blow per frame: it waits for its animation (a turn calls it off), and
// while the animation is between 0.2 and 0.4 of its length the swing sends
// "HeroBashing" at the handhold point; a blow that struck shakes the camera
// (shake block B) and rumbles the pad as the level set them.
void HeroBash(hero &h);

// The update's weapon steps before the state handler (the scope toggle,
// the scope, weapon upkeep, the inventory steps, trigger, steadiness,
// recoil) and after it (the shot, the throw, the gun-butt blow).
void HeroWeaponsBeforeState(hero &h);
void HeroWeaponsAfterState(hero &h);

#endif

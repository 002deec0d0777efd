// The demo level's surface sounds: the hero's footsteps on dirt and on
// stone, bullet impacts on stone, dirt and metal, the knock of a thrown
// grenade and of a dropped weapon, breaking glass and the sticky grenade's
// stick. Each is a short burst of filtered noise, a click or a rattle of
// them, some with a ringing tone, made with integers only (the same bytes on
// every platform): positional 48 kHz 16-bit mono waves of the desert's sound
// bank. The level's surface list, its glass and the weapons name them.
#ifndef SAMPLESURFACESOUNDS_H
#define SAMPLESURFACESOUNDS_H

#include <string>
#include <vector>

#include "fxsoundbank.h"

namespace sample {

// Footsteps: entry 0 of a surface's step list is the left foot's, entry 1
// the right foot's.
extern const char *const kDirtStepSounds[2];
extern const char *const kStoneStepSounds[2];
// A bullet striking stone, dirt and metal.
extern const char *const kStoneImpactSound;
extern const char *const kDirtImpactSound;
extern const char *const kMetalImpactSound;
// A thrown grenade and a dropped weapon knocking against the ground.
extern const char *const kGrenadeKnockSound;
extern const char *const kWeaponKnockSound;
// Breaking glass: two, one picked at random as a pane breaks.
extern const char *const kGlassBreakSounds[2];
// The sticky grenade sticking.
extern const char *const kStickSound;

// A pair of the names above as the one text a list field takes ("A, B").
std::string SoundNameList(const char *const (&names)[2]);

// The waves of all of them, for the desert's bank.
std::vector<rzfix::BankWave> SurfaceSoundWaves();
// The 48 kHz samples of the surface sound of that name (what its wave
// holds); empty for any other name.
std::vector<RzInt16> SurfaceSoundSamples(const std::string &name);

}  // namespace sample

#endif

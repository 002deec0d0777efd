// The light boxes' module state: the level lights they may switch (collected
// at level start with their colours), the lights kept out of them, the
// shadow-level brightnesses, and the per-object lighting: a clump attached
// to the boxes gets it as each of its atomics is drawn.
#ifndef LIGHTBOX_H
#define LIGHTBOX_H

#include <cstdint>

#include "renderextensions.h"

struct RzBspWorld;

// The capacity of the collected, excluded and lit lists; what does not fit
// is ignored.
#define LIGHT_BOX_MAX_LIGHTS 50

// Zeroes the module state; every shadow level's brightness is 1.0.
void LightBoxReset();
// Collects the world's lights (every light that is on, and every box
// light), switches the box lights off and finds the first box. Null world:
// nothing is collected.
void LightBoxLevelStart(RzBspWorld *world);
// Gives every light lit for the last object its saved colour back and
// switches off what a box switched on. Once per frame after the render.
void LightBoxRestoreLights();
// The module-wide exclusive flag: set by the first exclusive box that took
// the object being lit, it ends that object's walk.
void LightBoxResetExclusiveFlag();
std::int32_t LightBoxExclusiveFlag();
void LightBoxSetExclusiveFlag();

// Appends the light to the exclusions unless present (or full); returns its
// index (LIGHT_BOX_MAX_LIGHTS when full).
int LightBoxExcludeLight(RzLightSource *light);
// Takes a light off the exclusions: where it was, or the count when it was
// not there.
int LightBoxIncludeLight(RzLightSource *light);
// No exclusions (level unload).
void LightBoxClearExclusions();
// A light being deleted leaves every list (collected, lit, excluded), so
// that nothing touches it afterwards. Called by the light's data
// destructor.
void LightBoxForgetLight(const RzLightSource *light);

// Sets LightBoxAtomicRender on every atomic of the clump and stores the
// record in the clump's data. Null clump: nothing. Returns clump.
RzClumpModel *LightBoxAttachClump(RzClumpModel *clump, CharacterLightRecord *record);
// Sets LightBoxAtomicRender as the atomic's render callback.
RzDrawableAtomic *AtomicSetLightBoxRender(RzDrawableAtomic *atomic);
// The render callback of attached atomics: lights the boxes around the
// clump for it (once per clump in a row), then renders with the record's
// callback or the engine's default.
RzDrawableAtomic *LightBoxAtomicRender(RzDrawableAtomic *atomic);

// record := {brightness of shadow level 0..4 (others: 1.0), callback}.
CharacterLightRecord *MakeCharacterLightRecord(CharacterLightRecord *record, int level,
                                               CharacterLightRenderFunc callback);
// Stores the brightness of shadow level 1..4; other levels are ignored.
void SetShadowLevelBrightness(int level, float value);
float ShadowLevelBrightness(int level);

// Read-only views for tests and diagnostics.
int LightBoxCollectedCount();
RzLightSource *LightBoxCollectedLight(int index);
int LightBoxExclusionCount();
int LightBoxLitCount();

#endif

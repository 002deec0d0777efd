// Stand-in for world presentation until it exists: the immediate-mode
// batcher, shadows, UV-animated materials and light
// boxes start, reset and stop as nothing (the material lists are in
// materiallink.h).
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

struct RzBspWorld;
struct RzLightSource;

void Im3dStartup();
void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();
void LightBoxClearExclusions();
void LightBoxLevelStart(RzBspWorld *world);
void LightBoxRestoreLights();
// Takes a light off the light boxes' exclusions: where it was, or the count
// when it was not there.
int LightBoxIncludeLight(RzLightSource *light);

#endif

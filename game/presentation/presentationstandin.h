// Stand-in for world presentation until it exists: the immediate-mode
// batcher, particles, shadows, UV-animated materials, visibility boxes and
// light boxes start, reset and stop as nothing (the material lists are in
// materiallink.h).
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

#include <cstdint>

struct RzAffineMatrix;
struct RzBspSector;
struct RzBspWorld;
struct RzCamera;
struct RzClumpModel;
struct RzLightSource;
struct RzV3d;

void Im3dStartup();
void ParticleSystemStartup();
void ParticleSystemShutdown();
void ParticleGroupsFreeAll();
void ParticleSystemLevelReset();
void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();
void VisBoxRegistryClear();
void VisBoxLevelStart();
void LightBoxClearExclusions();
void LightBoxLevelStart(RzBspWorld *world);
void LightBoxRestoreLights();
// Takes a light off the light boxes' exclusions: where it was, or the count
// when it was not there.
int LightBoxIncludeLight(RzLightSource *light);


// The passes of the world render still to come: the batcher's queue and
// reset, character shadows, particles, lens flares, scrolling materials,
// ".blend" marks, shadow brightness levels and the viewer of the visibility
// boxes. Each does nothing yet.
void Im3dRenderAll(RzCamera *camera, const RzAffineMatrix *view, const RzAffineMatrix *cameraMatrix);
void Im3dReset();
void Im3dClearRibbons();
void ShadowRenderAll(RzCamera *camera);
void ParticleRenderNormal(RzCamera *camera);
void ParticleRenderAdditive(RzCamera *camera);
void LensFlareRenderAll(RzCamera *camera);
void LensFlareListClear();
RzBspWorld *UvMaterialCollectWorld(RzBspWorld *world);
RzBspWorld *UvMaterialReleaseWorld(RzBspWorld *world);
RzClumpModel *ClumpMarkBlend(RzClumpModel *clump);
void SetShadowLevelBrightness(int level, float value);
void VisBoxUpdateViewer(const RzV3d *point);
// The sector's enabled word (every sector is enabled yet).
std::int32_t SectorIsEnabled(RzBspSector *sector);

#endif

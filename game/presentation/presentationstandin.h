// Stand-in for world presentation until it exists: particles, shadows,
// lens flares and visibility boxes start, reset, stop and draw as nothing.
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

struct RzCamera;
struct RzV3d;

void ParticleSystemStartup();
void ParticleSystemShutdown();
void ParticleGroupsFreeAll();
void ParticleSystemLevelReset();
void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();
void VisBoxRegistryClear();
void VisBoxLevelStart();

// The passes of the world render still to come: character shadows,
// particles, lens flares and the viewer of the visibility boxes. Each does
// nothing yet.
void ShadowRenderAll(RzCamera *camera);
void ParticleRenderNormal(RzCamera *camera);
void ParticleRenderAdditive(RzCamera *camera);
void LensFlareRenderAll(RzCamera *camera);
void LensFlareListClear();
void VisBoxUpdateViewer(const RzV3d *point);

#endif

#include "presentationstandin.h"

void Im3dStartup() {}
void ParticleSystemStartup() {}
void ParticleSystemShutdown() {}
void ParticleGroupsFreeAll() {}
void ParticleSystemLevelReset() {}
void ShadowSystemStartup() {}
void ShadowSystemShutdown() {}
void ShadowSystemLevelStart() {}
void VisBoxRegistryClear() {}
void VisBoxLevelStart() {}
void LightBoxClearExclusions() {}
void LightBoxLevelStart(RzBspWorld *) {}
void LightBoxRestoreLights() {}
int LightBoxIncludeLight(RzLightSource *) { return 0; }
void Im3dRenderAll(RzCamera *, const RzAffineMatrix *, const RzAffineMatrix *) {}
void Im3dReset() {}
void Im3dClearRibbons() {}
void ShadowRenderAll(RzCamera *) {}
void ParticleRenderNormal(RzCamera *) {}
void ParticleRenderAdditive(RzCamera *) {}
void LensFlareRenderAll(RzCamera *) {}
void LensFlareListClear() {}
RzBspWorld *UvMaterialCollectWorld(RzBspWorld *world) { return world; }
RzBspWorld *UvMaterialReleaseWorld(RzBspWorld *world) { return world; }
RzClumpModel *ClumpMarkBlend(RzClumpModel *clump) { return clump; }
void SetShadowLevelBrightness(int, float) {}
void VisBoxUpdateViewer(const RzV3d *) {}
std::int32_t SectorIsEnabled(RzBspSector *) { return 1; }

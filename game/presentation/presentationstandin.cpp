#include "presentationstandin.h"

void ParticleSystemStartup() {}
void ParticleSystemShutdown() {}
void ParticleGroupsFreeAll() {}
void ParticleSystemLevelReset() {}
void VisBoxRegistryClear() {}
void VisBoxLevelStart() {}
void ParticleRenderNormal(RzCamera *) {}
void ParticleRenderAdditive(RzCamera *) {}
void LensFlareRenderAll(RzCamera *) {}
void LensFlareListClear() {}
void VisBoxUpdateViewer(const RzV3d *) {}

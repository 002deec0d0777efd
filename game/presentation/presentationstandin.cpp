#include "presentationstandin.h"

void ParticleSystemStartup() {}
void ParticleSystemShutdown() {}
void ParticleGroupsFreeAll() {}
void ParticleSystemLevelReset() {}
void ShadowSystemStartup() {}
void ShadowSystemShutdown() {}
void ShadowSystemLevelStart() {}
void VisBoxRegistryClear() {}
void VisBoxLevelStart() {}

// Stand-in for world presentation until it exists: particles, shadows and
// visibility boxes start, reset and stop as nothing.
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

void ParticleSystemStartup();
void ParticleSystemShutdown();
void ParticleGroupsFreeAll();
void ParticleSystemLevelReset();
void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();
void VisBoxRegistryClear();
void VisBoxLevelStart();

#endif

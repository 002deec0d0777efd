// Stand-in for world presentation until it exists: shadows start, reset
// and stop as nothing.
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

struct RzCamera;

void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();
// The character-shadow pass of the world render: nothing yet.
void ShadowRenderAll(RzCamera *camera);

#endif

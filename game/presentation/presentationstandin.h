// Stand-in for world presentation until it exists: shadows start, reset
// and stop as nothing.
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();

#endif

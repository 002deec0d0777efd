#include "presentationstandin.h"

void Im3dStartup() {}
void ShadowSystemStartup() {}
void ShadowSystemShutdown() {}
void ShadowSystemLevelStart() {}
void LightBoxClearExclusions() {}
void LightBoxLevelStart(RzBspWorld *) {}
void LightBoxRestoreLights() {}
int LightBoxIncludeLight(RzLightSource *) { return 0; }

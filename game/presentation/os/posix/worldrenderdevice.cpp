/*
 * Both functions do nothing here, so callers need no platform check.
 */
#include "worldrenderdevice.h"

void WorldRenderDisableTextureStages() {}
void WorldRenderResetTextureFactor() {}

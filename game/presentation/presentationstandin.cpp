/*
 * Gives the shadow calls empty bodies, so their callers link and run.
 */
#include "presentationstandin.h"

void ShadowSystemStartup() {}
void ShadowSystemShutdown() {}
void ShadowSystemLevelStart() {}
void ShadowRenderAll(RzCamera *) {}

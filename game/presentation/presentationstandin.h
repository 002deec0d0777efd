// Stand-in for world presentation until it exists: shadows start, reset,
// stop and draw as nothing. The other passes the world render calls are
// declared by their own modules, included here for its callers.
#ifndef PRESENTATIONSTANDIN_H
#define PRESENTATIONSTANDIN_H

#include "im3d.h"
#include "lensflare.h"
#include "lightbox.h"
#include "particlesystem.h"
#include "renderextensions.h"
#include "uvmaterials.h"
#include "visbox.h"

struct RzCamera;

void ShadowSystemStartup();
void ShadowSystemShutdown();
void ShadowSystemLevelStart();
// The character-shadow pass of the world render: nothing yet.
void ShadowRenderAll(RzCamera *camera);

#endif

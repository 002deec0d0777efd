// Lightmaps on Direct3D 9: the lightmap atomic and world-sector pipelines,
// each one world-pipeline node ("nodeD3D9AtomicAllInOne.csl",
// "nodeD3D9WorldSectorAllInOne.csl") whose render callback draws the base
// textures with the lightmap on the vertices' second texture-coordinate set,
// choosing the texture-stage set-up from the render style, lighting and the
// device's texture stages (rzplightmap.h holds the choice). Windows only.
#ifndef RZPLIGHTMAPD3D9_H
#define RZPLIGHTMAPD3D9_H

#include "rzplightmap.h"
#include "rztypes.h"

struct RzArenaEntry;
struct RzRenderPipeline;

// Sub-identifiers of the two pipelines (with plug-in id 0x114).
#define RZP_LIGHTMAP_D3D9_PIPELINE_ATOMIC 1u
#define RZP_LIGHTMAP_D3D9_PIPELINE_SECTOR 2u

// Hands this Direct3D 9 side's platform record to the engine instance and
// attaches the lightmap plug-in. When the engine opens, the record's open
// makes both pipelines (tagged 0x114, one world-pipeline node each whose
// render callback is RzpLightMapRender), then reads the device's
// simultaneous texture count and pixel-shader version and forgets earlier
// stage validations; the last close deletes them. After the world module's
// attach, before the engine opens. 1 / 0.
RzBool RzpLightMapD3D9Attach(void);

// Render callback of both pipelines: (record, object, kind 1 atomic / 255
// sector, format flags of the geometry or world).
void RzpLightMapRender(RzArenaEntry *entry, void *object, RzUInt32 kind, RzUInt32 flags);

// The device limits the render callback decides with, as read at pipeline
// creation; the setter replaces them (tests of the paths a device with fewer
// stages takes) and forgets earlier stage validations.
RzUInt32 RzpLightMapD3D9MaxTextures(void);
RzUInt32 RzpLightMapD3D9PixelShaderVersion(void);
void RzpLightMapD3D9SetDeviceLimits(RzUInt32 maxTextures, RzUInt32 pixelShaderVersion);

// The path the last drawn object took (for tests and debugging).
RzpLightMapPath RzpLightMapD3D9LastPath(void);

#endif

// Direct3D 9 fixed-function lights for atomics and world sectors. Every
// engine light that reaches Direct3D keeps a Direct3D light index of its own;
// ahead of every draw the lighting callback loads the lights touching the
// object and turns on just their indices (up to the device's active-light
// limit), turning off what the object before had on. Ambient
// lights are summed into RzD3D9AmbientColour, which the material set-up
// multiplies into the material's ambient term.
#ifndef D3D9LIGHTS_H
#define D3D9LIGHTS_H

#include <d3d9.h>

#include "d3d9vertexshaderkey.h"
#include "rztypes.h"

struct RzBspSector;
struct RzDrawableAtomic;
struct RzLightSource;

// Plug-in data on every light (plug-in id 0x505).
struct RzD3D9LightData {
    RzInt32 index;        // Direct3D light index, -1 before the light's first use
    RzReal attenuation0;  // constant (default 1)
    RzReal attenuation1;  // linear, divided by the radius when used (default 0)
    RzReal attenuation2;  // quadratic, divided by the radius squared (default 5)
};

// Registers RzD3D9LightData on lights. Run before the engine opens. 1 / 0.
RzBool RzD3D9LightsAttach(void);
// The data on a light (null when the plug-in is not registered).
RzD3D9LightData *RzD3D9LightSourceData(RzLightSource *light);

// Resets the light state: frees the index lists, restarts numbering, reads
// the device's maximum of active lights (none reported: no limit), sets
// the ambient colour back to opaque black and resets the light templates. Returns 1.
RzBool RzD3D9LightsOpen(void);
// Frees the index lists.
void RzD3D9LightsClose(void);

// Sets a directional light from the light's colour and its frame's at
// vector and queues its index. Returns 1.
RzBool RzD3D9LightDirectional(RzLightSource *light);
// Sets a point, spot or soft-spot light and queues its index. 0 for a radius
// of 0 or another kind (nothing set or queued).
RzBool RzD3D9LightLocal(RzLightSource *light);
// Global-light pass for a world sector: directional lights of the current
// world whose flags share a bit with the mask are set, the others summed into
// the ambient colour; D3DRS_AMBIENT is white when anything was found, else 0.
// 1 when any matching light was found.
RzBool RzD3D9LightsGlobal(RzUInt32 flagMask);
// Ends a lighting callback. Off: D3DRS_LIGHTING 0 and the queued indices are
// dropped, the enabled lights are left as they are. On: the queued indices,
// cut to the device's limit, become the enabled ones (others switched off)
// and D3DRS_LIGHTING 1. The second word is not used.
void RzD3D9LightsEnable(RzBool lighting, RzUInt32 unused);

// Lighting callbacks of the atomic node (an RzDrawableAtomic) and of the
// world-sector node (an RzBspSector).
void RzD3D9AtomicLightingDefault(void *atomic);
void RzD3D9SectorLightingDefault(void *sector);

// The lights a generated vertex shader's constants are written from, for an
// atomic (object kind RZ_D3D9_OBJECT_ATOMIC; format flags from its
// geometry) or a world sector (any other kind; the current world's flags).
// An atomic takes the world's global lights that light atomics (ambient ones
// summed, directional ones only with normals) and, with normals, the local
// lights of its sectors that reach its world sphere; a sector the global
// lights that light the world and every local light linked to it. Writes the
// light block from c4 into `buffer` (room for
// RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS) and the light counts into the key (see
// RzD3D9ShaderLightBlockWrite); unlit formats or no current world give c4
// alone. Returns the end of what was written.
RzReal *RzD3D9ShaderLightConstants(void *object, RzUInt32 objectKind, RzReal *buffer, RzD3D9VertexShaderKey *key);

// What a test may look at: the indices enabled for the previous object, the
// number of indices handed out, the freed indices waiting for reuse and the
// limit of active lights (-1: none).
struct RzD3D9LightStateInfo {
    const RzInt32 *enabled;
    RzInt32 enabledCount;
    RzInt32 queuedCount;
    RzInt32 nextIndex;
    RzInt32 freeCount;
    RzInt32 maxActive;
};
RzD3D9LightStateInfo RzD3D9LightState(void);

#endif

// The light block of a generated vertex shader's constants (c4 onward): the
// ambient register, then the directional, point and spot lights in the
// layout the generator reads, written into a float buffer from light records
// that the lighting code collects for an object; their scaling; and the fog
// register's values. Portable: the upload is d3d9vertexshaderutils.h.
//
// Layout from c4: ambient (r, g, b, a); per directional light its direction
// (x, y, z, 0) and colour (r, g, b, 0); point lights in groups of up to four:
// one register of reciprocal radii (one component per light), then per light
// position (x, y, z, 0) and colour; spot lights the same, per light
// position, direction, cone (x, y, 0.5, 1) and colour. Positions and
// directions are in the object space of the shader world (d3d9shaderworld.h).
#ifndef D3D9SHADERLIGHTCONST_H
#define D3D9SHADERLIGHTCONST_H

#include "d3d9vertexshaderkey.h"
#include "plcore/bavector.h"

// Light kinds (an engine light's sub-type).
#define RZ_D3D9_LIGHT_DIRECTIONAL 1
#define RZ_D3D9_LIGHT_AMBIENT 2
#define RZ_D3D9_LIGHT_POINT 0x80
#define RZ_D3D9_LIGHT_SPOT 0x81       // hard edge
#define RZ_D3D9_LIGHT_SOFT_SPOT 0x82

// Geometry (or world) format flags the block reads.
#define RZ_D3D9_FORMAT_PRELIT 0x08
#define RZ_D3D9_FORMAT_LIGHT 0x20

// One light that reaches the object, in world space.
struct RzD3D9ShaderLight {
    RzInt32 kind;
    RzReal red;
    RzReal green;
    RzReal blue;
    RzV3d position;     // point and spot lights: the light frame's position
    RzV3d direction;    // directional and spot lights: the light frame's at vector
    RzReal radius;      // point and spot lights
    RzReal coneCosine;  // spot lights: cosine of the cone angle
};

// The largest block: c4 and 15 lights of each kind.
#define RZ_D3D9_LIGHT_BLOCK_MAX_REGISTERS (1 + 2 * 15 + (2 * 15 + 4) + (4 * 15 + 4))
#define RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS (4 * RZ_D3D9_LIGHT_BLOCK_MAX_REGISTERS)

// Writes the block into `buffer` (room for RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS)
// and the light counts into key bytes 0 and 1 (the texture-set count is
// kept). c4's alpha is 0 with prelit colours (RZ_D3D9_FORMAT_PRELIT), else 1.
// Without RZ_D3D9_FORMAT_LIGHT only c4 = (0, 0, 0, alpha) is written and the
// counts are 0. Otherwise ambient lights add their colour to c4 and the first
// 15 directional, 15 point and 15 spot (hard or soft) lights, in list order,
// are written; other kinds are skipped. Returns the end of what was written.
RzReal *RzD3D9ShaderLightBlockWrite(const RzD3D9ShaderLight *lights, RzInt32 count, RzUInt32 formatFlags,
                                    RzReal *buffer, RzD3D9VertexShaderKey *key);

// The cone register's x and y for a spot of the given kind and cone cosine g:
// a hard spot (or g >= 0.999) gets (999.99994, -g x 999.99994), a soft one
// (1 / (1 - g), -g / (1 - g)).
void RzD3D9ShaderSpotCone(RzInt32 kind, RzReal g, RzReal *x, RzReal *y);

// Multiplies c4's red, green and blue by ambientScale and every light colour
// by lightScale, walking the layout of the key's light counts. Returns the
// registers the block spans.
RzInt32 RzD3D9ShaderLightBlockScale(RzReal *buffer, RzD3D9VertexShaderKey key, RzReal ambientScale,
                                    RzReal lightScale);

// The fog register (x, y, z, w) for a fog type: linear (1) with the camera's
// far distance f and fog distance g: (-1 / (f - g), f / (f - g), 0, 1), or
// (0, 1, 0, 1) (no fog) when the two are equal; exponential (2):
// (density x log2(e), 0, 0, 1); exponential squared (3):
// (density x sqrt(log2(e)), 0, 0, 1), so that the squared product carries
// log2(e) once. 0 for type 0 (nothing to upload), else 1.
RzBool RzD3D9ShaderFogValues(RzInt32 fogType, RzReal farDistance, RzReal fogDistance, RzReal density,
                             RzReal out[4]);

#endif

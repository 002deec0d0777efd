// Vertex shader keys: the 4-byte description of what one mesh needs from a
// generated vertex shader (lights, texture sets, morphing, skinning, prelit
// colours, normals, material colour, fog, effect mode), the constant
// registers such a shader reads, and the shader profile a device gets.
// Portable: the numbers are those of Direct3D 9, declared without its headers.
#ifndef D3D9VERTEXSHADERKEY_H
#define D3D9VERTEXSHADERKEY_H

#include "rztypes.h"

// A key is one unsigned 32-bit word, byte 0 least significant; the shader
// cache orders keys by this value.
typedef RzUInt32 RzD3D9VertexShaderKey;

// Byte 0: directional lights (bits 0-3), point lights (bits 4-7).
#define RZ_D3D9_KEY_DIRECTIONAL_SHIFT 0
#define RZ_D3D9_KEY_POINT_SHIFT 4
// Byte 1: spot lights, hard and soft (bits 0-3), texture-coordinate sets
// (bits 4-7).
#define RZ_D3D9_KEY_SPOT_SHIFT 8
#define RZ_D3D9_KEY_TEXSETS_SHIFT 12
#define RZ_D3D9_KEY_COUNT_MASK 0xFu
// Byte 2.
#define RZ_D3D9_KEY_MORPH 0x00010000u           // second position (and normal) blended by weight
#define RZ_D3D9_KEY_WEIGHTS_SHIFT 17            // bits 1-3: 0 no skinning, 1 one index, 2-4 weights
#define RZ_D3D9_KEY_WEIGHTS_MASK 0x7u
#define RZ_D3D9_KEY_PRELIT 0x00100000u          // prelit vertex colours
#define RZ_D3D9_KEY_NORMALS 0x00200000u         // the vertices have normals
#define RZ_D3D9_KEY_NORMALISE 0x00400000u       // normalise normals in the shader
#define RZ_D3D9_KEY_MATERIAL_COLOUR 0x00800000u // modulate the lit colour by the material colour
// Byte 3: fog in bits 0-1 (off, linear, exp or exp² for 0 to 3), effect
// mode (bits 2-6: 0 none, 1-11 generated), and bit 7: the bone indices
// arrive as D3DCOLOR (each byte divided by 255 by the device), so the shader
// scales them back before addressing the bone registers.
#define RZ_D3D9_KEY_FOG_SHIFT 24
#define RZ_D3D9_KEY_FOG_MASK 0x3u
#define RZ_D3D9_KEY_EFFECT_SHIFT 26
#define RZ_D3D9_KEY_EFFECT_MASK 0x1Fu
#define RZ_D3D9_KEY_COLOUR_INDICES 0x80000000u

#define RZ_D3D9_KEY_MAX_LIGHTS 15      // per kind
#define RZ_D3D9_KEY_MAX_WEIGHTS 4      // larger weight counts generate as 4
#define RZ_D3D9_KEY_MAX_TEXSETS 8      // the device's texture-coordinate outputs
#define RZ_D3D9_EFFECT_MODES 64

// The key's fields, decoded.
struct RzD3D9VertexShaderKeyFields {
    RzInt32 directional;
    RzInt32 point;
    RzInt32 spot;
    RzInt32 texSets;
    RzInt32 weights;
    RzInt32 fog;
    RzInt32 effect;
    RzBool morph;
    RzBool prelit;
    RzBool normals;
    RzBool normalise;
    RzBool materialColour;
    RzBool colourIndices;
};

// Splits a key into its fields (counts as stored, not clamped). Returns out.
RzD3D9VertexShaderKeyFields *RzD3D9VertexShaderKeyDecode(RzD3D9VertexShaderKey key,
                                                         RzD3D9VertexShaderKeyFields *out);
// Builds a key; each field is masked to its width.
RzD3D9VertexShaderKey RzD3D9VertexShaderKeyEncode(const RzD3D9VertexShaderKeyFields *fields);

// Where a generated shader expects its constants: register numbers, or
// RZ_D3D9_MAP_UNUSED for what the key does not use. The bones take every
// register from `bones` up to the effect registers (or the end).
#define RZ_D3D9_MAP_UNUSED 0xFFu
struct RzD3D9ShaderConstantMap {
    RzUInt8 materialColour;  // byte 0
    RzUInt8 fog;             // byte 1
    RzUInt8 effect;          // byte 2: first effect register
    RzUInt8 morphWeights;    // byte 3
    RzUInt8 bones;           // byte 4: first bone register
    RzUInt8 indexScale;      // byte 5: the shader's own constant that scales D3DCOLOR bone indices
    RzUInt8 unused[2];       // bytes 6-7
};
static_assert(sizeof(RzD3D9ShaderConstantMap) == 8, "the constant map is 8 bytes");

// Constant registers of every generated shader.
#define RZ_D3D9_REG_WORLD_VIEW_PROJ 0  // c0-c3, transposed; c3 also gives the fog depth
#define RZ_D3D9_REG_AMBIENT 4
#define RZ_D3D9_REG_FIRST_LIGHT 5

// Registers an effect mode uses: two for modes 1, 2, 6, 7 and 9; four for 3
// and 10; six for 11; none for any other mode, in 0-63 or not.
RzInt32 RzD3D9EffectRegisterCount(RzInt32 mode);

// Constant registers a key needs, bones not included: 5 + 2d
// + (p > 0: 2p + (p + 3) / 4) + (s > 0: 4s + (s + 3) / 4) + 1 for the
// material colour + 1 for fog + the effect registers + 1 for morphing + 1 for
// D3DCOLOR bone indices of a skinned key. Plug-ins drop lights until it fits.
RzInt32 RzD3D9VertexShaderKeyRegisters(RzD3D9VertexShaderKey key);

// Registers a light block spans from c4: the ambient register and the
// directional, point and spot registers of the key's light counts.
RzInt32 RzD3D9ShaderLightRegisters(RzD3D9VertexShaderKey key);

// Vertex shader profiles.
enum RzD3D9ShaderProfileId : RzInt32 {
    RZ_D3D9_PROFILE_NONE = 0,
    RZ_D3D9_PROFILE_VS_1_1 = 10,
    RZ_D3D9_PROFILE_VS_2_0 = 20,
    RZ_D3D9_PROFILE_VS_2_X = 25,
};

// What the generator writes for: profile, the device's constant register
// count (at most 256), and whether the device does w-fog itself (D3DCAPS9
// RasterCaps 0x100000), in which case the shader passes the depth on.
struct RzD3D9ShaderTarget {
    RzInt32 profile;
    RzInt32 maxConstants;
    RzBool wFog;
};

#define RZ_D3D9_MAX_SHADER_CONSTANTS 256
#define RZ_D3D9_RASTERCAPS_WFOG 0x100000u
// DeclTypes bits that a version 1.x vertex-shader device loses: UBYTE4N,
// SHORT2N, SHORT4N, USHORT2N, USHORT4N.
#define RZ_D3D9_DECLTYPES_NOT_FOR_VS1 0x3Eu

// The profile for a device: vertex shader version (D3DCAPS9
// VertexShaderVersion, low 16 bits used) 3.0 or more -> vs_2_x; 2.x -> vs_2_x
// with dynamic flow control, else vs_2_0; 1.x -> vs_1_1, and *declTypes (when
// not null) loses the bits above; below 1.0 -> none. maxConstants is the
// device's count, at most 256 (0 for none).
RzD3D9ShaderTarget RzD3D9ShaderTargetChoose(RzUInt32 vertexShaderVersion, RzInt32 dynamicFlowControlDepth,
                                            RzUInt32 maxConstants, RzUInt32 rasterCaps, RzUInt32 *declTypes);

// Register placement for a key on a target; the generator writes these
// numbers into the text and the map, the constant writers follow them.
struct RzD3D9ShaderRegisterLayout {
    RzInt32 firstPoint;  // first point-light group register, -1 without point lights
    RzInt32 firstSpot;   // first spot-light group register, -1 without spot lights
    RzInt32 next;        // first register after everything but bones and bone-time effects
    RzD3D9ShaderConstantMap map;
};
// Fills the layout (light counts clamped to 15, weights to 4). Returns out.
RzD3D9ShaderRegisterLayout *RzD3D9ShaderRegisterLayoutOf(RzD3D9VertexShaderKey key, const RzD3D9ShaderTarget *target,
                                                         RzD3D9ShaderRegisterLayout *out);

#endif

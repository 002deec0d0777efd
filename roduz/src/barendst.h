// Engine render states by name: the ids the device block's render-state
// entries take, the value codes those states carry, and the one setter and
// getter through which code above the driver reaches them. Portable: the
// Direct3D 9 driver maps the codes onto its own constants (d3d9rendst.cpp).
#ifndef BARENDST_H
#define BARENDST_H

#include "rztypes.h"

// The engine's render states. Flags take zero (off) or non-zero (on).
enum RzRenderStateId : RzInt32 {
    RZ_RS_TEXTURE_RASTER = 1,     // raster or null (pointer)
    RZ_RS_TEXTURE_ADDRESS = 2,    // RzTextureAddressMode in U and V
    RZ_RS_TEXTURE_ADDRESS_U = 3,
    RZ_RS_TEXTURE_ADDRESS_V = 4,
    RZ_RS_TEXTURE_PERSPECTIVE = 5,
    RZ_RS_DEPTH_TEST = 6,         // flag
    RZ_RS_SHADE_MODE = 7,         // RzShadeMode
    RZ_RS_DEPTH_WRITE = 8,        // flag
    RZ_RS_TEXTURE_FILTER = 9,     // RzTextureFilterMode
    RZ_RS_SOURCE_BLEND = 10,      // RzBlendFactor
    RZ_RS_DESTINATION_BLEND = 11, // RzBlendFactor
    RZ_RS_VERTEX_ALPHA = 12,      // flag: alpha blending by the vertex colours
    RZ_RS_BORDER_COLOUR = 13,     // A8R8G8B8
    RZ_RS_FOG_ENABLE = 14,        // flag
    RZ_RS_FOG_COLOUR = 15,        // A8R8G8B8
    RZ_RS_FOG_KIND = 16,          // RzFogKind
    RZ_RS_FOG_DENSITY = 17,       // pointer to a float
    RZ_RS_CULL_MODE = 20,         // RzCullMode
    RZ_RS_STENCIL_ENABLE = 21,    // flag
    RZ_RS_STENCIL_FAIL = 22,      // RzStencilOperation
    RZ_RS_STENCIL_DEPTH_FAIL = 23,
    RZ_RS_STENCIL_PASS = 24,
    RZ_RS_STENCIL_FUNCTION = 25,  // RzComparison
    RZ_RS_STENCIL_REFERENCE = 26,
    RZ_RS_STENCIL_MASK = 27,
    RZ_RS_STENCIL_WRITE_MASK = 28,
    RZ_RS_ALPHA_TEST_FUNCTION = 29,  // RzComparison
    RZ_RS_ALPHA_REFERENCE = 30,      // 0 to 255
};

// Value codes. Each kind has a count: the driver accepts the codes below it
// (0 included) and refuses the rest.

// Blend factors of the source and destination blend states.
enum RzBlendFactor : RzInt32 {
    RZ_BLEND_ZERO = 1,
    RZ_BLEND_ONE = 2,
    RZ_BLEND_SOURCE_COLOUR = 3,
    RZ_BLEND_INVERSE_SOURCE_COLOUR = 4,
    RZ_BLEND_SOURCE_ALPHA = 5,
    RZ_BLEND_INVERSE_SOURCE_ALPHA = 6,
    RZ_BLEND_DESTINATION_ALPHA = 7,
    RZ_BLEND_INVERSE_DESTINATION_ALPHA = 8,
    RZ_BLEND_DESTINATION_COLOUR = 9,
    RZ_BLEND_INVERSE_DESTINATION_COLOUR = 10,
    RZ_BLEND_SOURCE_ALPHA_SATURATED = 11,
};
#define RZ_BLEND_FACTOR_CODES 12

// What a texture coordinate outside 0 to 1 reads.
enum RzTextureAddressMode : RzInt32 {
    RZ_TEXTURE_ADDRESS_WRAP = 1,
    RZ_TEXTURE_ADDRESS_MIRROR = 2,
    RZ_TEXTURE_ADDRESS_CLAMP = 3,
    RZ_TEXTURE_ADDRESS_BORDER = 4,  // the border colour
};
#define RZ_TEXTURE_ADDRESS_CODES 5

// Which triangles are not drawn, by their winding on the screen.
enum RzCullMode : RzInt32 {
    RZ_CULL_NONE = 1,
    RZ_CULL_CLOCKWISE = 2,
    RZ_CULL_COUNTER_CLOCKWISE = 3,
};
#define RZ_CULL_MODE_CODES 4

// What a stencil test outcome does to the stencil value.
enum RzStencilOperation : RzInt32 {
    RZ_STENCIL_KEEP = 1,
    RZ_STENCIL_ZERO = 2,
    RZ_STENCIL_REPLACE = 3,     // by the reference
    RZ_STENCIL_INCREMENT_CLAMP = 4,
    RZ_STENCIL_DECREMENT_CLAMP = 5,
    RZ_STENCIL_INVERT = 6,
    RZ_STENCIL_INCREMENT_WRAP = 7,
    RZ_STENCIL_DECREMENT_WRAP = 8,
};
#define RZ_STENCIL_OPERATION_CODES 9

// Comparison functions of the stencil and alpha tests.
enum RzComparison : RzInt32 {
    RZ_COMPARE_NEVER = 1,
    RZ_COMPARE_LESS = 2,
    RZ_COMPARE_EQUAL = 3,
    RZ_COMPARE_LESS_EQUAL = 4,
    RZ_COMPARE_GREATER = 5,
    RZ_COMPARE_NOT_EQUAL = 6,
    RZ_COMPARE_GREATER_EQUAL = 7,
    RZ_COMPARE_ALWAYS = 8,
};
#define RZ_COMPARISON_CODES 9

enum RzShadeMode : RzInt32 {
    RZ_SHADE_FLAT = 1,
    RZ_SHADE_GOURAUD = 2,
};
#define RZ_SHADE_MODE_CODES 3

// How fog thickens with distance.
enum RzFogKind : RzInt32 {
    RZ_FOG_NONE = 0,
    RZ_FOG_LINEAR = 1,
    RZ_FOG_EXPONENTIAL = 2,
    RZ_FOG_EXPONENTIAL2 = 3,  // exponential of the squared distance
};
#define RZ_FOG_KINDS 4

// Texture filters, named by their filter within a mip level, then (after
// MIP) between mip levels. Also bits 0-7 of a named texture's
// filter-and-addressing word.
enum RzTextureFilterMode : RzInt32 {
    RZ_TEXTURE_FILTER_NONE = 0,
    RZ_TEXTURE_FILTER_POINT = 1,
    RZ_TEXTURE_FILTER_LINEAR = 2,
    RZ_TEXTURE_FILTER_POINT_MIP_POINT = 3,
    RZ_TEXTURE_FILTER_LINEAR_MIP_POINT = 4,
    RZ_TEXTURE_FILTER_POINT_MIP_LINEAR = 5,
    RZ_TEXTURE_FILTER_LINEAR_MIP_LINEAR = 6,
    RZ_TEXTURE_FILTER_ANISOTROPIC = 7,
};
#define RZ_TEXTURE_FILTER_MODES 8

// ---------------------------------------------------------------------------
// Setting and reading render states through the current engine's device
// block (its set and get entries).

// Sets render state `id`. The value is pointer-sized: a raster for
// RZ_RS_TEXTURE_RASTER (null: none), a pointer to a float for
// RZ_RS_FOG_DENSITY (null is refused), otherwise a code, flag, colour or
// mask (a null value is 0). 1 when the driver took it; 0 when the device
// block has no set entry or the driver refused the id or the value.
RzBool RzRenderStateSet(RzRenderStateId id, void *value);
// Integer form of RzRenderStateSet for codes, flags, colours and masks; the
// value is widened with its sign.
RzBool RzRenderStateSetInt(RzRenderStateId id, RzInt32 value);

// Writes the value of render state `id` into out: a raster pointer (void *)
// for RZ_RS_TEXTURE_RASTER, a float for RZ_RS_FOG_DENSITY, an RzInt32 for
// the others. 0 when out is null, the device block has no get entry or the
// driver does not answer the id (out may then be unchanged).
RzBool RzRenderStateGet(RzRenderStateId id, void *out);
// Integer form of RzRenderStateGet: the value, or 0 when it was not answered.
RzInt32 RzRenderStateGetInt(RzRenderStateId id);

#endif

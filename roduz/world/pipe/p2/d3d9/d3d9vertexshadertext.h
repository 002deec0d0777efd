// The vertex shader text generator: the Direct3D 9 assembly text of the
// shader a key describes, put together from fixed template lines, and the
// constant map that says where the shader reads its constants. Portable; the
// text is assembled and the shader created by d3d9vertexshader.h.
//
// Input registers: position in v0, blend weights and indices in v1 and v2,
// normal v3, prelit colour v4, texture set i in v5 + i, tangent v13, and
// the morph target's position and normal in v14 and v15. Every input it reads is declared.
#ifndef D3D9VERTEXSHADERTEXT_H
#define D3D9VERTEXSHADERTEXT_H

#include "d3d9vertexshaderkey.h"

// Bytes (terminator included) that hold the text of any key on any profile.
// The longest texts belong to keys with 15 lights of every kind; they stay
// well below this, which the generator's tests check.
#define RZ_D3D9_VS_TEXT_CAPACITY 16384

// The scale that turns a D3DCOLOR bone index back into a register offset: a
// little above 255, so that vs_1_1's address load (which rounds down) still
// lands on the offset.
#define RZ_D3D9_COLOUR_INDEX_SCALE "255.001953"

// Writes the text for `key` on `target` into `buffer` (capacity bytes, the
// terminator included) and fills *map (when not null). Returns the text's
// length; 0 when the target has no shader profile or the text does not fit,
// and then the buffer holds an empty string (never a cut text). Needs a
// started engine (its string routines format the lines).
RzInt32 RzD3D9VertexShaderWriteText(RzD3D9VertexShaderKey key, const RzD3D9ShaderTarget *target,
                                    RzD3D9ShaderConstantMap *map, RzChar *buffer, RzInt32 capacity);

#endif

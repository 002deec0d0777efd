// Constant uploads of generated vertex shaders and the shaded draw. The
// values come from the portable writers (d3d9shaderlightconst.h,
// d3d9shaderworld.h) and go to the device with SetVertexShaderConstantF at
// the registers of the shader's constant map. Windows only.
//
// Each upload returns 1 when the device took the constants or when the map
// says the shader has no such register (nothing to send), 0 when the device
// refused them or there is no device.
#ifndef D3D9VERTEXSHADERUTILS_H
#define D3D9VERTEXSHADERUTILS_H

#include <d3d9.h>

#include "d3d9shaderworld.h"
#include "d3d9vertexshaderkey.h"

struct RzFrame;
struct RzNamedTexture;

// `count` registers from `reg`.
RzBool RzD3D9ShaderUploadConstants(RzInt32 reg, const RzReal *data, RzInt32 count);

// Scales the light block written by RzD3D9ShaderLightBlockWrite (ambient by
// ambientScale, light colours by lightScale) and uploads it from c4.
RzBool RzD3D9ShaderScaleLights(RzReal *buffer, RzD3D9VertexShaderKey key, RzReal ambientScale, RzReal lightScale);
// The material colour (red, green, blue, alpha bytes) / 255.
RzBool RzD3D9ShaderMaterialColour(const RzUInt8 *rgba, const RzD3D9ShaderConstantMap *map);
// The fog register for the key's fog type (nothing on a device with w-fog
// or without fog): from the current camera's fog and far distances and the
// cached fog density render state.
RzBool RzD3D9ShaderFogConstants(RzD3D9VertexShaderKey key, const RzD3D9ShaderConstantMap *map);
// The first two columns of a texture matrix, as two registers at the effect
// register.
RzBool RzD3D9ShaderTexMatrix(const D3DMATRIX *matrix, const RzD3D9ShaderConstantMap *map);
// Environment-map registers of effect modes 2 and 3 (from the frame, or the
// view without one) and the eye position and world rotation of modes 10 and
// 11.
RzBool RzD3D9ShaderEnvMatrix(RzFrame *frame, RzD3D9VertexShaderKey key, const RzD3D9ShaderConstantMap *map);
// Two rows of the frame's inverse (the current camera's frame for null) in
// object space, x, y and z scaled by `scale`, at the effect register.
RzBool RzD3D9ShaderFrameMatrix(RzFrame *frame, RzReal scale, const RzD3D9ShaderConstantMap *map);

// transpose(world x view x projection) of the shader world and the driver's
// camera; view x projection is computed once per camera begin.
D3DMATRIX *RzD3D9ShaderWorldViewProj(D3DMATRIX *out);

// Draws one mesh through its vertex shader: no pixel shader; with a texture
// it goes on stage 0 modulated by the diffuse colour (colour and alpha),
// without one stage 0 passes the diffuse colour on; then the queued states
// are flushed and the mesh is drawn, indexed from startIndex when `indexed`,
// else from baseVertex. The result of the draw (1 drawn, 0 not).
RzBool RzD3D9DrawShaded(RzNamedTexture *texture, IDirect3DVertexShader9 *shader, D3DPRIMITIVETYPE type,
                        RzBool indexed, RzInt32 baseVertex, RzUInt32 vertexCount, RzUInt32 startIndex,
                        RzUInt32 primitiveCount);

#endif

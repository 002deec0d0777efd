// Generated vertex shaders on the Direct3D 9 device: the shader profile the
// device gets, the generation (text, D3DXAssembleShader with flags 4, shader
// creation) and the engine's one shader cache. Windows only.
#ifndef D3D9VERTEXSHADER_H
#define D3D9VERTEXSHADER_H

#include <d3d9.h>

#include "d3d9vertexshadercache.h"
#include "d3d9vertexshaderkey.h"

// World-module error raised when a key gets no shader (plug-in id 2).
#define RZ_WORLD_ERR_VERTEX_SHADER 7

// Empties the cache (releasing nothing) and chooses the profile, the
// constant count and w-fog from the device's caps; a version 1.x device also
// loses the normalised short and byte declaration types in the driver's caps
// copy. Run when the atomic pipeline is created.
void RzD3D9VertexShaderCacheInit(void);
// Releases every cached shader; the cache is empty afterwards.
void RzD3D9VertexShaderCacheClear(void);
// The shader of a key and its constant map (map may be null). Generated and
// cached on a miss; null, with RZ_WORLD_ERR_VERTEX_SHADER raised, when the
// device has no vertex shaders or the key's shader cannot be made (such keys
// are not cached, the next lookup tries again). The cache owns the shader.
IDirect3DVertexShader9 *RzD3D9VertexShaderFind(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map);
// The same for pipeline callback tables; the first argument is not read.
IDirect3DVertexShader9 *RzD3D9VertexShaderFindCb(void *unused, RzD3D9VertexShaderKey key,
                                                 RzD3D9ShaderConstantMap *map);
// Writes, assembles and creates the shader of a key for the device's
// profile and fills its map. The caller owns the shader; null on failure
// (no error is raised).
IDirect3DVertexShader9 *RzD3D9VertexShaderGenerate(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map);
// Assembles `length` bytes of shader text (flags 4: no optimisation) and
// creates the shader; null when either step fails. The caller owns it.
IDirect3DVertexShader9 *RzD3D9VertexShaderAssemble(const RzChar *text, RzInt32 length);

// What the cache generates for (profile 0 before the first init).
const RzD3D9ShaderTarget *RzD3D9VertexShaderTarget(void);
// The cache itself, for looking at.
const RzD3D9ShaderCache *RzD3D9VertexShaderCacheTable(void);

#endif

// Generated vertex shaders on the Direct3D 9 device (see d3d9vertexshader.h).
#include "d3d9vertexshader.h"

#include <d3dx9shader.h>

#include "badevice.h"
#include "d3d9device.h"
#include "d3d9vertexshadertext.h"

namespace {

// Connects the shader cache to Direct3D: a key is looked up, and a miss comes back through
// CacheGenerate to be written as text, assembled and created. The cache and the target are shared
// by all callers, and RzD3D9VertexShaderCacheInit must set up both before the first lookup.
RzD3D9ShaderCache gCache = {};
RzD3D9ShaderTarget gTarget = {RZ_D3D9_PROFILE_NONE, 0, 0};

void *CacheGenerate(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    return RzD3D9VertexShaderGenerate(key, map);
}

// The cache holds untyped pointers. Going through void * to IUnknown * works because COM
// interfaces inherit singly from IUnknown, so the address is the same.
void CacheRelease(void *shader) { RzD3D9ReleaseInterface(static_cast<IUnknown *>(shader)); }

}  // namespace

void RzD3D9VertexShaderCacheInit(void) {
    // Forgets the entries without releasing them, so a cache that still holds shaders must be
    // cleared first.
    RzD3D9ShaderCacheReset(&gCache, CacheGenerate, CacheRelease);
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    RzUInt32 declTypes = caps->DeclTypes;
    gTarget = RzD3D9ShaderTargetChoose(caps->VertexShaderVersion, caps->VS20Caps.DynamicFlowControlDepth,
                                       caps->MaxVertexShaderConst, caps->RasterCaps, &declTypes);
    // The chooser may remove declaration types; storing the result makes later readers of the
    // driver's caps see the reduced set.
    RzD3D9State.caps.DeclTypes = declTypes;
}

void RzD3D9VertexShaderCacheClear(void) { RzD3D9ShaderCacheEmpty(&gCache); }

IDirect3DVertexShader9 *RzD3D9VertexShaderFind(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    void *shader = RzD3D9ShaderCacheLookup(&gCache, key, map, RzEngineInstance->renderFrame);
    if (shader == nullptr) {
        RzErrorSet(RZ_PLUGIN_WORLD, RZ_WORLD_ERR_VERTEX_SHADER);
    }
    return static_cast<IDirect3DVertexShader9 *>(shader);
}

IDirect3DVertexShader9 *RzD3D9VertexShaderFindCb(void *, RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    return RzD3D9VertexShaderFind(key, map);
}

IDirect3DVertexShader9 *RzD3D9VertexShaderGenerate(RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map) {
    // One text at a time: the engine runs on one thread.
    static RzChar text[RZ_D3D9_VS_TEXT_CAPACITY];
    // The map is passed to the writer before assembly, so its contents count only when a shader is
    // returned.
    const RzInt32 length = RzD3D9VertexShaderWriteText(key, &gTarget, map, text, RZ_D3D9_VS_TEXT_CAPACITY);
    return length > 0 ? RzD3D9VertexShaderAssemble(text, length) : nullptr;
}

IDirect3DVertexShader9 *RzD3D9VertexShaderAssemble(const RzChar *text, RzInt32 length) {
    ID3DXBuffer *code = nullptr;
    if (text == nullptr || length <= 0 ||
        FAILED(D3DXAssembleShader(text, static_cast<UINT>(length), nullptr, nullptr, D3DXSHADER_SKIPOPTIMIZATION,
                                  &code, nullptr)) ||
        code == nullptr) {
        // A failed assembly may still have produced a buffer, which would otherwise leak.
        if (code != nullptr) {
            code->Release();
        }
        return nullptr;
    }
    IDirect3DVertexShader9 *shader = nullptr;
    const RzBool made = RzD3D9NewVertexShader(static_cast<const DWORD *>(code->GetBufferPointer()), &shader);
    // Released only after creation, which reads the shader tokens from this buffer.
    code->Release();
    return made ? shader : nullptr;
}

const RzD3D9ShaderTarget *RzD3D9VertexShaderTarget(void) { return &gTarget; }

const RzD3D9ShaderCache *RzD3D9VertexShaderCacheTable(void) { return &gCache; }

// The material-effects skin node's shader callbacks: the effect mode each
// material's effect asks of the vertex shader, and the draw that uploads the
// effect's constants and runs the material-effects pass for it.
#include "bamateri.h"
#include "baraster.h"
#include "batextur.h"
#include "d3d9raster.h"
#include "d3d9vertexshaderutils.h"
#include "rzpmatfxd3d9.h"
#include "rzpskind3d9.h"

namespace {

// Effect-mode bits of key byte 3 (the mode is bits 2-6).
const RzUInt32 kBumpBits = 0x04;
const RzUInt32 kEnvBits = 0x08;
// The cube variants are the flat ones with 0x20 added: 0x08 becomes 0x28 and 0x0C becomes 0x2C.
const RzUInt32 kEnvCubeBits = 0x28;
const RzUInt32 kBumpEnvBits = 0x0C;
const RzUInt32 kBumpEnvCubeBits = 0x2C;
const RzUInt32 kUvBits = 0x18;

// Byte 0 is the lowest, so byte 1 of 0x00001200 is 0x12.
RzUInt32 KeyByte(RzD3D9VertexShaderKey key, int byte) { return (key >> (8 * byte)) & 0xFFu; }

bool IsCube(const RzNamedTexture *texture) {
    return texture && texture->raster && RzD3D9RasterCubeFlag(texture->raster) != 0;
}

// Gives null both when the material has no record and when the slot holds another kind, so callers
// need one null test before they read the member that belongs to that kind.
const RzpMatFxEffectSlot *Slot(const RzSurfaceMaterial *material, RzInt32 index, RzInt32 kind) {
    const RzpMatFxMaterialRecord *record = RzpMatFxMaterialGetRecord(material);
    if (!record || record->slot[index].slotType != kind) return nullptr;
    return &record->slot[index];
}

// The texture the bump passes use: the combined one, else the material's own
// when its alpha can hold the height.
RzNamedTexture *BumpTexture(const RzSurfaceMaterial *material) {
    const RzpMatFxEffectSlot *bump = Slot(material, 0, RzpMatFxSlotBump);
    if (bump && bump->bump.texture) return bump->bump.texture;
    return material->texture && RzD3D9TextureAlphaFlag(material->texture) ? material->texture : nullptr;
}

// The environment map sits in slot 0 when it is the sole effect and in slot 1 when a bump map
// takes slot 0.
RzNamedTexture *EnvTexture(const RzSurfaceMaterial *material, RzInt32 index) {
    const RzpMatFxEffectSlot *env = Slot(material, index, RzpMatFxSlotEnvMap);
    return env ? env->envMap.texture : nullptr;
}

}  // namespace

RzD3D9VertexShaderKey RzpSkinD3D9MatFxMeshKey(RzD3D9VertexShaderKey key, const RzD3D9MeshInstance *mesh) {
    const RzSurfaceMaterial *material = mesh->material;
    // A value of 16 or more means the high four bits are not all zero: 0x10 passes, 0x0F does not.
    // The draw below makes the same test before it runs a bump pass.
    const RzUInt32 sets = KeyByte(key, 1);
    RzUInt32 bits = 0;
    switch (RzpMatFxMaterialGetEffectType(material)) {
    case RzpMatFxEffectBumpMap: bits = sets >= 16 ? kBumpBits : 0; break;
    case RzpMatFxEffectEnvMap:
        if (RzNamedTexture *env = EnvTexture(material, 0)) bits = IsCube(env) ? kEnvCubeBits : kEnvBits;
        break;
    case RzpMatFxEffectBumpEnvMap:
        if (RzNamedTexture *env = EnvTexture(material, 1)) {
            // With a cube map, sets of 0x10 gives 0x2C and sets of 0 gives 0x28, so a mesh that
            // fails the sets test keeps the environment map and loses just the bump.
            bits = IsCube(env) ? (sets >= 16 ? kBumpEnvCubeBits : kEnvCubeBits) : (sets >= 16 ? kBumpEnvBits : kEnvBits);
        } else {
            bits = sets >= 16 ? kBumpBits : 0;
        }
        break;
    case RzpMatFxEffectUVTransform:
    case RzpMatFxEffectDualUVTransform: bits = kUvBits; break;
    default: break;
    }
    // The effect field is replaced; the fog bits and the bone-index bit stay.
    const RzD3D9VertexShaderKey effectField = static_cast<RzD3D9VertexShaderKey>(RZ_D3D9_KEY_EFFECT_MASK)
                                              << RZ_D3D9_KEY_EFFECT_SHIFT;
    // Clearing the field first means the function can be applied again to a key that already
    // carries an effect, which RzpSkinD3D9RenderShaded does after it shrinks a key. A mode of 0x2C
    // lands as 0x2C000000.
    return (key & ~effectField) | (static_cast<RzD3D9VertexShaderKey>(bits) << 24);
}

RzBool RzpSkinD3D9MatFxMeshDraw(RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh, RzD3D9VertexShaderKey key,
                                const RzD3D9ShaderConstantMap *map) {
    const RzSurfaceMaterial *material = mesh->material;
    if (!material) return RzpSkinD3D9MeshDrawDefault(header, mesh, key, map);
    // The environment and dual passes take a map they may write to, so they get this copy and the
    // caller's map stays as it was.
    RzD3D9ShaderConstantMap scratch = *map;
    RzNamedTexture *texture = material->texture;
    const bool coordinates = KeyByte(key, 1) >= 16;
    const RzInt32 type = RzpMatFxMaterialGetEffectType(material);
    // Each case either returns through its own pass or breaks out to the default draw at the end,
    // which is also the fallback when a slot or texture is missing.
    switch (type) {
    case RzpMatFxEffectBumpMap:
    case RzpMatFxEffectBumpEnvMap: {
        const RzpMatFxEffectSlot *bump = Slot(material, 0, RzpMatFxSlotBump);
        const RzpMatFxEffectSlot *env = type == RzpMatFxEffectBumpEnvMap ? Slot(material, 1, RzpMatFxSlotEnvMap)
                                                                         : nullptr;
        // Uploaded ahead of the choice below, because either the bump pass or the environment pass
        // may follow.
        if (env) RzD3D9ShaderEnvMatrix(env->envMap.frame, key, map);
        RzNamedTexture *bumpTexture = BumpTexture(material);
        if (bump && bumpTexture && coordinates) {
            // The offset scale is one texel times the strength: an invWidth of 1/256 with a
            // coefficient of 0.5 gives about 0.00195.
            RzD3D9ShaderFrameMatrix(bump->bump.frame, bump->bump.invWidth * bump->bump.coefficient, map);
            return RzpMatFxD3D9ShaderBumpPass(header, mesh, bumpTexture, env ? env->envMap.texture : nullptr);
        }
        // When the bump cannot be drawn, the environment map is still applied over the base
        // texture. A coefficient of zero or less drops to the default draw.
        if (env && env->envMap.texture && env->envMap.coefficient > 0)
            return RzpMatFxD3D9ShaderEnvMapPass(header, mesh, texture, env->envMap.texture, key, &scratch);
        break;
    }
    case RzpMatFxEffectEnvMap: {
        const RzpMatFxEffectSlot *env = Slot(material, 0, RzpMatFxSlotEnvMap);
        if (env && env->envMap.texture && env->envMap.coefficient > 0) {
            RzD3D9ShaderEnvMatrix(env->envMap.frame, key, map);
            return RzpMatFxD3D9ShaderEnvMapPass(header, mesh, texture, env->envMap.texture, key, &scratch);
        }
        break;
    }
    case RzpMatFxEffectDual:
    case RzpMatFxEffectDualUVTransform: {
        // The dual texture moves to slot 1 when a UV transform occupies slot 0.
        const RzpMatFxEffectSlot *dual = Slot(material, type == RzpMatFxEffectDual ? 0 : 1, RzpMatFxSlotDual);
        if (dual && dual->dual.texture && dual->dual.texture->raster)
            return RzpMatFxD3D9ShaderDualPass(header, mesh, texture, dual->dual.texture, key, &scratch);
        // Without a usable second texture the base texture still gets its transform, then goes
        // through the default draw.
        if (type == RzpMatFxEffectDualUVTransform) {
            const RzpMatFxEffectSlot *uv = Slot(material, 0, RzpMatFxSlotUVTransform);
            const D3DMATRIX m = RzpMatFxD3D9UvMatrix(uv ? uv->uv.baseMatrix : nullptr);
            RzD3D9ShaderTexMatrix(&m, map);
        }
        break;
    }
    case RzpMatFxEffectUVTransform: {
        const RzpMatFxEffectSlot *uv = Slot(material, 0, RzpMatFxSlotUVTransform);
        // The matrix is uploaded even when the slot is missing, because RzpSkinD3D9MatFxMeshKey
        // sets the UV mode for this effect without looking at the slot.
        const D3DMATRIX m = RzpMatFxD3D9UvMatrix(uv ? uv->uv.baseMatrix : nullptr);
        RzD3D9ShaderTexMatrix(&m, map);
        break;
    }
    default: break;
    }
    return RzpSkinD3D9MeshDrawDefault(header, mesh, key, map);
}

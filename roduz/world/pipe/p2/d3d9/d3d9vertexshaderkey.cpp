// Vertex shader keys, their constant registers and the device's profile.
#include "d3d9vertexshaderkey.h"

namespace {

// The table has 64 entries, but the key's effect field is five bits wide, so a decoded key reaches
// only modes 0 to 31.
const RzInt32 kEffectRegisters[RZ_D3D9_EFFECT_MODES] = {
    0, 2, 2, 4, 0, 0, 2, 2, 0, 2, 4, 6,  // modes 0-11; the rest use none
};
static_assert(sizeof(kEffectRegisters) / sizeof(kEffectRegisters[0]) == RZ_D3D9_EFFECT_MODES,
              "one entry per effect mode");

RzInt32 Field(RzD3D9VertexShaderKey key, RzInt32 shift, RzUInt32 mask) {
    return static_cast<RzInt32>((key >> shift) & mask);
}

// Registers of a group-of-four light kind: per light `perLight`, plus one
// reciprocal-radius register per group.
RzInt32 GroupedRegisters(RzInt32 count, RzInt32 perLight) {
    // Five lights with two registers each take 2 * 5 + (5 + 3) / 4 = 12: ten for the lights and
    // two for their groups. A kind without lights takes none, not even a group register.
    return count > 0 ? perLight * count + (count + 3) / 4 : 0;
}

}  // namespace

RzD3D9VertexShaderKeyFields *RzD3D9VertexShaderKeyDecode(RzD3D9VertexShaderKey key,
                                                         RzD3D9VertexShaderKeyFields *out) {
    out->directional = Field(key, RZ_D3D9_KEY_DIRECTIONAL_SHIFT, RZ_D3D9_KEY_COUNT_MASK);
    out->point = Field(key, RZ_D3D9_KEY_POINT_SHIFT, RZ_D3D9_KEY_COUNT_MASK);
    out->spot = Field(key, RZ_D3D9_KEY_SPOT_SHIFT, RZ_D3D9_KEY_COUNT_MASK);
    out->texSets = Field(key, RZ_D3D9_KEY_TEXSETS_SHIFT, RZ_D3D9_KEY_COUNT_MASK);
    // Three bits can hold 5 to 7, which come out unchanged; the layout and the text generator each
    // clamp them to 4.
    out->weights = Field(key, RZ_D3D9_KEY_WEIGHTS_SHIFT, RZ_D3D9_KEY_WEIGHTS_MASK);
    out->fog = Field(key, RZ_D3D9_KEY_FOG_SHIFT, RZ_D3D9_KEY_FOG_MASK);
    out->effect = Field(key, RZ_D3D9_KEY_EFFECT_SHIFT, RZ_D3D9_KEY_EFFECT_MASK);
    out->morph = (key & RZ_D3D9_KEY_MORPH) ? 1 : 0;
    out->prelit = (key & RZ_D3D9_KEY_PRELIT) ? 1 : 0;
    out->normals = (key & RZ_D3D9_KEY_NORMALS) ? 1 : 0;
    out->normalise = (key & RZ_D3D9_KEY_NORMALISE) ? 1 : 0;
    out->materialColour = (key & RZ_D3D9_KEY_MATERIAL_COLOUR) ? 1 : 0;
    out->colourIndices = (key & RZ_D3D9_KEY_COLOUR_INDICES) ? 1 : 0;
    return out;
}

RzD3D9VertexShaderKey RzD3D9VertexShaderKeyEncode(const RzD3D9VertexShaderKeyFields *f) {
    // Bits above the mask are dropped, not clamped: 16 lights of a kind would encode as 0, so
    // counts must be limited before they get here.
    auto put = [](RzInt32 value, RzInt32 shift, RzUInt32 mask) {
        return (static_cast<RzUInt32>(value) & mask) << shift;
    };
    RzD3D9VertexShaderKey key = put(f->directional, RZ_D3D9_KEY_DIRECTIONAL_SHIFT, RZ_D3D9_KEY_COUNT_MASK) |
                                put(f->point, RZ_D3D9_KEY_POINT_SHIFT, RZ_D3D9_KEY_COUNT_MASK) |
                                put(f->spot, RZ_D3D9_KEY_SPOT_SHIFT, RZ_D3D9_KEY_COUNT_MASK) |
                                put(f->texSets, RZ_D3D9_KEY_TEXSETS_SHIFT, RZ_D3D9_KEY_COUNT_MASK) |
                                put(f->weights, RZ_D3D9_KEY_WEIGHTS_SHIFT, RZ_D3D9_KEY_WEIGHTS_MASK) |
                                put(f->fog, RZ_D3D9_KEY_FOG_SHIFT, RZ_D3D9_KEY_FOG_MASK) |
                                put(f->effect, RZ_D3D9_KEY_EFFECT_SHIFT, RZ_D3D9_KEY_EFFECT_MASK);
    if (f->morph) key |= RZ_D3D9_KEY_MORPH;
    if (f->prelit) key |= RZ_D3D9_KEY_PRELIT;
    if (f->normals) key |= RZ_D3D9_KEY_NORMALS;
    if (f->normalise) key |= RZ_D3D9_KEY_NORMALISE;
    if (f->materialColour) key |= RZ_D3D9_KEY_MATERIAL_COLOUR;
    if (f->colourIndices) key |= RZ_D3D9_KEY_COLOUR_INDICES;
    return key;
}

RzInt32 RzD3D9EffectRegisterCount(RzInt32 mode) {
    // The range test keeps a negative or too large mode from indexing outside the table.
    return (mode >= 0 && mode < RZ_D3D9_EFFECT_MODES) ? kEffectRegisters[mode] : 0;
}

RzInt32 RzD3D9ShaderLightRegisters(RzD3D9VertexShaderKey key) {
    RzD3D9VertexShaderKeyFields f;
    RzD3D9VertexShaderKeyDecode(key, &f);
    // The leading 1 is the ambient register. Two directional, one point and one spot light give 1
    // + 4 + 3 + 5 = 13, so the block spans c4 to c16.
    return 1 + 2 * f.directional + GroupedRegisters(f.point, 2) + GroupedRegisters(f.spot, 4);
}

RzInt32 RzD3D9VertexShaderKeyRegisters(RzD3D9VertexShaderKey key) {
    RzD3D9VertexShaderKeyFields f;
    RzD3D9VertexShaderKeyDecode(key, &f);
    // RZ_D3D9_REG_AMBIENT stands for the four matrix registers c0 to c3; the ambient register
    // itself is counted with the lights. Two directional lights, a material colour and fog make 4
    // + 5 + 1 + 1 = 11.
    RzInt32 count = RZ_D3D9_REG_AMBIENT + RzD3D9ShaderLightRegisters(key);
    count += f.materialColour ? 1 : 0;
    // Counted from the key alone, since no target is known here. On a device with w-fog the layout
    // reserves no fog register, so this total is then one higher than what is placed.
    count += f.fog != 0 ? 1 : 0;
    count += f.effect != 0 ? RzD3D9EffectRegisterCount(f.effect) : 0;
    count += f.morph ? 1 : 0;
    count += (f.colourIndices && f.weights > 0) ? 1 : 0;
    return count;
}

RzD3D9ShaderTarget RzD3D9ShaderTargetChoose(RzUInt32 vertexShaderVersion, RzInt32 dynamicFlowControlDepth,
                                            RzUInt32 maxConstants, RzUInt32 rasterCaps, RzUInt32 *declTypes) {
    // Starts as "no profile, no constants", which is what a version below 1.0 returns; the w-fog
    // flag is filled in even then.
    RzD3D9ShaderTarget target = {RZ_D3D9_PROFILE_NONE, 0, (rasterCaps & RZ_D3D9_RASTERCAPS_WFOG) ? 1 : 0};
    // Direct3D 9 puts a shader type tag in the high word, so 0xFFFE0300 must be cut to 0x300
    // before the comparisons.
    const RzUInt32 version = vertexShaderVersion & 0xFFFFu;
    if (version >= 0x300) {
        target.profile = RZ_D3D9_PROFILE_VS_2_X;
    } else if (version >= 0x200) {
        target.profile = dynamicFlowControlDepth > 0 ? RZ_D3D9_PROFILE_VS_2_X : RZ_D3D9_PROFILE_VS_2_0;
    } else if (version >= 0x100) {
        target.profile = RZ_D3D9_PROFILE_VS_1_1;
        if (declTypes != nullptr) {
            *declTypes &= ~RZ_D3D9_DECLTYPES_NOT_FOR_VS1;
        }
    } else {
        return target;
    }
    // The comparison is done unsigned, before the cast, so a huge reported count becomes 256 and
    // cannot turn negative.
    target.maxConstants = static_cast<RzInt32>(maxConstants < RZ_D3D9_MAX_SHADER_CONSTANTS
                                                   ? maxConstants
                                                   : static_cast<RzUInt32>(RZ_D3D9_MAX_SHADER_CONSTANTS));
    return target;
}

RzD3D9ShaderRegisterLayout *RzD3D9ShaderRegisterLayoutOf(RzD3D9VertexShaderKey key, const RzD3D9ShaderTarget *target,
                                                         RzD3D9ShaderRegisterLayout *out) {
    RzD3D9VertexShaderKeyFields f;
    RzD3D9VertexShaderKeyDecode(key, &f);
    RzD3D9ShaderConstantMap &map = out->map;
    // Each branch below overwrites only what the key needs, so the rest keeps reading as unused.
    map = {RZ_D3D9_MAP_UNUSED, RZ_D3D9_MAP_UNUSED, RZ_D3D9_MAP_UNUSED, RZ_D3D9_MAP_UNUSED,
           RZ_D3D9_MAP_UNUSED, RZ_D3D9_MAP_UNUSED, {RZ_D3D9_MAP_UNUSED, RZ_D3D9_MAP_UNUSED}};
    const RzInt32 weights = f.weights < RZ_D3D9_KEY_MAX_WEIGHTS ? f.weights : RZ_D3D9_KEY_MAX_WEIGHTS;

    // r is the next free register, and the order of the steps below is the register order itself.
    // One directional, two point and one spot light with a material colour give firstPoint 7,
    // firstSpot 7 + 5 = 12, the material colour in c17 and next 18.
    RzInt32 r = RZ_D3D9_REG_FIRST_LIGHT + 2 * f.directional;
    out->firstPoint = f.point > 0 ? r : -1;
    r += GroupedRegisters(f.point, 2);
    out->firstSpot = f.spot > 0 ? r : -1;
    r += GroupedRegisters(f.spot, 4);
    if (f.materialColour) {
        map.materialColour = static_cast<RzUInt8>(r++);
    }
    // With w-fog the shader hands the plain depth to the device and reads no fog constant.
    if (f.fog > 0 && !target->wFog) {
        map.fog = static_cast<RzUInt8>(r++);
    }
    if (f.morph) {
        map.morphWeights = static_cast<RzUInt8>(r++);
    }
    if (weights > 0) {
        // The scale has to come before the bones, because these have no fixed count and run
        // upwards from their first register.
        if (f.colourIndices) {
            map.indexScale = static_cast<RzUInt8>(r++);
        }
        // r is not advanced, so for a skinned key next ends up equal to the first bone register.
        map.bones = static_cast<RzUInt8>(r);
    }
    const RzInt32 effectCount = f.effect > 0 ? RzD3D9EffectRegisterCount(f.effect) : 0;
    if (effectCount > 0) {
        if (weights > 0) {
            // The bones run up to the effect registers at the top; a device
            // too small for that still keeps them clear of the fixed ones.
            const RzInt32 top = target->maxConstants - effectCount;
            map.effect = static_cast<RzUInt8>(top > r ? top : r);
        } else {
            map.effect = static_cast<RzUInt8>(r);
            // Only here do the effect registers move next; those placed above the bones are not
            // part of it.
            r += effectCount;
        }
    }
    out->next = r;
    return out;
}

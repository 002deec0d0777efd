// Skin rendering decisions that need no device (see skinrender.h).
#include "skinrender.h"

#include <cstring>

#include "baobject.h"
#include "d3d9shaderworld.h"
#include "d3d9vertexdeclaration.h"
#include "skinmatbl.h"

// Decides how a skin is drawn on a given device: whether shaders can do the skinning, which vertex
// element types to use, which shader key fits the constant registers and which palette entries go
// to which registers. The device's abilities are boiled down by RzpSkinDeviceLimitsFrom and kept
// in deviceLimits, which RzpSkinSetDeviceLimits must fill before the skinnable and static-target
// tests can reflect the device. RzpSkinBoneIndexTable and RzpSkinMeshBoneUploads belong together:
// one gives the register offsets that vertices refer to, the other fills those registers.
static RzpSkinDeviceLimits deviceLimits = {};

RzpSkinDeviceLimits RzpSkinDeviceLimitsFrom(RzUInt32 devCaps, RzUInt32 devCaps2, RzUInt32 vertexShaderVersion,
                                            RzUInt32 pixelShaderVersion, RzUInt32 maxVertexShaderConst,
                                            RzUInt32 declTypes) {
    RzpSkinDeviceLimits limits = {};
    limits.hardwareTransform = (devCaps & RZP_SKIN_DEVCAPS_HWTRANSFORMANDLIGHT) ? RZ_TRUE : RZ_FALSE;
    limits.streamOffsets = (devCaps2 & RZP_SKIN_DEVCAPS2_STREAMOFFSET) ? RZ_TRUE : RZ_FALSE;
    limits.declTypes = declTypes;
    // The low word of a Direct3D shader version holds major and minor, so 0xFFFE0300 is compared
    // as 0x300, and 0x101 stands for version 1.1. Both shader stages must reach it.
    limits.shadersUsable = limits.hardwareTransform && (vertexShaderVersion & 0xFFFFu) >= 0x101 &&
                                   (pixelShaderVersion & 0xFFFFu) >= 0x101
                               ? RZ_TRUE
                               : RZ_FALSE;
    if (limits.shadersUsable) {
        limits.constantCount =
            maxVertexShaderConst < RZP_SKIN_MAX_CONSTANTS ? maxVertexShaderConst : RZP_SKIN_MAX_CONSTANTS;
        // Each bone takes three registers from what the non-bone constants leave over. The
        // comparison guards the unsigned subtraction, which would otherwise wrap to a huge bone
        // limit.
        limits.maxPaletteBones = limits.constantCount > RZP_SKIN_NON_BONE_REGISTERS
                                     ? (limits.constantCount - RZP_SKIN_NON_BONE_REGISTERS) / 3
                                     : 0;
    }
    return limits;
}

// Null resets everything to zero, after which no skin counts as shader-skinnable and
// RzpSkinD3D9StaticTarget answers true for every skin.
void RzpSkinSetDeviceLimits(const RzpSkinDeviceLimits *limits) {
    if (limits)
        deviceLimits = *limits;
    else
        deviceLimits = RzpSkinDeviceLimits{};
}

// The pointer leads to the live record, so its contents change with the next
// RzpSkinSetDeviceLimits; copy the struct to keep a snapshot.
const RzpSkinDeviceLimits *RzpSkinDeviceLimitsCurrent(void) { return &deviceLimits; }

RzBool RzpSkinHasSplitData(const RzpSkinData *skin) {
    // Read as signed, a mesh count with its top bit set is treated as no split data.
    return skin && skin->splitBlock && static_cast<RzInt32>(skin->splitMeshCount) > 0 ? RZ_TRUE : RZ_FALSE;
}

RzUInt32 RzpSkinPaletteNeed(const RzpSkinData *skin) {
    return RzpSkinHasSplitData(skin) ? skin->boneLimit : skin->usedBoneCount;
}

RzBool RzpSkinD3D9ShaderSkinnable(const RzpSkinData *skin) {
    return skin && deviceLimits.shadersUsable && skin->paletteBoneCount <= deviceLimits.maxPaletteBones ? RZ_TRUE
                                                                                                          : RZ_FALSE;
}

// False in one case only: the device transforms in hardware, the skin fails the shader test and
// there is no bump mapping.
RzBool RzpSkinD3D9StaticTarget(const RzpSkinData *skin, RzBool bumpMapped) {
    if (deviceLimits.hardwareTransform && RzpSkinD3D9ShaderSkinnable(skin)) return RZ_TRUE;
    return !deviceLimits.hardwareTransform || bumpMapped ? RZ_TRUE : RZ_FALSE;
}

// ---------------------------------------------------------------------------
// Declaration types

static RzInt32 FirstAvailable(RzUInt32 declTypes, const RzInt32 *types, const RzUInt32 *bits, RzInt32 n) {
    // The lists run from most to least preferred, and a zero bit marks a type that needs no
    // capability. With only the UBYTE4N bit set, the two-weight list passes over three entries and
    // yields UBYTE4N; with no bits set it ends at D3DCOLOR.
    for (RzInt32 i = 0; i < n; ++i)
        if (bits[i] == 0 || (declTypes & bits[i])) return types[i];
    return types[n - 1];
}

RzInt32 RzpSkinBlendWeightType(RzUInt32 maxWeights, RzUInt32 declTypes) {
    static const RzInt32 two[] = {RZ_DECLTYPE_USHORT2N, RZ_DECLTYPE_SHORT2N, RZ_DECLTYPE_DEC3N, RZ_DECLTYPE_UBYTE4N,
                                  RZ_DECLTYPE_D3DCOLOR};
    static const RzUInt32 twoBits[] = {RZ_DTCAPS_USHORT2N, RZ_DTCAPS_SHORT2N, RZ_DTCAPS_DEC3N, RZ_DTCAPS_UBYTE4N, 0};
    static const RzInt32 four[] = {RZ_DECLTYPE_USHORT4N, RZ_DECLTYPE_SHORT4N, RZ_DECLTYPE_UBYTE4N,
                                   RZ_DECLTYPE_D3DCOLOR};
    static const RzUInt32 fourBits[] = {RZ_DTCAPS_USHORT4N, RZ_DTCAPS_SHORT4N, RZ_DTCAPS_UBYTE4N, 0};
    static_assert(sizeof two / sizeof two[0] == sizeof twoBits / sizeof twoBits[0], "one bit per type");
    static_assert(sizeof four / sizeof four[0] == sizeof fourBits / sizeof fourBits[0], "one bit per type");
    // -1 means that no weight element is needed, as one bone then carries the whole vertex.
    if (maxWeights <= 1) return -1;
    if (maxWeights == 2) return FirstAvailable(declTypes, two, twoBits, 5);
    // DEC3N packs exactly three components into one 32-bit word, so it suits three weights but
    // cannot serve four.
    if (maxWeights == 3 && (declTypes & RZ_DTCAPS_DEC3N)) return RZ_DECLTYPE_DEC3N;
    return FirstAvailable(declTypes, four, fourBits, 4);
}

RzInt32 RzpSkinBlendIndexType(RzUInt32 maxWeights, RzUInt32 declTypes) {
    if (maxWeights <= 2) return RZ_DECLTYPE_SHORT2;
    return (declTypes & RZ_DTCAPS_UBYTE4) ? RZ_DECLTYPE_UBYTE4 : RZ_DECLTYPE_SHORT4;
}

RzInt32 RzpSkinNormalType(RzUInt32 declTypes) {
    return (declTypes & RZ_DTCAPS_DEC3N) ? RZ_DECLTYPE_DEC3N : RZ_DECLTYPE_FLOAT3;
}

// Works in place and looks at the first weight alone: (1.02, 0.3, 0, 0) becomes (1, 0, 0, 0),
// while a vertex whose first weight is 1 or less keeps all its weights.
RzpSkinData *RzpSkinClampLeadingWeights(RzpSkinData *skin) {
    if (!skin || !skin->dataBlock) return skin;
    for (RzInt32 v = 0; v < skin->vertexCount; ++v) {
        RzReal *w = &skin->vertexWeights[4 * v];
        if (w[0] > 1.0f) {
            w[0] = 1.0f;
            w[1] = w[2] = w[3] = 0.0f;
        }
    }
    return skin;
}

// Entry i becomes the offset of bone i's first register from the palette base, three registers per
// bone. Bones without a place in the palette keep 0. RzpSkinMeshBoneUploads must get the same node
// count and bone limit, or its registers will not match these offsets.
RzUInt8 *RzpSkinBoneIndexTable(RzpSkinData *skin, RzInt32 nodeCount, RzUInt32 maxPaletteBones,
                               RzUInt8 table[256]) {
    std::memset(table, 0, 256);
    if (!skin || nodeCount <= 0) return table;
    const RzUInt32 nodes = static_cast<RzUInt32>(nodeCount);
    if (RzpSkinHasSplitData(skin)) {
        // Changed in the skin itself, so a later RzpSkinMeshBoneUploads sends bone 0 to the
        // register this table names.
        if (skin->boneCount > 0 && skin->boneRemap[0] >= nodes) skin->boneRemap[0] = 0;
        // The remap has boneCount entries, the table 256.
        RzUInt32 n = skin->boneCount < nodes ? skin->boneCount : nodes;
        if (n > 256) n = 256;
        for (RzUInt32 i = 0; i < n; ++i)
            if (skin->boneRemap[i] != 0xFF) table[i] = static_cast<RzUInt8>(3 * skin->boneRemap[i]);
    } else if (maxPaletteBones < nodes) {
        // Too many nodes for the palette, so only used bones get a place, packed in list order:
        // used bones 2, 5, 6 give table[2] = 0, table[5] = 3 and table[6] = 6.
        for (RzUInt32 k = 0; k < skin->usedBoneCount && 3 * k < 256; ++k)
            table[skin->usedBones[k]] = static_cast<RzUInt8>(3 * k);
    } else {
        // maxPaletteBones is at most 81 (256 constants), so 3i stays a byte.
        for (RzUInt32 i = 0; i < nodes && 3 * i < 256; ++i) table[i] = static_cast<RzUInt8>(3 * i);
    }
    return table;
}

// ---------------------------------------------------------------------------
// Keys

RzD3D9VertexShaderKey RzpSkinShaderKeyBits(RzInt32 texSets, RzUInt32 formatFlags, RzBool fogEnabled,
                                                RzInt32 fogType) {
    RzD3D9VertexShaderKey key = (static_cast<RzUInt32>(texSets) & RZ_D3D9_KEY_COUNT_MASK) << RZ_D3D9_KEY_TEXSETS_SHIFT;
    if (formatFlags & 0x08u) key |= RZ_D3D9_KEY_PRELIT;
    if (formatFlags & 0x10u) key |= RZ_D3D9_KEY_NORMALS | RZ_D3D9_KEY_NORMALISE;
    if (formatFlags & 0x40u) key |= RZ_D3D9_KEY_MATERIAL_COLOUR;
    // A fog type outside 1 to 3 leaves the fog field at zero, the same as disabled fog, and cannot
    // spill into neighbouring key bits.
    if (fogEnabled && fogType >= 1 && fogType <= 3) key |= static_cast<RzUInt32>(fogType) << RZ_D3D9_KEY_FOG_SHIFT;
    return key;
}

// The old weight field is cleared before the new one goes in, so the function can be applied again
// to a key that already has weights.
RzD3D9VertexShaderKey RzpSkinKeyWithWeights(RzD3D9VertexShaderKey key, RzUInt32 maxWeights) {
    if (maxWeights > RZ_D3D9_KEY_MAX_WEIGHTS) maxWeights = RZ_D3D9_KEY_MAX_WEIGHTS;
    key &= ~(RZ_D3D9_KEY_WEIGHTS_MASK << RZ_D3D9_KEY_WEIGHTS_SHIFT);
    return key | (maxWeights << RZ_D3D9_KEY_WEIGHTS_SHIFT);
}

// Gives up lights one at a time, spot first, then point, then directional, and drops fog last,
// stopping as soon as the key fits. If even that is not enough, the returned key is still over the
// limit.
RzD3D9VertexShaderKey RzpSkinFitKeyToConstants(RzD3D9VertexShaderKey key, RzUInt32 paletteBones,
                                               RzUInt32 constantCount) {
    struct Field {
        RzUInt32 shift;
        RzUInt32 mask;
    };
    static const Field order[] = {
        {RZ_D3D9_KEY_SPOT_SHIFT, RZ_D3D9_KEY_COUNT_MASK},
        {RZ_D3D9_KEY_POINT_SHIFT, RZ_D3D9_KEY_COUNT_MASK},
        {RZ_D3D9_KEY_DIRECTIONAL_SHIFT, RZ_D3D9_KEY_COUNT_MASK},
    };
    auto fits = [&](RzD3D9VertexShaderKey k) {
        // Summed in 64 bits so that a huge bone count cannot wrap round and seem to fit. With 50
        // bones and 256 constants, the key itself may use up to 106 registers.
        return static_cast<RzUInt64>(RzD3D9VertexShaderKeyRegisters(k)) + 3ull * paletteBones <= constantCount;
    };
    for (const Field &f : order) {
        while (!fits(key) && ((key >> f.shift) & f.mask) != 0) key -= 1u << f.shift;
    }
    if (!fits(key)) key &= ~(RZ_D3D9_KEY_FOG_MASK << RZ_D3D9_KEY_FOG_SHIFT);
    return key;
}

// ---------------------------------------------------------------------------
// Bone uploads

namespace {

struct UploadList {
    RzpSkinBoneUpload *out;
    RzInt32 max;
    RzInt32 count;
    RzUInt32 constants;
    // Trims a run to whole bones that fit both the registers and the cache: with 256 constants, 5
    // bones at register 250 shrink to 2. A run that starts out of range, or arrives when the list
    // is full, is dropped without notice.
    void Add(RzUInt32 reg, RzUInt32 entry, RzUInt32 n) {
        if (reg >= constants || entry >= RZP_SKIN_CACHE_SLOTS || count >= max) return;
        const RzUInt32 fitRegisters = (constants - reg) / 3;
        if (n > fitRegisters) n = fitRegisters;
        if (n > RZP_SKIN_CACHE_SLOTS - entry) n = RZP_SKIN_CACHE_SLOTS - entry;
        if (n == 0) return;
        out[count++] = {reg, entry, n};
    }
};

}  // namespace

// Lists the copies from palette slots to constant registers that one mesh needs and returns how
// many there are. Registers are absolute, starting at base, and a bone's offset follows the same
// three cases as RzpSkinBoneIndexTable.
RzInt32 RzpSkinMeshBoneUploads(const RzpSkinData *skin, RzUInt32 mesh, RzInt32 nodeCount, RzUInt32 maxPaletteBones,
                               RzUInt32 constantCount, RzUInt32 base, RzUInt32 previousBase, RzpSkinBoneUpload *out,
                               RzInt32 max) {
    UploadList list = {out, max, 0, constantCount};
    if (!skin || nodeCount <= 0) return 0;
    const RzUInt32 nodes = static_cast<RzUInt32>(nodeCount);
    if (RzpSkinHasSplitData(skin)) {
        if (mesh >= skin->splitMeshCount) return 0;
        // Two levels of pairs: the mesh names its first run and run count, and each run names its
        // first bone and bone count. A run (4, 3) covers bones 4, 5 and 6.
        const RzUInt32 firstRun = skin->meshBoneRuns[2 * mesh], runs = skin->meshBoneRuns[2 * mesh + 1];
        for (RzUInt32 r = firstRun; r < firstRun + runs && r < skin->boneRunCount; ++r) {
            const RzUInt32 first = skin->boneRuns[2 * r], n = skin->boneRuns[2 * r + 1];
            // Bones go up singly because neighbours in a run may be remapped to registers that are
            // far apart.
            for (RzUInt32 i = first; i < first + n && i < skin->boneCount; ++i)
                if (skin->boneRemap[i] != 0xFF) list.Add(base + 3 * skin->boneRemap[i], i, 1);
        }
        return list.count;
    }
    // Without split data the upload does not depend on the mesh, so an unchanged base needs
    // nothing new. The first call must pass a previousBase that differs from base, or nothing is
    // uploaded.
    if (base == previousBase) return 0;
    if (maxPaletteBones < nodes || skin->usedBoneCount < nodes) {
        const bool packed = maxPaletteBones < nodes;
        for (RzUInt32 p = 0; p < skin->usedBoneCount;) {
            // Consecutive bone numbers merge into one upload. Used bones 2, 3, 4, 9 give two:
            // three bones from slot 2 and one from slot 9, at base and base + 9 when packed, or
            // base + 6 and base + 27 when not.
            RzUInt32 q = p + 1;
            while (q < skin->usedBoneCount && skin->usedBones[q] == skin->usedBones[q - 1] + 1) ++q;
            const RzUInt32 reg = base + 3 * (packed ? p : skin->usedBones[p]);
            list.Add(reg, skin->usedBones[p], q - p);
            p = q;
        }
    } else {
        list.Add(base, 0, nodes);
    }
    return list.count;
}

// Takes the inverse from the current shader world matrix rather than from the frame, which here
// only serves as part of the cache key. The shader world matrix must therefore be set before this
// call.
void *RzpSkinShaderPalette(RzFrame *frame, const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton) {
    RzD3D9Matrix4 m;
    RzD3D9ShaderInverseWorld(&m);
    RzAffineMatrix inverse;
    inverse.right = {m.m[0][0], m.m[0][1], m.m[0][2]};
    inverse.up = {m.m[1][0], m.m[1][1], m.m[1][2]};
    inverse.at = {m.m[2][0], m.m[2][1], m.m[2][2]};
    inverse.pos = {m.m[3][0], m.m[3][1], m.m[3][2]};
    // No type flags are claimed, since nothing is known here about the matrix being identity or
    // orthonormal.
    inverse.flags = 0;
    inverse.pad1 = inverse.pad2 = inverse.pad3 = 0;
    return RzpSkinFramePalette(RZP_SKIN_PALETTE_SHADER, frame, skin, skeleton, &inverse);
}

// Accepts only the plug-in's own matrix cache as `cache`. A null atomic has no skeleton, so
// RzpSkinFramePalette then returns null.
void *RzpSkinD3D9ShaderPalette(void *cache, RzDrawableAtomic *atomic, const RzpSkinData *skin) {
    if (!cache || cache != RzpSkinMatrixCache()) return nullptr;
    // Every atomic starts with its framed-object head.
    RzFrame *frame = atomic ? RzFramedObjectFrame(reinterpret_cast<RzFramedObjectHeader *>(atomic)) : nullptr;
    return RzpSkinShaderPalette(frame, skin, RzpSkinAtomicGetSkeleton(atomic));
}

// ---------------------------------------------------------------------------
// Fixed-function draw

RzBool RzpSkinNormalizeNormals(RzBool lighting, RzBool hardwareTransform, const RzAffineMatrix *world) {
    if (!lighting) return RZ_FALSE;
    // The matrix is not examined in this case; lit normals are always renormalised.
    if (hardwareTransform) return RZ_TRUE;
    if (!world || (world->flags & (RZ_MATRIX_TYPE_IDENTITY | RZ_MATRIX_TYPE_NORMAL))) return RZ_FALSE;
    const RzV3d *rows[3] = {&world->right, &world->up, &world->at};
    for (const RzV3d *r : rows) {
        const RzReal l = RzV3dDot(r, r);
        // These are squared lengths, so the accepted scale runs from about 0.95 to 1.05: a scale
        // of 1.04 gives 1.0816 and passes, while 1.06 gives 1.1236 and asks for normalising.
        if (l < 0.9f || l > 1.1f) return RZ_TRUE;
    }
    return RZ_FALSE;
}

// Bone palettes in the skin plug-in's matrix cache, the palette key, and the
// choice of blending routine for a skin.
#include <cstring>

#include "badevice.h"
#include "baframe.h"
#include "rzphanim.h"
#include "skinmatbl.h"
#include "skinpriv.h"

// Fills the plug-in's single matrix cache with one combined matrix per bone and picks the routine
// that blends vertices with it. The palette entry points end in RzpSkinFramePalette, which
// compares the request with RzpSkinState.key and, on a mismatch, multiplies the factors chosen by
// FactorsOf into the slots. All layouts share the one cache, so a returned palette holds only
// until the next build and has to be used before a different one is requested.
static const RzAffineMatrix kIdentity = {{1, 0, 0}, RZ_MATRIX_TYPE_IDENTITY_ALL, {0, 1, 0}, 0,
                                         {0, 0, 1}, 0, {0, 0, 0}, 0};

// Layout -1 equals none of the palette layouts, so the next request fails the key test and
// rebuilds. The cached matrices themselves stay untouched.
void RzpSkinPaletteForget(void) {
    RzpSkinState.key.skeleton = nullptr;
    RzpSkinState.key.skin = nullptr;
    RzpSkinState.key.frame = nullptr;
    RzpSkinState.key.renderFrame = 0;
    RzpSkinState.key.layout = -1;
}

void RzpSkinPaletteForgetSkin(const RzpSkinData *skin) {
    if (RzpSkinState.key.skin == skin) RzpSkinPaletteForget();
}

// The minimum is taken unsigned, which is why a node count of zero or less has to leave first. 60
// nodes and a 45-bone skin give 45; 300 of both give 256.
RzInt32 RzpSkinPaletteBoneCount(const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton) {
    if (!skin || !skeleton || skeleton->nodeCount <= 0) return 0;
    RzUInt32 n = static_cast<RzUInt32>(skeleton->nodeCount);
    if (skin->boneCount < n) n = skin->boneCount;
    if (n > RZP_SKIN_CACHE_SLOTS) n = RZP_SKIN_CACHE_SLOTS;
    return static_cast<RzInt32>(n);
}

void RzpSkinPaletteTranspose(RzReal slot[12], const RzAffineMatrix *a, const RzAffineMatrix *b) {
    RzAffineMatrix m;
    RzAffineMatrixProduct(&m, a, b);
    // Each group of four is one column of the product, so a dot product with (x, y, z, 1) yields
    // one output coordinate. For a plain move by (5, 6, 7) the first group is 1, 0, 0, 5, giving
    // x' = x + 5.
    const RzReal rows[12] = {m.right.x, m.up.x, m.at.x, m.pos.x, m.right.y, m.up.y,
                             m.at.y,    m.pos.y, m.right.z, m.up.z, m.at.z, m.pos.z};
    std::memcpy(slot, rows, sizeof rows);
}

// The three matrices the product of bone i is made of: the left pair is
// multiplied first, the result then by `right` (null: nothing more).
struct BoneFactors {
    const RzAffineMatrix *bind;
    const RzAffineMatrix *node;
    const RzAffineMatrix *right;
};

// The no-matrices flag is tested first, so when it is set the local-space flag has no effect and
// the inverse world matrix is still applied. Missing bind matrices, node matrices or node frames
// count as identity.
static BoneFactors FactorsOf(const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton, RzInt32 i,
                             const RzAffineMatrix *inverseWorld) {
    BoneFactors f;
    f.bind = skin->inverseMatrices ? &skin->inverseMatrices[i] : &kIdentity;
    if (skeleton->flags & RzpHAnimNoMatrices) {
        RzFrame *nodeFrame = skeleton->nodes ? skeleton->nodes[i].frame : nullptr;
        f.node = nodeFrame ? RzFrameWorldMatrix(nodeFrame) : &kIdentity;
        f.right = inverseWorld;
    } else {
        f.node = skeleton->matrices ? &skeleton->matrices[i] : &kIdentity;
        f.right = (skeleton->flags & RzpHAnimLocalSpace) ? nullptr : inverseWorld;
    }
    return f;
}

void *RzpSkinFramePalette(RzInt32 layout, RzFrame *frame, const RzpSkinData *skin,
                          const RzpHAnimSkeleton *skeleton, const RzAffineMatrix *inverseWorld) {
    void *cache = RzpSkinState.cache;
    if (!cache || !skin || !skeleton) return nullptr;
    // The shader layout stores the complement of the frame number, as a
    // second guard against taking one layout for another.
    RzUInt32 renderFrame = RzEngineInstance->renderFrame;
    // Frame 5 is stored as 0xFFFA, for example. Only the low 16 bits of the counter take part for
    // this layout.
    if (layout == RZP_SKIN_PALETTE_SHADER) renderFrame = ~renderFrame & 0xFFFFu;
    RzpSkinPaletteKey &key = RzpSkinState.key;
    if (key.layout == layout && key.skeleton == skeleton && key.skin == skin && key.frame == frame &&
        key.renderFrame == renderFrame)
        return cache;

    RzAffineMatrix inverse;
    // Worked out only after the key test has failed, so a cache hit costs no inversion. Without a
    // frame, the atomic's space is taken to be world space.
    if (!inverseWorld) {
        if (frame)
            RzAffineMatrixInverse(&inverse, RzFrameWorldMatrix(frame));
        else
            RzAffineMatrixCopy(&inverse, &kIdentity);
        inverseWorld = &inverse;
    }
    const RzInt32 n = RzpSkinPaletteBoneCount(skin, skeleton);
    RzUInt8 *bytes = static_cast<RzUInt8 *>(cache);
    for (RzInt32 i = 0; i < n; ++i) {
        const BoneFactors f = FactorsOf(skin, skeleton, i, inverseWorld);
        RzAffineMatrix left;
        const RzAffineMatrix *a = f.bind, *b = f.node;
        // The slot writers multiply exactly two matrices. With a right-hand factor, bind × node is
        // formed here and the writer adds the last product; without one, the writer does the only
        // product itself.
        if (f.right) {
            RzAffineMatrixProduct(&left, f.bind, f.node);
            a = &left;
            b = f.right;
        }
        switch (layout) {
        case RZP_SKIN_PALETTE_SSE:
            RzpSkinSSEPaletteProduct(reinterpret_cast<RzReal *>(bytes + RZP_SKIN_CACHE_SLOT_SIZE * i), a, b);
            break;
        case RZP_SKIN_PALETTE_SHADER: {
            RzReal slot[12];
            RzpSkinPaletteTranspose(slot, a, b);
            // Shader bones lie 48 bytes apart, so bone 2 starts at byte 96, where the other
            // layouts put it at byte 128.
            std::memcpy(bytes + RZP_SKIN_SHADER_BONE_SIZE * i, slot, sizeof slot);
            break;
        }
        default:
            RzpSkinPaletteTranspose(reinterpret_cast<RzReal *>(bytes + RZP_SKIN_CACHE_SLOT_SIZE * i), a, b);
            break;
        }
    }
    // From here on an equal request returns at once, even if node matrices have changed within the
    // render frame. Code that changes them in mid-frame needs RzpSkinPaletteForget to get a
    // rebuild.
    key.layout = layout;
    key.skeleton = skeleton;
    key.skin = skin;
    key.frame = frame;
    key.renderFrame = renderFrame;
    return cache;
}

static RzFrame *AtomicFrame(RzDrawableAtomic *atomic) {
    // Every atomic starts with its framed-object head.
    return atomic ? RzFramedObjectFrame(reinterpret_cast<RzFramedObjectHeader *>(atomic)) : nullptr;
}

void *RzpSkinX86Palette(RzDrawableAtomic *atomic, const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton) {
    return RzpSkinFramePalette(RZP_SKIN_PALETTE_X87, AtomicFrame(atomic), skin, skeleton, nullptr);
}

void *RzpSkinSSEPalette(RzDrawableAtomic *atomic, const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton) {
    return RzpSkinFramePalette(RZP_SKIN_PALETTE_SSE, AtomicFrame(atomic), skin, skeleton, nullptr);
}

const RzpSkinData *RzpSkinBlend(const RzpSkinData *skin, RzBool sse, const void *palette, RzInt32 count,
                                void *outPositions, const RzV3d *inPositions, void *outNormals,
                                const RzV3d *inNormals, RzInt32 stride) {
    if (!skin || !skin->dataBlock || !palette) return nullptr;
    // The weight and index arrays cover vertexCount vertices, so a larger count would read past
    // their ends.
    if (count > skin->vertexCount) count = skin->vertexCount;
    const RzReal *w = skin->vertexWeights;
    const RzUInt32 *ix = skin->vertexBoneIndices;
    if (skin->maxWeights >= 3) {
        (sse ? RzpSkinSSEBlend4 : RzpSkinX86Blend4)(count, w, ix, palette, outPositions, inPositions, outNormals,
                                                    inNormals, stride);
    } else if (skin->maxWeights == 2) {
        (sse ? RzpSkinSSEBlend2 : RzpSkinX86Blend2)(count, w, ix, palette, outPositions, inPositions, outNormals,
                                                    inNormals, stride);
    } else if (skin->usedBoneCount == 1) {
        // Slots are numbered by node, not by position in usedBones: if the only used bone is 7,
        // its slot starts at byte 448.
        const void *slot = static_cast<const RzUInt8 *>(palette) + RZP_SKIN_CACHE_SLOT_SIZE * skin->usedBones[0];
        (sse ? RzpSkinSSEBlendSingle : RzpSkinX86BlendSingle)(count, slot, outPositions, inPositions, outNormals,
                                                              inNormals, stride);
    } else {
        (sse ? RzpSkinSSEBlend1 : RzpSkinX86Blend1)(count, ix, palette, outPositions, inPositions, outNormals,
                                                    inNormals, stride);
    }
    return skin;
}

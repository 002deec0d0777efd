// Bone palettes and CPU vertex blending of skinned atomics.
//
// A palette holds, for every node of the driving skeleton, the skin's inverse
// bind matrix times the node's current matrix, brought into the atomic's own
// space. It is built in the skin plug-in's matrix cache in one of three
// layouts (M = the combined matrix, rows right, up, at, position; a point v
// maps to v × M):
// - x87: 64-byte slot per bone whose first 48 bytes hold three rows of four
//   floats (M00, M10, M20, M30), (M01, M11, M21, M31), (M02, M12, M22, M32),
//   so that x' = row0 · (x, y, z, 1) and so on;
// - SSE: 64-byte slot per bone holding M's four rows, each fourth component 0;
// - shader: 48 bytes per bone, the x87 rows packed (bone i at byte 48 i), as
//   vertex-shader constants.
// Slot i belongs to node i. A palette is rebuilt only when its key (skeleton,
// skin, atomic frame, render frame, layout) differs from the cached one, so
// atomics under one frame that share a skeleton and skin build it once.
//
// The blending routines transform morph target 0's positions (and normals)
// by the palette into vertex memory: positions at the start of each output
// vertex, normals wherever outNormals points (12 bytes further in a packed
// position-normal vertex), each output advancing by `stride` bytes. The
// "X86" family is the portable scalar one (for the x87 layout), the "SSE"
// family uses SSE registers where the build has them (else it computes the
// same sums in scalar code). A vertex owned by one bone gets the same bits
// from both (x·right + y·up + z·at + position in that order); a vertex of
// several bones may differ in rounding, since the X86 family weights each
// bone's transform while the SSE family blends the matrices first.
#ifndef SKINMATBL_H
#define SKINMATBL_H

#include "rztypes.h"
#include "plcore/bamatrix.h"
#include "rzpskin.h"

struct RzFrame;

enum RzpSkinPaletteLayout : RzInt32 {
    RZP_SKIN_PALETTE_X87 = 0,
    RZP_SKIN_PALETTE_SSE = 1,
    RZP_SKIN_PALETTE_SHADER = 2,
};
// Bytes of one shader-layout bone (three constant registers).
#define RZP_SKIN_SHADER_BONE_SIZE 48

// Bones a palette fills: the smallest of the skeleton's node count, the
// skin's bone count and the cache's 256 slots (0 without a skeleton).
RzInt32 RzpSkinPaletteBoneCount(const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton);

// Builds (or finds cached) the palette of a skin driven by a skeleton for an
// atomic hanging on `frame`, in a layout. inverseWorld replaces the inverse
// of the frame's world matrix when given (the shader palette passes the
// inverse of the shader world matrix). Returns the cache, or null while the
// plug-in is closed or for a null skin or skeleton. Per bone i (B = inverse
// bind matrix i, identity when the skin has none; W⁻¹ = the inverse world):
// skeleton flag 0x2 (no matrices): B × (world matrix of node i's frame,
// identity without one) × W⁻¹; flag 0x4000 (local space): B × node matrix i;
// otherwise B × node matrix i × W⁻¹.
void *RzpSkinFramePalette(RzInt32 layout, RzFrame *frame, const RzpSkinData *skin,
                          const RzpHAnimSkeleton *skeleton, const RzAffineMatrix *inverseWorld);
// The x87 and SSE palettes of an atomic (its frame's world matrix).
void *RzpSkinX86Palette(RzDrawableAtomic *atomic, const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton);
void *RzpSkinSSEPalette(RzDrawableAtomic *atomic, const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton);

// One x87 slot (12 floats) of a × b.
void RzpSkinPaletteTranspose(RzReal slot[12], const RzAffineMatrix *a, const RzAffineMatrix *b);
// One SSE slot (16 floats, 16-byte aligned) of a × b, fourth components 0.
void RzpSkinSSEPaletteProduct(RzReal *slot, const RzAffineMatrix *a, const RzAffineMatrix *b);

// Blending routines. count vertices; weights: 4 per vertex; indices: one
// word per vertex (byte k = bone of weight k); palette: 64-byte slots in the
// routine's layout; outNormals null: normals are not written (inNormals is
// then not read). Weights are tested by their bits: "> 0" means a positive
// non-zero float; the first weight counts as "1.0 or more" by comparing its
// bits with those of 1.0 as signed (X86) or unsigned (SSE) integers.
// - Blend4: first weight ≥ 1: bone of byte 0 alone; else w0·M0 + w1·M1, plus
//   w2·M2 when w2 > 0, plus w3·M3 when w2 > 0 and w3 > 0.
// - Blend2: first weight ≥ 1: bone 0 alone; else w0·M0 + w1·M1.
// - Blend1: every vertex by the bone of its byte 0.
// - BlendSingle: every vertex by one slot.
typedef void (*RzpSkinBlendFunc)(RzInt32 count, const RzReal *weights, const RzUInt32 *indices,
                                 const void *palette, void *outPositions, const RzV3d *inPositions,
                                 void *outNormals, const RzV3d *inNormals, RzInt32 stride);
void RzpSkinX86Blend4(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride);
void RzpSkinX86Blend2(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride);
void RzpSkinX86Blend1(RzInt32 count, const RzUInt32 *indices, const void *palette, void *outPositions,
                      const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals, RzInt32 stride);
void RzpSkinX86BlendSingle(RzInt32 count, const void *slot, void *outPositions, const RzV3d *inPositions,
                           void *outNormals, const RzV3d *inNormals, RzInt32 stride);
void RzpSkinSSEBlend4(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride);
void RzpSkinSSEBlend2(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                      void *outPositions, const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals,
                      RzInt32 stride);
void RzpSkinSSEBlend1(RzInt32 count, const RzUInt32 *indices, const void *palette, void *outPositions,
                      const RzV3d *inPositions, void *outNormals, const RzV3d *inNormals, RzInt32 stride);
void RzpSkinSSEBlendSingle(RzInt32 count, const void *slot, void *outPositions, const RzV3d *inPositions,
                           void *outNormals, const RzV3d *inNormals, RzInt32 stride);
// For skinned patches, walking the vertices backwards with the palette in
// the SSE slot layout (engine rows). A vertex's weights are used up to the
// first one that is not positive: the first product is stored and later
// ones summed onto it, and without a positive first weight the output is
// left alone.
void RzpSkinX86BlendReverse4(RzInt32 count, const RzReal *weights, const RzUInt32 *indices, const void *palette,
                             void *outPositions, const RzV3d *inPositions, void *outNormals,
                             const RzV3d *inNormals, RzInt32 stride);
// 1 when this build compiled the SSE family with SSE instructions.
RzBool RzpSkinSSECompiled(void);

// Blends a skin with the routine its weights call for, of one family
// (sse: the SSE family on an SSE palette, else the X86 family on an x87
// palette): maxWeights 3 or 4 → Blend4; 2 → Blend2; 1 with one used bone →
// BlendSingle with that bone's slot; 1 otherwise → Blend1. count is at most
// the skin's vertex count. Returns skin, or null for a skin without arrays.
const RzpSkinData *RzpSkinBlend(const RzpSkinData *skin, RzBool sse, const void *palette, RzInt32 count,
                                void *outPositions, const RzV3d *inPositions, void *outNormals,
                                const RzV3d *inNormals, RzInt32 stride);

#endif

// The decisions of skin rendering on Direct3D 9 that need no device: the
// device limits a skin is measured against, whether a vertex shader can
// blend a skin, where CPU blending writes, the blend weight and index types
// of the vertex declaration, the bone-index table that turns bone indices
// into constant registers, the vertex-shader key of a skinned mesh and the
// lights it loses to fit the constants, the bone-palette uploads of a mesh
// and the normal renormalisation of the fixed-function draw. Portable: the
// type and capability numbers are Direct3D 9's, declared without its
// headers; the Direct3D 9 side (rzpskind3d9.h) applies them.
#ifndef SKINRENDER_H
#define SKINRENDER_H

#include "d3d9vertexshaderkey.h"
#include "plcore/bamatrix.h"
#include "rzpskin.h"

struct RzFrame;

// ---------------------------------------------------------------------------
// Device limits

// D3DCAPS9 bits read here.
#define RZP_SKIN_DEVCAPS_HWTRANSFORMANDLIGHT 0x10000u
#define RZP_SKIN_DEVCAPS2_STREAMOFFSET 0x1u
// Registers that are not bones: the transform (4), the ambient colour and a
// few more; what is left holds three registers per bone.
#define RZP_SKIN_NON_BONE_REGISTERS 12
#define RZP_SKIN_MAX_CONSTANTS 256

struct RzpSkinDeviceLimits {
    RzBool hardwareTransform;  // DevCaps bit 0x10000
    RzBool shadersUsable;      // hardware transform and vertex and pixel shaders 1.1 or later
    RzUInt32 constantCount;    // vertex-shader constants, at most 256; 0 without usable shaders
    RzUInt32 maxPaletteBones;  // (constantCount - 12) / 3; 0 without usable shaders
    RzUInt32 declTypes;        // the DeclTypes bits declarations may use
    RzBool streamOffsets;      // DevCaps2 bit 0x1
};

// The limits of a device from its caps. The constant count is capped at 256
// so that 3 x a bone's palette slot always fits the byte table of bone
// registers and no more bones are asked for than the byte indices address.
RzpSkinDeviceLimits RzpSkinDeviceLimitsFrom(RzUInt32 devCaps, RzUInt32 devCaps2, RzUInt32 vertexShaderVersion,
                                            RzUInt32 pixelShaderVersion, RzUInt32 maxVertexShaderConst,
                                            RzUInt32 declTypes);
// The plug-in's limits (read when the plain skin pipeline is created; all
// zero before).
void RzpSkinSetDeviceLimits(const RzpSkinDeviceLimits *limits);
const RzpSkinDeviceLimits *RzpSkinDeviceLimitsCurrent(void);

// Bone matrices one render of the skin needs: boneLimit with split data,
// else usedBoneCount.
RzUInt32 RzpSkinPaletteNeed(const RzpSkinData *skin);
// 1 when the skin has split data (a split block and splitMeshCount > 0).
RzBool RzpSkinHasSplitData(const RzpSkinData *skin);
// 1 when a vertex shader can blend the skin: shaders are usable and its
// paletteBoneCount fits maxPaletteBones (so a skin of 82 bones without
// split data on a device of 256 constants is blended on the processor).
RzBool RzpSkinD3D9ShaderSkinnable(const RzpSkinData *skin);
// Where CPU blending writes: 1 (a static range, locked each frame) when a
// shader could blend the skin, or when the device has no hardware transform
// or one of the instance's materials is bump-mapped; 0 (per-frame dynamic
// space) otherwise.
RzBool RzpSkinD3D9StaticTarget(const RzpSkinData *skin, RzBool bumpMapped);

// ---------------------------------------------------------------------------
// Vertex declaration of a shader-skinned geometry

// Blend-weight element type for a weight count on a device with these
// DeclTypes bits (the first the device has): 2 weights USHORT2N, SHORT2N,
// DEC3N, UBYTE4N, D3DCOLOR; 3 weights DEC3N, then as 4; 4 weights USHORT4N,
// SHORT4N, UBYTE4N, D3DCOLOR. -1 for 1 weight (no weights element).
RzInt32 RzpSkinBlendWeightType(RzUInt32 maxWeights, RzUInt32 declTypes);
// Blend-index element type: SHORT2 for 1 or 2 weights; UBYTE4 for 3 or 4
// when the device has it, else SHORT4.
RzInt32 RzpSkinBlendIndexType(RzUInt32 maxWeights, RzUInt32 declTypes);
// Normal (and tangent) element type: DEC3N when the device has it, else FLOAT3.
RzInt32 RzpSkinNormalType(RzUInt32 declTypes);

// Every vertex whose first weight exceeds 1.0 gets (1, 0, 0, 0), stored back
// into the skin (what a shader-skinned skin packs). Returns skin.
RzpSkinData *RzpSkinClampLeadingWeights(RzpSkinData *skin);

// Fills the 256 byte offsets into the constant registers that packed bone
// indices go through, and returns table. With split data, node i (i below
// both the bone and node counts) gets 3 x boneRemap[i] unless its remap
// entry is 255; boneRemap[0] is reset to 0 first when it is past the last
// node. Without split data and with fewer palette bones than nodes, the
// k-th used bone gets 3k; in every other case node i gets 3i. All other
// entries stay 0.
RzUInt8 *RzpSkinBoneIndexTable(RzpSkinData *skin, RzInt32 nodeCount, RzUInt32 maxPaletteBones, RzUInt8 table[256]);

// ---------------------------------------------------------------------------
// Vertex-shader keys and constants

// The key a skinned atomic's meshes start from: byte 1 = texture-set count x
// 16; byte 2 adds 0x10 for prelit colours, 0x60 for normals and 0x80 for
// geometry tinted by the material colour (format flag 0x40); with fog on,
// byte 3 bits 0-1 = the fog type (1 to 3).
RzD3D9VertexShaderKey RzpSkinShaderKeyBits(RzInt32 texSets, RzUInt32 formatFlags, RzBool fogEnabled,
                                                RzInt32 fogType);
// The key with its bone-weight count (byte 2 bits 1-3; at most 4).
RzD3D9VertexShaderKey RzpSkinKeyWithWeights(RzD3D9VertexShaderKey key, RzUInt32 maxWeights);
// Drops lights from a key until its registers plus 3 x paletteBones fit the
// constant count, in this order, one at a time: spot lights (low four bits
// of byte 1), point lights (high four bits of byte 0), directional lights
// (low four bits of byte 0), then fog (byte 3 bits 0-1, at once). The
// lights that remain keep their registers. Returns the key (which may still
// not fit when nothing was left to drop).
RzD3D9VertexShaderKey RzpSkinFitKeyToConstants(RzD3D9VertexShaderKey key, RzUInt32 paletteBones,
                                               RzUInt32 constantCount);

// One upload of bone matrices: `count` consecutive palette entries from
// `firstEntry` into 3 x count registers from `firstRegister`.
struct RzpSkinBoneUpload {
    RzUInt32 firstRegister;
    RzUInt32 firstEntry;
    RzUInt32 count;
};
#define RZP_SKIN_MAX_UPLOADS 256
// The uploads mesh `mesh` needs with bones from register `base`
// (previousBase: the previous mesh's base, ~0u before the first mesh). With
// split data, each bone of the mesh's runs goes to base + 3 x its remap entry;
// without, nothing when base equals previousBase, else each run of
// consecutive used bones at list position p goes to base + 3p when the
// palette has fewer bones than the skeleton nodes, to base + 3 x the bone when
// only fewer bones are used than nodes, and otherwise all nodes go at once.
// Uploads that would pass the constant count or palette entries past the 256
// slots are cut off; meshes without split runs get none. Writes at most
// `max` uploads and returns how many.
RzInt32 RzpSkinMeshBoneUploads(const RzpSkinData *skin, RzUInt32 mesh, RzInt32 nodeCount, RzUInt32 maxPaletteBones,
                               RzUInt32 constantCount, RzUInt32 base, RzUInt32 previousBase, RzpSkinBoneUpload *out,
                               RzInt32 max);

// The shader-layout palette of an atomic's skin, driven by the atomic's
// skeleton and brought into the space of the current shader world matrix
// (d3d9shaderworld.h) instead of the atomic frame's. Returns the matrix
// cache (the one `cache` names), or null without a skeleton or cache.
void *RzpSkinD3D9ShaderPalette(void *cache, RzDrawableAtomic *atomic, const RzpSkinData *skin);
// The same for an atomic frame and a skeleton given directly.
void *RzpSkinShaderPalette(RzFrame *frame, const RzpSkinData *skin, const RzpHAnimSkeleton *skeleton);

// ---------------------------------------------------------------------------
// Fixed-function draw

// D3DRS_NORMALIZENORMALS for a CPU-skinned draw: off when unlit, on with
// hardware transform; otherwise off when the world matrix cannot scale (it
// has the identity or unit-rows flag, 0x20001, or its three axis rows all
// have squared lengths between 0.9 and 1.1) and on when it can.
RzBool RzpSkinNormalizeNormals(RzBool lighting, RzBool hardwareTransform, const RzAffineMatrix *world);

#endif

// Skin plug-in: every vertex of a geometry may move with as many as four
// bones. A geometry carries the skin record with the bind data (how many
// bones, each vertex's bone indices and weights, an inverse bind matrix for
// every bone, and optional bone-split data for vertex shaders short of
// constants); the skeleton whose
// node matrices drive the bones hangs on an atomic. The plug-in streams the
// skin with its geometry, reads an older form from atomic chunks, owns the
// pool of skin records and the work area in which bone palettes are built,
// and keeps the two skin pipelines (plain and material effects) that the
// Direct3D 9 side creates.
#ifndef RZPSKIN_H
#define RZPSKIN_H

#include "rztypes.h"
#include "badevice.h"
#include "plcore/bamatrix.h"
#include "plcore/bastream.h"

struct RzPolyGeometry;
struct RzDrawableAtomic;
struct RzRenderPipeline;
struct RzpHAnimSkeleton;

#define RZP_SKIN_PLUGIN_ID 0x116
// Material effects and the one other plug-in a skin pipeline may ask for.
#define RZP_SKIN_MATFX_PLUGIN_ID 0x120
#define RZP_SKIN_EXTRA_PLUGIN_ID 0x12E

// Most weights (and bone indices) a vertex has.
#define RZP_SKIN_MAX_WEIGHTS 4
// Most bones the skin stream can carry: its header holds the counts in bytes.
#define RZP_SKIN_MAX_STREAM_BONES 255
// Bone indices are bytes, so no skin addresses more bones than this.
#define RZP_SKIN_MAX_BONES 256
// The matrix cache: 256 slots of 64 bytes, 16-byte aligned.
#define RZP_SKIN_CACHE_SLOTS 256
#define RZP_SKIN_CACHE_SLOT_SIZE 64
#define RZP_SKIN_CACHE_BYTES (RZP_SKIN_CACHE_SLOTS * RZP_SKIN_CACHE_SLOT_SIZE)

// Geometry format flag of native geometry (vertex data only in device form).
#define RZP_SKIN_GEOMETRY_NATIVE 0x1000000u
// Platform word of a native skin chunk written for Direct3D 9.
#define RZP_SKIN_NATIVE_PLATFORM 9u

// Errors raised with plug-in id 0x116.
enum RzpSkinErrorCode : RzInt32 {
    RZP_SKIN_ERR_BAD_SKIN = 1,        // counts, bone indices or split data no valid skin has
    RZP_SKIN_ERR_TOO_MANY_BONES = 2,  // the stream cannot carry the skin's bone counts
};

// One skinned geometry's bind data. Records come from the plug-in's pool,
// zero-filled.
struct RzpSkinData {
    RzUInt32 boneCount;          // inverse matrices held
    RzUInt32 usedBoneCount;      // entries of usedBones
    RzUInt8 *usedBones;          // distinct bones that carry weight; ascending once attached
    RzAffineMatrix *inverseMatrices;  // one per bone, 16-byte aligned
    RzUInt32 maxWeights;         // 1..4 leading weights any vertex uses
    RzUInt32 *vertexBoneIndices; // per vertex: byte k (least significant first) = bone of weight k
    RzReal *vertexWeights;       // per vertex 4 weights, in the order of the index bytes
    RzUInt32 paletteBoneCount;   // bone matrices one render needs (set when instanced)
    RzUInt32 hardwareSkinned;    // 1 when a vertex shader blends this geometry (set when instanced)
    RzUInt32 boneLimit;          // most bones one split mesh needs
    RzUInt32 splitMeshCount;     // split meshes; 0 (or negative as a signed word): no split data
    RzUInt32 boneRunCount;       // bone runs
    RzUInt8 *splitBlock;         // boneRemap, meshBoneRuns, boneRuns in one allocation
    RzUInt8 *boneRemap;          // boneCount bytes: palette slot of each bone, 255 = none
    RzUInt8 *meshBoneRuns;       // splitMeshCount x {first run, run count}
    RzUInt8 *boneRuns;           // boneRunCount x {first bone, bone count}
    void *dataBlock;             // the allocation behind the four arrays above it
    RzInt32 vertexCount;         // vertices the index and weight arrays hold
};

// Skin pipelines an atomic may use.
enum RzpSkinPipelineType : RzInt32 {
    RzpSkinPipelinePlain = 1,
    RzpSkinPipelineMatFx = 2,  // material effects; plain without plug-in 0x120
    RzpSkinPipelineExtra = 3,  // needs plug-in 0x12E; draws with the plain pipeline
};

// Pipeline slots.
#define RZP_SKIN_PIPELINE_SLOT_PLAIN 0
#define RZP_SKIN_PIPELINE_SLOT_MATFX 1
#define RZP_SKIN_PIPELINE_SLOTS 2
// Flags the plug-in's engine open hands to its platform record's open.
#define RZP_SKIN_CREATE_PLAIN 0x2u
#define RZP_SKIN_CREATE_MATFX 0x4u

// The skin plug-in's device side (see RzPlatformRecord in badevice.h): open
// gets RZP_SKIN_CREATE_* flags and the RZP_SKIN_PIPELINE_SLOTS pipeline
// slots and makes the pipelines the flags ask for (1 when all of them
// exist); close deletes them. No per-object operations.
struct RzpSkinPlatformOps {
    static constexpr RzInt32 kPluginId = RZP_SKIN_PLUGIN_ID;
    static constexpr RzUInt32 kVersion = 1;
};
typedef RzPlatformRecord<RzpSkinPlatformOps> RzpSkinPlatform;

// ---------------------------------------------------------------------------
// Plug-in

// Registers the plug-in's engine data and, once the world's registries exist,
// its geometry and atomic data with their stream handlers. Before the engine
// opens. 1, or 0 when a registration was refused. The engine open uses the
// platform record the engine instance holds (RzEngineAttachPlatform); with
// none the skin pipelines stay empty.
RzBool RzpSkinAttach(void);
// Pipeline slot 0 (plain) or 1 (material effects); null for another slot,
// while the engine is closed or without a platform record.
RzRenderPipeline *RzpSkinPipeline(RzInt32 slot);
// The 16-byte aligned matrix cache (RZP_SKIN_CACHE_BYTES), null while the
// engine is closed.
void *RzpSkinMatrixCache(void);

// ---------------------------------------------------------------------------
// Skin records

// A zero-filled record from the pool (started engine only). Null with
// 0x80000013 when none can be had (0x80000001 while the plug-in is closed).
RzpSkinData *RzpSkinCreate(void);
// Allocates the data block of a record without one: used-bone list, inverse
// matrices (identity flags not set: all zero), vertex indices and weights,
// all zero. Sets boneCount, usedBoneCount, vertexCount and the array
// pointers. Null (the record unchanged): 0x80000013 when memory ran out,
// RZP_SKIN_ERR_BAD_SKIN for counts above RZP_SKIN_MAX_BONES bones, more used
// bones than bones, a vertex count outside 0..0xFFFF or a record that
// already has a block.
RzpSkinData *RzpSkinAllocateData(RzpSkinData *skin, RzUInt32 boneCount, RzUInt32 usedBoneCount,
                                 RzInt32 vertexCount);
// Frees the data and split blocks and returns the record to the pool. Null
// is accepted. Returns null.
RzpSkinData *RzpSkinDestroy(RzpSkinData *skin);

// Orders each vertex's weights largest first (index bytes moved alongside)
// unless its first weight is 1.0 or more, then sorts the used-bone list
// ascending. Weights compare as 32-bit signed integers, so only
// non-negative weights order correctly. Returns skin.
RzpSkinData *RzpSkinSortVertexData(RzpSkinData *skin);
// Rebuilds the used-bone list from the weights below maxWeights whose bits
// are not all zero (−0.0 counts), in order of first use. The list has room
// for boneCount entries; indices are expected to be below boneCount.
// Returns skin.
RzpSkinData *RzpSkinBuildUsedBones(RzpSkinData *skin);
// maxWeights := the largest leading run of weights any vertex uses (1..4),
// from weights whose bits are not all zero. Returns skin.
RzpSkinData *RzpSkinDeriveMaxWeights(RzpSkinData *skin);
// 1 when every weighted index byte (weights below maxWeights with bits not
// all zero), every used bone and the split data address only bones below
// boneCount and maxWeights is 1..4; else 0.
RzBool RzpSkinIsConsistent(const RzpSkinData *skin);

// Accessors.
RzUInt32 RzpSkinGetBoneCount(const RzpSkinData *skin);
RzAffineMatrix *RzpSkinGetInverseMatrices(const RzpSkinData *skin);
RzReal *RzpSkinGetVertexWeights(const RzpSkinData *skin);
RzUInt32 *RzpSkinGetVertexBoneIndices(const RzpSkinData *skin);

// ---------------------------------------------------------------------------
// Split data (bone runs for vertex shaders with few constants)

// Bytes the split section takes in the stream: 12, plus boneCount +
// 2 (splitMeshCount + boneRunCount) when splitMeshCount > 0.
RzInt32 RzpSkinSplitSize(const RzpSkinData *skin);
// Reads the split section into a record that has bones; at most `available`
// bytes may be read. The stream, or null: 0x8000001a when the section does
// not fit in `available` or a read comes short (every byte of the block must
// arrive), 0x80000013 when the block cannot be allocated, RZP_SKIN_ERR_BAD_SKIN
// for runs outside the bones; the record then has no split block.
RzByteStream *RzpSkinSplitRead(RzByteStream *stream, RzpSkinData *skin, RzUInt32 available);
// Writes the split section: the stream or null.
RzByteStream *RzpSkinSplitWrite(RzByteStream *stream, const RzpSkinData *skin);
// Frees the split block and zeroes the six split fields. Returns skin.
RzpSkinData *RzpSkinSplitFree(RzpSkinData *skin);

// ---------------------------------------------------------------------------
// Streams. The geometry's extension callbacks call these with the geometry's
// vertex count and native flag.

// Bytes the skin sub-chunk of a geometry of vertexCount vertices takes; 0
// for no skin or native geometry (nothing is written then).
RzInt32 RzpSkinStreamSize(const RzpSkinData *skin, RzInt32 vertexCount, RzBool native);
// Writes the skin sub-chunk body. The stream, or null: RZP_SKIN_ERR_TOO_MANY_BONES
// for more than 255 bones or used bones, RZP_SKIN_ERR_BAD_SKIN when the
// skin's arrays do not hold vertexCount vertices, or a write error.
RzByteStream *RzpSkinStreamWrite(RzByteStream *stream, const RzpSkinData *skin, RzInt32 vertexCount);
// Reads a skin sub-chunk body of `length` bytes (current, older or native
// form) into a new record, which is not sorted yet. Exactly `length` bytes
// are consumed on success. Null on failure, with nothing left allocated:
// 0x8000001a for a short read or counts that do not fit in `length`,
// RZP_SKIN_ERR_BAD_SKIN for bone indices or used bones not below the bone
// count, a weight count above 4 or a non-zero fourth header byte,
// 0x80000004 for a native chunk of another version (a native chunk for
// another platform fails without error), 0x80000013 when memory ran out.
RzpSkinData *RzpSkinStreamRead(RzByteStream *stream, RzInt32 length, RzInt32 vertexCount, RzBool native);
// Reads the older skin form that atomic chunks carry (body of `length`
// bytes) for a geometry of vertexCount vertices. Null on failure as above.
RzpSkinData *RzpSkinAtomicStreamRead(RzByteStream *stream, RzInt32 length, RzInt32 vertexCount);

// ---------------------------------------------------------------------------
// Geometries and atomics (available once the world module's registries are
// linked in)

// The skin of a geometry, or null.
RzpSkinData *RzpSkinOfGeometry(const RzPolyGeometry *geometry);
// Stores the skin (or none) of a geometry; a previous record is detached,
// not destroyed (its owner frees it). A new record is sorted
// (RzpSkinSortVertexData). The geometry then owns the record and destroys
// it with itself. Returns geometry.
RzPolyGeometry *RzpSkinGeometrySetSkin(RzPolyGeometry *geometry, RzpSkinData *skin);
// Stores the skeleton that drives an atomic's skin. Returns atomic.
RzDrawableAtomic *RzpSkinAtomicSetSkeleton(RzDrawableAtomic *atomic, RzpHAnimSkeleton *skeleton);
RzpHAnimSkeleton *RzpSkinAtomicGetSkeleton(const RzDrawableAtomic *atomic);
// Picks the atomic's pipeline by type; 2 becomes 1 when plug-in 0x120 is
// missing, 3 becomes 1 when 0x12E is; type 2 then takes slot 1, every other
// type slot 0. Never fails. Returns atomic.
RzDrawableAtomic *RzpSkinAtomicSelectPipeline(RzDrawableAtomic *atomic, RzInt32 type);
// The pipeline slot of a type: 1 for type 2, else 0.
RzInt32 RzpSkinPipelineSlotOfType(RzInt32 type);

#endif

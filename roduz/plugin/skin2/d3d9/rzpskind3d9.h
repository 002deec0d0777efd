// Skin rendering on Direct3D 9: the two skin pipelines (plain and material
// effects), each one node "nodeD3D9SkinAtomicAllInOne.csl" that keeps a
// skinned atomic's instance record, blends its vertices on the processor
// into vertex memory or lets a generated vertex shader blend them with the
// bone palette in vertex-shader constants, and draws. Windows only; the
// decisions it applies are in skinrender.h.
#ifndef RZPSKIND3D9_H
#define RZPSKIND3D9_H

#include <d3d9.h>

#include "d3d9instance.h"
#include "d3d9vertexshaderkey.h"
#include "pipe/p2/p2define.h"
#include "rzpskin.h"
#include "skinrender.h"

struct RzDrawableAtomic;

// ---------------------------------------------------------------------------
// Node callbacks

// Fixed-function draw of an instance record: (entry, object, object kind 1,
// geometry format flags).
typedef void (*RzpSkinD3D9RenderCallback)(RzArenaEntry *entry, void *object, RzUInt32 kind, RzUInt32 flags);
// Sets the fixed-function lights of an atomic (the object).
typedef void (*RzpSkinD3D9LightingCallback)(void *atomic);
// The key an atomic's meshes start from.
typedef RzD3D9VertexShaderKey (*RzpSkinD3D9KeyBeginCallback)(RzDrawableAtomic *atomic);
// Writes the atomic's light block (from c4) into `buffer` (room for
// RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS) and its light counts into the key.
typedef void (*RzpSkinD3D9ShaderLightsCallback)(RzDrawableAtomic *atomic, RzReal *buffer, RzD3D9VertexShaderKey *key);
// A mesh's key from the atomic's.
typedef RzD3D9VertexShaderKey (*RzpSkinD3D9MeshKeyCallback)(RzD3D9VertexShaderKey key, const RzD3D9MeshInstance *mesh);
// Draws one mesh with its vertex shader (set in the mesh record). 1 / 0.
typedef RzBool (*RzpSkinD3D9MeshDrawCallback)(RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                             RzD3D9VertexShaderKey key, const RzD3D9ShaderConstantMap *map);
// After the last mesh of a shader-skinned atomic.
typedef void (*RzpSkinD3D9ShaderEndCallback)(void);

// The node's private data, filled by the node's init callback. The five
// shader slots are null when the device cannot use vertex shaders.
struct RzpSkinD3D9NodeCallbacks {
    RzpSkinD3D9RenderCallback render;
    RzpSkinD3D9LightingCallback lighting;
    RzpSkinD3D9KeyBeginCallback keyBegin;
    RzpSkinD3D9ShaderLightsCallback shaderLights;
    RzpSkinD3D9MeshKeyCallback meshKey;
    RzpSkinD3D9MeshDrawCallback meshDraw;
    RzpSkinD3D9ShaderEndCallback shaderEnd;
};

#define RZP_SKIN_D3D9_NODE_NAME "nodeD3D9SkinAtomicAllInOne.csl"
// Sub-identifiers of the two pipelines (with plug-in id 0x116).
#define RZP_SKIN_D3D9_PIPELINE_PLAIN 1u
#define RZP_SKIN_D3D9_PIPELINE_MATFX 2u

// ---------------------------------------------------------------------------
// Plug-in

// Hands this Direct3D 9 side's platform record to the engine instance and
// attaches the skin plug-in: when the engine opens, the record's open makes
// the plain skin pipeline (slot 0; its creation reads the device limits) and,
// with the material-effects plug-in attached, the material-effects one
// (slot 1); the last close deletes them. Between boot and open. 1 / 0.
RzBool RzpSkinD3D9Attach(void);

// A new pipeline tagged 0x116 / sub-id 1 (2), one skin node, closed. Null on
// failure (nothing left).
RzRenderPipeline *RzpSkinD3D9CreateSkinPipeline(void);
RzRenderPipeline *RzpSkinD3D9CreateMatFxSkinPipeline(void);
// The node definitions and their init callbacks.
RzRenderNodeDef *RzpSkinD3D9NodeDef(void);
RzRenderNodeDef *RzpSkinD3D9MatFxNodeDef(void);
RzBool RzpSkinD3D9NodeInit(RzRenderNode *node);
RzBool RzpSkinD3D9MatFxNodeInit(RzRenderNode *node);
// The callbacks of a skin pipeline's node (null for another pipeline).
RzpSkinD3D9NodeCallbacks *RzpSkinD3D9PipelineCallbacks(RzRenderPipeline *pipeline);
// The fixed-function draw and the atomic lighting the node init installs in
// the render and lighting slots; null restores the world pipelines' own
// (RzD3D9RenderDefault, RzD3D9AtomicLightingDefault), which are the
// defaults. Set before the engine starts.
void RzpSkinD3D9SetDefaultCallbacks(RzpSkinD3D9RenderCallback render, RzpSkinD3D9LightingCallback lighting);

// Reads the device limits from the driver's caps and makes them the
// plug-in's (skinrender.h). Returns them.
const RzpSkinDeviceLimits *RzpSkinD3D9ReadDeviceLimits(void);

// ---------------------------------------------------------------------------
// Node body and its steps

// Draws one skinned atomic (params->object) with its skeleton (see
// RzpSkinD3D9DrawAtomic). 1 / 0.
RzBool RzpSkinD3D9AtomicNodeBody(RzRenderNode *node, const RzRenderCallParams *params);
// The body's work for an atomic driven by `skeleton` (null: not blended):
// keeps its instance record (on the geometry with one morph target, else on
// the atomic), blends on the processor when its skin is not shader-skinned,
// refreshes edited channels, then draws shaded or fixed-function. 1 / 0.
RzBool RzpSkinD3D9DrawAtomic(RzDrawableAtomic *atomic, RzpHAnimSkeleton *skeleton,
                             const RzpSkinD3D9NodeCallbacks *callbacks);
// Instance callback of skin records (the skeleton from the atomic).
RzBool RzpSkinD3D9Instance(void *atomic, RzD3D9InstanceHeader *header, RzBool reinstance);
// A first instance: palette need, shader or CPU blending, the streams and
// their first fill. 1 / 0.
RzBool RzpSkinD3D9InstanceFor(RzDrawableAtomic *atomic, RzD3D9InstanceHeader *header,
                              const RzpHAnimSkeleton *skeleton);
// Lays out the streams and declaration (releasing earlier buffers) for the
// atomic; cpu: the atomic has a skeleton (a skin that is not shader-skinned
// is then blended on the processor). 1 / 0.
RzBool RzpSkinD3D9BuildStreams(RzDrawableAtomic *atomic, RzD3D9InstanceHeader *header, RzBool cpu);
// Repacks the channels named by lockFlags (0xFFF: everything; weights and
// bone indices of a shader-skinned skin only then, through the bone-index
// table of the skeleton's node count). 1 / 0.
RzBool RzpSkinD3D9FillStreams(RzDrawableAtomic *atomic, RzD3D9InstanceHeader *header,
                              const RzpHAnimSkeleton *skeleton, RzUInt32 lockFlags);
// Blends the atomic's positions and normals on the processor into stream 0.
// 1 / 0.
RzBool RzpSkinD3D9CpuBlend(RzDrawableAtomic *atomic, RzArenaEntry *entry, const RzpHAnimSkeleton *skeleton);
// The two draws.
RzBool RzpSkinD3D9RenderShaded(RzArenaEntry *entry, RzDrawableAtomic *atomic, const RzpHAnimSkeleton *skeleton,
                               const RzpSkinD3D9NodeCallbacks *callbacks);
RzBool RzpSkinD3D9RenderFixed(RzArenaEntry *entry, RzDrawableAtomic *atomic, const RzpSkinD3D9NodeCallbacks *callbacks);

// Default shader callbacks of the plain node.
RzD3D9VertexShaderKey RzpSkinD3D9ShaderKeyBegin(RzDrawableAtomic *atomic);
RzD3D9VertexShaderKey RzpSkinD3D9MeshKeyDefault(RzD3D9VertexShaderKey key, const RzD3D9MeshInstance *mesh);
RzBool RzpSkinD3D9MeshDrawDefault(RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh, RzD3D9VertexShaderKey key,
                                  const RzD3D9ShaderConstantMap *map);
// Shader callbacks of the material-effects node: the key with the effect
// mode of the mesh material's effect, and the draw of that effect (the
// default draw for materials without one).
RzD3D9VertexShaderKey RzpSkinD3D9MatFxMeshKey(RzD3D9VertexShaderKey key, const RzD3D9MeshInstance *mesh);
RzBool RzpSkinD3D9MatFxMeshDraw(RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh, RzD3D9VertexShaderKey key,
                                const RzD3D9ShaderConstantMap *map);
// The light block of the lights that reach the atomic
// (RzD3D9ShaderLightConstants).
void RzpSkinD3D9ShaderLightsDefault(RzDrawableAtomic *atomic, RzReal *buffer, RzD3D9VertexShaderKey *key);

// Builds the vertex elements (ending with D3DDECL_END) of a skinned geometry
// for the streams chosen: shaderSkinned picks the shader layout (weights and
// indices), else positions and normals are FLOAT3 in stream 0. usage: the
// geometry's usage flags; twoStreams: stream 0 holds what changes. Returns
// the element count without the end; strides and masks per stream in the
// out arrays.
RzUInt32 RzpSkinD3D9Elements(const RzPolyGeometry *geometry, const RzpSkinData *skin, RzBool shaderSkinned,
                             RzUInt32 usage, RzBool twoStreams, RzUInt32 declTypes, D3DVERTEXELEMENT9 *elements,
                             RzUInt32 stride[2], RzUInt16 mask[2]);

#endif

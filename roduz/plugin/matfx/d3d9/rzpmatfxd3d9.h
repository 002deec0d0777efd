// Material-effect rendering on Direct3D 9: the atomic and world-sector effect
// pipelines (the all-in-one world nodes with their instance and render
// callbacks replaced), the per-effect passes (bump map, environment map, dual
// texture, UV transform) and the module state they share.
#ifndef RZPMATFXD3D9_H
#define RZPMATFXD3D9_H

#include <d3d9.h>

#include "d3d9instance.h"
#include "d3d9vertexshaderkey.h"
#include "rzpmatfx.h"

struct RzAffineMatrix;
struct RzArenaEntry;
struct RzFrame;
struct RzNamedTexture;
struct RzRenderPipeline;

#define RZP_MATFX_D3D9_PIXEL_SHADERS 6
// FVF of RzpMatFxBumpVertex: XYZ | NORMAL | DIFFUSE | TEX2.
#define RZP_MATFX_D3D9_BUMP_FVF 0x252u

// A vertex of the bump passes (44 bytes).
struct RzpMatFxBumpVertex {
    RzReal position[3];
    RzReal normal[3];
    RzUInt32 colour;  // ARGB
    RzReal uv[2];
    RzReal shiftedUv[2];
};
static_assert(sizeof(RzpMatFxBumpVertex) == 44, "the bump vertex is 44 bytes");

// What the passes know of the device, set when the pipelines are made.
struct RzpMatFxD3D9Module {
    RzRenderPipeline *atomicPipeline;
    RzRenderPipeline *sectorPipeline;
    RzD3D9InstanceCallback atomicDefaultInstance;
    RzD3D9InstanceCallback sectorDefaultInstance;
    RzUInt32 blendStages;     // MaxTextureBlendStages
    RzBool multitexture;      // at least 2 blend stages and 2 simultaneous textures
    RzBool multiplyAdd;       // D3DTEXOPCAPS_MULTIPLYADD
    RzBool modulate2x;        // D3DTEXOPCAPS_MODULATE2X, cleared by a failed validation
    RzBool addValidated;      // the additive environment pass validated in one pass
    RzBool validateModulate2x;  // the (9, 3) dual pass is still to be validated
    RzBool validateAdd;         // the additive environment pass is still to be validated
    RzBool pixelShaders;        // PS1..PS6 exist
    IDirect3DPixelShader9 *ps[RZP_MATFX_D3D9_PIXEL_SHADERS];
};

// The module state (tests read and adjust it).
RzpMatFxD3D9Module *RzpMatFxD3D9State(void);

// Hands this Direct3D 9 side's platform record to the engine instance and
// registers the portable plug-in (RzpMatFxAttach). The record's open, at the
// plug-in's first engine open, makes both pipelines, the capability flags
// and the pixel shaders (a pipeline that cannot be made stays null; it never
// fails); its close deletes the pipelines and releases the shaders; its ops
// tell DXT rasters. Before the engine opens. 1 / 0.
RzBool RzpMatFxD3D9Attach(void);
// Reads the capability flags from the device's caps (part of the create;
// tests call it again after changing the caps). Validations start over.
void RzpMatFxD3D9ReadCaps(void);

// Instance callbacks of the two nodes: ask for tangents on bump-mapped
// objects when pixel shaders exist, then run the default instance callback.
RzBool RzpMatFxD3D9AtomicInstance(void *atomic, RzD3D9InstanceHeader *header, RzBool reinstance);
RzBool RzpMatFxD3D9SectorInstance(void *sector, RzD3D9InstanceHeader *header, RzBool reinstance);
// Render callback of both nodes.
void RzpMatFxD3D9Render(RzArenaEntry *entry, void *object, RzUInt32 objectKind, RzUInt32 flags);

// Passes; flags are the geometry's (or world's) format flags.
void RzpMatFxD3D9DrawMesh(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh);
void RzpMatFxD3D9DrawBase(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                          RzNamedTexture *baseTexture);
void RzpMatFxD3D9RenderDual(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                            RzNamedTexture *baseTexture, RzNamedTexture *secondTexture);
void RzpMatFxD3D9RenderEnvMap(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                              RzInt32 slotIndex, RzNamedTexture *baseTexture, RzNamedTexture *reflectionTexture);
void RzpMatFxD3D9RenderBumpMap(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh, RzUInt32 flags,
                               RzNamedTexture *baseTexture, RzNamedTexture *combinedTexture,
                               RzNamedTexture *reflectionTexture);
// Fills mesh->vertexCount bump vertices from the instance's streams. 1, or 0
// when a stream or the index buffer could not be read (nothing to draw).
RzBool RzpMatFxD3D9BuildBumpVertices(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh,
                                     RzpMatFxBumpVertex *out);
// The other two corners (index positions *a, *b) of the triangle whose
// corner at index position j gives a vertex its basis: in its own triangle
// for a list; in a strip the next two (j < 2) or the two before, swapped at
// odd positions. 0 when they fall outside the count.
RzBool RzpMatFxD3D9TriangleCorners(RzUInt32 primitiveType, RzUInt32 j, RzUInt32 count, RzUInt32 *a, RzUInt32 *b);
// Binds a reflection texture to the stage with the camera-space texture
// coordinates and transform it needs. 1.
RzBool RzpMatFxD3D9SetupEnvMapStage(RzNamedTexture *texture, RzUInt32 stage, RzFrame *frame);

// ---------------------------------------------------------------------------
// Vertex-shader forms (skinned atomics). The caller has chosen the mesh's
// vertex shader by its key (mesh->vertexShader) and uploaded the texture
// coordinate constants; the textures go straight onto the stages. A pass
// that needs another shader finds it for its key and fills *map with that
// shader's constant map (map may not be null).

// Draws the mesh through its own vertex shader (no pixel shader). 1 / 0.
RzBool RzpMatFxD3D9ShaderDrawMesh(const RzD3D9InstanceHeader *header, const RzD3D9MeshInstance *mesh);
RzBool RzpMatFxD3D9ShaderEnvMapPass(const RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                    RzNamedTexture *baseTexture, RzNamedTexture *reflectionTexture,
                                    RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map);
RzBool RzpMatFxD3D9ShaderDualPass(const RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                  RzNamedTexture *baseTexture, RzNamedTexture *secondTexture,
                                  RzD3D9VertexShaderKey key, RzD3D9ShaderConstantMap *map);
RzBool RzpMatFxD3D9ShaderBumpPass(const RzD3D9InstanceHeader *header, RzD3D9MeshInstance *mesh,
                                  RzNamedTexture *bumpTexture, RzNamedTexture *reflectionTexture);
// The 2D texture transform of an engine matrix as a Direct3D matrix (the
// identity for null or an identity-flagged matrix).
D3DMATRIX RzpMatFxD3D9UvMatrix(const RzAffineMatrix *matrix);

#endif

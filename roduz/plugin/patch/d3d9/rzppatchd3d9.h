// Patch rendering on Direct3D 9: the patch pipelines (plain and skinned),
// each one node that tessellates the atomic's patch geometry at the
// atomic's LOD into an instance record (a shared static vertex range, an
// index buffer of triangle strips, one mesh record per batch), keeps the
// record while the mesh set and vertex total stay the same, refreshes its
// positions and normals after edits (every frame for skinned atomics, whose
// control points are blended on the processor first), and draws it through
// the node's render callback. Windows only.
#ifndef RZPPATCHD3D9_H
#define RZPPATCHD3D9_H

#include <d3d9.h>

#include "d3d9worldpipe.h"
#include "pipe/p2/p2define.h"
#include "rzppatch.h"

struct RzDrawableAtomic;

// Node names of the pipeline types 1 and 2.
#define RZP_PATCH_D3D9_NODE_PLAIN "PatchAtomic.csl"
#define RZP_PATCH_D3D9_NODE_SKIN "PatchSkinAtomic.csl"

// A node's private data: {1, 0, 0, render callback}.
struct RzpPatchD3D9NodeData {
    RzUInt32 enabled;
    RzUInt32 reserved[2];
    RzD3D9RenderCallback render;
};

// Device flags read when the pipelines are made.
struct RzpPatchD3D9DeviceFlags {
    RzBool hardwareTransform;  // DevCaps bit 0x10000
    RzBool vertexShaders;      // with it, vertex shaders 1.1 or later
};

// Hands this Direct3D 9 side's platform record to the engine instance and
// attaches the patch plug-in: when the engine opens, the record's open reads
// the device flags and makes the plain and skin pipelines (types 1 and 2;
// the open fails unless both exist); the last close deletes them. Before
// the engine opens. 1 / 0.
RzBool RzpPatchD3D9Attach(void);
// The device flags read at the last open.
const RzpPatchD3D9DeviceFlags *RzpPatchD3D9Flags(void);

// Node initialiser and bodies.
RzBool RzpPatchNodeInitPlain(RzRenderNode *node);
RzBool RzpPatchD3D9Instance(RzRenderNode *node, const RzRenderCallParams *params);
RzBool RzpPatchD3D9SkinInstance(RzRenderNode *node, const RzRenderCallParams *params);
// The body's work for one atomic (skin: blend the control points first when
// the geometry has skin and the atomic a skeleton). 1; 0 only when the
// atomic was left undrawn after a failure.
RzBool RzpPatchD3D9DrawAtomic(RzDrawableAtomic *atomic, const RzpPatchD3D9NodeData *data, RzBool skin);

#endif

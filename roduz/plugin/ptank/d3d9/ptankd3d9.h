// Particle tanks on Direct3D 9: the callback table RzpPTankCreate uses, which
// gives each tank an empty geometry with one material, writes the frame's
// vertices straight into the driver's dynamic vertex buffers and draws them
// as indexed quads (through one shared index buffer) or as point sprites.
// Windows only.
#ifndef PTANKD3D9_H
#define PTANKD3D9_H

#include <d3d9.h>

#include "rzpptank.h"

// Errors raised with plug-in id 0x12F.
enum RzpPTankErrorCode : RzInt32 {
    RZP_PTANK_ERR_DEVICE = 1,  // the device refused the quad index buffer
};

// Quads one indexed draw covers: 65532 vertices.
#define RZP_PTANK_D3D9_QUADS_PER_DRAW 16383
// Points one draw covers.
#define RZP_PTANK_D3D9_POINTS_PER_DRAW 65535

// Hands this Direct3D 9 side's platform record to the engine instance and
// attaches the plug-in. The record's open reads the device's maximum point
// size and per-vertex point size support; its close releases the shared
// index buffer (the maximum point size reads 1 again); its ops are the table
// below. Before the engine opens; the world module must be attached. 1 / 0.
RzBool RzpPTankD3D9Attach(void);
// The record's table: allocate none, create RzpPTankD3D9Create, instance
// RzpPTankInstance, render RzpPTankD3D9Render.
const RzpPTankCallbackTable *RzpPTankD3D9Table(void);

// The create callback: geometry (textured unless drawn as points, prelit
// with colour data, lit with normals) and material, the quad indices for
// maxCount particles, and the per-frame callbacks. 1, or 0 with the error
// raised (nothing new left on the atomic but its geometry, which goes with
// it).
RzBool RzpPTankD3D9Create(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 maxCount, RzUInt32 dataFlags,
                          RzUInt32 platformFlags);
// The shared quad index buffer holds indices for at least `particles`
// quads (at most RZP_PTANK_D3D9_QUADS_PER_DRAW: every draw starts at index
// 0). Grows only. 1, or 0 with RZP_PTANK_ERR_DEVICE.
RzBool RzpPTankD3D9ReserveQuadIndices(RzInt32 particles);

// Setup callbacks: lock room in the dynamic vertex buffers for the frame's
// vertices (4 per particle for quads, 1 for points) and point the context's
// outputs into it. 0, with the outputs empty, when the lock failed or (quads
// without a constant matrix) there is no current camera to face.
RzBool RzpPTankD3D9QuadSetup(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic, RzpPTankData *tank,
                             RzInt32 count, RzUInt32 updateBits);
RzBool RzpPTankD3D9PointSetup(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic, RzpPTankData *tank,
                              RzInt32 count, RzUInt32 updateBits);
// Finish callback: unlocks what the setup locked. 1.
RzBool RzpPTankD3D9VertexUnlock(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic, RzpPTankData *tank);
// The render callback: draws the vertices the last setup wrote for this tank
// (nothing when that setup failed or was for another tank). Returns 0, so
// the atomic's own render callback does not run.
RzBool RzpPTankD3D9Render(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 count);

// What a test may look at.
struct RzpPTankD3D9ModuleInfo {
    IDirect3DIndexBuffer9 *indices;
    RzUInt32 indexCapacity;  // indices the buffer holds
    RzReal maxPointSize;
    RzBool perVertexPointSize;
    // The vertices of the last setup: buffer (null once drawn or when the
    // lock failed), first vertex, vertex count, stride, point-sprite flag.
    IDirect3DVertexBuffer9 *vertexBuffer;
    RzUInt32 firstVertex;
    RzUInt32 vertexCount;
    RzUInt32 stride;
    RzBool pointSprites;
};
RzpPTankD3D9ModuleInfo RzpPTankD3D9Module(void);

#endif

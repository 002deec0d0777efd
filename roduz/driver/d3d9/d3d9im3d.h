// Immediate 3D submission of the Direct3D 9 driver: the bodies of the two
// nodes the default immediate-3D pipelines are built from (the instance node
// "ImmInstance.csl" and the submit node "nodeD3D9SubmitNoLight.csl") and the
// submit node's device objects (a 65535-index dynamic index buffer and three
// vertex declarations). The device re-creates those objects after a reset
// and releases them before it (d3d9hooks.h); they exist only while the
// immediate-3D pipeline that uses them does.
//
// The submit node draws a record's world-space vertices unlit, reduced to
// position, colour and (textured) u, v, through the driver's dynamic vertex
// ring; small indexed batches (up to 8 indices) are expanded into plain
// lists, larger ones use the index buffer, and when neither can be had the
// vertices are drawn from the caller's own array.
#ifndef D3D9IM3D_H
#define D3D9IM3D_H

#include <d3d9.h>

#include "pipe/p2/baim3d.h"
#include "pipe/p2/p2define.h"

#define RZ_D3D9_IM3D_INDEX_CAPACITY 65535u
// The longest indexed batch that is expanded into a plain vertex list.
#define RZ_D3D9_IM3D_EXPAND_LIMIT 8

struct RzD3D9Im3DState {
    RzBool live;  // the immediate-3D pipeline holds the device objects
    const RzImmediate3dRecord *currentRecord;
    IDirect3DVertexDeclaration9 *fullDeclaration;      // the 36-byte vertex itself
    IDirect3DVertexDeclaration9 *texturedDeclaration;  // position, colour, u, v (24 bytes)
    IDirect3DVertexDeclaration9 *plainDeclaration;     // position, colour (16 bytes)
    IDirect3DIndexBuffer9 *indexBuffer;
    RzUInt32 indexPosition;  // next free index
};

// The submit node's state (tests look at it).
RzD3D9Im3DState *RzD3D9Im3DGetState(void);

// Node bodies. The instance body makes the record it runs on current; the
// submit body draws the record it runs on. Both return 1.
RzBool RzD3D9Im3DInstanceBody(RzRenderNode *node, const RzRenderCallParams *params);
RzBool RzD3D9Im3DSubmitBody(RzRenderNode *node, const RzRenderCallParams *params);

// The immediate-3D pipeline takes the device objects (made at once: 1 / 0,
// and again after every reset) and gives them back when it goes.
RzBool RzD3D9Im3DSubmitAttach(void);
void RzD3D9Im3DSubmitDetach(void);

#endif

// Stand-in for the immediate 2D and 3D submission until it is built: opens
// and closes with nothing to do and draws nothing.
#include "d3d9hooks.h"

RzBool RzD3D9Im2DOpen(void) { return 1; }
void RzD3D9Im2DClose(void) {}
RzBool RzD3D9Im3DSubmitCreate(void) { return 1; }
void RzD3D9Im3DSubmitRelease(void) {}

RzBool RzD3D9Im2DRenderLine(void *, RzInt32, RzInt32, RzInt32) { return 0; }
RzBool RzD3D9Im2DRenderTriangle(void *, RzInt32, RzInt32, RzInt32, RzInt32) { return 0; }
RzBool RzD3D9Im2DRenderPrimitive(RzInt32, void *, RzInt32) { return 0; }
RzBool RzD3D9Im2DRenderIndexedPrimitive(RzInt32, void *, RzInt32, RzUInt16 *, RzInt32) { return 0; }

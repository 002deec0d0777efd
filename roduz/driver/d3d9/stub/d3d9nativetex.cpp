// Stand-in for the native texture structs until they are built: every
// standard function fails.
#include "d3d9hooks.h"

RzBool RzD3D9NativeTextureSize(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9NativeTextureRead(void *, void *, RzInt32) { return 0; }
RzBool RzD3D9NativeTextureWrite(void *, void *, RzInt32) { return 0; }

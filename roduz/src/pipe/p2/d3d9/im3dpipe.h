// The default immediate-3D pipelines of the Direct3D 9 driver: the node
// definitions they are built from ("ImmInstance.csl", the transform node, and
// "nodeD3D9SubmitNoLight.csl", the render node) and the node source that
// hands them to the immediate-3D module. Compiled into the driver library.
#ifndef IM3DPIPE_H
#define IM3DPIPE_H

#include "pipe/p2/baim3d.h"
#include "pipe/p2/p2define.h"

// The two node definitions (static; neither has callbacks besides its body).
RzRenderNodeDef *RzD3D9Im3DInstanceNodeDef(void);
RzRenderNodeDef *RzD3D9Im3DSubmitNodeDef(void);

// The node source: the two definitions and the submit node's device objects.
const RzImmediate3dNodeSource *RzD3D9Im3DNodeSource(void);

// Makes the immediate-3D module build its default pipelines from these nodes
// from the next engine start on (the driver's boot step calls it).
void RzD3D9Im3DPipelinesInstall(void);

#endif

// The default immediate-3D pipelines of the Direct3D 9 driver (see im3dpipe.h).
#include "pipe/p2/d3d9/im3dpipe.h"

#include "d3d9im3d.h"

namespace {

// Not const, because the source's callbacks hand out plain pointers to it.
RzRenderNodeDef gInstanceDef = {"ImmInstance.csl", RzD3D9Im3DInstanceBody, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0};
RzRenderNodeDef gSubmitDef = {"nodeD3D9SubmitNoLight.csl", RzD3D9Im3DSubmitBody, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0};

// The order follows the struct's fields: transform node, render node, then the callbacks that
// create and release the device objects.
const RzImmediate3dNodeSource kSource = {RzD3D9Im3DInstanceNodeDef, RzD3D9Im3DSubmitNodeDef,
                                         RzD3D9Im3DSubmitAttach, RzD3D9Im3DSubmitDetach};

}  // namespace

RzRenderNodeDef *RzD3D9Im3DInstanceNodeDef(void) { return &gInstanceDef; }

RzRenderNodeDef *RzD3D9Im3DSubmitNodeDef(void) { return &gSubmitDef; }

const RzImmediate3dNodeSource *RzD3D9Im3DNodeSource(void) { return &kSource; }

// Has to run before the immediate-mode module opens, since an open module keeps its pipelines. The
// previous source is not kept.
void RzD3D9Im3DPipelinesInstall(void) { RzImmediate3dSetNodeSource(&kSource); }

#include "worldrenderdevice.h"

#include "d3d9rendst.h"

namespace {

const RzUInt32 kColourOp = 1;     // D3DTSS_COLOROP
const RzUInt32 kAlphaOp = 4;      // D3DTSS_ALPHAOP
const RzUInt32 kDisable = 1;      // D3DTOP_DISABLE
const RzUInt32 kTextureFactor = 60;  // D3DRS_TEXTUREFACTOR

} // namespace

void WorldRenderDisableTextureStages() {
    for (RzUInt32 stage = 0; stage < 4; ++stage) {
        RzD3D9QueueTextureStageState(stage, kColourOp, kDisable);
        RzD3D9QueueTextureStageState(stage, kAlphaOp, kDisable);
    }
}

void WorldRenderResetTextureFactor() { RzD3D9QueueRenderState(kTextureFactor, 0xFFFFFFFFu); }

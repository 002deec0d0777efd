/*
 * Queues Direct3D 9 states that disable colour and alpha operations in texture stages 0 to 3 and
 * make the texture factor opaque white.
 */
#include "worldrenderdevice.h"

#include "d3d9rendst.h"

void WorldRenderDisableTextureStages() {
    for (RzUInt32 stage = 0; stage < 4; ++stage) {
        RzD3D9QueueTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        RzD3D9QueueTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

void WorldRenderResetTextureFactor() { RzD3D9QueueRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu); }

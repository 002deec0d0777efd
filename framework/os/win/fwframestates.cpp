// The frame's start states that only the Direct3D 9 driver reaches: linear
// filtering on the first sampler and alpha blending on. Nothing while the
// driver has no device (another driver is installed, as in tests).
#include <d3d9.h>

#include "../../fwos.h"
#include "d3d9device.h"
#include "d3d9rendst.h"

void OsResetFrameStates() {
    if (!RzD3D9State.device) {
        return;
    }
    RzD3D9ApplySamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    RzD3D9ApplySamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    RzD3D9ApplySamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

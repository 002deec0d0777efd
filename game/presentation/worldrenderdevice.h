// The two device settings of the world render that the engine's render
// states do not cover; on Windows they go through the Direct3D 9 driver's
// state cache, elsewhere they do nothing.
#ifndef WORLDRENDERDEVICE_H
#define WORLDRENDERDEVICE_H

// Texture stages 0 to 3: colour and alpha operations disabled, so that an
// atomic's pipeline starts from a clean set of stages.
void WorldRenderDisableTextureStages();
// The Direct3D texture factor back to opaque white.
void WorldRenderResetTextureFactor();

#endif

// Registration of the core modules that boot attaches to the engine, in the
// order the engine opens them. Each registers its per-engine data with its open
// and close callbacks and returns the offset, or -1.
#ifndef RZMODULES_H
#define RZMODULES_H

#include "rztypes.h"

// Plug-in ids of the core modules.
#define RZ_ID_VECTOR_MODULE 0x401
#define RZ_ID_MATRIX_MODULE 0x402
#define RZ_ID_FRAME_MODULE 0x403
#define RZ_ID_STREAM_MODULE 0x404
#define RZ_ID_CAMERA_MODULE 0x405
#define RZ_ID_IMAGE_MODULE 0x406
#define RZ_ID_RASTER_MODULE 0x407
#define RZ_ID_TEXTURE_MODULE 0x408
#define RZ_ID_PIPELINE_MODULE 0x409
#define RZ_ID_IM3D_MODULE 0x40A
#define RZ_ID_RESOURCE_ARENA_MODULE 0x40B
#define RZ_ID_D3D9_RASTER_EXT 0x40C
#define RZ_ID_COLOUR_MODULE 0x40D
#define RZ_ID_ERROR_MODULE 0x40F
#define RZ_ID_D3D9_DRIVER 0x411
#define RZ_ID_RESERVED_POOL_MODULE 0x412

RzInt32 RzErrorModuleRegister(void);
RzInt32 RzVectorModuleRegister(void);
RzInt32 RzColourModuleRegister(void);
RzInt32 RzMatrixModuleRegister(void);
RzInt32 RzFrameModuleRegister(void);
RzInt32 RzStreamModuleRegister(void);
RzInt32 RzCameraModuleRegister(void);
RzInt32 RzImageModuleRegister(void);
RzInt32 RzRasterModuleRegister(void);
RzInt32 RzTextureModuleRegister(void);
RzInt32 RzPipelineModuleRegister(void);
RzInt32 RzReservedPoolModuleRegister(void);
RzInt32 RzIm3DModuleRegister(void);
RzInt32 RzResourceArenaModuleRegister(void);

// The image module's gamma value; start sets it from the device block.
void RzImageSetGammaValue(RzReal gamma);

#endif

// Placeholder default callbacks of the texture module until texture loading
// from image files is built: nothing loads, no mip level is built, and mip
// levels keep the name of level 0.
#include "../baraster.h"
#include "../batextur.h"

RzNamedTexture *RzNamedTextureLoadFromImage(const RzChar *, const RzChar *) { return nullptr; }

RzDeviceRaster *RzDeviceRasterMipLevelsFromImage(RzDeviceRaster *, RzPixelImage *) { return nullptr; }

RzBool RzNamedTextureMipLevelName(RzChar *, RzChar *, RzInt32, RzInt32) { return RZ_TRUE; }

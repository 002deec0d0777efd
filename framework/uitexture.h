// Interface pictures: textures read from the "pc\" folder with gamma 1.0 and
// mip-maps, outside any texture dictionary.
#ifndef UITEXTURE_H
#define UITEXTURE_H

struct RzNamedTexture;

// The texture (the caller releases it with RzNamedTextureRelease), or null.
// The engine's image search path, gamma, mip settings and current dictionary
// are as before afterwards.
RzNamedTexture *LoadUiTexture(const char *name);

#endif

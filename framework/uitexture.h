// Interface pictures: textures read from the "pc\" folder with gamma 1.0 and
// mip-maps, outside any texture dictionary.
#ifndef UITEXTURE_H
#define UITEXTURE_H

struct RzNamedTexture;

// The texture (the caller releases it with RzNamedTextureRelease), or null.
// The engine's image search path, gamma, mip settings and current dictionary
// are as before afterwards. A picture no texture dictionary holds is read
// once: while it is kept (below), asking for the same name again gives the
// same texture with one more reference.
RzNamedTexture *LoadUiTexture(const char *name);

// Drops the pictures nobody but the keeping list holds (at a level's end).
void ReleaseUnusedUiTextures();
// Drops the list's reference of every kept picture (when the framework
// stops); pictures still held elsewhere live on with their holders.
void ReleaseUiTextures();
// Pictures kept.
int CountKeptUiTextures();

#endif

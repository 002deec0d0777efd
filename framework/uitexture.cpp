#include "uitexture.h"

#include <string>

#include "baimage.h"
#include "batexdict.h"
#include "batextur.h"

RzNamedTexture *LoadUiTexture(const char *name) {
    if (!name) {
        return nullptr;
    }
    const char *path = RzPixelImageSearchPath();
    const std::string savedPath = path ? path : "";
    RzTextureDictionary *savedDictionary = RzTextureDictionaryCurrent();
    const RzReal savedGamma = RzPixelImageGammaValue();
    const RzInt32 savedAuto = RzNamedTextureMipAutoGenerate();
    const RzInt32 savedMips = RzNamedTextureMipLevelsOn();
    RzTextureDictionaryMakeCurrent(nullptr);
    RzPixelImageSetSearchPath("pc\\");
    RzPixelImageSetGammaValue(1.0f);
    RzNamedTextureSetMipLevelsOn(1);
    RzNamedTextureSetMipAutoGenerate(1);
    RzNamedTexture *texture = RzNamedTextureLoad(name, nullptr);
    if (texture) {
        texture->filterAddressing = (texture->filterAddressing & ~RZ_TEXTURE_FILTER_MASK) | 6u;
    }
    RzPixelImageSetGammaValue(savedGamma);
    RzNamedTextureSetMipAutoGenerate(savedAuto);
    RzNamedTextureSetMipLevelsOn(savedMips);
    RzPixelImageSetSearchPath(savedPath.c_str());
    RzTextureDictionaryMakeCurrent(savedDictionary);
    return texture;
}

#include "uitexture.h"

#include <cstring>
#include <string>

#include "baimage.h"
#include "batexdict.h"
#include "batextur.h"
#include "plcore/rzstring.h"

namespace {

// The pictures read so far, each with one reference of this list's own. The
// HUD's widgets each ask for the same few pictures (the accented letters,
// the pad buttons) when a level starts; reading one again means decoding its
// file and building its mip levels again, about 4 ms a time under Wine, and
// keeping one more copy of it on the device.
struct KeptPicture {
    char name[32];  // texture names are at most 31 characters
    RzNamedTexture *texture;
};
constexpr int kKeptPictures = 16;
KeptPicture kept[kKeptPictures];
int keptCount = 0;

KeptPicture *FindKept(const char *name) {
    for (int i = 0; i < keptCount; ++i) {
        // Without letter case, as dictionaries compare names.
        if (RzStringCompareNoCase(kept[i].name, name) == 0) {
            return &kept[i];
        }
    }
    return nullptr;
}

void Keep(const char *name, RzNamedTexture *texture) {
    if (keptCount == kKeptPictures || std::strlen(name) >= sizeof kept[0].name) {
        return;  // read again next time
    }
    KeptPicture &entry = kept[keptCount++];
    std::strcpy(entry.name, name);
    entry.texture = texture;
    ++texture->refCount;
}

void DropKept(int i) {
    RzNamedTextureRelease(kept[i].texture);
    kept[i] = kept[--keptCount];
}

} // namespace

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
    // A dictionary's texture of that name comes first, as the engine finds
    // it; only a picture no dictionary holds is taken from the kept ones.
    const RzTextureFindCallback find = RzNamedTextureFinder();
    const bool inDictionary = find && find(name);
    KeptPicture *known = inDictionary ? nullptr : FindKept(name);
    RzNamedTexture *texture = nullptr;
    if (known) {
        texture = known->texture;
        ++texture->refCount;
    } else {
        texture = RzNamedTextureLoad(name, nullptr);
        if (texture && !inDictionary) {
            Keep(name, texture);
        }
    }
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

void ReleaseUnusedUiTextures() {
    for (int i = keptCount - 1; i >= 0; --i) {
        if (kept[i].texture->refCount <= 1) {
            DropKept(i);
        }
    }
}

void ReleaseUiTextures() {
    while (keptCount > 0) {
        DropKept(keptCount - 1);
    }
}

int CountKeptUiTextures() { return keptCount; }

// Named textures: a raster plus its name, its alpha mask's name, filter and
// address modes and a reference count, looked up by name through the texture
// module's find and load callbacks. Dictionaries that hold them are in
// batexdict.h; their chunks in babintex.h.
#ifndef BATEXTUR_H
#define BATEXTUR_H

#include "rztypes.h"
#include "plcore/batkreg.h"

struct RzDeviceRaster;
struct RzPixelImage;
struct RzTextureDictionary;

#define RZ_TEXTURE_NAME_SIZE 32

// Filter-and-addressing word: the low byte holds the filter mode, the next
// two nibbles the U and then the V addressing.
#define RZ_TEXTURE_FILTER_MASK 0x00FFu
#define RZ_TEXTURE_ADDRESS_U_MASK 0x0F00u
#define RZ_TEXTURE_ADDRESS_V_MASK 0xF000u
#define RZ_TEXTURE_DEFAULT_FILTER_ADDRESSING 0x1101u

struct RzNamedTexture {
    RzDeviceRaster *raster;           // owned: destroyed with the texture
    RzTextureDictionary *dictionary;  // the dictionary that holds it, or null
    RzListNode inDictionary;          // node in the dictionary's texture list
    RzChar name[RZ_TEXTURE_NAME_SIZE];
    RzChar mask[RZ_TEXTURE_NAME_SIZE];
    RzUInt32 filterAddressing;
    RzInt32 refCount;
};

// Callbacks of the texture module.
// Makes a new texture (reference count 1, no dictionary) from image files.
typedef RzNamedTexture *(*RzTextureLoadCallback)(const RzChar *name, const RzChar *maskName);
// Finds a loaded texture without adding a reference.
typedef RzNamedTexture *(*RzTextureFindCallback)(const RzChar *name);
// Fills the lower mip levels of a raster from level 0 (image or null).
typedef RzDeviceRaster *(*RzMipBuildCallback)(RzDeviceRaster *raster, RzPixelImage *image);
// Appends the name suffix of a mip level to the name and mask buffers.
typedef RzBool (*RzMipNameCallback)(RzChar *name, RzChar *maskName, RzInt32 level, RzInt32 creationWord);

// Default callbacks (image-file texture loading).
RzNamedTexture *RzNamedTextureLoadFromImage(const RzChar *name, const RzChar *maskName);
RzDeviceRaster *RzDeviceRasterMipLevelsFromImage(RzDeviceRaster *raster, RzPixelImage *image);
RzBool RzNamedTextureMipLevelName(RzChar *name, RzChar *maskName, RzInt32 level, RzInt32 creationWord);
// The default find: the current dictionary only when one is set (names
// compared without ASCII letter case), else every dictionary, newest first.
// No reference is added.
RzNamedTexture *RzNamedTextureFindDefault(const RzChar *name);

// The texture registry (plug-in data on every texture).
RzExtensionRegistry *RzNamedTextureRegistry(void);
RzInt32 RzNamedTextureAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                   RzExtensionDestructor destructor, RzExtensionCopy copy);
// Stream callbacks of a registered texture extension: offset or -1.
RzInt32 RzNamedTextureAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                        RzExtensionStreamSize size);

// A texture around a raster (may be null), reference count 1, word 0x1101,
// empty names, no dictionary. The texture owns the raster from then on. Null
// when no entry is left (0x80000013) or a plug-in constructor failed (the
// raster then stays the caller's).
RzNamedTexture *RzNamedTextureNew(RzDeviceRaster *raster);
// Drops one reference; the last one destroys the texture: destructors, out
// of its dictionary, raster destroyed, entry freed. 1.
RzBool RzNamedTextureRelease(RzNamedTexture *texture);
// Copy a name of at most 31 characters (a null string sets an empty name); a
// longer one is cut to 31 and 0x8000001e is raised. The texture, or null for
// a null texture (0x80000016).
RzNamedTexture *RzNamedTextureSetName(RzNamedTexture *texture, const RzChar *name);
RzNamedTexture *RzNamedTextureSetMaskName(RzNamedTexture *texture, const RzChar *maskName);

// A texture by name: the find callback's texture with one more reference, or
// a new one from the load callback, moved into the current dictionary when
// one is set. Null when neither gives one (error 22, plug-in id 1).
RzNamedTexture *RzNamedTextureLoad(const RzChar *name, const RzChar *maskName);
// Load callback (null restores the default). 1.
RzBool RzNamedTextureSetLoader(RzTextureLoadCallback load);
RzTextureLoadCallback RzNamedTextureLoader(void);
// Find, mip-building and mip-name callbacks as installed.
RzTextureFindCallback RzNamedTextureFinder(void);
RzMipBuildCallback RzNamedTextureMipBuilder(void);
RzMipNameCallback RzNamedTextureMipNamer(void);
// Mip levels for textures loaded from now on. 1 / the setting.
RzBool RzNamedTextureSetMipLevelsOn(RzInt32 on);
RzInt32 RzNamedTextureMipLevelsOn(void);
// Lower mip levels generated from level 0 instead of read. 1 / the setting.
RzBool RzNamedTextureSetMipAutoGenerate(RzInt32 on);
RzInt32 RzNamedTextureMipAutoGenerate(void);

#endif

// Named textures, their reference counts and the texture module (pools,
// dictionary list, current dictionary, loading callbacks and mip settings).
#include "batextur.h"

#include <cstring>

#include "badevice.h"
#include "baraster.h"
#include "batexpriv.h"
#include "rzmodules.h"

// Hands out textures from a pool and keeps the module settings in a block of engine data. Opening
// the module builds the pools and the default dictionary, and closing takes them down.
// RzNamedTextureLoad asks the find callback first, then the load callback, and puts a newly loaded
// texture into the current dictionary. Callers balance each reference with RzNamedTextureRelease,
// whose last call destroys the texture and its raster. Plug-in data has to be registered before
// the module opens, because the size of a pool entry is fixed then.
#define RZ_CHUNK_TEXTURE_KIND 0x06
#define RZ_CHUNK_TEXTURE_DICTIONARY_KIND 0x16
static const RzMemoryHint kTexturePoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_CHUNK_TEXTURE_KIND);
static const RzMemoryHint kTextureHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_CHUNK_TEXTURE_KIND);
static const RzMemoryHint kDictionaryPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_TEXTURE_MODULE);
static const RzUInt32 kTexturesPerBlock = 128;
static const RzUInt32 kDictionariesPerBlock = 5;

static RzInt32 textureModuleOffset = -1;
// Kept apart from the offset, which stays set after close: an offset alone does not prove that the
// pools exist.
static RzBool textureModuleOpen = RZ_FALSE;
// The size starts at the bare struct; open reads the grown size from currentSize.
static RzExtensionRegistry textureRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzNamedTexture));

RzNamedTextureModule *RzNamedTextureModuleData(void) {
    if (!textureModuleOpen || textureModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(textureModuleOffset, RzNamedTextureModule);
}

static void InstallDefaultCallbacks(RzNamedTextureModule *module) {
    module->load = RzNamedTextureLoadFromImage;
    module->find = RzNamedTextureFindDefault;
    module->mipBuild = RzDeviceRasterMipLevelsFromImage;
    module->mipName = RzNamedTextureMipLevelName;
}

// ---------------------------------------------------------------------------
// Module open and close

static void *TextureModuleOpen(void *object, RzInt32 offset, RzInt32) {
    textureModuleOffset = offset;
    RzNamedTextureModule *module = RZ_EXT_DATA(object, offset, RzNamedTextureModule);
    // Clears what an earlier open may have left, so the failure paths below leave null pointers
    // and not stale ones.
    std::memset(module, 0, sizeof *module);
    // An empty list points back at its own head; the walk in TextureModuleClose relies on that to
    // stop.
    RzListInit(&module->dictionaries);
    // The entry size is taken once, here. An extension registered later would need more room than
    // the entries have.
    module->texturePool = RzEntryPoolNew(static_cast<RzUInt32>(textureRegistry.currentSize), kTexturesPerBlock, 0,
                                         kTexturePoolHint);
    if (module->texturePool == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return nullptr;
    }
    module->dictionaryPool = RzEntryPoolNew(static_cast<RzUInt32>(RzTextureDictionaryRegistry()->currentSize),
                                            kDictionariesPerBlock, 0, kDictionaryPoolHint);
    if (module->dictionaryPool == nullptr) {
        RzEntryPoolDelete(module->texturePool);
        module->texturePool = nullptr;
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return nullptr;
    }
    // The flag goes up before the default dictionary is made, because RzNamedTextureModuleData
    // returns null until then. The failure branch below lowers it again.
    textureModuleOpen = RZ_TRUE;
    module->defaultDictionary = RzTextureDictionaryNew();
    if (module->defaultDictionary == nullptr) {
        textureModuleOpen = RZ_FALSE;
        RzEntryPoolDelete(module->dictionaryPool);
        RzEntryPoolDelete(module->texturePool);
        module->dictionaryPool = nullptr;
        module->texturePool = nullptr;
        return nullptr;
    }
    module->current = module->defaultDictionary;
    module->mipLevelsOn = 0;
    module->mipAutoGenerate = 0;
    InstallDefaultCallbacks(module);
    return object;
}

// The default dictionary goes first, while the flag is still up and both pools exist: releasing a
// texture needs the module data to give its entry back. The pools follow, and the flag drops last.
static void *TextureModuleClose(void *object, RzInt32 offset, RzInt32) {
    RzNamedTextureModule *module = RZ_EXT_DATA(object, offset, RzNamedTextureModule);
    // The default dictionary may have been deleted by its user: look for it
    // in the list rather than trust the pointer.
    for (RzListNode *node = module->dictionaries.next; node != &module->dictionaries; node = node->next) {
        // Just the addresses are compared, so a dictionary that is already gone is not read.
        if (RZ_CONTAINER(node, RzTextureDictionary, inDictionaryList) == module->defaultDictionary) {
            RzTextureDictionaryDelete(module->defaultDictionary);
            // The node lay inside the dictionary just deleted, so the walk must not go on to
            // node->next.
            break;
        }
    }
    module->defaultDictionary = nullptr;
    module->current = nullptr;
    RzEntryPoolDelete(module->dictionaryPool);
    RzEntryPoolDelete(module->texturePool);
    module->dictionaryPool = nullptr;
    module->texturePool = nullptr;
    textureModuleOpen = RZ_FALSE;
    return object;
}

// The offset is kept as the engine returns it; while it is negative, RzNamedTextureModuleData
// gives null even if the flag is set.
RzInt32 RzTextureModuleRegister(void) {
    textureModuleOffset = RzEngineAddExtension(sizeof(RzNamedTextureModule), RZ_ID_TEXTURE_MODULE, TextureModuleOpen,
                                               TextureModuleClose);
    return textureModuleOffset;
}

// ---------------------------------------------------------------------------
// Textures

RzExtensionRegistry *RzNamedTextureRegistry(void) { return &textureRegistry; }

RzInt32 RzNamedTextureAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                   RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&textureRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzNamedTextureAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                        RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&textureRegistry, pluginId, read, write, size);
}

RzNamedTexture *RzNamedTextureNew(RzDeviceRaster *raster) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_BAD_STATE);
    }
    RzNamedTexture *texture = static_cast<RzNamedTexture *>(RzEntryPoolAlloc(module->texturePool, kTextureHint));
    if (texture == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NO_MEMORY);
    }
    // Every field of the struct is set here, before the constructors run, so they see a complete
    // texture and nothing depends on what the pool entry held before.
    texture->raster = raster;
    texture->dictionary = nullptr;
    RzListInit(&texture->inDictionary);
    std::memset(texture->name, 0, sizeof texture->name);
    std::memset(texture->mask, 0, sizeof texture->mask);
    texture->filterAddressing = RZ_TEXTURE_DEFAULT_FILTER_ADDRESSING;
    texture->refCount = 1;
    if (RzExtensionRegistryConstruct(&textureRegistry, texture) == nullptr) {
        // The entry goes straight back to the pool. RzNamedTextureRelease would also delete the
        // raster, which still belongs to the caller on this path.
        RzEntryPoolFree(module->texturePool, texture);
        return nullptr;
    }
    return texture;
}

RzBool RzNamedTextureRelease(RzNamedTexture *texture) {
    if (texture == nullptr) {
        return RZ_TRUE;
    }
    // With a count of 3, two calls just lower it to 1 and the third falls through to the
    // destruction below.
    if (texture->refCount > 1) {
        --texture->refCount;
        return RZ_TRUE;
    }
    // The destructors see the last reference (a count of 1).
    RzExtensionRegistryDestruct(&textureRegistry, texture);
    // Unlinks the texture before its entry is freed; otherwise the dictionary's list would run
    // through freed memory.
    RzTextureDictionaryRemove(texture);
    if (texture->raster != nullptr) {
        RzDeviceRasterDelete(texture->raster);
        texture->raster = nullptr;
    }
    texture->refCount = 0;
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    // The pool is reached through the module data, so the entry can be returned only while the
    // module is open.
    if (module != nullptr) {
        RzEntryPoolFree(module->texturePool, texture);
    }
    return RZ_TRUE;
}

// Copies at most 31 characters and the terminator; a longer text is cut and
// reported.
static void CopyName(RzChar *field, const RzChar *text) {
    std::size_t length = text != nullptr ? RzEngineStringTable()->strlen(text) : 0;
    // The terminator needs a byte too, so 31 characters fit and 32 are already too many. A text of
    // 40 is reported and its first 31 are kept.
    if (length >= RZ_TEXTURE_NAME_SIZE) {
        RzErrorSetCommon(static_cast<RzUInt32>(
            RzErrorFormat(static_cast<RzInt32>(RZ_ERR_STRING_CUT), text, RZ_TEXTURE_NAME_SIZE, RZ_TEXTURE_NAME_SIZE - 1)));
        length = RZ_TEXTURE_NAME_SIZE - 1;
    }
    if (length != 0) {
        std::memcpy(field, text, length);
    }
    // Zeroes the whole tail and not just one byte: a name of 4 characters is followed by 28 zeros,
    // and nothing of a longer earlier name remains. As length is at most 31 here, there is room
    // for at least one zero.
    std::memset(field + length, 0, RZ_TEXTURE_NAME_SIZE - length);
}

RzNamedTexture *RzNamedTextureSetName(RzNamedTexture *texture, const RzChar *name) {
    if (texture == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    CopyName(texture->name, name);
    return texture;
}

RzNamedTexture *RzNamedTextureSetMaskName(RzNamedTexture *texture, const RzChar *maskName) {
    if (texture == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    CopyName(texture->mask, maskName);
    return texture;
}

RzNamedTexture *RzNamedTextureLoad(const RzChar *name, const RzChar *maskName) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_BAD_STATE);
    }
    if (name == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    // The finder is given the name alone, so on a hit maskName has no effect, even when it differs
    // from the mask of the texture found.
    RzNamedTexture *texture = module->find != nullptr ? module->find(name) : nullptr;
    if (texture != nullptr) {
        // The finder adds no reference, so the caller's own is added here. A freshly loaded
        // texture already comes with a count of 1 and is not raised below.
        ++texture->refCount;
        return texture;
    }
    texture = module->load != nullptr ? module->load(name, maskName) : nullptr;
    if (texture == nullptr) {
        // A null mask is replaced by a text because the message formats both names as strings.
        RzErrorSet(RZ_PLUGIN_CORE, RzErrorFormat(RZ_CORE_ERR_TEXTURE_NOT_FOUND, name,
                                                 maskName != nullptr ? maskName : "(null)"));
        return nullptr;
    }
    // Once in the current dictionary, the texture can be found by the default finder, so the next
    // load of the same name can share it.
    if (module->current != nullptr) {
        RzTextureDictionaryInsert(module->current, texture);
    }
    return texture;
}

RzBool RzNamedTextureSetLoader(RzTextureLoadCallback load) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    // Null selects the default, so after open the load callback is not null.
    module->load = load != nullptr ? load : RzNamedTextureLoadFromImage;
    return RZ_TRUE;
}

RzTextureLoadCallback RzNamedTextureLoader(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    return module != nullptr ? module->load : nullptr;
}

RzTextureFindCallback RzNamedTextureFinder(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    return module != nullptr ? module->find : nullptr;
}

RzMipBuildCallback RzNamedTextureMipBuilder(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    return module != nullptr ? module->mipBuild : nullptr;
}

RzMipNameCallback RzNamedTextureMipNamer(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    return module != nullptr ? module->mipName : nullptr;
}

RzBool RzNamedTextureSetMipLevelsOn(RzInt32 on) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    // The value is stored as given and not reduced to 0 or 1, so the getter returns the same
    // number.
    module->mipLevelsOn = on;
    return RZ_TRUE;
}

RzInt32 RzNamedTextureMipLevelsOn(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    // A closed module reads as 0, the same as the setting being off.
    return module != nullptr ? module->mipLevelsOn : 0;
}

RzBool RzNamedTextureSetMipAutoGenerate(RzInt32 on) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    module->mipAutoGenerate = on;
    return RZ_TRUE;
}

RzInt32 RzNamedTextureMipAutoGenerate(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    return module != nullptr ? module->mipAutoGenerate : 0;
}

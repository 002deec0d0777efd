// Texture dictionaries, the current dictionary and the default find.
#include "batexdict.h"

#include "badevice.h"
#include "batexpriv.h"

static const RzMemoryHint kDictionaryHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x16);

// Both construction and destruction of a dictionary go through this one registry, which starts
// from the struct's own size.
static RzExtensionRegistry dictionaryRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzTextureDictionary));

// Steps back from the embedded link to the texture that holds it. The list head is a bare node
// inside the dictionary and belongs to no texture, so callers compare against it before
// converting.
static RzNamedTexture *TextureOf(RzListNode *node) { return RZ_CONTAINER(node, RzNamedTexture, inDictionary); }

static RzTextureDictionary *DictionaryOf(RzListNode *node) {
    return RZ_CONTAINER(node, RzTextureDictionary, inDictionaryList);
}

RzExtensionRegistry *RzTextureDictionaryRegistry(void) { return &dictionaryRegistry; }

RzInt32 RzTextureDictionaryAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                        RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&dictionaryRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzTextureDictionaryAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read,
                                             RzExtensionStreamWrite write, RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&dictionaryRegistry, pluginId, read, write, size);
}

// Without module data there is no pool to draw from, and the call fails with a bad-state error.
RzTextureDictionary *RzTextureDictionaryNew(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorNull<RzTextureDictionary>(RZ_ERR_BAD_STATE);
    }
    RzTextureDictionary *dictionary =
        static_cast<RzTextureDictionary *>(RzEntryPoolAlloc(module->dictionaryPool, kDictionaryHint));
    if (dictionary == nullptr) {
        return RzErrorNull<RzTextureDictionary>(RZ_ERR_NO_MEMORY);
    }
    // The header and both links are set up before the plug-in constructors run, so these see a
    // dictionary that is already listed and empty.
    RzObjectHeaderInit(&dictionary->object, RZ_OBJECT_TEXTURE_DICTIONARY);
    RzListInit(&dictionary->textures);
    RzListAddHead(&module->dictionaries, &dictionary->inDictionaryList);
    if (RzExtensionRegistryConstruct(&dictionaryRegistry, dictionary) == nullptr) {
        // A failed constructor leaves the entry linked, so it must come off the list before the
        // pool takes it back.
        RzListRemove(&dictionary->inDictionaryList);
        RzEntryPoolFree(module->dictionaryPool, dictionary);
        return nullptr;
    }
    return dictionary;
}

RzBool RzTextureDictionaryDelete(RzTextureDictionary *dictionary) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (dictionary == nullptr) {
        return RZ_TRUE;
    }
    // The current dictionary is held as a plain pointer, which would outlive the entry if it were
    // not cleared here.
    if (module != nullptr && module->current == dictionary) {
        module->current = nullptr;
    }
    RzListNode *node = dictionary->textures.next;
    while (node != &dictionary->textures) {
        // The successor is read first because releasing the texture may free the node being
        // visited.
        RzListNode *next = node->next;
        RzNamedTexture *texture = TextureOf(node);
        // The count is read before the release, since the texture may be gone afterwards. With a
        // count of 2 the texture survives with 1 and is detached below; with a count of 1 it is
        // not touched again.
        const bool heldElsewhere = texture->refCount > 1;
        RzNamedTextureRelease(texture);
        // Its other holders keep it: it must not point at this dictionary
        // once the dictionary is gone.
        if (heldElsewhere) {
            RzTextureDictionaryRemove(texture);
        }
        node = next;
    }
    // Plug-in destructors run after the textures have been released but before the entry is
    // unlinked and returned to the pool.
    RzExtensionRegistryDestruct(&dictionaryRegistry, dictionary);
    RzListRemove(&dictionary->inDictionaryList);
    if (module != nullptr) {
        RzEntryPoolFree(module->dictionaryPool, dictionary);
    }
    return RZ_TRUE;
}

// No reference is added here, yet deleting the dictionary releases one per texture, so the
// dictionary takes over a reference the caller held. Inserting a texture already in this
// dictionary just moves it to the head.
void RzTextureDictionaryInsert(RzTextureDictionary *dictionary, RzNamedTexture *texture) {
    if (dictionary == nullptr || texture == nullptr) {
        RzErrorSetCommon(RZ_ERR_NULL_ARGUMENT);
        return;
    }
    RzTextureDictionaryRemove(texture);
    texture->dictionary = dictionary;
    RzListAddHead(&dictionary->textures, &texture->inDictionary);
}

// The dictionary pointer decides membership, so a second call changes nothing. The reference count
// is left alone: the reference the dictionary held passes to whoever removes the texture.
RzNamedTexture *RzTextureDictionaryRemove(RzNamedTexture *texture) {
    if (texture == nullptr) {
        return nullptr;
    }
    if (texture->dictionary != nullptr) {
        RzListRemoveInit(&texture->inDictionary);
        texture->dictionary = nullptr;
    }
    return texture;
}

// Names match when equal with ASCII letters folded (no other characters fold).
static bool NamesMatch(const RzChar *a, const RzChar *b) {
    return RzEngineStringTable()->strcmpNoCase(a, b) == 0;
}

// A linear scan from the head, so a newer texture hides an older one of the same name: after
// inserting "Wall" and then "WALL", looking up "wall" gives the second. A miss returns null
// without setting an error, unlike a null argument.
RzNamedTexture *RzTextureDictionaryLookup(RzTextureDictionary *dictionary, const RzChar *name) {
    if (dictionary == nullptr || name == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    for (RzListNode *node = dictionary->textures.next; node != &dictionary->textures; node = node->next) {
        RzNamedTexture *texture = TextureOf(node);
        if (NamesMatch(texture->name, name)) {
            return texture;
        }
    }
    return nullptr;
}

RzTextureDictionary *RzTextureDictionaryEachTexture(RzTextureDictionary *dictionary, RzTextureCallback callback,
                                                    void *data) {
    if (dictionary == nullptr || callback == nullptr) {
        return RzErrorNull<RzTextureDictionary>(RZ_ERR_NULL_ARGUMENT);
    }
    RzListNode *node = dictionary->textures.next;
    while (node != &dictionary->textures) {
        // Saved before the callback so that the current texture may be unlinked or freed; the
        // callback must leave the following one in the list.
        RzListNode *next = node->next;
        if (callback(TextureOf(node), data) == nullptr) {
            break;
        }
        node = next;
    }
    return dictionary;
}

RzBool RzEachTextureDictionary(RzTextureDictionaryCallback callback, void *data) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr || callback == nullptr) {
        // When both the module and the callback are missing, the bad-state error is the one
        // reported.
        return RzErrorFalse(module == nullptr ? RZ_ERR_BAD_STATE : RZ_ERR_NULL_ARGUMENT);
    }
    RzListNode *node = module->dictionaries.next;
    while (node != &module->dictionaries) {
        RzListNode *next = node->next;
        if (callback(DictionaryOf(node), data) == nullptr) {
            break;
        }
        node = next;
    }
    // An early stop by the callback also counts as success.
    return RZ_TRUE;
}

// Passing null clears the current dictionary, so a null result means failure only when a
// dictionary was passed.
RzTextureDictionary *RzTextureDictionaryMakeCurrent(RzTextureDictionary *dictionary) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr) {
        return RzErrorNull<RzTextureDictionary>(RZ_ERR_BAD_STATE);
    }
    module->current = dictionary;
    return dictionary;
}

RzTextureDictionary *RzTextureDictionaryCurrent(void) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    return module != nullptr ? module->current : nullptr;
}

// A current dictionary confines the search to itself: a miss there returns null without trying the
// others. Only when none is current are all dictionaries searched, newest first, and the first
// match wins. A null name gives null with no error set here.
RzNamedTexture *RzNamedTextureFindDefault(const RzChar *name) {
    RzNamedTextureModule *module = RzNamedTextureModuleData();
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    if (module->current != nullptr) {
        return RzTextureDictionaryLookup(module->current, name);
    }
    for (RzListNode *node = module->dictionaries.next; node != &module->dictionaries; node = node->next) {
        RzNamedTexture *texture = RzTextureDictionaryLookup(DictionaryOf(node), name);
        if (texture != nullptr) {
            return texture;
        }
    }
    return nullptr;
}

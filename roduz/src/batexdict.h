// Texture dictionaries: lists of named textures, newest first, kept in one
// list of all dictionaries. One of them may be current: loaded textures go
// there and the default find looks there first.
#ifndef BATEXDICT_H
#define BATEXDICT_H

#include "baobject.h"
#include "rztypes.h"
#include "plcore/batkreg.h"

struct RzNamedTexture;

struct RzTextureDictionary {
    RzObjectHeader object;        // type 6
    RzListNode textures;          // its textures, newest first
    RzListNode inDictionaryList;  // link in the list of all dictionaries
};

typedef RzNamedTexture *(*RzTextureCallback)(RzNamedTexture *texture, void *data);
typedef RzTextureDictionary *(*RzTextureDictionaryCallback)(RzTextureDictionary *dictionary, void *data);

// The dictionary registry (plug-in data on every dictionary).
RzExtensionRegistry *RzTextureDictionaryRegistry(void);
RzInt32 RzTextureDictionaryAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                        RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzTextureDictionaryAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read,
                                             RzExtensionStreamWrite write, RzExtensionStreamSize size);

// An empty dictionary at the head of the dictionary list; null when no entry
// is left (0x80000013) or a plug-in constructor failed.
RzTextureDictionary *RzTextureDictionaryNew(void);
// Releases one reference of each of its textures; a texture that other
// holders keep alive leaves the dictionary (no dictionary) instead of
// pointing at a freed one. Stops being current. 1.
RzBool RzTextureDictionaryDelete(RzTextureDictionary *dictionary);
// Moves a texture (out of its previous dictionary) to the head of this one.
void RzTextureDictionaryInsert(RzTextureDictionary *dictionary, RzNamedTexture *texture);
// Takes a texture out of its dictionary (nothing when it has none). The texture.
RzNamedTexture *RzTextureDictionaryRemove(RzNamedTexture *texture);
// The newest texture whose name equals the given one with ASCII letters
// compared without case, or null.
RzNamedTexture *RzTextureDictionaryLookup(RzTextureDictionary *dictionary, const RzChar *name);
// Calls back for each texture, newest first, until a callback returns null;
// the callback may release its texture. The dictionary.
RzTextureDictionary *RzTextureDictionaryEachTexture(RzTextureDictionary *dictionary, RzTextureCallback callback,
                                                    void *data);
// Calls back for each dictionary, newest first, until one returns null;
// the callback may delete its dictionary. 1.
RzBool RzEachTextureDictionary(RzTextureDictionaryCallback callback, void *data);
// Makes a dictionary (or none) current: the dictionary.
RzTextureDictionary *RzTextureDictionaryMakeCurrent(RzTextureDictionary *dictionary);
RzTextureDictionary *RzTextureDictionaryCurrent(void);

#endif

// Extension registries. Entries come from one engine-wide entry pool; in
// plain-allocation mode they are separate allocations, so the registries that
// received entries are remembered in an array and freed one by one at
// shut-down.
#include "batkreg.h"

#include "../badevice.h"
#include "baerr.h"
#include "bamemory.h"

// Keeps each class's plug-in data blocks as a linked list of entries, and grows the class's object
// size as entries are added. The pool must be opened before the first registration, and
// registrations are refused once an engine is open. List order is registration order: construction
// and copying follow it, destruction reverses it. Handlers are attached to an entry afterwards, by
// plug-in id. Release returns the registries to their base size, so registration can start again
// after the next open.
static const RzMemoryHint kRegistryHint = 0x40000;
static const RzInt32 kEntriesPerBlock = 64;

// Null doubles as the "not open" mark: registration is refused and release has nothing to do.
static RzEntryPool *entryPool = nullptr;
// Holds pointers to registries owned elsewhere, so a remembered registry must stay alive until
// release.
static RzExtensionRegistry **plainRegistries = nullptr;
static RzInt32 plainRegistryCount = 0;

void *RzExtensionDefaultConstructor(void *object, RzInt32, RzInt32) { return object; }
void *RzExtensionDefaultDestructor(void *object, RzInt32, RzInt32) { return object; }
// Copies nothing: the destination's block keeps the bytes it had.
void *RzExtensionDefaultCopy(void *dst, const void *, RzInt32, RzInt32) { return dst; }

RzBool RzExtensionRegistryOpen(void) {
    entryPool = RzEntryPoolNew(sizeof(RzExtensionEntry), kEntriesPerBlock, alignof(RzExtensionEntry), kRegistryHint);
    return entryPool != nullptr;
}

// Frees no entries; it only drops the links to them, so callers must already hold whatever they
// still have to free. The maximum size stays.
static void ResetRegistry(RzExtensionRegistry *registry) {
    registry->currentSize = registry->baseSize;
    registry->first = nullptr;
    registry->last = nullptr;
}

// Pool callback at shut-down. The first entry visited of a registry resets the whole registry; its
// later entries find first already null. The owner must be read before the entry is freed.
static void *ReleaseEntry(void *entry, void *) {
    RzExtensionEntry *e = static_cast<RzExtensionEntry *>(entry);
    if (e->owner->first != nullptr) {
        ResetRegistry(e->owner);
    }
    RzEntryPoolFree(entryPool, e);
    return entry;
}

RzBool RzExtensionRegistriesRelease(void) {
    if (entryPool == nullptr) {
        return RZ_TRUE;
    }
    // A registry reset by this walk has no first entry left, so the loop below cannot free its
    // entries a second time.
    RzEntryPoolEachUsed(entryPool, ReleaseEntry, nullptr);
    if (plainRegistries != nullptr) {
        for (RzInt32 i = 0; i < plainRegistryCount; ++i) {
            RzExtensionEntry *entry = plainRegistries[i]->first;
            while (entry != nullptr) {
                // The link is read before the free, since the entry's memory is gone afterwards.
                RzExtensionEntry *next = entry->next;
                RzEntryPoolFree(entryPool, entry);
                entry = next;
            }
            ResetRegistry(plainRegistries[i]);
        }
        // Pointer and count are cleared together, so registrations after a later open start a new
        // array.
        RzEngineFree(plainRegistries);
        plainRegistries = nullptr;
        plainRegistryCount = 0;
    }
    RzEntryPoolDelete(entryPool);
    entryPool = nullptr;
    return RZ_TRUE;
}

// Linear search. Ids are unique within a registry because RzExtensionRegistryAdd never appends a
// second entry for one, so the first match is the only one.
RzExtensionEntry *RzExtensionRegistryFind(const RzExtensionRegistry *registry, RzInt32 pluginId) {
    for (RzExtensionEntry *entry = registry->first; entry != nullptr; entry = entry->next) {
        if (entry->pluginId == pluginId) {
            return entry;
        }
    }
    return nullptr;
}

// Remembers a registry in plain-allocation mode so shut-down can find its entries.
static bool RememberPlainRegistry(RzExtensionRegistry *registry) {
    for (RzInt32 i = 0; i < plainRegistryCount; ++i) {
        if (plainRegistries[i] == registry) {
            return true;
        }
    }
    // The result goes to a separate variable, so a failed allocation leaves the remembered array
    // and its count as they were.
    void *grown = RzRealloc(plainRegistries, sizeof(*plainRegistries) * (plainRegistryCount + 1), kRegistryHint);
    if (grown == nullptr) {
        return false;
    }
    plainRegistries = static_cast<RzExtensionRegistry **>(grown);
    plainRegistries[plainRegistryCount++] = registry;
    return true;
}

RzInt32 RzExtensionRegistryAdd(RzExtensionRegistry *registry, RzInt32 size, RzInt32 pluginId,
                               RzExtensionConstructor constructor, RzExtensionDestructor destructor,
                               RzExtensionCopy copy) {
    if (entryPool == nullptr) {
        return -1;
    }
    // Objects are allocated at currentSize, so growing it now would give offsets past the end of
    // objects that already exist.
    if (RzEngineOpenCount() != 0) {
        RzErrorSetCommon(RZ_ERR_PLUGIN_REGISTRATION);
        return -1;
    }
    if (size < 0) {
        return -1;
    }
    // Done before the entry exists, so no plain allocation can be missed at release. If a later
    // step fails, the registry is merely remembered without a new entry, which release handles.
    if (RzEntryPoolPlainMode() && !RememberPlainRegistry(registry)) {
        return -1;
    }
    // The callbacks passed with a repeated request are dropped; those of the first registration
    // stay.
    if (RzExtensionEntry *existing = RzExtensionRegistryFind(registry, pluginId)) {
        RzErrorSetCommon(RZ_ERR_PLUGIN_REGISTRATION);
        // The same request again gets the same data; a different size cannot.
        return existing->size == size ? existing->offset : -1;
    }
    // Data is placed at pointer alignment so plug-ins can keep pointers in it.
    const RzInt32 offset = RZ_ALIGN_UP(registry->currentSize, static_cast<RzInt32>(sizeof(void *)));
    // With 8-byte pointers, currentSize 20 and size 10 give offset 24 and newSize 24 + 16 = 40. A
    // size of 0 is accepted and reserves no bytes.
    const RzInt32 newSize = offset + RZ_ALIGN_UP(size, static_cast<RzInt32>(sizeof(void *)));
    if (registry->maxSize != 0 && newSize > registry->maxSize) {
        return -1;
    }
    // The last step that can fail. List and size are still untouched, so a failure leaves the
    // registry's layout unchanged.
    RzExtensionEntry *entry = static_cast<RzExtensionEntry *>(RzEntryPoolAlloc(entryPool, kRegistryHint));
    if (entry == nullptr) {
        return -1;
    }
    entry->offset = offset;
    entry->size = size;
    entry->pluginId = pluginId;
    entry->read = nullptr;
    entry->write = nullptr;
    entry->getSize = nullptr;
    entry->always = nullptr;
    entry->rights = nullptr;
    // These three are never null, so construct, destruct and copy call them without a check.
    entry->constructor = constructor ? constructor : RzExtensionDefaultConstructor;
    entry->destructor = destructor ? destructor : RzExtensionDefaultDestructor;
    entry->copy = copy ? copy : RzExtensionDefaultCopy;
    entry->next = nullptr;
    entry->prev = registry->last;
    entry->owner = registry;
    if (registry->last != nullptr) {
        registry->last->next = entry;
    } else {
        registry->first = entry;
    }
    registry->last = entry;
    registry->currentSize = newSize;
    return offset;
}

RzInt32 RzExtensionRegistryOffset(const RzExtensionRegistry *registry, RzInt32 pluginId) {
    const RzExtensionEntry *entry = RzExtensionRegistryFind(registry, pluginId);
    return entry != nullptr ? entry->offset : -1;
}

// Stops at the first constructor that returns null.
RzExtensionRegistry *RzExtensionRegistryConstruct(RzExtensionRegistry *registry, void *object) {
    for (RzExtensionEntry *entry = registry->first; entry != nullptr; entry = entry->next) {
        if (entry->constructor(object, entry->offset, entry->size) == nullptr) {
            // Starts at the entry before the failed one: if the third of three fails, the second
            // and then the first are undone. The failed constructor must release its own partial
            // work.
            for (RzExtensionEntry *undo = entry->prev; undo != nullptr; undo = undo->prev) {
                undo->destructor(object, undo->offset, undo->size);
            }
            return nullptr;
        }
    }
    return registry;
}

// Callback results are ignored, so every destructor runs. In reverse order, a block is torn down
// while those registered before it are still intact.
RzExtensionRegistry *RzExtensionRegistryDestruct(RzExtensionRegistry *registry, void *object) {
    for (RzExtensionEntry *entry = registry->last; entry != nullptr; entry = entry->prev) {
        entry->destructor(object, entry->offset, entry->size);
    }
    return registry;
}

// Callback results are ignored, so a copy callback cannot report failure here.
RzExtensionRegistry *RzExtensionRegistryCopy(RzExtensionRegistry *registry, void *dst, const void *src) {
    for (RzExtensionEntry *entry = registry->first; entry != nullptr; entry = entry->next) {
        entry->copy(dst, src, entry->offset, entry->size);
    }
    return registry;
}

// Replaces all three handlers at once; a null argument clears that one. Without both write and
// getSize, the entry is left out when the extension chunk is written.
RzInt32 RzExtensionRegistrySetStreamHandlers(RzExtensionRegistry *registry, RzInt32 pluginId,
                                             RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                             RzExtensionStreamSize getSize) {
    RzExtensionEntry *entry = RzExtensionRegistryFind(registry, pluginId);
    if (entry == nullptr) {
        return -1;
    }
    entry->read = read;
    entry->write = write;
    entry->getSize = getSize;
    return entry->offset;
}

// The handler runs after an extension chunk has been read, even if the chunk held no data for this
// id; an answer of 0 fails the read.
RzInt32 RzExtensionRegistrySetAlwaysHandler(RzExtensionRegistry *registry, RzInt32 pluginId,
                                            RzExtensionAlways always) {
    RzExtensionEntry *entry = RzExtensionRegistryFind(registry, pluginId);
    if (entry == nullptr) {
        return -1;
    }
    entry->always = always;
    return entry->offset;
}

RzInt32 RzExtensionRegistrySetRightsHandler(RzExtensionRegistry *registry, RzInt32 pluginId,
                                            RzExtensionRights rights) {
    RzExtensionEntry *entry = RzExtensionRegistryFind(registry, pluginId);
    if (entry == nullptr) {
        return -1;
    }
    entry->rights = rights;
    return entry->offset;
}

RzExtensionRegistry *RzExtensionRegistryInvokeRights(RzExtensionRegistry *registry, RzInt32 pluginId,
                                                     void *object, RzUInt32 extra) {
    RzExtensionEntry *entry = RzExtensionRegistryFind(registry, pluginId);
    if (entry == nullptr || entry->rights == nullptr) {
        return nullptr;
    }
    return entry->rights(object, entry->offset, entry->size, extra) ? registry : nullptr;
}

/*
 * Keeps loaded resources in one doubly linked list, newest first. Entries own copies of their
 * name, id and type texts, while the data is made and released by the handler of the type. A load
 * finds the handler, lets it read the stream and then adds an entry; freeing goes the other way,
 * and the entry leaves the list only when the handler agreed to unload. Searches walk from the
 * head, so a newer entry hides an older one with the same id or name.
 */
#include "resourcelist.h"

#include <cstdio>
#include <cstring>

#include "fwlog.h"
#include "fwmath.h"
#include "hashname.h"
#include "plcore/bafsys.h"
#include "plcore/bastream.h"
#include "plcore/rzstring.h"
#include "resourcetypehandler.h"

namespace {

const std::size_t kPathBuffer = 256;

CResourceEntry *head = nullptr;
char *loadingId = nullptr;

// Heap copy of a non-empty text; null for null or empty, and *failed set when
// memory ran out.
char *CopyNonEmpty(const char *text, bool *failed) {
    if (!text || !*text) {
        return nullptr;
    }
    char *copy = MemCopyText(text);
    if (!copy) {
        *failed = true;
    }
    return copy;
}

CResourceEntry *FindEntryOf(const void *data) {
    for (CResourceEntry *e = head; e; e = e->next) {
        if (e->data == data) {
            return e;
        }
    }
    return nullptr;
}

// Unlinks the entry and frees its texts and the entry itself, but not its data: that must have
// been unloaded or given up before. An entry without a previous one is the head, so the head moves
// on.
void RemoveEntry(CResourceEntry *e) {
    if (e->previous) {
        e->previous->next = e->next;
    } else {
        head = e->next;
    }
    if (e->next) {
        e->next->previous = e->previous;
    }
    MemFree(e->name);
    MemFree(e->id);
    MemFree(e->type);
    MemFree(e);
}

} // namespace

const char *LoadingResourceId() { return loadingId; }

void ForgetLoadingResourceId() {
    MemFree(loadingId);
    loadingId = nullptr;
}

CResourceEntry *FirstResource() { return head; }

CResourceEntry *AddResource(const char *name, const char *id, const char *type, void *data, std::int32_t size) {
    CResourceEntry *e = static_cast<CResourceEntry *>(MemAlloc(sizeof(CResourceEntry)));
    if (!e) {
        return nullptr;
    }
    // A null copy alone proves nothing, since an empty text gives null too. The flag tells a text
    // that was left out from one that found no memory, and one failure undoes the whole entry.
    bool failed = false;
    e->name = CopyNonEmpty(name, &failed);
    e->id = CopyNonEmpty(id, &failed);
    e->type = CopyNonEmpty(type, &failed);
    if (failed) {
        MemFree(e->name);
        MemFree(e->id);
        MemFree(e->type);
        MemFree(e);
        return nullptr;
    }
    e->data = data;
    e->size = size;
    e->lockCount = 0;
    // Only a quick filter: equal hashes still go through strcmp in FindResourceById. An entry
    // without an id gets 0 and is passed over there by its null id, not by this value.
    e->idHash = e->id ? HashNameNoCase(e->id) : 0;
    e->previous = nullptr;
    e->next = head;
    if (head) {
        head->previous = e;
    }
    head = e;
    return e;
}

// Outputs are written only on a hit; on a miss they keep what the caller put there. The texts
// handed out are the entry's own, so they last no longer than the entry.
void *FindResourceById(const char *id, const char **outType, std::int32_t *outSize, const char **outName) {
    if (!id || !*id) {
        return nullptr;
    }
    const std::int32_t hash = HashNameNoCase(id);
    for (CResourceEntry *e = head; e; e = e->next) {
        if (e->id && e->idHash == hash && std::strcmp(e->id, id) == 0) {
            if (outType) {
                *outType = e->type;
            }
            if (outSize) {
                *outSize = e->size;
            }
            if (outName) {
                *outName = e->name;
            }
            return e->data;
        }
    }
    return nullptr;
}

void *FindResourceByName(const char *name, const char **outId, const char **outType, std::int32_t *outSize) {
    if (!name) {
        return nullptr;
    }
    for (CResourceEntry *e = head; e; e = e->next) {
        if (e->name && RzStringCompareNoCase(e->name, name) == 0) {
            if (outId) {
                *outId = e->id;
            }
            if (outType) {
                *outType = e->type;
            }
            if (outSize) {
                *outSize = e->size;
            }
            return e->data;
        }
    }
    return nullptr;
}

void LockResourceEntry(CResourceEntry *entry) {
    if (entry) {
        entry->lockCount += 1;
    }
}

void UnlockResourceEntry(CResourceEntry *entry) {
    // A surplus unlock is ignored: lock, unlock, unlock leaves 0, so one later lock is enough to
    // hold the entry again.
    if (entry && entry->lockCount > 0) {
        entry->lockCount -= 1;
    }
}

void LockResource(const void *data) { LockResourceEntry(FindEntryOf(data)); }

void UnlockResource(const void *data) { UnlockResourceEntry(FindEntryOf(data)); }

void *LoadResourceFromStream(const char *name, const char *id, const char *type, const char *path,
                             RzByteStream *stream, std::uint32_t size) {
    // A null type finds no handler, so past this check type is a real text and can be printed
    // without a fallback.
    CResourceTypeHandler *handler = FindResourceTypeHandler(type);
    if (!handler) {
        LogPrintf(LOG_WARNING, "resource \"%s\": no loader for type \"%s\"", name ? name : "", type ? type : "");
        return nullptr;
    }
    MemFree(loadingId);
    bool failed = false;
    // The flag is not read: if this copy finds no memory, the load goes on with a null loading id.
    loadingId = CopyNonEmpty(id, &failed);
    std::int32_t outSize = 0;
    void *data = handler->Load(name, type, path, stream, size, &outSize);
    if (!data) {
        char what[320];
        std::snprintf(what, sizeof what, "resource \"%s\" (%s) did not load", name ? name : "", type);
        LogEngineError(LOG_WARNING, what);
    } else if (!AddResource(name, id, type, data, outSize)) {
        LogPrintf(LOG_WARNING, "resource \"%s\" (%s): no room in the resource list", name ? name : "", type);
        // Without an entry nobody could find or free the data later, so it goes back to the
        // handler that made it.
        handler->Unload(type, data);
        data = nullptr;
    }
    return data;
}

void *LoadResourceFromFile(const char *name, const char *id, const char *type, const char *fileName,
                           const char *path) {
    if (!fileName || std::strlen(fileName) >= kPathBuffer || (path && std::strlen(path) >= kPathBuffer)) {
        return nullptr;
    }
    RzFileIoTable *files = RzEngineFileIoTable();
    void *file = files->open(fileName, "rb");
    if (!file) {
        LogPrintf(LOG_WARNING, "resource \"%s\": no file \"%s\"", name ? name : "", fileName);
        return nullptr;
    }
    // This first opening only measures the file; the stream below opens it again by name and
    // starts at its beginning.
    files->seek(file, 0, SEEK_END);
    const long end = files->tell(file);
    files->close(file);
    // A negative position means tell failed. Cast to unsigned, -1 would become a size of
    // 4294967295.
    if (end < 0) {
        return nullptr;
    }
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, fileName);
    if (!stream) {
        return nullptr;
    }
    void *data = LoadResourceFromStream(name, id, type, path ? path : "", stream, static_cast<std::uint32_t>(end));
    // Closed after success and failure alike, so a handler must finish its reading inside Load.
    RzByteStreamClose(stream, nullptr);
    return data;
}

void *LoadEmbeddedResource(const char *name, const char *id, const char *type, RzByteStream *stream,
                           std::uint32_t size) {
    return LoadResourceFromStream(name, id, type, "", stream, size);
}

bool UnloadResourceData(const char *type, void *data) {
    // The handler is looked up again by type, not remembered in the entry. It must still be
    // registered when the resource is freed; otherwise this gives false and FreeResourceEntry
    // keeps the entry.
    CResourceTypeHandler *handler = FindResourceTypeHandler(type);
    return handler && handler->Unload(type, data);
}

bool FreeResourceEntry(CResourceEntry *entry) {
    if (!entry || entry->lockCount > 0) {
        return false;
    }
    if (!UnloadResourceData(entry->type, entry->data)) {
        return false;
    }
    RemoveEntry(entry);
    return true;
}

void FreeUnlockedResources() {
    for (CResourceEntry *e = head; e;) {
        // Taken before the call, because a successful free releases e together with its next
        // pointer.
        CResourceEntry *next = e->next;
        FreeResourceEntry(e);
        e = next;
    }
}

void *FreeResource(void *data) {
    for (CResourceEntry *e = head; e; e = e->next) {
        // A locked or refused entry does not end the search: if two entries hold the data and the
        // newer is locked, the older one is freed. The returned pointer is only a sign of success,
        // as the data has been unloaded by then.
        if (e->data == data && FreeResourceEntry(e)) {
            return data;
        }
    }
    return nullptr;
}

void FreeAllResources() {
    for (CResourceEntry *e = head; e; e = e->next) {
        e->lockCount = 0;
    }
    FreeUnlockedResources();
    // Entries whose unload failed are dropped from the list all the same.
    while (head) {
        RemoveEntry(head);
    }
    ForgetLoadingResourceId();
}

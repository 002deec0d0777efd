// The resource list: everything a level stream or a permanent-data file loads,
// with its name, id, type, data and lock count. Locked resources survive level
// unloads. Names compare without case, ids exactly.
#ifndef RESOURCELIST_H
#define RESOURCELIST_H

#include <cstdint>

struct RzByteStream;

struct CResourceEntry {
    CResourceEntry *next;
    CResourceEntry *previous;
    char *name;  // null when none or empty
    char *id;
    char *type;
    void *data;
    std::int32_t size;
    std::int32_t lockCount;
    std::int32_t idHash;
};

// Id of the resource whose Load is running (set before every Load, left
// afterwards): a copy, valid until the next load.
const char *LoadingResourceId();
// Frees that copy (null from then on): the engine stop lets nothing of the
// resource list outlive it.
void ForgetLoadingResourceId();

// New entry at the head of the list. Null when memory ran out (the data stays
// the caller's then).
CResourceEntry *AddResource(const char *name, const char *id, const char *type, void *data, std::int32_t size);
// Data of the entry whose id equals id exactly, or null; outputs optional.
void *FindResourceById(const char *id, const char **outType, std::int32_t *outSize, const char **outName);
// Data of the newest entry whose name equals name without case, or null.
void *FindResourceByName(const char *name, const char **outId, const char **outType, std::int32_t *outSize);
// Lock count ±1 on the first entry from the head holding the data (nothing
// when none does). A locked entry is never freed but by FreeAllResources;
// the count does not go below 0.
void LockResource(const void *data);
void UnlockResource(const void *data);
// The same on one entry (null: nothing).
void LockResourceEntry(CResourceEntry *entry);
void UnlockResourceEntry(CResourceEntry *entry);
// Loads through the type's handler from a stream holding size bytes for it;
// the data, or null (no handler, failed Load, or no memory for the entry: the
// data is then unloaded again). Adds the entry on success.
void *LoadResourceFromStream(const char *name, const char *id, const char *type, const char *path,
                             RzByteStream *stream, std::uint32_t size);
// Loads from a file: null when the file name or path does not fit 255
// characters or the file does not open.
void *LoadResourceFromFile(const char *name, const char *id, const char *type, const char *fileName,
                           const char *path);
// LoadResourceFromStream with an empty path.
void *LoadEmbeddedResource(const char *name, const char *id, const char *type, RzByteStream *stream,
                           std::uint32_t size);
// Unload of the type's handler; false when there is none.
bool UnloadResourceData(const char *type, void *data);
// Unloads and removes one entry: false (kept) when locked or when the unload
// fails.
bool FreeResourceEntry(CResourceEntry *entry);
// Frees every entry that can be freed.
void FreeUnlockedResources();
// Frees the newest entry that holds the data and may go: the data, or null.
void *FreeResource(void *data);
// Unlocks every entry, then frees all (program stop).
void FreeAllResources();
// The head of the list (newest first).
CResourceEntry *FirstResource();

#endif

/*
 * Keeps the global list of message entries and the two pools that entries and links come from.
 * Register finds an entry by name or makes one, and counts the registration in both the entry and
 * the reference; Unregister takes it back from both. An entry is freed once it has neither
 * registrations nor links, which Unregister and PurgePendingUnlinks check. StartMessageSystem has
 * to come before Register, which cannot make an entry without the pool.
 */
#include "messageref.h"

#include <cstring>

#include "fwmath.h"
#include "hashname.h"
#include "plcore/bamemory.h"
#include "plcore/rzstring.h"

CMessageRef MsgFindEventHandler;
CMessageRef MsgDeleteEntity;
CMessageRef MsgOnDeleteEntity;

namespace {

const RzMemoryHint kPoolHint = 0x30000;

RzEntryPool linkPoolRecord;
RzEntryPool entryPoolRecord;
RzEntryPool *linkPool = nullptr;
RzEntryPool *entryPool = nullptr;
CMessageEntry *entries = nullptr;  // the global entry list, newest first

// Unequal hashes settle most cases cheaply; equal ones still need the text compared, as two names
// can share a hash. A null matches nothing, not even another null.
bool SameText(const char *a, std::int32_t hashA, const char *b, std::int32_t hashB) {
    return a && b && hashA == hashB && RzStringCompareNoCase(a, b) == 0;
}

bool IsNoMessage(const char *name) {
    return !name || !*name || RzStringCompareNoCase(name, "NULL") == 0 || RzStringCompareNoCase(name, "<none>") == 0;
}

CMessageEntry *FindEntry(const char *name, std::int32_t hash) {
    for (CMessageEntry *e = entries; e; e = e->next) {
        if (SameText(e->name, e->nameHash, name, hash)) {
            return e;
        }
    }
    return nullptr;
}

CMessageEntry *NewEntry(const char *name, std::int32_t nameHash, const char *dataType, std::int32_t dataTypeHash) {
    if (!entryPool) {
        return nullptr;
    }
    void *memory = RzEntryPoolAlloc(entryPool, kPoolHint);
    if (!memory) {
        return nullptr;
    }
    CMessageEntry *e = static_cast<CMessageEntry *>(memory);
    // Null links and counts of 0 come from this; below, only the other fields are set.
    std::memset(e, 0, sizeof *e);
    e->name = MemCopyText(name);
    e->dataType = MemCopyText(dataType);
    // A data type that was not given is fine, a failed copy of one is not. The entry is not in the
    // list yet, so there is nothing to unlink.
    if (!e->name || (dataType && !e->dataType)) {
        MemFree(e->name);
        MemFree(e->dataType);
        RzEntryPoolFree(entryPool, e);
        return nullptr;
    }
    e->sentinel.count = 1;
    // The largest 16-bit value, so no link can outrank the head.
    e->sentinel.priority = 0xFFFF;
    e->nameHash = nameHash;
    e->dataTypeHash = dataType ? dataTypeHash : 0;
    e->next = entries;
    if (entries) {
        entries->previous = e;
    }
    entries = e;
    return e;
}

} // namespace

// Frees the entry when it has neither registrations nor links.
static void ReleaseEntryIfUnused(CMessageEntry *e) {
    // Removed links still waiting for their purge count as links here and keep the entry alive.
    if (e->registrations > 0 || e->sentinel.next) {
        return;
    }
    MemFree(e->name);
    MemFree(e->dataType);
    if (e->previous) {
        e->previous->next = e->next;
    } else {
        entries = e->next;
    }
    if (e->next) {
        e->next->previous = e->previous;
    }
    RzEntryPoolFree(entryPool, e);
}

void CMessageRef::Register(const char *name, const char *dataType) {
    if (IsNoMessage(name)) {
        entry_ = nullptr;
        return;
    }
    const std::int32_t nameHash = HashNameNoCase(name);
    const std::int32_t typeHash = dataType ? HashNameNoCase(dataType) : 0;
    CMessageEntry *e = nullptr;
    // Skips the search when this reference already holds the same name and type. Without a data
    // type the search runs and finds the entry by name.
    if (entry_ && registrations_ > 0 && SameText(entry_->name, entry_->nameHash, name, nameHash) && dataType &&
        SameText(entry_->dataType, entry_->dataTypeHash, dataType, typeHash)) {
        e = entry_;
    } else {
        e = FindEntry(name, nameHash);
        if (e) {
            // Only a missing type is filled in; a different one given later is ignored. If the
            // copy fails, the registration still counts, without a type.
            if (!e->dataType && dataType) {
                char *copy = MemCopyText(dataType);
                if (copy) {
                    e->dataType = copy;
                    e->dataTypeHash = typeHash;
                }
            }
        } else {
            e = NewEntry(name, nameHash, dataType, typeHash);
            if (!e) {
                entry_ = nullptr;
                return;
            }
        }
    }
    entry_ = e;
    e->registrations += 1;
    registrations_ += 1;
}

void CMessageRef::Unregister() {
    CMessageEntry *e = entry_;
    if (!e) {
        return;
    }
    // This reference has no registration to give back, so the entry's count stays as it is.
    if (registrations_ <= 0) {
        entry_ = nullptr;
        return;
    }
    e->registrations -= 1;
    registrations_ -= 1;
    // After two Register calls for one name, the first Unregister takes 2 to 1 and the reference
    // stays bound; the second clears it.
    if (registrations_ == 0) {
        entry_ = nullptr;
    }
    if (e->registrations <= 0 && !e->sentinel.next) {
        ReleaseEntryIfUnused(e);
        entry_ = nullptr;
    }
}

// Unregister may free the entry, so name and dataType must not be the entry's own strings.
void CMessageRef::Reregister(const char *name, const char *dataType) {
    Unregister();
    Register(name, dataType);
}

CMessageLink *AllocMessageLink() {
    return linkPool ? static_cast<CMessageLink *>(RzEntryPoolAlloc(linkPool, kPoolHint)) : nullptr;
}

void FreeMessageLink(CMessageLink *link) {
    if (link && linkPool) {
        RzEntryPoolFree(linkPool, link);
    }
}

// Pass sentinel.next, not the sentinel: its handler is null too, so it would be taken for a
// removed link. The first link's previous must be the sentinel, as it is written through without a
// check.
void PurgeRemovedLinks(CMessageLink *first) {
    CMessageLink *link = first;
    while (link) {
        CMessageLink *next = link->next;
        if (!link->handler) {
            link->previous->next = next;
            if (next) {
                next->previous = link->previous;
            }
            FreeMessageLink(link);
        }
        link = next;
    }
}

void PurgePendingUnlinks(const CMessageRef &ref) {
    CMessageEntry *e = ref.GetEntry();
    if (e && e->purgePending && e->dispatching == 0) {
        PurgeRemovedLinks(e->sentinel.next);
        // Cleared before the release, which may free the entry.
        e->purgePending = 0;
        ReleaseEntryIfUnused(e);
    }
}

bool StartMessageSystem(int linkBlock, int entryBlock) {
    const RzUInt32 links = linkBlock > 0 ? static_cast<RzUInt32>(linkBlock) : 20;
    const RzUInt32 perBlock = entryBlock > 0 ? static_cast<RzUInt32>(entryBlock) : 10;
    linkPool = RzEntryPoolNewInPlace(sizeof(CMessageLink), links, 0, 1, &linkPoolRecord, kPoolHint);
    if (!linkPool) {
        return false;
    }
    entryPool = RzEntryPoolNewInPlace(sizeof(CMessageEntry), perBlock, 0, 1, &entryPoolRecord, kPoolHint);
    if (!entryPool) {
        RzEntryPoolDelete(linkPool);
        linkPool = nullptr;
        return false;
    }
    MsgFindEventHandler.Register("iMsgFindEventHandler", nullptr);
    MsgDeleteEntity.Register("iMsgDeleteEntity", nullptr);
    MsgOnDeleteEntity.Register("iMsgOnDeleteEntity", "CEventHandler*");
    // Register returns nothing, so a failed one shows only as an unbound reference.
    if (!MsgFindEventHandler.IsRegistered() || !MsgDeleteEntity.IsRegistered() || !MsgOnDeleteEntity.IsRegistered()) {
        StopMessageSystem();
        return false;
    }
    return true;
}

void StopMessageSystem() {
    // The references go first, while the entry pool they free into still exists.
    MsgOnDeleteEntity.Unregister();
    MsgDeleteEntity.Unregister();
    MsgFindEventHandler.Unregister();
    // Entries still registered by modules that did not stop go with the pool;
    // their strings are freed here.
    for (CMessageEntry *e = entries; e;) {
        CMessageEntry *next = e->next;
        MemFree(e->name);
        MemFree(e->dataType);
        e = next;
    }
    entries = nullptr;
    RzEntryPoolDelete(entryPool);
    entryPool = nullptr;
    RzEntryPoolDelete(linkPool);
    linkPool = nullptr;
}

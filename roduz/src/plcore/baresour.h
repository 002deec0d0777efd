// The resource arena: one fixed buffer (16 MB in the game) holding the
// device-ready copies of geometry. Entries are evicted least recently used
// first when it runs full; pipelines keep an entry alive for the current frame
// by moving it to the front of the current-frame list (RzArenaEntryUse).
#ifndef BARESOUR_H
#define BARESOUR_H

#include "../rztypes.h"

struct RzArenaHeap;
struct RzArenaEntry;

typedef void (*RzArenaEntryDestroy)(RzArenaEntry *entry);

// Header of an arena entry; the data follows it (RzArenaEntryData).
struct RzArenaEntry {
    RzListNode link;        // next is null for entries made outside the arena
    RzUInt32 size;          // data size
    void *owner;
    RzArenaEntry **ownerSlot;  // the owner's field that points at this entry
    RzArenaEntryDestroy destroy;
};

struct RzResourceArena {
    RzUInt32 arenaSize;
    RzUInt32 usedBytes;
    RzUInt32 evictedThisFrame;  // bytes evicted from the current-frame list since the last
                                // flip; stays 0, as current-frame entries are never evicted
    RzArenaHeap *heap;          // null when the arena size is 0
    RzListNode lists[2];        // the two list heads; never copied, the roles swap by pointer
    RzListNode *older;          // least recently used at its end
    RzListNode *current;        // this frame's entries, newest first
};

inline void *RzArenaEntryData(RzArenaEntry *entry) { return entry + 1; }

// Allocates an entry with n data bytes at the front of the current-frame list
// and stores it into the slot (when given). While the heap is full it evicts
// the least recently used entry of the older list (destroy callback, slot
// cleared); entries of the current frame are never evicted. Returns null with
// error 12 (plug-in id 1) when the older list is used up and it still does not
// fit, or when the arena has no heap; the slot (when given) is then cleared.
RzArenaEntry *RzArenaEntryAlloc(void *owner, RzArenaEntry **slot, RzUInt32 size, RzArenaEntryDestroy destroy);
// Runs the destroy callback, clears the owner's slot (when it still points at
// the entry) and frees the entry: in the heap, or through the allocator table
// for an entry made outside the arena (link.next null). Null is ignored. Returns 1.
RzBool RzArenaEntryFree(RzArenaEntry *entry);
// Marks an entry used in this frame: moves it to the front of the current-frame
// list, which keeps it from eviction until the next frame. Entries made outside
// the arena are left alone.
void RzArenaEntryUse(RzArenaEntry *entry);
// Frees every entry. Returns 1.
RzBool RzArenaEmpty(void);
// Flips the frame: the current frame's entries become the most recent of the older list.
void RzResourceArenaNewFrame(void);
// The arena of the current engine (null before start).
RzResourceArena *RzResourceArenaGet(void);

// Core module registration (per-engine data, open and close).
RzInt32 RzResourceArenaModuleRegister(void);

#endif

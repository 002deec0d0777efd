// The resource arena: the per-engine module (id 0x40B) that owns one buffer of
// RzEngineInstance->arenaSize bytes, run as a heap (resmem.cpp), for the
// device-ready copies of geometry.
//
// Live entries sit on two circular lists whose heads are in the arena record:
// the current-frame list (entries made or used to draw in this frame, newest
// first) and the older list (everything else, most recently used first). When
// the heap is full the tail of the older list is evicted. Entries of the
// current frame are never evicted: the frame that is being drawn still uses
// them, so running out of room there fails the request instead.
#include "baresour.h"

#include "../badevice.h"
#include "../rzmodules.h"
#include "baerr.h"
#include "bamemory.h"
#include "resmem.h"

static RzInt32 arenaOffset = -1;
static bool arenaOpen = false;

RzResourceArena *RzResourceArenaGet(void) {
    if (!arenaOpen || RzEngineInstance == nullptr) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(arenaOffset, RzResourceArena);
}

// Moves every node of src, in order, behind the nodes of dst; src ends empty.
static void ListAppend(RzListNode *dst, RzListNode *src) {
    if (RzListEmpty(src)) {
        return;
    }
    RzListNode *firstNode = src->next;
    RzListNode *lastNode = src->prev;
    firstNode->prev = dst->prev;
    dst->prev->next = firstNode;
    lastNode->next = dst;
    dst->prev = lastNode;
    RzListInit(src);
}

static void ArenaEntryClearSlot(RzArenaEntry *entry) {
    // Only when the slot still designates this entry: an owner that already
    // points its slot at a newer entry keeps it.
    if (entry->ownerSlot != nullptr && *entry->ownerSlot == entry) {
        *entry->ownerSlot = nullptr;
    }
}

// Destroys an entry that lives in the arena's heap.
static void ArenaEntryRelease(RzResourceArena *arena, RzArenaEntry *entry) {
    if (entry->destroy != nullptr) {
        entry->destroy(entry);
    }
    ArenaEntryClearSlot(entry);
    RzListRemove(&entry->link);
    if (arena != nullptr) {
        arena->usedBytes -= entry->size;
    }
    RzArenaHeapFree(entry);
}

RzArenaEntry *RzArenaEntryAlloc(void *owner, RzArenaEntry **slot, RzUInt32 size, RzArenaEntryDestroy destroy) {
    RzResourceArena *arena = RzResourceArenaGet();
    RzArenaEntry *entry = nullptr;
    if (arena != nullptr && arena->heap != nullptr && size <= 0xFFFFFFFFu - sizeof(RzArenaEntry)) {
        const RzUInt32 total = static_cast<RzUInt32>(size + sizeof(RzArenaEntry));
        for (;;) {
            entry = static_cast<RzArenaEntry *>(RzArenaHeapAlloc(arena->heap, total));
            if (entry != nullptr || RzListEmpty(arena->older)) {
                break;
            }
            ArenaEntryRelease(arena, RZ_CONTAINER(arena->older->prev, RzArenaEntry, link));
        }
    }
    if (entry == nullptr) {
        if (slot != nullptr) {
            *slot = nullptr;
        }
        return RzErrorNullModule<RzArenaEntry>(RZ_PLUGIN_CORE, RZ_CORE_ERR_ARENA_FULL);
    }
    RzListAddHead(arena->current, &entry->link);
    entry->size = size;
    entry->owner = owner;
    entry->ownerSlot = slot;
    entry->destroy = destroy;
    arena->usedBytes += size;
    if (slot != nullptr) {
        *slot = entry;
    }
    return entry;
}

RzBool RzArenaEntryFree(RzArenaEntry *entry) {
    if (entry == nullptr) {
        return RZ_TRUE;
    }
    if (entry->link.next != nullptr) {
        ArenaEntryRelease(RzResourceArenaGet(), entry);
        return RZ_TRUE;
    }
    // Made outside the arena by plain allocation.
    if (entry->destroy != nullptr) {
        entry->destroy(entry);
    }
    ArenaEntryClearSlot(entry);
    RzEngineFree(entry);
    return RZ_TRUE;
}

void RzArenaEntryUse(RzArenaEntry *entry) {
    RzResourceArena *arena = RzResourceArenaGet();
    if (arena == nullptr || entry == nullptr || entry->link.next == nullptr) {
        return;
    }
    RzListRemove(&entry->link);
    RzListAddHead(arena->current, &entry->link);
}

static void ArenaListFree(RzResourceArena *arena, RzListNode *head) {
    while (!RzListEmpty(head)) {
        ArenaEntryRelease(arena, RZ_CONTAINER(head->next, RzArenaEntry, link));
    }
}

static void ArenaEmpty(RzResourceArena *arena) {
    ArenaListFree(arena, arena->current);
    ArenaListFree(arena, arena->older);
    arena->evictedThisFrame = 0;
}

RzBool RzArenaEmpty(void) {
    RzResourceArena *arena = RzResourceArenaGet();
    if (arena != nullptr) {
        ArenaEmpty(arena);
    }
    return RZ_TRUE;
}

void RzResourceArenaNewFrame(void) {
    RzResourceArena *arena = RzResourceArenaGet();
    if (arena == nullptr) {
        return;
    }
    // The older entries go behind this frame's ones, so the list keeps its
    // most-to-least-recently-used order; then the roles swap by pointer.
    ListAppend(arena->current, arena->older);
    RzListNode *emptied = arena->older;
    arena->older = arena->current;
    arena->current = emptied;
    arena->evictedThisFrame = 0;
}

static void *ResourceArenaOpen(void *object, RzInt32 offset, RzInt32) {
    RzEngineContext *engine = static_cast<RzEngineContext *>(object);
    RzResourceArena *arena = RZ_EXT_DATA(object, offset, RzResourceArena);
    arenaOffset = offset;
    arena->arenaSize = engine->arenaSize;
    arena->usedBytes = 0;
    arena->evictedThisFrame = 0;
    arena->heap = nullptr;
    RzListInit(&arena->lists[0]);
    RzListInit(&arena->lists[1]);
    arena->current = &arena->lists[0];
    arena->older = &arena->lists[1];
    if (arena->arenaSize != 0) {
        void *buffer = RzMalloc(arena->arenaSize, RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_RESOURCE_ARENA_MODULE));
        if (buffer == nullptr) {
            return RzErrorNull(RZ_ERR_NO_MEMORY);
        }
        arena->heap = RzArenaHeapInit(buffer, arena->arenaSize);
        if (arena->heap == nullptr) {
            RzEngineFree(buffer);
            return RzErrorNullModule(RZ_PLUGIN_CORE, RZ_CORE_ERR_ARENA_FULL);
        }
    }
    arenaOpen = true;
    return object;
}

static void *ResourceArenaClose(void *object, RzInt32 offset, RzInt32) {
    RzResourceArena *arena = RZ_EXT_DATA(object, offset, RzResourceArena);
    ArenaEmpty(arena);
    RzEngineFree(arena->heap);  // the heap header is the start of the buffer
    arena->heap = nullptr;
    arenaOpen = false;
    return object;
}

RzInt32 RzResourceArenaModuleRegister(void) {
    return RzEngineAddExtension(sizeof(RzResourceArena), RZ_ID_RESOURCE_ARENA_MODULE, ResourceArenaOpen,
                                ResourceArenaClose);
}

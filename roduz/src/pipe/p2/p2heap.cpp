// Pipeline heap: super blocks carved into 32-byte-granular blocks, with an
// unordered table of free blocks that grows 32 entries at a time.
#include "pipe/p2/p2heap.h"

#include <cstring>

#include "badevice.h"
#include "rzmodules.h"

namespace {

const RzMemoryHint kHeapHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_PIPELINE_MODULE);
const RzMemoryHint kSuperBlockHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_PIPELINE_MODULE);
const RzMemoryHint kFreeTableHint =
    RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_ID_PIPELINE_MODULE);

// Largest super-block size that still fits the descriptor and the alignment
// slack in one allocation on a 32-bit address space.
const RzUInt32 kMaxSuperBlockSize = 0x7FFFFF00u;

RzRenderHeapSuperBlock *SuperBlockNew(RzUInt32 size) {
    std::size_t bytes = sizeof(RzRenderHeapSuperBlock) + static_cast<std::size_t>(size) + 127;
    void *raw = RzMalloc(bytes, kSuperBlockHint);
    if (raw == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return nullptr;
    }
    RzRenderHeapSuperBlock *superBlock = static_cast<RzRenderHeapSuperBlock *>(raw);
    RzUIntPtr data = reinterpret_cast<RzUIntPtr>(superBlock + 1);
    superBlock->data = reinterpret_cast<RzUInt8 *>(RZ_ALIGN_UP(data, static_cast<RzUIntPtr>(128)));
    superBlock->size = size;
    superBlock->next = nullptr;
    return superBlock;
}

// Hands out the next free-table entry, growing the table by 32 entries when
// it is full (every used entry's block follows its entry to the new table).
RzRenderHeapFreeEntry *FreeEntryTake(RzRenderHeap *heap) {
    if (heap->freeUsed == heap->freeAllocated) {
        RzUInt32 capacity = heap->freeAllocated + RZ_RENDER_HEAP_FREE_TABLE_STEP;
        std::size_t bytes = capacity * sizeof(RzRenderHeapFreeEntry);
        void *table = heap->freeTable != nullptr ? RzRealloc(heap->freeTable, bytes, kFreeTableHint)
                                                 : RzMalloc(bytes, kFreeTableHint);
        if (table == nullptr) {
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            return nullptr;
        }
        heap->freeTable = static_cast<RzRenderHeapFreeEntry *>(table);
        heap->freeAllocated = capacity;
        for (RzUInt32 i = 0; i < heap->freeUsed; i++) {
            heap->freeTable[i].block->freeEntry = &heap->freeTable[i];
        }
    }
    return &heap->freeTable[heap->freeUsed++];
}

// Removes an entry: the table's last entry moves into the hole.
void FreeEntryRemove(RzRenderHeap *heap, RzRenderHeapFreeEntry *entry) {
    RzRenderHeapFreeEntry *last = &heap->freeTable[--heap->freeUsed];
    if (entry != last) {
        *entry = *last;
        entry->block->freeEntry = entry;
    }
}

// Lays a super block out as start sentinel, one free block, end sentinel, and
// links it behind the end sentinel `prevEnd` (null: first in the chain).
RzBool SuperBlockLayout(RzRenderHeap *heap, RzRenderHeapSuperBlock *superBlock, RzRenderHeapBlock *prevEnd) {
    RzRenderHeapFreeEntry *entry = FreeEntryTake(heap);
    if (entry == nullptr) {
        return RZ_FALSE;
    }
    RzRenderHeapBlock *start = reinterpret_cast<RzRenderHeapBlock *>(superBlock->data);
    RzRenderHeapBlock *end =
        reinterpret_cast<RzRenderHeapBlock *>(superBlock->data + superBlock->size - RZ_RENDER_HEAP_HEADER_SIZE);
    RzRenderHeapBlock *block = start + 1;
    // Sentinels: size 0, in use; the end one starts as a copy of the start one.
    start->prev = nullptr;
    start->next = nullptr;
    start->size = 0;
    start->freeEntry = nullptr;
    std::memcpy(static_cast<void *>(end), start, sizeof(RzRenderHeapBlock));
    block->prev = start;
    block->next = end;
    block->size = static_cast<RzUInt32>(reinterpret_cast<RzUInt8 *>(end) - reinterpret_cast<RzUInt8 *>(block)) -
                  RZ_RENDER_HEAP_HEADER_SIZE;
    block->freeEntry = entry;
    entry->size = block->size;
    entry->block = block;
    start->next = block;
    end->prev = block;
    if (prevEnd != nullptr) {
        prevEnd->next = start;
        start->prev = prevEnd;
    }
    return RZ_TRUE;
}

RzRenderHeapBlock *SuperBlockEnd(RzRenderHeapSuperBlock *superBlock) {
    return reinterpret_cast<RzRenderHeapBlock *>(superBlock->data + superBlock->size - RZ_RENDER_HEAP_HEADER_SIZE);
}

// Adds a super block of at least `need` data bytes at the end of the chain.
// Returns its free block's entry, or null with nothing changed.
RzRenderHeapFreeEntry *HeapGrow(RzRenderHeap *heap, RzUInt32 need) {
    if (need > kMaxSuperBlockSize - 3 * RZ_RENDER_HEAP_HEADER_SIZE) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return nullptr;
    }
    RzUInt32 size = need + 3 * RZ_RENDER_HEAP_HEADER_SIZE;
    if (size < heap->superBlockSize) {
        size = heap->superBlockSize;
    }
    RzRenderHeapSuperBlock *superBlock = SuperBlockNew(size);
    if (superBlock == nullptr) {
        return nullptr;
    }
    // The new blocks go behind the last end sentinel of the block chain.
    RzRenderHeapBlock *last = heap->headBlock;
    while (last->next != nullptr) {
        last = last->next;
    }
    if (!SuperBlockLayout(heap, superBlock, last)) {
        RzEngineFree(superBlock);
        return nullptr;
    }
    RzRenderHeapSuperBlock **link = &heap->head;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = superBlock;
    return &heap->freeTable[heap->freeUsed - 1];
}

}  // namespace

RzRenderHeap *RzRenderHeapCreate(RzUInt32 size) {
    if (size < RZ_RENDER_HEAP_MIN_SIZE) {
        size = RZ_RENDER_HEAP_MIN_SIZE;
    } else if (size > kMaxSuperBlockSize) {
        return RzErrorNull<RzRenderHeap>(RZ_ERR_NO_MEMORY);
    } else {
        size = RZ_ALIGN_UP(size, 32u);
    }
    RzRenderHeap *heap = static_cast<RzRenderHeap *>(RzMalloc(sizeof(RzRenderHeap), kHeapHint));
    if (heap == nullptr) {
        return RzErrorNull<RzRenderHeap>(RZ_ERR_NO_MEMORY);
    }
    *heap = RzRenderHeap{size, nullptr, nullptr, nullptr, 0, 0, 1};
    heap->head = SuperBlockNew(size);
    if (heap->head == nullptr || !RzRenderHeapReset(heap)) {
        RzRenderHeapDestroy(heap);
        return nullptr;
    }
    return heap;
}

void RzRenderHeapDestroy(RzRenderHeap *heap) {
    if (heap == nullptr) {
        return;
    }
    if (heap->freeTable != nullptr) {
        RzEngineFree(heap->freeTable);
    }
    RzRenderHeapSuperBlock *superBlock = heap->head;
    while (superBlock != nullptr) {
        RzRenderHeapSuperBlock *next = superBlock->next;
        RzEngineFree(superBlock);
        superBlock = next;
    }
    RzEngineFree(heap);
}

RzBool RzRenderHeapReset(RzRenderHeap *heap) {
    if (heap == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    heap->freeUsed = 0;
    // The super blocks behind the head first, in chain order, the head last.
    RzRenderHeapSuperBlock *first = nullptr;
    RzRenderHeapBlock *prevEnd = nullptr;
    for (RzRenderHeapSuperBlock *superBlock = heap->head->next; superBlock != nullptr; superBlock = superBlock->next) {
        if (!SuperBlockLayout(heap, superBlock, prevEnd)) {
            return RZ_FALSE;
        }
        if (first == nullptr) {
            first = superBlock;
        }
        prevEnd = SuperBlockEnd(superBlock);
    }
    if (!SuperBlockLayout(heap, heap->head, prevEnd)) {
        return RZ_FALSE;
    }
    if (first == nullptr) {
        first = heap->head;
    }
    heap->headBlock = reinterpret_cast<RzRenderHeapBlock *>(first->data);
    heap->dirty = 0;
    return RZ_TRUE;
}

void *RzRenderHeapAlloc(RzRenderHeap *heap, RzUInt32 size) {
    if (heap == nullptr) {
        return RzErrorNull(RZ_ERR_NULL_ARGUMENT);
    }
    if (size > kMaxSuperBlockSize) {
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    RzUInt32 need = size == 0 ? 32u : RZ_ALIGN_UP(size, 32u);
    RzRenderHeapFreeEntry *entry = nullptr;
    for (RzUInt32 i = 0; i < heap->freeUsed; i++) {
        if (heap->freeTable[i].size >= need) {
            entry = &heap->freeTable[i];
            break;
        }
    }
    if (entry == nullptr) {
        entry = HeapGrow(heap, need);
        if (entry == nullptr) {
            return nullptr;
        }
    }
    RzRenderHeapBlock *block = entry->block;
    if (block->size >= need + 2 * RZ_RENDER_HEAP_HEADER_SIZE) {
        // Split: the rest keeps the free entry.
        RzRenderHeapBlock *rest =
            reinterpret_cast<RzRenderHeapBlock *>(reinterpret_cast<RzUInt8 *>(block + 1) + need);
        rest->prev = block;
        rest->next = block->next;
        rest->size = block->size - need - RZ_RENDER_HEAP_HEADER_SIZE;
        rest->freeEntry = entry;
        block->next->prev = rest;
        block->next = rest;
        block->size = need;
        entry->block = rest;
        entry->size = rest->size;
    } else {
        FreeEntryRemove(heap, entry);
    }
    block->freeEntry = nullptr;
    heap->dirty = 1;
    return block + 1;
}

void RzRenderHeapFree(RzRenderHeap *heap, void *data) {
    if (heap == nullptr || data == nullptr) {
        return;
    }
    RzRenderHeapBlock *block = static_cast<RzRenderHeapBlock *>(data) - 1;
    if (block->freeEntry != nullptr) {
        RzErrorSetCommon(RZ_ERR_PIPELINE_HEAP);
        return;
    }
    RzRenderHeapBlock *prev = block->prev;
    RzRenderHeapBlock *next = block->next;
    bool prevFree = prev != nullptr && prev->freeEntry != nullptr;
    bool nextFree = next != nullptr && next->freeEntry != nullptr;
    if (prevFree && nextFree) {
        FreeEntryRemove(heap, next->freeEntry);  // may move prev's entry; prev->freeEntry follows
        prev->size += block->size + next->size + 2 * RZ_RENDER_HEAP_HEADER_SIZE;
        prev->freeEntry->size = prev->size;
        prev->next = next->next;
        if (next->next != nullptr) {
            next->next->prev = prev;
        }
    } else if (prevFree) {
        prev->size += block->size + RZ_RENDER_HEAP_HEADER_SIZE;
        prev->freeEntry->size = prev->size;
        prev->next = next;
        if (next != nullptr) {
            next->prev = prev;
        }
    } else if (nextFree) {
        RzRenderHeapFreeEntry *entry = next->freeEntry;
        block->size += next->size + RZ_RENDER_HEAP_HEADER_SIZE;
        block->freeEntry = entry;
        entry->block = block;
        entry->size = block->size;
        block->next = next->next;
        if (next->next != nullptr) {
            next->next->prev = block;
        }
    } else {
        RzRenderHeapFreeEntry *entry = FreeEntryTake(heap);
        if (entry == nullptr) {
            return;  // stays in use
        }
        entry->size = block->size;
        entry->block = block;
        block->freeEntry = entry;
    }
}

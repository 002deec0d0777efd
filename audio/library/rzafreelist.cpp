/*
 * Hands out equal-sized elements from larger blocks, each block tracking its used elements in a
 * bitmap. Allocation takes the first clear bit it finds and adds a block when all are full. Lists
 * made without a caller's record normally take theirs from the record list, which the module open
 * sets up. The lists hang in a ring, from which the module close destroys those still alive before
 * it drops the record list.
 */
#include "rzafreelist.h"

#include <cstring>

#include "rzaos.h"

static RzListNode allFreeLists = {&allFreeLists, &allFreeLists};
static RzaFreeList recordListStorage;
static RzaFreeList *recordList = nullptr;

// The registry (the ring of all free lists and the list of free-list
// records) is shared by every thread of the library: the file thread's
// callbacks create and destroy lists while the game's thread does. A spin
// lock guards it, as it is held for a few pointer edits only and must work
// before any semaphore can be made. A single list is its owner's to guard.
static volatile RzInt32 registryLock = 0;

// Not recursive: a thread that takes the lock twice spins forever, so code that holds it must not
// call RzaFreeListCreate or RzaFreeListDestroy.
static void LockRegistry(void) {
    while (RzaInterlockedExchange(&registryLock, 1) != 0) RzaSleep(0);
}

static void UnlockRegistry(void) { RzaInterlockedSet(&registryLock, 0); }

static const RzMemoryHint kRecordListHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_ALLOCATORS);
static const RzMemoryHint kRecordHint = RZA_MEMHINT_EVENT(RZA_MODULE_ALLOCATORS);

static RzUInt8 *BlockBitmap(RzListNode *block) { return reinterpret_cast<RzUInt8 *>(block + 1); }

// Rounds the address after the bitmap up to the alignment. With alignment 16 an address ending in
// 0x09 moves to 0x10; the step is at most alignment - 1, which the extra alignment bytes in
// BlockSize cover.
static RzUInt8 *BlockFirstElement(const RzaFreeList *list, RzListNode *block) {
    std::uintptr_t past = reinterpret_cast<std::uintptr_t>(BlockBitmap(block) + list->bitmapBytes);
    return reinterpret_cast<RzUInt8 *>(RZ_ALIGN_UP(past, static_cast<std::uintptr_t>(list->alignment)));
}

static std::size_t BlockSize(const RzaFreeList *list) {
    return sizeof(RzListNode) + list->bitmapBytes + list->alignment +
           static_cast<std::size_t>(list->elementsPerBlock) * list->elementSize;
}

static RzListNode *NewBlock(RzaFreeList *list, RzMemoryHint hint) {
    RzListNode *block = static_cast<RzListNode *>(RzaAlloc(BlockSize(list), hint));
    if (block == nullptr) return nullptr;
    std::memset(BlockBitmap(block), 0, list->bitmapBytes);
    RzListAddHead(&list->blocks, block);
    return block;
}

RzaFreeList *RzaFreeListCreate(RzUInt32 elementSize, RzUInt32 elementsPerBlock, RzUInt32 alignment,
                               RzUInt32 preallocateBlocks, RzaFreeList *record, RzMemoryHint hint) {
    // A block without elements would have its "first element" marked used
    // past its end.
    if (elementsPerBlock == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    RzUInt32 flags = RZA_FREELIST_RELEASE_EMPTY;
    RzaFreeList *list = record;
    LockRegistry();
    if (list != nullptr) {
        flags |= RZA_FREELIST_CALLER_RECORD;
    } else if (recordList != nullptr) {
        list = static_cast<RzaFreeList *>(RzaFreeListAlloc(recordList, kRecordHint));
    } else {
        list = static_cast<RzaFreeList *>(RzaAlloc(sizeof(RzaFreeList), hint));
        flags |= RZA_FREELIST_RECORD_ALLOCATED;
    }
    if (list == nullptr) {
        UnlockRegistry();
        return nullptr;
    }
    // Rounding the size keeps the elements after the first aligned too: 10 bytes at alignment 8
    // take 16. For 17 elements the bitmap needs (17 + 7) / 8 = 3 bytes.
    list->elementSize = RZ_ALIGN_UP(elementSize, alignment);
    list->elementsPerBlock = elementsPerBlock;
    list->bitmapBytes = (elementsPerBlock + 7) / 8;
    list->alignment = alignment;
    RzListInit(&list->blocks);
    list->flags = flags;
    RzListAddHead(&allFreeLists, &list->allLink);
    UnlockRegistry();
    // Runs without the lock, because on failure RzaFreeListDestroy takes it again; that call also
    // frees the blocks made so far and the record.
    for (RzUInt32 i = 0; i < preallocateBlocks; ++i) {
        if (NewBlock(list, hint) == nullptr) {
            RzaFreeListDestroy(list);
            return nullptr;
        }
    }
    return list;
}

void *RzaFreeListAlloc(RzaFreeList *list, RzMemoryHint hint) {
    for (RzListNode *block = list->blocks.next; block != &list->blocks; block = block->next) {
        RzUInt8 *bitmap = BlockBitmap(block);
        RzUInt32 index = 0;
        // The index test keeps padding bits from being handed out: with 10 elements a full block
        // reads 0xFF, 0xC0, and the scan of its second byte stops at index 10.
        for (RzUInt32 byte = 0; byte < list->bitmapBytes && index < list->elementsPerBlock; ++byte) {
            if (bitmap[byte] == 0xFF) {
                index += 8;
                continue;
            }
            for (RzUInt32 bit = 0x80; bit != 0 && index < list->elementsPerBlock; bit >>= 1, ++index) {
                if ((bitmap[byte] & bit) == 0) {
                    bitmap[byte] = static_cast<RzUInt8>(bitmap[byte] | bit);
                    return BlockFirstElement(list, block) + static_cast<std::size_t>(index) * list->elementSize;
                }
            }
        }
    }
    RzListNode *block = NewBlock(list, hint);
    if (block == nullptr) return nullptr;
    BlockBitmap(block)[0] = 0x80;
    return BlockFirstElement(list, block);
}

void RzaFreeListFree(RzaFreeList *list, void *element) {
    RzUInt8 *at = static_cast<RzUInt8 *>(element);
    for (RzListNode *block = list->blocks.next; block != &list->blocks; block = block->next) {
        RzUInt8 *first = BlockFirstElement(list, block);
        RzUInt8 *end = first + static_cast<std::size_t>(list->elementsPerBlock) * list->elementSize;
        // The end address belongs to no element: its index would fall past
        // the bitmap.
        if (at < first || at >= end) continue;
        // Element 10 is bit 0x80 >> 2 = 0x20 of byte 1. A pointer inside an element rounds down to
        // it.
        std::size_t index = static_cast<std::size_t>(at - first) / list->elementSize;
        RzUInt8 *bitmap = BlockBitmap(block);
        bitmap[index / 8] = static_cast<RzUInt8>(bitmap[index / 8] & ~(0x80u >> (index % 8)));
        // The block leaves the ring before the test, so an empty ring means it was the last one,
        // and that one is kept even when unused. A block that stays goes to the front, where the
        // next allocation looks first.
        RzListRemove(block);
        bool empty = true;
        for (RzUInt32 i = 0; i < list->bitmapBytes; ++i) {
            if (bitmap[i] != 0) empty = false;
        }
        if (!RzListEmpty(&list->blocks) && (list->flags & RZA_FREELIST_RELEASE_EMPTY) != 0 && empty) {
            RzEngineFree(block);
        } else {
            RzListAddHead(&list->blocks, block);
        }
        return;
    }
}

void RzaFreeListDestroy(RzaFreeList *list) {
    if (list == nullptr) return;
    LockRegistry();
    RzListRemoveInit(&list->allLink);
    UnlockRegistry();
    while (!RzListEmpty(&list->blocks)) {
        RzListNode *block = list->blocks.next;
        RzListRemove(block);
        RzEngineFree(block);
    }
    if ((list->flags & RZA_FREELIST_CALLER_RECORD) != 0) return;
    if ((list->flags & RZA_FREELIST_RECORD_ALLOCATED) != 0) {
        RzEngineFree(list);
        return;
    }
    LockRegistry();
    if (recordList != nullptr) RzaFreeListFree(recordList, list);
    UnlockRegistry();
}

RzBool RzaFreeListModuleOpen(void) {
    RzaFreeList *records =
        RzaFreeListCreate(sizeof(RzaFreeList), 16, alignof(RzaFreeList), 0, &recordListStorage, kRecordListHint);
    if (records == nullptr) return 0;
    LockRegistry();
    // Outside the ring the record list is passed over by the loop in RzaFreeListModuleClose, whose
    // lists still need it to give their records back.
    RzListRemoveInit(&records->allLink);
    recordList = records;
    UnlockRegistry();
    return 1;
}

void RzaFreeListModuleClose(void) {
    for (;;) {
        LockRegistry();
        RzaFreeList *list =
            RzListEmpty(&allFreeLists) ? nullptr : RZ_CONTAINER(allFreeLists.next, RzaFreeList, allLink);
        // RzaFreeListDestroy takes the lock itself, so it is dropped first. Each call unlinks the
        // head, which brings the loop to its end.
        UnlockRegistry();
        if (list == nullptr) break;
        RzaFreeListDestroy(list);
    }
    LockRegistry();
    RzaFreeList *records = recordList;
    recordList = nullptr;
    UnlockRegistry();
    RzaFreeListDestroy(records);
}

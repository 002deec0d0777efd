/*
 * Routes the audio library's allocations through the engine's allocator table and supplies default
 * functions for it. The table is fetched anew for each request, so functions installed by
 * RzaSetMemoryFunctions apply from the next call on. Aligned blocks carry their raw address just
 * in front, which ties RzaAllocAligned and RzaFreeAligned together.
 */
#include "rzamemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "badevice.h"

static void RzaDefaultFree(void *block) { std::free(block); }

RzBool RzaSetMemoryFunctions(const RzAllocatorTable *table) {
    RzAllocatorTable wanted = {RzaDefaultMalloc, RzaDefaultFree, RzDefaultRealloc, RzaDefaultCalloc};
    if (table != nullptr) {
        if (table->malloc != nullptr) wanted.malloc = table->malloc;
        if (table->free != nullptr) wanted.free = table->free;
        if (table->realloc != nullptr) wanted.realloc = table->realloc;
        if (table->calloc != nullptr) wanted.calloc = table->calloc;
    }
    RzAllocatorTable *target = RzEngineAllocatorTable();
    // Comparing after the defaults are filled in means that null and a table naming the defaults
    // count as equal.
    const bool same = target->malloc == wanted.malloc && target->free == wanted.free &&
                      target->realloc == wanted.realloc && target->calloc == wanted.calloc;
    if (!same && RzEngineInstance != nullptr && RzEngineGetStatus() != RZ_ENGINE_NONE) {
        return 0;
    }
    *target = wanted;
    return 1;
}

void *RzaDefaultMalloc(std::size_t size, RzMemoryHint) { return std::malloc(size); }

void *RzaDefaultCalloc(std::size_t count, std::size_t size, RzMemoryHint) {
    // calloc checks count × size for overflow itself.
    return std::calloc(count, size);
}

void *RzaAlloc(std::size_t size, RzMemoryHint hint) { return RzEngineAllocatorTable()->malloc(size, hint); }

void *RzaCalloc(std::size_t count, std::size_t size, RzMemoryHint hint) {
    return RzEngineAllocatorTable()->calloc(count, size, hint);
}

void *RzaAllocAligned(std::size_t size, RzMemoryHint hint) {
    // Room for the raw address before the returned block and for rounding
    // up, so neither the kept address nor the data leaves the raw block
    // whatever alignment the allocator gives.
    const std::size_t slot = sizeof(void *);
    if (size > SIZE_MAX - slot - 3) return nullptr;
    RzUInt8 *raw = static_cast<RzUInt8 *>(RzaAlloc(size + slot + 3, hint));
    if (raw == nullptr) return nullptr;
    // With 8-byte pointers and raw at 0x1001, 0x1009 rounds up to 0x100C and the raw address is
    // kept at 0x1004. The size + 11 bytes requested then end exactly where the data does.
    std::uintptr_t at = RZ_ALIGN_UP(reinterpret_cast<std::uintptr_t>(raw) + slot, static_cast<std::uintptr_t>(4));
    RzUInt8 *block = reinterpret_cast<RzUInt8 *>(at);
    // Copied bytewise because the slot is only sure to be 4-byte aligned, which may be too little
    // for a pointer.
    std::memcpy(block - slot, &raw, slot);
    return block;
}

void RzaFreeAligned(void *block) {
    if (block == nullptr) return;
    void *raw;
    std::memcpy(&raw, static_cast<RzUInt8 *>(block) - sizeof(void *), sizeof(void *));
    RzEngineFree(raw);
}

// Memory functions of the audio library. The library allocates nothing by
// itself: each request is handed to the engine context's allocator table,
// tagged with a hint that holds the lifetime in its high half
// (duration << 16) and the library module's id (0x800 to 0x810) in its low
// half.
#ifndef RZAMEMORY_H
#define RZAMEMORY_H

#include "plcore/bamemory.h"

// Installs the four functions of table in the engine context's allocator
// table; null installs the defaults (RzaDefaultMalloc, the C library's free,
// RzDefaultRealloc, RzaDefaultCalloc), and so does each null member of a
// partial table. Returns 1. While the engine is booted its blocks came from
// the installed functions and go back to them, so a different table is
// refused then: 0, and the installed table stays (the same table again is
// accepted).
RzBool RzaSetMemoryFunctions(const RzAllocatorTable *table);

// The C library's malloc of size bytes; the hint is ignored.
void *RzaDefaultMalloc(std::size_t size, RzMemoryHint hint);
// count × size zeroed bytes from the C library; null on failure (also when
// the product does not fit in a size_t).
void *RzaDefaultCalloc(std::size_t count, std::size_t size, RzMemoryHint hint);

// Through the installed allocate and allocate-zeroed functions; null on failure.
void *RzaAlloc(std::size_t size, RzMemoryHint hint);
void *RzaCalloc(std::size_t count, std::size_t size, RzMemoryHint hint);

// A 4-byte-aligned block of size bytes; the raw block's address is kept just
// before it. Null on failure. Release only with RzaFreeAligned (null ignored).
void *RzaAllocAligned(std::size_t size, RzMemoryHint hint);
void RzaFreeAligned(void *block);

// Memory hints of the audio library.
#define RZA_MEMHINT_GLOBAL(module) RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, module)
#define RZA_MEMHINT_EVENT(module) RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, module)
#define RZA_MODULE_ALLOCATORS 0x800
#define RZA_MODULE_ASYNCFILE 0x801
#define RZA_MODULE_IDENTIFIERS 0x802
#define RZA_MODULE_TYPES 0x803
#define RZA_MODULE_PTRLISTS 0x804

#endif

/*
 * Sets, copies and releases the GUID and name of an identifier, and compares, orders and converts
 * them. The flags decide what a release gives back: an owned GUID goes to guidStore, an owned name
 * to the engine's allocator, and a borrowed pointer is left alone. RzaIdentifierCopyGuid depends
 * on the store that RzaIdentifierModuleOpen creates, and returns null while there is none.
 */
#include "rzaident.h"

#include <cstring>

#include "badevice.h"
#include "rzafreelist.h"

static RzaFreeList *guidStore = nullptr;

// Clears the ownership flag even when the store is gone, so a second release does nothing. The
// guid field keeps its old address, which callers must overwrite or stop using.
static void ReleaseGuid(RzaIdentifier *identifier) {
    if ((identifier->flags & RZA_IDENT_OWNS_GUID) != 0 && guidStore != nullptr) {
        RzaFreeListFree(guidStore, const_cast<RzaGuid *>(identifier->guid));
    }
    identifier->flags &= ~RZA_IDENT_OWNS_GUID;
}

static void ReleaseName(RzaIdentifier *identifier) {
    if ((identifier->flags & RZA_IDENT_OWNS_NAME) != 0) {
        RzEngineFree(const_cast<RzChar *>(identifier->name));
    }
    identifier->flags &= ~RZA_IDENT_OWNS_NAME;
}

RzaIdentifier *RzaIdentifierSetGuid(RzaIdentifier *identifier, const RzaGuid *guid) {
    ReleaseGuid(identifier);
    identifier->guid = guid;
    return identifier;
}

RzaIdentifier *RzaIdentifierSetName(RzaIdentifier *identifier, const RzChar *name) {
    ReleaseName(identifier);
    identifier->name = name;
    return identifier;
}

RzaIdentifier *RzaIdentifierCopyGuid(RzaIdentifier *identifier, const RzaGuid *guid) {
    if (guidStore == nullptr) return nullptr;
    RzaGuid *copy = static_cast<RzaGuid *>(RzaFreeListAlloc(guidStore, RZA_MEMHINT_EVENT(RZA_MODULE_IDENTIFIERS)));
    if (copy == nullptr) return nullptr;
    *copy = *guid;
    // Releasing only after the copy is made lets guid point to the identifier's own GUID, and
    // leaves that GUID in place when the allocation fails.
    ReleaseGuid(identifier);
    identifier->guid = copy;
    identifier->flags |= RZA_IDENT_OWNS_GUID;
    return identifier;
}

void RzaIdentifierRelease(RzaIdentifier *identifier) {
    ReleaseGuid(identifier);
    ReleaseName(identifier);
}

void RzaIdentifierClear(RzaIdentifier *identifier) {
    identifier->guid = nullptr;
    identifier->name = nullptr;
    identifier->flags = 0;
}

RzInt32 RzaGuidCompare(const RzaGuid *a, const RzaGuid *b) {
    if (a == b) return 0;
    // Records created without a GUID keep a null one until it is set.
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    // Memory order is not numeric order: on a little-endian machine data1 0x100 starts with byte
    // 00 and data1 0x1 with byte 01, so 0x100 sorts first.
    const RzUInt8 *x = reinterpret_cast<const RzUInt8 *>(a);
    const RzUInt8 *y = reinterpret_cast<const RzUInt8 *>(b);
    for (int i = 0; i < 16; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

RzInt32 RzaNameCompare(const RzChar *a, const RzChar *b) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    return RzEngineInstance->stringFuncs.strcmp(a, b);
}

RzInt32 RzaStrNICompare(const RzChar *a, const RzChar *b, RzUInt32 n) {
    for (RzUInt32 i = 0; i < n; ++i) {
        RzUInt8 ca = static_cast<RzUInt8>(a[i]);
        RzUInt8 cb = static_cast<RzUInt8>(b[i]);
        // Folding gives 'a' (0x61) and 'A' (0x41) the same value; the range also takes in '`'
        // (0x60), which becomes '@' (0x40).
        if (ca >= 0x41 && ca <= 0x7A) ca = static_cast<RzUInt8>(ca & ~0x20);
        if (cb >= 0x41 && cb <= 0x7A) cb = static_cast<RzUInt8>(cb & ~0x20);
        if (ca != cb) return static_cast<RzInt8>(ca) - static_cast<RzInt8>(cb);
    }
    return 0;
}

void RzaGuidCopy(const RzaGuid *source, RzaGuid *destination, RzBool convert) {
    // Working on a local copy lets source and destination be the same GUID.
    RzUInt8 bytes[16];
    std::memcpy(bytes, source, 16);
    if (convert) {
        RzUInt8 swapped[16] = {bytes[3], bytes[2], bytes[1], bytes[0], bytes[5], bytes[4], bytes[7], bytes[6]};
        std::memcpy(swapped + 8, bytes + 8, 8);
        std::memcpy(bytes, swapped, 16);
    }
    std::memcpy(destination, bytes, 16);
}

RzBool RzaIdentifierModuleOpen(void) {
    guidStore = RzaFreeListCreate(sizeof(RzaGuid), 8, 4, 0, nullptr, RZA_MEMHINT_GLOBAL(RZA_MODULE_IDENTIFIERS));
    return guidStore != nullptr;
}

void RzaIdentifierModuleClose(void) {
    RzaFreeList *store = guidStore;
    // Cleared before the store is destroyed, so that a later ReleaseGuid skips the free.
    guidStore = nullptr;
    RzaFreeListDestroy(store);
}

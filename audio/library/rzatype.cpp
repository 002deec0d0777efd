/*
 * Keeps the registry of attribute value types, a ring of records with the newest first. The
 * creators all go through NewType, which takes a record and copies the range, and they link the
 * type into the ring only once that has succeeded. Table registration builds on the creators, adds
 * GUID and name to each type, and finds base types through the same ring. Memory comes either from
 * the caller or from the module's free lists, and two flags in the record tell the release code
 * which. Opening the module therefore makes the free lists before it registers the built-in types,
 * and closing destroys the types before the lists.
 */
#include "rzatype.h"

#include <cfloat>
#include <cstring>

#include "rzafreelist.h"

// The count is kept beside the ring rather than computed, so whatever links or unlinks a type has
// to change both.
struct TypeRegistry {
    RzInt32 count;
    RzListNode types;  // newest first
};

// The ring starts out pointing at itself, so a search made before the module is opened ends at
// once with null.
static TypeRegistry registry = {0, {&registry.types, &registry.types}};
static RzaFreeList *typeRecords = nullptr;
static RzaFreeList *valueBuffers[5] = {};  // values of 1, 2, 4, 8 and 16 bytes

static const RzMemoryHint kTypeHint = RZA_MEMHINT_EVENT(RZA_MODULE_TYPES);

// Gets the record from the link embedded in it. Never apply it to the ring's head, which is not
// part of a type; the walks below compare with the head first.
static RzaType *TypeOf(RzListNode *link) { return RZ_CONTAINER(link, RzaType, link); }

RzUInt32 RzaTypeCodeSize(RzUInt32 code) {
    switch (code) {
    case RZA_TYPE_UINT8:
    case RZA_TYPE_INT8:
        return 1;
    case RZA_TYPE_UINT16:
    case RZA_TYPE_INT16:
        return 2;
    case RZA_TYPE_UINT32:
    case RZA_TYPE_INT32:
    case RZA_TYPE_REAL:
    case RZA_TYPE_VALUE4:
    case RZA_TYPE_BLOCK:
        return 4;
    case RZA_TYPE_UINT64:
    case RZA_TYPE_INT64:
        return 8;
    case RZA_TYPE_VALUE16A:
    case RZA_TYPE_VALUE16B:
        return 16;
    case RZA_TYPE_POINTER:
        return static_cast<RzUInt32>(sizeof(void *));
    default:
        // Size 0 matches no free list, so a type with an unknown code is still created, but
        // without a range unless the caller gives buffers.
        return 0;
    }
}

// Allocation and release both pick the list by size, so a type's valueSize must not change while
// it owns buffers. For another size there is no list and null is returned.
static RzaFreeList *BufferListFor(RzUInt32 size) {
    switch (size) {
    case 1: return valueBuffers[0];
    case 2: return valueBuffers[1];
    case 4: return valueBuffers[2];
    case 8: return valueBuffers[3];
    case 16: return valueBuffers[4];
    default: return nullptr;
    }
}

static void RegistryAdd(RzaType *type) {
    // Adding at the head is what makes index 0 the newest type and lets a search meet newer types
    // before older ones.
    RzListAddHead(&registry.types, &type->link);
    ++registry.count;
}

static void ReleaseBuffers(RzaType *type) {
    // Caller buffers are only forgotten, never handed to a free list. The null checks let this run
    // on a half-built type, such as one whose maximum could not be allocated.
    if ((type->flags & RZA_TYPEFLAG_CALLER_BUFFERS) == 0) {
        RzaFreeList *list = BufferListFor(type->valueSize);
        if (list != nullptr) {
            if (type->minimum != nullptr) RzaFreeListFree(list, type->minimum);
            if (type->maximum != nullptr) RzaFreeListFree(list, type->maximum);
        }
    }
    type->minimum = type->maximum = nullptr;
}

static void ReleaseRecord(RzaType *type) {
    // A caller's record stays with the caller. A record of the module is gone after this call, so
    // everything that reads its fields has to run before it.
    if ((type->flags & RZA_TYPEFLAG_CALLER_RECORD) == 0 && typeRecords != nullptr) {
        RzaFreeListFree(typeRecords, type);
    }
}

// Takes a record and fills its values; the type is not registered yet.
static RzaType *NewType(RzUInt32 word, RzUInt32 valueSize, const void *minimum, const void *maximum,
                        RzaType *record, void *buffers) {
    RzaType *type = record;
    RzUInt32 flags = 0;
    if (type != nullptr) {
        flags |= RZA_TYPEFLAG_CALLER_RECORD;
    } else {
        if (typeRecords == nullptr) return nullptr;
        type = static_cast<RzaType *>(RzaFreeListAlloc(typeRecords, kTypeHint));
        if (type == nullptr) return nullptr;
    }
    // All fields get a defined value before the first range allocation, because the failure path
    // reads the flags, the size and both range pointers.
    RzaIdentifierClear(&type->id);
    type->word = word;
    type->base = nullptr;
    type->valueSize = valueSize;
    type->minimum = type->maximum = nullptr;
    RzListInit(&type->link);
    if (buffers != nullptr) {
        flags |= RZA_TYPEFLAG_CALLER_BUFFERS;
        RzUInt8 *slots = static_cast<RzUInt8 *>(buffers);
        // The values are packed without a gap. With size 4 the minimum goes to offset 0 and the
        // maximum to offset 4; with no minimum the maximum goes to offset 0.
        RzUInt8 *slot = slots;
        if (minimum != nullptr) {
            std::memcpy(slot, minimum, valueSize);
            type->minimum = slot;
            slot += valueSize;
        }
        if (maximum != nullptr) {
            std::memcpy(slot, maximum, valueSize);
            type->maximum = slot;
        }
        type->flags = flags;
        return type;
    }
    // Has to be stored before the allocations below, since a failure there releases the record
    // according to these flags.
    type->flags = flags;
    RzaFreeList *list = BufferListFor(valueSize);
    // For a size without a list the given range is silently left out and the creation still
    // succeeds.
    if (list != nullptr) {
        if (minimum != nullptr) {
            type->minimum = RzaFreeListAlloc(list, kTypeHint);
            if (type->minimum == nullptr) goto fail;
            std::memcpy(type->minimum, minimum, valueSize);
        }
        if (maximum != nullptr) {
            type->maximum = RzaFreeListAlloc(list, kTypeHint);
            if (type->maximum == nullptr) goto fail;
            std::memcpy(type->maximum, maximum, valueSize);
        }
    }
    return type;
fail:
    // Buffers go first, as their pointers lie in the record that the next call may free.
    ReleaseBuffers(type);
    ReleaseRecord(type);
    return nullptr;
}

RzaType *RzaTypeCreate(RzUInt32 code, const void *minimum, const void *maximum, RzaType *record, void *buffers) {
    RzaType *type = NewType(code, RzaTypeCodeSize(code), minimum, maximum, record, buffers);
    // Only a complete type enters the registry, so NewType's failure path has nothing to unlink.
    if (type != nullptr) RegistryAdd(type);
    return type;
}

RzaType *RzaTypeCreateBlock(RzaType *base, RzUInt32 byteSize, RzaType *record, void *buffers) {
    // The range of a block describes its size, not its contents: a block of 64 bytes gets the
    // 32-bit values 0 and 64. Both are copied, so passing addresses of locals is fine.
    const RzUInt32 minimum = 0;
    RzUInt32 word = RZA_TYPE_BLOCK;
    // With an 8-bit unsigned base the word becomes 0x2000 | 0x4000 | 0x1 = 0x6001.
    if (base != nullptr) word |= RZA_TYPE_DERIVED | base->word;
    RzaType *type = NewType(word, 4, &minimum, &byteSize, record, buffers);
    if (type == nullptr) return nullptr;
    // Set after NewType, which clears the base. The base is not copied, so it must live as long as
    // this type refers to it.
    type->base = base;
    RegistryAdd(type);
    return type;
}

// The word stays RZA_TYPE_POINTER even with a base, without the derived bit; only the base field
// shows the relation. The value size is then the base's, since it is the base's range that gets
// copied.
RzaType *RzaTypeCreatePointer(RzaType *base, RzaType *record, void *buffers) {
    RzaType *type = base == nullptr
                        ? NewType(RZA_TYPE_POINTER, RzaTypeCodeSize(RZA_TYPE_POINTER), nullptr, nullptr, record, buffers)
                        : NewType(RZA_TYPE_POINTER, base->valueSize, base->minimum, base->maximum, record, buffers);
    if (type == nullptr) return nullptr;
    type->base = base;
    RegistryAdd(type);
    return type;
}

RzaType *RzaTypeCreateDerived(const void *minimum, const void *maximum, RzaType *base, RzaType *record,
                              void *buffers) {
    if (base == nullptr) return nullptr;
    // The base's whole word is kept, so a type made from a 32-bit integer gets 0x20 | 0x4000 =
    // 0x4020, and deriving again from that adds no new bit.
    RzaType *type = NewType(base->word | RZA_TYPE_DERIVED, base->valueSize, minimum, maximum, record, buffers);
    if (type == nullptr) return nullptr;
    type->base = base;
    RegistryAdd(type);
    return type;
}

void RzaTypeDestroy(RzaType *type, RzBool withDerived) {
    if (type == nullptr) return;
    if (withDerived) {
        // The search restarts at the head each time, because the recursive call can remove several
        // types and a saved link might be one of them. Each round removes at least one type, so
        // the loop ends.
        for (RzaType *derived = RzaTypeFindDerived(type); derived != nullptr; derived = RzaTypeFindDerived(type)) {
            RzaTypeDestroy(derived, 1);
        }
    }
    // The count falls without a check, so a type may be destroyed only once and only while
    // registered. The record is released last because the steps before it still use its fields.
    RzListRemoveInit(&type->link);
    --registry.count;
    RzaIdentifierRelease(&type->id);
    ReleaseBuffers(type);
    ReleaseRecord(type);
}

RzaType *RzaTypeRefResolve(RzaTypeRef *reference) {
    // One field serves for both the GUID and the type, told apart by the unresolved flag. Once
    // resolved, the stored address is returned without another look into the registry.
    if (!reference->unresolved) return static_cast<RzaType *>(const_cast<void *>(reference->pointer));
    RzaType *type = RzaTypeFind(static_cast<const RzaGuid *>(reference->pointer));
    // The reference stays unresolved, so a later call can succeed once the type has been
    // registered.
    if (type == nullptr) return nullptr;
    reference->pointer = type;
    reference->unresolved = 0;
    return type;
}

const RzaTypeDesc *RzaTypeRegisterTable(const RzaTypeDesc *descriptions, RzInt32 count) {
    for (RzInt32 i = 0; i < count; ++i) {
        const RzaTypeDesc *d = &descriptions[i];
        const RzUInt8 *minimum = static_cast<const RzUInt8 *>(d->minimum);
        // Minimum and maximum lie next to each other in memory. For a 2-byte type the maximum is
        // read 2 bytes after the minimum.
        const RzUInt8 *maximum = minimum != nullptr ? minimum + d->valueSize : nullptr;
        // Finds only types already registered, so a base must stand earlier in the table or have
        // been registered before the call.
        RzaType *base = d->baseGuid != nullptr ? RzaTypeFind(d->baseGuid) : nullptr;
        RzaType *type = nullptr;
        switch (d->code) {
        case RZA_TYPE_BLOCK:
            // A base GUID that finds no type counts as a failure, while no base GUID at all gives
            // a plain block.
            if (d->baseGuid == nullptr || base != nullptr) type = RzaTypeCreateBlock(base, d->valueSize, d->record, d->buffers);
            break;
        case RZA_TYPE_DERIVED:
            if (base != nullptr) {
                // The distance to the maximum comes from the base's size here, since the derived
                // type takes its value size from the base and not from the description.
                maximum = minimum != nullptr ? minimum + base->valueSize : nullptr;
                type = RzaTypeCreateDerived(minimum, maximum, base, d->record, d->buffers);
            }
            break;
        case RZA_TYPE_POINTER:
            type = RzaTypeCreatePointer(base, d->record, d->buffers);
            break;
        default:
            type = RzaTypeCreate(d->code, minimum, maximum, d->record, d->buffers);
            break;
        }
        if (type == nullptr) {
            // Going backwards removes derived types before the bases they were made from. The
            // entries are found again by GUID, and one already gone yields null, which the destroy
            // ignores.
            for (RzInt32 j = i - 1; j >= 0; --j) RzaTypeDestroy(RzaTypeFind(descriptions[j].guid), 1);
            return nullptr;
        }
        // The creators leave the identifier empty. The GUID must be set before the next entry is
        // handled, as that entry may name this type as its base.
        RzaIdentifierSetGuid(&type->id, d->guid);
        RzaIdentifierSetName(&type->id, d->name);
    }
    return descriptions;
}

RzInt32 RzaTypeCount(void) { return registry.count; }

RzaType *RzaTypeFind(const RzaGuid *guid) {
    if (guid == nullptr) return nullptr;
    // A linear walk. Nothing stops two types from having the same GUID; the newest one is then
    // found.
    for (RzListNode *link = registry.types.next; link != &registry.types; link = link->next) {
        if (RzaGuidCompare(TypeOf(link)->id.guid, guid) == 0) return TypeOf(link);
    }
    return nullptr;
}

RzaType *RzaTypeFindDerived(const RzaType *base) {
    // Finds direct children only; deeper levels are reached by the recursion in RzaTypeDestroy. A
    // null base matches the newest type that has no base.
    for (RzListNode *link = registry.types.next; link != &registry.types; link = link->next) {
        if (TypeOf(link)->base == base) return TypeOf(link);
    }
    return nullptr;
}

RzaType *RzaTypeAt(RzInt32 index) {
    if (index < 0) return nullptr;
    // The index counts down along the ring, and running into the head means it was too large.
    // Right after opening, 0 is block92 and 14 is real.
    for (RzListNode *link = registry.types.next; link != &registry.types; link = link->next, --index) {
        if (index == 0) return TypeOf(link);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Built-in types

const RzaGuid rzaTYPE_REAL = {0x5195A8A5, 0x91DD, 0x4DB3, {0xBA, 0x75, 0x97, 0xA8, 0xFC, 0xEC, 0x73, 0x79}};
const RzaGuid rzaTYPE_INT8 = {0xFA38E91C, 0x41CD, 0x496A, {0xB3, 0xCB, 0xCF, 0x27, 0xF1, 0x37, 0x6C, 0xE7}};
const RzaGuid rzaTYPE_UINT8 = {0x6D23AD3F, 0x339E, 0x495E, {0x91, 0x8D, 0x33, 0x13, 0xA8, 0x2D, 0xE3, 0xF7}};
const RzaGuid rzaTYPE_INT16 = {0x1FA3D753, 0xD63C, 0x4CD9, {0xA5, 0x54, 0x06, 0xFE, 0x6C, 0x9A, 0xE9, 0x72}};
const RzaGuid rzaTYPE_UINT16 = {0x66ACDEEE, 0xD01E, 0x41CA, {0x8B, 0x68, 0x39, 0x98, 0xAB, 0x6C, 0x0E, 0x5C}};
const RzaGuid rzaTYPE_INT32 = {0xB587511A, 0x9B95, 0x46BF, {0xAD, 0x19, 0x5F, 0xFA, 0x22, 0x80, 0x6E, 0x05}};
const RzaGuid rzaTYPE_UINT = {0x2BB5DC2F, 0xBC08, 0x4CAF, {0xB9, 0xE6, 0x4D, 0x62, 0xEE, 0x2F, 0xB3, 0xBE}};
const RzaGuid rzaTYPE_INT64 = {0xA4BE9E52, 0x0CE2, 0x4C01, {0x83, 0x94, 0xFC, 0xB4, 0x97, 0x7A, 0x6E, 0x5D}};
const RzaGuid rzaTYPE_UINT64 = {0x519BECE7, 0x4982, 0x42D5, {0x96, 0x87, 0xE4, 0x8C, 0xC4, 0x5C, 0x51, 0x5F}};
const RzaGuid rzaTYPE_BLOCK8 = {0x8427D6BE, 0xF551, 0x4F5C, {0x9B, 0xCC, 0x2C, 0x3F, 0x99, 0x9F, 0xC2, 0x87}};
const RzaGuid rzaTYPE_VECTOR = {0x808B62EF, 0xE2B6, 0x496A, {0xBD, 0x7A, 0xA3, 0x83, 0x33, 0xF2, 0xF3, 0x06}};
const RzaGuid rzaTYPE_BOOL = {0x0DD9C91A, 0x1A92, 0x45C9, {0xA6, 0xA6, 0x26, 0x94, 0xDE, 0xC7, 0xB3, 0x72}};
const RzaGuid rzaTYPE_POINTER = {0x2B2E61B9, 0xF455, 0x4D35, {0x96, 0xD2, 0x49, 0xF9, 0x5B, 0xB4, 0x55, 0xE9}};
const RzaGuid rzaTYPE_MATRIX = {0x0BE256AB, 0xBCBD, 0x4720, {0x88, 0x66, 0x7C, 0x70, 0x30, 0x29, 0x48, 0xF4}};
const RzaGuid rzaTYPE_BLOCK92 = {0xDF239C5A, 0x86D6, 0x4248, {0xAA, 0x7A, 0xCB, 0x95, 0xBC, 0x1F, 0xCA, 0x43}};

// Each pair is one array, minimum first, because the table registration finds the maximum by
// address. The element type must have the size given in the table.
static const float kRealRange[2] = {FLT_MIN, FLT_MAX};
static const RzInt8 kInt8Range[2] = {-128, 127};
static const RzUInt8 kUInt8Range[2] = {0, 255};
static const RzInt16 kInt16Range[2] = {-32768, 32767};
static const RzUInt16 kUInt16Range[2] = {0, 65535};
static const RzInt32 kInt32Range[2] = {INT32_MIN, INT32_MAX};
static const RzUInt32 kUIntRange[2] = {0, UINT32_MAX};
static const RzInt64 kInt64Range[2] = {INT64_MIN, INT64_MAX};
static const RzUInt64 kUInt64Range[2] = {0, UINT64_MAX};
// Held as 32-bit values because bool derives from int32 and its range is read with that type's
// size of 4.
static const RzInt32 kBoolRange[2] = {0, 1};

enum { kBuiltInTypes = 15 };
// With static records and buffers the built-in types take nothing from the free lists, and both
// caller flags get set on them.
static RzaType builtInRecords[kBuiltInTypes];
// The element type gives each row 16 bytes aligned for 64-bit values. int64 fills both halves,
// while int8 uses just bytes 0 and 1.
static RzUInt64 builtInBuffers[kBuiltInTypes][2];  // two values of up to 8 bytes each

// The order matters: uint8 precedes the blocks built on it, int32 precedes bool, and pointer
// precedes matrix and block92. A row moved in front of its base would make the whole registration
// fail.
static const RzaTypeDesc kBuiltIns[kBuiltInTypes] = {
    {"real", RZA_TYPE_REAL, 4, kRealRange, &rzaTYPE_REAL, nullptr, &builtInRecords[0], builtInBuffers[0]},
    {"int8", RZA_TYPE_INT8, 1, kInt8Range, &rzaTYPE_INT8, nullptr, &builtInRecords[1], builtInBuffers[1]},
    {"uint8", RZA_TYPE_UINT8, 1, kUInt8Range, &rzaTYPE_UINT8, nullptr, &builtInRecords[2], builtInBuffers[2]},
    {"int16", RZA_TYPE_INT16, 2, kInt16Range, &rzaTYPE_INT16, nullptr, &builtInRecords[3], builtInBuffers[3]},
    {"uint16", RZA_TYPE_UINT16, 2, kUInt16Range, &rzaTYPE_UINT16, nullptr, &builtInRecords[4], builtInBuffers[4]},
    {"int32", RZA_TYPE_INT32, 4, kInt32Range, &rzaTYPE_INT32, nullptr, &builtInRecords[5], builtInBuffers[5]},
    {"uint", RZA_TYPE_UINT32, 4, kUIntRange, &rzaTYPE_UINT, nullptr, &builtInRecords[6], builtInBuffers[6]},
    {"int64", RZA_TYPE_INT64, 8, kInt64Range, &rzaTYPE_INT64, nullptr, &builtInRecords[7], builtInBuffers[7]},
    {"uint64", RZA_TYPE_UINT64, 8, kUInt64Range, &rzaTYPE_UINT64, nullptr, &builtInRecords[8], builtInBuffers[8]},
    {"block8", RZA_TYPE_BLOCK, 8, nullptr, &rzaTYPE_BLOCK8, &rzaTYPE_UINT8, &builtInRecords[9], builtInBuffers[9]},
    {"vector", RZA_TYPE_BLOCK, 12, nullptr, &rzaTYPE_VECTOR, &rzaTYPE_UINT8, &builtInRecords[10], builtInBuffers[10]},
    {"bool", RZA_TYPE_DERIVED, 4, kBoolRange, &rzaTYPE_BOOL, &rzaTYPE_INT32, &builtInRecords[11], builtInBuffers[11]},
    {"pointer", RZA_TYPE_POINTER, 0, nullptr, &rzaTYPE_POINTER, nullptr, &builtInRecords[12], builtInBuffers[12]},
    {"matrix", RZA_TYPE_BLOCK, 64, nullptr, &rzaTYPE_MATRIX, &rzaTYPE_POINTER, &builtInRecords[13], builtInBuffers[13]},
    {"block92", RZA_TYPE_BLOCK, 92, nullptr, &rzaTYPE_BLOCK92, &rzaTYPE_POINTER, &builtInRecords[14], builtInBuffers[14]},
};

RzBool RzaTypeModuleOpen(void) {
    registry.count = 0;
    // Done before anything can fail, since the close used as rollback walks this ring.
    RzListInit(&registry.types);
    static const RzUInt32 kSizes[5] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i) {
        // Values of 8 and 16 bytes are aligned to 8, smaller ones to 4.
        valueBuffers[i] = RzaFreeListCreate(kSizes[i], 8, kSizes[i] >= 8 ? 8 : 4, 0, nullptr, RZA_MEMHINT_GLOBAL(RZA_MODULE_TYPES));
        if (valueBuffers[i] == nullptr) {
            // Lists not made yet are still null here, so the close also passes null to
            // RzaFreeListDestroy.
            RzaTypeModuleClose();
            return 0;
        }
    }
    typeRecords = RzaFreeListCreate(sizeof(RzaType), 16, alignof(RzaType), 0, nullptr, RZA_MEMHINT_GLOBAL(RZA_MODULE_TYPES));
    if (typeRecords == nullptr || RzaTypeRegisterTable(kBuiltIns, kBuiltInTypes) == nullptr) {
        RzaTypeModuleClose();
        return 0;
    }
    return 1;
}

// Types go first, as releasing them may return records and buffers to the free lists destroyed
// afterwards. Every destroy takes at least the current first type out of the ring, so the loop
// ends.
void RzaTypeModuleClose(void) {
    while (!RzListEmpty(&registry.types)) RzaTypeDestroy(TypeOf(registry.types.next), 1);
    registry.count = 0;
    RzaFreeListDestroy(typeRecords);
    typeRecords = nullptr;
    // Iterating by reference lets the loop clear the array's own entries, so a repeated close
    // finds no stale lists.
    for (RzaFreeList *&list : valueBuffers) {
        RzaFreeListDestroy(list);
        list = nullptr;
    }
}

/*
 * Implements an object model: a tree of classes, a tree of objects that follows it, and interfaces
 * that reach an object's attributes by index. Binding an interface to a class matches their
 * attributes by GUID once and keeps the accessors found, so a reference later sets or reads an
 * attribute without a search. References count their object, and the release of an owning one can
 * destroy it. Records come from file-wide free lists made by the module open functions; the class
 * module has to open before the object module, because the root object is an instance of the root
 * class.
 */
#include "rzaobject.h"

#include <cstring>

#include "badevice.h"
#include "rzafreelist.h"
#include "rzaheap.h"
#include "rzaptrlist.h"

namespace {

// The module hints go with free lists that last as long as their module, the record hints with
// memory taken and given back in between, and the parameter hint with a block freed before
// RzaObjectCreate returns.
const RzMemoryHint kClassModuleHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_CLASSES);
const RzMemoryHint kClassRecordHint = RZA_MEMHINT_EVENT(RZA_MODULE_CLASSES);
const RzMemoryHint kInterfaceModuleHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_INTERFACES);
const RzMemoryHint kInterfaceRecordHint = RZA_MEMHINT_EVENT(RZA_MODULE_INTERFACES);
const RzMemoryHint kObjectModuleHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_OBJECTS);
const RzMemoryHint kRefRecordHint = RZA_MEMHINT_EVENT(RZA_MODULE_OBJECTS);
const RzMemoryHint kParamsHint = RZA_MEMHINT_TEMP(RZA_MODULE_OBJECTS);

// Null while the class module is closed. RzaClassCreate refuses to work without the first, and
// RzaClassDestroy gives records back only to lists that still exist.
RzaFreeList *classRecords = nullptr;
RzaFreeList *tableRecords = nullptr;
RzaFreeList *extensionHeads = nullptr;

// A ring is empty when its head points at itself, so walks end by comparing with the head and not
// with null.
RzListNode allObjects = {&allObjects, &allObjects};
// Source of the nodes in the objects' per-attribute link lists. RzaObjectDestroy returns the nodes
// it finds there to this list, so they must have been taken from it.
RzaFreeList *linkNodes = nullptr;
RzaObject *rootObject = nullptr;
alignas(RzaObject) RzUInt8 rootStorage[sizeof(RzaObject)];

RzListNode allInterfaces = {&allInterfaces, &allInterfaces};
RzaFreeList *interfaceRecords = nullptr;

RzListNode allRefs = {&allRefs, &allRefs};
RzaFreeList *refRecords = nullptr;

// An extension-list record: nothing in the library adds any; they are
// released with their class.
struct ExtensionRecord {
    RzListNode link;
    RzaIdentifier id;
};

// The links are embedded in their records, so these step back from the link to the record around
// it. The head of a ring must not be passed: it is not such a member, and the result would point
// at unrelated memory.
RzaClass *ClassOfSibling(RzListNode *link) { return RZ_CONTAINER(link, RzaClass, siblingLink); }
RzaObject *ObjectOfSibling(RzListNode *link) { return RZ_CONTAINER(link, RzaObject, siblingLink); }
RzaObject *ObjectOfAll(RzListNode *link) { return RZ_CONTAINER(link, RzaObject, allLink); }
RzaBinding *BindingOf(RzListNode *link) { return RZ_CONTAINER(link, RzaBinding, link); }
RzaInterface *InterfaceOf(RzListNode *link) { return RZ_CONTAINER(link, RzaInterface, link); }
RzaObjectRef *RefOf(RzListNode *link) { return RZ_CONTAINER(link, RzaObjectRef, link); }

// A missing accessor answers success: the entry exists so that interfaces
// naming it can bind, but it stores and reads nothing.
RzBool MissingAccessor(RzaObject *object, RzInt32, void *) {
    return ReturnArgument(reinterpret_cast<RzUIntPtr>(object)) != 0;
}

// Zeroing leaves the allocator null, which is what makes the first object creation build one. The
// rings then have to be linked to themselves, because a zeroed head would not read as empty.
void InitClass(RzaClass *klass) {
    std::memset(static_cast<void *>(klass), 0, sizeof(*klass));
    RzaIdentifierClear(&klass->id);
    RzListInit(&klass->children);
    RzListInit(&klass->siblingLink);
    RzListInit(&klass->handlers);
    // A default the class's owner may change before the first object; a value below 2 makes
    // ClassCreateAllocator choose plain allocations.
    klass->instancesPerBlock = 8;
}

void InitAttributeTable(RzaAttributeTable *table) {
    table->primary = nullptr;
    RzListInit(&table->bindings);
    table->settableCount = 0;
    table->readableCount = 0;
    table->settable = nullptr;
    table->readable = nullptr;
}

// Placement of the parts of an object: header, instance data, reference
// count, per-attribute link lists.
struct ObjectLayout {
    // Offsets are in bytes from the start of the header. The count and list offsets stay 0 when
    // the flags did not ask for that part.
    std::size_t dataOffset;
    std::size_t countOffset;
    std::size_t listOffset;
    RzUInt32 listCount;
    std::size_t size;
};

// The layout is not stored but worked out again whenever a part is needed. The size, alignment and
// attribute counts of a class must therefore not change while it has objects, or RzaObjectRefCount
// and RzaObjectDestroy would look in the wrong place.
ObjectLayout LayoutOf(const RzaClass *klass, RzUInt32 flags) {
    ObjectLayout layout = {};
    const std::size_t instanceSize = RZA_CLASS_SIZE(klass);
    const std::size_t alignment = RZA_CLASS_ALIGNMENT(klass);
    layout.dataOffset = instanceSize > 0 ? RZ_ALIGN_UP(sizeof(RzaObject), alignment) : sizeof(RzaObject);
    std::size_t size = layout.dataOffset + instanceSize;
    if ((flags & RZA_OBJECT_REFCOUNT) != 0) {
        layout.countOffset = RZ_ALIGN_UP(size, alignof(RzInt32));
        size = layout.countOffset + sizeof(RzInt32);
    }
    if ((flags & RZA_OBJECT_LINK_LISTS) != 0 && klass->attributes != nullptr) {
        // Suppose a header of 80 bytes, 16-byte links, and a class with 20 bytes of data at
        // alignment 16, one settable and one readable attribute, created with both flags. The data
        // starts at 80, the count at 100 and the 3 + 2 list heads at 104; they end at 184, and the
        // addition below makes the size 200.
        layout.listCount = 3u * klass->attributes->settableCount + 2u * klass->attributes->readableCount;
        layout.listOffset = RZ_ALIGN_UP(size, alignof(RzListNode));
        size = layout.listOffset + layout.listCount * sizeof(RzListNode);
    }
    if (alignment > 4) size += alignment;
    layout.size = size;
    return layout;
}

RzListNode *LinkLists(RzaObject *object, const ObjectLayout &layout) {
    return reinterpret_cast<RzListNode *>(reinterpret_cast<RzUInt8 *>(object) + layout.listOffset);
}

// Alignment of instance memory from the class allocators: the class's, but
// at least what the object header needs.
RzUInt32 PlacementAlignment(const RzaClass *klass) {
    RzUInt32 alignment = RZA_CLASS_ALIGNMENT(klass);
    return alignment > alignof(RzaObject) ? alignment : static_cast<RzUInt32>(alignof(RzaObject));
}

// Runs for the first object whose memory the class itself must supply. That object's size and
// flags fix the kind of allocator and its block size for later objects too. On failure the
// allocator stays null, so the next creation tries again.
RzBool ClassCreateAllocator(RzaClass *klass, std::size_t size, RzUInt32 objectFlags) {
    if (klass->instancesPerBlock < 2) {
        // The block size stays 0 here; the marker, not a size test, tells the allocation and
        // release functions that each object has an allocation of its own.
        klass->allocator = RZA_CLASS_PLAIN;
        return 1;
    }
    const RzUInt32 elementSize = static_cast<RzUInt32>(size);
    if ((objectFlags & RZA_OBJECT_FREELIST) != 0) {
        RzaFreeList *list = RzaFreeListCreate(elementSize, klass->instancesPerBlock, PlacementAlignment(klass), 1,
                                              nullptr, kClassRecordHint);
        if (list == nullptr) return 0;
        klass->allocator = list;
        klass->flags |= RZA_CLASS_FREELIST_INSTANCES;
    } else {
        RzaHeap *heap = RzaHeapCreate(elementSize, klass->instancesPerBlock, PlacementAlignment(klass), 1, nullptr);
        if (heap == nullptr) return 0;
        klass->allocator = heap;
        klass->flags |= RZA_CLASS_HEAP_INSTANCES;
    }
    klass->allocatorSize = elementSize;
    return 1;
}

void *ClassAllocInstance(RzaClass *klass, std::size_t size, RzUInt32 *objectFlags) {
    // An object larger than the blocks the allocator was made for (a later
    // object asking for a reference count or link lists the first did not
    // have) gets an allocation of its own rather than overrunning a block.
    const bool fits = size <= klass->allocatorSize;
    if (klass->allocator == RZA_CLASS_PLAIN || !fits) {
        // The mark is needed only when the class also has a free list or heap: without it
        // ClassFreeInstance would hand this block to an allocator it did not come from. With the
        // plain marker the class already says it.
        if (klass->allocator != RZA_CLASS_PLAIN) *objectFlags |= RZA_OBJECT_PLAIN_MEMORY;
        return RzaAlloc(size, klass->hint);
    }
    if ((klass->flags & RZA_CLASS_FREELIST_INSTANCES) != 0) {
        return RzaFreeListAlloc(static_cast<RzaFreeList *>(klass->allocator), klass->hint);
    }
    return RzaHeapAlloc(static_cast<RzaHeap *>(klass->allocator), static_cast<RzUInt32>(size));
}

// Undoes whichever way the memory was obtained. The object's own flags are tested before the
// class's, since they record the exceptions to the class's usual source. The header must still be
// intact when this is called.
void ClassFreeInstance(RzaClass *klass, RzaObject *object, RzaReleaseFunc release, void *releaseData) {
    if ((object->flags & RZA_OBJECT_CALLER_MEMORY) != 0) {
        // A caller's block is only handed back through the release function; without one it simply
        // stays with the caller.
        if (release != nullptr) release(object, releaseData);
        return;
    }
    if (klass->allocator == RZA_CLASS_PLAIN || (object->flags & RZA_OBJECT_PLAIN_MEMORY) != 0) {
        RzEngineFree(object);
    } else if ((klass->flags & RZA_CLASS_FREELIST_INSTANCES) != 0) {
        RzaFreeListFree(static_cast<RzaFreeList *>(klass->allocator), object);
    } else if ((klass->flags & RZA_CLASS_HEAP_INSTANCES) != 0) {
        RzaHeapFree(static_cast<RzaHeap *>(klass->allocator), object);
    }
}

// The plain marker sets neither flag, so nothing is destroyed for it. Resetting the pointer, size
// and flags returns the class to the state in which the next creation makes a new allocator.
void ClassDestroyAllocator(RzaClass *klass) {
    if ((klass->flags & RZA_CLASS_FREELIST_INSTANCES) != 0) {
        RzaFreeListDestroy(static_cast<RzaFreeList *>(klass->allocator));
    } else if ((klass->flags & RZA_CLASS_HEAP_INSTANCES) != 0) {
        RzaHeapDestroy(static_cast<RzaHeap *>(klass->allocator));
    }
    klass->allocator = nullptr;
    klass->allocatorSize = 0;
    klass->flags &= ~(RZA_CLASS_FREELIST_INSTANCES | RZA_CLASS_HEAP_INSTANCES);
}

RzBool SameGuid(const RzaIdentifier &a, const RzaIdentifier &b) { return RzaGuidCompare(a.guid, b.guid) == 0; }

// The last entry of the table with the attribute GUID, or -1.
RzInt32 FindEntry(const RzaAttributeEntry *entries, RzInt32 count, const RzaIdentifier &id) {
    RzInt32 found = -1;
    for (RzInt32 i = 0; i < count; ++i) {
        // No early exit: with a GUID listed twice the later entry wins, and a binding then takes
        // its accessor and index.
        if (SameGuid(entries[i].id, id)) found = i;
    }
    return found;
}

// Depth first: a child is tested before its own descendants, and those before the next sibling. As
// RzaClassCreate links at the head, newer siblings come first. The parent is written only at a
// match and names the class whose ring holds the result.
RzaClass *SearchChildren(RzaClass *klass, RzaClass **parent, RzaClassPredicate predicate, void *userData) {
    for (RzListNode *link = klass->children.next; link != &klass->children; link = link->next) {
        RzaClass *child = ClassOfSibling(link);
        if (predicate(klass, child, userData)) {
            *parent = klass;
            return child;
        }
        RzaClass *found = SearchChildren(child, parent, predicate, userData);
        if (found != nullptr) return found;
    }
    return nullptr;
}

RzBool GuidMatches(RzaClass *, RzaClass *klass, void *guid) {
    return RzaGuidCompare(klass->id.guid, static_cast<const RzaGuid *>(guid)) == 0;
}

// A class that does not support the interface does not end the walk, because each child is judged
// by its own tables. A failed add stops the recursion at once, and RzaClassesSupporting then
// clears the list.
RzBool CollectSupporting(RzaClass *klass, RzaInterface *iface, RzaPtrListNode *list) {
    if (klass->attributes != nullptr && RzaClassSupports(iface, klass) != nullptr) {
        if (RzaPtrListAdd(list, klass) == nullptr) return 0;
    }
    for (RzListNode *link = klass->children.next; link != &klass->children; link = link->next) {
        if (!CollectSupporting(ClassOfSibling(link), iface, list)) return 0;
    }
    return 1;
}

// The storage holds a bare header. Null for anything larger is not a failure: RzaObjectCreate then
// turns to the class's allocator.
void *RootAlloc(RzaClass *, void *, void *, RzUInt32 size) {
    return size <= sizeof(rootStorage) ? rootStorage : nullptr;
}

// A pass over one object's children in progress: the link of the child it
// calls next. Any callback may take children out of the ring being walked
// (a player's commit keeps or tears down its chain's nodes, or moves itself
// away); each child leaving a ring first moves on every cursor that points
// at it, so the pass goes on with the child that followed and never reaches
// one that left or was freed. A callback may run a pass of its own over its
// children: the cursors form a stack, innermost first, a few deep at most.
// Each thread keeps its own stack: the game thread's passes and the player
// thread's walk different rings, and no ring changes under one thread while
// another walks it.
struct PassCursor {
    RzListNode *next;
    PassCursor *outer;
};
thread_local PassCursor *passCursors = nullptr;

// Takes the object out of its parent's ring of children.
void LeaveRing(RzaObject *object) {
    RzListNode *link = &object->siblingLink;
    for (PassCursor *cursor = passCursors; cursor != nullptr; cursor = cursor->outer) {
        // Has to happen before the unlinking below, after which the link no longer leads to the
        // child that followed.
        if (cursor->next == link) cursor->next = link->next;
    }
    RzListRemoveInit(link);
}

// Shared by both set-parent functions. A null parent detaches the object and leaves it outside the
// tree.
RzaObject *MoveTo(RzaObject *object, RzaObject *parent, bool first) {
    if (object == nullptr) return nullptr;
    // Climbs from the new parent to the top. Meeting the object on the way means the parent is the
    // object itself or lies below it, and the move would close a cycle cut off from the root; null
    // is returned with nothing changed.
    for (RzaObject *above = parent; above != nullptr; above = above->parent) {
        if (above == object) return nullptr;
    }
    LeaveRing(object);
    if (parent != nullptr) {
        if (first) RzListAddHead(&parent->children, &object->siblingLink);
        else RzListAddTail(&parent->children, &object->siblingLink);
    }
    object->parent = parent;
    return object;
}

// Lets one walk serve both passes: the update and commit functions each name their callback member
// of the class.
typedef RzaPassFunc RzaClass::*PassMember;

// Calls the object's own callback and then that of each direct child. It does not descend further:
// a child whose own children are to be reached starts a pass from its callback. A null answer
// marks the whole pass as failed but does not stop it.
RzaObject *RunPass(RzaObject *object, RzBool skipSelf, PassMember pass) {
    bool failed = false;
    if (!skipSelf) {
        RzaPassFunc callback = object->klass->*pass;
        // For the object itself a class without the callback counts as a failure; a child without
        // one is merely passed over below.
        if (callback == nullptr || callback(object) == nullptr) failed = true;
    }
    // Only the ring's address is compared at the end: an object destroyed
    // by its children's callbacks has let go of them all, which brought the
    // cursor to that address.
    RzListNode *const end = &object->children;
    // Linking to the previous cursor keeps outer passes visible to LeaveRing, so a removal in a
    // nested pass corrects those as well.
    PassCursor cursor = {end->next, passCursors};
    passCursors = &cursor;
    while (cursor.next != end) {
        RzaObject *child = ObjectOfSibling(cursor.next);
        // Advanced before the call, so the child may move away or be destroyed in its own
        // callback. A child added at the head during the walk is not visited by it.
        cursor.next = cursor.next->next;
        RzaPassFunc callback = child->klass->*pass;
        if (callback != nullptr && callback(child) == nullptr) failed = true;
    }
    // The cursor lives in this stack frame and must leave the stack before the return, or the next
    // LeaveRing would follow a dead pointer.
    passCursors = cursor.outer;
    return failed ? nullptr : object;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classes

const RzaGuid rzaCLASS_ROOT = {0x55AD338C, 0x145E, 0x457E, {0xA7, 0x5B, 0x1F, 0x55, 0xDD, 0x97, 0xB7, 0xEF}};
// The parent of classes created without one and the default start of searches. It has no attribute
// table, so it supports no interface.
RzaClass RzaRootClass;

// The record, attribute table and extension head may each be the caller's or the library's; the
// class flags note which, so that RzaClassDestroy returns only what came from a free list. A
// failure gives back what was taken before it.
RzaClass *RzaClassCreate(RzaClass *parent, RzUInt32 flags, RzaClass *record, RzaAttributeTable *attributes,
                         RzListNode *extensions, RzMemoryHint hint) {
    if (classRecords == nullptr) return nullptr;
    if (parent == nullptr) parent = &RzaRootClass;
    RzaClass *klass = record;
    if (klass == nullptr) klass = static_cast<RzaClass *>(RzaFreeListAlloc(classRecords, kClassRecordHint));
    if (klass == nullptr) return nullptr;
    InitClass(klass);
    if (record == nullptr) klass->flags |= RZA_CLASS_FROM_FREELIST;
    klass->hint = hint;
    if ((flags & RZA_CLASS_HAS_ATTRIBUTES) != 0) {
        RzaAttributeTable *table = attributes;
        if (table == nullptr) table = static_cast<RzaAttributeTable *>(RzaFreeListAlloc(tableRecords, kClassRecordHint));
        if (table == nullptr) {
            if (record == nullptr) RzaFreeListFree(classRecords, klass);
            return nullptr;
        }
        InitAttributeTable(table);
        klass->attributes = table;
        klass->flags |= RZA_CLASS_HAS_ATTRIBUTES | (attributes != nullptr ? RZA_CLASS_CALLER_ATTRIBUTES : 0u);
    }
    if ((flags & RZA_CLASS_HAS_EXTENSIONS) != 0) {
        RzListNode *head = extensions;
        if (head == nullptr) head = static_cast<RzListNode *>(RzaFreeListAlloc(extensionHeads, kClassRecordHint));
        if (head == nullptr) {
            if (klass->attributes != nullptr && attributes == nullptr) RzaFreeListFree(tableRecords, klass->attributes);
            if (record == nullptr) RzaFreeListFree(classRecords, klass);
            return nullptr;
        }
        RzListInit(head);
        klass->extensions = head;
        klass->flags |= RZA_CLASS_HAS_EXTENSIONS | (extensions != nullptr ? RZA_CLASS_CALLER_EXTENSIONS : 0u);
    }
    // Last step, so a class that could not be completed was never visible in the tree.
    RzListAddHead(&parent->children, &klass->siblingLink);
    return klass;
}

RzaClass *RzaClassSetIdentity(RzaClass *klass, const RzaGuid *guid, const RzChar *name) {
    RzaIdentifierSetGuid(&klass->id, guid);
    RzaIdentifierSetName(&klass->id, name);
    return klass;
}

// Works only for a class created with an attribute table. The entries are not copied and must
// outlive the class, which releases their identifiers when destroyed. Set them before anything
// binds: a binding keeps copies of accessors and indexes and would not notice new tables. The
// counts are stored in 16 bits.
RzaClass *RzaClassSetAttributes(RzaClass *klass, RzaAttributeEntry *settable, RzInt32 settableCount,
                                RzaAttributeEntry *readable, RzInt32 readableCount) {
    if (klass->attributes == nullptr) return nullptr;
    RzaAttributeEntry *tables[2] = {settable, readable};
    const RzInt32 counts[2] = {settableCount, readableCount};
    for (int t = 0; t < 2; ++t) {
        for (RzInt32 i = 0; i < counts[t]; ++i) {
            RzaAttributeEntry *entry = &tables[t][i];
            // Types are resolved before the table is touched, so after a failure the class still
            // has its earlier entries and counts.
            if (RzaTypeRefResolve(&entry->type) == nullptr) return nullptr;
            // Attribute calls go through the accessor without a null test, so each entry needs a
            // function.
            if (entry->accessor == nullptr) entry->accessor = MissingAccessor;
        }
    }
    RzaAttributeTable *table = klass->attributes;
    table->settable = settable;
    table->settableCount = static_cast<RzUInt16>(settableCount);
    table->readable = readable;
    table->readableCount = static_cast<RzUInt16>(readableCount);
    klass->flags |= RZA_CLASS_STATIC_TABLES;
    return klass;
}

// The primary interface is the one a reference gets when its creator names none. A null interface
// is refused, because the support test answers null for it.
RzaClass *RzaClassSetInterface(RzaClass *klass, RzaInterface *iface) {
    if (RzaClassSupports(iface, klass) == nullptr) return nullptr;
    klass->attributes->primary = iface;
    return klass;
}

// Support means that each attribute of the interface is present by GUID, settable among settable
// and readable among readable. Order and types are not compared, and the class may have more. An
// interface without attributes is supported by any class that has a table.
RzaInterface *RzaClassSupports(RzaInterface *iface, RzaClass *klass) {
    if (iface == nullptr || klass == nullptr || klass->attributes == nullptr) return nullptr;
    const RzaAttributeTable *table = klass->attributes;
    for (RzInt32 i = 0; i < iface->settableCount; ++i) {
        if (FindEntry(table->settable, table->settableCount, iface->settable[i].id) < 0) return nullptr;
    }
    for (RzInt32 i = 0; i < iface->readableCount; ++i) {
        if (FindEntry(table->readable, table->readableCount, iface->readable[i].id) < 0) return nullptr;
    }
    return iface;
}

RzaClass *RzaClassDefaultParams(RzaClass *klass, void *params) {
    if (klass->defaults == nullptr) return nullptr;
    klass->defaults(0, params);
    return klass;
}

RzaClass *RzaClassSearch(RzaClass *start, RzaClass **parent, RzaClassPredicate predicate, void *userData,
                         RzBool testStart) {
    // Lets the search write the parent without a test when the caller does not want it.
    RzaClass *ignored = nullptr;
    if (parent == nullptr) parent = &ignored;
    *parent = nullptr;
    if (start == nullptr) start = &RzaRootClass;
    if (testStart && predicate(nullptr, start, userData)) {
        *parent = start;
        // The start class is reported as its own parent, while the predicate receives null as the
        // parent for it.
        return start;
    }
    RzaClass *found = SearchChildren(start, parent, predicate, userData);
    if (found == nullptr) *parent = nullptr;
    return found;
}

RzaClass *RzaClassFind(RzaClass *start, const RzaGuid *guid, RzaClass **parent) {
    return RzaClassSearch(start, parent, GuidMatches, const_cast<RzaGuid *>(guid), 1);
}

// A null start means the whole tree. When memory for the list runs out the list is cleared, so the
// caller does not get a partial answer.
RzBool RzaClassesSupporting(RzaClass *start, RzaInterface *iface, RzaPtrListNode *list) {
    if (start == nullptr) start = &RzaRootClass;
    if (!CollectSupporting(start, iface, list)) {
        RzaPtrListClear(list);
        return 0;
    }
    return 1;
}

// Only direct children count, not deeper descendants. RzaObjectCreate relies on this to keep the
// tree of objects in the shape of the tree of classes.
RzBool RzaClassIsChild(RzaClass *parent, RzaClass *klass) {
    if (parent == nullptr || klass == nullptr) return 0;
    for (RzListNode *link = parent->children.next; link != &parent->children; link = link->next) {
        if (ClassOfSibling(link) == klass) return 1;
    }
    return 0;
}

RzUInt32 RzaClassInstanceCount(RzaClass *klass) { return klass->liveObjects; }

// Walks the objects of all classes, newest first, and gives the flags of the first one of this
// class that was created with the free-list flag; 0 when there is none.
RzUInt32 RzaClassObjectFlags(RzaClass *klass) {
    for (RzListNode *link = allObjects.next; link != &allObjects; link = link->next) {
        RzaObject *object = ObjectOfAll(link);
        if (object->klass == klass && (object->flags & RZA_OBJECT_FREELIST) != 0) return object->flags;
    }
    return 0;
}

// Children go first; each unlinks itself from this ring, which is what ends the loop. The
// unregister callback then runs while the class's own tables, bindings and allocator are still in
// place.
RzBool RzaClassDestroy(RzaClass *klass) {
    while (!RzListEmpty(&klass->children)) {
        if (!RzaClassDestroy(ClassOfSibling(klass->children.next))) return 0;
    }
    if (klass->unregister != nullptr) klass->unregister(klass);
    RzaAttributeTable *table = klass->attributes;
    if (table != nullptr) {
        while (!RzListEmpty(&table->bindings)) {
            RzaBinding *binding = BindingOf(table->bindings.next);
            // A release only lowers the count while others share the binding, so it is repeated
            // until the binding is gone: two extra users take three calls. References hold
            // pointers to bindings and must therefore be released before their class is destroyed.
            while (!RzaBindingRelease(binding)) {
            }
        }
    }
    if (klass->extensions != nullptr) {
        while (!RzListEmpty(klass->extensions)) {
            ExtensionRecord *record = RZ_CONTAINER(klass->extensions->next, ExtensionRecord, link);
            RzListRemove(&record->link);
            RzaIdentifierRelease(&record->id);
            RzEngineFree(record);
        }
    }
    ClassDestroyAllocator(klass);
    if (klass != &RzaRootClass) RzListRemoveInit(&klass->siblingLink);
    if (table != nullptr) {
        // The entry counts live in the table, so the identifiers are released before the table
        // goes back to its free list.
        for (RzInt32 i = 0; i < table->settableCount; ++i) RzaIdentifierRelease(&table->settable[i].id);
        for (RzInt32 i = 0; i < table->readableCount; ++i) RzaIdentifierRelease(&table->readable[i].id);
        if ((klass->flags & RZA_CLASS_CALLER_ATTRIBUTES) == 0 && tableRecords != nullptr) {
            RzaFreeListFree(tableRecords, table);
        }
        klass->attributes = nullptr;
    }
    RzaIdentifierRelease(&klass->id);
    if (klass->extensions != nullptr && (klass->flags & RZA_CLASS_CALLER_EXTENSIONS) == 0 && extensionHeads != nullptr) {
        RzaFreeListFree(extensionHeads, klass->extensions);
    }
    klass->extensions = nullptr;
    // Last, because the flags read in the steps above are part of the record.
    if ((klass->flags & RZA_CLASS_FROM_FREELIST) != 0 && classRecords != nullptr) RzaFreeListFree(classRecords, klass);
    return 1;
}

RzBool RzaClassModuleOpen(void) {
    classRecords = RzaFreeListCreate(sizeof(RzaClass), 8, alignof(RzaClass), 0, nullptr, kClassModuleHint);
    tableRecords =
        RzaFreeListCreate(sizeof(RzaAttributeTable), 8, alignof(RzaAttributeTable), 0, nullptr, kClassModuleHint);
    extensionHeads = RzaFreeListCreate(sizeof(RzListNode), 8, alignof(RzListNode), 0, nullptr, kClassModuleHint);
    if (classRecords == nullptr || tableRecords == nullptr || extensionHeads == nullptr) {
        RzaClassModuleClose();
        return 0;
    }
    InitClass(&RzaRootClass);
    RzaClassSetIdentity(&RzaRootClass, &rzaCLASS_ROOT, nullptr);
    RzaRootClass.flags = RZA_CLASS_STATIC_TABLES;
    // Below 2, so a root-class object that RootAlloc cannot place gets a plain allocation.
    RzaRootClass.instancesPerBlock = 1;
    return 1;
}

void RzaClassModuleClose(void) {
    // Takes down the whole class tree while the free lists can still take the records back, hence
    // before they are destroyed. The class allocators go with it, so the objects must be gone by
    // now.
    if (classRecords != nullptr) RzaClassDestroy(&RzaRootClass);
    RzaFreeListDestroy(extensionHeads);
    RzaFreeListDestroy(tableRecords);
    RzaFreeListDestroy(classRecords);
    extensionHeads = tableRecords = classRecords = nullptr;
}

// ---------------------------------------------------------------------------
// Objects

RzInt32 *RzaObjectRefCount(RzaObject *object) {
    // RzaRefCreate uses this null answer to turn down objects without a count.
    if (object == nullptr || (object->flags & RZA_OBJECT_REFCOUNT) == 0) return nullptr;
    // The position follows from the class and the flags, so both must be set in the header first;
    // RzaObjectCreate fills them before it clears the count.
    ObjectLayout layout = LayoutOf(object->klass, object->flags);
    return reinterpret_cast<RzInt32 *>(reinterpret_cast<RzUInt8 *>(object) + layout.countOffset);
}

// Works in the order parameters, layout, memory, header, parent's ring, constructor. The ring of
// all objects and the live count follow only once the constructor has succeeded, so a failure has
// just the parent's ring and the memory to undo.
RzaObject *RzaObjectCreate(RzaClass *klass, RzaObject *parent, RzUInt32 flags, void *params, RzaAllocFunc alloc,
                           void *allocData) {
    if (klass == nullptr) return nullptr;
    flags &= RZA_OBJECT_CREATION_MASK;
    // While there is no root object, as when the root itself is being made, the parent stays null
    // and no class relation is required. Afterwards the parent's class must be the direct parent
    // of this class.
    if (rootObject != nullptr) {
        if (parent == nullptr) parent = rootObject;
        if (!RzaClassIsChild(parent->klass, klass)) return nullptr;
    }

    // Creation parameters from the class's defaults when none are given.
    alignas(8) RzUInt8 stackParams[512];
    void *temporary = nullptr;
    if (params == nullptr && klass->defaults != nullptr) {
        // Up to 512 bytes of parameters fit the stack block; larger ones get a temporary
        // allocation. Both are zeroed before the defaults are filled in, and neither outlives this
        // call, so a constructor has to copy what it wants to keep.
        if (klass->paramSize > sizeof(stackParams)) {
            temporary = RzaCalloc(1, klass->paramSize, kParamsHint);
            if (temporary == nullptr) return nullptr;
            params = temporary;
        } else {
            std::memset(stackParams, 0, sizeof(stackParams));
            params = stackParams;
        }
        klass->defaults(0, params);
    }

    // Changes the alignment bits only while no object is alive, since the layout of existing
    // objects is derived from this word, and before the layout of this one is computed.
    if (RZA_CLASS_SIZE(klass) > 0 && klass->liveObjects == 0 && RZA_CLASS_ALIGNMENT(klass) == 1) {
        klass->sizeWord = (klass->sizeWord & 0x0FFFFFFFu) | (2u << 28);
    }
    const ObjectLayout layout = LayoutOf(klass, flags);

    // Kept apart from the requested flags: the steps below add where the memory came from, which
    // ClassFreeInstance reads at the end of the object's life.
    RzUInt32 objectFlags = flags;
    void *memory = nullptr;
    if (alloc != nullptr) {
        // A null answer is not an error; the memory then comes from the class.
        memory = alloc(klass, allocData, params, static_cast<RzUInt32>(layout.size));
        if (memory != nullptr) objectFlags |= RZA_OBJECT_CALLER_MEMORY;
    }
    if (memory == nullptr) {
        if (klass->allocator == nullptr && !ClassCreateAllocator(klass, layout.size, flags)) {
            RzEngineFree(temporary);
            return nullptr;
        }
        memory = ClassAllocInstance(klass, layout.size, &objectFlags);
    }
    if (memory == nullptr) {
        RzEngineFree(temporary);
        return nullptr;
    }

    RzaObject *object = static_cast<RzaObject *>(memory);
    object->klass = klass;
    RzListInit(&object->allLink);
    RzListInit(&object->children);
    RzListInit(&object->siblingLink);
    object->flags = objectFlags;
    object->data = RZA_CLASS_SIZE(klass) > 0 ? reinterpret_cast<RzUInt8 *>(object) + layout.dataOffset : nullptr;
    object->parent = parent;
    if (RzInt32 *count = RzaObjectRefCount(object)) *count = 0;
    if ((flags & RZA_OBJECT_LINK_LISTS) != 0) {
        RzListNode *lists = LinkLists(object, layout);
        for (RzUInt32 i = 0; i < layout.listCount; ++i) RzListInit(&lists[i]);
    }
    // Linked before the constructor runs, which therefore already finds the object in the tree.
    // The head position makes the newest child the first in a pass.
    if (rootObject != nullptr) RzListAddHead(&parent->children, &object->siblingLink);

    // A constructor that answers null must have undone its own work, because the destructor is not
    // called. No release function is passed on either, so a block from the caller's allocator
    // remains the caller's to free.
    if (klass->construct != nullptr && klass->construct(object, parent, params, alloc, allocData) == nullptr) {
        RzEngineFree(temporary);
        LeaveRing(object);
        ClassFreeInstance(klass, object, nullptr, nullptr);
        return nullptr;
    }
    RzEngineFree(temporary);
    RzListAddHead(&allObjects, &object->allLink);
    ++klass->liveObjects;
    return object;
}

// The memory goes last, since the child ring and the link-list heads are inside it. The class must
// still exist, as it supplies the destructor, the layout and the allocator.
void RzaObjectDestroy(RzaObject *object, RzaReleaseFunc release, void *releaseData) {
    if (object == nullptr) return;
    RzaClass *klass = object->klass;
    // Runs while the object is still linked to its parent and children, so it can destroy children
    // of its own.
    if (klass->destruct != nullptr) klass->destruct(object, release, releaseData);
    LeaveRing(object);
    while (!RzListEmpty(&object->children)) {
        RzaObject *child = ObjectOfSibling(object->children.next);
        LeaveRing(child);
        // Children the destructor left are detached, not destroyed: they live on without a parent
        // until someone moves or destroys them.
        child->parent = nullptr;
    }
    if ((object->flags & RZA_OBJECT_LINK_LISTS) != 0) {
        // Uses the flags stored in the object, not a caller's request, to find the lists where
        // creation put them.
        const ObjectLayout layout = LayoutOf(klass, object->flags);
        RzListNode *lists = LinkLists(object, layout);
        for (RzUInt32 i = 0; i < layout.listCount; ++i) {
            while (!RzListEmpty(&lists[i])) {
                RzListNode *node = lists[i].next;
                RzListRemove(node);
                RzaFreeListFree(linkNodes, node);
            }
        }
    }
    RzListRemoveInit(&object->allLink);
    if (klass->liveObjects > 0) --klass->liveObjects;
    ClassFreeInstance(klass, object, release, releaseData);
}

// Joins behind the existing siblings, so a pass reaches the object after them; the variant below
// puts it in front.
RzaObject *RzaObjectSetParent(RzaObject *object, RzaObject *parent) { return MoveTo(object, parent, false); }

RzaObject *RzaObjectSetParentFirst(RzaObject *object, RzaObject *parent) { return MoveTo(object, parent, true); }

RzaObject *RzaObjectUpdate(RzaObject *object, RzBool skipSelf) { return RunPass(object, skipSelf, &RzaClass::update); }

RzaObject *RzaObjectCommit(RzaObject *object, RzBool skipSelf) { return RunPass(object, skipSelf, &RzaClass::commit); }

void RzaObjectForEach(RzaObjectCallback callback, void *userData) {
    for (RzListNode *link = allObjects.next; link != &allObjects;) {
        // Read before the call, so the callback may destroy the object it is given. It must not
        // destroy the one after it, because this ring has no cursors to correct. A zero answer
        // ends the walk.
        RzListNode *next = link->next;
        if (!callback(ObjectOfAll(link), userData)) return;
        link = next;
    }
}

RzaObject *RzaRootObject(void) { return rootObject; }

RzBool RzaObjectModuleOpen(void) {
    RzListInit(&allObjects);
    linkNodes = RzaFreeListCreate(sizeof(RzaPtrListNode), 16, alignof(RzaPtrListNode), 0, nullptr, kObjectModuleHint);
    if (linkNodes == nullptr) return 0;
    // The root object is still null at this point, which is how the creation knows to skip the
    // parent rules.
    rootObject = RzaObjectCreate(&RzaRootClass, nullptr, 0, nullptr, RootAlloc, nullptr);
    if (rootObject == nullptr) {
        RzaFreeListDestroy(linkNodes);
        linkNodes = nullptr;
        return 0;
    }
    return 1;
}

void RzaObjectModuleClose(void) {
    RzaObject *root = rootObject;
    rootObject = nullptr;
    // Only the root is destroyed here and its children are detached from it. Objects with link
    // lists have to be gone before this, as the source of their nodes is destroyed next.
    RzaObjectDestroy(root, nullptr, nullptr);
    RzaFreeListDestroy(linkNodes);
    linkNodes = nullptr;
    RzListInit(&allObjects);
}

// ---------------------------------------------------------------------------
// Interfaces and bindings

RzaInterface *RzaInterfaceCreate(RzaInterface *record) {
    RzaInterface *iface = record;
    if (iface == nullptr) {
        if (interfaceRecords == nullptr) return nullptr;
        iface = static_cast<RzaInterface *>(RzaFreeListAlloc(interfaceRecords, kInterfaceRecordHint));
        if (iface == nullptr) return nullptr;
    }
    RzaIdentifierClear(&iface->id);
    iface->readable = nullptr;
    iface->settable = nullptr;
    iface->settableCount = 0;
    iface->readableCount = 0;
    iface->flags = record != nullptr ? RZA_INTERFACE_CALLER_RECORD : 0u;
    iface->destroy = nullptr;
    RzListAddHead(&allInterfaces, &iface->link);
    return iface;
}

// Both tables must be given even when a count is 0. The interface is changed only after every type
// has been resolved, so a failure leaves its earlier tables in force.
RzaInterface *RzaInterfaceSetAttributes(RzaInterface *iface, RzaInterfaceEntry *settable, RzInt32 settableCount,
                                        RzaInterfaceEntry *readable, RzInt32 readableCount) {
    // The tables are always the caller's: nothing of an earlier table is owned.
    if (settable == nullptr || readable == nullptr) return nullptr;
    RzaInterfaceEntry *tables[2] = {settable, readable};
    const RzInt32 counts[2] = {settableCount, readableCount};
    for (int t = 0; t < 2; ++t) {
        for (RzInt32 i = 0; i < counts[t]; ++i) {
            tables[t][i].id.flags = 0;
            if (RzaTypeRefResolve(&tables[t][i].type) == nullptr) return nullptr;
        }
    }
    iface->settable = settable;
    iface->settableCount = static_cast<RzUInt16>(settableCount);
    iface->readable = readable;
    iface->readableCount = static_cast<RzUInt16>(readableCount);
    iface->flags |= RZA_INTERFACE_CALLER_TABLES;
    return iface;
}

RzaInterface *RzaInterfaceFind(const RzaGuid *guid) {
    if (guid == nullptr) return nullptr;
    for (RzListNode *link = allInterfaces.next; link != &allInterfaces; link = link->next) {
        if (RzaGuidCompare(InterfaceOf(link)->id.guid, guid) == 0) return InterfaceOf(link);
    }
    return nullptr;
}

// Releases the identifiers in the tables but not the tables, which are the caller's. Bindings keep
// a pointer to the interface and read its counts at each attribute call, so they should be
// released first.
void RzaInterfaceDestroy(RzaInterface *iface) {
    if (iface == nullptr) return;
    if (iface->destroy != nullptr) iface->destroy(iface);
    RzaIdentifierRelease(&iface->id);
    for (RzInt32 i = 0; i < iface->settableCount; ++i) RzaIdentifierRelease(&iface->settable[i].id);
    for (RzInt32 i = 0; i < iface->readableCount; ++i) RzaIdentifierRelease(&iface->readable[i].id);
    RzListRemoveInit(&iface->link);
    if ((iface->flags & RZA_INTERFACE_CALLER_RECORD) == 0 && interfaceRecords != nullptr) {
        RzaFreeListFree(interfaceRecords, iface);
    }
}

// A class has at most one binding for an interface. A further bind shares it and only raises the
// user count, leaving the allocation function uncalled, so each successful bind needs a release of
// its own.
RzaBinding *RzaInterfaceBind(RzaInterface *iface, RzaClass *klass, RzaAllocFunc alloc, void *userData) {
    if (iface == nullptr || klass == nullptr || klass->attributes == nullptr) return nullptr;
    RzaAttributeTable *table = klass->attributes;
    for (RzListNode *link = table->bindings.next; link != &table->bindings; link = link->next) {
        RzaBinding *binding = BindingOf(link);
        if (binding->iface == iface) {
            ++binding->extraUsers;
            return binding;
        }
    }
    if (RzaClassSupports(iface, klass) == nullptr) return nullptr;
    // One block holds the record, then the settable entries, then the readable ones, so a single
    // free suffices. Three settable and two readable attributes make five entries, the readable
    // ones starting at the fourth.
    const std::size_t entriesOffset = RZ_ALIGN_UP(sizeof(RzaBinding), alignof(RzaBindingEntry));
    const std::size_t size =
        entriesOffset + sizeof(RzaBindingEntry) * (static_cast<std::size_t>(iface->settableCount) + iface->readableCount);
    RzUInt32 flags = 0;
    void *memory = nullptr;
    if (alloc != nullptr) {
        memory = alloc(klass, userData, nullptr, static_cast<RzUInt32>(size));
        if (memory != nullptr) flags = RZA_BINDING_CALLER_MEMORY;
    }
    if (memory == nullptr) memory = RzaAlloc(size, kInterfaceRecordHint);
    if (memory == nullptr) return nullptr;
    RzaBinding *binding = static_cast<RzaBinding *>(memory);
    binding->iface = iface;
    binding->settable = reinterpret_cast<RzaBindingEntry *>(static_cast<RzUInt8 *>(memory) + entriesOffset);
    binding->readable = binding->settable + iface->settableCount;
    binding->extraUsers = 0;
    binding->flags = flags;
    for (RzInt32 i = 0; i < iface->settableCount; ++i) {
        // Cannot be -1, because the support test above found each entry.
        RzInt32 at = FindEntry(table->settable, table->settableCount, iface->settable[i].id);
        binding->settable[i].accessor = table->settable[at].accessor;
        // This is the place in the class's table, which may differ from the interface's: if entry
        // 0 of the interface is found at place 2 of the class, a caller sets 0 and the accessor
        // receives 2.
        binding->settable[i].index = static_cast<RzUInt16>(at);
    }
    for (RzInt32 i = 0; i < iface->readableCount; ++i) {
        RzInt32 at = FindEntry(table->readable, table->readableCount, iface->readable[i].id);
        binding->readable[i].accessor = table->readable[at].accessor;
        binding->readable[i].index = static_cast<RzUInt16>(at);
    }
    RzListAddHead(&table->bindings, &binding->link);
    return binding;
}

// The count holds the users beyond the first. 0 means that others still share the binding; 1 means
// it is unlinked, and freed unless its memory came from the caller, who can now take it back.
RzBool RzaBindingRelease(RzaBinding *binding) {
    if (binding->extraUsers > 0) {
        --binding->extraUsers;
        return 0;
    }
    RzListRemoveInit(&binding->link);
    if ((binding->flags & RZA_BINDING_CALLER_MEMORY) == 0) RzEngineFree(binding);
    return 1;
}

void RzaInterfaceEntriesFill(RzaInterfaceEntry *entries, const RzaAttributeDesc *descriptions, RzInt32 count) {
    for (RzInt32 i = 0; i < count; ++i) {
        RzaIdentifierClear(&entries[i].id);
        // Points into the descriptions instead of copying the GUID, so they must outlive the
        // entries.
        entries[i].id.guid = &descriptions[i].guid;
        entries[i].type.pointer = descriptions[i].type;
        // Marks the pointer as still to be resolved; RzaInterfaceSetAttributes and
        // RzaClassSetAttributes do that for the entries they are given.
        entries[i].type.unresolved = 1;
    }
}

RzaInterface *RzaInterfaceRegisterStatic(RzaInterface *record, const RzaGuid *guid, RzaInterfaceEntry *settable,
                                         const RzaAttributeDesc *settableDescriptions, RzInt32 settableCount,
                                         RzaInterfaceEntry *readable, const RzaAttributeDesc *readableDescriptions,
                                         RzInt32 readableCount) {
    // A record already registered under this GUID is returned untouched, so its entries are not
    // refilled while bindings may depend on them.
    if (RzaInterfaceFind(guid) == record) return record;
    RzaInterfaceEntriesFill(settable, settableDescriptions, settableCount);
    RzaInterfaceEntriesFill(readable, readableDescriptions, readableCount);
    RzaInterface *iface = RzaInterfaceCreate(record);
    if (iface == nullptr) return nullptr;
    RzaIdentifierSetGuid(&iface->id, guid);
    if (RzaInterfaceSetAttributes(iface, settable, settableCount, readable, readableCount) == nullptr) {
        // Also takes the half-made interface out of the ring, which it joined on creation.
        RzaInterfaceDestroy(iface);
        return nullptr;
    }
    return iface;
}

RzBool RzaInterfaceModuleOpen(void) {
    RzListInit(&allInterfaces);
    interfaceRecords =
        RzaFreeListCreate(sizeof(RzaInterface), 16, alignof(RzaInterface), 0, nullptr, kInterfaceModuleHint);
    return interfaceRecords != nullptr;
}

void RzaInterfaceModuleClose(void) {
    while (!RzListEmpty(&allInterfaces)) RzaInterfaceDestroy(InterfaceOf(allInterfaces.next));
    // Comes after the loop, since the destroyed interfaces may return their records to this list.
    RzaFreeListDestroy(interfaceRecords);
    interfaceRecords = nullptr;
}

// ---------------------------------------------------------------------------
// References

namespace {

// Used when the caller gives no parameters: the record, the object and the binding then all take
// their memory from the library.
const RzaRefParams kDefaultRefParams = {RZA_OBJECT_REFCOUNT, nullptr, nullptr, nullptr, nullptr, nullptr};

RzaObjectRef *TakeRefRecord(const RzaRefParams &params, RzUInt32 *flags) {
    if (params.storage != nullptr) {
        *flags = RZA_REF_CALLER_STORAGE;
        return params.storage;
    }
    *flags = 0;
    if (refRecords == nullptr) return nullptr;
    return static_cast<RzaObjectRef *>(RzaFreeListAlloc(refRecords, kRefRecordHint));
}

// The flags are passed separately because a creation that fails returns the record before its
// fields are filled in.
void ReturnRefRecord(RzaObjectRef *reference, RzUInt32 flags) {
    if ((flags & RZA_REF_CALLER_STORAGE) == 0 && refRecords != nullptr) RzaFreeListFree(refRecords, reference);
}

// The final step, which cannot fail. The count is used without a null test: RzaObjectCreateRef
// forces the flag for it and RzaRefCreate has tested for it. Extra holds count those beyond the
// first.
RzaObjectRef *FinishRef(RzaObjectRef *reference, RzaObject *object, RzaBinding *binding, RzUInt32 flags) {
    reference->object = object;
    reference->binding = binding;
    reference->flags = flags;
    reference->extraHolds = 0;
    ++*RzaObjectRefCount(object);
    RzListAddHead(&allRefs, &reference->link);
    return reference;
}

// Null when neither exists. The reference is then made without a binding and can keep its object
// alive, but attribute calls on it answer null.
RzaInterface *InterfaceOrPrimary(RzaInterface *iface, RzaClass *klass) {
    if (iface != nullptr) return iface;
    return klass->attributes != nullptr ? klass->attributes->primary : nullptr;
}

}  // namespace

RzaObjectRef *RzaObjectCreateRef(RzaClass *klass, RzaObjectRef *parent, void *params, RzaInterface *iface,
                                 const RzaRefParams *refParams) {
    const RzaRefParams &p = refParams != nullptr ? *refParams : kDefaultRefParams;
    // Of the caller's object flags only these two are taken; the reference count is added in any
    // case, since the reference depends on it.
    const RzUInt32 objectFlags = (p.objectFlags & (RZA_OBJECT_LINK_LISTS | RZA_OBJECT_FREELIST)) | RZA_OBJECT_REFCOUNT;
    RzUInt32 refFlags = 0;
    // Taken before the object, so no constructor runs when there is no record to hold the result.
    RzaObjectRef *reference = TakeRefRecord(p, &refFlags);
    if (reference == nullptr) return nullptr;
    RzaObject *object =
        RzaObjectCreate(klass, parent != nullptr ? parent->object : nullptr, objectFlags, params, p.alloc, p.allocData);
    if (object == nullptr) {
        ReturnRefRecord(reference, refFlags);
        return nullptr;
    }
    RzaInterface *bound = InterfaceOrPrimary(iface, klass);
    RzaBinding *binding = nullptr;
    if (bound != nullptr) {
        binding = RzaInterfaceBind(bound, klass, p.bindingAlloc, p.bindingData);
        if (binding == nullptr) {
            // The object has no reference yet, so it is destroyed directly.
            RzaObjectDestroy(object, nullptr, nullptr);
            ReturnRefRecord(reference, refFlags);
            return nullptr;
        }
    }
    return FinishRef(reference, object, binding, refFlags);
}

RzaObjectRef *RzaRefCreate(RzaObject *object, RzaInterface *iface, const RzaRefParams *refParams) {
    // Without a reference count nothing could tell when the object is unused.
    if (RzaObjectRefCount(object) == nullptr) return nullptr;
    const RzaRefParams &p = refParams != nullptr ? *refParams : kDefaultRefParams;
    RzUInt32 refFlags = 0;
    RzaObjectRef *reference = TakeRefRecord(p, &refFlags);
    if (reference == nullptr) return nullptr;
    RzaInterface *bound = InterfaceOrPrimary(iface, object->klass);
    RzaBinding *binding = nullptr;
    if (bound != nullptr) {
        binding = RzaInterfaceBind(bound, object->klass, p.bindingAlloc, p.bindingData);
        if (binding == nullptr) {
            ReturnRefRecord(reference, refFlags);
            return nullptr;
        }
    }
    // Releasing such a reference lowers the count but does not destroy the object, even at 0.
    // References made here should thus be released before the owning one, whose release then
    // brings the count to 0.
    return FinishRef(reference, object, binding, refFlags | RZA_REF_NOT_OWNER);
}

// A release that only takes off an extra hold leaves the info record unchanged. The final one
// gives up the binding, then the count, then the record, whose flags are needed until the end.
void RzaRefRelease(RzaObjectRef *reference, RzaReleaseInfo *info) {
    if (reference == nullptr) return;
    if (reference->extraHolds > 0) {
        --reference->extraHolds;
        return;
    }
    if (reference->binding != nullptr && RzaBindingRelease(reference->binding) && info != nullptr) {
        // Reported for callers that supplied the binding's memory. Otherwise the block has already
        // been freed, and the pointer serves only for comparison.
        info->freedBinding = reference->binding;
    }
    RzInt32 *count = RzaObjectRefCount(reference->object);
    // With an owning and a non-owning reference the count is 2: releasing the non-owner leaves 1,
    // and releasing the owner then reaches 0 and destroys the object.
    if (count != nullptr && --*count <= 0 && (reference->flags & RZA_REF_NOT_OWNER) == 0) {
        RzaObjectDestroy(reference->object, info != nullptr ? info->release : nullptr,
                         info != nullptr ? info->releaseData : nullptr);
    }
    RzListRemoveInit(&reference->link);
    ReturnRefRecord(reference, reference->flags);
    if (info != nullptr) info->released = reference;
}

// The index counts within the interface and is checked against it; the accessor receives the
// matching index of the class. The unnamed third argument is not used. Null covers both a bad
// index and an accessor that answered 0.
RzaObjectRef *RzaRefSetAttribute(RzaObjectRef *reference, RzInt32 index, RzInt32, void *value) {
    if (reference == nullptr || reference->binding == nullptr) return nullptr;
    if (index < 0 || index >= reference->binding->iface->settableCount) return nullptr;
    const RzaBindingEntry &entry = reference->binding->settable[index];
    return entry.accessor(reference->object, entry.index, value) ? reference : nullptr;
}

RzaObjectRef *RzaRefGetAttribute(RzaObjectRef *reference, RzInt32 index, RzInt32, void *value) {
    if (reference == nullptr || reference->binding == nullptr) return nullptr;
    if (index < 0 || index >= reference->binding->iface->readableCount) return nullptr;
    const RzaBindingEntry &entry = reference->binding->readable[index];
    return entry.accessor(reference->object, entry.index, value) ? reference : nullptr;
}

void RzaRefSetValue(RzaObjectRef *reference, RzInt32 index, RzInt32 count, RzUInt32 value) {
    if (reference == nullptr) return;
    // The accessor gets the address of this local copy, so it must read the value before it
    // returns.
    RzaRefSetAttribute(reference, index, count, &value);
}

void RzaRefSetPointer(RzaObjectRef *reference, RzInt32 index, RzInt32 count, void *pointer) {
    if (reference == nullptr) return;
    // Here the pointer itself is what the accessor receives, with no further level of indirection.
    RzaRefSetAttribute(reference, index, count, pointer);
}

// The count argument doubles as the default: it is returned whenever the attribute cannot be read,
// and only the ok flag tells that apart from an attribute with the same value.
RzUInt32 RzaRefGetValue(RzaObjectRef *reference, RzInt32 index, RzInt32 count, RzBool *ok) {
    RzUInt32 slot = static_cast<RzUInt32>(count);
    RzBool success = 0;
    if (reference != nullptr && reference->binding != nullptr && index >= 0 &&
        index < reference->binding->iface->readableCount) {
        // The slot is 32 bits: a pointer, block or 64-bit attribute would be
        // written past it.
        const RzaType *type = RzaTypeRefResolve(&reference->binding->iface->readable[index].type);
        const bool narrow = type != nullptr && (type->word & (RZA_TYPE_POINTER | RZA_TYPE_BLOCK)) == 0 &&
                            type->valueSize <= sizeof(slot);
        if (narrow) success = RzaRefGetAttribute(reference, index, count, &slot) != nullptr;
    }
    // An accessor may have written to the slot before it failed, so the default is put back.
    if (!success) slot = static_cast<RzUInt32>(count);
    if (ok != nullptr) *ok = success;
    return slot;
}

RzBool RzaRefModuleOpen(void) {
    RzListInit(&allRefs);
    refRecords = RzaFreeListCreate(sizeof(RzaObjectRef), 64, alignof(RzaObjectRef), 0, nullptr, kObjectModuleHint);
    return refRecords != nullptr;
}

// Releasing the last owning reference destroys its object and gives up class bindings, so the
// object and class modules must still be open here.
void RzaRefModuleClose(void) {
    while (!RzListEmpty(&allRefs)) {
        RzaObjectRef *reference = RefOf(allRefs.next);
        // Dropping the extra holds lets one release end the reference and unlink it from the ring.
        reference->extraHolds = 0;
        RzaRefRelease(reference, nullptr);
    }
    RzaFreeListDestroy(refRecords);
    refRecords = nullptr;
}

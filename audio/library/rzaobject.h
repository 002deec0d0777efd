// The audio object model: classes identified by GUID in one class tree, the
// attribute tables they serve, interfaces (GUID-named lists of attributes),
// bindings of an interface to a class, objects in one object tree under the
// root object, and references (object + binding) through which attributes
// are set and read by their index within an interface.
#ifndef RZAOBJECT_H
#define RZAOBJECT_H

#include "rzatype.h"

struct RzaClass;
struct RzaObject;
struct RzaInterface;
struct RzaBinding;
struct RzaObjectRef;

// Reads or writes attribute entry `index` of the object's class. The value
// address of a pointer-typed attribute is the pointer itself (set) or the
// address of a pointer slot (get); every other type travels by address.
// Non-zero on success.
typedef RzBool (*RzaAccessor)(RzaObject *object, RzInt32 index, void *value);

// Memory for an object or a binding from the caller: (class, user data,
// creation parameters, byte size) -> memory or null.
typedef void *(*RzaAllocFunc)(RzaClass *klass, void *userData, void *params, RzUInt32 size);
// Gives back memory that an RzaAllocFunc handed out.
typedef void (*RzaReleaseFunc)(void *memory, void *userData);

// Class callbacks (each optional).
typedef void *(*RzaConstructFunc)(RzaObject *object, RzaObject *parent, void *params, RzaAllocFunc alloc,
                                  void *allocData);
typedef void *(*RzaPassFunc)(RzaObject *object);
typedef void (*RzaDestructFunc)(RzaObject *object, RzaReleaseFunc release, void *releaseData);
typedef void (*RzaUnregisterFunc)(RzaClass *klass);
typedef void (*RzaDefaultsFunc)(RzInt32 zero, void *params);

// An attribute of a class: identifier (attribute GUID), value type (a GUID
// until resolved) and accessor.
struct RzaAttributeEntry {
    RzaIdentifier id;
    RzaTypeRef type;
    RzaAccessor accessor;
};

// An attribute of an interface.
struct RzaInterfaceEntry {
    RzaIdentifier id;
    RzaTypeRef type;
};

struct RzaAttributeTable {
    RzaInterface *primary;
    RzListNode bindings;
    RzUInt16 settableCount;
    RzUInt16 readableCount;
    RzaAttributeEntry *settable;
    RzaAttributeEntry *readable;
};

struct RzaClass {
    RzaIdentifier id;
    RzUInt32 flags;  // RZA_CLASS_*
    RzListNode children;
    RzListNode siblingLink;
    RzListNode handlers;  // data handlers registered under the class
    RzaConstructFunc construct;
    RzaPassFunc update;
    RzaPassFunc commit;
    RzaDestructFunc destruct;
    RzaUnregisterFunc unregister;
    RzaDefaultsFunc defaults;
    RzUInt32 sizeWord;  // instance size in the low 28 bits, alignment class (1 << n) in the top 4
    RzUInt16 paramSize;
    RzUInt16 instancesPerBlock;  // below 2: plain allocations
    void *allocator;             // RzaFreeList (flag 0x40), RzaHeap (0x80), RZA_CLASS_PLAIN or null
    RzaAttributeTable *attributes;
    RzListNode *extensions;
    const void *info;  // the playback graph's placement block, or null
    RzMemoryHint hint;
    RzUInt32 liveObjects;    // objects of the class alive
    RzUInt32 allocatorSize;  // instance block size of the free list or heap
};
#define RZA_CLASS_STATIC_TABLES 0x1u
#define RZA_CLASS_FROM_FREELIST 0x2u
#define RZA_CLASS_HAS_ATTRIBUTES 0x4u
#define RZA_CLASS_HAS_EXTENSIONS 0x8u
#define RZA_CLASS_CALLER_ATTRIBUTES 0x10u
#define RZA_CLASS_CALLER_EXTENSIONS 0x20u
#define RZA_CLASS_FREELIST_INSTANCES 0x40u
#define RZA_CLASS_HEAP_INSTANCES 0x80u
#define RZA_CLASS_PLAIN (reinterpret_cast<void *>(static_cast<RzUIntPtr>(1)))

#define RZA_CLASS_SIZE(klass) ((klass)->sizeWord & 0x0FFFFFFFu)
#define RZA_CLASS_ALIGNMENT(klass) (1u << ((klass)->sizeWord >> 28))

struct RzaInterface {
    RzaIdentifier id;
    RzaInterfaceEntry *readable;
    RzaInterfaceEntry *settable;
    RzUInt16 settableCount;
    RzUInt16 readableCount;
    RzUInt32 flags;  // RZA_INTERFACE_*
    void (*destroy)(RzaInterface *iface);
    RzListNode link;
};
#define RZA_INTERFACE_CALLER_TABLES 0x1u
#define RZA_INTERFACE_CALLER_RECORD 0x2u

struct RzaBindingEntry {
    RzaAccessor accessor;
    RzUInt16 index;  // of the class entry
};

// One per class and interface, shared by its users; the entries follow the
// record: the settable ones, then the readable ones, in the interface's order.
struct RzaBinding {
    RzaInterface *iface;
    RzaBindingEntry *settable;
    RzaBindingEntry *readable;
    RzUInt32 extraUsers;  // 0 with one user
    RzUInt32 flags;       // RZA_BINDING_*
    RzListNode link;
};
#define RZA_BINDING_CALLER_MEMORY 0x1u

struct RzaObject {
    RzaClass *klass;
    RzListNode allLink;
    RzListNode children;
    RzListNode siblingLink;
    RzUInt32 flags;  // RZA_OBJECT_*
    void *data;
    RzaObject *parent;
};
#define RZA_OBJECT_LINK_LISTS 0x1u  // per-attribute link lists follow the reference count
#define RZA_OBJECT_REFCOUNT 0x2u    // a 32-bit reference count follows the instance data
#define RZA_OBJECT_FREELIST 0x4u    // the class's instances come from a free list
#define RZA_OBJECT_CALLER_MEMORY 0x20u
#define RZA_OBJECT_PLAIN_MEMORY 0x40u  // larger than the class allocator's blocks: an allocation of its own
#define RZA_OBJECT_CREATION_MASK 0x7u

struct RzaObjectRef {
    RzaObject *object;
    RzaBinding *binding;
    RzListNode link;
    RzUInt32 flags;  // RZA_REF_*
    RzUInt32 extraHolds;
};
#define RZA_REF_CALLER_STORAGE 0x1u
#define RZA_REF_NOT_OWNER 0x2u

struct RzaRefParams {
    RzUInt32 objectFlags;
    RzaAllocFunc alloc;
    void *allocData;
    RzaAllocFunc bindingAlloc;
    void *bindingData;
    RzaObjectRef *storage;
};

struct RzaReleaseInfo {
    RzaReleaseFunc release;
    void *releaseData;
    RzaObjectRef *released;     // out
    RzaBinding *freedBinding;   // out: the binding when it was freed
};

// ---------------------------------------------------------------------------
// Classes

// The static root class of the class tree.
extern RzaClass RzaRootClass;
extern const RzaGuid rzaCLASS_ROOT;

// A new class under parent (null: the root class); flags 0x4 and 0x8 ask for
// an attribute-table record and an extension list. Any record the caller
// leaves null is taken from the free lists the class module keeps. Null
// without memory.
RzaClass *RzaClassCreate(RzaClass *parent, RzUInt32 flags, RzaClass *record, RzaAttributeTable *attributes,
                         RzListNode *extensions, RzMemoryHint hint);
// Sets the identifier (pointers kept, not owned). Returns the class.
RzaClass *RzaClassSetIdentity(RzaClass *klass, const RzaGuid *guid, const RzChar *name);
// Stores the caller's static tables after resolving every entry's type;
// missing accessors answer success. Null for an unregistered type or a class
// without an attribute-table record.
RzaClass *RzaClassSetAttributes(RzaClass *klass, RzaAttributeEntry *settable, RzInt32 settableCount,
                                RzaAttributeEntry *readable, RzInt32 readableCount);
// Makes the interface the primary one when the class supports it; else null.
RzaClass *RzaClassSetInterface(RzaClass *klass, RzaInterface *iface);
// The interface when every one of its attributes is among the class's, else null.
RzaInterface *RzaClassSupports(RzaInterface *iface, RzaClass *klass);
// Fills params with the defaults callback: the class, or null without one.
RzaClass *RzaClassDefaultParams(RzaClass *klass, void *params);
// Depth-first search from start (null: the root), start included; *parent
// (may be null) gets the class whose child matched (start for start), or null.
RzaClass *RzaClassFind(RzaClass *start, const RzaGuid *guid, RzaClass **parent);
typedef RzBool (*RzaClassPredicate)(RzaClass *parent, RzaClass *klass, void *userData);
RzaClass *RzaClassSearch(RzaClass *start, RzaClass **parent, RzaClassPredicate predicate, void *userData,
                         RzBool testStart);
// Adds every class from start down that supports the interface; 1 when
// complete, 0 (list cleared) when an addition failed.
struct RzaPtrListNode;
RzBool RzaClassesSupporting(RzaClass *start, RzaInterface *iface, RzaPtrListNode *list);
RzBool RzaClassIsChild(RzaClass *parent, RzaClass *klass);
RzUInt32 RzaClassInstanceCount(RzaClass *klass);
RzUInt32 RzaClassObjectFlags(RzaClass *klass);
// Destroys the class with its whole subtree: 1, or 0 when a child could not be.
RzBool RzaClassDestroy(RzaClass *klass);

// ---------------------------------------------------------------------------
// Interfaces and bindings

RzaInterface *RzaInterfaceCreate(RzaInterface *record);
// Stores the caller's static tables after resolving their types; null for an
// unregistered type or a missing table.
RzaInterface *RzaInterfaceSetAttributes(RzaInterface *iface, RzaInterfaceEntry *settable, RzInt32 settableCount,
                                        RzaInterfaceEntry *readable, RzInt32 readableCount);
RzaInterface *RzaInterfaceFind(const RzaGuid *guid);
void RzaInterfaceDestroy(RzaInterface *iface);
// The class's binding of the interface (shared: one more user), or null when
// the class does not support it or without memory.
RzaBinding *RzaInterfaceBind(RzaInterface *iface, RzaClass *klass, RzaAllocFunc alloc, void *userData);
// Drops one user of the binding: 1 when that was the last one and the
// binding is gone, 0 while others still hold it.
RzBool RzaBindingRelease(RzaBinding *binding);

// One attribute of a static table: attribute GUID and value-type GUID.
struct RzaAttributeDesc {
    RzaGuid guid;
    const RzaGuid *type;
};
// Fills entries from the descriptions (identifier = the GUID, type unresolved).
void RzaInterfaceEntriesFill(RzaInterfaceEntry *entries, const RzaAttributeDesc *descriptions, RzInt32 count);
// Registers an interface in the caller's record with tables filled from the
// descriptions; an interface already registered in that record is returned
// as it is. Null on failure (nothing stays registered).
RzaInterface *RzaInterfaceRegisterStatic(RzaInterface *record, const RzaGuid *guid, RzaInterfaceEntry *settable,
                                         const RzaAttributeDesc *settableDescriptions, RzInt32 settableCount,
                                         RzaInterfaceEntry *readable, const RzaAttributeDesc *readableDescriptions,
                                         RzInt32 readableCount);

// The device interface in static storage.
extern const RzaGuid rzaIID_DEVICE, rzaIID_VOICE, rzaIID_VOICE3D;
RzBool RzaRegisterDeviceInterface(void);
void RzaUnregisterDeviceInterface(void);
// The voice and 3D voice interfaces in static storage.
RzBool RzaVoiceInterfacesRegister(void);
// The attribute descriptions of the device interface (6 settable, 5
// readable) and the 3D voice interface (12 settable, 13 readable; the voice
// interface is its rows from 4 on), for classes that serve them.
extern const RzaAttributeDesc rzaDEVICE_SETTABLE[6], rzaDEVICE_READABLE[5];
extern const RzaAttributeDesc rzaVOICE3D_SETTABLE[12], rzaVOICE3D_READABLE[13];
// Fills class entries from the descriptions, every one served by accessor.
void RzaClassEntriesFill(RzaAttributeEntry *entries, const RzaAttributeDesc *descriptions, RzInt32 count,
                         RzaAccessor accessor);
// Sets the attribute of the object's class whose identifier is guid: 1, or 0
// when the class has no such attribute or the accessor fails.
RzBool RzaObjectSetByGuid(RzaObject *object, const RzaGuid *guid, void *value);

// ---------------------------------------------------------------------------
// Objects

// Creates an object of the class below parent (null: below the root object).
// Refused unless RzaClassIsChild holds for the parent's class and this one.
// Null on failure, with nothing left allocated.
RzaObject *RzaObjectCreate(RzaClass *klass, RzaObject *parent, RzUInt32 flags, void *params, RzaAllocFunc alloc,
                           void *allocData);
// Destructs, detaches remaining children and releases the memory (caller
// memory goes to release when given, else stays the creator's).
void RzaObjectDestroy(RzaObject *object, RzaReleaseFunc release, void *releaseData);
// Moves the object to the end of another parent's children (null: to no
// parent, where no pass reaches it). Unlike creation it asks nothing of the
// classes, so a playback chain's nodes can move under the player that
// drives them. Null (nothing moved) when the new parent is the object or one
// of its descendants.
RzaObject *RzaObjectSetParent(RzaObject *object, RzaObject *parent);
// The same, to the front of the parent's children, where a new child goes:
// a pass over that parent in progress does not reach it.
RzaObject *RzaObjectSetParentFirst(RzaObject *object, RzaObject *parent);
// The per-frame passes: the object's callback (unless skipSelf), then every
// direct child's. The object, or null when a callback failed or was missing
// for the object itself. A callback may unlink, move or destroy any child of
// the ring, itself included: the pass goes on with the child after it and
// never calls one that has left. A child moved to the end of the ring during
// the pass is called when the pass gets there; one put at its front is not.
RzaObject *RzaObjectUpdate(RzaObject *object, RzBool skipSelf);
RzaObject *RzaObjectCommit(RzaObject *object, RzBool skipSelf);
// Calls back for every live object, newest first, until it answers 0.
typedef RzBool (*RzaObjectCallback)(RzaObject *object, void *userData);
void RzaObjectForEach(RzaObjectCallback callback, void *userData);
RzaObject *RzaRootObject(void);
// The object's reference count (null without one).
RzInt32 *RzaObjectRefCount(RzaObject *object);

// ---------------------------------------------------------------------------
// References

// Creates an object (with a reference count) under the parent reference's
// object and a reference to it through the interface (null: the class's
// primary interface). Null on failure, nothing left allocated.
RzaObjectRef *RzaObjectCreateRef(RzaClass *klass, RzaObjectRef *parent, void *params, RzaInterface *iface,
                                 const RzaRefParams *refParams);
// A reference to an existing object (made with a reference count) that does
// not own it.
RzaObjectRef *RzaRefCreate(RzaObject *object, RzaInterface *iface, const RzaRefParams *refParams);
void RzaRefRelease(RzaObjectRef *reference, RzaReleaseInfo *info);
// Entry index of the binding's settable or readable table: the reference, or
// null when the accessor failed. count is unused (callers pass 1).
RzaObjectRef *RzaRefSetAttribute(RzaObjectRef *reference, RzInt32 index, RzInt32 count, void *value);
RzaObjectRef *RzaRefGetAttribute(RzaObjectRef *reference, RzInt32 index, RzInt32 count, void *value);
// Null references are ignored.
void RzaRefSetValue(RzaObjectRef *reference, RzInt32 index, RzInt32 count, RzUInt32 value);
void RzaRefSetPointer(RzaObjectRef *reference, RzInt32 index, RzInt32 count, void *pointer);
// A value of at most 32 bits read into a slot holding count first; *ok (may be
// null) gets 1 on success. Attributes of pointer type or wider than 32 bits
// are refused (0 in *ok, count returned): read them with RzaRefGetAttribute.
RzUInt32 RzaRefGetValue(RzaObjectRef *reference, RzInt32 index, RzInt32 count, RzBool *ok);

// ---------------------------------------------------------------------------
// Modules 7 (classes), 8 (objects), 9 (interfaces) and 14 (references).
RzBool RzaClassModuleOpen(void);
void RzaClassModuleClose(void);
RzBool RzaObjectModuleOpen(void);
void RzaObjectModuleClose(void);
RzBool RzaInterfaceModuleOpen(void);
void RzaInterfaceModuleClose(void);
RzBool RzaRefModuleOpen(void);
void RzaRefModuleClose(void);

#define RZA_MODULE_DATAHANDLERS 0x805
#define RZA_MODULE_WAVES 0x806
#define RZA_MODULE_WAVEDICTS 0x808
#define RZA_MODULE_CLASSES 0x809
#define RZA_MODULE_INTERFACES 0x80A
#define RZA_MODULE_OBJECTS 0x80B
#define RZA_MEMHINT_TEMP(module) RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, module)

#endif

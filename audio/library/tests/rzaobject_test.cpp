// Classes, interfaces, bindings, objects, references and the library's
// runtime (module table, open and close, the per-frame passes).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "badevice.h"
#include "rzalistener.h"
#include "rzaoomsweep.h"
#include "rzatestfixture.h"

namespace {

using rzatest::LibraryTest;

// Instance data with one field for a 32-bit attribute and one for a pointer attribute, the two
// kinds that the reference calls treat differently.
struct Thing {
    RzUInt32 value;
    void *pointer;
};

const RzaGuid kThingClass = {0x11111111, 1, 1, {1}};
const RzaGuid kPartClass = {0x22222222, 2, 2, {2}};
const RzaGuid kThingInterface = {0x33333333, 3, 3, {3}};
// Index 0 is the value and index 1 the pointer. The class and the interface are built from the
// same descriptions, so their GUIDs match. FillEntry stores the address of the GUID, which is why
// these have static lifetime.
const RzaAttributeDesc kSetDescs[] = {{{0x44440000, 0, 0, {0}}, &rzaTYPE_UINT}, {{0x44440001, 0, 0, {0}}, &rzaTYPE_POINTER}};
// The third readable row has no settable partner; GetThing fails for it on purpose.
const RzaAttributeDesc kGetDescs[] = {{{0x55550000, 0, 0, {0}}, &rzaTYPE_UINT},
                                      {{0x55550001, 0, 0, {0}}, &rzaTYPE_POINTER},
                                      {{0x55550002, 0, 0, {0}}, &rzaTYPE_UINT}};

Thing *ThingOf(RzaObject *object) { return static_cast<Thing *>(object->data); }

// The value argument is read in two ways: index 0 copies the number it points to, while the
// pointer attribute stores the argument itself.
RzBool SetThing(RzaObject *object, RzInt32 index, void *value) {
    if (index == 0) ThingOf(object)->value = *static_cast<RzUInt32 *>(value);
    else ThingOf(object)->pointer = value;
    return 1;
}

// Unlike in SetThing, value is the address of the result for both kinds, so a pointer attribute is
// written through a void **.
RzBool GetThing(RzaObject *object, RzInt32 index, void *value) {
    if (index == 2) {
        *static_cast<RzUInt32 *>(value) = 0xDEAD;  // writes, then reports failure
        return 0;
    }
    if (index == 0) *static_cast<RzUInt32 *>(value) = ThingOf(object)->value;
    else *static_cast<void **>(value) = ThingOf(object)->pointer;
    return 1;
}

// Global because a pass callback receives only the object and has no context of its own.
std::vector<std::string> passLog;

void *LoggedUpdate(RzaObject *object) {
    passLog.push_back("update " + std::to_string(ThingOf(object)->value));
    return object;
}

// Builds a top-level class, thing, with attributes and an interface, and below it a child class,
// part, with neither. The members are public because the test cases are plain functions that take
// the fixture as an argument.
class ObjectTest : public LibraryTest {
public:
    void SetUp() override {
        LibraryTest::SetUp();
        passLog.clear();
        thing = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, 0x3080B);
        ASSERT_NE(thing, nullptr);
        RzaClassSetIdentity(thing, &kThingClass, "thing");
        // Set before any object exists, since it decides how much data an instance gets.
        thing->sizeWord = sizeof(Thing);
        for (int i = 0; i < 2; ++i) FillEntry(&classSet[i], kSetDescs[i], SetThing);
        for (int i = 0; i < 3; ++i) FillEntry(&classGet[i], kGetDescs[i], GetThing);
        ASSERT_NE(RzaClassSetAttributes(thing, classSet, 2, classGet, 3), nullptr);
        // The record and its entry arrays are fixture members, so they stay valid until the
        // library has been shut down in TearDown.
        iface = RzaInterfaceRegisterStatic(&interfaceRecord, &kThingInterface, interfaceSet, kSetDescs, 2,
                                               interfaceGet, kGetDescs, 3);
        ASSERT_NE(iface, nullptr);
        // With an interface attached to the class, a reference can be created without naming one,
        // as case 4 does.
        ASSERT_NE(RzaClassSetInterface(thing, iface), nullptr);
        part = RzaClassCreate(thing, 0, nullptr, nullptr, nullptr, 0x3080B);
        ASSERT_NE(part, nullptr);
        RzaClassSetIdentity(part, &kPartClass, "part");
        part->sizeWord = sizeof(Thing);
    }

    // Keeps the address of desc.guid, not a copy, so desc has to outlive the entry. The identifier
    // is cleared first so that its other fields hold known values.
    static void FillEntry(RzaAttributeEntry *entry, const RzaAttributeDesc &desc, RzaAccessor accessor) {
        RzaIdentifierClear(&entry->id);
        entry->id.guid = &desc.guid;
        entry->type = {desc.type, 1};
        entry->accessor = accessor;
    }

    // Valid only for a class that already has pooled objects: the allocator is read as a free list
    // without a check, while a class with single allocations holds RZA_CLASS_PLAIN there.
    RzInt32 FreeListBlocks(RzaClass *klass) {
        return RzaRingCount(&static_cast<RzaFreeList *>(klass->allocator)->blocks, nullptr, nullptr);
    }

    RzaClass *thing = nullptr;
    RzaClass *part = nullptr;
    RzaInterface *iface = nullptr;
    RzaInterface interfaceRecord;
    RzaInterfaceEntry interfaceSet[2], interfaceGet[3];
    RzaAttributeEntry classSet[2], classGet[3];
};

// All cases run in order on one fixture, so a callback that a case leaves on a class is still
// there for the next: part keeps LoggedUpdate from case 9 on. A failed ASSERT leaves only the case
// it is in.
TEST_F(ObjectTest, EdgeCases) {
    struct Case {
        const char *what;
        // A plain function pointer, so the cases capture nothing and get at the classes through t.
        void (*run)(ObjectTest &t);
    };
    static const Case cases[] = {
        {"1 a class only under an object of its parent class; null parent: top-level classes only",
         [](ObjectTest &t) {
             // The parent class of part is thing, so it needs a thing object above it.
             EXPECT_EQ(RzaObjectCreate(t.part, nullptr, 0, nullptr, nullptr, nullptr), nullptr);
             RzaObject *owner = RzaObjectCreate(t.thing, nullptr, 0, nullptr, nullptr, nullptr);
             ASSERT_NE(owner, nullptr);
             // The rule works the other way too: a top-level class may not be created under an
             // object, even one of its own class.
             EXPECT_EQ(RzaObjectCreate(t.thing, owner, 0, nullptr, nullptr, nullptr), nullptr);
             RzaObject *child = RzaObjectCreate(t.part, owner, 0, nullptr, nullptr, nullptr);
             ASSERT_NE(child, nullptr);
             EXPECT_EQ(child->parent, owner);
             RzaObjectDestroy(child, nullptr, nullptr);
             RzaObjectDestroy(owner, nullptr, nullptr);
         }},
        {"2 the first object of a 104-byte class of alignment 1 raises the alignment to 4",
         [](ObjectTest &) {
             RzaClass *big = RzaClassCreate(nullptr, 0, nullptr, nullptr, nullptr, 0x3080B);
             big->sizeWord = 104;
             EXPECT_EQ(RZA_CLASS_ALIGNMENT(big), 1u);
             RzaObject *object = RzaObjectCreate(big, nullptr, 0, nullptr, nullptr, nullptr);
             ASSERT_NE(object, nullptr);
             EXPECT_EQ(RZA_CLASS_ALIGNMENT(big), 4u);
             EXPECT_EQ(reinterpret_cast<RzUIntPtr>(object->data) % 4, 0u);
             // Writes to the full 104 bytes, so the storage really is used before it is given
             // back.
             std::memset(object->data, 0xA5, 104);
             RzaObjectDestroy(object, nullptr, nullptr);
             RzaClassDestroy(big);
         }},
        {"3 one instance per block: separate allocations; eight with flag 4: the ninth opens a block",
         [](ObjectTest &t) {
             RzaClass *single = RzaClassCreate(nullptr, 0, nullptr, nullptr, nullptr, 0x3080B);
             single->sizeWord = 24;
             single->instancesPerBlock = 1;
             // Taken after the class was made, so the difference counts the objects alone. Two
             // objects add exactly two blocks, which leaves no room for a shared heap.
             const long live = rztest::Allocator().liveBlocks;
             RzaObject *a = RzaObjectCreate(single, nullptr, 0, nullptr, nullptr, nullptr);
             RzaObject *b = RzaObjectCreate(single, nullptr, 0, nullptr, nullptr, nullptr);
             EXPECT_EQ(rztest::Allocator().liveBlocks, live + 2);
             EXPECT_EQ(single->allocator, RZA_CLASS_PLAIN);
             RzaObjectDestroy(a, nullptr, nullptr);
             RzaObjectDestroy(b, nullptr, nullptr);
             EXPECT_EQ(rztest::Allocator().liveBlocks, live);
             RzaClassDestroy(single);

             RzaObject *objects[9];
             for (int i = 0; i < 9; ++i) {
                 objects[i] = RzaObjectCreate(t.part, nullptr, 0, nullptr, nullptr, nullptr);  // not top-level
                 EXPECT_EQ(objects[i], nullptr);
             }
             RzaClass *pooled = RzaClassCreate(nullptr, 0, nullptr, nullptr, nullptr, 0x3080B);
             pooled->sizeWord = 24;
             for (int i = 0; i < 9; ++i) {
                 objects[i] = RzaObjectCreate(pooled, nullptr, RZA_OBJECT_FREELIST, nullptr, nullptr, nullptr);
                 ASSERT_NE(objects[i], nullptr);
                 // Objects 0 to 7 fill the first block; object 8, the ninth, needs a second.
                 EXPECT_EQ(t.FreeListBlocks(pooled), i < 8 ? 1 : 2) << i;
             }
             EXPECT_EQ(RzaClassInstanceCount(pooled), 9u);
             // The free-list flag was passed only to the object calls, yet the class reports it
             // afterwards.
             EXPECT_EQ(RzaClassObjectFlags(pooled), static_cast<RzUInt32>(RZA_OBJECT_FREELIST));
             for (RzaObject *o : objects) RzaObjectDestroy(o, nullptr, nullptr);
             RzaClassDestroy(pooled);
         }},
        {"4 two references through one interface share one binding until both are released",
         [](ObjectTest &t) {
             // One reference names no interface and the other names the class's own; both must end
             // up with the same binding.
             RzaObjectRef *first = RzaObjectCreateRef(t.thing, nullptr, nullptr, nullptr, nullptr);
             RzaObjectRef *second = RzaObjectCreateRef(t.thing, nullptr, nullptr, t.iface, nullptr);
             ASSERT_NE(first, nullptr);
             ASSERT_NE(second, nullptr);
             EXPECT_EQ(first->binding, second->binding);
             RzaReleaseInfo info = {};
             RzaRefRelease(first, &info);
             EXPECT_EQ(info.released, first);
             // The second reference still uses the binding, so the first release reports none
             // freed.
             EXPECT_EQ(info.freedBinding, nullptr);
             RzaReleaseInfo last = {};
             // Saved first because second is gone after its release. Only the address is compared,
             // the binding is not read.
             RzaBinding *shared = second->binding;
             RzaRefRelease(second, &last);
             EXPECT_EQ(last.freedBinding, shared);
         }},
        {"5 a reference made for an existing object never destroys it",
         [](ObjectTest &t) {
             // The flag gives the object a count, which the reference raises to 1 and its release
             // lowers to 0. At 0 the object still exists, so the caller has to destroy it.
             RzaObject *object = RzaObjectCreate(t.thing, nullptr, RZA_OBJECT_REFCOUNT, nullptr, nullptr, nullptr);
             RzaObjectRef *ref = RzaRefCreate(object, nullptr, nullptr);
             ASSERT_NE(ref, nullptr);
             EXPECT_EQ(*RzaObjectRefCount(object), 1);
             RzaRefRelease(ref, nullptr);
             EXPECT_EQ(*RzaObjectRefCount(object), 0);
             EXPECT_EQ(RzaClassInstanceCount(t.thing), 1u);
             RzaObjectDestroy(object, nullptr, nullptr);
             RzaObject *uncounted = RzaObjectCreate(t.thing, nullptr, 0, nullptr, nullptr, nullptr);
             // Without a count there is nothing for a reference to raise, so none is made.
             EXPECT_EQ(RzaRefCreate(uncounted, nullptr, nullptr), nullptr);
             RzaObjectDestroy(uncounted, nullptr, nullptr);
         }},
        {"6 a reference with two extra holds is only lowered by a release",
         [](ObjectTest &t) {
             RzaObjectRef *ref = RzaObjectCreateRef(t.thing, nullptr, nullptr, nullptr, nullptr);
             // Two releases take the holds from 2 to 0, and the third one destroys the object.
             ref->extraHolds = 2;
             RzaRefRelease(ref, nullptr);
             EXPECT_EQ(ref->extraHolds, 1u);
             EXPECT_EQ(RzaClassInstanceCount(t.thing), 1u);
             RzaRefRelease(ref, nullptr);
             RzaRefRelease(ref, nullptr);
             EXPECT_EQ(RzaClassInstanceCount(t.thing), 0u);
         }},
        {"7 values set and read through a reference; a failing accessor returns the count",
         [](ObjectTest &t) {
             RzaObjectRef *ref = RzaObjectCreateRef(t.thing, nullptr, nullptr, nullptr, nullptr);
             RzaRefSetValue(ref, 0, 1, 1234);
             RzBool ok = 0;
             EXPECT_EQ(RzaRefGetValue(ref, 0, 1, &ok), 1234u);
             EXPECT_EQ(ok, 1);
             // The accessor writes 0xDEAD before it fails. The caller must get the 7 it passed in,
             // not the value written.
             EXPECT_EQ(RzaRefGetValue(ref, 2, 7, &ok), 7u);
             EXPECT_EQ(ok, 0);
             RzaRefSetValue(nullptr, 0, 1, 5);  // ignored
             RzaRefSetPointer(nullptr, 1, 1, ref);
             RzaRefRelease(ref, nullptr);
         }},
        {"8 a pointer attribute is never read through the 32-bit value read",
         [](ObjectTest &t) {
             RzaObjectRef *ref = RzaObjectCreateRef(t.thing, nullptr, nullptr, nullptr, nullptr);
             int target = 0;
             RzaRefSetPointer(ref, 1, 1, &target);
             // Starts at 1 so that the failed read is seen to clear it.
             RzBool ok = 1;
             EXPECT_EQ(RzaRefGetValue(ref, 1, 9, &ok), 9u);
             EXPECT_EQ(ok, 0);
             void *read = nullptr;
             // The general read takes the address of a result of any type, so the pointer comes
             // back whole.
             EXPECT_EQ(RzaRefGetAttribute(ref, 1, 1, &read), ref);
             EXPECT_EQ(read, &target);
             RzaRefRelease(ref, nullptr);
         }},
        {"9 an update pass without the object's own callback runs the children and fails",
         [](ObjectTest &t) {
             RzaObject *owner = RzaObjectCreate(t.thing, nullptr, 0, nullptr, nullptr, nullptr);
             // Only part gets a callback. The missing one on thing is what makes the pass with 0
             // below return null.
             t.part->update = LoggedUpdate;
             RzaObject *children[2];
             for (RzUInt32 i = 0; i < 2; ++i) {
                 children[i] = RzaObjectCreate(t.part, owner, 0, nullptr, nullptr, nullptr);
                 ThingOf(children[i])->value = i;
             }
             // Passing 0 includes the object's own callback, which is missing here. Passing 1
             // leaves it out, so the same pass then succeeds.
             EXPECT_EQ(RzaObjectUpdate(owner, 0), nullptr);
             EXPECT_EQ(passLog, (std::vector<std::string>{"update 1", "update 0"}));  // newest first
             EXPECT_EQ(RzaObjectUpdate(owner, 1), owner);
             for (RzaObject *c : children) RzaObjectDestroy(c, nullptr, nullptr);
             RzaObjectDestroy(owner, nullptr, nullptr);
         }},
        {"10 finding an unregistered class gives null and a null parent",
         [](ObjectTest &t) {
             // Starts out non-null, so the null seen after the failed search was written by it.
             RzaClass *parent = t.thing;
             const RzaGuid unknown = {0x99, 9, 9, {9}};
             EXPECT_EQ(RzaClassFind(nullptr, &unknown, &parent), nullptr);
             EXPECT_EQ(parent, nullptr);
             // A search from null also reaches classes below the top level and reports their
             // parent.
             EXPECT_EQ(RzaClassFind(nullptr, &kPartClass, &parent), t.part);
             EXPECT_EQ(parent, t.thing);
             EXPECT_EQ(RzaClassFind(t.thing, &kThingClass, &parent), t.thing);
             EXPECT_EQ(parent, t.thing);
         }},
        {"11 a later object larger than the class's free-list blocks gets memory of its own",
         [](ObjectTest &t) {
             // This first pooled object comes before the larger one, so the free list already
             // exists with blocks sized without link lists.
             RzaObject *small = RzaObjectCreate(t.thing, nullptr, RZA_OBJECT_FREELIST, nullptr, nullptr, nullptr);
             RzaObjectRef *ref = RzaObjectCreateRef(t.thing, nullptr, nullptr, nullptr, nullptr);
             RzaRefParams params = {RZA_OBJECT_FREELIST | RZA_OBJECT_LINK_LISTS, nullptr, nullptr, nullptr, nullptr, nullptr};
             RzaObjectRef *listed = RzaObjectCreateRef(t.thing, nullptr, nullptr, nullptr, &params);
             ASSERT_NE(listed, nullptr);
             // A round trip through the attribute shows that the separate memory is usable.
             RzaRefSetValue(listed, 0, 1, 77);
             EXPECT_EQ(RzaRefGetValue(listed, 0, 1, nullptr), 77u);
             RzaRefRelease(listed, nullptr);
             RzaRefRelease(ref, nullptr);
             RzaObjectDestroy(small, nullptr, nullptr);
         }},
        {"12 an object moves to another parent whatever the classes, to no parent, never below itself",
         [](ObjectTest &t) {
             RzaObject *owner = RzaObjectCreate(t.thing, nullptr, 0, nullptr, nullptr, nullptr);
             RzaObject *other = RzaObjectCreate(t.thing, nullptr, 0, nullptr, nullptr, nullptr);
             RzaObject *child = RzaObjectCreate(t.part, owner, 0, nullptr, nullptr, nullptr);
             t.thing->update = LoggedUpdate;
             ThingOf(other)->value = 5;
             // Creation would refuse this pairing, as case 1 shows, but a move does not look at
             // classes. The chain is now owner, child, other.
             EXPECT_EQ(RzaObjectSetParent(other, child), other);  // a thing under a part
             EXPECT_EQ(other->parent, child);
             // Accepting this would close the chain into a loop. The refusal leaves the parent as
             // it was.
             EXPECT_EQ(RzaObjectSetParent(owner, other), nullptr);  // its own grandchild
             // An object created with a null parent hangs below the root object. Moving it to
             // null, as happens to other below, really leaves it without a parent.
             EXPECT_EQ(owner->parent, RzaRootObject());
             passLog.clear();
             RzaObjectUpdate(child, 1);
             EXPECT_EQ(passLog, (std::vector<std::string>{"update 5"}));
             EXPECT_EQ(RzaObjectSetParent(other, nullptr), other);
             EXPECT_EQ(other->parent, nullptr);
             passLog.clear();
             RzaObjectUpdate(child, 1);
             RzaObjectUpdate(RzaRootObject(), 1);
             // Neither the old parent nor the root may still reach the detached object.
             EXPECT_EQ(std::count(passLog.begin(), passLog.end(), "update 5"), 0);
             // The class belongs to the fixture, so its callback is taken off again.
             t.thing->update = nullptr;
             RzaObjectDestroy(child, nullptr, nullptr);
             RzaObjectDestroy(other, nullptr, nullptr);
             RzaObjectDestroy(owner, nullptr, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.run(*this);
    }
}

// Children a, b, c, d (values 1 to 4) of one owner, whose commit callbacks
// change the owner's ring while a pass walks it; g (5) is a child of a.
struct RingScene {
    // owner holds the ring under test, and elsewhere is a second parent for a child to move to.
    RzaObject *owner, *elsewhere, *a, *b, *c, *d, *g;
    void (*act)(RingScene &s, RzaObject *self);  // on every call
    std::vector<RzUInt32> calls;
    // acted lets First fire once per scene; rescued keeps the repair in RingCommit from moving an
    // object again on each later call.
    bool acted, rescued;
};
// The commit callback gets only the object, so the running scene is found through this pointer. It
// must be set before a pass starts.
RingScene *ringScene = nullptr;

// Logs the value before running the action, because the action may destroy this very object. After
// that the pointer is returned but not read.
void *RingCommit(RzaObject *object) {
    RingScene &s = *ringScene;
    s.calls.push_back(ThingOf(object)->value);
    // A pass that lost its way calls a node in no ring for ever: that node
    // goes back to the end of the owner's ring, so the pass ends and the
    // calls it made show the fault.
    if (s.calls.size() > 32 && !s.rescued) {
        // The longest expected pass makes four calls, so more than 32 can only be a pass that does
        // not end.
        s.rescued = true;
        RzaObjectSetParent(object, s.owner);
    }
    if (s.act != nullptr) s.act(s, object);
    return object;
}

// Acts once, on the first call of `who`.
bool First(RingScene &s, RzaObject *self, RzaObject *who) {
    // acted stays set until the next scene, so a pass that called the same child twice would not
    // run the action twice.
    if (self != who || s.acted) return false;
    s.acted = true;
    return true;
}

// Each case commits the owner twice: once while a callback changes the ring, then with no action,
// which shows the ring the first pass left behind. Both pass 1 to RzaObjectCommit, so the owner's
// own callback stays out of the recorded calls.
TEST_F(ObjectTest, APassCallsEachChildLeftInTheRingOnceWhateverEarlierCallbacksDo) {
    struct Case {
        const char *what;
        void (*act)(RingScene &s, RzaObject *self);
        std::vector<RzUInt32> first, second;  // the calls of the pass that acts, then of the next
    };
    const Case cases[] = {
        {"1 a child unlinks the next one",
         [](RingScene &s, RzaObject *self) {
             // Child 2 is out of the ring before its turn, so it is missing from both passes.
             if (First(s, self, s.a)) RzaObjectSetParent(s.b, nullptr);
         },
         {1, 3, 4}, {1, 3, 4}},
        {"2 a child destroys the next one",
         [](RingScene &s, RzaObject *self) {
             if (!First(s, self, s.a)) return;
             RzaObjectDestroy(s.b, nullptr, nullptr);
             // Nulled so that the cleanup after the passes does not destroy the same object twice.
             s.b = nullptr;
         },
         {1, 3, 4}, {1, 3, 4}},
        {"3 a child destroys itself",
         [](RingScene &s, RzaObject *self) {
             if (!First(s, self, s.a)) return;
             // The 1 is still in the first list because the call is logged before the action. The
             // pass has to go on to 2 although the child it stood on is gone.
             RzaObjectDestroy(s.a, nullptr, nullptr);
             s.a = nullptr;
         },
         {1, 2, 3, 4}, {2, 3, 4}},
        {"4 a child moves under another parent",
         [](RingScene &s, RzaObject *self) {
             // The pass must go on in the owner's ring and not follow the child into the ring of
             // elsewhere.
             if (First(s, self, s.a)) RzaObjectSetParent(s.a, s.elsewhere);
         },
         {1, 2, 3, 4}, {2, 3, 4}},
        {"5 a child moves the next one to the end of the ring",
         [](RingScene &s, RzaObject *self) {
             // Setting the same parent again moves the child to the end. The pass has not got
             // there yet, so 2 is called last: 1, 3, 4, 2.
             if (First(s, self, s.a)) RzaObjectSetParent(s.b, s.owner);
         },
         {1, 3, 4, 2}, {1, 3, 4, 2}},
        {"6 a child moves the next one to the front of the ring",
         [](RingScene &s, RzaObject *self) {
             // The front is behind the pass's current place, so 2 is left out this time and leads
             // the next pass.
             if (First(s, self, s.a)) RzaObjectSetParentFirst(s.b, s.owner);
         },
         {1, 3, 4}, {2, 1, 3, 4}},
        {"7 a child's pass over its own children unlinks the next child of the outer pass",
         [](RingScene &s, RzaObject *self) {
             // The inner pass calls g, logged as 5, and g unlinks the child the outer pass would
             // call next. The outer pass must go on with 3. In the second pass 5 is absent because
             // g is not a direct child of the owner.
             if (First(s, self, s.a)) RzaObjectCommit(s.a, 1);
             if (self == s.g) RzaObjectSetParent(s.b, nullptr);
         },
         {1, 5, 3, 4}, {1, 3, 4}},
    };
    // Both classes need the callback: a to d are parts, while g is a thing.
    thing->commit = RingCommit;
    part->commit = RingCommit;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RingScene s = {};
        ringScene = &s;
        s.owner = RzaObjectCreate(thing, nullptr, 0, nullptr, nullptr, nullptr);
        s.elsewhere = RzaObjectCreate(thing, nullptr, 0, nullptr, nullptr, nullptr);
        // Index 0 creates d with value 4 and index 3 creates a with value 1, so the ring reads 1,
        // 2, 3, 4 from the front.
        RzaObject **kids[] = {&s.d, &s.c, &s.b, &s.a};  // newest first: a is called first
        for (RzUInt32 i = 0; i < 4; ++i) {
            *kids[i] = RzaObjectCreate(part, s.owner, 0, nullptr, nullptr, nullptr);
            ThingOf(*kids[i])->value = 4 - i;
        }
        // A thing cannot be created under a part, so g is made without a parent and then moved
        // below a.
        s.g = RzaObjectCreate(thing, nullptr, 0, nullptr, nullptr, nullptr);
        ThingOf(s.g)->value = 5;
        RzaObjectSetParent(s.g, s.a);
        s.act = c.act;
        EXPECT_EQ(RzaObjectCommit(s.owner, 1), s.owner);
        EXPECT_EQ(s.calls, c.first);
        s.act = nullptr;
        // Emptied so that the second comparison sees only the second pass.
        s.calls.clear();
        RzaObjectCommit(s.owner, 1);
        EXPECT_EQ(s.calls, c.second);
        for (RzaObject *o : {s.g, s.a, s.b, s.c, s.d, s.owner, s.elsewhere}) RzaObjectDestroy(o, nullptr, nullptr);
        ringScene = nullptr;
    }
    // RingCommit reads through ringScene, which is null by now, so it must not stay behind for a
    // later commit pass.
    thing->commit = nullptr;
    part->commit = nullptr;
}

TEST_F(ObjectTest, ClassesSupportingAnInterfaceAreCollected) {
    RzaPtrListNode list;
    RzaPtrListInit(&list);
    // A null class means the search covers the whole class tree.
    EXPECT_TRUE(RzaClassesSupporting(nullptr, iface, &list));
    EXPECT_EQ(RzaPtrListIndexOf(&list, thing), 0);
    EXPECT_EQ(RzaPtrListIndexOf(&list, part), -1);  // no attribute table
    EXPECT_NE(RzaPtrListIndexOf(&list, RzaListenerClass()), 0);
    // Gives the entries back before the list head goes out of scope.
    RzaPtrListClear(&list);
    EXPECT_EQ(RzaInterfaceFind(&kThingInterface), iface);
    // A null GUID is answered with null.
    EXPECT_EQ(RzaInterfaceFind(nullptr), nullptr);
}

TEST_F(ObjectTest, CreatingAReferenceUnderMemoryFailuresLeavesNothing) {
    // The class's instance heap and the reference records are made on first
    // use and stay: make them before counting.
    RzaRefRelease(RzaObjectCreateRef(thing, nullptr, nullptr, nullptr, nullptr), nullptr);
    RzaObjectRef *ref = nullptr;
    // ref is shared by both functions, so the cleanup releases exactly the reference the attempt
    // made.
    int failures = rzatest::SweepAllocationFailures(
        [&] {
            ref = RzaObjectCreateRef(thing, nullptr, nullptr, nullptr, nullptr);
            return ref != nullptr;
        },
        [&] { RzaRefRelease(ref, nullptr); });
    // Some failures must have occurred, or creation allocated nothing after the warm-up and the
    // sweep tested nothing.
    EXPECT_GT(failures, 0);
}

// ---------------------------------------------------------------------------
// Runtime

std::vector<int> moduleLog;
// The number of the module whose open fails; -1 matches none, so all succeed.
int failingModule = -1;

// Logs its number before it reports the result, so a failing open shows in the log too.
template <int N>
RzBool LoggedOpen() {
    moduleLog.push_back(N);
    return N != failingModule;
}
// Closing module 8 logs -108. The offset is needed for module 0, whose plain negative could not be
// told from its open.
template <int N>
void LoggedClose() {
    moduleLog.push_back(-N - 100);
}

// Builds on the engine alone, because these tests open and close the library themselves.
class RuntimeTest : public rztest::EngineTest {};

TEST_F(RuntimeTest, AFailingModuleClosesTheOnesBeforeItLastFirst) {
    const RzaModule table[] = {
        {LoggedOpen<0>, LoggedClose<0>}, {LoggedOpen<1>, LoggedClose<1>}, {LoggedOpen<2>, LoggedClose<2>},
        {LoggedOpen<3>, LoggedClose<3>}, {LoggedOpen<4>, LoggedClose<4>}, {LoggedOpen<5>, LoggedClose<5>},
        {LoggedOpen<6>, LoggedClose<6>}, {LoggedOpen<7>, LoggedClose<7>}, {LoggedOpen<8>, LoggedClose<8>},
        {LoggedOpen<9>, LoggedClose<9>}, {LoggedOpen<10>, LoggedClose<10>},
    };
    moduleLog.clear();
    // Modules 0 to 9 are tried and 10 is not reached. Module 9 never opened, so it is not closed,
    // and the closes run from 8 (-108) down to 0 (-100).
    failingModule = 9;
    EXPECT_FALSE(RzaModulesOpen(table, 11, nullptr, nullptr));
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -108, -107, -106, -105, -104, -103, -102, -101, -100};
    EXPECT_EQ(moduleLog, expected);
    // Put back because the setting is global.
    failingModule = -1;
}

TEST_F(RuntimeTest, OpenAndCloseUnderMemoryFailures) {
    int failures = rzatest::SweepAllocationFailures([] { return RzaOpen(nullptr, 1) != 0; }, [] { RzaClose(); });
    EXPECT_GT(failures, 0);
    // Whether an open failed or was closed again, the library must end up closed.
    EXPECT_FALSE(RzaIsOpen());
}

TEST_F(RuntimeTest, CloseRightAfterAnUpdateRunsTheCommit) {
    ASSERT_TRUE(RzaOpen(nullptr, 1));
    EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_STARTED);
    // A complete frame, so the count goes to 1.
    RzaProcess();
    EXPECT_EQ(RzaFrameCount(), 1u);
    // Leaves the frame half done: the close has to run the commit that finishes it, which takes
    // the count to 2. The count can still be read afterwards.
    RzaUpdate();
    RzaClose();
    EXPECT_EQ(RzaFrameCount(), 2u);
    EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_STARTED);  // the host's engine is left alone
}

TEST_F(RuntimeTest, StringUnitIsAtLeastSixteen) {
    // Too small a unit is raised to 16 instead of being refused or kept.
    RzaSetStringUnit(8);
    EXPECT_EQ(RzaStringUnit(), 16u);
    RzaSetStringUnit(32);
    EXPECT_EQ(RzaStringUnit(), 32u);
    // Restores 16, as the setting is shared by the whole library.
    RzaSetStringUnit(16);
}

TEST_F(RuntimeTest, CoreRegistrationRegistersTheInterfacesClassAndHandler) {
    ASSERT_TRUE(RzaOpen(nullptr, 1));
    ASSERT_TRUE(RzaRegisterCoreInterfaces());
    RzaInterface *device = RzaInterfaceFind(&rzaIID_DEVICE);
    RzaInterface *voice = RzaInterfaceFind(&rzaIID_VOICE);
    RzaInterface *voice3D = RzaInterfaceFind(&rzaIID_VOICE3D);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice3D, nullptr);
    EXPECT_EQ(device->settableCount, 6);
    EXPECT_EQ(device->readableCount, 5);
    EXPECT_EQ(voice->settableCount, 8);
    EXPECT_EQ(voice->readableCount, 9);
    // The voice rows appear again in the 3D voice tables, four places later: settable 0 matches 4
    // here, and readable 8 matches 12 below. Code that uses row indices must know which of the two
    // interfaces it is bound to.
    EXPECT_EQ(RzaGuidCompare(voice->settable[0].id.guid, voice3D->settable[4].id.guid), 0);
    EXPECT_EQ(RzaGuidCompare(voice->readable[8].id.guid, voice3D->readable[12].id.guid), 0);
    EXPECT_NE(RzaClassFind(nullptr, &rzaCLASS_LISTENER, nullptr), nullptr);
    // Only the device interface is withdrawn by hand; the voice interfaces and the listener class
    // are left to RzaClose.
    RzaUnregisterDeviceInterface();
    EXPECT_EQ(RzaInterfaceFind(&rzaIID_DEVICE), nullptr);
    RzaClose();
    // Opening again registers anew.
    ASSERT_TRUE(RzaOpen(nullptr, 1));
    // Would fail if the first round had left something registered that blocks a new registration.
    ASSERT_TRUE(RzaRegisterCoreInterfaces());
    RzaUnregisterDeviceInterface();
    RzaClose();
}

}  // namespace

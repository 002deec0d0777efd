// Frames: world matrices through the dirty list, queuing, cloning, deletion,
// and frame-list chunks (well-formed and malformed).
#include <gtest/gtest.h>

#include <vector>

#include "babinfrm.h"
#include "baframe.h"
#include "basync.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rztestsupport.h"

namespace {

// ---------------------------------------------------------------------------
// A frame plug-in that counts its objects (constructed − destroyed = frames
// alive), can fail its Nth constructor call, and streams one 32-bit value.
const RzInt32 kPluginId = 0x7F01;
// Registered with neither RzFrameAddExtension nor RzFrameAddStreamHandlers, so a sub-chunk with
// this id has no reader and the list has to load around it.
const RzInt32 kUnknownPluginId = 0x7F02;
// Set in Attach to what RzFrameAddExtension returns. PluginValue depends on it, so it can be used
// only once the extension is registered.
RzInt32 pluginOffset = -1;
// Counts failed calls too, unlike constructed, so it can serve as the index that
// failConstructorCall is compared with.
int constructorCalls = 0;
int constructed = 0;
int destroyed = 0;
int copied = 0;
// Zero-based index of the constructor call that is to fail. At -1 it matches none, because
// constructorCalls starts at 0.
int failConstructorCall = -1;

void *PluginConstruct(void *object, RzInt32 offset, RzInt32) {
    // The failing call returns before constructed goes up. A frame code that still ran the
    // destructor for such an object would make destroyed too high.
    if (constructorCalls++ == failConstructorCall) return nullptr;
    ++constructed;
    *RZ_EXT_DATA(object, offset, RzInt32) = -1;
    return object;
}
// Touches nothing but the counter, since the plug-in's data is a plain integer that owns nothing.
void *PluginDestruct(void *object, RzInt32, RzInt32) {
    ++destroyed;
    return object;
}
// A copy takes over the source's value, replacing the -1 that the constructor left in the new
// frame.
void *PluginCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    ++copied;
    *RZ_EXT_DATA(dst, offset, RzInt32) = *RZ_EXT_DATA(const_cast<void *>(src), offset, RzInt32);
    return dst;
}
RzByteStream *PluginRead(RzByteStream *stream, RzInt32, void *object, RzInt32 offset, RzInt32) {
    return RzByteStreamReadInt32(stream, RZ_EXT_DATA(object, offset, RzInt32));
}
RzInt32 &PluginValue(RzFrame *frame) { return *RZ_EXT_DATA(frame, pluginOffset, RzInt32); }

// An object hanging on a frame that counts its sync calls and can mark its
// frame dirty from inside the first one.
struct CountingObject {
    // Has to stay the first member: CountSync receives a pointer to the header and casts it
    // straight to CountingObject.
    RzFramedObjectHeader header;
    int syncs = 0;
    bool markOnFirstSync = false;
};
RzFramedObjectHeader *CountSync(RzFramedObjectHeader *object) {
    CountingObject *o = reinterpret_cast<CountingObject *>(object);
    // The old value of syncs is compared, so only the call that takes it from 0 to 1 marks the
    // frame. Marking on each call would queue the frame again in every pass and the list would
    // never run empty.
    if (o->syncs++ == 0 && o->markOnFirstSync) RzFrameMarkDirty(RzFramedObjectFrame(object));
    return object;
}
void InitObject(CountingObject *o) { RzFramedObjectInit(&o->header, RZ_OBJECT_ATOMIC, CountSync); }

// ---------------------------------------------------------------------------
// Reference matrix arithmetic in double precision: rows right, up, at, pos.
struct Ref {
    // Row 3 is the position. The matrix acts on row vectors, so a child's matrix stands on the
    // left of its parent's.
    double m[4][3];
};
// Copies the twelve numbers and leaves the matrix flags out, so the reference product can't take a
// shortcut based on them.
Ref RefOf(const RzAffineMatrix &a) {
    const RzV3d *rows[4] = {&a.right, &a.up, &a.at, &a.pos};
    Ref r;
    for (int i = 0; i < 4; ++i) {
        r.m[i][0] = rows[i]->x;
        r.m[i][1] = rows[i]->y;
        r.m[i][2] = rows[i]->z;
    }
    return r;
}
// a × b: a's rows through b's 3×3 part, plus b's position for a's position.
Ref Mul(const Ref &a, const Ref &b) {
    Ref r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            // Directions are not moved by a translation, so rows 0 to 2 skip this. A position (0,
            // 0, 4) under an unrotated parent at (1, 2, 3) becomes (1, 2, 7).
            if (i == 3) r.m[i][j] += b.m[3][j];
        }
    return r;
}
// The tolerance is absolute and leaves room for single-precision rounding in the engine, while the
// expected product is computed in double.
void ExpectMatrixNear(const RzAffineMatrix &actual, const Ref &expected, const char *what) {
    Ref a = RefOf(actual);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], expected.m[i][j], 1e-4) << what << " row " << i;
}

int DirtyListLength() {
    int n = 0;
    RzListNode *head = &RzEngineInstance->dirtyFrameList;
    // The list is circular and its head is a bare link inside the engine instance, not a frame. An
    // empty list has a head that points to itself, which gives 0.
    for (RzListNode *node = head->next; node != head; node = node->next) ++n;
    return n;
}
// Compares link addresses, so no node has to be turned back into its frame. Roots are what gets
// queued: for a dirty child, ask about its root.
bool IsQueued(RzFrame *root) {
    RzListNode *head = &RzEngineInstance->dirtyFrameList;
    for (RzListNode *node = head->next; node != head; node = node->next)
        if (node == &root->inDirtyList) return true;
    return false;
}

// Attach registers the plug-in for the engine that EngineTest runs, and TearDown balances the
// constructor and destructor counts. A test therefore has to delete every frame it makes,
// including those it detached from a tree.
class FrameTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        // The counters are globals that outlive a test, so they are cleared before the base class
        // sets the engine up. Otherwise one failing test would upset the balance in the next.
        constructorCalls = constructed = destroyed = copied = 0;
        failConstructorCall = -1;
        EngineTest::SetUp();
    }
    void Attach() override {
        // One frame per pool block, so that frames come from the allocator and
        // out-of-memory sweeps reach every frame creation.
        RzFrameSetPoolParameters(1, 0);
        // Four bytes per frame, the size of the RzInt32 that the callbacks and PluginRead access
        // at this offset.
        pluginOffset = RzFrameAddExtension(4, kPluginId, PluginConstruct, PluginDestruct, PluginCopy);
        RzFrameAddStreamHandlers(kPluginId, PluginRead, nullptr, nullptr);
    }
    void TearDown() override {
        // Checked before the base class tears the engine down, so a frame that a test forgot shows
        // up here.
        EXPECT_EQ(constructed, destroyed) << "frames left alive";
        EngineTest::TearDown();
        // Replaces the one-frame blocks set in Attach, so that they don't carry over into other
        // tests.
        RzFrameSetPoolParameters(50, 1);
    }

    // A chain root → mid → leaf with a rotation, a scale and translations.
    void MakeChain() {
        root = RzFrameNew();
        mid = RzFrameNew();
        leaf = RzFrameNew();
        // ASSERT_TRUE needs a function returning void, so the three frames are handed over in
        // members instead of a return value.
        ASSERT_TRUE(root && mid && leaf);
        RzFrameAddChild(root, mid);
        RzFrameAddChild(mid, leaf);
        const RzV3d z = {0, 0, 1}, x = {1, 0, 0}, y = {0, 1, 0};
        const RzV3d t1 = {1, 2, 3}, t2 = {0, 5, 0}, t3 = {0, 0, 7};
        RzFrameRotateAboutAxis(root, &z, 30, RZ_COMBINE_REPLACE);
        // Translating after the rotation keeps the position at (1, 2, 3). In the other order the
        // rotation would swing it about the z axis.
        RzFrameTranslateBy(root, &t1, RZ_COMBINE_AFTER);
        RzAffineMatrix scale;
        RzAffineMatrixSetIdentity(&scale);
        // The uneven scale, seen through leaf's 60 degree turn about y, makes leaf's world rows
        // oblique: right and at have a dot product of size (4 - 0.25) · sin 60 · cos 60, about
        // 1.62. Code that treated the matrices as orthonormal would miss the reference.
        const RzV3d s = {2, 1, 0.5f};
        RzAffineMatrixScaleBy(&scale, &s, RZ_COMBINE_REPLACE);
        RzFrameApplyMatrix(mid, &scale, RZ_COMBINE_REPLACE);
        RzFrameRotateAboutAxis(mid, &x, 45, RZ_COMBINE_AFTER);
        RzFrameTranslateBy(mid, &t2, RZ_COMBINE_AFTER);
        RzFrameTranslateBy(leaf, &t3, RZ_COMBINE_REPLACE);
        RzFrameRotateAboutAxis(leaf, &y, 60, RZ_COMBINE_BEFORE);
    }
    RzFrame *root = nullptr;
    RzFrame *mid = nullptr;
    RzFrame *leaf = nullptr;
};

TEST_F(FrameTest, ThreeLevelWorldMatricesEqualTheReferenceProduct) {
    MakeChain();
    CountingObject object;
    InitObject(&object);
    RzFramedObjectAttach(&object.header, leaf);
    // The expected matrices come from the modelling matrices alone, before any world matrix is
    // asked for. A root has no parent, so its world matrix is its modelling matrix.
    Ref rootWorld = RefOf(root->modelling);
    Ref midWorld = Mul(RefOf(mid->modelling), rootWorld);
    Ref leafWorld = Mul(RefOf(leaf->modelling), midWorld);

    // On demand: matrices are current, the objects are still to be told.
    ExpectMatrixNear(*RzFrameWorldMatrix(leaf), leafWorld, "leaf on demand");
    // Compared for equality, so no other hierarchy flag may be left. Asking for one world matrix
    // doesn't count as a sync: the root stays queued and the object's callback has not run.
    EXPECT_EQ(RzFrameHierarchyNeedsSync(leaf), RZ_FRAME_HIERARCHY_SYNC_OBJECTS);
    EXPECT_TRUE(IsQueued(root));
    EXPECT_EQ(object.syncs, 0);

    RzFrameSyncDirty();
    EXPECT_EQ(object.syncs, 1);
    EXPECT_EQ(RzFrameHierarchyNeedsSync(root), 0);
    EXPECT_EQ(DirtyListLength(), 0);
    ExpectMatrixNear(root->world, rootWorld, "root");
    ExpectMatrixNear(mid->world, midWorld, "mid");
    ExpectMatrixNear(leaf->world, leafWorld, "leaf");
    // The frame's own dirty flags are separate from the hierarchy flags checked on the root above,
    // and have to be cleared too.
    EXPECT_EQ(leaf->object.privateFlags & RZ_FRAME_DIRTY_ALL, 0);

    // The object is a local variable, so it is taken off the frame before the tree goes.
    RzFramedObjectAttach(&object.header, nullptr);
    RzFrameDeleteTree(root);
}

TEST_F(FrameTest, MovingTheMiddleFrameRebuildsOnlyItsSubtree) {
    MakeChain();
    RzFrame *sibling = RzFrameNew();
    RzFrameAddChild(root, sibling);
    // Brings the whole tree up to date first, so that the later translation is the only reason for
    // any rebuild.
    RzFrameSyncDirty();

    // Poison the matrices that must not be rebuilt.
    RzV3dSet(&root->world.pos, 999, 999, 999);
    RzV3dSet(&sibling->world.pos, -999, -999, -999);
    const RzV3d move = {1, 0, 0};
    RzFrameTranslateBy(mid, &move, RZ_COMBINE_AFTER);
    RzFrameSyncDirty();

    // Exact comparison is right here: the value was stored as it stands, and any rebuild would
    // have replaced it.
    EXPECT_EQ(root->world.pos.x, 999);
    EXPECT_EQ(sibling->world.pos.x, -999);
    // Uses root's poisoned world matrix on purpose. The expected position is therefore shifted by
    // 999, which shows that mid was built from its parent's stored matrix and not from a fresh
    // one.
    Ref midWorld = Mul(RefOf(mid->modelling), RefOf(root->world));
    ExpectMatrixNear(mid->world, midWorld, "mid");
    ExpectMatrixNear(leaf->world, Mul(RefOf(leaf->modelling), midWorld), "leaf");
    RzFrameDeleteTree(root);
}

TEST_F(FrameTest, EachRootIsQueuedOnce) {
    RzFrame *a = RzFrameNew(), *b = RzFrameNew(), *c = RzFrameNew(), *d = RzFrameNew();
    // Creating a frame queues nothing. Linking, marking, attaching an object and detaching do.
    EXPECT_EQ(DirtyListLength(), 0);
    RzFrameAddChild(a, b);
    // Marking a child has to find its way to the root a, which AddChild has queued already.
    // Neither this call nor the next may add a second entry.
    RzFrameMarkDirty(b);
    RzFrameMarkDirty(a);
    EXPECT_EQ(DirtyListLength(), 1);

    // A queued root that becomes a child leaves the list; its new root is queued.
    RzFrameAddChild(c, d);
    // The two separate trees, under a and under c, have one entry each.
    EXPECT_EQ(DirtyListLength(), 2);
    RzFrameAddChild(b, c);
    EXPECT_EQ(DirtyListLength(), 1);
    EXPECT_TRUE(IsQueued(a));
    // d was moved along with c and sits three levels below a, so the new root has to be passed
    // down through the whole moved subtree.
    EXPECT_EQ(RzFrameRootOf(d), a);

    // A frame detached from its tree becomes a queued root of its own.
    RzFrameSyncDirty();
    // The list was emptied just before, so the single entry found below comes from the detachment:
    // c is queued, and a, which lost a child, is not.
    RzFrameDetach(c);
    EXPECT_EQ(DirtyListLength(), 1);
    EXPECT_TRUE(IsQueued(c));
    EXPECT_EQ(RzFrameRootOf(d), c);
    RzFrameSyncDirty();
    RzFrameDeleteTree(a);
    // c is a tree of its own since the detachment, so deleting a did not reach it.
    RzFrameDeleteTree(c);
}

TEST_F(FrameTest, HierarchyMarkedDirtyDuringTheSyncPassIsQueuedAgain) {
    RzFrame *frame = RzFrameNew();
    CountingObject object;
    InitObject(&object);
    object.markOnFirstSync = true;
    // Nothing marks the frame by hand. A new frame is not queued, so it is the attachment that
    // makes the first pass visit it.
    RzFramedObjectAttach(&object.header, frame);

    RzFrameSyncDirty();
    // A count of 1 shows that the pass did not pick the frame up again in the same run. The mark
    // made in the callback must also survive the end of the pass, or the second sync would have
    // nothing to do.
    EXPECT_EQ(object.syncs, 1);
    EXPECT_TRUE(IsQueued(frame));
    EXPECT_NE(RzFrameHierarchyNeedsSync(frame), 0);
    RzFrameSyncDirty();
    EXPECT_EQ(object.syncs, 2);
    EXPECT_EQ(DirtyListLength(), 0);

    RzFramedObjectUnlink(&object.header);
    RzFrameDelete(frame);
}

TEST_F(FrameTest, EachChildVisitsEveryChildWhenTheCallbackDetachesIt) {
    RzFrame *parent = RzFrameNew();
    RzFrame *children[3];
    for (RzFrame *&child : children) {
        child = RzFrameNew();
        RzFrameAddChild(parent, child);
    }
    std::vector<RzFrame *> seen;
    // Detaching changes the child's sibling link, so the loop must have fetched the next sibling
    // before it calls back. Otherwise it would stop after the first child.
    RzFrameEachChild(
        parent,
        [](RzFrame *child, void *data) {
            static_cast<std::vector<RzFrame *> *>(data)->push_back(child);
            return RzFrameDetach(child);
        },
        &seen);
    // Adding puts a child at the front of the list, so the last one added is visited first.
    EXPECT_EQ(seen, (std::vector<RzFrame *>{children[2], children[1], children[0]}));
    EXPECT_EQ(parent->child, nullptr);
    RzFrameDelete(parent);
    // The detached children no longer belong to the parent, so deleting it left them alive.
    for (RzFrame *child : children) RzFrameDelete(child);
}

TEST_F(FrameTest, DeletingAFrameQueuesItsOrphansAndUnlinksItsObjects) {
    MakeChain();
    RzFrame *second = RzFrameNew();
    // A second child makes the deletion walk a sibling list while it is taking that list apart.
    RzFrameAddChild(mid, second);
    CountingObject object;
    InitObject(&object);
    RzFramedObjectAttach(&object.header, mid);
    // Empties the dirty list, so that the orphans found queued below were queued by the deletion.
    RzFrameSyncDirty();

    RzFrameDelete(mid);
    EXPECT_EQ(root->child, nullptr);
    EXPECT_EQ(RzFramedObjectFrame(&object.header), nullptr);
    // The object outlives its frame, so its list link has to be empty again and not point into
    // freed memory.
    EXPECT_TRUE(RzListEmpty(&object.header.inFrame));
    for (RzFrame *orphan : {leaf, second}) {
        EXPECT_EQ(RzFrameParent(orphan), nullptr);
        EXPECT_EQ(RzFrameRootOf(orphan), orphan);
        EXPECT_TRUE(IsQueued(orphan));
    }
    RzFrameSyncDirty();
    // Without a parent, leaf's world matrix is just its modelling matrix. A missed rebuild would
    // leave root's and mid's share in it.
    ExpectMatrixNear(leaf->world, RefOf(leaf->modelling), "orphan");
    EXPECT_EQ(object.syncs, 1);  // only the sync before the deletion
    RzFrameDelete(leaf);
    RzFrameDelete(second);
    RzFrameDeleteTree(root);
}

// root with children A then B (list order); A has a child.
struct CloneSource {
    RzFrame *root, *a, *b, *aChild;
};
CloneSource MakeCloneSource() {
    CloneSource s;
    s.root = RzFrameNew();
    s.a = RzFrameNew();
    s.b = RzFrameNew();
    s.aChild = RzFrameNew();
    // b goes in before a because a new child is put at the front. That gives the list order A, B.
    RzFrameAddChild(s.root, s.b);
    RzFrameAddChild(s.root, s.a);
    RzFrameAddChild(s.a, s.aChild);
    const RzV3d axis = {1, 1, 0};
    const RzV3d ta = {1, 0, 0}, tb = {0, 2, 0}, tc = {0, 0, 3}, tr = {4, 5, 6};
    RzFrameTranslateBy(s.a, &ta, RZ_COMBINE_REPLACE);
    RzFrameTranslateBy(s.b, &tb, RZ_COMBINE_REPLACE);
    RzFrameTranslateBy(s.aChild, &tc, RZ_COMBINE_REPLACE);
    RzFrameRotateAboutAxis(s.aChild, &axis, 20, RZ_COMBINE_AFTER);
    RzFrameRotateAboutAxis(s.root, &axis, 70, RZ_COMBINE_REPLACE);
    RzFrameTranslateBy(s.root, &tr, RZ_COMBINE_AFTER);
    int value = 10;
    // Gives root 10, a 11, b 12 and aChild 13. Distinct values reveal a copy that took its data
    // from the wrong frame.
    for (RzFrame *f : {s.root, s.a, s.b, s.aChild}) PluginValue(f) = value++;
    // Leaves current world matrices and an empty dirty list behind. The clone tests compare with
    // the first and count on the second.
    RzFrameSyncDirty();
    return s;
}

TEST_F(FrameTest, ClonesKeepWorldMatrices) {
    CloneSource s = MakeCloneSource();
    RzFrame *copy = RzFrameCloneHierarchy(s.root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copied, 4);

    // Until the roots are restored, each source frame maps to its copy.
    RzFrame *sources[] = {s.root, s.a, s.b, s.aChild};
    RzFrame *copies[4];
    // Read the root field before RzFrameRestoreRoots, which overwrites this mapping with the real
    // root.
    for (int i = 0; i < 4; ++i) copies[i] = sources[i]->root;
    RzFrameRestoreRoots(s.root);
    for (RzFrame *f : sources) EXPECT_EQ(RzFrameRootOf(f), s.root);

    EXPECT_EQ(copies[0], copy);
    EXPECT_EQ(copy->child, copies[2]);  // children come in reverse order: B, then A
    EXPECT_EQ(copies[2]->next, copies[1]);
    EXPECT_EQ(copies[1]->child, copies[3]);
    EXPECT_TRUE(IsQueued(copy));
    RzFrameSyncDirty();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RzFrameRootOf(copies[i]), copy);
        EXPECT_EQ(PluginValue(copies[i]), PluginValue(sources[i]));
        // The copy's matrix was computed in the sync above, so this checks the copied modelling
        // matrices and the links between the copies together.
        ExpectMatrixNear(copies[i]->world, RefOf(sources[i]->world), "copy");
    }
    RzFrameDeleteTree(copy);
    RzFrameDeleteTree(s.root);
}

TEST_F(FrameTest, FailedCloneRestoresRootsAndDestroysOnlyWhatWasConstructed) {
    CloneSource s = MakeCloneSource();
    RzFrame *sources[] = {s.root, s.a, s.b, s.aChild};
    // Taken with the source tree in place. With one frame per pool block, a copy left behind
    // raises this count.
    const long blocks = rztest::Allocator().liveBlocks;

    auto expectUndone = [&](const char *what) {
        // The 4 are the source frames, which stay alive throughout. Everything else that was
        // constructed must be gone again.
        EXPECT_EQ(constructed, destroyed + 4) << what;
        EXPECT_EQ(rztest::Allocator().liveBlocks, blocks) << what;
        for (RzFrame *f : sources) EXPECT_EQ(RzFrameRootOf(f), s.root) << what;
        EXPECT_EQ(DirtyListLength(), 0) << what;
    };

    // A plug-in constructor failing on each of the four copies.
    for (int k = 0; k < 4; ++k) {
        // Relative to the calls made so far. After the four source frames the counter stands at 4,
        // so with k = 0 call 4 fails, the first copy, and with k = 3 three copies succeed before
        // the fourth fails.
        failConstructorCall = constructorCalls + k;
        EXPECT_EQ(RzFrameCloneHierarchy(s.root), nullptr) << k;
        failConstructorCall = -1;
        expectUndone("constructor");
    }

    // Allocation failing at each call until the clone goes through.
    rztest::OutOfMemoryOptions oom;
    oom.afterFailure = [&](long) { expectUndone("allocation"); };
    rztest::OutOfMemorySweep(
        [&] {
            RzFrame *copy = RzFrameCloneHierarchy(s.root);
            if (!copy) return false;
            // A successful clone leaves the source's root pointers on the copies, so they must be
            // restored before the copy is deleted.
            RzFrameRestoreRoots(s.root);
            RzFrameDeleteTree(copy);
            return true;
        },
        oom);
    RzFrameDeleteTree(s.root);
}

// ---------------------------------------------------------------------------
// Frame-list chunks, built byte by byte.
struct Bytes {
    std::vector<RzUInt8> data;
    Bytes &U32(RzUInt32 v) {
        // Lowest byte first: 0xDEADBEEF is stored as EF BE AD DE, whatever the byte order of the
        // machine.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<RzUInt8>(v >> (8 * i)));
        return *this;
    }
    Bytes &Real(RzReal r) {
        RzUInt32 u;
        // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, not 1.
        std::memcpy(&u, &r, 4);
        return U32(u);
    }
    // Twelve bytes: type, length and version stamp. The length covers only what follows the
    // header.
    Bytes &Header(RzUInt32 type, RzUInt32 length) { return U32(type).U32(length).U32(0x1803FFFF); }
    Bytes &Append(const Bytes &other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

struct FrameRecord {
    RzReal rows[12];
    // Index of a record earlier in the list, or -1 for the root.
    RzInt32 parent;
};
const FrameRecord kIdentityAt123 = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}, -1};
const FrameRecord kMirroredX = {{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 0};
const FrameRecord kQuarterTurnZ = {{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 4}, 1};

Bytes StructChunk(RzInt32 count, const std::vector<FrameRecord> &records) {
    Bytes body;
    // The count is passed apart from the records, so that malformed lists can claim a number they
    // don't hold.
    body.U32(static_cast<RzUInt32>(count));
    for (const FrameRecord &r : records) {
        for (RzReal v : r.rows) body.Real(v);
        // A record is 14 words, 56 bytes. Three of them and the count make a body of 4 + 3 · 56 =
        // 172 bytes.
        body.U32(static_cast<RzUInt32>(r.parent)).U32(0xDEADBEEF);
    }
    return Bytes().Header(RZ_CHUNK_STRUCT, static_cast<RzUInt32>(body.data.size())).Append(body);
}
// An extension chunk holding the test plug-in's value, and optionally first
// a sub-chunk of a plug-in that nothing registered.
Bytes ExtensionChunk(bool withValue, RzInt32 value, bool withUnknown) {
    Bytes body;
    if (withUnknown) body.Header(kUnknownPluginId, 8).U32(1).U32(2);
    if (withValue) body.Header(kPluginId, 4).U32(static_cast<RzUInt32>(value));
    return Bytes().Header(RZ_CHUNK_EXTENSION, static_cast<RzUInt32>(body.data.size())).Append(body);
}
Bytes WellFormedList() {
    // One extension chunk follows per frame, in record order. The first has to get past the
    // unknown sub-chunk to reach its value, and the middle one is empty.
    return StructChunk(3, {kIdentityAt123, kMirroredX, kQuarterTurnZ})
        .Append(ExtensionChunk(true, 100, true))
        .Append(ExtensionChunk(false, 0, false))
        .Append(ExtensionChunk(true, 102, false));
}

RzFrameTable *ReadList(const Bytes &bytes, RzFrameTable *table) {
    RzMemoryStreamResult memory = {const_cast<RzUInt8 *>(bytes.data.data()),
                                   static_cast<RzUInt32>(bytes.data.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    EXPECT_NE(stream, nullptr);
    if (!stream) return nullptr;
    RzFrameTable *result = RzFrameTableChunkRead(stream, table);
    // Closed whether or not the read succeeded, so a failed read leaves no stream behind to
    // disturb the block counts.
    RzByteStreamClose(stream, nullptr);
    return result;
}

// Live blocks once the stream pool has released its preallocated block (it
// goes with the first stream closed), so that later counts compare.
long SettledBlocks() {
    RzUInt8 byte = 0;
    RzMemoryStreamResult memory = {&byte, 1};
    RzByteStreamClose(RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory), nullptr);
    return rztest::Allocator().liveBlocks;
}

TEST_F(FrameTest, FrameListChunkBuildsTheHierarchy) {
    RzFrameTable table;
    ASSERT_EQ(ReadList(WellFormedList(), &table), &table);
    ASSERT_EQ(table.count, 3);
    RzFrame **f = table.frames;
    EXPECT_EQ(RzFrameParent(f[0]), nullptr);
    EXPECT_EQ(RzFrameParent(f[1]), f[0]);
    EXPECT_EQ(RzFrameParent(f[2]), f[1]);
    EXPECT_EQ(f[0]->child, f[1]);
    EXPECT_EQ(RzFrameRootOf(f[2]), f[0]);
    EXPECT_EQ(f[0]->modelling.flags, RZ_MATRIX_TYPE_ORTHONORMAL);
    // The rows are perpendicular and of unit length, yet a mirror must not be flagged orthonormal.
    EXPECT_EQ(f[1]->modelling.flags, 0u);  // determinant −1
    EXPECT_EQ(f[2]->modelling.flags, RZ_MATRIX_TYPE_ORTHONORMAL);
    EXPECT_EQ(PluginValue(f[0]), 100);
    // Its extension chunk is empty, so the constructor's value stays.
    EXPECT_EQ(PluginValue(f[1]), -1);
    EXPECT_EQ(PluginValue(f[2]), 102);
    EXPECT_TRUE(IsQueued(f[0]));

    // For frame 2, the mirror turns the up row (-1, 0, 0) into (1, 0, 0) and leaves the position
    // (0, 0, 4) alone. The move then adds (1, 2, 3), which gives (1, 2, 7).
    RzFrameSyncDirty();
    // f2 = quarter turn at (0, 0, 4), under a mirror, under a move by (1, 2, 3).
    ExpectMatrixNear(f[2]->world, Ref{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 2, 7}}}, "frame 2");
    // f points into the table's array, so the tree is deleted before the array is freed. The table
    // does not delete the frames itself.
    RzFrameDeleteTree(f[0]);
    RzFrameTableFree(&table);
}

struct MalformedCase {
    const char *name;
    Bytes bytes;
    RzErrorInfo error;  // expected pending
};
const RzErrorInfo kCorrupt = {0, static_cast<RzInt32>(RZ_ERR_STREAM_READ)};
const RzErrorInfo kEndOfData = {RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM};
const RzErrorInfo kBadVersion = {0, static_cast<RzInt32>(RZ_ERR_BAD_VERSION)};

std::vector<MalformedCase> MalformedCases() {
    std::vector<MalformedCase> cases;
    // Valid parents run from -1 to the record's own index minus one. The rest of the list is well
    // formed, so the parent is the one thing that can fail.
    auto withParents = [](RzInt32 p1, RzInt32 p2) {
        FrameRecord r1 = kMirroredX, r2 = kQuarterTurnZ;
        r1.parent = p1;
        r2.parent = p2;
        return StructChunk(3, {kIdentityAt123, r1, r2})
            .Append(ExtensionChunk(false, 0, false))
            .Append(ExtensionChunk(false, 0, false))
            .Append(ExtensionChunk(false, 0, false));
    };
    cases.push_back({"frame its own parent", withParents(0, 2), kCorrupt});
    cases.push_back({"forward parent", withParents(2, 0), kCorrupt});
    cases.push_back({"parent below -1", withParents(0, -2), kCorrupt});
    cases.push_back({"parent past the count", withParents(0, 7), kCorrupt});

    // The struct body is 60 bytes, room for a single record. Expecting the corrupt-data error
    // means the count has to be checked against the chunk length, not tried as an allocation size.
    Bytes huge = StructChunk(0x7FFFFFFF, {kIdentityAt123});
    cases.push_back({"count beyond the struct", huge.Append(ExtensionChunk(false, 0, false)), kCorrupt});
    cases.push_back({"negative count", StructChunk(-1, {}), kCorrupt});

    Bytes cutRecord = WellFormedList();
    // Header, count, the whole first record and 30 of the second record's 56 bytes. The chunk
    // length still promises all three records.
    cutRecord.data.resize(12 + 4 + 56 + 30);
    cases.push_back({"record cut short", cutRecord, kEndOfData});

    Bytes cutExtensions = WellFormedList();
    // The last chunk is 28 bytes long. Taking 16 leaves its 12-byte header, which announces 16
    // bytes that don't follow.
    cutExtensions.data.resize(cutExtensions.data.size() - 16);
    cases.push_back({"last extension chunk missing", cutExtensions, kEndOfData});

    Bytes badVersion = WellFormedList();
    // Bytes 8 to 11 are the version stamp of the first header, after type and length.
    badVersion.data[8] = 0x10;  // old-style stamp 0x0310: version 0x31000
    badVersion.data[9] = 0x03;
    badVersion.data[10] = badVersion.data[11] = 0;
    cases.push_back({"struct chunk of an old version", badVersion, kBadVersion});
    return cases;
}

TEST_F(FrameTest, MalformedFrameListsFailWithoutLeaks) {
    const long blocks = SettledBlocks();
    for (const MalformedCase &c : MalformedCases()) {
        // Drops an error left pending by earlier work, so that the one taken after the read
        // belongs to this case.
        rztest::TakeError();
        // Filled with a wrong pointer and count, so the null and 0 expected below prove that a
        // failed read resets the table.
        RzFrameTable table = {reinterpret_cast<RzFrame **>(&table), 99};
        EXPECT_EQ(ReadList(c.bytes, &table), nullptr) << c.name;
        RzErrorInfo error = rztest::TakeError();
        EXPECT_EQ(error.pluginId, c.error.pluginId) << c.name;
        EXPECT_EQ(error.code, c.error.code) << c.name;
        EXPECT_EQ(table.frames, nullptr) << c.name;
        EXPECT_EQ(table.count, 0) << c.name;
        EXPECT_EQ(constructed, destroyed) << c.name;
        EXPECT_EQ(DirtyListLength(), 0) << c.name;
        EXPECT_EQ(rztest::Allocator().liveBlocks, blocks) << c.name;
    }
}

TEST_F(FrameTest, FrameListReadSurvivesEveryAllocationFailure) {
    const Bytes bytes = WellFormedList();
    const long blocks = SettledBlocks();
    rztest::OutOfMemoryOptions oom;
    oom.afterFailure = [&](long n) {
        EXPECT_EQ(constructed, destroyed) << n;
        EXPECT_EQ(DirtyListLength(), 0) << n;
    };
    rztest::OutOfMemorySweep(
        [&] {
            RzMemoryStreamResult memory = {const_cast<RzUInt8 *>(bytes.data.data()),
                                           static_cast<RzUInt32>(bytes.data.size())};
            RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
            // Opening the stream allocates too, so some rounds of the sweep end here, before the
            // table is touched.
            if (!stream) return false;
            RzFrameTable table;
            RzFrameTable *result = RzFrameTableChunkRead(stream, &table);
            RzByteStreamClose(stream, nullptr);
            if (!result) return false;
            // All three frames hang under the first, so deleting its tree removes them all. It has
            // to be read from the array before the array is freed.
            RzFrameDeleteTree(table.frames[0]);
            RzFrameTableFree(&table);
            return true;
        },
        oom);
    EXPECT_EQ(rztest::Allocator().liveBlocks, blocks);
}

}  // namespace

// Skeletons: node matrices from the push/pop walk, results written into
// frames, dirty marking, frame links, frame data life cycle, and the
// skeleton's frame sub-chunk.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "basync.h"
#include "plcore/babinary.h"
#include "plcore/batkbin.h"
#include "rzphanim.h"
#include "rztestsupport.h"

namespace {

// The in-memory frame size, taken from sizeof so it follows the build's pointer width. It can
// differ from the fixed 36 that the stream format carries, so in-memory checks use this constant
// and byte checks use 36.
const RzInt32 kFrameSize = sizeof(RzpHAnimInterpFrame);
// Tag under which the test allocator tracks skeleton memory. The tests look it up in liveByHint to
// see whether any skeleton allocation is still alive after a refusal or a deletion.
const RzMemoryHint kSkeletonHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_HANIM_PLUGIN_ID);

// Fixture that brings up the animation toolkit and the hierarchy plugin, and deletes frame trees
// at the end. Skeletons attached to a frame need no clean-up of their own, because the frame
// carrying them destroys them; unattached ones must be deleted by the test.
class SkeletonTest : public rztest::EngineTest {
protected:
    // The toolkit is attached before the plugin, whose skeletons are built around a toolkit
    // interpolator.
    void Attach() override {
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
    }
    // Frames go before the base TearDown, while the engine and the plugin are still there to run
    // the frame destruction that also releases attached skeletons.
    void TearDown() override {
        for (RzFrame *f : trees) RzFrameDeleteTree(f);
        EngineTest::TearDown();
    }
    // Creates a frame with the given node id; the tests use -1 for a frame that is no node.
    // Without a parent the frame is a root and is recorded for TearDown, so callers must not
    // delete it themselves unless they also take it out of the list.
    RzFrame *NewFrame(RzInt32 nodeId, RzFrame *parent = nullptr) {
        RzFrame *f = RzFrameNew();
        EXPECT_NE(f, nullptr);
        RzpHAnimFrameSetNodeId(f, nodeId);
        // A child is left out of the list because deleting its root's tree already deletes it;
        // listing it too would delete it twice.
        if (parent)
            RzFrameAddChild(parent, f);
        else
            trees.push_back(f);
        return f;
    }
    std::vector<RzFrame *> trees;  // roots deleted at the end
};

// Every node's local transform: no rotation, translation (1, 0, 0).
void SetEveryLocalToStepX(RzpHAnimSkeleton *s) {
    // Writes straight into the interpolator's frames, so no clip is needed. With a step of 1 along
    // x and no rotation, a node's x position equals its depth in the tree, which makes wrong
    // parents show up as wrong numbers.
    for (RzInt32 i = 0; i < s->nodeCount; ++i) {
        RzpHAnimInterpFrame *f = static_cast<RzpHAnimInterpFrame *>(RztAnimInterpGetFrame(s->interpolator, i));
        f->q = {0, 0, 0, 1};
        f->t = {1, 0, 0};
    }
}

// Checks how push and pop flags select the parent of the next node. A node becomes the parent of
// its successor; push first saves the current parent, and pop brings the saved one back. In the
// last case node 1 saves the root and lands at 2, node 2 lands at 3 under it and pops, so node 3
// hangs from the root again at 2.
TEST_F(SkeletonTest, NodeFlagsShapeTheTree) {
    struct Case {
        const char *what;
        std::vector<RzInt32> flags;
        // Expected x position per node, which is its depth counted from 1.
        std::vector<RzReal> x;
    };
    const Case cases[] = {
        {"chain of three", {0, 0, RzpHAnimNodePop}, {1, 2, 3}},
        {"root with two leaves", {0, RzpHAnimNodePush | RzpHAnimNodePop, RzpHAnimNodePop}, {1, 2, 2}},
        {"root, child with a child, child", {0, RzpHAnimNodePush, RzpHAnimNodePop, RzpHAnimNodePop}, {1, 2, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzInt32 n = static_cast<RzInt32>(c.flags.size());
        // Neither node ids nor a carrying frame are given, so the walk starts from the origin and
        // the first node lands at 1.
        RzpHAnimSkeleton *s = RzpHAnimSkeletonCreate(n, c.flags.data(), nullptr, 0, kFrameSize);
        ASSERT_NE(s, nullptr);
        SetEveryLocalToStepX(s);
        EXPECT_TRUE(RzpHAnimSkeletonComputeMatrices(s));
        const RzAffineMatrix *m = RzpHAnimSkeletonGetMatrices(s);
        // The matrix array must start on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<RzUIntPtr>(m) % 16, 0u);
        for (RzInt32 i = 0; i < n; ++i) EXPECT_FLOAT_EQ(m[i].pos.x, c.x[i]) << "node " << i;
        // No frame carries this skeleton, so it has to be deleted by hand.
        RzpHAnimSkeletonDelete(s);
    }
}

// Creation has to reject flag lists whose walk would leave the parent stack, since the matrix walk
// follows the flags later. The limits are tested from both sides: lists that must fail, then the
// deepest one that must work.
TEST_F(SkeletonTest, CreateRefusesNodeFlagsTheWalkCannotFollow) {
    // Node 0 pops while nothing has been pushed. The same pop on the last node is accepted, as the
    // valid flag lists in the other tests end with one.
    std::vector<RzInt32> underflow = {RzpHAnimNodePop, 0, RzpHAnimNodePop};
    std::vector<RzInt32> tooDeep(RZP_HANIM_STACK_DEPTH + 2, RzpHAnimNodePush);
    // One node more than the stack depth, with the last push replaced by a pop, gives exactly as
    // many pushes as the stack has room for.
    std::vector<RzInt32> deepest(RZP_HANIM_STACK_DEPTH + 1, RzpHAnimNodePush);
    deepest.back() = RzpHAnimNodePop;
    const std::vector<RzInt32> *refused[] = {&underflow, &tooDeep};
    for (const std::vector<RzInt32> *flags : refused) {
        EXPECT_EQ(RzpHAnimSkeletonCreate(static_cast<RzInt32>(flags->size()), flags->data(), nullptr, 0, kFrameSize),
                  nullptr);
        // Taking the error inside the loop ties it to the list just tried, so the second refusal
        // cannot pass on the first one's error.
        RzErrorInfo e = rztest::TakeError();
        EXPECT_EQ(e.pluginId, RZP_HANIM_PLUGIN_ID);
        EXPECT_EQ(e.code, RZP_HANIM_ERR_BAD_SKELETON);
    }
    // A skeleton without nodes is refused with the same code as bad flags.
    EXPECT_EQ(RzpHAnimSkeletonCreate(0, nullptr, nullptr, 0, kFrameSize), nullptr);
    EXPECT_EQ(rztest::TakeError().code, RZP_HANIM_ERR_BAD_SKELETON);
    // All three refusals must have released whatever they allocated.
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkeletonHint), 0u);

    RzpHAnimSkeleton *s =
        RzpHAnimSkeletonCreate(static_cast<RzInt32>(deepest.size()), deepest.data(), nullptr, 0, kFrameSize);
    ASSERT_NE(s, nullptr);
    SetEveryLocalToStepX(s);
    RzpHAnimSkeletonComputeMatrices(s);
    // With no pop before the last node the list is one long chain, so node i stands at i + 1 and
    // the last one, at index RZP_HANIM_STACK_DEPTH, at that depth plus 1.
    EXPECT_FLOAT_EQ(s->matrices[RZP_HANIM_STACK_DEPTH].pos.x, RZP_HANIM_STACK_DEPTH + 1.0f);
    RzpHAnimSkeletonDelete(s);
}

// A character: root R at x = 10 holding S (node 0, the skeleton's frame),
// S holding C1 (node 1), C1 holding C2 (node 2); a chain of three nodes.
struct Character {
    // Only r is recorded for deletion; the other frames hang below it, and the skeleton goes with
    // s, which carries it.
    RzFrame *r, *s, *c1, *c2;
    RzpHAnimSkeleton *skeleton;
};

// Adds a ready-made character to the fixture, so that the tests below differ just in the update
// flags and in what they do to the frames.
class CharacterTest : public SkeletonTest {
protected:
    // Builds the frames and a skeleton whose ids 0, 1 and 2 match them, then links and poses both.
    // Matrices are not computed yet: callers first clear the dirty marks left by construction,
    // then compute, so that the marks they see come from the computation.
    Character MakeCharacter(RzUInt32 flags) {
        Character c;
        c.r = NewFrame(-1);
        RzV3d ten = {10, 0, 0};
        RzFrameTranslateBy(c.r, &ten, RZ_COMBINE_REPLACE);
        c.s = NewFrame(0, c.r);
        c.c1 = NewFrame(1, c.s);
        c.c2 = NewFrame(2, c.c1);
        const RzInt32 nodeFlags[3] = {0, 0, RzpHAnimNodePop};
        const RzInt32 ids[3] = {0, 1, 2};
        c.skeleton = RzpHAnimSkeletonCreate(3, nodeFlags, ids, flags, kFrameSize);
        EXPECT_NE(c.skeleton, nullptr);
        // The skeleton must be attached to its frame before its nodes are linked, because linking
        // searches the hierarchy below that frame.
        RzpHAnimFrameAttachSkeleton(c.s, c.skeleton);
        RzpHAnimSkeletonAttachFrames(c.skeleton);
        SetEveryLocalToStepX(c.skeleton);
        return c;
    }
};

// Runs the same character through the update flags. Whatever the flags do to the skeleton's own
// matrices, the frames must end up with the same world positions.
TEST_F(CharacterTest, WorldMatricesAreWrittenIntoTheFrames) {
    struct Case {
        const char *what;
        RzUInt32 flags;
        RzReal matrixX0;  // node 0's matrix position x (NaN: no matrices)
        bool modellingWritten;
    };
    const RzReal none = std::numeric_limits<RzReal>::quiet_NaN();
    // The root's 10 plus one step gives 11 for node 0. Local space leaves the root out of the
    // skeleton's matrices, giving 1, yet the frames still get world positions. Without matrices
    // there is no array to compare.
    const Case cases[] = {
        {"modelling and world", RzpHAnimUpdateModelling | RzpHAnimUpdateWorld, 11, true},
        {"world only", RzpHAnimUpdateWorld, 11, false},
        {"local space", RzpHAnimUpdateWorld | RzpHAnimLocalSpace, 1, false},
        {"no matrices", RzpHAnimUpdateWorld | RzpHAnimNoMatrices, none, false},
        {"no matrices, local space ignored", RzpHAnimUpdateWorld | RzpHAnimNoMatrices | RzpHAnimLocalSpace, none,
         false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Character c = MakeCharacter(k.flags);
        ASSERT_NE(c.skeleton, nullptr);
        // Clears the marks from construction and brings the root's world matrix to x = 10, the
        // starting point of the walk.
        RzFrameSyncDirty();
        ASSERT_TRUE(RzpHAnimSkeletonComputeMatrices(c.skeleton));
        RzFrame *nodes[3] = {c.s, c.c1, c.c2};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Root 10 plus i + 1 steps: 11, 12 and 13.
            EXPECT_FLOAT_EQ(nodes[i]->world.pos.x, 11.0f + static_cast<RzReal>(i));
            // The world matrix has just been written, so only the attached objects still need
            // telling. A mark for the matrices as well would make the next synchronisation
            // recompute them from the modelling matrices.
            EXPECT_EQ(nodes[i]->object.privateFlags & RZ_FRAME_SUBTREE_SYNC, RZ_FRAME_SUBTREE_SYNC_OBJECTS);
            // Frames start with no translation, so 0 shows that the modelling matrix was left
            // alone.
            EXPECT_FLOAT_EQ(nodes[i]->modelling.pos.x, k.modellingWritten ? 1.0f : 0.0f);
        }
        // NaN is the one value that differs from itself, so this picks the cases without a matrix
        // array.
        if (k.matrixX0 != k.matrixX0) {
            EXPECT_EQ(RzpHAnimSkeletonGetMatrices(c.skeleton), nullptr);
        } else {
            EXPECT_FLOAT_EQ(c.skeleton->matrices[0].pos.x, k.matrixX0);
            EXPECT_FLOAT_EQ(c.skeleton->matrices[2].pos.x, k.matrixX0 + 2.0f);
        }
        // The root is queued to tell objects only; its matrices stay.
        EXPECT_EQ(c.r->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC, RZ_FRAME_HIERARCHY_SYNC_OBJECTS);
        RzFrameSyncDirty();
        // Synchronising must keep the written world matrix. In the cases that leave the modelling
        // matrices at 0, recomputing from them would put this frame back at 10 instead of 13.
        EXPECT_FLOAT_EQ(c.c2->world.pos.x, 13.0f);
        RzFrameDeleteTree(c.r);
        // The tree was deleted here to start the next case afresh, so the list is emptied to keep
        // TearDown from deleting the root again.
        trees.clear();
    }
}

// With modelling matrices alone the world matrices are out of date afterwards, so the frames need
// full synchronisation, matrices and objects, and the root is queued for both.
TEST_F(CharacterTest, ModellingOnlyMarksNodeFramesDirty) {
    Character c = MakeCharacter(RzpHAnimUpdateModelling);
    RzFrameSyncDirty();
    ASSERT_TRUE(RzpHAnimSkeletonComputeMatrices(c.skeleton));
    EXPECT_EQ(c.c2->object.privateFlags & RZ_FRAME_SUBTREE_SYNC, RZ_FRAME_SUBTREE_SYNC);
    EXPECT_EQ(c.r->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC, RZ_FRAME_HIERARCHY_SYNC);
    // Asking for the world matrix brings it up to date without an explicit synchronisation: 10
    // from the root plus three modelling steps of 1 gives 13.
    EXPECT_FLOAT_EQ(RzFrameWorldMatrix(c.c2)->pos.x, 13.0f);
}

// Here the walk has to work out the parent's current position itself, as the stored world matrix
// of R lags behind its modelling matrix.
TEST_F(CharacterTest, NoMatricesStartsFromAStaleParentWithoutSynchronising) {
    Character c = MakeCharacter(RzpHAnimUpdateWorld | RzpHAnimNoMatrices);
    RzFrameSyncDirty();
    RzV3d more = {5, 0, 0};
    RzFrameTranslateBy(c.r, &more, RZ_COMBINE_AFTER);  // R at 15, its world matrix stale
    ASSERT_TRUE(RzpHAnimSkeletonComputeMatrices(c.skeleton));
    // Current root position 15 plus one step. Starting from the stale matrix would give 11.
    EXPECT_FLOAT_EQ(c.s->world.pos.x, 16.0f);
    EXPECT_FLOAT_EQ(c.r->world.pos.x, 10.0f);  // not synchronised
    // R stays queued, so a later synchronisation still updates its world matrix.
    EXPECT_TRUE(RzFrameHierarchyNeedsSync(c.r) & RZ_FRAME_HIERARCHY_SYNC_WORLD);
}

// Covers ids that occur more than once, both among nodes and among frames. A visited frame is
// linked to all nodes with its id, and a later frame with that id replaces the earlier link.
TEST_F(CharacterTest, AttachingFramesLinksEveryMatchingNodeAndMarksFramesDirty) {
    RzFrame *s = NewFrame(7);
    RzFrame *child = NewFrame(8, s);
    RzFrame *other = NewFrame(7, s);  // the newest child: visited before child
    RzFrame *grandchild = NewFrame(7, child);
    const RzInt32 ids[3] = {7, 7, 8};
    const RzInt32 flags[3] = {0, RzpHAnimNodePush | RzpHAnimNodePop, RzpHAnimNodePop};
    RzpHAnimSkeleton *sk = RzpHAnimSkeletonCreate(3, flags, ids, 0, kFrameSize);
    ASSERT_NE(sk, nullptr);
    // Two nodes share id 7; the lookup returns the lower index, and -1 for an id no node has.
    EXPECT_EQ(RzpHAnimIdToIndex(sk, 7), 0);
    EXPECT_EQ(RzpHAnimIdToIndex(sk, 8), 2);
    EXPECT_EQ(RzpHAnimIdToIndex(sk, 9), -1);
    RzpHAnimFrameAttachSkeleton(s, sk);
    EXPECT_EQ(RzpHAnimSkeletonOfFrame(s), sk);
    EXPECT_EQ(sk->parentFrame, s);
    // Clears the marks left by building the tree, so those checked below come from linking.
    RzFrameSyncDirty();
    RzpHAnimSkeletonAttachFrames(sk);
    // Depth first from s: s, other (newest child first), child, grandchild.
    EXPECT_EQ(sk->nodes[0].frame, grandchild);
    EXPECT_EQ(sk->nodes[1].frame, grandchild);
    EXPECT_EQ(sk->nodes[2].frame, child);
    // The frame other is marked too, although its link was replaced in the end.
    for (RzFrame *f : {s, child, other, grandchild})
        EXPECT_EQ(f->object.privateFlags & RZ_FRAME_SUBTREE_SYNC, RZ_FRAME_SUBTREE_SYNC);
    EXPECT_EQ(s->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC, RZ_FRAME_HIERARCHY_SYNC);
    RzpHAnimSkeletonDetachFrames(sk);
    EXPECT_EQ(sk->nodes[1].frame, nullptr);
}

// Several frames can point at a skeleton, but only the one named by parentFrame may destroy it.
// Moving the skeleton and deleting the old frame shows the difference.
TEST_F(SkeletonTest, FrameDestructionDestroysOnlyTheSkeletonItCarries) {
    // Created without NewFrame, because the test deletes this frame itself and TearDown must not
    // do so again.
    RzFrame *a = RzFrameNew();
    RzFrame *b = NewFrame(3);
    RzpHAnimFrameSetNodeId(a, 3);
    const RzInt32 ids[1] = {3};
    // Node flags may be null, as here for a single node.
    RzpHAnimSkeleton *sk = RzpHAnimSkeletonCreate(1, nullptr, ids, 0, kFrameSize);
    ASSERT_NE(sk, nullptr);
    RzpHAnimFrameAttachSkeleton(a, sk);
    RzpHAnimSkeletonAttachFrames(sk);
    EXPECT_EQ(sk->nodes[0].frame, a);
    // Moved to b: a still points at it but no longer carries it.
    RzpHAnimFrameAttachSkeleton(b, sk);
    EXPECT_EQ(sk->parentFrame, b);
    RzFrameDelete(a);
    // Destroying a linked frame clears the node's pointer to it, so the surviving skeleton does
    // not keep a dangling one.
    EXPECT_EQ(sk->nodes[0].frame, nullptr);
    EXPECT_EQ(RzpHAnimSkeletonOfFrame(b), sk);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkeletonHint), 1u);
    // b's destruction takes the skeleton with it (checked by the leak check).
}

// Cloning a frame must copy its skeleton too, with flags, node ids, node flags and frame size, and
// make the new frame its carrier.
TEST_F(SkeletonTest, ClonedFrameGetsItsOwnSkeleton) {
    RzFrame *root = NewFrame(4);
    const RzInt32 ids[2] = {4, 5};
    const RzInt32 flags[2] = {0, RzpHAnimNodePop};
    RzpHAnimSkeleton *sk = RzpHAnimSkeletonCreate(2, flags, ids, RzpHAnimUpdateWorld, kFrameSize);
    ASSERT_NE(sk, nullptr);
    RzpHAnimFrameAttachSkeleton(root, sk);
    RzFrame *copy = RzFrameCloneHierarchy(root);
    ASSERT_NE(copy, nullptr);
    RzFrameRestoreRoots(root);
    // The copy is a root of its own that NewFrame has not seen, so it is recorded here to be
    // deleted together with its skeleton.
    trees.push_back(copy);
    RzpHAnimSkeleton *copied = RzpHAnimSkeletonOfFrame(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, sk);
    EXPECT_EQ(copied->parentFrame, copy);
    EXPECT_EQ(copied->flags, RzpHAnimUpdateWorld);
    EXPECT_EQ(copied->nodeCount, 2);
    EXPECT_EQ(copied->nodes[1].nodeId, 5);
    EXPECT_EQ(copied->nodes[1].nodeFlags, RzpHAnimNodePop);
    EXPECT_EQ(copied->interpolator->maxFrameSize, kFrameSize);
    EXPECT_EQ(RzpHAnimNodeIdOfFrame(copy), 4);
}

// ---------------------------------------------------------------------------
// Streams

struct SkeletonBytes {
    // Grows by four little-endian bytes per U32 call. Returning the object lets calls be chained
    // in field order.
    std::vector<RzUInt8> data;
    SkeletonBytes &U32(RzUInt32 v) {
        RzUInt8 b[4];
        RzStoreLE32(b, v);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
};

// An extension chunk holding one skeleton sub-chunk with the given body.
std::vector<RzUInt8> ExtensionChunk(const SkeletonBytes &body) {
    // Both chunk headers carry the same encoded library version and build.
    const RzUInt32 stamp = RzChunkStampEncode(RZ_LIBRARY_VERSION, RZ_LIBRARY_BUILD);
    SkeletonBytes b;
    RzUInt32 length = static_cast<RzUInt32>(body.data.size());
    // The outer length counts the inner header of three words as well. A three-node body of 56
    // bytes gives an inner length of 56, an outer length of 68 and 80 bytes in total.
    b.U32(RZ_CHUNK_EXTENSION).U32(length + 12).U32(stamp).U32(RZP_HANIM_PLUGIN_ID).U32(length).U32(stamp);
    b.data.insert(b.data.end(), body.data.begin(), body.data.end());
    return b.data;
}

// Writes the frame's extension chunk to memory and returns the bytes.
std::vector<RzUInt8> WriteExtension(RzFrame *frame) {
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    EXPECT_NE(RzExtensionChunkWrite(RzFrameRegistry(), stream, frame), nullptr);
    RzMemoryStreamResult result = {nullptr, 0};
    // Closing hands over the written block, which must be copied first and then released with
    // RzEngineFree.
    RzByteStreamClose(stream, &result);
    std::vector<RzUInt8> bytes(static_cast<RzUInt8 *>(result.buffer),
                               static_cast<RzUInt8 *>(result.buffer) + result.length);
    RzEngineFree(result.buffer);
    return bytes;
}

// Reads an extension chunk into an existing frame. False covers both a stream that cannot be
// opened and a refused chunk, which the allocation failure test relies on.
bool ReadExtension(const std::vector<RzUInt8> &bytes, RzFrame *frame) {
    // The block structure wants a mutable pointer, but the stream is opened for reading.
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (!stream) return false;
    // The result is kept until the stream is closed, so a failed read does not leak the stream.
    bool ok = RzExtensionChunkRead(RzFrameRegistry(), stream, frame) != nullptr;
    RzByteStreamClose(stream, nullptr);
    return ok;
}

// Body of a skeleton sub-chunk of a frame with node id 20 and nodes with ids
// 20, 21, ...
SkeletonBytes SkeletonBody(RzUInt32 version, RzInt32 count, RzUInt32 frameSize, const std::vector<RzInt32> &flags,
                   RzUInt32 skeletonFlags = RzpHAnimUpdateWorld) {
    SkeletonBytes b;
    // Three words always come first: version, frame node id and node count. The count is written
    // as passed and is not compared with the flags.
    b.U32(version).U32(20).U32(static_cast<RzUInt32>(count));
    // Without nodes the body ends after 12 bytes, as for a frame that has just a node id.
    // Otherwise two more words bring it to 20, and a node adds 12: id, index and flags.
    if (count > 0) {
        b.U32(skeletonFlags).U32(frameSize);
        for (std::size_t i = 0; i < flags.size(); ++i)
            b.U32(static_cast<RzUInt32>(20 + i)).U32(static_cast<RzUInt32>(i)).U32(static_cast<RzUInt32>(flags[i]));
    }
    return b;
}

// A frame with id -1 and no skeleton has nothing to store, so its extension size is 0. Setting an
// id is enough to produce a chunk.
TEST_F(SkeletonTest, FrameWithoutSkeletonWritesItsNodeIdOrNothing) {
    RzFrame *f = NewFrame(-1);
    EXPECT_EQ(RzExtensionChunkSize(RzFrameRegistry(), f), 0);
    RzpHAnimFrameSetNodeId(f, 5);
    std::vector<RzUInt8> bytes = WriteExtension(f);
    ASSERT_EQ(bytes.size(), 12u + 12u + 12u);
    // After the 12-byte outer header come the sub-chunk's id at 12 and length at 16, then the body
    // from 24: version, node id and a node count of 0.
    EXPECT_EQ(RzLoadLE32(&bytes[12]), static_cast<RzUInt32>(RZP_HANIM_PLUGIN_ID));
    EXPECT_EQ(RzLoadLE32(&bytes[16]), 12u);
    EXPECT_EQ(RzLoadLE32(&bytes[24]), 0x100u);
    EXPECT_EQ(RzLoadLE32(&bytes[28]), 5u);
    EXPECT_EQ(RzLoadLE32(&bytes[32]), 0u);

    // Starting from -1 proves that the 5 came out of the stream.
    RzFrame *g = NewFrame(-1);
    ASSERT_TRUE(ReadExtension(bytes, g));
    EXPECT_EQ(RzpHAnimNodeIdOfFrame(g), 5);
    EXPECT_EQ(RzpHAnimSkeletonOfFrame(g), nullptr);
}

// Writes a skeleton, compares the bytes with a chunk built by hand, then reads it into another
// frame and plays a clip on it to show that the result is usable.
TEST_F(SkeletonTest, SkeletonRoundTripsThroughTheFrameChunk) {
    RzFrame *f = NewFrame(20);
    const RzInt32 ids[3] = {20, 21, 22};
    const RzInt32 flags[3] = {0, RzpHAnimNodePush | RzpHAnimNodePop, RzpHAnimNodePop};
    RzpHAnimSkeleton *sk = RzpHAnimSkeletonCreate(3, flags, ids, RzpHAnimUpdateWorld | RzpHAnimLocalSpace, kFrameSize);
    ASSERT_NE(sk, nullptr);
    RzpHAnimFrameAttachSkeleton(f, sk);
    std::vector<RzUInt8> bytes = WriteExtension(f);
    ASSERT_EQ(bytes.size(), 12u + 12u + 20u + 36u);
    // The body begins at byte 24; its skeleton flags follow version, node id and count, 12 bytes
    // further on.
    EXPECT_EQ(RzLoadLE32(&bytes[24 + 12]), RzpHAnimUpdateWorld | RzpHAnimLocalSpace);
    EXPECT_EQ(RzLoadLE32(&bytes[24 + 16]), 36u);  // the streamed frame size on every word size
    EXPECT_EQ(bytes, ExtensionChunk(SkeletonBody(0x100, 3, 36, {0, 3, 1}, RzpHAnimUpdateWorld | RzpHAnimLocalSpace)));

    RzFrame *g = NewFrame(-1);
    ASSERT_TRUE(ReadExtension(bytes, g));
    RzpHAnimSkeleton *read = RzpHAnimSkeletonOfFrame(g);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->parentFrame, g);
    EXPECT_EQ(read->parentOffset, 0);
    EXPECT_EQ(read->rootSkeleton, read);
    EXPECT_EQ(read->flags, sk->flags);
    ASSERT_EQ(read->nodeCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->nodes[i].nodeId, ids[i]);
        EXPECT_EQ(read->nodes[i].nodeIndex, i);
        EXPECT_EQ(read->nodes[i].nodeFlags, flags[i]);
        // Reading restores ids and flags but links no frames; that still takes a call to
        // RzpHAnimSkeletonAttachFrames.
        EXPECT_EQ(read->nodes[i].frame, nullptr);
    }
    // The read skeleton's interpolator has room for scheme-1 frames.
    EXPECT_EQ(read->interpolator->maxFrameSize, kFrameSize);
    RztAnimClip *clip = RztAnimClipCreate(RZP_HANIM_PLAIN_SCHEME_ID, 6, 1.0f, 0);
    ASSERT_NE(clip, nullptr);
    // Six keyframes serve three nodes: keyframes 3, 4 and 5 get time 1 and link back to 0, 1 and
    // 2.
    for (int i = 0; i < 3; ++i) {
        RzpHAnimPlainKey *second = static_cast<RzpHAnimPlainKey *>(RztAnimClipGetKeyFrame(clip, 3 + i));
        second->time = 1.0f;
        second->prevFrame = static_cast<RzpHAnimPlainKey *>(RztAnimClipGetKeyFrame(clip, i));
    }
    EXPECT_TRUE(RztAnimInterpSetClip(read->interpolator, clip));
    RztAnimInterpAddTime(read->interpolator, 0.5f);
    EXPECT_TRUE(RzpHAnimSkeletonComputeMatrices(read));
    RztAnimClipDelete(clip);
}

// Feeds chunks that are each wrong in one respect and checks that the frame is left without a
// skeleton and no skeleton memory stays behind.
TEST_F(SkeletonTest, BadSkeletonChunksAreRefused) {
    std::vector<RzInt32> tooDeep(RZP_HANIM_STACK_DEPTH + 2, RzpHAnimNodePush);
    SkeletonBytes countTooLarge = SkeletonBody(0x100, 3, 36, {0, 0, 1});
    // Byte 8 holds the node count, now 4 although the body has room for just three nodes.
    RzStoreLE32(&countTooLarge.data[8], 4);
    std::vector<RzUInt8> cut = ExtensionChunk(SkeletonBody(0x100, 3, 36, {0, 0, 1}));
    // Removes the last node's flags and half of its index, while both headers still announce the
    // full length.
    cut.resize(cut.size() - 6);
    struct Case {
        const char *what;
        std::vector<RzUInt8> chunk;
    };
    const Case cases[] = {
        {"version 0x101", ExtensionChunk(SkeletonBody(0x101, 0, 0, {}))},
        {"node count beyond the chunk", ExtensionChunk(countTooLarge)},
        {"pop before the last node with nothing pushed", ExtensionChunk(SkeletonBody(0x100, 3, 36, {1, 0, 1}))},
        {"pushes nested too deep", ExtensionChunk(SkeletonBody(0x100, static_cast<RzInt32>(tooDeep.size()), 36, tooDeep))},
        {"frame size smaller than a frame header", ExtensionChunk(SkeletonBody(0x100, 1, 4, {1}))},
        {"stream ending inside a node", cut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzFrame *f = NewFrame(-1);
        EXPECT_FALSE(ReadExtension(c.chunk, f));
        // Takes the error away before the next case; its code is not compared.
        rztest::TakeError();
        EXPECT_EQ(RzpHAnimSkeletonOfFrame(f), nullptr);
        EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkeletonHint), 0u);
    }
}

// Makes allocations fail during the read and checks after a failure that nothing is attached or
// left over. The chunk and the frame are made beforehand, so the sweep covers just the read.
TEST_F(SkeletonTest, SkeletonChunkReadSurvivesEveryAllocationFailure) {
    std::vector<RzUInt8> chunk = ExtensionChunk(SkeletonBody(0x100, 3, 36, {0, 3, 1}));
    // One frame for every attempt: a failed read leaves it without a skeleton.
    RzFrame *f = NewFrame(-1);
    rztest::OutOfMemoryOptions oom;
    oom.afterFailure = [&](long) {
        EXPECT_EQ(RzpHAnimSkeletonOfFrame(f), nullptr);
        EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkeletonHint), 0u);
    };
    rztest::OutOfMemorySweep([&] { return ReadExtension(chunk, f); }, oom);
    // The sweep has to end with a successful read, which leaves the skeleton on the frame.
    EXPECT_NE(RzpHAnimSkeletonOfFrame(f), nullptr);
}

}  // namespace

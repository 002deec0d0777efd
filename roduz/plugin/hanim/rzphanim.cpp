// Skeletal animation plug-in: skeletons on frames, node matrices, and the
// skeleton's frame sub-chunk.
#include "rzphanim.h"

#include <cstring>

#include "badevice.h"
#include "basync.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

// Keeps skeletons, attaches them to frames and turns their interpolated key frames into node
// matrices. A skeleton comes from SkeletonMake, is tied to a parent frame, and has its nodes
// linked to the frames below by id. RzpHAnimSkeletonComputeMatrices then walks the nodes in order,
// using push and pop flags as the tree, and fills the matrix array, the linked frames or both. The
// frame extension owns the attached skeleton through destruction, copying and streaming.
// Everything depends on RzpHAnimAttach having set the frame offset and on the engine open having
// made the pool.
static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_HANIM_PLUGIN_ID);
static const RzMemoryHint kPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZP_HANIM_PLUGIN_ID);
// Largest node count a skeleton may have (keeps the allocations' sizes in range).
static const RzInt32 kMaxNodes = 0x100000;

// Exists only between HAnimOpen and HAnimClose. Each skeleton record is taken from it and goes
// back to it.
static RzEntryPool *skeletonPool = nullptr;
// This and the next value are read once, when the engine opens the plug-in.
static RzInt32 poolEntriesPerBlock = 128;
static RzInt32 poolPreallocatedBlocks = 1;
// Stays -1 until RzpHAnimAttach has run. FrameData adds it to the frame's address unchecked.
static RzInt32 frameDataOffset = -1;

// Takes a const frame so that getters and setters can share it. The frame must not be null.
static RzpHAnimFrameExtension *FrameData(const RzFrame *frame) {
    return RZ_EXT_DATA(const_cast<RzFrame *>(frame), frameDataOffset, RzpHAnimFrameExtension);
}

// Returns an untyped null, which callers cast to the pointer type they return.
static void *RaiseBadSkeleton(void) {
    RzErrorSet(RZP_HANIM_PLUGIN_ID, RZP_HANIM_ERR_BAD_SKELETON);
    return nullptr;
}

// Node flags must describe a tree the matrix pass can walk with its fixed
// stack: no more than RZP_HANIM_STACK_DEPTH open pushes, and no pop with
// nothing pushed except on the last node (whose pop is never used).
static bool NodeFlagsFitStack(const RzpHAnimSkeletonNode *nodes, RzInt32 count) {
    // Follows the depth the matrix pass will reach, without doing any matrix work. Pushes still
    // open after the last node are accepted.
    RzInt32 depth = 0;
    for (RzInt32 i = 0; i < count; ++i) {
        // A node with both bits, like one with neither, leaves the depth alone: the pass neither
        // saves nor restores for it.
        RzInt32 bits = nodes[i].nodeFlags & (RzpHAnimNodePop | RzpHAnimNodePush);
        if (bits == RzpHAnimNodePush) {
            if (++depth > RZP_HANIM_STACK_DEPTH) return false;
        } else if (bits == RzpHAnimNodePop) {
            if (depth > 0)
                --depth;
            else if (i != count - 1)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Skeletons

// Takes a pool record and makes the skeleton's matrices, nodes (indices set,
// ids and flags 0) and interpolator. zeroFill clears the record first, as
// the stream reader wants it (parentOffset 0).
static RzpHAnimSkeleton *SkeletonMake(RzInt32 nodeCount, RzUInt32 flags, RzInt32 maxFrameSize, bool zeroFill) {
    // The upper limit also keeps the streamed size, 20 + 12 bytes a node, far inside a 32-bit
    // integer: 0x100000 nodes come to about 12.6 million bytes.
    if (nodeCount < 1 || nodeCount > kMaxNodes) return static_cast<RzpHAnimSkeleton *>(RaiseBadSkeleton());
    if (!skeletonPool) return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_BAD_STATE);
    RzpHAnimSkeleton *s = static_cast<RzpHAnimSkeleton *>(RzEntryPoolAlloc(skeletonPool, kObjectHint));
    if (!s) return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_NO_MEMORY);
    // Must come before the assignments below, which it would otherwise wipe out.
    if (zeroFill) std::memset(s, 0, sizeof *s);
    s->flags = flags;
    s->nodeCount = nodeCount;
    s->matrices = nullptr;
    s->matrixBlock = nullptr;
    s->nodes = nullptr;
    s->parentFrame = nullptr;
    // A skeleton starts as its own root. Only a sub-skeleton has a different one to take its
    // starting matrix from.
    s->rootSkeleton = s;
    // -1 means no parent node. The 0 left by zeroFill does no harm, as the matrix pass looks at
    // the offset only for sub-skeletons and the stream reader strips that flag.
    if (!zeroFill) s->parentOffset = -1;
    s->interpolator = RztAnimInterpCreate(nodeCount, maxFrameSize);
    if (!s->interpolator) {
        RzEntryPoolFree(skeletonPool, s);
        return nullptr;
    }
    if (!(flags & RzpHAnimNoMatrices)) {
        // The 15 spare bytes leave room to move the start up to a multiple of 16. A block at
        // 0x1008 gives matrices at 0x1010, using 8 of them.
        std::size_t bytes = static_cast<std::size_t>(nodeCount) * sizeof(RzAffineMatrix) + 15;
        s->matrixBlock = RzMalloc(bytes, kObjectHint);
        if (!s->matrixBlock) {
            // From here on a failure undoes the earlier steps by hand, the pool record last
            // because it holds the pointers to the rest.
            RztAnimInterpDelete(s->interpolator);
            RzEntryPoolFree(skeletonPool, s);
            return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_NO_MEMORY);
        }
        // matrices is the rounded address and matrixBlock the one the allocator returned. Only
        // matrixBlock may be freed.
        RzUIntPtr aligned = RZ_ALIGN_UP(reinterpret_cast<RzUIntPtr>(s->matrixBlock), static_cast<RzUIntPtr>(16));
        s->matrices = reinterpret_cast<RzAffineMatrix *>(aligned);
        // Gives readers usable values before the first RzpHAnimSkeletonComputeMatrices.
        for (RzInt32 i = 0; i < nodeCount; ++i) RzAffineMatrixSetIdentity(&s->matrices[i]);
    }
    s->nodes = static_cast<RzpHAnimSkeletonNode *>(
        RzMalloc(static_cast<std::size_t>(nodeCount) * sizeof(RzpHAnimSkeletonNode), kObjectHint));
    if (!s->nodes) {
        if (s->matrixBlock) RzEngineFree(s->matrixBlock);
        RztAnimInterpDelete(s->interpolator);
        RzEntryPoolFree(skeletonPool, s);
        return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_NO_MEMORY);
    }
    // The memory comes uncleared, so each field is set here. Callers may rely on ids and flags
    // being 0 when they have none to give.
    for (RzInt32 i = 0; i < nodeCount; ++i) {
        s->nodes[i].nodeId = 0;
        s->nodes[i].nodeIndex = i;
        s->nodes[i].nodeFlags = 0;
        s->nodes[i].frame = nullptr;
    }
    return s;
}

// Frees what SkeletonMake made (sub-skeletons share matrices and nodes).
static void SkeletonFree(RzpHAnimSkeleton *s) {
    // The flag alone decides who owns the arrays, so changing it on a live skeleton changes what
    // gets freed.
    if (!(s->flags & RzpHAnimSubSkeleton)) {
        if (s->matrixBlock) RzEngineFree(s->matrixBlock);
        RzEngineFree(s->nodes);
    }
    // A sub-skeleton has an interpolator and a pool record of its own, so these go in either case.
    // The record must go last, since the interpolator is reached through it.
    RztAnimInterpDelete(s->interpolator);
    RzEntryPoolFree(skeletonPool, s);
}

// Either array may be null, which leaves those values at 0. Flags that are all 0 make a plain
// chain, each node the child of the one before it. Otherwise both arrays must hold nodeCount
// entries.
RzpHAnimSkeleton *RzpHAnimSkeletonCreate(RzInt32 nodeCount, const RzInt32 *nodeFlags, const RzInt32 *nodeIds,
                                         RzUInt32 flags, RzInt32 maxFrameSize) {
    RzpHAnimSkeleton *s = SkeletonMake(nodeCount, flags, maxFrameSize, false);
    if (!s) return nullptr;
    for (RzInt32 i = 0; i < nodeCount; ++i) {
        if (nodeIds) s->nodes[i].nodeId = nodeIds[i];
        if (nodeFlags) s->nodes[i].nodeFlags = nodeFlags[i];
    }
    // Checked on the copied nodes, so the skeleton already exists and has to be freed before the
    // error is raised.
    if (!NodeFlagsFitStack(s->nodes, nodeCount)) {
        SkeletonFree(s);
        return static_cast<RzpHAnimSkeleton *>(RaiseBadSkeleton());
    }
    return s;
}

// Copies the ids, indices and flags that describe the tree. The links to frames, the parent frame
// and the current pose are not carried over, so the copy must be attached before it can drive
// frames. The flags come from the caller and may differ from the source's, for example to give the
// copy matrices the source lacks.
RzpHAnimSkeleton *RzpHAnimSkeletonCreateCopy(const RzpHAnimSkeleton *skeleton, RzUInt32 flags,
                                             RzInt32 maxFrameSize) {
    if (!skeleton) return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_NULL_ARGUMENT);
    RzpHAnimSkeleton *s = SkeletonMake(skeleton->nodeCount, flags, maxFrameSize, false);
    if (!s) return nullptr;
    for (RzInt32 i = 0; i < skeleton->nodeCount; ++i) {
        s->nodes[i].nodeId = skeleton->nodes[i].nodeId;
        s->nodes[i].nodeIndex = skeleton->nodes[i].nodeIndex;
        s->nodes[i].nodeFlags = skeleton->nodes[i].nodeFlags;
    }
    return s;
}

// Clears the frame's pointer only if it still names this skeleton, as the frame may have been
// given another since. Always returns null, so a caller can assign the result to its own pointer.
RzpHAnimSkeleton *RzpHAnimSkeletonDelete(RzpHAnimSkeleton *skeleton) {
    if (!skeleton) return nullptr;
    if (skeleton->parentFrame && FrameData(skeleton->parentFrame)->skeleton == skeleton)
        FrameData(skeleton->parentFrame)->skeleton = nullptr;
    SkeletonFree(skeleton);
    return nullptr;
}

// The frame's former skeleton is unlinked but not deleted, so from then on the caller must look
// after it. Passing null only detaches. Node links are separate and need
// RzpHAnimSkeletonAttachFrames.
RzBool RzpHAnimFrameAttachSkeleton(RzFrame *frame, RzpHAnimSkeleton *skeleton) {
    RzpHAnimFrameExtension *data = FrameData(frame);
    if (data->skeleton && data->skeleton != skeleton) data->skeleton->parentFrame = nullptr;
    data->skeleton = skeleton;
    if (skeleton) skeleton->parentFrame = frame;
    return RZ_TRUE;
}

RzpHAnimSkeleton *RzpHAnimSkeletonOfFrame(const RzFrame *frame) { return FrameData(frame)->skeleton; }

// -1 means that the frame has no id, as FrameConstruct sets it.
RzInt32 RzpHAnimNodeIdOfFrame(const RzFrame *frame) { return FrameData(frame)->nodeId; }

RzFrame *RzpHAnimFrameSetNodeId(RzFrame *frame, RzInt32 nodeId) {
    FrameData(frame)->nodeId = nodeId;
    return frame;
}

// Links the nodes with the frame's id to it and marks it dirty.
static void AttachFrame(RzpHAnimSkeleton *skeleton, RzFrame *frame) {
    RzInt32 id = FrameData(frame)->nodeId;
    // Does not stop at the first match, so nodes sharing an id all get the frame. If several
    // frames share one, the last visited keeps the nodes.
    for (RzInt32 i = 0; i < skeleton->nodeCount; ++i)
        if (skeleton->nodes[i].nodeId == id) skeleton->nodes[i].frame = frame;
    RzFrameMarkDirty(frame);
}

// The parent frame is a candidate for a node like the frames below it, so it is handled before the
// walk. Without a parent frame there is nothing to search, and the skeleton comes back unchanged
// with no error.
RzpHAnimSkeleton *RzpHAnimSkeletonAttachFrames(RzpHAnimSkeleton *skeleton) {
    if (!skeleton) return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_NULL_ARGUMENT);
    RzFrame *top = skeleton->parentFrame;
    if (!top) return skeleton;
    AttachFrame(skeleton, top);
    RzFrameWalkBelow(
        top,
        [skeleton](RzFrame *frame) {
            // Returning true keeps the walk going, as frames further down may carry ids too.
            AttachFrame(skeleton, frame);
            return true;
        },
        [](RzFrame *) {});
    return skeleton;
}

// Forgets the node links only. The skeleton stays attached to its parent frame.
RzpHAnimSkeleton *RzpHAnimSkeletonDetachFrames(RzpHAnimSkeleton *skeleton) {
    if (!skeleton) return RzErrorNull<RzpHAnimSkeleton>(RZ_ERR_NULL_ARGUMENT);
    for (RzInt32 i = 0; i < skeleton->nodeCount; ++i) skeleton->nodes[i].frame = nullptr;
    return skeleton;
}

// Returns the position in the node array, which also indexes the matrices, and not the stored
// nodeIndex. With duplicate ids the first node wins; -1 means not found.
RzInt32 RzpHAnimIdToIndex(const RzpHAnimSkeleton *skeleton, RzInt32 nodeId) {
    if (!skeleton) return -1;
    for (RzInt32 i = 0; i < skeleton->nodeCount; ++i)
        if (skeleton->nodes[i].nodeId == nodeId) return i;
    return -1;
}

// Null for a skeleton made with RzpHAnimNoMatrices. The skeleton itself must not be null.
RzAffineMatrix *RzpHAnimSkeletonGetMatrices(const RzpHAnimSkeleton *skeleton) { return skeleton->matrices; }

// ---------------------------------------------------------------------------
// Node matrices

// World matrix of a frame's parent into out (identity without a parent).
// With noSync the hierarchy is left as it is: a stale world matrix is
// rebuilt here from the modelling matrices of the parent and its ancestors.
static void ParentWorld(RzAffineMatrix *out, RzFrame *frame, bool noSync) {
    RzFrame *parent = frame ? RzFrameParent(frame) : nullptr;
    if (!parent) {
        RzAffineMatrixSetIdentity(out);
        return;
    }
    // The stored world matrix is good enough when the caller allows synchronisation, or when the
    // hierarchy has nothing pending.
    if (!noSync || !RzFrameHierarchyNeedsSync(parent)) {
        RzAffineMatrixCopy(out, RzFrameWorldMatrix(parent));
        return;
    }
    // Goes from the parent up to the root, with each further ancestor on the right: parent, then
    // grandparent and so on. The result is built in place, so RzAffineMatrixProduct has to accept
    // its output as its first operand.
    RzAffineMatrixCopy(out, &parent->modelling);
    for (RzFrame *a = RzFrameParent(parent); a; a = RzFrameParent(a)) RzAffineMatrixProduct(out, out, &a->modelling);
}

// The work has three stages: choose the matrix the first node starts from, queue the hierarchy if
// world matrices will be written, then walk the nodes once. The interpolator must already hold the
// pose to show, because no key frames are interpolated here.
RzBool RzpHAnimSkeletonComputeMatrices(RzpHAnimSkeleton *skeleton) {
    if (!skeleton) return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    const RzUInt32 flags = skeleton->flags;
    const bool noMatrices = (flags & RzpHAnimNoMatrices) != 0;
    const bool updateModelling = (flags & RzpHAnimUpdateModelling) != 0;
    const bool updateWorld = (flags & RzpHAnimUpdateWorld) != 0;
    const bool localSpace = (flags & RzpHAnimLocalSpace) != 0;
    RzAffineMatrix start;  // P of the first node
    RzAffineMatrix above;  // E: world matrix of the frame above the skeleton
    RzAffineMatrixSetIdentity(&above);

    const RzpHAnimSkeleton *root = skeleton->rootSkeleton;
    if (noMatrices) {
        // Without an array, the results can only go to frames. The start is thus the parent's full
        // world matrix even when local space is asked for.
        ParentWorld(&start, skeleton->parentFrame, true);
        RzAffineMatrixCopy(&above, &start);
    } else if ((flags & RzpHAnimSubSkeleton) && skeleton->parentOffset != -1 && root && root->matrices &&
               skeleton->parentOffset >= 0 && skeleton->parentOffset < root->nodeCount) {
        // Starts from the root skeleton's matrix for the node it hangs on, so the root must have
        // been computed first for this pose. An offset outside the root's nodes falls through to
        // the ordinary cases below.
        RzAffineMatrixCopy(&start, &root->matrices[skeleton->parentOffset]);
        // In local space the root's matrices are relative to the root's own parent frame, so that
        // frame's world matrix is what is missing from them.
        if (updateWorld && localSpace) ParentWorld(&above, root->parentFrame, false);
    } else if (localSpace) {
        // Local matrices leave out everything above the skeleton. That part is fetched separately,
        // and only if frames are to receive world matrices.
        RzAffineMatrixSetIdentity(&start);
        if (updateWorld) ParentWorld(&above, skeleton->parentFrame, false);
    } else {
        ParentWorld(&start, skeleton->parentFrame, false);
        RzAffineMatrixCopy(&above, &start);
    }

    // World matrices written here are current: the hierarchy only has to
    // tell its objects at the next synchronisation.
    if (updateWorld && skeleton->parentFrame) {
        RzFrame *top = RzFrameRootOf(skeleton->parentFrame);
        // A hierarchy with one of these bits set counts as queued already. Adding its link again
        // would corrupt the dirty list.
        if (!(top->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC)) {
            RzListAddHead(&RzEngineInstance->dirtyFrameList, &top->inDirtyList);
            top->object.privateFlags |= RZ_FRAME_HIERARCHY_SYNC_OBJECTS;
        }
    }

    RztAnimInterp *interp = skeleton->interpolator;
    // The common conversion is called directly, without going through the pointer for each node. A
    // missing callback means the same conversion.
    const bool inlineConversion =
        !interp->applyCallback || interp->applyCallback == RzpHAnimPlainKeyToMatrix;
    RzAffineMatrix stack[RZP_HANIM_STACK_DEPTH];
    RzInt32 depth = 0;
    RzAffineMatrix parent = start;
    for (RzInt32 i = 0; i < skeleton->nodeCount; ++i) {
        void *frame = RztAnimInterpGetFrame(interp, i);
        RzAffineMatrix local;
        if (inlineConversion)
            RzpHAnimFrameToMatrix(&local, static_cast<const RzpHAnimInterpFrame *>(frame));
        else
            interp->applyCallback(&local, frame);
        RzAffineMatrix world;
        // The node's own matrix goes on the left, its parent's on the right, the same order as in
        // ParentWorld.
        RzAffineMatrixProduct(&world, &local, &parent);
        if (!noMatrices) RzAffineMatrixCopy(&skeleton->matrices[i], &world);

        const RzpHAnimSkeletonNode *node = &skeleton->nodes[i];
        // A node without a frame still matters: its matrix is passed on to its children.
        if (RzFrame *nodeFrame = node->frame) {
            if (updateModelling) RzAffineMatrixCopy(&nodeFrame->modelling, &local);
            if (updateWorld) {
                // Only here is the result relative to the skeleton, so the part above it must be
                // multiplied in. In the other cases the start already contained it.
                if (!noMatrices && localSpace)
                    RzAffineMatrixProduct(&nodeFrame->world, &world, &above);
                else
                    RzAffineMatrixCopy(&nodeFrame->world, &world);
                // The world matrix has just been written, so the request to rebuild it is dropped,
                // or the next synchronisation would overwrite it. Objects attached to the frame
                // still have to hear of the change.
                nodeFrame->object.privateFlags = static_cast<RzUInt8>(
                    (nodeFrame->object.privateFlags & ~RZ_FRAME_SUBTREE_SYNC_WORLD) | RZ_FRAME_SUBTREE_SYNC_OBJECTS);
            } else if (updateModelling) {
                // With only the modelling matrix changed, the frame's world matrix is out of date
                // and is left to the next synchronisation.
                RzFrameMarkDirty(nodeFrame);
            }
        }

        // Sets the parent for the next node. Take flags none, push, pop, pop. Node 0 becomes the
        // parent of node 1, which saves node 0's matrix and becomes the parent of node 2. Node 2's
        // pop brings node 0 back, so node 3 is the second child of node 0.
        switch (node->nodeFlags & (RzpHAnimNodePop | RzpHAnimNodePush)) {
        case 0:
            parent = world;
            break;
        case RzpHAnimNodePush:
            // Node flags were checked when the skeleton was made; flags
            // edited since cannot overrun the stack either.
            if (depth < RZP_HANIM_STACK_DEPTH) stack[depth++] = parent;
            parent = world;
            break;
        case RzpHAnimNodePop:
            // An empty stack falls back to the start matrix. For flags that passed the check this
            // happens only at the last node, where no later node uses it.
            parent = depth > 0 ? stack[--depth] : start;
            break;
        // Both bits together keep the parent, so the next node is a sibling of this one.
        default:
            break;
        }
    }
    return RZ_TRUE;
}

// ---------------------------------------------------------------------------
// Frame data

static void *FrameConstruct(void *object, RzInt32 offset, RzInt32) {
    RzpHAnimFrameExtension *data = RZ_EXT_DATA(object, offset, RzpHAnimFrameExtension);
    data->nodeId = -1;
    data->skeleton = nullptr;
    return object;
}

static void *FrameDestruct(void *object, RzInt32 offset, RzInt32) {
    RzpHAnimFrameExtension *data = RZ_EXT_DATA(object, offset, RzpHAnimFrameExtension);
    // A skeleton belongs to the frame it names as its parent. One that names another frame only
    // loses its node links here and is not freed.
    if (RzpHAnimSkeleton *s = data->skeleton) {
        RzpHAnimSkeletonDetachFrames(s);
        if (s->parentFrame == static_cast<RzFrame *>(object)) {
            // Cleared first, so that RzpHAnimSkeletonDelete finds no matching pointer in the frame
            // being torn down.
            data->skeleton = nullptr;
            RzpHAnimSkeletonDelete(s);
        }
    }
    data->skeleton = nullptr;
    data->nodeId = -1;
    return object;
}

static void *FrameCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzpHAnimFrameExtension *from = RZ_EXT_DATA(const_cast<void *>(src), offset, RzpHAnimFrameExtension);
    RzpHAnimFrameExtension *to = RZ_EXT_DATA(dst, offset, RzpHAnimFrameExtension);
    to->nodeId = from->nodeId;
    const RzpHAnimSkeleton *s = from->skeleton;
    // A sub-skeleton shares its root's arrays and is not duplicated with the frame. The new frame
    // then has the id alone.
    if (s && !(s->flags & RzpHAnimSubSkeleton)) {
        // Passes on the source's frame size, so the copy's interpolator has room for the same
        // animation schemes.
        RzpHAnimSkeleton *copy = RzpHAnimSkeletonCreateCopy(s, s->flags, s->interpolator->maxFrameSize);
        if (!copy) return nullptr;
        RzpHAnimFrameAttachSkeleton(static_cast<RzFrame *>(dst), copy);
    }
    return dst;
}

// The skeleton's maxFrameSize as streamed: frames of schemes 1 and 2 count
// 36 bytes whatever the pointer size; other sizes count their pointers as 4
// bytes.
static RzUInt32 StreamedFrameSize(RzInt32 maxFrameSize) {
    // Needs its own case because padding gets in the way: with a 16-byte header and 8-byte
    // pointers the frame takes 44 bytes rounded to 48, and the formula below would give 40 and not
    // 36.
    if (maxFrameSize == static_cast<RzInt32>(sizeof(RzpHAnimInterpFrame))) return RZP_HANIM_INTERP_FRAME_STREAM_SIZE;
    // With a 16-byte header, 64 bytes in memory are streamed as 64 - 16 + 8 = 56.
    return static_cast<RzUInt32>(maxFrameSize) - static_cast<RzUInt32>(sizeof(RztAnimInterpFrameHeader)) + 8u;
}

// The in-memory size of a streamed frame size (pointers to their real size,
// rounded up to pointer alignment): 36 gives sizeof(RzpHAnimInterpFrame).
static RzInt32 MemoryFrameSize(RzUInt32 streamed) {
    // Below 8 the subtraction would wrap round to a huge number. The upper limit keeps a damaged
    // file from asking for enormous frames.
    if (streamed < 8u || streamed > 0x10000u) return -1;
    // With a 16-byte header, 36 gives 36 - 8 + 16 = 44, rounded up to 48 where pointers take 8
    // bytes.
    std::size_t bytes = streamed - 8u + sizeof(RztAnimInterpFrameHeader);
    return static_cast<RzInt32>(RZ_ALIGN_UP(bytes, sizeof(void *)));
}

// Must agree byte for byte with FrameStreamWrite. A frame with neither id nor skeleton reports 0,
// one with only an id 12, and a skeleton of 3 nodes 20 + 36 = 56.
static RzInt32 FrameStreamSize(const void *object, RzInt32 offset, RzInt32) {
    const RzpHAnimFrameExtension *data = RZ_EXT_DATA(const_cast<void *>(object), offset, RzpHAnimFrameExtension);
    const RzpHAnimSkeleton *s = data->skeleton;
    if (!s && data->nodeId == -1) return 0;
    if (!s || (s->flags & RzpHAnimSubSkeleton)) return 12;
    return 20 + 12 * s->nodeCount;
}

static RzByteStream *FrameStreamWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset,
                                      RzInt32) {
    const RzpHAnimFrameExtension *data = RZ_EXT_DATA(const_cast<void *>(object), offset, RzpHAnimFrameExtension);
    const RzpHAnimSkeleton *s = data->skeleton;
    // From here on a sub-skeleton is treated as no skeleton, which gives the 12-byte form with a
    // node count of 0.
    if (s && (s->flags & RzpHAnimSubSkeleton)) s = nullptr;
    RzUInt8 head[20];
    RzStoreLE32(head, RZP_HANIM_STREAM_VERSION);
    RzStoreLE32(head + 4, static_cast<RzUInt32>(data->nodeId));
    RzStoreLE32(head + 8, s ? static_cast<RzUInt32>(s->nodeCount) : 0u);
    if (!s) return RzByteStreamWrite(stream, head, 12);
    RzStoreLE32(head + 12, s->flags);
    RzStoreLE32(head + 16, StreamedFrameSize(s->interpolator->maxFrameSize));
    if (!RzByteStreamWrite(stream, head, sizeof head)) return nullptr;
    // Frame pointers are not written, so after a read the links must be made again by
    // RzpHAnimSkeletonAttachFrames.
    for (RzInt32 i = 0; i < s->nodeCount; ++i) {
        RzUInt8 node[12];
        RzStoreLE32(node, static_cast<RzUInt32>(s->nodes[i].nodeId));
        RzStoreLE32(node + 4, static_cast<RzUInt32>(s->nodes[i].nodeIndex));
        RzStoreLE32(node + 8, static_cast<RzUInt32>(s->nodes[i].nodeFlags));
        if (!RzByteStreamWrite(stream, node, sizeof node)) return nullptr;
    }
    return stream;
}

static RzByteStream *FrameStreamRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                     RzInt32) {
    RzpHAnimFrameExtension *data = RZ_EXT_DATA(object, offset, RzpHAnimFrameExtension);
    RzFrame *frame = static_cast<RzFrame *>(object);
    RzUInt8 head[12];
    if (length < static_cast<RzInt32>(sizeof head)) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        return nullptr;
    }
    if (!RzByteStreamReadRequired(stream, head, sizeof head)) return nullptr;
    if (RzLoadLE32(head) != RZP_HANIM_STREAM_VERSION) return nullptr;
    // Stored before the rest has been checked, so the frame keeps this id even if the skeleton
    // after it turns out to be bad.
    data->nodeId = RzLoadLEInt32(head + 4);
    RzInt32 count = RzLoadLEInt32(head + 8);
    RzInt32 consumed = sizeof head;
    // A count of 0, or a negative one, means an id without a skeleton.
    if (count > 0) {
        // The node count must agree with the chunk's length before anything
        // is allocated for it.
        if (count > (length - 20) / 12) {
            // Dividing the length avoids multiplying an unchecked count. A chunk of 56 bytes has
            // room for (56 - 20) / 12 = 3 nodes; one shorter than 32 bytes has room for none.
            RzErrorSet(RZP_HANIM_PLUGIN_ID, RZP_HANIM_ERR_BAD_SKELETON);
            return nullptr;
        }
        RzUInt8 more[8];
        if (!RzByteStreamReadRequired(stream, more, sizeof more)) return nullptr;
        // A sub-skeleton never travels in streams: one read would own
        // nothing and leak its nodes.
        RzUInt32 flags = RzLoadLE32(more) & ~static_cast<RzUInt32>(RzpHAnimSubSkeleton);
        RzInt32 frameSize = MemoryFrameSize(RzLoadLE32(more + 4));
        if (frameSize < 0) {
            RzErrorSet(RZP_HANIM_PLUGIN_ID, RZP_HANIM_ERR_BAD_SKELETON);
            return nullptr;
        }
        // Until the end of the checks the new skeleton is held only by s, so each failure below
        // must free it.
        RzpHAnimSkeleton *s = SkeletonMake(count, flags, frameSize, true);
        if (!s) return nullptr;
        for (RzInt32 i = 0; i < count; ++i) {
            RzUInt8 node[12];
            if (!RzByteStreamReadRequired(stream, node, sizeof node)) {
                SkeletonFree(s);
                return nullptr;
            }
            s->nodes[i].nodeId = RzLoadLEInt32(node);
            // Replaces the index SkeletonMake assigned, so the file's numbering is kept even where
            // it differs from the array position.
            s->nodes[i].nodeIndex = RzLoadLEInt32(node + 4);
            s->nodes[i].nodeFlags = RzLoadLEInt32(node + 8);
            s->nodes[i].frame = nullptr;
        }
        // Flags from a file need the same check as those given to RzpHAnimSkeletonCreate, because
        // the matrix pass walks them in the same way.
        if (!NodeFlagsFitStack(s->nodes, count)) {
            SkeletonFree(s);
            RzErrorSet(RZP_HANIM_PLUGIN_ID, RZP_HANIM_ERR_BAD_SKELETON);
            return nullptr;
        }
        // A skeleton the frame owned already would be lost.
        if (data->skeleton && data->skeleton->parentFrame == frame) RzpHAnimSkeletonDelete(data->skeleton);
        // Reached only when the whole skeleton has been read and checked, so a failed read leaves
        // the frame's earlier skeleton in place.
        data->skeleton = s;
        s->parentFrame = frame;
        // The 8 bytes are the flags and the frame size. The length test above bounds count, so
        // this cannot overflow.
        consumed += 8 + 12 * count;
    }
    // Bytes past what this version knows are left unread by nobody else.
    if (length > consumed && !RzByteStreamSkip(stream, static_cast<RzUInt32>(length - consumed))) return nullptr;
    return stream;
}

// ---------------------------------------------------------------------------
// Plug-in set-up

static void *HAnimOpen(void *object, RzInt32, RzInt32) {
    // Values that make no sense are corrected here and not in the setter: at least one entry a
    // block, and no blocks in advance for a negative count.
    RzUInt32 perBlock = poolEntriesPerBlock > 0 ? static_cast<RzUInt32>(poolEntriesPerBlock) : 1u;
    RzUInt32 blocks = poolPreallocatedBlocks > 0 ? static_cast<RzUInt32>(poolPreallocatedBlocks) : 0u;
    skeletonPool = RzEntryPoolNewInPlace(sizeof(RzpHAnimSkeleton), perBlock, 4, blocks, nullptr, kPoolHint);
    if (!skeletonPool) return RzErrorNull(RZ_ERR_NO_MEMORY);
    // Registers the plain key scheme only if it is not there yet, so opening the engine again does
    // not register it twice.
    if (!RztAnimGetScheme(RZP_HANIM_PLAIN_SCHEME_ID) && !RzpHAnimRegisterPlainKeyScheme()) {
        // A failed open gives the pool back itself and clears the pointer, which SkeletonMake
        // tests.
        RzEntryPoolDelete(skeletonPool);
        skeletonPool = nullptr;
        return nullptr;
    }
    return object;
}

static void *HAnimClose(void *object, RzInt32, RzInt32) {
    // Skeletons must be deleted before this. The pool takes back only their records, not their
    // matrices, nodes or interpolators, and SkeletonFree needs the pool to still exist.
    if (skeletonPool) {
        RzEntryPoolDelete(skeletonPool);
        skeletonPool = nullptr;
    }
    return object;
}

// Takes effect at the next engine open, so call it before that. A pool that already exists keeps
// its sizes.
RzBool RzpHAnimSetSkeletonPoolParams(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    poolEntriesPerBlock = entriesPerBlock;
    poolPreallocatedBlocks = preallocatedBlocks;
    return RZ_TRUE;
}

// Null while the engine is not open.
const RzEntryPool *RzpHAnimSkeletonPool(void) { return skeletonPool; }

RzBool RzpHAnimAttach(void) {
    // HAnimOpen does not run here but when the engine opens; this only registers it.
    if (RzEngineAddExtension(0, RZP_HANIM_PLUGIN_ID, HAnimOpen, HAnimClose) < 0) return RZ_FALSE;
    frameDataOffset = RzFrameAddExtension(sizeof(RzpHAnimFrameExtension), RZP_HANIM_PLUGIN_ID, FrameConstruct,
                                          FrameDestruct, FrameCopy);
    if (frameDataOffset < 0) return RZ_FALSE;
    // Comes after the frame extension because the handlers belong to the data registered under the
    // same id. A failure here does not undo the earlier registrations.
    if (RzFrameAddStreamHandlers(RZP_HANIM_PLUGIN_ID, FrameStreamRead, FrameStreamWrite, FrameStreamSize) < 0)
        return RZ_FALSE;
    return RZ_TRUE;
}

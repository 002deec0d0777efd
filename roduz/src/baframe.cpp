// Frames: creation and destruction, hierarchy edits, cloning, matrix edits and
// the frame module that owns the frame pool.
#include "baframe.h"

#include "badevice.h"
#include "basync.h"
#include "rzmodules.h"

namespace {

struct FrameModule {
    RzEntryPool *pool;
};

const RzMemoryHint kFramePoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, 0x0E);
const RzMemoryHint kFrameHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x0E);
// Rows of the frame's matrices start at multiples of 16 inside the record on
// both pointer sizes; entries aligned to 16 keep them aligned for SSE loads.
const RzUInt32 kFrameAlignment = 16;

RzExtensionRegistry frameRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzFrame));
RzInt32 frameModuleOffset = -1;
RzInt32 poolEntriesPerBlock = 50;
RzInt32 poolPreallocatedBlocks = 1;

RzEntryPool *FramePool() { return RZ_ENGINE_DATA(frameModuleOffset, FrameModule)->pool; }

void *FrameModuleOpen(void *object, RzInt32 offset, RzInt32) {
    frameModuleOffset = offset;
    RzListInit(&static_cast<RzEngineContext *>(object)->dirtyFrameList);
    FrameModule *module = RZ_EXT_DATA(object, offset, FrameModule);
    module->pool = RzEntryPoolNewInPlace(static_cast<RzUInt32>(frameRegistry.currentSize),
                                         static_cast<RzUInt32>(poolEntriesPerBlock), kFrameAlignment,
                                         static_cast<RzUInt32>(poolPreallocatedBlocks), nullptr, kFramePoolHint);
    if (!module->pool) return RzErrorNull(RZ_ERR_NO_MEMORY);
    return object;
}

// Frames still alive go with the pool, without their destructors.
void *FrameModuleClose(void *object, RzInt32 offset, RzInt32) {
    FrameModule *module = RZ_EXT_DATA(object, offset, FrameModule);
    if (module->pool) RzEntryPoolDelete(module->pool);
    module->pool = nullptr;
    RzListInit(&static_cast<RzEngineContext *>(object)->dirtyFrameList);
    return object;
}

// Unlinks every attached object and leaves it without a frame.
void UnlinkObjects(RzFrame *frame) {
    RzListNode *head = &frame->objectList;
    while (!RzListEmpty(head)) {
        RzListNode *node = head->next;
        RzListRemoveInit(node);
        RZ_CONTAINER(node, RzFramedObjectHeader, inFrame)->object.parent = nullptr;
    }
}

// Takes the frame out of its parent's child list; parent and sibling cleared.
void RemoveFromParent(RzFrame *frame) {
    RzFrame *parent = RzFrameParent(frame);
    if (parent) {
        RzFrame **link = &parent->child;
        while (*link && *link != frame) link = &(*link)->next;
        if (*link) *link = frame->next;
    }
    frame->object.parent = nullptr;
    frame->next = nullptr;
}

void LeaveDirtyList(RzFrame *frame) {
    if (frame->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC) {
        RzListRemoveInit(&frame->inDirtyList);
        frame->object.privateFlags &= static_cast<RzUInt8>(~RZ_FRAME_HIERARCHY_SYNC);
    }
}

// Destroys one frame of a tree that goes as a whole (links are not repaired).
void DestroyTreeFrame(RzFrame *frame) {
    RzExtensionRegistryDestruct(&frameRegistry, frame);
    LeaveDirtyList(frame);
    UnlinkObjects(frame);
    RzEntryPoolFree(FramePool(), frame);
}

// Returns the copies of a clone that failed to the pool without destructors
// (those whose constructors ran have had their destructors called already).
void FreeCopies(RzFrame *copyRoot) {
    RzEntryPool *pool = FramePool();
    RzFrameWalkBelow(
        copyRoot, [](RzFrame *) { return true; }, [pool](RzFrame *copy) { RzEntryPoolFree(pool, copy); });
    RzEntryPoolFree(pool, copyRoot);
}

// A fresh copy of source's fixed part: header bytes and matrices, no links,
// no objects, root := copyRoot (itself when null).
RzFrame *NewCopy(const RzFrame *source, RzFrame *copyRoot) {
    RzFrame *copy = static_cast<RzFrame *>(RzEntryPoolAlloc(FramePool(), kFrameHint));
    if (!copy) return nullptr;
    copy->object = source->object;
    copy->object.parent = nullptr;
    RzListInit(&copy->inDirtyList);
    RzAffineMatrixCopy(&copy->modelling, &source->modelling);
    RzAffineMatrixCopy(&copy->world, &source->world);
    RzListInit(&copy->objectList);
    copy->child = nullptr;
    copy->next = nullptr;
    copy->root = copyRoot ? copyRoot : copy;
    return copy;
}

}  // namespace

RzInt32 RzFrameModuleRegister(void) {
    frameModuleOffset = RzEngineAddExtension(sizeof(FrameModule), RZ_ID_FRAME_MODULE, FrameModuleOpen,
                                             FrameModuleClose);
    return frameModuleOffset;
}

RzBool RzFrameSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    poolEntriesPerBlock = entriesPerBlock;
    poolPreallocatedBlocks = preallocatedBlocks;
    return 1;
}

RzExtensionRegistry *RzFrameRegistry(void) { return &frameRegistry; }

RzInt32 RzFrameAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                            RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&frameRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzFrameAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                 RzExtensionStreamSize getSize) {
    return RzExtensionRegistrySetStreamHandlers(&frameRegistry, pluginId, read, write, getSize);
}

RzFrame *RzFrameNew(void) {
    RzEntryPool *pool = FramePool();
    RzFrame *frame = static_cast<RzFrame *>(RzEntryPoolAlloc(pool, kFrameHint));
    if (!frame) {
        return RzErrorNull<RzFrame>(RZ_ERR_NO_MEMORY);
    }
    RzObjectHeaderInit(&frame->object, RZ_OBJECT_FRAME);
    RzListInit(&frame->inDirtyList);
    RzAffineMatrixSetIdentity(&frame->modelling);
    RzAffineMatrixSetIdentity(&frame->world);
    RzListInit(&frame->objectList);
    frame->child = nullptr;
    frame->next = nullptr;
    frame->root = frame;
    if (!RzExtensionRegistryConstruct(&frameRegistry, frame)) {
        RzEntryPoolFree(pool, frame);
        return nullptr;
    }
    return frame;
}

RzBool RzFrameDelete(RzFrame *frame) {
    RzExtensionRegistryDestruct(&frameRegistry, frame);
    if (RzFrameParent(frame)) RemoveFromParent(frame);
    LeaveDirtyList(frame);
    // Each child becomes the root of its own subtree; its world matrix now
    // equals its modelling matrix, so it is queued to be rebuilt.
    RzFrame *child = frame->child;
    while (child) {
        RzFrame *next = child->next;
        child->object.parent = nullptr;
        child->next = nullptr;
        RzFrameSetSubtreeRoot(child, child);
        RzFrameMarkDirty(child);
        child = next;
    }
    frame->child = nullptr;
    UnlinkObjects(frame);
    RzEntryPoolFree(FramePool(), frame);
    return 1;
}

RzBool RzFrameDeleteTree(RzFrame *frame) {
    if (!frame) return 1;
    if (RzFrameParent(frame)) RemoveFromParent(frame);
    RzFrameWalkBelow(
        frame, [](RzFrame *) { return true; }, [](RzFrame *f) { DestroyTreeFrame(f); });
    DestroyTreeFrame(frame);
    return 1;
}

RzFrame *RzFrameSetSubtreeRoot(RzFrame *frame, RzFrame *root) {
    frame->root = root;
    RzFrameWalkBelow(
        frame,
        [root](RzFrame *f) {
            f->root = root;
            return true;
        },
        [](RzFrame *) {});
    return frame;
}

RzFrame *RzFrameAddChild(RzFrame *parent, RzFrame *child) {
    // Leaving the old parent needs no queuing of its own: the child is
    // re-rooted and queued below with its new hierarchy.
    if (RzFrameParent(child)) RemoveFromParent(child);
    child->next = parent->child;
    parent->child = child;
    child->object.parent = parent;
    RzFrameSetSubtreeRoot(child, parent->root);
    LeaveDirtyList(child);
    RzFrameMarkDirty(child);
    return parent;
}

RzFrame *RzFrameDetach(RzFrame *frame) {
    RemoveFromParent(frame);
    RzFrameSetSubtreeRoot(frame, frame);
    RzFrameMarkDirty(frame);
    return frame;
}

RzFrame *RzFrameRestoreRoots(RzFrame *frame) {
    RzFrame *parent = RzFrameParent(frame);
    return RzFrameSetSubtreeRoot(frame, parent ? parent->root : frame);
}

RzFrame *RzFrameCloneHierarchy(RzFrame *root) {
    RzFrame *copyRoot = NewCopy(root, nullptr);
    if (!copyRoot) {
        return RzErrorNull<RzFrame>(RZ_ERR_NO_MEMORY);
    }
    root->root = copyRoot;

    // First every copy is made and linked, in source order; the source frames'
    // root fields map each frame to its copy. Linking at the front reverses
    // the order of each copy's children.
    bool made = RzFrameWalkBelow(
        root,
        [copyRoot](RzFrame *source) {
            RzFrame *copy = NewCopy(source, copyRoot);
            if (!copy) return false;
            RzFrame *copyParent = RzFrameParent(source)->root;
            copy->object.parent = copyParent;
            copy->next = copyParent->child;
            copyParent->child = copy;
            source->root = copy;
            return true;
        },
        [](RzFrame *) {});
    if (!made) {
        FreeCopies(copyRoot);
        RzFrameRestoreRoots(root);
        return RzErrorNull<RzFrame>(RZ_ERR_NO_MEMORY);
    }

    // Then the plug-in data: constructors and copy callbacks, children before
    // parents. A constructor failure destroys exactly the copies whose
    // constructors ran (in the same order) and frees the rest.
    RzInt32 constructed = 0;
    bool failed = false;
    auto construct = [&constructed, &failed](RzFrame *source) {
        if (failed) return;
        RzFrame *copy = source->root;
        if (!RzExtensionRegistryConstruct(&frameRegistry, copy)) {
            failed = true;
            return;
        }
        RzExtensionRegistryCopy(&frameRegistry, copy, source);
        ++constructed;
    };
    RzFrameWalkBelow(
        root, [](RzFrame *) { return true; }, construct);
    construct(root);
    if (failed) {
        auto destroy = [&constructed](RzFrame *source) {
            if (constructed > 0) {
                RzExtensionRegistryDestruct(&frameRegistry, source->root);
                --constructed;
            }
        };
        RzFrameWalkBelow(
            root, [](RzFrame *) { return true; }, destroy);
        destroy(root);
        FreeCopies(copyRoot);
        RzFrameRestoreRoots(root);
        return nullptr;
    }

    // The copy root carries the source root's queue bits, but is not queued.
    copyRoot->object.privateFlags &= static_cast<RzUInt8>(~RZ_FRAME_HIERARCHY_SYNC);
    RzFrameMarkDirty(copyRoot);
    return copyRoot;
}

RzAffineMatrix *RzFrameWorldMatrix(RzFrame *frame) {
    if (frame->root->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC_WORLD) RzFrameSyncWorldMatrices(frame->root);
    return &frame->world;
}

RzFrame *RzFrameMarkDirty(RzFrame *frame) {
    RzFrame *root = frame->root;
    if (!(root->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC))
        RzListAddHead(&RzEngineInstance->dirtyFrameList, &root->inDirtyList);
    root->object.privateFlags |= RZ_FRAME_HIERARCHY_SYNC;
    frame->object.privateFlags |= RZ_FRAME_SUBTREE_SYNC;
    return frame;
}

RzFrame *RzFrameTranslateBy(RzFrame *frame, const RzV3d *translation, RzInt32 combine) {
    RzAffineMatrix *done = RzAffineMatrixTranslateBy(&frame->modelling, translation, combine);
    RzFrameMarkDirty(frame);
    return done ? frame : nullptr;
}

RzFrame *RzFrameApplyMatrix(RzFrame *frame, const RzAffineMatrix *matrix, RzInt32 combine) {
    RzAffineMatrix *done = RzAffineMatrixCombine(&frame->modelling, matrix, combine);
    RzFrameMarkDirty(frame);
    return done ? frame : nullptr;
}

RzFrame *RzFrameRotateAboutAxis(RzFrame *frame, const RzV3d *axis, RzReal degrees, RzInt32 combine) {
    RzAffineMatrix *done = RzAffineMatrixRotateDegrees(&frame->modelling, axis, degrees, combine);
    RzFrameMarkDirty(frame);
    return done ? frame : nullptr;
}

RzFrame *RzFrameResetMatrix(RzFrame *frame) {
    RzAffineMatrix *m = &frame->modelling;
    RzV3dSet(&m->right, 1, 0, 0);
    RzV3dSet(&m->up, 0, 1, 0);
    RzV3dSet(&m->at, 0, 0, 1);
    RzV3dSet(&m->pos, 0, 0, 0);
    m->flags |= RZ_MATRIX_TYPE_IDENTITY_ALL;
    return RzFrameMarkDirty(frame);
}

RzFrame *RzFrameRenormaliseMatrix(RzFrame *frame) {
    RzAffineMatrixRenormalise(&frame->modelling, &frame->modelling);
    return RzFrameMarkDirty(frame);
}

RzFrame *RzFrameEachChild(RzFrame *frame, RzFrameCallback callback, void *data) {
    RzFrame *child = frame->child;
    while (child) {
        RzFrame *next = child->next;
        if (!callback(child, data)) break;
        child = next;
    }
    return frame;
}

RzFrame *RzFrameEachObject(RzFrame *frame, RzFramedObjectCallback callback, void *data) {
    RzListNode *head = &frame->objectList;
    RzListNode *node = head->next;
    while (node != head) {
        RzListNode *next = node->next;
        if (!callback(RZ_CONTAINER(node, RzFramedObjectHeader, inFrame), data)) break;
        node = next;
    }
    return frame;
}

void RzFramedObjectAttach(RzFramedObjectHeader *object, RzFrame *frame) {
    if (RzFramedObjectFrame(object)) RzListRemoveInit(&object->inFrame);
    object->object.parent = frame;
    if (frame) {
        RzListAddHead(&frame->objectList, &object->inFrame);
        RzFrameMarkDirty(frame);
    }
}

void RzFramedObjectUnlink(RzFramedObjectHeader *object) { RzListRemoveInit(&object->inFrame); }

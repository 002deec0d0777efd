// Synchronisation of frame hierarchies.
#include "basync.h"

#include "badevice.h"

namespace {

void SyncObjects(RzFrame *frame) {
    RzListNode *head = &frame->objectList;
    RzListNode *node = head->next;
    while (node != head) {
        RzListNode *next = node->next;
        RzFramedObjectHeader *object = RZ_CONTAINER(node, RzFramedObjectHeader, inFrame);
        if (object->sync) object->sync(object);
        node = next;
    }
}

// Rebuilds the stale world matrices below root. A frame rebuilds when its own
// bit 2 is set or its parent was rebuilt (so a change reaches its whole
// subtree); bit 2 stays set while the frame's subtree is walked to pass this
// on and is cleared when the walk leaves it. rootRebuilt says whether the
// root's matrix was rebuilt. With tellObjects, every frame's objects are told
// and its bit 3 cleared.
void SyncBelow(RzFrame *root, bool rootRebuilt, bool tellObjects) {
    RzFrameWalkBelow(
        root,
        [root, rootRebuilt, tellObjects](RzFrame *frame) {
            RzFrame *parent = RzFrameParent(frame);
            bool inherited = parent == root ? rootRebuilt
                                            : (parent->object.privateFlags & RZ_FRAME_SUBTREE_SYNC_WORLD) != 0;
            if (inherited || (frame->object.privateFlags & RZ_FRAME_SUBTREE_SYNC_WORLD)) {
                RzAffineMatrixProduct(&frame->world, &frame->modelling, &parent->world);
                frame->object.privateFlags |= RZ_FRAME_SUBTREE_SYNC_WORLD;
            }
            if (tellObjects) {
                SyncObjects(frame);
                frame->object.privateFlags &= static_cast<RzUInt8>(~RZ_FRAME_SUBTREE_SYNC_OBJECTS);
            }
            return true;
        },
        [](RzFrame *frame) { frame->object.privateFlags &= static_cast<RzUInt8>(~RZ_FRAME_SUBTREE_SYNC_WORLD); });
}

}  // namespace

RzFrame *RzFrameSyncWorldMatrices(RzFrame *root) {
    RzUInt8 flags = root->object.privateFlags;
    bool rebuilt = (flags & RZ_FRAME_SUBTREE_SYNC_WORLD) != 0;
    if (rebuilt) RzAffineMatrixCopy(&root->world, &root->modelling);
    SyncBelow(root, rebuilt, false);
    // Objects are still to be told: bits 1 and 3 stay, and so does the queue entry.
    root->object.privateFlags =
        static_cast<RzUInt8>(flags & ~(RZ_FRAME_HIERARCHY_SYNC_WORLD | RZ_FRAME_SUBTREE_SYNC_WORLD));
    return root;
}

RzBool RzFrameSyncDirty(void) {
    RzListNode *dirty = &RzEngineInstance->dirtyFrameList;
    if (RzListEmpty(dirty)) return 1;

    // Work on the roots queued now; roots queued by a callback during the pass
    // land on the emptied engine list and wait for the next pass.
    RzListNode pending;
    pending.next = dirty->next;
    pending.prev = dirty->prev;
    pending.next->prev = &pending;
    pending.prev->next = &pending;
    RzListInit(dirty);

    while (!RzListEmpty(&pending)) {
        RzFrame *root = RZ_CONTAINER(pending.next, RzFrame, inDirtyList);
        RzListRemoveInit(&root->inDirtyList);
        // The root leaves the list before its hierarchy is processed, so
        // marking a frame of it dirty from a callback queues it again.
        RzUInt8 flags = root->object.privateFlags;
        root->object.privateFlags = static_cast<RzUInt8>(flags & ~RZ_FRAME_DIRTY_ALL);

        if (flags & RZ_FRAME_HIERARCHY_SYNC_WORLD) {
            bool rebuilt = (flags & RZ_FRAME_SUBTREE_SYNC_WORLD) != 0;
            if (rebuilt) RzAffineMatrixCopy(&root->world, &root->modelling);
            SyncObjects(root);
            SyncBelow(root, rebuilt, true);
        } else {
            SyncObjects(root);
            SyncBelow(root, false, true);
        }
    }
    return 1;
}

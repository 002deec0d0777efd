// Frames: the engine's transform nodes, linked in trees. A frame's modelling
// matrix places it in its parent; its world matrix is that matrix times all
// its ancestors' ones. Cameras, lights and atomics sit on frames and hear of
// every change of their frame's world matrix. A change puts the tree's root
// on the engine's dirty-frame list (once); a camera's render start settles
// the whole list in one pass (basync.h), and a world matrix read before that
// is settled on demand.
#ifndef BAFRAME_H
#define BAFRAME_H

#include "rztypes.h"
#include "baobject.h"
#include "plcore/bamatrix.h"
#include "plcore/batkreg.h"

// Dirty bits in the low four bits of a frame's private flags.
enum RzFrameDirtyBits : RzUInt8 {
    RZ_FRAME_HIERARCHY_SYNC_WORLD = 0x01,    // on a root: some world matrices of the tree are stale
    RZ_FRAME_HIERARCHY_SYNC_OBJECTS = 0x02,  // on a root: some attached objects must be told
    RZ_FRAME_SUBTREE_SYNC_WORLD = 0x04,      // this frame's world matrix is stale
    RZ_FRAME_SUBTREE_SYNC_OBJECTS = 0x08,    // this frame's objects must be told
    RZ_FRAME_HIERARCHY_SYNC = 0x03,          // a root is on the dirty list exactly when one of these is set
    RZ_FRAME_SUBTREE_SYNC = 0x0C,
    RZ_FRAME_DIRTY_ALL = 0x0F,
};

// Transform node; the frame registry's plug-in data follows the fixed part.
struct RzFrame {
    RzObjectHeader object;       // type 0; private flags hold the dirty bits; parent = parent frame
    RzListNode inDirtyList;      // linked only while this frame is a queued root
    RzAffineMatrix modelling;
    RzAffineMatrix world;
    RzListNode objectList;       // attached RzFramedObjectHeader records (inFrame links)
    RzFrame *child;              // first child
    RzFrame *next;               // next sibling
    RzFrame *root;               // root of the tree; a root points to itself
};

inline RzFrame *RzFrameParent(const RzFrame *frame) { return static_cast<RzFrame *>(frame->object.parent); }
inline RzAffineMatrix *RzFrameModellingMatrix(RzFrame *frame) { return &frame->modelling; }

// Callbacks of the iterators: a null result stops the walk.
typedef RzFrame *(*RzFrameCallback)(RzFrame *frame, void *data);
typedef RzFramedObjectHeader *(*RzFramedObjectCallback)(RzFramedObjectHeader *object, void *data);

// Pool parameters for the frame pool made at engine start (defaults 50 entries
// per block, 1 preallocated block). Takes effect at the next start. Returns 1.
RzBool RzFrameSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);

// The registry of frame plug-in data.
RzExtensionRegistry *RzFrameRegistry(void);
// Reserves plug-in data in every frame: offset, or -1 (see batkreg.h).
RzInt32 RzFrameAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                            RzExtensionDestructor destructor, RzExtensionCopy copy);
// Stream callbacks of already registered frame plug-in data: offset or -1.
RzInt32 RzFrameAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                 RzExtensionStreamSize getSize);

// A new root frame with identity matrices (flags 0x20003), no children and
// no objects. Null when the pool has no entry (0x80000013) or a plug-in
// constructor failed (then no destructor runs). Started engine only.
RzFrame *RzFrameNew(void);
// Destroys one frame: plug-in destructors, detach from its parent, off the
// dirty list. Its children become roots of their own subtrees and are queued
// for synchronisation (their world matrices now equal their modelling
// matrices); its attached objects are unlinked and left without a frame.
// Returns 1.
RzBool RzFrameDelete(RzFrame *frame);
// Destroys a frame without a parent and its whole subtree (children before
// parents); attached objects are unlinked and left without a frame. Null is
// accepted. Returns 1.
RzBool RzFrameDeleteTree(RzFrame *frame);

// Makes child the first child of parent (taking it from its previous parent
// first) and marks it dirty. Returns parent.
RzFrame *RzFrameAddChild(RzFrame *parent, RzFrame *child);
// Takes a frame from its parent (the caller makes sure it has one); it becomes
// the root of its subtree and is marked dirty. Returns the frame.
RzFrame *RzFrameDetach(RzFrame *frame);
// Sets the root pointer of a frame and all its descendants. Returns frame.
RzFrame *RzFrameSetSubtreeRoot(RzFrame *frame, RzFrame *root);

// Copies a hierarchy (matrices, header bytes, plug-in data through the copy
// callbacks; no objects). The copy root is queued so that the next
// synchronisation computes every world matrix of the copy. Afterwards each
// source frame's root field points to its copy (callers map frames through
// it) until RzFrameRestoreRoots is run on the source. Null on failure, with
// the source's roots already restored and nothing left allocated.
RzFrame *RzFrameCloneHierarchy(RzFrame *root);
// Puts the root pointers of a frame and its descendants back (the parent's
// root, or the frame itself for a frame without parent). Returns frame.
RzFrame *RzFrameRestoreRoots(RzFrame *frame);

inline RzFrame *RzFrameRootOf(const RzFrame *frame) { return frame->root; }
// The root's bits 0-1: non-zero while matrices or objects of the hierarchy
// are stale.
inline RzInt32 RzFrameHierarchyNeedsSync(const RzFrame *frame) {
    return frame->root->object.privateFlags & RZ_FRAME_HIERARCHY_SYNC;
}

// The frame's world matrix, recomputed first if anything in its tree is
// stale.
RzAffineMatrix *RzFrameWorldMatrix(RzFrame *frame);

// Queues the frame's root (once) and marks the frame's matrix and objects
// stale. Returns frame.
RzFrame *RzFrameMarkDirty(RzFrame *frame);

// Modelling-matrix edits with a combine mode (0 replace, 1 before, 2 after).
// The frame is marked dirty in every case; null (0x80000003) for a bad mode,
// with the matrix unchanged.
RzFrame *RzFrameTranslateBy(RzFrame *frame, const RzV3d *translation, RzInt32 combine);
RzFrame *RzFrameApplyMatrix(RzFrame *frame, const RzAffineMatrix *matrix, RzInt32 combine);
RzFrame *RzFrameRotateAboutAxis(RzFrame *frame, const RzV3d *axis, RzReal degrees, RzInt32 combine);
// Rows := identity; the flags word gains 0x20003. Returns frame.
RzFrame *RzFrameResetMatrix(RzFrame *frame);
// Re-orthonormalises the modelling matrix in place. Returns frame.
RzFrame *RzFrameRenormaliseMatrix(RzFrame *frame);

// Calls callback for every child / attached object in list order; the next
// element is read ahead of each call, which lets the callback unlink the one
// it is given. Stops at the first null result. Returns frame.
RzFrame *RzFrameEachChild(RzFrame *frame, RzFrameCallback callback, void *data);
RzFrame *RzFrameEachObject(RzFrame *frame, RzFramedObjectCallback callback, void *data);

#endif

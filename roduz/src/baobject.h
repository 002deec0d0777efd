// The common head of engine objects and the head of the objects that hang on
// frames (cameras, lights and atomics).
#ifndef BAOBJECT_H
#define BAOBJECT_H

#include "rztypes.h"

struct RzFrame;

// Object kinds stored in the header's type byte.
enum RzObjectType : RzUInt8 {
    RZ_OBJECT_FRAME = 0,
    RZ_OBJECT_ATOMIC = 1,
    RZ_OBJECT_CLUMP = 2,
    RZ_OBJECT_LIGHT = 3,
    RZ_OBJECT_CAMERA = 4,
    RZ_OBJECT_TEXTURE_DICTIONARY = 6,
    RZ_OBJECT_WORLD = 7,
};

// Head of every engine object. For a frame the parent is its parent frame;
// for a framed object it is the frame it hangs on.
struct RzObjectHeader {
    RzUInt8 type;
    RzUInt8 subType;
    RzUInt8 flags;
    RzUInt8 privateFlags;
    void *parent;
};

struct RzFramedObjectHeader;

// Called when the world matrix of the object's frame may have changed.
typedef RzFramedObjectHeader *(*RzFramedObjectSyncFunc)(RzFramedObjectHeader *object);

// Head of cameras, lights and atomics: the object header (parent = frame),
// the link in the frame's object list and the sync callback.
struct RzFramedObjectHeader {
    RzObjectHeader object;
    RzListNode inFrame;
    RzFramedObjectSyncFunc sync;
};

// Fills an object header: the given type, every other byte 0, no parent.
inline void RzObjectHeaderInit(RzObjectHeader *header, RzUInt8 type) {
    header->type = type;
    header->subType = 0;
    header->flags = 0;
    header->privateFlags = 0;
    header->parent = nullptr;
}

// Fills a framed-object head: header of the given type, no frame, an empty
// frame link (so unlinking before attaching is safe) and the sync callback.
inline void RzFramedObjectInit(RzFramedObjectHeader *object, RzUInt8 type, RzFramedObjectSyncFunc sync) {
    RzObjectHeaderInit(&object->object, type);
    RzListInit(&object->inFrame);
    object->sync = sync;
}

// The frame an object hangs on, or null.
inline RzFrame *RzFramedObjectFrame(const RzFramedObjectHeader *object) {
    return static_cast<RzFrame *>(object->object.parent);
}

// Moves the object to a frame (null: to no frame): it leaves its previous
// frame's object list, takes the new frame, is linked at the front of the new
// frame's object list and the frame is marked dirty. Defined with frames.
void RzFramedObjectAttach(RzFramedObjectHeader *object, RzFrame *frame);
// Takes the object out of its frame's object list; the frame pointer stays.
// Safe to call on an object that is not linked.
void RzFramedObjectUnlink(RzFramedObjectHeader *object);

#endif

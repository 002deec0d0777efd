// 2D objects: the record pool, initialisation, emptying and the object
// stream's header and body dispatch.
#include "object.h"

#include <cstring>

#include "gstate.h"
#include "path.h"
#include "plcore/babinary.h"
#include "plcore/babinmtx.h"
#include "plcore/baerr.h"

// Manages the pooled records behind all four kinds of 2D object and starts their loading from a
// stream. The type field steers everything: Rzt2dObjectReadHeader sets it, Rzt2dObjectReadBody
// picks the reader by it, and Rzt2dObjectEmpty uses it to decide which union member to release.
// Emptying a scene recurses through its children. The module must be open before a record is
// allocated, and a record is emptied before it is freed.
static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_OBJECT);
static const RzMemoryHint kObjectPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_OBJECT);

// Type of the matrix chunk after an object's header.
static const RzUInt32 kMatrixChunk = 0x0D;

RzBool Rzt2dObjectModuleOpen(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->objectPool = RzEntryPoolNew(sizeof(Rzt2dObject), RZT2D_OBJECT_POOL_BLOCK, RZT2D_OBJECT_POOL_ALIGN,
                                       kObjectPoolHint);
    return state->objectPool != nullptr;
}

void Rzt2dObjectModuleClose(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    // No record is emptied here, so whatever live objects still hold must be released before the
    // module closes.
    RzEntryPoolDelete(state->objectPool);
    state->objectPool = nullptr;
}

Rzt2dObject *Rzt2dObjectAlloc(void) {
    RzEntryPool *pool = Rzt2dState()->objectPool;
    if (!pool) return RzErrorNull<Rzt2dObject>(RZ_ERR_BAD_STATE);
    Rzt2dObject *object = static_cast<Rzt2dObject *>(RzEntryPoolAlloc(pool, kObjectHint));
    return object ? object : RzErrorNull<Rzt2dObject>(RZ_ERR_NO_MEMORY);
}

// Returns only the record's memory; anything its data still points to is lost unless
// Rzt2dObjectEmpty ran first.
void Rzt2dObjectFree(Rzt2dObject *object) {
    if (object) RzEntryPoolFree(Rzt2dState()->objectPool, object);
}

Rzt2dObject *Rzt2dObjectCopy(Rzt2dObject *destination, const Rzt2dObject *source) {
    // A shallow copy: both records then name the same children, path or representation and no
    // reference count is raised, so only one of the two may be emptied.
    std::memcpy(destination, source, sizeof *destination);
    return destination;
}

Rzt2dObject *Rzt2dObjectInit(Rzt2dObject *object, RzUInt32 type) {
    // Whatever the record held is forgotten, not freed, so this suits a fresh or emptied record.
    std::memset(object, 0, sizeof *object);
    object->type = type;
    object->depth = RZT2D_OBJECT_DEPTH_INITIAL;
    RzAffineMatrixSetIdentity(&object->transform);
    RzAffineMatrixSetIdentity(&object->secondMatrix);
    for (int i = 0; i < 4; ++i) {
        object->colourMultiplier[i] = 1.0f;
        object->colourOffset[i] = 0.0f;
    }
    // 6 has the visible bit (4) but not the unlocked bit (1), so a new scene counts as locked
    // until that bit is set.
    object->flags = RZT2D_OBJECT_FLAGS_INITIAL;
    return object;
}

Rzt2dObject *Rzt2dObjectSetVisible(Rzt2dObject *object, RzBool visible) {
    // Compares with 1 exactly: passing the result of a flag test such as flags & 4 would hide the
    // object.
    if (visible == RZ_TRUE) {
        object->flags |= RZT2D_OBJECT_VISIBLE;
    } else {
        object->flags &= ~RZT2D_OBJECT_VISIBLE;
    }
    return object;
}

// Empties every child of a scene (pointers or inline records) and frees the
// pointed records of an unlocked one. The AND of the children's results.
static RzBool EmptyChildren(Rzt2dObject *scene) {
    Rzt2dSceneData *s = &scene->data.scene;
    RzBool all = RZ_TRUE;
    if (!s->children) return all;
    const RzInt32 n = RzGrowArrayCount(s->children);
    for (RzInt32 i = 0; i < n; ++i) {
        Rzt2dObject *child;
        if (scene->flags & RZT2D_OBJECT_UNLOCKED) {
            // An unlocked array stores pointers, so the slot's address is dereferenced once more
            // to reach the child.
            child = *static_cast<Rzt2dObject **>(RzGrowArrayAt(s->children, i));
            if (!child) continue;
            if (!Rzt2dObjectEmpty(child)) all = RZ_FALSE;
            // Freed after emptying, which still reads the child's type and data.
            Rzt2dObjectFree(child);
        } else {
            // The record lies inside the array and did not come from the pool on its own, so it is
            // emptied but not freed; its memory goes with the array.
            child = static_cast<Rzt2dObject *>(RzGrowArrayAt(s->children, i));
            if (!Rzt2dObjectEmpty(child)) all = RZ_FALSE;
        }
    }
    return all;
}

RzBool Rzt2dObjectEmpty(Rzt2dObject *object) {
    RzBool result = RZ_TRUE;
    switch (object->type) {
        case RZT2D_OBJECT_SCENE:
            RzGrowArrayDelete(object->data.scene.depthIndex);
            object->data.scene.depthIndex = nullptr;
            // Has to precede the deletion of the child array, where a locked scene's records live.
            result = EmptyChildren(object);
            RzGrowArrayDelete(object->data.scene.children);
            break;
        case RZT2D_OBJECT_SHAPE:
            Rzt2dShapeEmpty(object);
            break;
        case RZT2D_OBJECT_PICK_REGION:
            Rzt2dPathDestroy(object->data.pick.path);
            break;
        case RZT2D_OBJECT_STRING:
            Rzt2dStringEmpty(object);
            break;
        default:
            break;
    }
    // Clears the pointers just released, so that emptying the object again does not release them
    // twice. The type is kept.
    std::memset(&object->data, 0, sizeof object->data);
    return result;
}

Rzt2dObject *Rzt2dObjectReadHeader(Rzt2dObject *object, RzByteStream *stream) {
    RzUInt8 header[RZT2D_OBJECT_HEADER_SIZE];
    if (!RzByteStreamReadRequired(stream, header, sizeof header)) return nullptr;
    // Bytes 0 to 3 are read but not used. Type is at 4, depth at 8, the four multipliers fill 12
    // to 27 and the four offsets 28 to 43.
    object->type = RzLoadLE32(header + 4);
    object->depth = RzLoadLEInt32(header + 8);
    for (int i = 0; i < 4; ++i) {
        object->colourMultiplier[i] = RzLoadLEReal(header + 12 + 4 * i);
        object->colourOffset[i] = RzLoadLEReal(header + 28 + 4 * i);
    }
    // Not taken from the stream. The data union is left alone too, so a fresh pool record needs
    // Rzt2dObjectInit first, or emptying it after a failed read would follow stray pointers.
    object->flags = RZT2D_OBJECT_FLAGS_INITIAL;
    if (!RzByteStreamSeekChunk(stream, kMatrixChunk, nullptr, nullptr)) return nullptr;
    if (!RzAffineMatrixChunkRead(stream, &object->transform)) return nullptr;
    return object;
}

Rzt2dObject *Rzt2dObjectReadBody(Rzt2dObject *object, RzByteStream *stream, const Rzt2dShapeRepTable *table) {
    switch (object->type) {
        case RZT2D_OBJECT_SCENE:
            return Rzt2dSceneReadBody(object, stream, table);
        case RZT2D_OBJECT_SHAPE:
            return Rzt2dShapeReadBody(object, stream, table);
        case RZT2D_OBJECT_PICK_REGION:
            return Rzt2dPickRegionReadBody(object, stream);
        case RZT2D_OBJECT_STRING:
            return Rzt2dStringReadBody(object, stream);
        default:
            // The type came from the stream, so an unknown one is reported as a read error.
            return RzErrorNull<Rzt2dObject>(RZ_ERR_STREAM_READ);
    }
}

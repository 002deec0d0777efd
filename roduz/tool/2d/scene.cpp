// 2D scenes: children held inline once locked, the depth index, and the
// scene stream with its table of shared shape representations.
#include <algorithm>
#include <cstring>

#include "gstate.h"
#include "object.h"
#include "plcore/baerr.h"

static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_OBJECT);
static const RzMemoryHint kToolkitHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_TOOLKIT);

// Builds the depth index of a locked scene over its inline children, sorted
// by ascending depth (children of equal depth keep their order). 0 when
// memory ran out (the scene then has no index).
static bool BuildDepthIndex(Rzt2dObject *scene) {
    Rzt2dSceneData *s = &scene->data.scene;
    RzGrowArrayDelete(s->depthIndex);
    s->depthIndex = RzGrowArrayNew(sizeof(Rzt2dDepthEntry), kToolkitHint);
    if (!s->depthIndex) return false;
    const RzInt32 n = s->children ? RzGrowArrayCount(s->children) : 0;
    if (n > 0) {
        Rzt2dDepthEntry *entries = static_cast<Rzt2dDepthEntry *>(RzGrowArrayPushMany(s->depthIndex, n, kToolkitHint));
        if (!entries) {
            RzGrowArrayDelete(s->depthIndex);
            s->depthIndex = nullptr;
            return false;
        }
        for (RzInt32 i = 0; i < n; ++i) {
            Rzt2dObject *child = static_cast<Rzt2dObject *>(RzGrowArrayAt(s->children, i));
            entries[i] = {child, child->depth};
        }
        std::stable_sort(entries, entries + n,
                         [](const Rzt2dDepthEntry &a, const Rzt2dDepthEntry &b) { return a.depth < b.depth; });
    }
    s->reserved = 0;
    return true;
}

Rzt2dObject *Rzt2dSceneLock(Rzt2dObject *scene) {
    if (!(scene->flags & RZT2D_OBJECT_UNLOCKED)) return scene;
    Rzt2dSceneData *s = &scene->data.scene;
    const RzInt32 n = s->children ? RzGrowArrayCount(s->children) : 0;
    RzGrowArray *records = RzGrowArrayNew(sizeof(Rzt2dObject), kObjectHint);
    if (!records) return nullptr;
    Rzt2dObject *inline_ = n > 0 ? static_cast<Rzt2dObject *>(RzGrowArrayPushMany(records, n, kObjectHint)) : nullptr;
    if (n > 0 && !inline_) {
        RzGrowArrayDelete(records);
        return nullptr;
    }
    for (RzInt32 i = 0; i < n; ++i) {
        Rzt2dObject *child = *static_cast<Rzt2dObject **>(RzGrowArrayAt(s->children, i));
        if (child) {
            Rzt2dObjectCopy(&inline_[i], child);
            Rzt2dObjectFree(child);
        } else {
            std::memset(&inline_[i], 0, sizeof inline_[i]);
        }
    }
    RzGrowArrayDelete(s->children);
    s->children = records;
    s->childCount = n;
    scene->flags &= ~RZT2D_OBJECT_UNLOCKED;
    // Without memory for the index the scene is still whole; it is rebuilt
    // by the next read.
    BuildDepthIndex(scene);
    return scene;
}

RzInt32 Rzt2dSceneChildCount(const Rzt2dObject *scene) { return scene->data.scene.childCount; }

Rzt2dObject *Rzt2dSceneChild(Rzt2dObject *scene, RzInt32 index) {
    RzGrowArray *children = scene->data.scene.children;
    if (!children || index < 0 || index >= RzGrowArrayCount(children)) return nullptr;
    if (scene->flags & RZT2D_OBJECT_UNLOCKED) return *static_cast<Rzt2dObject **>(RzGrowArrayAt(children, index));
    return static_cast<Rzt2dObject *>(RzGrowArrayAt(children, index));
}

Rzt2dObject *Rzt2dSceneForAllChildren(Rzt2dObject *scene, Rzt2dObjectCallback callback, void *data) {
    if (scene->flags & RZT2D_OBJECT_UNLOCKED) return scene;
    RzGrowArray *children = scene->data.scene.children;
    const RzInt32 n = children ? RzGrowArrayCount(children) : 0;
    for (RzInt32 i = 0; i < n; ++i) callback(static_cast<Rzt2dObject *>(RzGrowArrayAt(children, i)), scene, data);
    return scene;
}

// Drops the table's reference on each representation and frees the table.
static void ReleaseTable(RzGrowArray *table) {
    if (!table) return;
    const RzInt32 n = RzGrowArrayCount(table);
    for (RzInt32 i = 0; i < n; ++i) Rzt2dShapeRepRelease(*static_cast<Rzt2dShapeRep **>(RzGrowArrayAt(table, i)));
    RzGrowArrayDelete(table);
}

// Reads the representation table of a top scene. Entries are added as they
// are read, so a count larger than the stream fails at its end rather than
// by allocating for it.
static RzGrowArray *ReadTable(RzByteStream *stream) {
    RzInt32 count;
    if (!RzByteStreamReadInt32(stream, &count)) return nullptr;
    if (count < 0) return RzErrorNull<RzGrowArray>(RZ_ERR_STREAM_READ);
    RzGrowArray *table = RzGrowArrayNew(sizeof(Rzt2dShapeRep *), kToolkitHint);
    if (!table) return RzErrorNullModule<RzGrowArray>(RZT2D_PLUGIN_ID, RZ_ERR_NO_MEMORY);
    for (RzInt32 i = 0; i < count; ++i) {
        Rzt2dShapeRep *rep = Rzt2dShapeRepStreamRead(stream);
        void *slot = rep ? RzGrowArrayPush(table, kToolkitHint) : nullptr;
        if (!slot) {
            Rzt2dShapeRepRelease(rep);
            ReleaseTable(table);
            return nullptr;
        }
        *static_cast<Rzt2dShapeRep **>(slot) = rep;
    }
    return table;
}

Rzt2dObject *Rzt2dSceneReadBody(Rzt2dObject *scene, RzByteStream *stream, const Rzt2dShapeRepTable *table) {
    Rzt2dSceneData *s = &scene->data.scene;
    RzInt32 n;
    if (!RzByteStreamReadInt32(stream, &n)) return nullptr;
    if (n < 0) return RzErrorNull<Rzt2dObject>(RZ_ERR_STREAM_READ);
    // The children are read straight into inline records: the scene is
    // locked from the start.
    scene->flags &= ~RZT2D_OBJECT_UNLOCKED;
    s->children = RzGrowArrayNew(sizeof(Rzt2dObject), kObjectHint);
    if (!s->children) return nullptr;
    s->childCount = 0;

    RzGrowArray *own = nullptr;
    Rzt2dShapeRepTable top = {nullptr, 0};
    if (!table) {
        own = ReadTable(stream);
        if (!own) return nullptr;
        top.reps = static_cast<Rzt2dShapeRep **>(RzGrowArrayData(own));
        top.count = RzGrowArrayCount(own);
        table = &top;
    }
    // A child that fails leaves the stream out of step: the scene fails.
    bool ok = true;
    for (RzInt32 i = 0; ok && i < n; ++i) {
        Rzt2dObject *child = static_cast<Rzt2dObject *>(RzGrowArrayPush(s->children, kObjectHint));
        if (!child) {
            ok = false;
            break;
        }
        std::memset(child, 0, sizeof *child);
        s->childCount = i + 1;
        ok = Rzt2dObjectReadHeader(child, stream) && Rzt2dObjectReadBody(child, stream, table);
    }
    ReleaseTable(own);
    if (!ok || !BuildDepthIndex(scene)) return nullptr;
    return scene;
}

Rzt2dObject *Rzt2dSceneStreamRead(RzByteStream *stream) {
    Rzt2dObject *scene = Rzt2dObjectAlloc();
    if (!scene) return nullptr;
    Rzt2dObjectInit(scene, RZT2D_OBJECT_SCENE);
    bool ok = Rzt2dObjectReadHeader(scene, stream) != nullptr;
    if (ok && scene->type != RZT2D_OBJECT_SCENE) {
        // Whatever the header says, the record holds scene data.
        scene->type = RZT2D_OBJECT_SCENE;
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        ok = false;
    }
    scene->type = RZT2D_OBJECT_SCENE;
    if (!ok || !Rzt2dSceneReadBody(scene, stream, nullptr)) {
        Rzt2dSceneDestroy(scene);
        return nullptr;
    }
    return scene;
}

RzBool Rzt2dSceneDestroy(Rzt2dObject *scene) {
    if (!scene) return RZ_FALSE;
    Rzt2dObjectEmpty(scene);
    Rzt2dObjectFree(scene);
    return RZ_TRUE;
}

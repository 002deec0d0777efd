// Property lists: the animated object's children and one record per child
// of what the keyframes applied to it.
#include <cstring>

#include "rzt2danim.h"
#include "plcore/baerr.h"

// Keeps two parallel arrays for an animated object: its children, and one record per child at the
// same index. Setup makes room in both arrays before it walks the scene, so the walk itself need
// not handle a failed push. Null, non-scene and unlocked objects get empty arrays rather than an
// error. Release doubles as the failure path of setup.
static const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_RECORD);

static Rzt2dObject *AddChild(Rzt2dObject *child, Rzt2dObject *, void *data) {
    RzGrowArray *children = static_cast<RzGrowArray *>(data);
    // Room was made for every child before the walk.
    *static_cast<Rzt2dObject **>(RzGrowArrayPush(children, kRecordHint)) = child;
    return child;
}

Rzt2dAnimProps *Rzt2dAnimPropsInit(Rzt2dAnimProps *properties, Rzt2dObject *object) {
    *properties = Rzt2dAnimProps{object, nullptr, nullptr, nullptr};
    // The type is tested before data.scene is read, as that part is meaningful only for scenes.
    const bool scene = object && object->type == RZT2D_OBJECT_SCENE && !(object->flags & RZT2D_OBJECT_UNLOCKED);
    const RzInt32 n = scene && object->data.scene.children ? RzGrowArrayCount(object->data.scene.children) : 0;
    properties->children = RzGrowArrayNew(sizeof(Rzt2dObject *), kRecordHint);
    properties->records = RzGrowArrayNew(sizeof(Rzt2dPropRecord), kRecordHint);
    Rzt2dPropRecord *records = nullptr;
    bool ok = properties->children && properties->records;
    if (ok && n > 0) {
        ok = RzGrowArrayPushMany(properties->children, n, kRecordHint) != nullptr;
        // Drops the n entries but keeps their room, so that AddChild fills from index 0 instead of
        // appending after them.
        if (ok) RzGrowArrayReset(properties->children);
        records = ok ? static_cast<Rzt2dPropRecord *>(RzGrowArrayPushMany(properties->records, n, kRecordHint)) : nullptr;
        ok = records != nullptr;
    }
    if (!ok) {
        Rzt2dAnimPropsRelease(properties);
        return nullptr;
    }
    if (n > 0) {
        Rzt2dSceneForAllChildren(object, AddChild, properties->children);
        for (RzInt32 i = 0; i < n; ++i) {
            std::memset(&records[i], 0, sizeof records[i]);
            // Has to follow the memset, which would wipe it. The lookup is bounds-checked, so a
            // child the walk did not deliver is recorded as null.
            records[i].child = Rzt2dAnimPropsChild(properties, i);
        }
    }
    return properties;
}

// Deletes the arrays only; the child objects they point at stay with the scene.
void Rzt2dAnimPropsRelease(Rzt2dAnimProps *properties) {
    properties->object = nullptr;
    RzGrowArrayDelete(properties->children);
    RzGrowArrayDelete(properties->records);
    properties->children = nullptr;
    properties->records = nullptr;
}

Rzt2dObject *Rzt2dAnimPropsChild(Rzt2dAnimProps *properties, RzInt32 i) {
    RzGrowArray *children = properties->children;
    if (!children || i < 0 || i >= RzGrowArrayCount(children)) return nullptr;
    return *static_cast<Rzt2dObject **>(RzGrowArrayAt(children, i));
}

Rzt2dPropRecord *Rzt2dAnimPropsRecord(Rzt2dAnimProps *properties, RzInt32 i) {
    RzGrowArray *records = properties->records;
    if (!records || i < 0 || i >= RzGrowArrayCount(records)) return nullptr;
    return static_cast<Rzt2dPropRecord *>(RzGrowArrayAt(records, i));
}

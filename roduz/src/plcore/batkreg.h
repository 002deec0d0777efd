// Extension registries: every extensible class (the engine context, frames,
// cameras, rasters, textures, worlds, geometries, atomics, ...) carries data
// that plug-ins reserve before the engine opens. The registry hands out byte
// offsets into the objects of its class, runs constructors, destructors and
// copy callbacks, and keeps the stream callbacks of each plug-in's data.
#ifndef BATKREG_H
#define BATKREG_H

#include "../rztypes.h"

struct RzByteStream;
struct RzExtensionEntry;

typedef void *(*RzExtensionConstructor)(void *object, RzInt32 offset, RzInt32 size);
typedef void *(*RzExtensionDestructor)(void *object, RzInt32 offset, RzInt32 size);
typedef void *(*RzExtensionCopy)(void *dst, const void *src, RzInt32 offset, RzInt32 size);
typedef RzByteStream *(*RzExtensionStreamRead)(RzByteStream *stream, RzInt32 length, void *object,
                                               RzInt32 offset, RzInt32 size);
typedef RzByteStream *(*RzExtensionStreamWrite)(RzByteStream *stream, RzInt32 length, const void *object,
                                                RzInt32 offset, RzInt32 size);
typedef RzInt32 (*RzExtensionStreamSize)(const void *object, RzInt32 offset, RzInt32 size);
typedef RzBool (*RzExtensionAlways)(void *object, RzInt32 offset, RzInt32 size);
typedef RzBool (*RzExtensionRights)(void *object, RzInt32 offset, RzInt32 size, RzUInt32 extra);

struct RzExtensionRegistry {
    RzInt32 currentSize;  // objects are allocated at this size
    RzInt32 baseSize;     // the class's fixed size
    RzInt32 maxSize;      // 0: no limit
    RzExtensionEntry *first;
    RzExtensionEntry *last;
};

// A registry for a class whose fixed part is `size` bytes.
#define RZ_EXTENSION_REGISTRY_INIT(size) {static_cast<RzInt32>(size), static_cast<RzInt32>(size), 0, nullptr, nullptr}

struct RzExtensionEntry {
    RzInt32 offset;
    RzInt32 size;  // as asked; the registry reserves it rounded up to the pointer size
    RzInt32 pluginId;
    RzExtensionStreamRead read;
    RzExtensionStreamWrite write;
    RzExtensionStreamSize getSize;
    RzExtensionAlways always;
    RzExtensionRights rights;
    RzExtensionConstructor constructor;
    RzExtensionDestructor destructor;
    RzExtensionCopy copy;
    RzExtensionEntry *next;
    RzExtensionEntry *prev;
    RzExtensionRegistry *owner;
};

// Creates the entry pool (run by boot). 1 / 0.
RzBool RzExtensionRegistryOpen(void);
// Resets every registry that received entries and destroys the entry pool (run
// by shut-down). Returns 1.
RzBool RzExtensionRegistriesRelease(void);

// Reserves size bytes for a plug-in in every object of the class. Returns the
// offset, or -1: before boot (no error), while an engine is open (0x80000017),
// when the id is registered already with another size (0x80000017; the same
// size returns the existing offset with 0x80000017 pending), when the maximum
// size would be exceeded or no entry can be had.
RzInt32 RzExtensionRegistryAdd(RzExtensionRegistry *registry, RzInt32 size, RzInt32 pluginId,
                               RzExtensionConstructor constructor, RzExtensionDestructor destructor,
                               RzExtensionCopy copy);
// Offset of a plug-in's data, or -1.
RzInt32 RzExtensionRegistryOffset(const RzExtensionRegistry *registry, RzInt32 pluginId);
RzExtensionEntry *RzExtensionRegistryFind(const RzExtensionRegistry *registry, RzInt32 pluginId);

// Runs the constructors first to last; when one fails, the destructors of those
// that ran are called last to first and null is returned. Creators must then
// fail the creation and must not call Destruct on the object.
RzExtensionRegistry *RzExtensionRegistryConstruct(RzExtensionRegistry *registry, void *object);
// Runs the destructors last to first.
RzExtensionRegistry *RzExtensionRegistryDestruct(RzExtensionRegistry *registry, void *object);
// Runs the copy callbacks first to last.
RzExtensionRegistry *RzExtensionRegistryCopy(RzExtensionRegistry *registry, void *dst, const void *src);

// Stream, always and rights handlers of an already registered id: offset or -1.
RzInt32 RzExtensionRegistrySetStreamHandlers(RzExtensionRegistry *registry, RzInt32 pluginId,
                                             RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                             RzExtensionStreamSize getSize);
RzInt32 RzExtensionRegistrySetAlwaysHandler(RzExtensionRegistry *registry, RzInt32 pluginId,
                                            RzExtensionAlways always);
RzInt32 RzExtensionRegistrySetRightsHandler(RzExtensionRegistry *registry, RzInt32 pluginId,
                                            RzExtensionRights rights);
// Runs the id's rights callback; null for an unknown id, an entry without
// one, or a callback answering 0.
RzExtensionRegistry *RzExtensionRegistryInvokeRights(RzExtensionRegistry *registry, RzInt32 pluginId,
                                                     void *object, RzUInt32 extra);

// Pass-through callbacks that return their first argument.
void *RzExtensionDefaultConstructor(void *object, RzInt32 offset, RzInt32 size);
void *RzExtensionDefaultDestructor(void *object, RzInt32 offset, RzInt32 size);
void *RzExtensionDefaultCopy(void *dst, const void *src, RzInt32 offset, RzInt32 size);

#endif

#include "engineobjecthandler.h"

#include <cstring>

#include "baclump.h"
#include "bageomet.h"
#include "baimage.h"
#include "babinwor.h"
#include "batexdict.h"
#include "baworld.h"
#include "envmap.h"
#include "font.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gamesystem.h"
#include "gametexturedictionary.h"
#include "leveltexturedictionaries.h"
#include "maestro.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "plcore/rzstring.h"
#include "rztanim.h"

namespace {

CEngineObjectHandler handler;

const char *const kKinds[] = {"WORLD",          "TEXDICTIONARY", "CLUMP",    "ATOMIC",
                              "HANIMANIMATION", "2DMAESTRO",     "2DPLUGIN", "PITEXDICTIONARY"};

enum : std::uint32_t {
    CHUNK_RAW = 0,
    CHUNK_WORLD = 0x0B,
    CHUNK_CLUMP = 0x10,
    CHUNK_ATOMIC = 0x14,
    CHUNK_TEXDICTIONARY = 0x16,
    CHUNK_ANIMATION = 0x1B,
    CHUNK_TYPEFACE = 0x190,
    CHUNK_DIRECTOR = 0x1B1,
    CHUNK_PITEXDICTIONARY = 0x23,
    // Not a chunk id: a typeface read under a name the toolkit's cache lists
    // already, which stays the resource's own.
    KIND_OWN_TYPEFACE = 0x80000190u,
};

const std::uint32_t kHeaderSize = 12;

RzDrawableAtomic *LightAtomicGeometry(RzDrawableAtomic *atomic, void *) {
    if (atomic->geometry) {
        atomic->geometry->flags |= RZ_GEOMETRY_LIGHT;
    }
    return atomic;
}

// Tells the game systems of an object read or about to go (nothing for an
// object that could not be read).
void ObjectHook(GameHook hook, EngineObjectKind kind, void *object) {
    if (object) {
        EngineObjectEvent event = {kind, object};
        RunGameHook(hook, &event);
    }
}

} // namespace

bool RegisterTypefaceName(const char *name, Rzt2dTypeface *typeface) {
    return Rzt2dTypefaceEnter(name, typeface) != nullptr;
}

bool CEngineObjectHandler::CanHandle(const char *type) {
    if (!type || std::strncmp(type, "rzID", 4) != 0 || type[4] == '\0') {
        return false;
    }
    for (const char *kind : kKinds) {
        if (std::strcmp(type + 5, kind) == 0) {
            return true;
        }
    }
    return false;
}

void *CEngineObjectHandler::Load(const char *name, const char *, const char *path, RzByteStream *stream,
                                 std::uint32_t size, std::int32_t *outSize) {
    if (path && *path) {
        RzPixelImageSetSearchPath(path);
    }
    RzUInt32 id = 0;
    RzUInt32 length = 0;
    if (size < kHeaderSize || !RzByteStreamReadChunkHeader(stream, &id, &length, nullptr, nullptr) ||
        length > size - kHeaderSize) {
        return nullptr;
    }
    void *data = nullptr;
    std::uint32_t kind = id;
    switch (id) {
    // Environment-mapped materials of what was read follow the shared
    // default frame until an effect of the level takes them over.
    case CHUNK_WORLD:
        data = RzBspWorldChunkReadBody(stream, length);
        EnvMapWorldReset(static_cast<RzBspWorld *>(data));
        break;
    case CHUNK_CLUMP:
        data = RzClumpModelChunkReadBody(stream, length);
        // The one model the game lights whatever its geometry says.
        if (data && name && RzStringCompareNoCase(name, "nuke_closed") == 0) {
            RzClumpModelEachAtomic(static_cast<RzClumpModel *>(data), LightAtomicGeometry, nullptr);
        }
        EnvMapClumpReset(static_cast<RzClumpModel *>(data));
        ObjectHook(GAME_HOOK_OBJECT_LOADED, ENGINE_OBJECT_CLUMP, data);
        break;
    case CHUNK_ATOMIC:
        data = RzDrawableAtomicChunkReadBody(stream, length);
        EnvMapAtomicReset(static_cast<RzDrawableAtomic *>(data));
        ObjectHook(GAME_HOOK_OBJECT_LOADED, ENGINE_OBJECT_ATOMIC, data);
        break;
    case CHUNK_TEXDICTIONARY: data = ReadGameTextureDictionary(stream, length); break;
    case CHUNK_ANIMATION: data = RztAnimClipReadStream(stream); break;
    case CHUNK_TYPEFACE: {
        Rzt2dTypeface *typeface = Rzt2dTypefaceReadStream(stream);
        // The toolkit's cache owns what it takes. A name it lists already
        // (the same level loaded again: the cache keeps its typefaces until
        // the toolkit closes) leaves the typeface to the resource, which
        // destroys it when it is freed; the name goes on giving the first.
        if (typeface && !RegisterTypefaceName(name, typeface)) {
            kind = KIND_OWN_TYPEFACE;
        }
        data = typeface;
        break;
    }
    // Directors take the current 2D world matrix: the game binds the 2D
    // toolkit to the main camera when the engine starts.
    case CHUNK_DIRECTOR: data = Rzt2dDirectorReadStream(nullptr, stream); break;
    case CHUNK_PITEXDICTIONARY: return nullptr;
    default: {
        // Chunks of no engine object the game knows: their bytes are kept.
        kind = CHUNK_RAW;
        std::uint8_t *block = static_cast<std::uint8_t *>(MemAlloc(length ? length : 1));
        if (block && length && !RzByteStreamReadRequired(stream, block, length)) {
            MemFree(block);
            block = nullptr;
        }
        data = block;
        break;
    }
    }
    if (!data) {
        return nullptr;
    }
    try {
        loaded_[data] = kind;
    } catch (...) {
        loaded_.erase(data);
        Unload(nullptr, data);
        return nullptr;
    }
    *outSize = 0;
    return data;
}

bool CEngineObjectHandler::Unload(const char *, void *data) {
    const auto it = loaded_.find(data);
    const std::uint32_t kind = it == loaded_.end() ? CHUNK_RAW : it->second;
    if (it == loaded_.end()) {
        return false;  // not an object this handler read
    }
    loaded_.erase(it);
    switch (kind) {
    case CHUNK_WORLD: {
        RzBspWorld *world = static_cast<RzBspWorld *>(data);
        if (world == MainWorld) {
            MainWorld = nullptr;
            CurrentWorld = nullptr;
        }
        if (world == CurrentWorld) {
            CurrentWorld = nullptr;
        }
        if (world == ExampleRenderWorld) {
            ExampleRenderWorld = nullptr;
        }
        ObjectHook(GAME_HOOK_OBJECT_UNLOADING, ENGINE_OBJECT_WORLD, world);
        return RzBspWorldDelete(world) != 0;
    }
    case CHUNK_CLUMP:
        ObjectHook(GAME_HOOK_OBJECT_UNLOADING, ENGINE_OBJECT_CLUMP, data);
        return RzClumpModelDelete(static_cast<RzClumpModel *>(data)) != 0;
    case CHUNK_ATOMIC:
        ObjectHook(GAME_HOOK_OBJECT_UNLOADING, ENGINE_OBJECT_ATOMIC, data);
        return RzDrawableAtomicDelete(static_cast<RzDrawableAtomic *>(data)) != 0;
    case CHUNK_ANIMATION: return RztAnimClipDelete(static_cast<RztAnimClip *>(data)) != 0;
    case CHUNK_TYPEFACE: return true;  // the toolkit's typeface cache keeps it
    case KIND_OWN_TYPEFACE: return Rzt2dTypefaceDestroy(static_cast<Rzt2dTypeface *>(data)) != 0;
    case CHUNK_DIRECTOR: return Rzt2dDirectorDelete(static_cast<Rzt2dDirector *>(data)) != 0;
    case CHUNK_TEXDICTIONARY:
        // Its textures may still be on the level's objects: it goes with the
        // level's other dictionaries at the next level unload.
        AddLevelTextureDictionary(static_cast<RzTextureDictionary *>(data));
        return true;
    default: MemFree(data); return true;
    }
}

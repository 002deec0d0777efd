/*
 * Reads a level resource chunk by chunk into a zeroed record and later takes that record apart.
 * Each chunk body goes to a reader chosen by its id, and the size still left limits what a chunk
 * may claim. The order of chunks matters: a dictionary has to precede the worlds read with it, a
 * world the clumps inserted into it, and the collision world the navigation grid mapped onto it.
 * Loading also sets shared state, and unloading clears the global world pointers that still refer
 * to the record before the worlds are deleted.
 */
#include "levelresourcehandler.h"

#include <cstring>

#include "babinwor.h"
#include "baclump.h"
#include "batexdict.h"
#include "baworld.h"
#include "baworobj.h"
#include "collisionworld.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gametexturedictionary.h"
#include "gameutilities.h"
#include "leveltexturedictionaries.h"
#include "navgrid.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "surfacelist.h"

namespace {

CLevelResourceHandler handler;

enum : std::uint32_t {
    LEVEL_WORLD = 0x0B,
    LEVEL_WORLD_ALT = 0x4C430002,
    LEVEL_CLUMP = 0x10,
    LEVEL_TEXDICTIONARY = 0x16,
    LEVEL_NAVGRID = 0x4C420001,
    LEVEL_COLLISION_WORLD = 0x4C430003,
};

const std::uint32_t kHeaderSize = 12;

// Grows from 16 slots by doubling, so the 17th clump moves the array to 32. On false the record is
// unchanged and the clump still belongs to the caller.
bool AddClump(TorvoLevelResource *level, RzClumpModel *clump) {
    if (level->clumpCount == level->clumpCapacity) {
        const std::int32_t capacity = level->clumpCapacity ? 2 * level->clumpCapacity : 16;
        RzClumpModel **grown =
            static_cast<RzClumpModel **>(MemAlloc(sizeof(RzClumpModel *) * static_cast<std::size_t>(capacity)));
        if (!grown) {
            return false;
        }
        // On the first growth clumps is null, which memcpy must not be given even for zero bytes.
        if (level->clumpCount) {
            std::memcpy(grown, level->clumps, sizeof(RzClumpModel *) * static_cast<std::size_t>(level->clumpCount));
        }
        MemFree(level->clumps);
        level->clumps = grown;
        level->clumpCapacity = capacity;
    }
    level->clumps[level->clumpCount++] = clump;
    return true;
}

// Reads one chunk body of length bytes; false ends the load. The stream is
// left at the body's end when the reader stopped short of it.
bool ReadChunk(TorvoLevelResource *level, RzByteStream *stream, std::uint32_t id, std::uint32_t length) {
    // Taken before the reader runs, so that the bytes it consumed can be worked out afterwards.
    const RzUInt32 before = RzByteStreamAvailable(stream);
    bool ok = true;
    switch (id) {
    case LEVEL_WORLD:
    case LEVEL_WORLD_ALT:
        // A later world is stepped over rather than failed, which leaves the stream at the next
        // header.
        if (level->world) {
            return length == 0 || RzByteStreamSkip(stream, length) != nullptr;
        }
        // Null here when no dictionary chunk came before the world.
        RzTextureDictionaryMakeCurrent(level->textures);
        level->world = RzBspWorldChunkReadBody(stream, length);
        RzTextureDictionaryMakeCurrent(nullptr);
        ok = level->world != nullptr;
        break;
    case LEVEL_CLUMP: {
        RzClumpModel *clump = RzClumpModelChunkReadBody(stream, length);
        if (!clump) {
            return false;
        }
        if (!AddClump(level, clump)) {
            RzClumpModelDelete(clump);
            return false;
        }
        // A clump that comes before the world stays in the record's array without being inserted.
        if (level->world) {
            RzBspWorldInsertClump(level->world, clump);
        }
        break;
    }
    case LEVEL_TEXDICTIONARY: {
        // Read before the old dictionary is handed on, so a failed read leaves the record as it
        // was.
        RzTextureDictionary *textures = ReadGameTextureDictionary(stream, length);
        if (!textures) {
            return false;
        }
        // A second dictionary replaces the first, which goes with the level.
        AddLevelTextureDictionary(level->textures);
        level->textures = textures;
        RzTextureDictionaryMakeCurrent(textures);
        return true;
    }
    case LEVEL_NAVGRID:
        // A refused grid leaves null here and does not end the load.
        NavGridFree(level->navGrid);
        level->navGrid = NavGridReadStream(stream, level->collisionWorld, length);
        break;
    case LEVEL_COLLISION_WORLD:
        if (level->collisionWorld) {
            return length == 0 || RzByteStreamSkip(stream, length) != nullptr;
        }
        level->collisionWorld = RzBspWorldChunkReadBody(stream, length);
        if (!level->collisionWorld) {
            return false;
        }
        Collision().CollisionWorld = level->collisionWorld;
        SurfaceList::ApplyToWorld(level->collisionWorld);
        break;
    default: return length == 0 || RzByteStreamSkip(stream, length) != nullptr;
    }
    if (!ok) {
        return false;
    }
    // Readers that stop short of the body's end leave the rest to skip.
    const RzUInt32 after = RzByteStreamAvailable(stream);
    // With 1000 bytes available before, 940 after and a length of 100, 60 were consumed and 40 are
    // skipped.
    if (before != RZ_STREAM_UNKNOWN_SIZE && after != RZ_STREAM_UNKNOWN_SIZE && before - after < length) {
        return RzByteStreamSkip(stream, length - (before - after)) != nullptr;
    }
    return true;
}

} // namespace

bool CLevelResourceHandler::CanHandle(const char *type) { return type && std::strcmp(type, "TORVO_LEVEL") == 0; }

void *CLevelResourceHandler::Load(const char *, const char *, const char *, RzByteStream *stream, std::uint32_t size,
                                  std::int32_t *outSize) {
    TorvoLevelResource *level = static_cast<TorvoLevelResource *>(MemAlloc(sizeof(TorvoLevelResource)));
    if (!level) {
        return nullptr;
    }
    // Null pointers and zero counts mean "not loaded yet" to ReadChunk and "nothing to delete" to
    // Unload.
    std::memset(level, 0, sizeof *level);
    RzUInt32 id = 0;
    RzUInt32 length = 0;
    // Fewer than 12 bytes left cannot hold a header, so they end the loop unread.
    while (size >= kHeaderSize && RzByteStreamReadChunkHeader(stream, &id, &length, nullptr, nullptr)) {
        size -= kHeaderSize;
        if (length > size || !ReadChunk(level, stream, id, length)) {
            break;  // claims more than is left, or cannot be read
        }
        size -= length;
    }
    // Both fields may name one world from here on; Unload compares them so that it is deleted
    // once.
    if (!level->world) {
        level->world = level->collisionWorld;
    }
    *outSize = 0;
    return level;
}

bool CLevelResourceHandler::Unload(const char *, void *data) {
    TorvoLevelResource *level = static_cast<TorvoLevelResource *>(data);
    if (!level) {
        return false;
    }
    // Clumps go first, while the world they may be inserted into still exists.
    for (std::int32_t i = 0; i < level->clumpCount; ++i) {
        DestroyClumpInWorld(level->clumps[i]);
    }
    MemFree(level->clumps);
    if (level->collisionWorld) {
        // Another level may have set its own collision world since, which then has to stay.
        if (Collision().CollisionWorld == level->collisionWorld) {
            Collision().CollisionWorld = nullptr;
        }
        if (level->collisionWorld != level->world) {
            RzBspWorldDelete(level->collisionWorld);
        }
    }
    if (level->world) {
        // The game may have taken the level world as its own.
        if (MainWorld == level->world) {
            MainWorld = nullptr;
        }
        if (CurrentWorld == level->world) {
            CurrentWorld = nullptr;
        }
        RzBspWorldDelete(level->world);
    }
    // Works after the worlds are gone, since freeing a grid only compares pointers and does not
    // touch its sectors.
    NavGridFree(level->navGrid);
    AddLevelTextureDictionary(level->textures);
    MemFree(level);
    return true;
}

/*
 * Keeps the table of surface types and the 32-bit word that ties a world triangle to one of them:
 * the type in the low half, flags in the high half. ApplyToWorld prepares a level's world by
 * turning name hashes in the sector data into type indexes and then marking degenerate triangles.
 * After that, collision code reads words through GetSurfaceWord, and the getters, sounds and
 * events look the type up through GetType. All share the single SurfaceState behind Surfaces(),
 * which also holds the frame before which no new impact sound may start.
 */
#include "surfacelist.h"

#include <cstring>

#include "appshell.h"
#include "badevice.h"
#include "basector.h"
#include "baworld.h"
#include "collisionworld.h"
#include "crc32table.h"
#include "fwmath.h"
#include "fysxquadnode.h"
#include "gameevents.h"
#include "rzpcollis.h"
#include "rzpusrdat.h"
#include "vector3.h"

namespace {

// A name's position is its type index, and its hash is what the world data is matched against, so
// both order and spelling matter.
const char *const kTypeNames[kSurfaceTypeCount] = {"default_surface", "stone",   "metal",   "wood",
                                                     "dirt",            "grass",   "water",   "plastic",
                                                     "plaster",         "glass",   "cardboard"};

// A name's position is its bit number in the flags: "NoShoot" is bit 0, "Stairs" bit 15.
const char *const kFlagNames[16] = {"NoShoot",     "NoCameraCollide", "LargePassThru", "InvisibleWall",
                                    "Shadowed2",   "Shadowed3",       "Shadowed4",     "NoFallDamage",
                                    "SeeThru",     "ShotRicochet",    "ShotRefracted", "ShotPassThru",
                                    "EnemyNoWalk", "NoCover",         "NoDecal",       "Stairs"};

const std::size_t kWorkBuffer = 128;

SurfaceType MakeDefault() {
    SurfaceType type{};
    type.name = kTypeNames[0];
    type.colour[0] = type.colour[1] = type.colour[2] = type.colour[3] = 255;
    type.friction = 0.1f;
    type.bounce = 0.35f;
    return type;
}

// Replaces the hash in the low half of each triangle's word by the type index and keeps the flags
// above it. It must run once per world: a second pass would take the stored indexes for hashes.
RzBspSector *BindSector(RzBspSector *sector, void *) {
    RzpUserDataBlock *block = Surfaces().sectorSurfaceBlock(sector);
    if (!block) {
        return sector;
    }
    for (RzInt32 i = 0; i < block->count; ++i) {
        RzpUserDataElement element = RzpUserDataBlockGetElement(block, i);
        const std::uint32_t key = static_cast<std::uint32_t>(element.integer);
        element.integer = static_cast<RzInt32>((key & 0xffff0000u) | static_cast<std::uint32_t>(SurfaceList::TypeFromKey(key)));
        RzpUserDataBlockSetElement(block, i, element);
    }
    return sector;
}

RzpCollisTriangle *MarkDegenerate(RzpIntersectPrimitive *, RzBspSector *sector, RzpCollisTriangle *triangle, RzReal,
                                  void *) {
    const RzV3d &n = triangle->normal;
    // A zero-area triangle has a zero (or, from a division by zero, NaN)
    // normal: anything without a positive length is degenerate.
    if (!(n.x * n.x + n.y * n.y + n.z * n.z > 0.0f)) {
        RzpUserDataBlock *block = Surfaces().sectorSurfaceBlock(sector);
        // The sector's data may hold fewer entries than it has triangles, so the index is checked
        // before the write.
        if (block && triangle->index >= 0 && triangle->index < block->count) {
            RzpUserDataElement element = RzpUserDataBlockGetElement(block, triangle->index);
            element.integer = static_cast<RzInt32>((static_cast<std::uint32_t>(element.integer) & 0xffff0000u) |
                                                   SURFACE_DEGENERATE);
            RzpUserDataBlockSetElement(block, triangle->index, element);
        }
    }
    return triangle;
}

} // namespace

// Until InitNames runs, all types carry the first type's name. The block finder is held as a
// pointer, so it can be replaced.
SurfaceState::SurfaceState() : sectorSurfaceBlock(SurfaceList::FindSectorSurfaceBlock) {
    for (SurfaceType &type : types) {
        type = MakeDefault();
    }
}

// The 55 sound lists are freed at program exit.
SurfaceState::~SurfaceState() { SurfaceList::ClearSounds(); }

SurfaceState &Surfaces() {
    static SurfaceState state;
    return state;
}

void SurfaceLevelReset() { Surfaces().nextSoundFrame = 0; }

namespace SurfaceList {

RzpUserDataBlock *FindSectorSurfaceBlock(const RzBspSector *sector) {
    // Without the user-data plug-in in this engine there is no data (and
    // its record offsets must not be used).
    if (!sector || RzEngineExtensionOffset(RZP_USERDATA_PLUGIN_ID) < 0) {
        return nullptr;
    }
    RzBspSector *s = const_cast<RzBspSector *>(sector);
    const RzInt32 blocks = RzpUserDataSectorBlockCount(sector);
    for (RzInt32 i = 0; i < blocks; ++i) {
        RzpUserDataBlock *block = RzpUserDataSectorGetBlock(s, i);
        if (block && block->name && block->elements && std::strcmp(block->name, "SURFACE") == 0) {
            return block;
        }
    }
    return nullptr;
}

void InitNames() {
    const CCrc32Table &crc = CCrc32Table::Instance();
    SurfaceType *types = Surfaces().types;
    for (int i = 0; i < kSurfaceTypeCount; ++i) {
        types[i].name = kTypeNames[i];
        types[i].nameHash = crc.HashString(kTypeNames[i], 0);
    }
}

void ClearSounds() {
    for (SurfaceType &type : Surfaces().types) {
        for (SoundList &list : type.sounds) {
            list.Clear();
        }
    }
}

// An index out of range falls back to type 0, so the result is never null and the getters below
// need no check. A negative int passed in becomes a huge unsigned value and also ends at type 0.
SurfaceType *GetType(unsigned type) { return &Surfaces().types[type < kSurfaceTypeCount ? type : 0]; }
float GetFriction(unsigned type) { return GetType(type)->friction; }
float GetBounce(unsigned type) { return GetType(type)->bounce; }
bool HasPuff(unsigned type) { return GetType(type)->puff != 0; }
bool HasSparks(unsigned type) { return GetType(type)->sparks != 0; }
bool HasHole(unsigned type) { return GetType(type)->hole != 0; }
int GetStepEffect(unsigned type) { return GetType(type)->stepEffect; }

void SendEvent(unsigned type, const Vector3 &point, const Vector3 &normal) {
    Vector3 pair[2] = {point, normal};
    SendGameEventAt(&GetType(type)->eventId, pair, ToRzV3d(point));
}

int PlaySound(unsigned type, int list, int index, const Vector3 *position) {
    if (list < 0 || list >= kSurfaceSoundLists) {
        return -1;
    }
    return GetType(type)->sounds[list].Play(index, position);
}

int PlayRandomSound(unsigned type, int list, const Vector3 *position) {
    if (list < 0 || list >= kSurfaceSoundLists) {
        return -1;
    }
    const SoundList &sounds = GetType(type)->sounds[list];
    // An empty list must leave here, as the remainder below would divide by zero.
    if (sounds.count <= 0) {
        return -1;
    }
    return sounds.Play(RandWrapper() % sounds.count, position);
}

// On failure the caller's word is left untouched, so it needs a starting value if the result is
// ignored.
bool GetSurfaceWord(const RzBspSector *sector, std::int32_t index, std::uint32_t *word) {
    const RzpUserDataBlock *block = Surfaces().sectorSurfaceBlock(sector);
    if (!block || index < 0 || index >= block->count || !block->elements) {
        return false;
    }
    *word = static_cast<std::uint32_t>(block->elements[index].integer);
    return true;
}

bool GetTriangleSurface(const RzBspSector *sector, const RzpCollisTriangle *triangle, std::uint32_t *word) {
    return triangle && GetSurfaceWord(sector, triangle->index, word);
}

// The flags are moved down to bit 0: the word 0x00010001 gives 1. A triangle without data gives 0,
// the same as one without flags.
std::uint32_t GetTriangleFlags(const RzBspSector *sector, const RzpCollisTriangle *triangle) {
    std::uint32_t word = 0;
    return GetTriangleSurface(sector, triangle, &word) ? word >> 16 : 0;
}

int TypeFromName(const char *name) {
    if (name) {
        for (int i = 0; i < kSurfaceTypeCount; ++i) {
            if (std::strcmp(name, kTypeNames[i]) == 0) {
                return i;
            }
        }
    }
    return 0;
}

// Only the low 16 bits of the CRC are compared, since the upper half of the key holds flags. The
// first match wins, and an unknown key becomes type 0.
int TypeFromKey(std::uint32_t key) {
    const CCrc32Table &crc = CCrc32Table::Instance();
    for (int i = 0; i < kSurfaceTypeCount; ++i) {
        if ((crc.HashString(kTypeNames[i], 0) & 0xffffu) == (key & 0xffffu)) {
            return i;
        }
    }
    return 0;
}

// The part before the first underscore is the type, each later part a flag.
// "metal_SeeThru_NoShoot" gives type 2 and bits 8 and 0, so the word is 0x01010002. Unknown flags
// are ignored, and an unknown type becomes 0.
bool ParseMaterialName(const char *name, std::uint32_t *word) {
    // The parts are cut out of a 128-byte work copy: longer names are
    // refused rather than read past it.
    if (!name || std::strlen(name) >= kWorkBuffer) {
        return false;
    }
    char work[kWorkBuffer];
    std::strcpy(work, name);
    char *rest = std::strchr(work, '_');
    if (rest) {
        *rest++ = '\0';
    }
    std::uint32_t flags = 0;
    while (rest) {
        char *next = std::strchr(rest, '_');
        if (next) {
            *next++ = '\0';
        }
        for (int bit = 0; bit < 16; ++bit) {
            if (std::strcmp(rest, kFlagNames[bit]) == 0) {
                flags |= 1u << bit;
            }
        }
        rest = next;
    }
    *word = static_cast<std::uint32_t>(TypeFromName(work)) | (flags << 16);
    return true;
}

bool ApplyToWorld(RzBspWorld *world) {
    InitNames();
    if (!world) {
        return false;
    }
    // Binding comes before marking: the other way round, BindSector would take the degenerate mark
    // for a hash and overwrite it.
    RzBspWorldEachSector(world, BindSector, nullptr);
    RzpIntersectPrimitive box;
    box.type = RZP_INTERSECT_BOX;
    // The query box is the world's own bounding box, so the marking covers the whole level and not
    // one region.
    box.t.box = world->box;
    Collision().worldQuery(world, &box, MarkDegenerate, nullptr);
    FysxSetQuadTreeBounds(world);
    return true;
}

} // namespace SurfaceList

// One frame limit serves all surfaces and lists, so a sound on one holds back the others. List 0
// stands for no sound, and the negated comparison also turns away a NaN strength.
void SurfaceImpactSound(int list, float strength, std::uint32_t word, const Vector3 *position) {
    std::int32_t &nextSoundFrame = Surfaces().nextSoundFrame;
    if (list == 0 || FramesSinceLevelLoad < nextSoundFrame || !(strength > 0.333f)) {
        return;
    }
    if (SurfaceList::PlayRandomSound(word & 0xffffu, list, position) != 0) {
        // The random part varies the pause. At frame 100 a draw of 30 leaves 5, so the next sound
        // may start at frame 110.
        nextSoundFrame = FramesSinceLevelLoad + 5 + RandWrapper() % 25;
    }
}

// The surface table: eleven surface types tuned per level by the
// "SurfaceList" entity, the surface word of world triangles, and the
// preparation of a level world's per-triangle surface data.
#ifndef SURFACELIST_H
#define SURFACELIST_H

#include <cstdint>

#include "soundlist.h"

struct RzBspWorld;
struct RzBspSector;
struct RzpCollisTriangle;
struct RzpUserDataBlock;
struct Vector3;

enum : std::uint32_t {
    SURFACE_NO_SHOOT = 0x0001,
    SURFACE_NO_CAMERA_COLLIDE = 0x0002,
    SURFACE_LARGE_PASS_THRU = 0x0004,
    SURFACE_INVISIBLE_WALL = 0x0008,
    SURFACE_SHADOWED_2 = 0x0010,  // a character standing here is lit at shadow level 2
    SURFACE_SHADOWED_3 = 0x0020,  // ... level 3
    SURFACE_SHADOWED_4 = 0x0040,  // ... level 4
    SURFACE_SEE_THRU = 0x0100,
    SURFACE_SHOT_RICOCHET = 0x0200,   // a bullet may glance off
    SURFACE_SHOT_REFRACTED = 0x0400,  // a bullet may pass on through, slowed
    SURFACE_SHOT_PASS_THRU = 0x0800,  // a bullet flies on
    SURFACE_NO_COVER = 0x2000,
    SURFACE_NO_DECAL = 0x4000,  // no bullet hole or shadow is laid on it
    SURFACE_STAIRS = 0x8000,
    SURFACE_DEGENERATE = 0x7fff,  // low 16 bits of a zero-area world triangle
    // The flags that make a bullet carry on from a surface rather than end there.
    SURFACE_SHOT_STEERING = SURFACE_NO_SHOOT | SURFACE_SHOT_RICOCHET | SURFACE_SHOT_REFRACTED | SURFACE_SHOT_PASS_THRU,
    // The flags of surfaces a line of sight passes: what bullets pass and
    // what is see-through.
    SURFACE_SIGHT_THRU = SURFACE_NO_SHOOT | SURFACE_SEE_THRU,
};

constexpr int kSurfaceTypeCount = 11;
constexpr int kSurfaceSoundLists = 5;

struct SurfaceType {
    std::uint32_t nameHash;
    const char *name;
    std::uint32_t eventId;
    std::uint8_t colour[4];  // R, G, B, A
    float friction;
    float bounce;
    std::uint8_t puff;
    std::uint8_t sparks;
    std::uint8_t hole;
    std::int32_t stepEffect;
    SoundList sounds[kSurfaceSoundLists];
};

// The surfaces' state: the eleven types, the seam through which a sector's
// surface block is found, and the impact sound throttle. One instance for
// the program, reached through Surfaces(); at exit it frees the types' sound
// lists.
struct SurfaceState {
    // Each type starts with type 0's name, white, friction 0.1, bounce 0.35,
    // no effects and empty sound lists (category 1).
    SurfaceState();
    ~SurfaceState();
    SurfaceState(const SurfaceState &) = delete;
    SurfaceState &operator=(const SurfaceState &) = delete;

    SurfaceType types[kSurfaceTypeCount];
    // The sector's "SURFACE" user-data block (one integer per triangle), or
    // null: SurfaceList::FindSectorSurfaceBlock; tests hand their own
    // sectors' blocks.
    RzpUserDataBlock *(*sectorSurfaceBlock)(const RzBspSector *sector);
    // The FramesSinceLevelLoad before which impact sounds stay silent.
    std::int32_t nextSoundFrame = 0;
};

// The one instance.
SurfaceState &Surfaces();
// Level unload: the sound throttle, counted in the level's frames, starts
// again; the tuning stays as last set.
void SurfaceLevelReset();

namespace SurfaceList {

// Names and CRC-32 hashes of the 11 types.
void InitNames();
// Empties the five sound lists of every type.
void ClearSounds();
// The record of a type; above 10 gives type 0.
SurfaceType *GetType(unsigned type);
float GetFriction(unsigned type);
float GetBounce(unsigned type);
bool HasPuff(unsigned type);
bool HasSparks(unsigned type);
bool HasHole(unsigned type);
int GetStepEffect(unsigned type);
// Sends the type's event with {point, normal} as its data, saying the point
// as the place of the hit.
void SendEvent(unsigned type, const Vector3 &point, const Vector3 &normal);
int PlaySound(unsigned type, int list, int index, const Vector3 *position);
int PlayRandomSound(unsigned type, int list, const Vector3 *position);
// The first "SURFACE" block among the sector's user data (case-sensitive).
RzpUserDataBlock *FindSectorSurfaceBlock(const RzBspSector *sector);
// The word of triangle index; false without data or for an index outside it.
bool GetSurfaceWord(const RzBspSector *sector, std::int32_t index, std::uint32_t *word);
// False without surface data (word untouched).
bool GetTriangleSurface(const RzBspSector *sector, const RzpCollisTriangle *triangle, std::uint32_t *word);
std::uint32_t GetTriangleFlags(const RzBspSector *sector, const RzpCollisTriangle *triangle);
// Case-sensitive; 0 when none.
int TypeFromName(const char *name);
// The type whose name hash matches the key in its low 16 bits; 0 without
// a match.
int TypeFromKey(std::uint32_t key);
// "type_Flag_Flag…": false for null or a name of 128 characters or more.
bool ParseMaterialName(const char *name, std::uint32_t *word);
// Binds and converts the world's "SURFACE" data, marks zero-area
// triangles, sets the quadtree bounds. False for a null world.
bool ApplyToWorld(RzBspWorld *world);

} // namespace SurfaceList

// Plays a random sound of list k for an impact of the strength (above 0.333,
// at most once every 5 + rand() % 25 frames across all bodies).
void SurfaceImpactSound(int list, float strength, std::uint32_t word, const Vector3 *position);

#endif

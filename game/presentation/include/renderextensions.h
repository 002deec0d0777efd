// The game's own data on four kinds of engine object: clumps (the light
// record that lights them and the light box they were last drawn in), world
// sectors (enabled word, surface words), atomics (transparency flags, blend
// kind, culling, shadow state) and lights (light-box brightness and shadow
// settings). Registered once at engine start; each record is reached through
// the offset its registration returned.
#ifndef RENDEREXTENSIONS_H
#define RENDEREXTENSIONS_H

#include <cstdint>

struct RzAffineMatrix;
struct RzBspSector;
struct RzBspWorld;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzLightSource;
struct RzSurfaceMaterial;
class CLightBox;

#define CLUMP_LIGHT_DATA_PLUGIN_ID 100
#define SECTOR_DATA_PLUGIN_ID 101
#define ATOMIC_RENDER_DATA_PLUGIN_ID 102
#define LIGHT_BOX_LIGHT_DATA_PLUGIN_ID 103

// The render callback of a lit atomic (null: the engine's default render).
typedef RzDrawableAtomic *(*CharacterLightRenderFunc)(RzDrawableAtomic *atomic);

// How the light boxes light one object's clump: its brightness (a shadow
// level's) and the render callback of its atomics. Owned by the object; the
// clump only points at it.
struct CharacterLightRecord {
    float brightness;
    CharacterLightRenderFunc render;
};

// Flags of AtomicRenderData::flags.
#define ATOMIC_IN_TRANS_LIST 0x01u
#define ATOMIC_LEFT_FOR_TRANS 0x02u

struct ClumpLightData {
    CharacterLightRecord *record;  // null: no light box lights the clump
    CLightBox *box;                // the box that held the clump at its last render
};

struct SectorData {
    std::int32_t enabled;          // 1 as built; the visibility boxes switch it
    std::uint32_t *surfaceWords;   // one surface word per triangle, or null
};

struct AtomicRenderData {
    std::uint32_t flags;           // ATOMIC_IN_TRANS_LIST, ATOMIC_LEFT_FOR_TRANS
    std::int32_t blend;            // the ".blend" value; 1 draws additive
    RzAffineMatrix *cullMatrix;    // culling matrix or null
    float cullRadiusScale;
    std::uint32_t savedFlags;      // the atomic's flag byte during a silhouette pass
    std::int32_t shadowCaster;     // part of a character's shadow silhouette
    std::int32_t skinned;          // 1 when the geometry carries skin data (set by characters)
};

struct LightBoxLightData {
    float brightness;              // scale of the light's colour (1.0)
    std::int32_t boxSwitchedOn;    // 1 while a light box has switched it on
    std::int32_t castsShadow;      // 1
    // Three settings a colour light gives that no shadow reads.
    std::int32_t spareSetting;     // 95
    float spareFactor;             // 0.5
    std::int32_t spareFlag;        // 0
    float tenfoldSetting;          // 0.0, the shadows' ×10 setting
    std::int32_t blurPasses;       // 1
    std::int32_t filter;           // 1
    std::uint8_t shade[4];         // 10, 10, 10, 0; the first three 255 − R, G, B
};

// Registers the four extensions (clump, sector, atomic, light) in that
// order. True when all four were accepted.
bool RenderExtensionsAttach();
bool ClumpLightDataAttach();
bool SectorDataAttach();
bool AtomicRenderDataAttach();
bool LightBoxLightDataAttach();

// The records of one object, or null for a null object or when the
// extension is not registered in the running engine.
ClumpLightData *GetClumpLightData(RzClumpModel *clump);
SectorData *GetSectorData(RzBspSector *sector);
AtomicRenderData *GetAtomicRenderData(RzDrawableAtomic *atomic);
LightBoxLightData *GetLightBoxLightData(RzLightSource *light);

// The sector's enabled word; a sector without data counts as enabled.
std::int32_t SectorIsEnabled(RzBspSector *sector);

// ".blend" detection. The material callback: sets *out from the first
// user-data array whose name holds ".blend"; at 1 the material's alpha 255
// becomes 254 and the walk stops (returns null), else it goes on.
RzSurfaceMaterial *MaterialBlendCheck(RzSurfaceMaterial *material, void *out);
// Runs MaterialBlendCheck over the atomic's materials into its blend word.
RzDrawableAtomic *AtomicMarkBlend(RzDrawableAtomic *atomic);
// AtomicMarkBlend for each atomic of the clump; returns clump.
RzClumpModel *ClumpMarkBlend(RzClumpModel *clump);
// 1 when any atomic of the clump has blend word 1, else 0.
std::int32_t ClumpHasBlendAtomic(RzClumpModel *clump);

// Free every user-data array of the materials of the object (resource
// unload). Null objects are ignored.
void AtomicStripMaterialUserData(RzDrawableAtomic *atomic);
void ClumpStripMaterialUserData(RzClumpModel *clump);
void WorldStripMaterialUserData(RzBspWorld *world);

#endif

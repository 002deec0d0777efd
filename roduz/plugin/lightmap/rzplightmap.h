// Lightmap plug-in: a second texture on world sectors and atomics with baked
// light in it, read through the vertices' second set of texture
// coordinates. The plug-in stores the lightmap's name and a little data per
// atomic, sector, world and material, reads and writes that with the
// object, looks the texture up by name on reading (a checkerboard stands in
// when the name is unknown) and moves such objects onto its two pipelines,
// built by the Direct3D 9 side (rzplightmapd3d9.h). One global render style
// picks base textures, lightmaps, or the two together.
#ifndef RZPLIGHTMAP_H
#define RZPLIGHTMAP_H

#include "rztypes.h"
#include "badevice.h"

struct RzBspSector;
struct RzBspWorld;
struct RzDrawableAtomic;
struct RzNamedTexture;
struct RzRenderPipeline;
struct RzSurfaceMaterial;
struct RzRGBA;

#define RZP_LIGHTMAP_PLUGIN_ID 0x114

// Lightmap name bytes in the stream (NUL-terminated, so 31 characters).
#define RZP_LIGHTMAP_NAME_SIZE 32
// Payload bytes of the plug-in's chunk on atomics and sectors, worlds and
// materials (the chunk's own 12-byte header not included).
#define RZP_LIGHTMAP_OBJECT_PAYLOAD 44u
#define RZP_LIGHTMAP_WORLD_PAYLOAD 4u
#define RZP_LIGHTMAP_MATERIAL_PAYLOAD 20u

// Width and height of a lightmap made for a name that cannot be found when
// the object stores no size.
#define RZP_LIGHTMAP_DEFAULT_SIZE 128u
// Raster creation word of new lightmaps: a mip-mapped (0x8000) 888 texture
// with automatic mip levels.
#define RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS 0x9604
#define RZP_LIGHTMAP_RASTER_MIPMAPPED 0x8000

// Render style bits.
#define RZP_LIGHTMAP_STYLE_BASE_TEXTURES 0x1u
#define RZP_LIGHTMAP_STYLE_LIGHTMAPS 0x2u
#define RZP_LIGHTMAP_STYLE_NEAREST 0x4u
#define RZP_LIGHTMAP_DEFAULT_STYLE 3u

// Filter codes given to a world's lightmaps (low byte of a texture's
// filter-and-addressing word).
#define RZP_LIGHTMAP_FILTER_NEAREST 1u
#define RZP_LIGHTMAP_FILTER_LINEAR 2u
#define RZP_LIGHTMAP_FILTER_LINEAR_MIP_LINEAR 6u

// World data flag: the value is present (and streamed).
#define RZP_LIGHTMAP_WORLD_VALUE_PRESENT 0x1u

// The plug-in's data on every atomic and every world sector.
struct RzpLightMapData {
    RzUInt32 flags;           // non-zero: lightmap data present, and written with the object
    RzUInt32 secondWord;      // streamed with the flags
    RzUInt32 lightMapSize;    // size of a lightmap made for a name not found (0: the default size)
    RzUInt8 marker;
    RzUInt32 spare;           // not streamed
    RzNamedTexture *lightMap; // holds one texture reference, or null
    RzUInt32 *shared;         // reference-counted block shared between objects (first word the count), or null
};

// The plug-in's data on worlds.
struct RzpLightMapWorldData {
    RzUInt32 flags;  // RZP_LIGHTMAP_WORLD_VALUE_PRESENT
    RzUInt32 value;
};

// The plug-in's data on materials: flags and four words.
struct RzpLightMapMaterialData {
    RzUInt32 flags;  // non-zero: streamed
    RzReal word0;    // 1.0 when created
    RzInt32 word1;   // -1 when created
    RzReal word2;    // 1.0 when created
    RzReal word3;    // 1.0 when created
};

// The lightmap pipelines' slots.
#define RZP_LIGHTMAP_PIPELINE_SLOT_ATOMIC 0
#define RZP_LIGHTMAP_PIPELINE_SLOT_SECTOR 1
#define RZP_LIGHTMAP_PIPELINE_SLOTS 2

// The lightmap plug-in's device side (see RzPlatformRecord in badevice.h):
// open gets flags 0 and the RZP_LIGHTMAP_PIPELINE_SLOTS slots and makes both
// pipelines (1 when both exist, else 0 with neither left); close deletes
// them. No per-object operations.
struct RzpLightMapPlatformOps {
    static constexpr RzInt32 kPluginId = RZP_LIGHTMAP_PLUGIN_ID;
    static constexpr RzUInt32 kVersion = 1;
};
typedef RzPlatformRecord<RzpLightMapPlatformOps> RzpLightMapPlatform;

// ---------------------------------------------------------------------------
// Plug-in

// Registers the engine module (its open and close), the atomic and sector
// data with their streams, the world data and the material data with theirs,
// and sets the raster flags of new lightmaps to 0x9604. After the world
// module's attach, before the engine opens. 1, or 0 when a registration was
// refused.
RzBool RzpLightMapAttach(void);
// Module open and close (engine-extension callbacks): the first open makes
// the pipelines through the engine instance's platform record (a failure
// fails the open; without a record the pipelines stay null and objects draw
// with the default pipelines); every open resets the default size to 128 and
// the render style to 3. The last close deletes the pipelines. The engine,
// or null.
void *RzpLightMapOpen(void *engine, RzInt32 offset, RzInt32 size);
void *RzpLightMapClose(void *engine, RzInt32 offset, RzInt32 size);

// The lightmap pipelines (null while the engine is closed or without a
// platform record).
RzRenderPipeline *RzpLightMapAtomicPipeline(void);
RzRenderPipeline *RzpLightMapSectorPipeline(void);

// Render style (bits above), global: every later frame draws with it.
RzUInt32 RzpLightMapRenderStyle(void);
// Size of lightmaps made for objects that store none (128 after open).
RzUInt32 RzpLightMapDefaultSize(void);
void RzpLightMapSetDefaultSize(RzUInt32 size);
// Raster creation word of lightmaps made from now on (0x9604 after attach).
RzInt32 RzpLightMapRasterFlags(void);
void RzpLightMapSetRasterFlags(RzInt32 flags);

// ---------------------------------------------------------------------------
// Object data

// The plug-in's data on an object; null for a null object or before attach.
RzpLightMapData *RzpLightMapAtomicData(const RzDrawableAtomic *atomic);
RzpLightMapData *RzpLightMapSectorData(const RzBspSector *sector);
RzpLightMapWorldData *RzpLightMapWorldDataOf(const RzBspWorld *world);
RzpLightMapMaterialData *RzpLightMapMaterialDataOf(const RzSurfaceMaterial *material);

// An object's lightmap (no reference added), or null.
RzNamedTexture *RzpLightMapAtomicTexture(const RzDrawableAtomic *atomic);
RzNamedTexture *RzpLightMapSectorTexture(const RzBspSector *sector);

// Binds the lightmap called `name` to the data: the texture of that name in
// the current texture dictionary; else one the texture module finds or loads
// (RzNamedTextureLoad); else a new checkerboard texture of the data's size
// (0: the default size, then stored in the data) added to the current
// dictionary. The data holds one reference; a lightmap it held before is
// released. An empty or null name leaves it without a lightmap. A name that
// cannot be found is no error (nothing stays pending). The data, or null
// when no texture could be made (out of memory, the device refused the
// raster); the data then keeps the lightmap it had.
RzpLightMapData *RzpLightMapSetTextureName(RzpLightMapData *data, const RzChar *name);

// Fills the texture's raster with a checkerboard of 1-pixel squares: white
// and black, or both the given colour (alpha 255); (x + y) even is the first.
// The texture, or null when it has no raster or the image could not be made
// or written.
RzNamedTexture *RzpLightMapCheckerboard(RzNamedTexture *texture, const RzRGBA *colour);

// Sets the render style. With a world, its distinct lightmaps first get
// filter code 1 (nearest) with style bit 2, else 6 when the raster flags are
// mip-mapped, else 2. 1, or 0 when the lightmaps could not be collected (out
// of memory; the style is still set).
RzBool RzpLightMapChooseRenderStyle(RzUInt32 style, RzBspWorld *world);
// How many different lightmap textures the world's sectors and their linked
// atomics use; -1 when out of memory.
RzInt32 RzpLightMapCountWorldLightMaps(RzBspWorld *world);

// ---------------------------------------------------------------------------
// Drawing decisions (the Direct3D 9 side applies them)

enum RzpLightMapPath : RzInt32 {
    RzpLightMapPathBase = 0,          // base textures without lightmap
    RzpLightMapPathLightMapOnly = 1,  // the lightmap alone, second texture set
    RzpLightMapPathUnlitSingle = 2,   // base x lightmap in two stages
    RzpLightMapPathUnlitTwoPass = 3,  // base, then the lightmap multiplied in
    RzpLightMapPathLitSingle = 4,     // (lightmap + diffuse) x base in three stages
    RzpLightMapPathLitTwoPass = 5,    // base, then lightmap + diffuse multiplied in
};

// Asked only on the lit paths: 1 when the three-stage set-up can be drawn
// in one pass with material-colour modulation (format flag 0x40 with
// lighting off) on or off.
typedef RzBool (*RzpLightMapStagesValid)(RzBool modulate, void *data);

// The path for a render style, Direct3D lighting on or off, the geometry or
// world format flags (0x08 prelit, 0x40 modulate by material colour) and the
// device's simultaneous texture count.
RzpLightMapPath RzpLightMapChoosePath(RzUInt32 style, RzBool lighting, RzUInt32 flags, RzUInt32 maxTextures,
                                      RzpLightMapStagesValid valid, void *data);

#endif

// Potentially visible sets: each world sector has a bit set naming the
// sectors that can be seen from it. The camera's own sector becomes the view
// sector; a sector is drawn only when the view sector's set has its bit on,
// either through the world's sector render callback, which the plug-in
// replaces, or through the "PVSWorldSector.csl" pipeline node.
//
// A sector's bit is its position in the world's sector walk (depth first,
// left before right); bit i is bit (i % 8) of byte i / 8. The sets travel in
// the sectors' extension chunks, each exactly (sector count + 7) / 8 bytes;
// the view boxes are the sectors' region boxes.
#ifndef RZPPVS_H
#define RZPPVS_H

#include "rztypes.h"
#include "babbox.h"
#include "baworld.h"
#include "pipe/p2/p2define.h"

struct RzByteStream;

#define RZP_PVS_PLUGIN_ID 0x12A

// Plug-in data on every world sector.
struct RzpPvsSectorData {
    RzInt32 index;           // the sector's bit
    RzUInt8 *visibility;     // visibilityBytes bytes, or null: no data
    RzInt32 visibilityBytes;
    RzInt32 viewCleared;     // cleared by every view-sector selection that visits the sector
    RzBoundBox box;          // the space in which a camera makes this the view sector
};

// Plug-in data on every world.
struct RzpPvsWorldData {
    RzInt32 hasData;         // non-zero when the sectors carry visibility sets
    RzInt32 sectorCount;     // sectors numbered when the sets were read or made
    RzInt32 totalTriangles;  // triangles of the sectors offered for drawing
    RzInt32 drawnTriangles;  // of those, the ones drawn
    RzInt32 hooked;          // the world's sector render callback is the plug-in's
    RzBspSectorRenderFunc savedRender;
};

// Registers the engine data, the world data (with a check run after a world
// is read: it numbers the sectors, takes their region boxes and refuses sets
// of any other size than the sector count needs) and the sector data with
// its stream callbacks. Call after the world module is attached and before
// the engine opens. 1 / 0.
RzBool RzpPvsAttach(void);

RzpPvsSectorData *RzpPvsSectorGetData(const RzBspSector *sector);
RzpPvsWorldData *RzpPvsWorldGetData(const RzBspWorld *world);

// Gives every sector of the world an empty set in which only its own bit is
// set, numbers the sectors and takes their region boxes; the world then has
// data. The world, or null (0x80000013; the world is left without data).
RzBspWorld *RzpPvsWorldCreateSets(RzBspWorld *world);
// Sets or clears the bit of `other` in the set of `sector` (both of one world
// with sets). The sector, or null (0x80000003) when either has no set or the
// bit is outside it.
RzBspSector *RzpPvsSectorSetVisible(RzBspSector *sector, const RzBspSector *other, RzBool visible);

// The has-data word; the world becomes the current PVS world. 0 for null.
RzInt32 RzpPvsWorldHasData(RzBspWorld *world);
// Makes the world current and chooses its view sector: the first sector of the
// walk unless a later one's box holds the point (inclusive on every axis); of
// several, the last in the walk. Null for a world without sectors.
RzBspSector *RzpPvsSelectViewSector(RzBspWorld *world, const RzV3d *point);
// The view sector chosen last, or null.
RzBspSector *RzpPvsViewSector(void);
// 1 when the view sector's set has this sector's bit on. With no view
// sector, or a view sector without a set, every sector counts as visible; a
// bit outside the set is clear.
RzInt32 RzpPvsSectorIsVisible(const RzBspSector *sector);
// Installs RzpPvsSectorRender as the world's sector render callback, keeping
// the one it replaces, when the world has data and is not hooked yet. Returns
// the world.
RzBspWorld *RzpPvsHookWorld(RzBspWorld *world);
// Puts the kept callback back when hooked. Returns the world.
RzBspWorld *RzpPvsUnhookWorld(RzBspWorld *world);
// The installed sector render callback: draws the sector through the kept
// callback when it is visible from the view sector, counting its triangles;
// with the world unhooked every sector is drawn. The sector, or the kept
// callback's result.
RzBspSector *RzpPvsSectorRender(RzBspSector *sector);

// Body of "PVSWorldSector.csl": hands the sector on to the node wired to its
// output when it is visible from the view sector, counting triangles like
// RzpPvsSectorRender. Returns 1.
RzBool RzpPvsSectorNodeBody(RzRenderNode *node, const RzRenderCallParams *params);
// The node definition (static; cluster "PVSData.csl", output "Output").
RzRenderNodeDef *RzpPvsSectorNodeDef(void);

// Stream callbacks of the sector sub-chunk: the set's bytes.
RzByteStream *RzpPvsSectorRead(RzByteStream *stream, RzInt32 length, void *sector, RzInt32 offset, RzInt32 size);
RzByteStream *RzpPvsSectorWrite(RzByteStream *stream, RzInt32 length, const void *sector, RzInt32 offset,
                                RzInt32 size);
RzInt32 RzpPvsSectorSize(const void *sector, RzInt32 offset, RzInt32 size);

#endif

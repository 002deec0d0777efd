// World sectors and split nodes: the leaves and inner nodes of a world's BSP
// tree. A sector holds vertex arrays, triangles and a mesh set; a split node
// cuts space along one axis.
#ifndef BASECTOR_H
#define BASECTOR_H

#include <cstring>

#include "rztypes.h"
#include "babbox.h"
#include "bacamera.h"
#include "bageomet.h"
#include "plcore/batkreg.h"

struct RzArenaEntry;
struct RzMeshSet;
struct RzRenderPipeline;
struct RzBspWorld;
struct RzByteStream;

// A tree node: a sector or a split node, told apart by the first word.
struct RzBspNode;

#define RZ_BSP_NODE_SECTOR (-1)
#define RZ_BSP_NODE_EMPTY (-2)
#define RZ_BSP_MAX_DEPTH 64

// Split axes: byte offsets into an RzV3d.
#define RZ_BSP_AXIS_X 0
#define RZ_BSP_AXIS_Y 4
#define RZ_BSP_AXIS_Z 8

// A normal packed as signed bytes (component = byte / 128); the fourth byte is unused.
struct RzPackedNormal {
    RzInt8 x;
    RzInt8 y;
    RzInt8 z;
    RzInt8 unused;
};

struct RzBspSector {
    RzInt32 nodeKind;  // always -1
    RzPolyTriangle *triangles;  // material index relative to the material base
    RzV3d *positions;
    RzPackedNormal *normals;    // with world flag 0x10
    RzTexCoords *texCoords[RZ_GEOMETRY_MAX_TEXCOORD_SETS];
    RzRGBA *prelit;             // with world flag 0x08
    RzArenaEntry *arenaEntry;   // owned
    RzListNode atomicLinks;
    RzListNode lightLinks;
    RzBoundBox regionBox;       // the part of the world box the split nodes give the sector
    RzBoundBox geometryBox;     // box of the vertices as stored
    RzMeshSet *meshSet;
    RzRenderPipeline *pipeline;
    RzUInt16 materialBase;
    RzUInt16 vertexCount;
    RzUInt16 triangleCount;
};

struct RzBspSplit {
    RzInt32 axis;  // 0, 4 or 8
    RzReal value;
    RzBspNode *left;   // coordinates on the axis up to the left extent
    RzBspNode *right;  // coordinates from the right extent on
    RzReal leftExtent;
    RzReal rightExtent;
};

// The kind word of a node: -1 sector, -2 empty placeholder, else a split axis.
inline RzInt32 RzBspNodeKind(const RzBspNode *node) {
    RzInt32 kind;
    std::memcpy(&kind, node, sizeof kind);
    return kind;
}
inline bool RzBspNodeIsSector(const RzBspNode *node) { return RzBspNodeKind(node) == RZ_BSP_NODE_SECTOR; }
inline bool RzBspNodeIsSplit(const RzBspNode *node) { return RzBspNodeKind(node) >= 0; }
inline RzBspSector *RzBspNodeSector(RzBspNode *node) { return reinterpret_cast<RzBspSector *>(node); }
inline RzBspSplit *RzBspNodeSplit(RzBspNode *node) { return reinterpret_cast<RzBspSplit *>(node); }
inline RzBspNode *RzBspSectorNode(RzBspSector *sector) { return reinterpret_cast<RzBspNode *>(sector); }
inline RzBspNode *RzBspSplitNode(RzBspSplit *split) { return reinterpret_cast<RzBspNode *>(split); }

// The world a sector belongs to, or null.
RzBspWorld *RzBspSectorOwningWorld(const RzBspSector *sector);

// Releases the sectors of a tree that lives in its world's block: each frees
// its arena entry and links, runs its plug-in destructors and frees its mesh
// set; no node is freed. Placeholders are skipped. Null is ignored.
void RzBspTreeReleaseInBlock(RzBspNode *node);
// The same for a tree built piece by piece, which also frees every sector's
// arrays, every sector and every split node.
void RzBspTreeDelete(RzBspNode *node);

// Plug-in data on sectors.
RzExtensionRegistry *RzBspSectorRegistry(void);
RzInt32 RzBspSectorAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzBspSectorAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                     RzExtensionStreamSize size);

// The mesh-set chunk (0x50E) as a stream handler of sectors; the meshes'
// materials are the owning world's.
RzByteStream *RzBspSectorMeshSetRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                     RzInt32 size);
RzByteStream *RzBspSectorMeshSetWrite(RzByteStream *stream, RzInt32 length, const void *object, RzInt32 offset,
                                      RzInt32 size);
RzInt32 RzBspSectorMeshSetSize(const void *object, RzInt32 offset, RzInt32 size);

#endif

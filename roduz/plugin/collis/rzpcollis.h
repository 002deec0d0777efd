// Collision plug-in: a collision tree on world sectors and geometries (a
// binary tree over the object's triangles whose leaves hold runs of triangle
// positions), read from and written to their extension chunks, and the world
// collision queries: a line, a box, a sphere or an atomic's bounding sphere
// is walked down the world's BSP tree and through the tree of every sector it
// reaches, and every triangle it touches is handed to a callback. Trees are
// never built here; they arrive with the world and clump streams.
#ifndef RZPCOLLIS_H
#define RZPCOLLIS_H

#include "rztypes.h"
#include "babbox.h"
#include "bacamera.h"
#include "plcore/bastream.h"
#include "plcore/bavector.h"

struct RzBspWorld;
struct RzBspSector;
struct RzDrawableAtomic;
struct RzPolyGeometry;

#define RZP_COLLIS_PLUGIN_ID 0x11D
// The tree chunk inside the plug-in's sub-chunk.
#define RZP_COLLIS_CHUNK_TREE 0x2Cu
// Memory hint of trees: object lifetime, the tree chunk's type.
#define RZP_COLLIS_TREE_HINT 0x3002Cu

// Module error codes (raised with the plug-in id).
#define RZP_COLLIS_ERR_BAD_LEAF 1  // a leaf word of the older stream form is out of range

// Tree flags.
#define RZP_COLLIS_TREE_MAP 0x01u  // a triangle map is present

// Kind byte of a node reference: an inner node; any other value is a leaf of
// that many triangles.
#define RZP_COLLIS_KIND_INNER 255u
// Axis bits of a reference's first byte: a byte offset into a vector (0 x,
// 4 y, 8 z).
#define RZP_COLLIS_AXIS_MASK 0x0Cu

// Deepest collision tree (inner nodes from the root to a leaf, the root
// counting 1) the readers accept; the query stacks are sized for it.
#define RZP_COLLIS_MAX_DEPTH 128

struct RzpCollisNodeRef {
    RzUInt8 axis;   // bits 2..3: split axis of the node (read from left references only)
    RzUInt8 kind;   // RZP_COLLIS_KIND_INNER, else the leaf's triangle count
    RzUInt16 index; // inner node index, or the leaf's first triangle position
};

// 16 bytes, the same in memory and in streams.
struct RzpCollisNode {
    RzpCollisNodeRef left;
    RzReal leftValue;  // the left child holds nothing above this on the node's axis
    RzpCollisNodeRef right;
    RzReal rightValue; // the right child holds nothing below this
};

// One allocation: the record, the nodes at the next 16-byte boundary, then
// the map. The triangles of position p are triangleMap[p] with a map, else p.
struct RzpCollisTree {
    RzUInt32 flags;
    RzV3d boxMax;   // box of all the tree's triangles
    RzV3d boxMin;
    RzUInt16 triangleCount;
    RzUInt16 nodeCount;      // 0: the whole tree is one leaf
    RzpCollisNode *nodes;    // null without nodes; node 0 is the root
    RzUInt16 *triangleMap;   // null without RZP_COLLIS_TREE_MAP
};

// Query primitives.
enum RzpIntersectType : RzInt32 {
    RZP_INTERSECT_LINE = 1,
    RZP_INTERSECT_POINT = 2,  // not queried: reports nothing
    RZP_INTERSECT_SPHERE = 3,
    RZP_INTERSECT_BOX = 4,
    RZP_INTERSECT_ATOMIC = 5,
};

struct RzpIntersectLine {
    RzV3d start;
    RzV3d end;
};

struct RzpIntersectPrimitive {
    union {
        RzpIntersectLine line;
        RzBoundSphere sphere;
        RzBoundBox box;  // maximum corner, minimum corner
        RzDrawableAtomic *atomic;
    } t;
    RzInt32 type;  // RzpIntersectType
};

// A triangle handed to a query callback; valid only during the call.
struct RzpCollisTriangle {
    RzV3d normal;  // unit (B - A) x (C - A); zero for a degenerate triangle
    RzV3d point;   // a copy of A
    RzInt32 index; // the triangle's index in the sector
    RzV3d *vertices[3];  // the sector's positions of A, B and C
};

// Called for every triangle a query touches, in walk order (nothing is sorted
// by distance): for a line the fraction of the line where it crosses the
// triangle; for a box 0; for a sphere the centre's signed distance from the
// triangle's plane divided by the radius. Non-null to go on, null to stop
// the whole query at once.
typedef RzpCollisTriangle *(*RzpCollisTriangleCallback)(RzpIntersectPrimitive *primitive, RzBspSector *sector,
                                                        RzpCollisTriangle *triangle, RzReal distance, void *data);

// Registers the plug-in's data on the engine, atomics, world sectors and
// geometries and the stream handlers of sectors and geometries. Run after the
// world module's attach and before the engine opens. 1 / 0.
RzBool RzpCollisAttach(void);

// The tree slot of a sector or geometry (null when the plug-in is not
// attached). The object owns the tree: it is freed with it.
RzpCollisTree **RzpCollisSectorTreeSlot(RzBspSector *sector);
RzpCollisTree **RzpCollisGeometryTreeSlot(RzPolyGeometry *geometry);

// Queries the world's sectors: a line (RzpCollisLineQuery), a sphere, a box,
// or an atomic through its world bounding sphere (the callback still gets the
// atomic primitive); any other type reports nothing. Only sector trees are
// walked; sectors without a tree (or without triangle arrays) are skipped.
// Returns the world; a null primitive or callback does nothing.
RzBspWorld *RzpCollisWorldQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                                RzpCollisTriangleCallback callback, void *data);
// The three queries. Triangles count for a line only when they face its
// start; a box reports triangles that touch it; a sphere those it reaches.
RzBspWorld *RzpCollisLineQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                               RzpCollisTriangleCallback callback, void *data);
RzBspWorld *RzpCollisBoxQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                              RzpCollisTriangleCallback callback, void *data);
// The sphere is passed apart so that an atomic query can hand the callback its
// own primitive.
RzBspWorld *RzpCollisSphereQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive, const RzBoundSphere *sphere,
                                 RzpCollisTriangleCallback callback, void *data);

// A tree record with room for the nodes and, with RZP_COLLIS_TREE_MAP in
// flags, the map (both left for the caller to fill; a tree that is queried
// must be well formed). Null with 0x80000013 when out of memory. Free with
// RzpCollisTreeDestroy.
RzpCollisTree *RzpCollisTreeCreate(RzUInt16 triangleCount, RzUInt16 nodeCount, const RzBoundBox *box,
                                   RzUInt32 flags);
// Frees a tree; null is ignored. Returns null.
RzpCollisTree *RzpCollisTreeDestroy(RzpCollisTree *tree);
// Body length of the tree chunk: 48 + 16 x nodes (+ 2 x triangles with a map).
RzUInt32 RzpCollisTreeSize(const RzpCollisTree *tree);
// Writes the tree chunk (0x2C) with its struct: the stream or null.
RzByteStream *RzpCollisTreeWrite(const RzpCollisTree *tree, RzByteStream *stream);
// Finds the next tree chunk and reads it. The new tree (the caller owns it) or
// null: a short or overrunning chunk, counts that do not fit the chunk, node
// indices or leaf runs out of range, a split axis other than x, y or z, a
// node reached twice (a cycle) or a tree deeper than RZP_COLLIS_MAX_DEPTH
// 0x8000001a; out of memory 0x80000013.
RzpCollisTree *RzpCollisTreeRead(RzByteStream *stream);
// The same inside a container of known length: nothing past it is read.
RzpCollisTree *RzpCollisTreeReadBounded(RzByteStream *stream, RzUInt32 length);
// Reads the older form after its first word (node count + 1), within length
// bytes, for an object whose box is given. The tree, or null: failed reads
// and malformed trees as above; a leaf word above 0xEFFFFF raises error 1
// (plug-in id 0x11D) and sets *dropped, and the caller goes on without a tree.
RzpCollisTree *RzpCollisTreeReadOld(RzByteStream *stream, RzUInt32 length, RzUInt32 firstWord,
                                    const RzBoundBox *box, RzBool *dropped);
// Checks a tree's shape: inner node indices, split axes, no node reached
// twice, depth, leaf runs inside triangleCount; and, for objectTriangles >= 0,
// that every triangle it names lies below objectTriangles. 1 / 0 (no error
// raised). Queries rely on trees that pass.
RzBool RzpCollisTreeValid(const RzpCollisTree *tree, RzInt32 objectTriangles);

#endif

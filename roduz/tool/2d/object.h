// 2D objects: a scene is a tree of objects; each has a kind, a depth, a
// shown/hidden flag, a matrix, and a colour scale and offset. Scenes
// hold their children (inline records once locked, sorted through a depth
// index); shapes show filled and stroked paths baked into one engine geometry
// through an atomic, sharing that representation by reference count; pick
// regions are paths a point is tested against; strings are text in a named
// typeface with a brush. A director's scene chunk holds the object stream
// read here.
#ifndef OBJECT_H
#define OBJECT_H

#include "rztypes.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

struct Rzt2dPath;
struct Rzt2dBrush;
struct Rzt2dFontCacheEntry;
struct RzPolyGeometry;
struct RzDrawableAtomic;

// Object types.
#define RZT2D_OBJECT_SCENE 1
#define RZT2D_OBJECT_SHAPE 2
#define RZT2D_OBJECT_PICK_REGION 3
#define RZT2D_OBJECT_STRING 4

// Object flags.
#define RZT2D_OBJECT_UNLOCKED 0x1u         // scenes: children are held as pointers
#define RZT2D_OBJECT_VISIBLE 0x4u
#define RZT2D_OBJECT_NO_TYPEFACE 0x1000000u  // strings: the typeface was not found
#define RZT2D_OBJECT_FLAGS_INITIAL 6u
#define RZT2D_OBJECT_DEPTH_INITIAL 666

// Bytes of the header every object starts with in a stream.
#define RZT2D_OBJECT_HEADER_SIZE 44u
// Node presence flag in a representation stream: a path and a brush follow.
#define RZT2D_SHAPE_NODE_PRESENT 0x4u
// Node flag: fill the path, else stroke it.
#define RZT2D_SHAPE_NODE_FILL 0x1u
// Format flags of the geometry a representation is baked into.
#define RZT2D_SHAPE_GEOMETRY_FLAGS 0x6Fu

// Object pool: entries per block and alignment.
#define RZT2D_OBJECT_POOL_BLOCK 32
#define RZT2D_OBJECT_POOL_ALIGN 16

struct Rzt2dObject;

struct Rzt2dShapeNode {
    RzUInt32 flags;      // RZT2D_SHAPE_NODE_FILL
    Rzt2dPath *path;     // locked, or null
    Rzt2dBrush *brush;   // or null
};

// Shapes share a representation through its reference count.
struct Rzt2dShapeRep {
    RzGrowArray *nodes;  // of Rzt2dShapeNode
    RzInt32 refCount;
    RzPolyGeometry *geometry;  // every node baked in, or null
};

// The representations a top scene reads before its children; shapes name
// them by index.
struct Rzt2dShapeRepTable {
    Rzt2dShapeRep **reps;
    RzInt32 count;
};

struct Rzt2dDepthEntry {
    Rzt2dObject *object;
    RzInt32 depth;
};

struct Rzt2dSceneData {
    RzGrowArray *children;  // unlocked: of Rzt2dObject pointers; locked: of whole records
    RzInt32 childCount;
    RzGrowArray *depthIndex;  // of Rzt2dDepthEntry, ascending depth
    RzInt32 reserved;         // reset to 0 by lock
};

struct Rzt2dShapeData {
    Rzt2dShapeRep *rep;  // one reference
    RzUInt32 *colours;   // the geometry's material colours as read, one RGBA word each
    RzDrawableAtomic *atomic;  // on its own frame
};

struct Rzt2dPickRegionData {
    Rzt2dPath *path;
    RzAffineMatrix inverse;  // the transform's inverse, computed when read
};

struct Rzt2dStringData {
    RzChar *text;  // own copy: bytes, or 16-bit codes for a wide typeface
    Rzt2dBrush *brush;
    RzInt32 length;  // characters of a byte string; bytes with the two-byte terminator of a 16-bit one
    RzReal height;
    Rzt2dFontCacheEntry *font;  // or null when the typeface was not found
};

struct Rzt2dObject {
    RzUInt32 type;  // RZT2D_OBJECT_*
    RzInt32 depth;
    RzUInt32 flags;
    RzAffineMatrix transform;
    RzAffineMatrix secondMatrix;  // identity when initialised; nothing reads it yet
    RzReal colourMultiplier[4];
    RzReal colourOffset[4];
    union {
        Rzt2dSceneData scene;
        Rzt2dShapeData shape;
        Rzt2dPickRegionData pick;
        Rzt2dStringData string;
    } data;
};

typedef Rzt2dObject *(*Rzt2dObjectCallback)(Rzt2dObject *child, Rzt2dObject *scene, void *data);

// The object pool. Open returns 0 when it cannot be made; close frees it.
RzBool Rzt2dObjectModuleOpen(void);
void Rzt2dObjectModuleClose(void);
// A pool record (uninitialised), or null (0x80000001 module not open,
// 0x80000013); back to the pool.
Rzt2dObject *Rzt2dObjectAlloc(void);
void Rzt2dObjectFree(Rzt2dObject *object);
// Copies a whole record. Returns destination.
Rzt2dObject *Rzt2dObjectCopy(Rzt2dObject *destination, const Rzt2dObject *source);
// Type; depth 666; identity transforms; colour multiplier 1, offset 0;
// flags 6 (visible); type data zeroed. Returns object.
Rzt2dObject *Rzt2dObjectInit(Rzt2dObject *object, RzUInt32 type);
// Visible when the argument is 1, hidden otherwise. Returns object.
Rzt2dObject *Rzt2dObjectSetVisible(Rzt2dObject *object, RzBool visible);
// Frees what the object holds (not the record): a scene its children, depth
// index and child array; a shape its representation reference, atomic,
// frame and colours; a pick region its path; a string its text and brush.
// The type data is zeroed. 1, or for a scene the AND of its children's.
RzBool Rzt2dObjectEmpty(Rzt2dObject *object);
// Reads the 44-byte header and the matrix chunk (type 0x0D, sought) into
// object; flags become 6. Null on a short header or a missing or bad matrix.
Rzt2dObject *Rzt2dObjectReadHeader(Rzt2dObject *object, RzByteStream *stream);
// Reads the body of the object's type; shapes name entries of the table, or
// hold an inline representation when it is null. Null on failure or an
// unknown type; what was read stays in the object for Rzt2dObjectEmpty.
Rzt2dObject *Rzt2dObjectReadBody(Rzt2dObject *object, RzByteStream *stream, const Rzt2dShapeRepTable *table);

// A scene read from a stream (header, then its representation table and
// children), locked. Null when any part fails (a child included, or a
// header naming another type); nothing is left allocated then. Shapes are
// placed with the current 2D world matrix: the toolkit must be bound to a
// camera.
Rzt2dObject *Rzt2dSceneStreamRead(RzByteStream *stream);
// Empties the scene and frees its record. 0 for null.
RzBool Rzt2dSceneDestroy(Rzt2dObject *scene);
// Turns a pointer child array into whole records (the pointed records go
// back to the pool) and builds the depth index. Nothing when the scene is
// locked already. Null when memory ran out (the scene is then unchanged).
Rzt2dObject *Rzt2dSceneLock(Rzt2dObject *scene);
RzInt32 Rzt2dSceneChildCount(const Rzt2dObject *scene);
// The pointer at the index while unlocked, the inline record once locked;
// null outside the children.
Rzt2dObject *Rzt2dSceneChild(Rzt2dObject *scene, RzInt32 index);
// Hands each inline child, in order, to callback(child, scene, data).
// Returns scene.
Rzt2dObject *Rzt2dSceneForAllChildren(Rzt2dObject *scene, Rzt2dObjectCallback callback, void *data);

// A representation read from a stream with its geometry built, one
// reference. Null on failure (nothing left).
Rzt2dShapeRep *Rzt2dShapeRepStreamRead(RzByteStream *stream);
// Bakes every node into a new geometry (fill nodes take closed sub-paths of
// four vertices and more, stroke nodes sub-paths of two and more), stored
// in the representation in place of any earlier one. Null on failure.
RzPolyGeometry *Rzt2dShapeRepBuildGeometry(Rzt2dShapeRep *rep);
// Drops a reference; the last frees the nodes, their paths and brushes and
// the geometry, and returns 1. 0 otherwise and for null.
RzBool Rzt2dShapeRepRelease(Rzt2dShapeRep *rep);

// 0 when the region is hidden; else the even-odd test of the point, mapped
// through the region's inverse transform, against its path.
RzBool Rzt2dPickRegionIsPointIn(const Rzt2dObject *region, RzReal x, RzReal y);

// Body readers of the object types (the object's header has been read).
Rzt2dObject *Rzt2dSceneReadBody(Rzt2dObject *scene, RzByteStream *stream, const Rzt2dShapeRepTable *table);
Rzt2dObject *Rzt2dShapeReadBody(Rzt2dObject *shape, RzByteStream *stream, const Rzt2dShapeRepTable *table);
Rzt2dObject *Rzt2dPickRegionReadBody(Rzt2dObject *region, RzByteStream *stream);
Rzt2dObject *Rzt2dStringReadBody(Rzt2dObject *string, RzByteStream *stream);
// Frees what the type holds (used by Rzt2dObjectEmpty).
void Rzt2dShapeEmpty(Rzt2dObject *shape);
void Rzt2dStringEmpty(Rzt2dObject *string);

#endif

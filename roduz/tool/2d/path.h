// 2D paths: a chain of sub-paths, each a list of vertices made by move, line
// and cubic-curve operations. Every vertex carries its outline normal
// (mitred at joints) and the running length of the outline, so strokes and
// gradients need no second pass. Paths are built unlocked (growable arrays)
// and locked (plain arrays) when finished; curves are flattened at the
// toolkit's tolerance; a path travels in a stream as one chunk of type 0x1A1
// per sub-path.
#ifndef PATH_H
#define PATH_H

#include "rztypes.h"
#include "plcore/bastream.h"
#include "plcore/bavector.h"

#define RZT2D_CHUNK_PATH 0x1A1u
// The version word a path chunk body starts with.
#define RZT2D_PATH_VERSION 1
// Bytes of a path chunk body before its vertices, and of one vertex.
#define RZT2D_PATH_HEADER_SIZE 16u
#define RZT2D_PATH_VERTEX_SIZE 24u

// Flags word of a path chunk.
#define RZT2D_PATH_FLAG_CLOSED 0x1u
#define RZT2D_PATH_FLAG_FLAT 0x2u
#define RZT2D_PATH_FLAG_MORE 0x4u  // another sub-path chunk follows

// Vertex types.
enum Rzt2dPathVertexType : RzInt32 {
    RZT2D_PATH_MOVE = 0,   // start of a sub-path
    RZT2D_PATH_LINE = 1,   // end point of a line
    RZT2D_PATH_CURVE = 2,  // three in a row make a cubic: control 1, control 2, end
};

// The same 24 bytes in memory and in a path chunk.
struct Rzt2dPathVertex {
    RzInt32 type;  // Rzt2dPathVertexType
    RzReal x;
    RzReal y;
    RzReal nx;  // outline normal: the segment direction turned a quarter turn clockwise, mitred at joints
    RzReal ny;
    RzReal length;  // outline length from the sub-path's start to here
};
static_assert(sizeof(Rzt2dPathVertex) == RZT2D_PATH_VERTEX_SIZE, "a path vertex is six 32-bit words");

// One sub-path; the first one is the path's head.
struct Rzt2dPath {
    void *vertices;  // unlocked: an RzGrowArray of vertices; locked: a plain array of count vertices (or null)
    RzInt32 count;   // vertex count while locked; -1 while unlocked
    RzBool closed;
    RzBool flat;     // 1 while the sub-path holds no curve points
    RzReal inset;    // offset of the outline along the negative normals, applied by strokes and fills
    Rzt2dPath *next;
    // In the head: the sub-path building appends to. In sub-paths read from a
    // stream: the head.
    Rzt2dPath *last;
};

// A box {min x, min y, max x, max y}.
struct Rzt2dBBox {
    RzReal x0;
    RzReal y0;
    RzReal x1;
    RzReal y1;
};

inline RzBool Rzt2dPathIsLocked(const Rzt2dPath *path) { return path->count >= 0; }
// The vertices of one sub-path, locked or not, and their count (null for none).
Rzt2dPathVertex *Rzt2dPathGetVertices(const Rzt2dPath *path, RzInt32 *count);
RzInt32 Rzt2dPathVertexCount(const Rzt2dPath *path);

// An empty unlocked path: no vertices, not closed, flat, inset 0, last =
// itself. Null when the record or its array cannot be made (0x80000013), or
// when the path module is not open (0x80000001).
Rzt2dPath *Rzt2dPathCreate(void);
// Frees this sub-path and every following one with their vertices. 1; null
// gives 0.
RzBool Rzt2dPathDestroy(Rzt2dPath *path);
// Frees every vertex array and every sub-path after the head: the head is
// left locked with no vertices, no next, and building appends to it again.
Rzt2dPath *Rzt2dPathEmpty(Rzt2dPath *path);
// Turns the growable arrays of this and the following sub-paths into plain
// ones; stops at the first sub-path that is locked already. Returns path.
Rzt2dPath *Rzt2dPathLock(Rzt2dPath *path);
// The reverse: copies plain arrays into growable ones; stops at the first
// sub-path that is unlocked already. Returns path, or null (0x80000013) when
// an array cannot be made (the sub-paths before it are unlocked then).
Rzt2dPath *Rzt2dPathUnlock(Rzt2dPath *path);

// Building (unlocked paths; `path` is the head, the operations work on the
// sub-path its last field names). Each returns path, or null when memory ran
// out (0x80000013) or the sub-path is locked (0x80000001); the path is then
// unchanged.
// Starts a sub-path at (x, y): the last one when it is empty, else a new one.
Rzt2dPath *Rzt2dPathMoveto(Rzt2dPath *path, RzReal x, RzReal y);
Rzt2dPath *Rzt2dPathLineto(Rzt2dPath *path, RzReal x, RzReal y);
// A cubic from the current point through the controls (x1, y1), (x2, y2) to
// (x3, y3); the sub-path is no longer flat.
Rzt2dPath *Rzt2dPathCurveto(Rzt2dPath *path, RzReal x1, RzReal y1, RzReal x2, RzReal y2, RzReal x3, RzReal y3);
// Closes the last sub-path: a line back to its first point unless the last
// point is there already, then one mitred normal for the joint. A sub-path
// without vertices is only marked closed.
Rzt2dPath *Rzt2dPathClose(Rzt2dPath *path);

// Frees every sub-path (head included) that holds exactly one vertex and
// returns the first one left (its last field names the final sub-path), or
// null when none is left. Unlocked paths.
Rzt2dPath *Rzt2dPathDropEmptySubPaths(Rzt2dPath *path);
// Widens box by every vertex of this one sub-path (box must hold a point
// already). Returns box.
Rzt2dBBox *Rzt2dPathBoundingBox(const Rzt2dPath *path, Rzt2dBBox *box);
// Even-odd test of a point against one sub-path, by the crossings of a ray
// towards +x. The edge from the last vertex back to the first is not tested
// (closed sub-paths repeat their first point). 1 inside.
RzBool Rzt2dPathInside(RzReal x, RzReal y, const Rzt2dPath *path);

// Appends the flattened outline of one sub-path (locked or not, not
// destination itself) to the unlocked sub-path destination: lines are
// re-appended, curves replaced by lines within the toolkit's tolerance (at
// most 128 per curve), other vertices copied. Closes destination when source
// is closed. Returns destination, or null when destination is locked
// (0x80000001) or memory ran out part-way (0x80000013; destination then
// holds what was appended).
Rzt2dPath *Rzt2dPathFlatten(Rzt2dPath *destination, const Rzt2dPath *source);
// Appends the flattened cubic p0..p3 (p0 is the current point) as line
// vertices to the unlocked sub-path destination, splitting at most `level`
// times in depth. Returns destination or null (0x80000013).
Rzt2dPath *Rzt2dBezierFlatten(Rzt2dPath *destination, const RzV2d *p0, const RzV2d *p1, const RzV2d *p2,
                              const RzV2d *p3, RzInt32 level);

// Empties the scratch path for reuse (its memory is kept) and returns it:
// one empty unlocked sub-path, not closed, flat.
Rzt2dPath *Rzt2dScratchPathReset(void);

// Reads a path chunk body (the stream is at the body) and, when it says more
// follow, the next path chunks, into path, replacing what it held; the
// result is locked. Null on a short read, a corrupt count, a missing
// follow-on chunk or no memory; path is then left valid (possibly with the
// sub-paths read so far). A body of another version returns path unchanged
// without consuming the vertices.
Rzt2dPath *Rzt2dPathReadStream(Rzt2dPath *path, RzByteStream *stream);
// A new path read as above, or null (nothing is left allocated).
Rzt2dPath *Rzt2dPathStreamRead(RzByteStream *stream);

// The path module: the record pool and the scratch path. Open returns 1, or
// 0 when either cannot be made (nothing is left then); close frees both.
RzBool Rzt2dPathModuleOpen(void);
void Rzt2dPathModuleClose(void);

#endif

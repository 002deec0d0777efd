// NavGrid: a level's navigation grid. Rectangles of walkable ground are its
// cells; an edge joins two cells through portal points. It finds the cell
// under a position and the next step of the shortest path to a goal.
//
// The "astar" block (little-endian, offsets from its start) is validated
// whole and never written; the grid keeps its own decoded copy with
// indices, and a table from (sector address, triangle) to cell sorted for
// bisection.
#ifndef NAVGRID_H
#define NAVGRID_H

#include <cstddef>
#include <cstdint>

#include "vector3.h"

struct RzBspWorld;
struct RzBspSector;
struct RzByteStream;

struct NavCell {
    float x, z;           // corner
    std::int32_t depth;   // grid steps along z
    std::int32_t width;   // grid steps along x
    std::int32_t firstEdge;  // −1 none
    std::int32_t stamp;   // pass of the last search that reached it
};

struct NavEdge {
    std::int32_t firstPoint;  // −1 none
    std::int32_t next;        // −1 none
    std::int32_t neighbour;   // −1 none
};

struct NavPoint {
    std::int32_t next;  // −1 none
    Vector3 portal;
    Vector3 approach;
};

struct NavSectorEntry {
    const RzBspSector *sector;
    std::int32_t triangle;
    std::int32_t cell;  // −1 none
};

struct NavQueueEntry {
    std::int32_t cell;
    std::int32_t firstCell;
    float cost;
    std::int32_t firstPoint;
    Vector3 position;
};

struct NavGrid {
    RzBspWorld *world;
    const void *sourceBlock;  // the "astar" resource it was built from, or null
    float cellSize;
    std::int32_t cellCount, edgeCount, pointCount, entryCount;
    NavCell *cells;
    NavEdge *edges;
    NavPoint *points;
    NavSectorEntry *entries;  // sorted by (sector address, triangle)
    NavQueueEntry *queue;     // one per cell
    std::int32_t *queuedAt;   // per cell: its queue position while queued, else −1
    std::int32_t pass;
    std::int32_t head, tail;
};

// The navigation state: the grid the lookups and searches use (null without
// one), and the grid NavGridLoad built on an "astar" resource, freed with
// that resource's block. One instance, reached through Nav(); each grid
// goes with the resource or level stream that brought it.
struct NavState {
    NavGrid *grid = nullptr;
    NavGrid *resourceGrid = nullptr;
};

// The one instance.
NavState &Nav();

// Builds a grid from an "astar" block of size bytes over the world (its
// sectors with triangles in walk order); the block is only read. Null for a
// malformed block, a null world or no memory; nothing is left allocated.
NavGrid *NavGridCreate(const void *block, std::size_t size, RzBspWorld *world);
// When no grid exists, builds one on the "astar" resource.
void NavGridLoad(RzBspWorld *world);
// Reads size bytes of grid over the world, sets CollisionWorld and makes
// the grid the global one. Null (stream left past the bytes when it could
// be skipped) for a null world, a short stream or a malformed block.
NavGrid *NavGridReadStream(RzByteStream *stream, RzBspWorld *world, std::uint32_t size);
// Frees the grid; clears the global pointer when it was the global grid.
void NavGridFree(NavGrid *grid);
// Frees the grid NavGridLoad built on this resource block, if any: called
// when an "rzID_EXTENSION" resource is unloaded.
void NavGridForgetBlock(const void *block);

NavCell *NavFindCell(NavCell *hint, Vector3 *position);
NavCell *NavCellAt(Vector3 *position);
bool NavIsInCell(NavCell *cell, Vector3 *position);
NavCell *NavLookupCell(const RzBspSector *sector, std::int32_t triangle, const Vector3 *position);
NavCell *NavFindNextStep(Vector3 *goal, Vector3 *current, Vector3 *outPortal, Vector3 *outApproach,
                         NavCell *currentHint, NavCell *goalHint);
NavCell *NavFindCellAwayFrom(const Vector3 *point, NavCell *hint, Vector3 *position, float squaredDistance);
void NavSnapToGrid(Vector3 *position);
float NavGetCellSize();
bool NavSettlePoint(Vector3 *position);

#endif

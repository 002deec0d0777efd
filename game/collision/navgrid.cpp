/*
 * Builds a navigation grid from a binary block and answers path questions on it: which cell a
 * position lies in, which portal to take next toward a goal, and which cell is far enough from a
 * point. The block's indices and chains are validated once at creation, so later walks follow them
 * unchecked. Position queries snap to the grid, probe the ground and map the hit sector and
 * triangle to a cell. Searches spread from cell to cell through a ring queue and per-cell stamps
 * stored in the grid itself, so two searches on one grid must not overlap. Queries work on the
 * current grid in Nav().
 */
#include "navgrid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basector.h"
#include "baworld.h"
#include "collisionworld.h"
#include "colllasthit.h"
#include "colllasthitrecord.h"
#include "fwmath.h"
#include "fysxqueries.h"
#include "plcore/bastream.h"
#include "resourcelist.h"

NavState &Nav() {
    static NavState state;
    return state;
}

namespace {

// Record sizes in the source block, in bytes. The structs in memory need not match them, because
// records are converted field by field; of a cell's 28 bytes the first 20 are read.
const std::size_t kHeaderSize = 32;
const std::size_t kCellSize = 28;
const std::size_t kEdgeSize = 12;
const std::size_t kPointSize = 28;
const std::size_t kEntrySize = 12;

// Assembles the value byte by byte, lowest first, so it works at any alignment and on any byte
// order: 01 02 00 00 gives 513. The memcpy keeps the bits as they are, sign included.
std::int32_t ReadI32(const std::uint8_t *p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    std::int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

std::uint32_t ReadU32(const std::uint8_t *p) { return static_cast<std::uint32_t>(ReadI32(p)); }

float ReadF32(const std::uint8_t *p) {
    const std::uint32_t v = ReadU32(p);
    float out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// −1 is valid and means "none" or the end of a chain; anything lower is refused.
bool IndexOk(std::int32_t index, std::int32_t count) { return index >= -1 && index < count; }

// Rounds up to a multiple of a: 45 with an alignment of 8 gives 52 / 8 * 8 = 48.
std::size_t AlignUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

// Serves two walks over the world: one with null sectors to learn the count, one to fill an array
// of that size.
struct SectorCollector {
    const RzBspSector **sectors;  // null: only count
    std::int32_t count;
};

RzBspSector *CollectSector(RzBspSector *sector, void *data) {
    SectorCollector *collector = static_cast<SectorCollector *>(data);
    // Sectors without triangles get no number, so the sector numbers in the block count only the
    // others, in the order of the walk.
    if (sector->triangleCount != 0) {
        if (collector->sectors) {
            collector->sectors[collector->count] = sector;
        }
        ++collector->count;
    }
    return sector;
}

// Sorts by sector address, then triangle, then cell. NavLookupCell's binary search depends on the
// first two keys and has to change together with them. Addresses are compared as integers because
// < on unrelated pointers has no specified result.
int CompareEntries(const void *a, const void *b) {
    const NavSectorEntry *x = static_cast<const NavSectorEntry *>(a);
    const NavSectorEntry *y = static_cast<const NavSectorEntry *>(b);
    const std::uintptr_t sx = reinterpret_cast<std::uintptr_t>(x->sector);
    const std::uintptr_t sy = reinterpret_cast<std::uintptr_t>(y->sector);
    if (sx != sy) {
        return sx < sy ? -1 : 1;
    }
    if (x->triangle != y->triangle) {
        return x->triangle < y->triangle ? -1 : 1;
    }
    // Equal keys keep a fixed order, whatever the sort does with ties.
    if (x->cell != y->cell) {
        return x->cell < y->cell ? -1 : 1;
    }
    return 0;
}

// The extent of the array at offset: up to the nearest other array start
// above it, or the end of the block.
std::size_t Extent(std::uint32_t offset, const std::uint32_t *offsets, int n, std::size_t size) {
    // With arrays at 32, 312, 432 and 992 in a block of 1100 bytes, the one at 312 ends at 432 and
    // gets 120 bytes. An array starting at the very end of the block gets 0.
    std::size_t end = size;
    for (int i = 0; i < n; ++i) {
        if (offsets[i] > offset && offsets[i] < end) {
            end = offsets[i];
        }
    }
    return end - offset;
}

// Walks every chain once: a record reached twice (a shared tail or a
// cycle) makes the block malformed, which also bounds every later walk.
bool ChainsDisjoint(NavGrid *grid, std::uint8_t *seenEdges, std::uint8_t *seenPoints) {
    // The indices must have passed IndexOk before this runs, as the links are followed without a
    // range check. The marks also end this walk on a cycle: a chain 3, 5, 3 is caught at the
    // second visit to 3.
    for (std::int32_t c = 0; c < grid->cellCount; ++c) {
        for (std::int32_t e = grid->cells[c].firstEdge; e >= 0; e = grid->edges[e].next) {
            if (seenEdges[e]) {
                return false;
            }
            seenEdges[e] = 1;
            for (std::int32_t p = grid->edges[e].firstPoint; p >= 0; p = grid->points[p].next) {
                if (seenPoints[p]) {
                    return false;
                }
                seenPoints[p] = 1;
            }
        }
    }
    return true;
}

float Distance(const Vector3 &a, const Vector3 &b) { return (a - b).Length(); }

// The point of the edge's chain nearest to the position, or −1.
std::int32_t NearestPoint(const NavGrid *grid, const NavEdge &edge, const Vector3 &position, float *distance) {
    // The best < 0 test accepts the first point whatever its distance, and on a tie the earlier
    // point stays. An empty chain reports distance 0, so callers have to test for −1 first.
    std::int32_t best = -1;
    float bestDistance = 0.0f;
    for (std::int32_t p = edge.firstPoint; p >= 0; p = grid->points[p].next) {
        const float d = Distance(grid->points[p].portal, position);
        if (best < 0 || d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    *distance = bestDistance;
    return best;
}

// Offers a route to a cell. A cell not yet seen in this pass is queued; one still waiting has its
// entry improved in place; one already taken is left alone. A cell thus enters the queue at most
// once per pass. Cells leave in the order they were queued, not in order of cost.
void QueueRelax(NavGrid *grid, std::int32_t cell, std::int32_t firstCell, std::int32_t firstPoint, float cost,
                const Vector3 &position, bool fromStart) {
    NavCell &record = grid->cells[cell];
    if (record.stamp != grid->pass) {
        record.stamp = grid->pass;
        NavQueueEntry &entry = grid->queue[grid->tail];
        entry = {cell, firstCell, cost, firstPoint, position};
        grid->queuedAt[cell] = grid->tail;
        // The ring cannot overflow: the start cell is not queued, so at most cellCount − 1 entries
        // are held and head equals tail only when it is empty.
        grid->tail = (grid->tail + 1) % grid->cellCount;
        return;
    }
    // A path back into its own first cell is not taken; from the start
    // cell (no first cell yet) a second, nearer portal into the same
    // neighbour does replace the first.
    if (cell == firstCell && !fromStart) {
        return;
    }
    // −1 means the cell was already taken or is the start cell, and its route is final. Otherwise
    // a route of cost 9 overwrites a waiting one of cost 12 but keeps its place in the queue.
    const std::int32_t at = grid->queuedAt[cell];
    if (at >= 0 && cost < grid->queue[at].cost) {
        NavQueueEntry &entry = grid->queue[at];
        entry.cost = cost;
        entry.firstPoint = firstPoint;
        entry.position = position;
        entry.firstCell = firstCell;
    }
}

// Takes the oldest entry. Clearing queuedAt closes the cell to further routes in this pass and
// stops QueueRelax from writing into a slot that may be reused.
bool QueueTake(NavGrid *grid, NavQueueEntry *out) {
    if (grid->head == grid->tail) {
        return false;
    }
    *out = grid->queue[grid->head];
    grid->queuedAt[out->cell] = -1;
    grid->head = (grid->head + 1) % grid->cellCount;
    return true;
}

// Begins a new search. Raising pass makes the stamps of the last search stale at once, without a
// loop over the cells.
void QueueStart(NavGrid *grid, std::int32_t startCell) {
    ++grid->pass;
    grid->head = 0;
    grid->tail = 0;
    grid->cells[startCell].stamp = grid->pass;
    // The start cell is stamped without being queued: a position left from
    // a search that stopped with it queued would let a path back into it
    // rewrite whichever cell holds that slot now.
    grid->queuedAt[startCell] = -1;
}

// Queues each neighbour of the cell through its nearest portal.
void Expand(NavGrid *grid, std::int32_t cell, std::int32_t firstCell, std::int32_t firstPoint, float cost,
            const Vector3 &position, bool fromStart) {
    // Cost is measured from position to the portal, and the route goes on from that portal's
    // approach point. A portal 5 away from the start and another 7 away from the first one's
    // approach give a cost of 12.
    for (std::int32_t e = grid->cells[cell].firstEdge; e >= 0; e = grid->edges[e].next) {
        const NavEdge &edge = grid->edges[e];
        // An edge without a neighbour leads nowhere.
        if (edge.neighbour < 0) {
            continue;
        }
        float distance;
        const std::int32_t point = NearestPoint(grid, edge, position, &distance);
        if (point < 0) {
            continue;
        }
        // From the start, each neighbour becomes the first cell of its own routes, with its portal
        // as first point. Further out both are passed along unchanged, so the goal's entry names
        // the first step and no path has to be traced back.
        if (fromStart) {
            QueueRelax(grid, edge.neighbour, edge.neighbour, point, distance, grid->points[point].approach, true);
        } else {
            QueueRelax(grid, edge.neighbour, firstCell, firstPoint, cost + distance, grid->points[point].approach, false);
        }
    }
}

// Gives −1 for null, without a current grid, or for a pointer outside the current grid's cells,
// which turns a bad hint into an ordinary failure.
std::int32_t CellIndex(const NavCell *cell) {
    const NavGrid *grid = Nav().grid;
    if (!cell || !grid || cell < grid->cells || cell >= grid->cells + grid->cellCount) {
        return -1;
    }
    return static_cast<std::int32_t>(cell - grid->cells);
}

// Symmetric about zero: 2.5 gives 3 and −2.5 gives −3, where floor(v + 0.5) alone would give −2.
float RoundHalfAway(float v) { return v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

} // namespace

// Checks the block and converts it into a single allocation; null when anything fails. The block's
// contents are copied, so it may be freed afterwards, but the grid keeps pointers to the world and
// its sectors.
NavGrid *NavGridCreate(const void *data, std::size_t size, RzBspWorld *world) {
    const std::uint8_t *block = static_cast<const std::uint8_t *>(data);
    if (!block || !world || size < kHeaderSize) {
        return nullptr;
    }
    const std::int32_t marker = ReadI32(block);
    const std::int32_t cellCount = ReadI32(block + 4);
    const float cellSize = ReadF32(block + 8);
    const std::uint32_t offsets[4] = {ReadU32(block + 12), ReadU32(block + 16), ReadU32(block + 20),
                                      ReadU32(block + 24)};
    const std::int32_t entryCount = ReadI32(block + 28);
    // Written as a negated comparison so that NaN is refused too. The cell size is a divisor in
    // NavSnapToGrid, so zero and infinity must not get through.
    if (marker <= 0 || cellCount <= 0 || !(cellSize > 0.0f) || !std::isfinite(cellSize) || entryCount < 0) {
        return nullptr;
    }
    // An offset equal to size is allowed and describes an empty array.
    for (std::uint32_t offset : offsets) {
        if (offset < kHeaderSize || offset > size) {
            return nullptr;
        }
    }
    const std::size_t cellExtent = Extent(offsets[0], offsets, 4, size);
    const std::size_t edgeCount = Extent(offsets[1], offsets, 4, size) / kEdgeSize;
    const std::size_t pointCount = Extent(offsets[2], offsets, 4, size) / kPointSize;
    const std::size_t entryExtent = Extent(offsets[3], offsets, 4, size);
    // Cells and entries state their counts, which have to fit their extent; dividing the extent
    // avoids a product that could overflow. Edges and points have no stated count and take what
    // their extent holds, limited to what a 32-bit index can reach. At least one point is needed,
    // as NavSnapToGrid takes its origin from the first.
    if (static_cast<std::size_t>(cellCount) > cellExtent / kCellSize ||
        static_cast<std::size_t>(entryCount) > entryExtent / kEntrySize || pointCount == 0 ||
        edgeCount > 0x7fffffff || pointCount > 0x7fffffff) {
        return nullptr;
    }

    // First walk: only counts, to size the array that the second one fills.
    SectorCollector counter = {nullptr, 0};
    RzBspWorldEachSector(world, CollectSector, &counter);

    // One allocation: the grid, its arrays, the queue and the work arrays.
    const std::size_t nCells = static_cast<std::size_t>(cellCount);
    const std::size_t nEntries = static_cast<std::size_t>(entryCount);
    const std::size_t nSectors = static_cast<std::size_t>(counter.count);
    // Lays the arrays out one after another as offsets first, each start rounded up to its type's
    // alignment, since the memory is requested only once the total is known.
    std::size_t at = AlignUp(sizeof(NavGrid), alignof(NavCell));
    const std::size_t cellsAt = at;
    at = AlignUp(at + nCells * sizeof(NavCell), alignof(NavEdge));
    const std::size_t edgesAt = at;
    at = AlignUp(at + edgeCount * sizeof(NavEdge), alignof(NavPoint));
    const std::size_t pointsAt = at;
    at = AlignUp(at + pointCount * sizeof(NavPoint), alignof(NavSectorEntry));
    const std::size_t entriesAt = at;
    at = AlignUp(at + nEntries * sizeof(NavSectorEntry), alignof(NavQueueEntry));
    const std::size_t queueAt = at;
    at = AlignUp(at + nCells * sizeof(NavQueueEntry), alignof(std::int32_t));
    const std::size_t queuedAtAt = at;
    at = AlignUp(at + nCells * sizeof(std::int32_t), alignof(const RzBspSector *));
    const std::size_t total = at;
    std::uint8_t *memory = static_cast<std::uint8_t *>(MemAlloc(total));
    // Work space: the world's sectors and the chain marks.
    const RzBspSector **sectors =
        static_cast<const RzBspSector **>(MemAlloc(sizeof(const RzBspSector *) * (nSectors + 1)));
    std::uint8_t *seen = static_cast<std::uint8_t *>(MemAlloc(edgeCount + pointCount + 1));
    NavGrid *grid = nullptr;
    // Creation goes on only with all three allocations; whichever succeeded are freed at the end
    // if one is missing.
    if (memory && sectors && seen) {
        grid = reinterpret_cast<NavGrid *>(memory);
        *grid = NavGrid{};
        grid->world = world;
        grid->cellSize = cellSize;
        grid->cellCount = cellCount;
        grid->edgeCount = static_cast<std::int32_t>(edgeCount);
        grid->pointCount = static_cast<std::int32_t>(pointCount);
        grid->entryCount = entryCount;
        grid->cells = reinterpret_cast<NavCell *>(memory + cellsAt);
        grid->edges = reinterpret_cast<NavEdge *>(memory + edgesAt);
        grid->points = reinterpret_cast<NavPoint *>(memory + pointsAt);
        grid->entries = reinterpret_cast<NavSectorEntry *>(memory + entriesAt);
        grid->queue = reinterpret_cast<NavQueueEntry *>(memory + queueAt);
        grid->queuedAt = reinterpret_cast<std::int32_t *>(memory + queuedAtAt);
        SectorCollector collector = {sectors, 0};
        RzBspWorldEachSector(world, CollectSector, &collector);
        // The block refers to sectors by their number in this walk, so both walks have to agree.
        // From here ok stops each later loop at the first bad record.
        bool ok = collector.count == counter.count;
        for (std::size_t i = 0; ok && i < nCells; ++i) {
            const std::uint8_t *p = block + offsets[0] + i * kCellSize;
            NavCell &cell = grid->cells[i];
            // The trailing 0 is the stamp of a cell that no search has reached.
            cell = {ReadF32(p), ReadF32(p + 4), ReadI32(p + 8), ReadI32(p + 12), ReadI32(p + 16), 0};
            grid->queuedAt[i] = -1;
            ok = IndexOk(cell.firstEdge, grid->edgeCount);
        }
        for (std::size_t i = 0; ok && i < edgeCount; ++i) {
            const std::uint8_t *p = block + offsets[1] + i * kEdgeSize;
            NavEdge &edge = grid->edges[i];
            edge = {ReadI32(p), ReadI32(p + 4), ReadI32(p + 8)};
            ok = IndexOk(edge.firstPoint, grid->pointCount) && IndexOk(edge.next, grid->edgeCount) &&
                 IndexOk(edge.neighbour, cellCount);
        }
        for (std::size_t i = 0; ok && i < pointCount; ++i) {
            const std::uint8_t *p = block + offsets[2] + i * kPointSize;
            NavPoint &point = grid->points[i];
            // Distances are measured to the portal; the approach is the point from which a route
            // continues after it.
            point.next = ReadI32(p);
            point.portal = {ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)};
            point.approach = {ReadF32(p + 16), ReadF32(p + 20), ReadF32(p + 24)};
            ok = IndexOk(point.next, grid->pointCount);
        }
        for (std::size_t i = 0; ok && i < nEntries; ++i) {
            const std::uint8_t *p = block + offsets[3] + i * kEntrySize;
            const std::int32_t sector = ReadI32(p);
            NavSectorEntry &entry = grid->entries[i];
            entry.triangle = ReadI32(p + 4);
            entry.cell = ReadI32(p + 8);
            // The sector must be a real number, but cell −1 may stay: NavLookupCell passes over
            // it.
            ok = sector >= 0 && sector < counter.count && IndexOk(entry.cell, cellCount);
            entry.sector = ok ? sectors[sector] : nullptr;
        }
        if (ok) {
            // One mark array serves both kinds: edges first, points from edgeCount on.
            std::memset(seen, 0, edgeCount + pointCount + 1);
            ok = ChainsDisjoint(grid, seen, seen + edgeCount);
        }
        if (ok) {
            // Sorted here rather than in the block, because sector addresses are known only once
            // the world is loaded.
            std::qsort(grid->entries, nEntries, sizeof(NavSectorEntry), CompareEntries);
        } else {
            grid = nullptr;
        }
    }
    MemFree(sectors);
    MemFree(seen);
    if (!grid) {
        MemFree(memory);
    }
    return grid;
}

// Does nothing while a grid is current, so one read from a stream is not replaced. The block's
// address is kept so that NavGridForgetBlock can recognise it.
void NavGridLoad(RzBspWorld *world) {
    if (Nav().grid) {
        return;
    }
    std::int32_t size = 0;
    const void *block = FindResourceByName("astar", nullptr, nullptr, &size);
    if (!block || size < 0) {
        return;
    }
    NavGrid *grid = NavGridCreate(block, static_cast<std::size_t>(size), world);
    if (grid) {
        grid->sourceBlock = block;
        Nav().resourceGrid = grid;
        Nav().grid = grid;
    }
}

NavGrid *NavGridReadStream(RzByteStream *stream, RzBspWorld *world, std::uint32_t size) {
    // A grid before its collision world cannot map its sectors: refused. So
    // is a size the stream cannot hold, before a block is allocated for it.
    const std::uint32_t held = RzByteStreamAvailable(stream);
    if (!world || size < kHeaderSize || (held != RZ_STREAM_UNKNOWN_SIZE && size > held)) {
        // A refused body is still skipped, so that the next chunk is read from its own header.
        if (size != 0) {
            RzByteStreamSkip(stream, size);
        }
        return nullptr;
    }
    Collision().CollisionWorld = world;
    void *block = MemAlloc(size);
    if (!block) {
        RzByteStreamSkip(stream, size);
        return nullptr;
    }
    NavGrid *grid = nullptr;
    // A short read gives no grid rather than one made from a partly filled block.
    if (RzByteStreamRead(stream, block, size) == size) {
        grid = NavGridCreate(block, size, world);
    }
    MemFree(block);
    if (grid) {
        // Nav() only points at the grid. The caller owns it and ends it with NavGridFree, which
        // also clears this pointer.
        Nav().grid = grid;
    }
    return grid;
}

void NavGridFree(NavGrid *grid) {
    if (!grid) {
        return;
    }
    // Only pointers to this very grid are cleared; another one that has become current stays.
    if (Nav().grid == grid) {
        Nav().grid = nullptr;
    }
    if (Nav().resourceGrid == grid) {
        Nav().resourceGrid = nullptr;
    }
    // Frees the arrays as well, since the grid sits at the start of their common allocation.
    MemFree(grid);
}

// Drops the grid made from this resource block. Only resourceGrid is compared, so a grid read from
// a stream is not affected unless it is that one.
void NavGridForgetBlock(const void *block) {
    NavGrid *grid = Nav().resourceGrid;
    if (grid && block && grid->sourceBlock == block) {
        NavGridFree(grid);
    }
}

// Moves x and z to the nearest grid position, counted from the first point's portal, and leaves y
// alone. With origin 10 and cell size 4, an x of 17 gives 1.75 steps, rounded to 2, so 18.
void NavSnapToGrid(Vector3 *p) {
    const NavGrid *grid = Nav().grid;
    if (!grid) {
        return;
    }
    const float s = grid->cellSize;
    const float ox = grid->points[0].portal.x;
    const float oz = grid->points[0].portal.z;
    p->x = ox + s * RoundHalfAway((p->x - ox) / s);
    p->z = oz + s * RoundHalfAway((p->z - oz) / s);
}

float NavGetCellSize() { return Nav().grid ? Nav().grid->cellSize : 0.0f; }

// Finds the cell for a triangle of a sector. One triangle may span several cells and so have a run
// of entries; the position decides among them.
NavCell *NavLookupCell(const RzBspSector *sector, std::int32_t triangle, const Vector3 *p) {
    NavGrid *grid = Nav().grid;
    if (!grid) {
        return nullptr;
    }
    const NavSectorEntry key = {sector, triangle, -2};
    // Lower bound of the key (the cell tie-break is left out of it).
    std::int32_t lo = 0, hi = grid->entryCount;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        const NavSectorEntry &e = grid->entries[mid];
        const bool before = reinterpret_cast<std::uintptr_t>(e.sector) < reinterpret_cast<std::uintptr_t>(key.sector) ||
                            (e.sector == key.sector && e.triangle < key.triangle);
        if (before) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Positions up to three quarters of a cell outside still count. For cell size 4, x 10 and
    // width 2 the accepted range is 7 to 21. Where widened cells overlap, the lowest cell index
    // wins, as the run is sorted by cell.
    const float margin = 0.75f * grid->cellSize;
    for (std::int32_t i = lo; i < grid->entryCount; ++i) {
        const NavSectorEntry &e = grid->entries[i];
        if (e.sector != sector || e.triangle != triangle) {
            break;
        }
        if (e.cell < 0) {
            continue;
        }
        const NavCell &cell = grid->cells[e.cell];
        if (cell.x - margin <= p->x && p->x <= cell.x + cell.width * grid->cellSize + margin &&
            cell.z - margin <= p->z && p->z <= cell.z + cell.depth * grid->cellSize + margin) {
            return &grid->cells[e.cell];
        }
    }
    return nullptr;
}

// A hint is returned as it is, without checking it against p. Without one, p is changed: it is
// snapped and may end at one of the neighbouring probes, even when no cell is found.
NavCell *NavFindCell(NavCell *hint, Vector3 *p) {
    if (!Nav().grid) {
        return nullptr;
    }
    if (hint) {
        return hint;
    }
    const Vector3 remembered = *p;
    NavSnapToGrid(p);
    if (!CollProbeGround(p, nullptr)) {
        return nullptr;
    }
    // The loop below reads this record again after each new probe, so it has to be the live record
    // and not a copy.
    const CollLastHitRecord &ground = CollLastHit();
    NavCell *cell = NavLookupCell(ground.sector, ground.triangleIndex, p);
    if (cell) {
        return cell;
    }
    const float s = Nav().grid->cellSize;
    // Snapping may have crossed to the far side of the original position, so the step goes back
    // toward it. An x of 17 snapped to 18 with cell size 4 is tried at 14 next. Together with the
    // snapped point the three probes cover the four grid positions around the original.
    const float sx = remembered.x < p->x ? -s : s;
    const float sz = remembered.z < p->z ? -s : s;
    const Vector3 base = *p;
    const Vector3 probes[3] = {{base.x + sx, base.y, base.z},
                               {base.x, base.y, base.z + sz},
                               {base.x + sx, base.y, base.z + sz}};
    for (const Vector3 &probe : probes) {
        *p = probe;
        if (!CollProbeGround(p, nullptr)) {
            continue;
        }
        cell = NavLookupCell(ground.sector, ground.triangleIndex, p);
        if (cell) {
            return cell;
        }
    }
    return nullptr;
}

NavCell *NavCellAt(Vector3 *position) { return NavFindCell(nullptr, position); }

// Gives no hint, so the position is really probed, and snapped on the way. A null cell matches a
// position that has no cell.
bool NavIsInCell(NavCell *cell, Vector3 *position) { return NavCellAt(position) == cell; }

namespace {

// Returns the first cell to enter on the way to the goal, with the portal and approach point
// leading into it. When start and goal are the same cell, the approach is the goal position
// itself, settled onto the ground.
NavCell *NavSearch(std::int32_t start, const Vector3 &startPosition, std::int32_t goal, const Vector3 &goalPosition,
                   Vector3 *outPortal, Vector3 *outApproach) {
    NavGrid *grid = Nav().grid;
    if (start == goal) {
        *outPortal = startPosition;
        // Settled as a copy, because NavSettlePoint leaves its argument raised when it fails.
        Vector3 settled = goalPosition;
        *outApproach = NavSettlePoint(&settled) ? settled : startPosition;
        return &grid->cells[start];
    }
    QueueStart(grid, start);
    Expand(grid, start, -1, -1, 0.0f, startPosition, true);
    float best = 0.0f;
    std::int32_t answer = -1;
    NavQueueEntry entry;
    // Ends even without a route, since each reachable cell is queued at most once.
    while (QueueTake(grid, &entry)) {
        if (answer >= 0 && entry.cost > best) {
            continue;
        }
        // The goal is not expanded; its entry already carries the first step of the route.
        if (entry.cell == goal) {
            if (answer < 0 || entry.cost < best) {
                best = entry.cost;
                *outPortal = grid->points[entry.firstPoint].portal;
                *outApproach = grid->points[entry.firstPoint].approach;
                answer = entry.firstCell;
            }
            continue;
        }
        Expand(grid, entry.cell, entry.firstCell, entry.firstPoint, entry.cost, entry.position, false);
    }
    // Without a route both outputs fall back to the position the search began at.
    if (answer < 0) {
        *outPortal = startPosition;
        *outApproach = startPosition;
        return nullptr;
    }
    return &grid->cells[answer];
}

// Compares the squared distance from q to the farthest corner of the cell with d, itself a square.
// For a cell from 0 to 4 on both axes and q at x −3, z 0, the farther sides give 49 + 16 = 65,
// which exceeds a d of 64. The rest of the cell may lie nearer.
bool FarFrom(const NavCell &cell, float s, const Vector3 &q, float d) {
    const float x0 = (q.x - cell.x) * (q.x - cell.x);
    const float x1 = (q.x - (cell.x + cell.width * s)) * (q.x - (cell.x + cell.width * s));
    const float z0 = (q.z - cell.z) * (q.z - cell.z);
    const float z1 = (q.z - (cell.z + cell.depth * s)) * (q.z - (cell.z + cell.depth * s));
    return (x0 > x1 ? x0 : x1) + (z0 > z1 ? z0 : z1) > d;
}

} // namespace

// The outputs are set before the lookups, so they hold the unsnapped current position when either
// cell is missing. Without hints, goal and current are themselves snapped by NavFindCell.
NavCell *NavFindNextStep(Vector3 *goal, Vector3 *current, Vector3 *outPortal, Vector3 *outApproach,
                         NavCell *currentHint, NavCell *goalHint) {
    *outPortal = *current;
    *outApproach = *current;
    const std::int32_t from = CellIndex(NavFindCell(currentHint, current));
    const std::int32_t to = CellIndex(NavFindCell(goalHint, goal));
    if (from < 0 || to < 0) {
        return nullptr;
    }
    return NavSearch(from, *current, to, *goal, outPortal, outApproach);
}

// Returns the position's own cell if it is far enough, else the first such cell taken from the
// queue. That is one reached through the fewest cells, not necessarily by the shortest way. Null
// when no reachable cell qualifies or the position has no cell.
NavCell *NavFindCellAwayFrom(const Vector3 *q, NavCell *hint, Vector3 *position, float squaredDistance) {
    const std::int32_t start = CellIndex(NavFindCell(hint, position));
    if (start < 0) {
        return nullptr;
    }
    // Not null here, as CellIndex gives a valid start only with a current grid.
    NavGrid *grid = Nav().grid;
    const float s = grid->cellSize;
    if (FarFrom(grid->cells[start], s, *q, squaredDistance)) {
        return &grid->cells[start];
    }
    QueueStart(grid, start);
    Expand(grid, start, -1, -1, 0.0f, *position, true);
    NavQueueEntry entry;
    while (QueueTake(grid, &entry)) {
        if (FarFrom(grid->cells[entry.cell], s, *q, squaredDistance)) {
            return &grid->cells[entry.cell];
        }
        Expand(grid, entry.cell, entry.firstCell, entry.firstPoint, entry.cost, entry.position, false);
    }
    return nullptr;
}

// Raises the point by 4 and passes it to CollSphereSlide with radius 3 and no motion, twice, then
// puts it at the height of the ground found. On false the point keeps its raised height.
bool NavSettlePoint(Vector3 *p) {
    Vector3 still = {0.0f, 0.0f, 0.0f};
    p->y += 4.0f;
    CollSphereSlide(p, &still, 3.0f);
    p->y += 4.0f;
    CollSphereSlide(p, &still, 3.0f);
    Vector3 ground;
    // The ground goes into a separate vector so that only its height is taken over.
    if (!CollProbeGround(p, &ground)) {
        return false;
    }
    p->y = ground.y;
    return true;
}

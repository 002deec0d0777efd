// Fuzz target: the bytes as an "astar" navigation-grid block, validated and
// decoded over a world of one sector with triangles. The block must never be
// written and a refused block must leave nothing allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basector.h"
#include "baworld.h"
#include "fuzzsupport.h"
#include "fwmath.h"
#include "navgrid.h"

namespace {

RzBspSector *MarkSector(RzBspSector *sector, void *) {
    sector->triangleCount = 8;
    return sector;
}

RzBspWorld *TheWorld() {
    static RzBspWorld *world = nullptr;
    if (!world) {
        RzBoundBox box = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
        world = RzBspWorldNew(&box);
        if (!world) {
            std::abort();
        }
        RzBspWorldEachSector(world, MarkSector, nullptr);
    }
    return world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine([] { RzBspWorldModuleAttach(); });
    RzBspWorld *world = TheWorld();
    const std::vector<std::uint8_t> before(data, data + size);
    const long live = MemLiveBlocks;
    NavGrid *grid = NavGridCreate(data, size, world);
    if (grid) {
        // Walk what a search walks: every chain must end.
        for (std::int32_t c = 0; c < grid->cellCount; ++c) {
            for (std::int32_t e = grid->cells[c].firstEdge; e >= 0; e = grid->edges[e].next) {
                for (std::int32_t p = grid->edges[e].firstPoint; p >= 0; p = grid->points[p].next) {
                }
            }
        }
        NavGridFree(grid);
    }
    if (MemLiveBlocks != live || (size != 0 && std::memcmp(before.data(), data, size) != 0)) {
        std::abort();
    }
    return 0;
}

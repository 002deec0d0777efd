/*
 * Builds a small red-quad level for a render test by going through the engine's own load path. A
 * sector is laid out in memory, serialised as a world chunk together with its material list, and
 * read back from a memory stream as a live world. That world is then hung on a zeroed level
 * resource and registered, so freeing the resources ends its life too.
 */
#include "worldrender_fixture.h"

#include <array>
#include <cstring>

#include "bamateri.h"
#include "bamatlst.h"
#include "babinwor.h"
#include "baworld.h"
#include "fwmath.h"
#include "fxworld.h"
#include "torvolevelresource.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "rzwldids.h"

namespace {

RzBspWorld *RedQuadWorld() {
    RzMaterialArray materials;
    RzMaterialArrayInit(&materials);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (material) {
        material->colour = RzRGBA{255, 255, 255, 255};
        RzMaterialArrayAppend(&materials, material);
        RzSurfaceMaterialRelease(material);
    }
    rzfix::SectorFixture sector;
    const RzV3d corners[4] = {{-2.0f, -2.0f, 10.0f}, {2.0f, -2.0f, 10.0f}, {2.0f, 2.0f, 10.0f}, {-2.0f, 2.0f, 10.0f}};
    for (const RzV3d &c : corners) {
        sector.positions.push_back(c);
        sector.prelit.push_back(RzRGBA{255, 0, 0, 255});
    }
    // The last two triangles repeat the first two with reversed winding, so back-face culling
    // can't hide the quad from either side.
    for (const auto &t : {std::array<RzUInt16, 3>{0, 1, 2}, std::array<RzUInt16, 3>{0, 2, 3},
                          std::array<RzUInt16, 3>{0, 2, 1}, std::array<RzUInt16, 3>{0, 3, 2}}) {
        sector.triangles.push_back(RzPolyTriangle{{t[0], t[1], t[2]}, 0});
    }
    sector.box = RzBoundBox{{50.0f, 50.0f, 50.0f}, {-50.0f, -50.0f, -50.0f}};
    rzfix::WorldFixture fixture;
    fixture.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT;
    fixture.materials = &materials;
    fixture.root = rzfix::SectorNode(sector);
    rzfix::Bytes bytes = rzfix::WorldChunk(fixture);
    RzMaterialArrayFree(&materials);
    // The block only points at bytes, which must stay alive until the stream is closed.
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (!stream) {
        return nullptr;
    }
    RzBspWorld *world = nullptr;
    RzUInt32 type = 0, length = 0;
    // A stream that doesn't start with a world chunk leaves world null, and the stream is still
    // closed.
    if (RzByteStreamReadChunkHeader(stream, &type, &length, nullptr, nullptr) && type == rzID_WORLD) {
        world = RzBspWorldChunkReadBody(stream, length);
    }
    RzByteStreamClose(stream, nullptr);
    return world;
}

} // namespace

RzBspWorld *AddRedQuadLevel() {
    RzBspWorld *world = RedQuadWorld();
    TorvoLevelResource *level = static_cast<TorvoLevelResource *>(MemAlloc(sizeof(TorvoLevelResource)));
    // Either half can fail alone, so whichever was made is released before returning null.
    if (!world || !level) {
        if (world) {
            RzBspWorldDelete(world);
        }
        MemFree(level);
        return nullptr;
    }
    std::memset(level, 0, sizeof *level);
    level->world = world;
    AddResource("level", "level", "TORVO_LEVEL", level, 0);
    return world;
}

void FreeLevelResources() { FreeAllResources(); }

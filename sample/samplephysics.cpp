// The physics part of the sample level.
//
// The collision world matches the visible floor of the desert scene (y −4,
// x −12..12, z 4..20) and its back wall (z 20): one sector whose triangles
// carry collision trees and a "SURFACE" user-data array (the low 16 bits of
// the CRC-32 of the surface type's name, flags in the high 16 bits). The
// navigation grid splits the floor into two cells joined by one portal, the
// course's ground where the enemies stand and before them into three more,
// the cover yard's ground round its wall into three, the boss's floor
// into one and the outpost's ground on the course's east side into one.
#include "samplephysics.h"

#include <string>

#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "fxclump.h"
#include "fxworld.h"
#include "plcore/rzcrc32.h"
#include "rzpcollis.h"
#include "samplelocomotion.h"
#include "sampleuserdata.h"

namespace sample {

namespace {

const std::uint32_t kCollisionWorldChunk = 0x4C430003u;
const std::uint32_t kNavGridChunk = 0x4C420001u;
const std::int32_t kNoShoot = 0x0001;
// The desert floor's and the wall's four triangles come before the course's.
const std::int32_t kCourseFirstTriangle = 4;
// The near edge (z) of the grid's cells over the course, 120 into it.
const float kEnemyGridNear = kCourseZ + 120.0f;

// The key the game gives a surface type: the low 16 bits of the CRC-32 of
// its name.
std::int32_t SurfaceKey(const char *name) { return static_cast<std::int32_t>(RzCrc32String(name, 0) & 0xffffu); }

// A collision tree of one leaf holding every triangle of the sector.
rzfix::SubChunk LeafTree(const rzfix::SectorFixture &sector) {
    RzBoundBox box;
    RzBoundBoxFromPoints(&box, sector.positions.data(), static_cast<RzInt32>(sector.positions.size()));
    rzfix::Body body;
    body.u32(0);
    body.f32(box.minimum.x).f32(box.minimum.y).f32(box.minimum.z);
    body.f32(box.maximum.x).f32(box.maximum.y).f32(box.maximum.z);
    body.u32(static_cast<RzUInt32>(sector.triangles.size())).u32(0);
    rzfix::Body sub;
    sub.u32(RZ_LIBRARY_VERSION);
    sub.append(rzfix::Chunk(RZP_COLLIS_CHUNK_TREE, rzfix::Chunk(RZ_CHUNK_STRUCT, body.bytes)));
    return {RZP_COLLIS_PLUGIN_ID, sub.bytes};
}

// Two one-sided triangles a, b, c and a, c, d (their front faces the side
// from which a, b, c turn anticlockwise).
void AddQuad(rzfix::SectorFixture &sector, const RzV3d (&q)[4]) {
    const RzUInt16 base = static_cast<RzUInt16>(sector.positions.size());
    for (const RzV3d &p : q) {
        sector.positions.push_back(p);
    }
    sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 1), RzUInt16(base + 2)}, 0});
    sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 2), RzUInt16(base + 3)}, 0});
}

} // namespace

Bytes PhysicsCollisionWorldBody() {
    rzfix::SectorFixture sector;
    // Floor facing up, then the wall facing the camera (−z).
    AddQuad(sector, {{-12, -4, 4}, {-12, -4, 20}, {12, -4, 20}, {12, -4, 4}});
    AddQuad(sector, {{-12, -4, 20}, {-12, 8, 20}, {12, 8, 20}, {12, -4, 20}});
    const std::int32_t stone = SurfaceKey("stone");
    const std::int32_t metal = SurfaceKey("metal") | (kNoShoot << 16);
    std::vector<std::int32_t> words = {stone, stone, metal, metal};
    AddLocomotionCourse(sector, &words);
    sector.extensions = {LeafTree(sector), UserData().Integers("SURFACE", words).Extension()};
    RzMaterialArray materials;
    RzMaterialArrayInit(&materials);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!material) {
        return {};
    }
    RzMaterialArrayAppend(&materials, material);
    RzSurfaceMaterialRelease(material);
    rzfix::WorldFixture world;
    world.flags = RZ_GEOMETRY_POSITIONS;
    world.materials = &materials;
    world.root = rzfix::SectorNode(sector);
    Bytes chunk = rzfix::WorldChunk(world);
    RzMaterialArrayFree(&materials);
    if (chunk.size() < 12) {
        return {};
    }
    return Bytes(chunk.begin() + 12, chunk.end());
}

namespace {

// The grid over the desert floor: cell 0 x −12..0 and cell 1 x 0..12, z
// 4..20, steps of 4; one edge from cell 0 to cell 1 through a portal at (0,
// −4, 12); every floor triangle (0 and 1 of the only sector) lists both
// cells. Over the course's ground where the enemies stand (z along the
// course, from its own z 0): cell 2 x −32..−4, z 120..172 and cell 3 the
// same x, z 172..240, joined both ways through a portal at (−16, ground,
// 172); before them cell 7, x −32..44, z 60..120, from the low platform's
// back (where two covers of theirs stand) to cell 2, which it joins both
// ways at (−16, ground, 120); it stops 28 short of the hero's start, which
// stays off the grid. The ground's two triangles list cells 2, 3 and 7.
// Over the cover yard's ground, round the wall: cell 4 beyond the wall (x
// −220..−172, z −248..80), cell 5 south of it (x −172..−80, z −248..0, the
// block, the ledge, the refusing wall and the slab standing in it) and cell
// 6 before its long face (x −148..−80, z 0..60); 4 and 5 meet at (−172,
// ground, −20), 5 and 6 at (−120, ground, 0), each way; the yard's two
// ground triangles list all three. Cell 8 covers the boss's floor (x
// 132..228, z −248..60), where the boss, its waves and its wounded cover
// stand; nothing leads there, and its two triangles list it alone. Cell 9
// covers the outpost (x 44..80, z 144..256), on the course's ground beside
// the enemies' cells and joined to none of them: the course's ground
// triangles list it too.
// Every corner lies on the steps counted from the first portal, so that
// snapped points stay in their cells.
//
// Layout: header 32, then 10 cells (28 bytes each), 9 edges (12), 9 points
// (28) and 20 sector-table entries (12); 912 bytes.
Bytes NavGridBody() {
    const std::int32_t courseGround = kCourseFirstTriangle + kCourseGroundTriangle;
    const std::int32_t yardGround = kCourseFirstTriangle + CoverYardGroundTriangle();
    const std::int32_t bossFloor = kCourseFirstTriangle + BossFloorTriangle();
    const float g = kCourseGround;
    const float portalZ = kEnemyGridNear + 13.0f * 4.0f;
    const float frontZ = kEnemyGridNear - 15.0f * 4.0f;
    const std::uint32_t cells = 10, edges = 9, points = 9, entries = 20;
    const std::uint32_t cellAt = 32, edgeAt = cellAt + 28 * cells, pointAt = edgeAt + 12 * edges;
    const std::uint32_t tableAt = pointAt + 28 * points;
    rzfix::Body grid;
    grid.i32(1).i32(static_cast<std::int32_t>(cells)).f32(4.0f).u32(cellAt).u32(edgeAt).u32(pointAt).u32(tableAt);
    grid.i32(static_cast<std::int32_t>(entries));
    // Cells: corner x, z, depth, width, first edge, unused, stamp.
    for (float x : {-12.0f, 0.0f}) {
        grid.f32(x).f32(4.0f).i32(4).i32(3).i32(x < 0 ? 0 : -1).i32(0).i32(0);
    }
    grid.f32(-32.0f).f32(kEnemyGridNear).i32(13).i32(7).i32(1).i32(0).i32(0);
    grid.f32(-32.0f).f32(portalZ).i32(17).i32(7).i32(2).i32(0).i32(0);
    const float z = kCourseZ;  // the course's own z 0
    grid.f32(-220.0f).f32(z - 248.0f).i32(82).i32(12).i32(3).i32(0).i32(0);
    grid.f32(-172.0f).f32(z - 248.0f).i32(62).i32(23).i32(4).i32(0).i32(0);
    grid.f32(-148.0f).f32(z).i32(15).i32(17).i32(6).i32(0).i32(0);
    grid.f32(-32.0f).f32(frontZ).i32(15).i32(19).i32(8).i32(0).i32(0);
    grid.f32(132.0f).f32(z - 248.0f).i32(77).i32(24).i32(-1).i32(0).i32(0);
    grid.f32(44.0f).f32(z + 144.0f).i32(28).i32(9).i32(-1).i32(0).i32(0);
    // Edges: first point, next edge, neighbour.
    grid.i32(0).i32(-1).i32(1);
    grid.i32(1).i32(7).i32(3);
    grid.i32(2).i32(-1).i32(2);
    grid.i32(3).i32(-1).i32(5);
    grid.i32(4).i32(5).i32(4);
    grid.i32(5).i32(-1).i32(6);
    grid.i32(6).i32(-1).i32(5);
    grid.i32(7).i32(-1).i32(7);
    grid.i32(8).i32(-1).i32(2);
    // Points: next, portal, approach (2 units into the neighbour).
    grid.i32(-1).f32(0.0f).f32(-4.0f).f32(12.0f).f32(2.0f).f32(-4.0f).f32(12.0f);
    grid.i32(-1).f32(-16.0f).f32(g).f32(portalZ).f32(-16.0f).f32(g).f32(portalZ + 2.0f);
    grid.i32(-1).f32(-16.0f).f32(g).f32(portalZ).f32(-16.0f).f32(g).f32(portalZ - 2.0f);
    grid.i32(-1).f32(-172.0f).f32(g).f32(z - 20.0f).f32(-170.0f).f32(g).f32(z - 20.0f);
    grid.i32(-1).f32(-172.0f).f32(g).f32(z - 20.0f).f32(-174.0f).f32(g).f32(z - 20.0f);
    grid.i32(-1).f32(-120.0f).f32(g).f32(z).f32(-120.0f).f32(g).f32(z + 2.0f);
    grid.i32(-1).f32(-120.0f).f32(g).f32(z).f32(-120.0f).f32(g).f32(z - 2.0f);
    grid.i32(-1).f32(-16.0f).f32(g).f32(kEnemyGridNear).f32(-16.0f).f32(g).f32(kEnemyGridNear - 2.0f);
    grid.i32(-1).f32(-16.0f).f32(g).f32(kEnemyGridNear).f32(-16.0f).f32(g).f32(kEnemyGridNear + 2.0f);
    // Sector table: sector, triangle, cell.
    for (int triangle = 0; triangle < 2; ++triangle) {
        for (int cell = 0; cell < 2; ++cell) {
            grid.i32(0).i32(triangle).i32(cell);
        }
    }
    for (int triangle = 0; triangle < 2; ++triangle) {
        for (int cell : {2, 3, 7, 9}) {
            grid.i32(0).i32(courseGround + triangle).i32(cell);
        }
    }
    for (int triangle = 0; triangle < 2; ++triangle) {
        for (int cell = 4; cell < 7; ++cell) {
            grid.i32(0).i32(yardGround + triangle).i32(cell);
        }
    }
    for (int triangle = 0; triangle < 2; ++triangle) {
        grid.i32(0).i32(bossFloor + triangle).i32(8);
    }
    return grid.bytes;
}

// A box of side 2 (8 corners, 12 triangles, red) whose frame carries the
// simplex data: a tetrahedron of four of its corners.
Bytes SimplexBoxClump() {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzPolyGeometry *box = RzPolyGeometryNew(8, 12, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    if (!material || !box) {
        RzPolyGeometryRelease(box);
        RzSurfaceMaterialRelease(material);
        return {};
    }
    material->colour = RzRGBA{200, 40, 40, 255};
    RzMorphShape *target = &box->morphTargets[0];
    for (int i = 0; i < 8; ++i) {
        target->positions[i] = RzV3d{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
        box->prelit[i] = RzRGBA{static_cast<RzUInt8>(120 + 16 * i), 60, 60, 255};
    }
    SetBoxTriangles(box, material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    Bytes bytes;
    if (RzPolyGeometryCloseEdit(box)) {
        rzfix::ClumpFixture clump = rzfix::SingleAtomicClump(box);
        clump.frames[0].extensions = {UserData()
                                          .Integer("box.NumSimplexStrings", 1)
                                          .String("box.CSimplexString", "0 4\r\n-1 -1 -1 1 -1 -1 -1 -1 1 0 1 0")
                                          .Extension()};
        bytes = rzfix::ClumpChunk(clump);
    }
    RzPolyGeometryRelease(box);
    RzSurfaceMaterialRelease(material);
    return bytes;
}

} // namespace

bool AppendPhysicsLevelChunks(Bytes &levelResource) {
    const Bytes world = PhysicsCollisionWorldBody();
    if (world.empty()) {
        return false;
    }
    for (const auto &part : {std::make_pair(kCollisionWorldChunk, world), std::make_pair(kNavGridChunk, NavGridBody())}) {
        const Bytes chunk = rzfix::Chunk(part.first, part.second);
        levelResource.insert(levelResource.end(), chunk.begin(), chunk.end());
    }
    return true;
}

void AddPhysicsEntities(LevelWriter &level, std::int32_t firstId) {
    level.CreateEntity(PacketWriter()
                           .Class("FysxManager")
                           .Id(firstId)
                           .Class("FysxManager")
                           .Float(0, 9.8f)
                           .Float(2, 0.01f)    // simplex damping
                           .Float(3, 0.002f)   // rest below this mean squared step
                           .Int(4, 20)         // for 20 steps
                           .Float(5, 0.01f)    // rope damping
                           .Float(6, 0.0005f)  // rope rests below this mean squared step
                           .Int(7, 120)        // for 120 steps
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("SurfaceList")
                           .Id(firstId + 1)
                           .Class("SurfaceList")
                           .Float(1 * 12 + 1, 0.3f)  // stone: friction
                           .Float(1 * 12 + 2, 0.2f)  // and bounce
                           .Text(2 * 12 + 11, "MetalHit")
                           .Finish());
    const Bytes box = SimplexBoxClump();
    if (!box.empty()) {
        level.Embedded("simplex-box", "simplex-box", "rzID_CLUMP", box);
        // Dropped from 6 units above the floor; it tumbles onto it and rests.
        level.CreateEntity(PacketWriter()
                               .Class("SimplexTest")
                               .Id(firstId + 2)
                               .Class("SimplexTest")
                               .Int(0, 1)
                               .Class("CSystemCommands")
                               .Text(0, "simplex-box")
                               .Raw(1, Placement(3.0f, 2.0f, 12.0f))
                               .Finish());
    }
}

void SetBoxTriangles(RzPolyGeometry *box, RzSurfaceMaterial *material) {
    // Faces as corner quads of the corners numbered by their x, y, z bits.
    const RzUInt16 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        const RzUInt16 *q = faces[f];
        RzPolyTriangleSetCorners(box, &box->triangles[2 * f], q[0], q[1], q[2]);
        RzPolyTriangleSetCorners(box, &box->triangles[2 * f + 1], q[0], q[2], q[3]);
        RzPolyGeometryAssignTriangleMaterial(box, &box->triangles[2 * f], material);
        RzPolyGeometryAssignTriangleMaterial(box, &box->triangles[2 * f + 1], material);
    }
}

void SetQuadTriangles(RzPolyGeometry *quad, int triangles, RzSurfaceMaterial *material) {
    const RzUInt16 faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    for (int t = 0; t < triangles; ++t) {
        RzPolyTriangleSetCorners(quad, &quad->triangles[t], faces[t][0], faces[t][1], faces[t][2]);
        RzPolyGeometryAssignTriangleMaterial(quad, &quad->triangles[t], material);
    }
}

} // namespace sample

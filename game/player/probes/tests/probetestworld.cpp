/*
 * Builds the collision worlds the probe tests run on and puts them behind the game's collision
 * state. Geometry and surface keys go into world fixtures, are turned into world chunks and read
 * back through the loader, and SurfaceList then works out the surface words. SetUp makes a fixed
 * level of two sectors plus a static crate; a test that wants other geometry fills a SceneTriangle
 * list with the Add helpers and hands it to UseScene, which replaces both. World queries made
 * through the collision state pass a counter that the tests read.
 */
#include "probetestworld.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "collisionstate.h"
#include "ctfixture.h"
#include "fysxcollider.h"
#include "fysxquadnode.h"
#include "fysxstate.h"
#include "plcore/bamemory.h"
#include "plcore/rzcrc32.h"
#include "proxyclump.h"
#include "rzpusrdat.h"
#include "sampleuserdata.h"
#include "surfacelist.h"

namespace probetest {

namespace {

// The word a level's "SURFACE" data gives a surface type: the low 16 bits
// of the CRC-32 of its name, with the flags above. Reading the world turns
// the key into the type's index.
std::int32_t Key(const char *type, std::uint32_t flags) {
    return static_cast<std::int32_t>((RzCrc32String(type, 0) & 0xFFFFu) | (flags << 16));
}

// Splits the quad along the diagonal from corner 0 to corner 2. The order of the corners sets the
// facing: the level's floor, listed from (−10, 0, 10) by way of (10, 0, 10), faces up.
void AddQuad(rzfix::SectorFixture &sector, const RzV3d (&q)[4]) {
    const RzUInt16 base = static_cast<RzUInt16>(sector.positions.size());
    for (const RzV3d &p : q) {
        sector.positions.push_back(p);
    }
    sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 1), RzUInt16(base + 2)}, 0});
    sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 2), RzUInt16(base + 3)}, 0});
}

// A collision tree of one leaf over all the sector's triangles.
rzfix::SubChunk LeafTree(const rzfix::SectorFixture &sector) {
    // The box and the count are taken from the sector as it stands, so its triangles must all be
    // added before this is called.
    ctfix::TreeFixture tree;
    tree.box = ctfix::BoxOf(sector);
    tree.triangleCount = static_cast<RzUInt32>(sector.triangles.size());
    return ctfix::TreeSubChunk(tree);
}

rzfix::Bytes LevelWorld() {
    rzfix::SectorFixture a;
    AddQuad(a, {{-10, 0, 10}, {10, 0, 10}, {10, 0, -10}, {-10, 0, -10}});
    AddQuad(a, {{-10, 0, 6}, {-10, 4, 6}, {10, 4, 6}, {10, 0, 6}});
    const RzUInt16 base = static_cast<RzUInt16>(a.positions.size());
    // Three corners on one line make a triangle of zero area, which the box pass must keep from
    // its query.
    for (float x : {1.0f, 2.0f, 3.0f}) {
        a.positions.push_back(RzV3d{x, 1, 1});
    }
    a.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 1), RzUInt16(base + 2)}, 0});
    const std::int32_t stone = Key("stone", 0);
    const std::int32_t metal = Key("metal", kNoCoverFlag);
    // One key per triangle in the order they were added: two for the floor, two for the wall, one
    // for the zero-area triangle.
    a.extensions = {LeafTree(a),
                    sample::UserData().Integers("SURFACE", {stone, stone, metal, metal, stone}).Extension()};
    rzfix::SectorFixture b;
    AddQuad(b, {{10, 0, -10}, {10, 0, 10}, {30, 0, 10}, {30, 0, -10}});
    // No "SURFACE" data here, so triangles beyond x 10 give the word 0.
    b.extensions = {LeafTree(b)};
    rzfix::MaterialSet materials{1};
    rzfix::WorldFixture w;
    w.flags = RZ_GEOMETRY_POSITIONS;
    w.materials = materials.array;
    w.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 10.0f, rzfix::SectorNode(a), rzfix::SectorNode(b));
    return rzfix::WorldChunk(w);
}

// The crate's hull as proxy text: corners numbered by their x, y, z bits,
// six faces wound outwards, all of one material.
std::string CrateHull() {
    // Corner 5 has bits x and z set and so lies at (−4, 0, −4). The face lists further down use
    // these numbers, so the order of the bits and the lists must change together.
    std::string text = "1 s 1 wood_Stairs 8";
    for (int i = 0; i < 8; ++i) {
        text += (i & 1) ? " -4" : " -6";
        text += (i & 2) ? " 2" : " 0";
        text += (i & 4) ? " -4" : " -6";
    }
    text += " 6 4 0 0 2 3 1 4 0 4 5 7 6 4 0 0 1 5 4 4 0 2 6 7 3 4 0 0 4 6 2 4 0 1 3 7 5";
    return text;
}

// Gives the frame the proxy count and text (the block owns an engine copy).
bool TagWithHull(RzFrame *frame, const std::string &text) {
    RzpUserDataList *list = RzpUserDataFrameList(frame);
    if (!RzpUserDataListSetBlockCount(list, 2) ||
        !RzpUserDataBlockFill(&list->blocks[0], "crate.NumProxyStrings", RzpUserDataInteger, 1) ||
        !RzpUserDataBlockFill(&list->blocks[1], "crate.CProxyString", RzpUserDataString, 1)) {
        return false;
    }
    RzpUserDataElement value;
    value.integer = 1;
    RzpUserDataBlockSetElement(&list->blocks[0], 0, value);
    char *copy = static_cast<char *>(RzMalloc(text.size() + 1, 0));
    if (!copy) {
        return false;
    }
    // The extra byte carries the terminating zero.
    std::memcpy(copy, text.c_str(), text.size() + 1);
    value.string = copy;
    RzpUserDataBlockSetElement(&list->blocks[1], 0, value);
    return true;
}

rzfix::Bytes SceneWorld(const std::vector<SceneTriangle> &scene) {
    rzfix::SectorFixture a;
    std::vector<std::int32_t> words;
    for (const SceneTriangle &t : scene) {
        // Corners are not shared between triangles. The 16-bit indices therefore limit a scene to
        // 21845 triangles.
        const RzUInt16 base = static_cast<RzUInt16>(a.positions.size());
        for (const Vector3 &p : t.p) {
            a.positions.push_back(ToRzV3d(p));
        }
        a.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 1), RzUInt16(base + 2)}, 0});
        words.push_back(Key("stone", t.flags));
    }
    a.extensions = {LeafTree(a), sample::UserData().Integers("SURFACE", words).Extension()};
    rzfix::MaterialSet materials{1};
    rzfix::WorldFixture w;
    w.flags = RZ_GEOMETRY_POSITIONS;
    w.materials = materials.array;
    w.root = rzfix::SectorNode(a);
    return rzfix::WorldChunk(w);
}

// Counts the query and passes it on unchanged, whichever world it is given.
RzBspWorld *CountedQuery(RzBspWorld *w, RzpIntersectPrimitive *primitive, RzpCollisTriangleCallback callback,
                         void *data) {
    ++worldQueries;
    return RzpCollisWorldQuery(w, primitive, callback, data);
}

} // namespace

// Words as they are after the world is read: the type's index in the low half, not the CRC key,
// and the flags in the high half. The crate's is 0x80000003.
const std::uint32_t kFloorWord = 1;                        // stone
const std::uint32_t kWallWord = 2 | (kNoCoverFlag << 16);  // metal
const std::uint32_t kCrateWord = 3 | (0x8000u << 16);      // wood, Stairs

int worldQueries = 0;

// A positive yaw turns the frame's forward axis from world +z towards +x. At a quarter turn right
// is (0, 0, −1) and at is (1, 0, 0).
RzAffineMatrix YawFrame(float yaw, const Vector3 &position) {
    RzAffineMatrix m{};
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    m.right = {c, 0, -s};
    m.up = {0, 1, 0};
    m.at = {s, 0, c};
    m.pos = ToRzV3d(position);
    return m;
}

void AddSceneQuad(std::vector<SceneTriangle> *scene, const Vector3 &a, const Vector3 &b, const Vector3 &c,
                  const Vector3 &d, std::uint32_t flags) {
    scene->push_back({{a, b, c}, flags});
    scene->push_back({{a, c, d}, flags});
}

// The wall stands on y 0 and faces the origin. Yaw 90, distance 4 and width 20 put its middle at
// (4, 0, 0) and run it from z 10 to z −10.
void AddWall(std::vector<SceneTriangle> *scene, float yawDegrees, float distance, float width, std::uint32_t flags,
             float height) {
    const float a = yawDegrees * kPi / 180.0f;
    const Vector3 middle = {distance * std::sin(a), 0.0f, distance * std::cos(a)};
    const Vector3 half = Vector3{std::cos(a), 0.0f, -std::sin(a)} * (0.5f * width);
    const Vector3 up = {0.0f, height, 0.0f};
    AddSceneQuad(scene, middle - half, middle - half + up, middle + half + up, middle + half, flags);
}

void AddFloor(std::vector<SceneTriangle> *scene, float half, float y, float slopeDegrees, std::uint32_t flags) {
    // The floor passes through y at z 0 and climbs towards +z: with half 20 and a slope of 45° it
    // goes from y − 20 to y + 20.
    const float rise = half * std::tan(slopeDegrees * kPi / 180.0f);
    AddSceneQuad(scene, {-half, y + rise, half}, {half, y + rise, half}, {half, y - rise, -half},
                 {-half, y - rise, -half}, flags);
}

// Can be called several times in one test. The crate and the tree go first, so only the scene's
// own triangles are left to find, and the collision state lets go of the old world before that is
// deleted. If reading fails, CollisionWorld stays null. The query count is not reset.
void ProbeWorldTest::UseScene(const std::vector<SceneTriangle> &scene) {
    delete crate;
    crate = nullptr;
    Fysx().quadRoot.Clear();
    Collision().CollisionWorld = nullptr;
    RzBspWorldDelete(world);
    world = ctfix::ReadWorld(SceneWorld(scene));
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(SurfaceList::ApplyToWorld(world));
    Collision().CollisionWorld = world;
}

// The level needs all three: worlds, their collision trees, and the user data that holds surface
// keys and the crate's hull text.
void ProbeWorldTest::Attach() {
    ASSERT_TRUE(RzBspWorldModuleAttach());
    ASSERT_TRUE(RzpCollisAttach());
    ASSERT_TRUE(RzpUserDataAttach());
}

void ProbeWorldTest::SetUp() {
    fwtest::FrameworkTest::SetUp();
    world = ctfix::ReadWorld(LevelWorld());
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(SurfaceList::ApplyToWorld(world));
    Collision().CollisionWorld = world;
    // The count starts from zero for each test, before the counting query is installed.
    worldQueries = 0;
    Collision().worldQuery = CountedQuery;

    crateModel = RzClumpModelNew();
    RzFrame *frame = RzFrameNew();
    ASSERT_TRUE(crateModel && frame);
    RzClumpModelSetFrame(crateModel, frame);
    // The hull text has to be on the frame before the crate is built from the model.
    ASSERT_TRUE(TagWithHull(frame, CrateHull()));
    crate = new ProxyClump();
    ASSERT_TRUE(crate->Build(crateModel, nullptr));
    crate->SetState(2);
    crate->Step();
    FysxMakeProxyClumpStatic(crate);
    crate->UpdateInTree();
}

// Also runs after a SetUp that stopped early, hence the null checks. The crate goes before the
// model it was built from, and resetting the collision state drops both the world pointer and the
// counting query before the world is deleted.
void ProbeWorldTest::TearDown() {
    delete crate;
    if (crateModel) {
        RzClumpModelDelete(crateModel);
    }
    Fysx().quadRoot.Clear();
    Collision() = CollisionState();
    if (world) {
        RzBspWorldDelete(world);
    }
    fwtest::FrameworkTest::TearDown();
}

} // namespace probetest

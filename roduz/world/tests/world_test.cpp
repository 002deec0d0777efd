// Worlds: creation, the walks, and reading worlds written by the fixture
// writer in every version, well formed and malformed.
#include <cstring>
#include <string>

#include "babinwor.h"
#include "bamateri.h"
#include "bamesh.h"
#include "barights.h"
#include "baworld.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;
using rzfix::SectorFixture;
using rzfix::WorldFixture;
using rzfix::WorldNode;

// Adds nothing to wtest::WorldTest; the derived name in this namespace is what TEST_F needs to
// group the tests under WorldTest.
class WorldTest : public wtest::WorldTest {};

// Gives null when the chunk is refused, otherwise a world that the caller must hand to
// RzBspWorldDelete. The lambda drops the type to void * because ReadChunk takes a body reader for
// whatever chunk id it is given, and the cast outside puts the type back. Pass consumed to learn
// how many bytes the read took.
RzBspWorld *ReadWorld(const Bytes &bytes, RzUInt32 *consumed = nullptr) {
    return static_cast<RzBspWorld *>(wtest::ReadChunk(
        bytes, rzID_WORLD,
        [](RzByteStream *s, RzUInt32 length) { return static_cast<void *>(RzBspWorldChunkReadBody(s, length)); },
        consumed));
}

// Keeps the order of the engine's walk, which the tests rely on: they match entry i with entry i
// of FixtureSectors or index a sector by its place in the tree. The lambda captures nothing, so
// the vector travels through the data pointer.
std::vector<RzBspSector *> Sectors(RzBspWorld *world) {
    std::vector<RzBspSector *> sectors;
    RzBspWorldEachSector(
        world,
        [](RzBspSector *sector, void *data) {
            static_cast<std::vector<RzBspSector *> *>(data)->push_back(sector);
            return sector;
        },
        &sectors);
    return sectors;
}

// The sectors of a fixture tree in tree order.
void FixtureSectors(const WorldNode &node, std::vector<const SectorFixture *> *out) {
    if (node.kind == WorldNode::SECTOR) {
        // The pointers lead into the fixture's own tree, so the tree must outlive the list and
        // must not be changed while the list is in use.
        out->push_back(&node.sector);
    }
    for (const WorldNode &child : node.children) {
        FixtureSectors(child, out);
    }
}

void ExpectBox(const RzBoundBox &got, const RzBoundBox &expected, const std::string &name) {
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << name << ": max " << got.maximum.x << "," << got.maximum.y << "," << got.maximum.z << " min "
        << got.minimum.x << "," << got.minimum.y << "," << got.minimum.z;
}

// The sector read matches what was written.
void ExpectSector(const RzBspSector *s, const SectorFixture &f, const RzBspWorld *world, const std::string &name) {
    // The counts are settled first because the comparisons below take their lengths from the
    // fixture. A failed ASSERT leaves only this function, so the calling test goes on to its next
    // sector.
    const std::size_t v = f.positions.size();
    ASSERT_EQ(s->vertexCount, v) << name;
    ASSERT_EQ(s->triangleCount, f.triangles.size()) << name;
    EXPECT_EQ(s->materialBase, f.materialBase) << name;
    ExpectBox(s->geometryBox, rzfix::SectorBox(f), name + " geometry box");
    if (v > 0) {
        // The byte sizes here and below are per element: 12 for a position of three floats, 4 for
        // a packed normal or a prelit colour, 8 for a texture coordinate pair.
        EXPECT_EQ(std::memcmp(s->positions, f.positions.data(), 12 * v), 0) << name;
    }
    // A sector without vertices must have a null array even when the world's flags promise
    // normals; the same holds for prelit colours below.
    if (world->flags & RZ_GEOMETRY_NORMALS && v > 0) {
        EXPECT_EQ(std::memcmp(s->normals, f.normals.data(), 4 * v), 0) << name;
    } else {
        EXPECT_EQ(s->normals, nullptr) << name;
    }
    if (world->flags & RZ_GEOMETRY_PRELIT && v > 0) {
        EXPECT_EQ(std::memcmp(s->prelit, f.prelit.data(), 4 * v), 0) << name;
    } else {
        EXPECT_EQ(s->prelit, nullptr) << name;
    }
    for (RzInt32 set = 0; set < world->texCoordSetCount && v > 0; ++set) {
        EXPECT_EQ(std::memcmp(s->texCoords[set], f.texCoords[static_cast<std::size_t>(set)].data(), 8 * v), 0)
            << name << " set " << set;
    }
    // The slot just after the last set in use must be null: with three sets, slots 0 to 2 are
    // compared above and slot 3 is checked here.
    EXPECT_EQ(s->texCoords[world->texCoordSetCount], nullptr) << name;
    for (std::size_t i = 0; i < f.triangles.size(); ++i) {
        // Eight bytes cover a whole triangle, three 16-bit vertex indices and a 16-bit material
        // index. The triangles must also stand in the order in which they were written.
        EXPECT_EQ(std::memcmp(&s->triangles[i], &f.triangles[i], 8), 0) << name << " triangle " << i;
    }
    // Every triangle has a material: the mesh set draws all of them.
    ASSERT_NE(s->meshSet, nullptr) << name;
    // Meshes group triangles by material and strips reorder them, so what is drawn is gathered
    // from all meshes and compared with the fixture only after both sides are sorted.
    std::vector<wtest::Triangle> drawn;
    for (RzUInt32 m = 0; m < s->meshSet->meshCount; ++m) {
        const RzMaterialMesh &mesh = RzMeshSetMeshes(s->meshSet)[m];
        if (s->meshSet->flags == RZ_MESHSET_TRISTRIP) {
            const std::vector<wtest::Triangle> strip = wtest::StripTriangles(mesh.indices, mesh.indexCount);
            drawn.insert(drawn.end(), strip.begin(), strip.end());
        } else {
            // Written as i + 2 < indexCount because the count is unsigned: indexCount - 2 would
            // wrap round for an empty mesh and run far past its indices.
            for (RzUInt32 i = 0; i + 2 < mesh.indexCount; i += 3) {
                drawn.push_back({mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
            }
        }
    }
    std::vector<wtest::Triangle> written;
    for (const RzPolyTriangle &t : f.triangles) {
        written.push_back({t.vertex[0], t.vertex[1], t.vertex[2]});
    }
    EXPECT_EQ(wtest::Sorted(drawn), wtest::Sorted(written)) << name;
    EXPECT_EQ(s->meshSet->flags, (world->flags & RZ_GEOMETRY_TRISTRIP) ? RZ_MESHSET_TRISTRIP : RZ_MESHSET_TRILIST)
        << name;
}

// The material base is added to each triangle's own material index to reach the world's list, so
// index 1 in a sector of base 2 means material 3. The number of texture sets must agree with the
// flags the sector is written under.
SectorFixture Grid(RzReal x, RzReal z, RzUInt16 materialBase, RzInt32 sets, int columns = 2) {
    SectorFixture sector = rzfix::GridSector(columns, 2, RzV3d{x, 0.0f, z}, 1.0f, 2, sets);
    sector.materialBase = materialBase;
    return sector;
}

// A root sector, or a tree: x < 0 split again at z = 0 (two sectors), x > 0 one sector.
WorldNode Tree(bool split, RzInt32 sets) {
    if (!split) {
        return rzfix::SectorNode(Grid(-1.0f, -1.0f, 0, sets));
    }
    // The three sectors have 2, 1 and 3 columns, hence 9, 6 and 12 vertices, so a reader that
    // swaps two of them already fails on the counts in ExpectSector. Their bases 0, 1 and 2 differ
    // for the same reason.
    WorldNode left = rzfix::SplitNode(RZ_BSP_AXIS_Z, 0.0f, rzfix::SectorNode(Grid(-2.0f, -2.0f, 0, sets)),
                                      rzfix::SectorNode(Grid(-2.0f, 0.0f, 1, sets, 1)));
    return rzfix::SplitNode(RZ_BSP_AXIS_X, 0.0f, std::move(left), rzfix::SectorNode(Grid(0.0f, -1.0f, 2, sets, 3)));
}

// The maximum comes first, then the minimum. The box is larger than what the grids cover, so a
// world box taken from the file can be told from one grown around the sectors.
const RzBoundBox kFileBox = {{10.0f, 5.0f, 10.0f}, {-10.0f, -5.0f, -10.0f}};

TEST_F(WorldTest, ReadsEveryVersionAndTree) {
    rzfix::MaterialSet materials(4);
    struct Case {
        RzUInt32 version;
        RzUInt32 flags;
    };
    // Two versions lie below 0x34003 and two above it, so both ways of getting the world box are
    // run. The last case gives its number of texture sets outright in the bits from 16 up: 3u <<
    // 16 asks for three.
    const Case cases[] = {
        {0x34000, RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_NORMALS},
        {0x34002, RZ_GEOMETRY_TEXTURED2},
        {0x36001, RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TRISTRIP},
        {0x36003, (3u << 16) | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT},
    };
    for (const Case &c : cases) {
        for (bool split : {false, true}) {
            const std::string name = std::to_string(c.version) + (split ? " split tree" : " root sector");
            WorldFixture fixture;
            fixture.version = c.version;
            fixture.flags = c.flags;
            fixture.origin = RzV3d{1.0f, 2.0f, 3.0f};
            fixture.materials = materials.array;
            fixture.root = Tree(split, RzGeometryFlagsTexCoordSets(c.flags));
            fixture.box = kFileBox;
            const Bytes bytes = rzfix::WorldChunk(fixture);

            RzUInt32 consumed = 0;
            RzBspWorld *world = ReadWorld(bytes, &consumed);
            ASSERT_NE(world, nullptr) << name << " error " << std::hex << rztest::TakeError().code;
            // The read must end exactly at the end of the chunk, or whatever follows in the stream
            // would be read from the wrong place.
            EXPECT_EQ(consumed, bytes.size()) << name;
            EXPECT_EQ(world->header.type, RZ_OBJECT_WORLD);
            // Sets a world that was read apart from one made by RzBspWorldNew, whose private flags
            // are 0 in the test further down.
            EXPECT_EQ(world->header.privateFlags, RZ_WORLD_PRIVATE_SINGLE_BLOCK);
            EXPECT_EQ(world->flags, c.flags) << name;
            EXPECT_EQ(world->texCoordSetCount, RzGeometryFlagsTexCoordSets(c.flags)) << name;
            EXPECT_EQ(world->sectorOrder, RZ_SECTOR_ORDER_BACK_TO_FRONT);
            EXPECT_EQ(world->materials.count, 4) << name;
            EXPECT_FLOAT_EQ(world->origin.z, 3.0f) << name;
            std::vector<const SectorFixture *> expected;
            FixtureSectors(fixture.root, &expected);
            const std::vector<RzBspSector *> sectors = Sectors(world);
            ASSERT_EQ(sectors.size(), expected.size()) << name;
            for (std::size_t i = 0; i < sectors.size(); ++i) {
                ExpectSector(sectors[i], *expected[i], world, name + " sector " + std::to_string(i));
                EXPECT_EQ(RzBspSectorOwningWorld(sectors[i]), world) << name;
            }
            // The file's box from version 0x34003 on; before, the sectors' box.
            RzBoundBox box = kFileBox;
            if (c.version < 0x34003) {
                // Starting from a corner of the first sector keeps the origin out of the box
                // unless a sector reaches it. Growing by both corners of each box then gives the
                // exact union.
                RzBoundBoxFromPoint(&box, &sectors[0]->geometryBox.minimum);
                for (const RzBspSector *s : sectors) {
                    RzBoundBoxGrow(&box, &s->geometryBox.maximum);
                    RzBoundBoxGrow(&box, &s->geometryBox.minimum);
                }
            }
            ExpectBox(world->box, box, name + " world box");
            if (split) {
                RzBoundBox region = box;
                // Regions are the world box cut by the splits on the way down. With the file's
                // box, sector 0 gets x from -10 to 0 and z from -10 to 0, while y stays uncut.
                region.maximum.x = 0.0f;
                region.maximum.z = 0.0f;
                ExpectBox(sectors[0]->regionBox, region, name + " region 0");
                // Sector 1 shares the cut at x = 0 with sector 0, so only z changes: the maximum
                // goes back to the box's and the minimum rises to 0.
                region.maximum.z = box.maximum.z;
                region.minimum.z = 0.0f;
                ExpectBox(sectors[1]->regionBox, region, name + " region 1");
                // Begins again from the whole box, since the right side of the root is cut in x
                // alone and must not inherit the cuts in z.
                region = box;
                region.minimum.x = 0.0f;
                ExpectBox(sectors[2]->regionBox, region, name + " region 2");
            } else {
                ExpectBox(sectors[0]->regionBox, box, name + " region");
            }
            RzBspWorldDelete(world);
        }
    }
}

TEST_F(WorldTest, SplitExtentsShapeTheRegions) {
    rzfix::MaterialSet materials(4);
    WorldFixture fixture;
    fixture.flags = RZ_WORLD_SPLIT_EXTENTS;
    fixture.materials = materials.array;
    // Besides the split value 0 the node carries an extent for each side. With
    // RZ_WORLD_SPLIT_EXTENTS set, the left region ends at 1.5 and the right one begins at -0.5, so
    // the two overlap between them; the outer bounds, -5 and 5, still come from the file's box.
    fixture.root = rzfix::SplitNode(RZ_BSP_AXIS_Y, 0.0f, 1.5f, -0.5f, rzfix::SectorNode(Grid(0, 0, 0, 0)),
                                    rzfix::SectorNode(Grid(0, 0, 0, 0)));
    fixture.box = kFileBox;
    RzBspWorld *world = ReadWorld(rzfix::WorldChunk(fixture));
    ASSERT_NE(world, nullptr);
    const std::vector<RzBspSector *> sectors = Sectors(world);
    ASSERT_EQ(sectors.size(), 2u);
    EXPECT_FLOAT_EQ(sectors[0]->regionBox.maximum.y, 1.5f);
    EXPECT_FLOAT_EQ(sectors[0]->regionBox.minimum.y, -5.0f);
    EXPECT_FLOAT_EQ(sectors[1]->regionBox.minimum.y, -0.5f);
    EXPECT_FLOAT_EQ(sectors[1]->regionBox.maximum.y, 5.0f);
    RzBspWorldDelete(world);
}

// A chain of split nodes, each with an empty sector on the left: `splits`
// splits make a tree of splits + 1 levels.
WorldNode Chain(int splits) {
    WorldNode node = rzfix::SectorNode(SectorFixture());
    // Builds from the deepest split upwards, moving the tree so far into the right child of the
    // next node. The root thus splits at x = 1, and the split value rises by one with each level.
    for (int i = splits; i > 0; --i) {
        node = rzfix::SplitNode(RZ_BSP_AXIS_X, static_cast<RzReal>(i), rzfix::SectorNode(SectorFixture()),
                                std::move(node));
    }
    return node;
}

TEST_F(WorldTest, TreeOfSixtyFourLevelsReads) {
    WorldFixture fixture;
    fixture.root = Chain(63);
    fixture.box = kFileBox;
    RzBspWorld *world = ReadWorld(rzfix::WorldChunk(fixture));
    ASSERT_NE(world, nullptr) << std::hex << rztest::TakeError().code;
    const std::vector<RzBspSector *> sectors = Sectors(world);
    ASSERT_EQ(sectors.size(), 64u);
    // Sector 0 lies left of the root's split at 1, sector 62 between the splits at 62 and 63, and
    // sector 63 right of the last. Most of these values lie beyond the file's box, which ends at x
    // = 10: a split value replaces the bound as it is, without being clamped to the box.
    EXPECT_FLOAT_EQ(sectors[0]->regionBox.maximum.x, 1.0f);
    EXPECT_FLOAT_EQ(sectors[62]->regionBox.minimum.x, 62.0f);
    EXPECT_FLOAT_EQ(sectors[62]->regionBox.maximum.x, 63.0f);
    EXPECT_FLOAT_EQ(sectors[63]->regionBox.minimum.x, 63.0f);
    RzBspWorldDelete(world);
}

TEST_F(WorldTest, MalformedWorldsAreRefused) {
    rzfix::MaterialSet materials(4);
    // Makes a fresh, well-formed fixture for every case, so that each one differs only by the
    // change made to it and no damage carries over to the next.
    auto base = [&] {
        WorldFixture fixture;
        fixture.materials = materials.array;
        fixture.root = Tree(true, 1);
        fixture.flags = RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_NORMALS;
        return fixture;
    };
    // Counts the real tree first and then bends one number, so the other totals still fit and the
    // refusal can be put down to that one. The lambdas passed as bend must capture nothing, as it
    // is a plain function pointer.
    auto totals = [&](WorldFixture f, void (*bend)(rzfix::WorldTotals *)) {
        rzfix::WorldTotals t = rzfix::CountTree(f.root);
        bend(&t);
        f.totals = t;
        return f;
    };
    // Reaches the third sector, the one with 12 vertices and base 2. The return type is spelled
    // out so that edits land in the fixture and not in a copy.
    WorldNode &(*rightOf)(WorldFixture &) = [](WorldFixture &f) -> WorldNode & { return f.root.children[1]; };
    struct Case {
        std::string name;
        WorldFixture fixture;
        RzUInt32 code;
    };
    std::vector<Case> cases;
    {
        WorldFixture f = base();
        f.structBytes = 40;
        cases.push_back({"short struct", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        f.version = RZ_VERSION_OLDEST;
        f.structBytes = 48;
        cases.push_back({"short oldest struct", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        f.mustBeZero = 1;
        // The one case here that must report a bad version; the others report a failed stream
        // read.
        cases.push_back({"positive must-be-zero word", std::move(f), RZ_ERR_BAD_VERSION});
    }
    // A total is a limit that the tree must not exceed. The tree has two splits, for instance, so
    // a total of one must stop the read at the second instead of letting it run past the space set
    // aside.
    cases.push_back({"vertices above the total",
                     totals(base(), [](rzfix::WorldTotals *t) { t->vertices -= 1; }), RZ_ERR_STREAM_READ});
    cases.push_back({"triangles above the total",
                     totals(base(), [](rzfix::WorldTotals *t) { t->triangles -= 1; }), RZ_ERR_STREAM_READ});
    cases.push_back({"sectors above the total",
                     totals(base(), [](rzfix::WorldTotals *t) { t->sectors -= 1; }), RZ_ERR_STREAM_READ});
    cases.push_back({"splits above the total",
                     totals(base(), [](rzfix::WorldTotals *t) { t->splits -= 1; }), RZ_ERR_STREAM_READ});
    cases.push_back({"no sectors", totals(base(), [](rzfix::WorldTotals *t) { t->sectors = 0; }), RZ_ERR_STREAM_READ});
    // Refused before the block sized from the totals is allocated.
    cases.push_back({"totals beyond what the chunk holds",
                     totals(base(), [](rzfix::WorldTotals *t) { t->vertices = 1 << 24; }), RZ_ERR_STREAM_READ});
    {
        WorldFixture f = base();
        // One split more than the chain that TreeOfSixtyFourLevelsReads accepts, which pins the
        // limit from both sides. Its sectors have no triangles, so the material list can go.
        f.root = Chain(64);
        f.materials = nullptr;
        cases.push_back({"tree of 65 levels", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        SectorFixture &s = rightOf(f).sector;
        // The number of vertices is the first index out of range, so a check that is off by one
        // lets it through.
        s.triangles[3].vertex[1] = static_cast<RzUInt16>(s.positions.size());
        cases.push_back({"vertex index past the sector's vertices", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        // Taken alone, index 2 would fit a list of four materials; it is the sum with the base
        // that must be checked.
        rightOf(f).sector.triangles[0].materialIndex = 2;  // base 2 + 2 = 4 materials
        cases.push_back({"material index past the world's materials", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        f.root.axis = 12;
        cases.push_back({"split axis outside the vector", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        rightOf(f) = rzfix::ForeignNode(0x06, Body().u32(1).u32(2).bytes);
        cases.push_back({"foreign chunk in place of a sector", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        f.root.children[0] = rzfix::ForeignNode(rzID_BSPSECTOR, Body().u32(1).bytes, false);
        cases.push_back({"sector chunk where a split node is expected", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        f.root = rzfix::ForeignNode(0x15, Body().u32(3).bytes);
        cases.push_back({"foreign root", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        rightOf(f).sector.writtenVertexCount = static_cast<RzInt32>(rightOf(f).sector.positions.size()) + 4;
        // The sector now claims 16 vertices but holds 12. The totals are set to a generous 100 so
        // that they have room for the claim, and the length of the sector's data is what has to
        // give it away.
        f.totals = rzfix::WorldTotals{100, 100, 2, 3};
        cases.push_back({"sector arrays shorter than its counts", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        // Cut down to 16 bits, 70000 would turn into 4464, an ordinary looking count, so the range
        // has to be checked before the value is narrowed.
        rightOf(f).sector.writtenVertexCount = 70000;
        cases.push_back({"sector count beyond 16 bits", std::move(f), RZ_ERR_STREAM_READ});
    }
    {
        WorldFixture f = base();
        f.flags = 9u << 16;
        cases.push_back({"nine texture sets", std::move(f), RZ_ERR_STREAM_READ});
    }
    for (const Case &c : cases) {
        // Whatever follows the world must not be read as part of it.
        Bytes bytes = rzfix::WorldChunk(c.fixture);
        // A well-formed sector follows the world, so a reader that runs past the end of the chunk
        // finds usable data. With nothing there, it would fail at the end of the bytes and pass
        // this test for the wrong reason.
        SectorFixture trailing = Grid(0, 0, 0, 1);
        const Bytes after = rzfix::SectorChunk(trailing, c.fixture.flags);
        bytes.insert(bytes.end(), after.begin(), after.end());
        // Taken before the read and compared after it, so that a half-built world which is not
        // freed on refusal shows up as extra live blocks.
        const long live = wtest::LiveObjectBlocks();
        EXPECT_EQ(ReadWorld(bytes), nullptr) << c.name;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), c.code) << c.name;
        EXPECT_EQ(wtest::LiveObjectBlocks(), live) << c.name;
    }
}

TEST_F(WorldTest, NativeWorldReadsNoArrays) {
    WorldFixture fixture;
    fixture.flags = RZ_GEOMETRY_NATIVE | RZ_GEOMETRY_NORMALS;
    fixture.root = rzfix::SectorNode(Grid(0, 0, 0, 0));
    RzBspWorld *world = ReadWorld(rzfix::WorldChunk(fixture));
    ASSERT_NE(world, nullptr) << std::hex << rztest::TakeError().code;
    RzBspSector *sector = Sectors(world).at(0);
    // The counts are still read for a native world: a grid of 2 by 2 cells has 3 * 3 = 9 vertices
    // and 2 * 2 * 2 = 8 triangles. Only the arrays stay null, and the mesh set is the shared empty
    // one.
    EXPECT_EQ(sector->vertexCount, 9);
    EXPECT_EQ(sector->triangleCount, 8);
    EXPECT_EQ(sector->positions, nullptr);
    EXPECT_EQ(sector->normals, nullptr);
    EXPECT_EQ(sector->triangles, nullptr);
    EXPECT_EQ(sector->meshSet, RzMeshSetEmpty());
    RzBspWorldDelete(world);
}

TEST_F(WorldTest, SectorWithoutTrianglesAndSectorWithItsOwnMeshSet) {
    rzfix::MaterialSet materials(2);
    SectorFixture bare = Grid(0, 0, 0, 0);
    // Only the triangles go; the vertices stay, which is why positions must be set below while
    // triangles must be null.
    bare.triangles.clear();
    SectorFixture meshed = Grid(0, 0, 0, 0);
    // A mesh-set chunk naming material 1 and one triangle.
    meshed.extensions.push_back({rzID_MESHSETEXT, Body().u32(0).u32(1).u32(3).u32(3).i32(1).u32(4).u32(1).u32(3).bytes});
    WorldFixture fixture;
    fixture.materials = materials.array;
    fixture.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 0.0f, rzfix::SectorNode(bare), rzfix::SectorNode(meshed));
    RzBspWorld *world = ReadWorld(rzfix::WorldChunk(fixture));
    ASSERT_NE(world, nullptr) << std::hex << rztest::TakeError().code;
    const std::vector<RzBspSector *> sectors = Sectors(world);
    EXPECT_EQ(sectors[0]->triangles, nullptr);
    EXPECT_NE(sectors[0]->positions, nullptr);
    EXPECT_EQ(sectors[0]->meshSet, RzMeshSetEmpty());
    const RzMeshSet *set = sectors[1]->meshSet;
    // The sector also has eight triangles of its own, so finding a single mesh with three indices
    // shows that the set from the chunk is kept and not one built from the triangles.
    ASSERT_EQ(set->meshCount, 1);
    EXPECT_EQ(RzMeshSetMeshes(set)[0].material, world->materials.materials[1]);
    EXPECT_EQ(std::vector<RzUInt16>(RzMeshSetMeshes(set)[0].indices, RzMeshSetMeshes(set)[0].indices + 3),
              (std::vector<RzUInt16>{4, 1, 3}));
    RzBspWorldDelete(world);

    // The same chunk with an index past the sector's vertices is refused.
    fixture.root.children[1].sector.extensions[0].body =
        Body().u32(0).u32(1).u32(3).u32(3).i32(1).u32(4).u32(1).u32(9).bytes;
    // The grid has nine vertices, numbered 0 to 8, so 9 is the first index out of range.
    EXPECT_EQ(ReadWorld(rzfix::WorldChunk(fixture)), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
}

// Sector triangles are checked four at a time with the rest one by one, in
// the stream's own bytes or in a copy: an index out of range in either part,
// in any field, is refused whichever way the bytes are read.
TEST_F(WorldTest, EveryTriangleFieldIsCheckedHoweverTheStreamReads) {
    rzfix::MaterialSet materials(4);
    WorldFixture fixture;
    fixture.materials = materials.array;
    fixture.flags = RZ_GEOMETRY_NORMALS;
    fixture.root = rzfix::SectorNode(rzfix::GridSector(5, 3, RzV3d{0, 0, 0}, 1.0f, 2));
    SectorFixture &sector = fixture.root.sector;
    const std::size_t t = sector.triangles.size();
    // A grid of 5 by 3 cells has 30 triangles: seven groups of four and two left over. Without a
    // remainder the last triangle would fall into a group, and the one by one check would go
    // untested.
    ASSERT_EQ(t % 4, 2u);
    const auto through = [](bool callbacks, const Bytes &bytes) {
        const auto read = [](RzByteStream *s, RzUInt32 length) {
            return static_cast<void *>(RzBspWorldChunkReadBody(s, length));
        };
        return static_cast<RzBspWorld *>(callbacks ? wtest::ReadChunkThroughCallbacks(bytes, rzID_WORLD, read)
                                                   : wtest::ReadChunk(bytes, rzID_WORLD, read));
    };
    for (bool callbacks : {false, true}) {
        const char *how = callbacks ? "through callbacks" : "from memory";
        // The unbroken fixture must read first; otherwise the refusals below could have some other
        // cause than the bad field.
        RzBspWorld *world = through(callbacks, rzfix::WorldChunk(fixture));
        ASSERT_NE(world, nullptr) << how;
        ExpectSector(Sectors(world)[0], sector, world, how);
        RzBspWorldDelete(world);
        // Picks triangles 0, 15 and 29: the first group, the last place of a middle group, and the
        // remainder.
        for (std::size_t i : {std::size_t{0}, t / 2, t - 1}) {
            for (int field = 0; field < 4; ++field) {
                const RzPolyTriangle kept = sector.triangles[i];
                RzUInt16 &value = field < 3 ? sector.triangles[i].vertex[field] : sector.triangles[i].materialIndex;
                // Each field gets its first value out of range: 24 for a vertex, as the grid has 6
                // * 4 of them, and 4 for the material, as there are four.
                value = static_cast<RzUInt16>(field < 3 ? sector.positions.size() : 4);
                const Bytes bytes = rzfix::WorldChunk(fixture);
                // The damage is already in bytes, so the fixture is put right at once and the next
                // round has just one bad field again.
                sector.triangles[i] = kept;
                const long live = wtest::LiveObjectBlocks();
                EXPECT_EQ(through(callbacks, bytes), nullptr) << how << " triangle " << i << " field " << field;
                EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ) << how << " " << i;
                EXPECT_EQ(wtest::LiveObjectBlocks(), live) << how << " triangle " << i << " field " << field;
            }
        }
    }
}

TEST_F(WorldTest, ReadOutOfMemorySweep) {
    rzfix::MaterialSet materials(4);
    WorldFixture fixture;
    fixture.materials = materials.array;
    fixture.flags = RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_TRISTRIP | RZ_GEOMETRY_PRELIT;
    fixture.root = Tree(true, 1);
    // Written once outside the lambda, so that each round of the sweep repeats only the read.
    const Bytes bytes = rzfix::WorldChunk(fixture);
    wtest::OutOfMemorySweep([&] {
        RzBspWorld *world = ReadWorld(bytes);
        // The result tells the sweep whether this round got its world. A world that was made must
        // be deleted before returning, so that nothing is left over from one round to the next.
        if (world == nullptr) {
            return false;
        }
        RzBspWorldDelete(world);
        return true;
    });
}

TEST_F(WorldTest, NewWorldHasOneEmptySector) {
    const RzBoundBox box = {{4, 5, 6}, {-1, -2, -3}};
    RzBspWorld *world = RzBspWorldNew(&box);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->header.privateFlags, 0);
    EXPECT_EQ(world->sectorOrder, RZ_SECTOR_ORDER_BACK_TO_FRONT);
    EXPECT_EQ(world->clumpCursor, &world->clumps);
    EXPECT_EQ(RzBspWorldSectorRenderer(world), RzBspSectorRenderDefault);
    const std::vector<RzBspSector *> sectors = Sectors(world);
    ASSERT_EQ(sectors.size(), 1u);
    ExpectBox(sectors[0]->regionBox, box, "region");
    // With no vertices to measure, the geometry box is the box given to RzBspWorldNew, just like
    // the region.
    ExpectBox(sectors[0]->geometryBox, box, "geometry");
    EXPECT_EQ(sectors[0]->meshSet, RzMeshSetEmpty());
    EXPECT_EQ(RzBspSectorOwningWorld(sectors[0]), world);
    // The copy has the same contents at another address, so a null result shows that the owner is
    // found by where the sector lies and not by what it holds.
    RzBspSector stranger = *sectors[0];
    EXPECT_EQ(RzBspSectorOwningWorld(&stranger), nullptr);
    // Null stands for the default renderer and is not stored as it is, so the getter still gives a
    // function that can be called.
    RzBspWorldSetSectorRenderer(world, nullptr);
    EXPECT_EQ(RzBspWorldSectorRenderer(world), RzBspSectorRenderDefault);
    EXPECT_EQ(RzBspWorldFreeSectorMeshes(world), world);
    // A null mesh set means freed, which is not the same as the shared empty set. Building turns
    // null into the empty set for a sector without triangles.
    EXPECT_EQ(sectors[0]->meshSet, nullptr);
    EXPECT_EQ(RzBspWorldBuildSectorMeshes(world), world);
    EXPECT_EQ(sectors[0]->meshSet, RzMeshSetEmpty());
    RzBspWorldDelete(world);
}

TEST_F(WorldTest, NewOutOfMemorySweep) {
    const RzBoundBox box = {{1, 1, 1}, {0, 0, 0}};
    wtest::OutOfMemorySweep([&] {
        RzBspWorld *world = RzBspWorldNew(&box);
        if (world == nullptr) {
            return false;
        }
        RzBspWorldDelete(world);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Pipeline rights carried by a world's extension chunk

const RzInt32 kRightsPlugin = 0x7F1;
// Rights has no argument for test data, so it leaves what it was called with in these two globals.
void *rightsObject = nullptr;
RzUInt32 rightsData = 0;

RzByteStream *ReadRights(RzByteStream *stream, RzInt32, void *, RzInt32, RzInt32) {
    // Fills the shared slot for worlds with the plugin id and then its data word, in the order of
    // the chunk. The plugin's callback is not called from here; a short read returns null to
    // report failure.
    RzPipelineRightsSlot *slot = RzPipelineRightsSlotOf(RZ_RIGHTS_WORLD);
    if (RzByteStreamReadUInt32(stream, &slot->pluginId) == nullptr ||
        RzByteStreamReadUInt32(stream, &slot->data) == nullptr) {
        return nullptr;
    }
    return stream;
}

RzBool Rights(void *object, RzInt32, RzInt32, RzUInt32 extra) {
    rightsObject = object;
    rightsData = extra;
    return RZ_TRUE;
}

class WorldRightsTest : public wtest::WorldTest {
protected:
    // The extension for the rights chunk comes before the stream handlers that are attached to its
    // id, and the plugin's extension before its rights handler. The rights extension has size 0
    // because what is read goes into the slot and not into the world. The calls return a negative
    // number on failure, so 0 is a valid result.
    void Attach() override {
        wtest::WorldTest::Attach();
        ASSERT_GE(RzBspWorldAddExtension(0, rzID_PIPELINERIGHTS, nullptr, nullptr, nullptr), 0);
        ASSERT_GE(RzBspWorldAddStreamHandlers(rzID_PIPELINERIGHTS, ReadRights, nullptr, nullptr), 0);
        ASSERT_GE(RzBspWorldAddExtension(4, kRightsPlugin, nullptr, nullptr, nullptr), 0);
        ASSERT_GE(RzExtensionRegistrySetRightsHandler(RzBspWorldRegistry(), kRightsPlugin, Rights), 0);
    }
};

TEST_F(WorldRightsTest, RightsChunkRunsThePluginsCallback) {
    // Cleared so that a pointer left from earlier cannot pass for a call made by this read.
    rightsObject = nullptr;
    WorldFixture fixture;
    fixture.root = rzfix::SectorNode(SectorFixture());
    fixture.extensions.push_back({rzID_PIPELINERIGHTS, Body().u32(kRightsPlugin).u32(42).bytes});
    RzBspWorld *world = ReadWorld(rzfix::WorldChunk(fixture));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(rightsObject, world);
    EXPECT_EQ(rightsData, 42u);
    // The slot must be empty again after the read, or the next world without a rights chunk could
    // be given this one's plugin and data.
    EXPECT_EQ(RzPipelineRightsSlotOf(RZ_RIGHTS_WORLD)->pluginId, 0u);
    RzBspWorldDelete(world);
}

}  // namespace

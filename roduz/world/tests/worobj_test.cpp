// World membership: placement of atomics and lights in the sectors of a split
// world, insertion and withdrawal of atomics, lights, clumps and cameras,
// the sector atomic walk, and link pools that run dry.
#include <algorithm>
#include <vector>

#include "babinwor.h"
#include "baclump.h"
#include "baframe.h"
#include "basync.h"
#include "bageomet.h"
#include "balight.h"
#include "baworld.h"
#include "baworobj.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using rzfix::WorldFixture;

class MembershipTest : public wtest::WorldTest {};

// A world of box (-10..10)^3 cut at x = 0 into a left and a right sector
// with the given extents (left: x up to leftExtent, right: x from
// rightExtent on).
struct SplitWorld {
    // The world is owned and deleted with this struct; left and right point into its tree. All
    // three stay null when the read fails, so tests check world before they use the sectors.
    RzBspWorld *world = nullptr;
    RzBspSector *left = nullptr;
    RzBspSector *right = nullptr;

    SplitWorld(RzReal leftExtent, RzReal rightExtent) {
        WorldFixture fixture;
        // The flag goes with the two extents given to the split node below: they may overlap (1
        // and -1) or leave a gap (-1 and 1) around the plane at 0.
        fixture.flags = RZ_WORLD_SPLIT_EXTENTS;
        fixture.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 0.0f, leftExtent, rightExtent,
                                        rzfix::SectorNode(rzfix::SectorFixture()),
                                        rzfix::SectorNode(rzfix::SectorFixture()));
        RzBoundBox box;
        RzV3dSet(&box.maximum, 10.0f, 10.0f, 10.0f);
        RzV3dSet(&box.minimum, -10.0f, -10.0f, -10.0f);
        fixture.box = box;
        world = static_cast<RzBspWorld *>(
            wtest::ReadChunk(rzfix::WorldChunk(fixture), rzID_WORLD, [](RzByteStream *s, RzUInt32 length) {
                return static_cast<void *>(RzBspWorldChunkReadBody(s, length));
            }));
        // An ASSERT cannot be used in a constructor, as it returns from the function, so each test
        // repeats this check with ASSERT_NE and stops there.
        EXPECT_NE(world, nullptr);
        if (world) {
            // The fixture's root is a split with two sector nodes, so neither conversion needs a
            // check of the node's kind.
            RzBspSplit *split = RzBspNodeSplit(world->root);
            left = RzBspNodeSector(split->left);
            right = RzBspNodeSector(split->right);
        }
    }
    ~SplitWorld() { RzBspWorldDelete(world); }
};

// Walks the atomic's own links. The lambda captures nothing so that it can serve as a plain
// function pointer; the vector travels through data. The result is sorted by address, because link
// order is no part of what the tests check, and a sector linked twice would show up twice.
std::vector<RzBspSector *> SectorsOf(RzDrawableAtomic *atomic) {
    std::vector<RzBspSector *> sectors;
    RzDrawableAtomicEachSector(
        atomic,
        [](RzBspSector *sector, void *data) {
            static_cast<std::vector<RzBspSector *> *>(data)->push_back(sector);
            return sector;
        },
        &sectors);
    std::sort(sectors.begin(), sectors.end());
    return sectors;
}

std::vector<RzBspSector *> SectorsOf(RzLightSource *light) {
    std::vector<RzBspSector *> sectors;
    RzLightSourceEachSector(
        light,
        [](RzBspSector *sector, void *data) {
            static_cast<std::vector<RzBspSector *> *>(data)->push_back(sector);
            return sector;
        },
        &sectors);
    std::sort(sectors.begin(), sectors.end());
    return sectors;
}

// The same links seen from the sector's side. The list is left in walk order, since callers only
// look at its size.
std::vector<RzDrawableAtomic *> AtomicsIn(RzBspSector *sector) {
    std::vector<RzDrawableAtomic *> atomics;
    RzBspSectorEachAtomic(
        sector,
        [](RzDrawableAtomic *atomic, void *data) {
            static_cast<std::vector<RzDrawableAtomic *> *>(data)->push_back(atomic);
            return atomic;
        },
        &atomics);
    return atomics;
}

std::vector<RzLightSource *> LightsIn(RzBspSector *sector) {
    std::vector<RzLightSource *> lights;
    RzBspSectorEachLight(
        sector,
        [](RzLightSource *light, void *data) {
            static_cast<std::vector<RzLightSource *> *>(data)->push_back(light);
            return light;
        },
        &lights);
    return lights;
}

std::vector<RzBspSector *> Expected(const SplitWorld &w, bool left, bool right) {
    std::vector<RzBspSector *> sectors;
    if (left) sectors.push_back(w.left);
    if (right) sectors.push_back(w.right);
    // Either sector may have the lower address, so this needs the same sorting as SectorsOf for
    // the vectors to compare equal.
    std::sort(sectors.begin(), sectors.end());
    return sectors;
}

void MoveTo(RzFrame *frame, RzReal x) {
    RzV3d position = {x, 0.0f, 0.0f};
    // REPLACE makes x absolute: a move to -5 and then one to 5 ends at 5, not 0. Sector links
    // follow only at the next RzFrameSyncDirty.
    RzFrameTranslateBy(frame, &position, RZ_COMBINE_REPLACE);
}

// An atomic on its own frame at x with a sphere of the radius.
RzDrawableAtomic *AtomicAt(RzReal x, RzReal radius) {
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(radius);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    // Drops the reference from creation, so the one the atomic took is the last and the geometry
    // goes with the atomic.
    RzPolyGeometryRelease(geometry);
    RzFrame *frame = RzFrameNew();
    MoveTo(frame, x);
    RzDrawableAtomicAttachFrame(atomic, frame);
    return atomic;
}


// The light gets a frame of its own, which deleting the light does not take along;
// DeleteLightAndFrame removes both.
RzLightSource *LightAt(RzInt32 kind, RzReal x, RzReal radius) {
    RzLightSource *light = RzLightSourceNew(kind);
    RzLightSourceAttachFrame(light, RzFrameNew());
    RzLightSourceSetRadius(light, radius);
    MoveTo(RzLightSourceFrame(light), x);
    return light;
}

void DeleteLightAndFrame(RzLightSource *light) {
    // Fetched first, as the light cannot be asked once it is deleted.
    RzFrame *frame = RzLightSourceFrame(light);
    RzLightSourceDelete(light);
    RzFrameDelete(frame);
}

// Spheres against a split plane: the sphere's box reaches the left sector
// when its minimum is at most the left extent, the right sector when its
// maximum is above the right extent.
TEST_F(MembershipTest, AtomicsArePlacedBySphereAgainstTheSplit) {
    struct Case {
        const char *name;
        RzReal leftExtent, rightExtent;
        RzReal x, radius;
        bool left, right;
    };
    // With extents 1 and -1, x = 0.9 and radius 0.05 span 0.85 to 0.95: 0.85 <= 1 reaches left and
    // 0.95 > -1 reaches right. With both extents 0, a point at 0 passes 0 <= 0 but not 0 > 0, so
    // it is left only. In the gap, -0.5 to 0.5 passes neither -0.5 <= -1 nor 0.5 > 1, and the
    // atomic ends up in no sector although it is in the world.
    const Case cases[] = {
        {"left", 1, -1, -5, 1, true, false},
        {"right", 1, -1, 5, 1, false, true},
        {"across the plane", 1, -1, 0, 0.5f, true, true},
        {"inside the overlap only", 1, -1, 0.9f, 0.05f, true, true},
        {"point on the plane", 0, 0, 0, 0, true, false},
        {"touching the plane from the right", 0, 0, 0.5f, 0.5f, true, true},
        {"in the gap between the extents", -1, 1, 0, 0.5f, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SplitWorld w(c.leftExtent, c.rightExtent);
        ASSERT_NE(w.world, nullptr);
        RzDrawableAtomic *atomic = AtomicAt(c.x, c.radius);
        RzBspWorldInsertAtomic(w.world, atomic);
        EXPECT_EQ(SectorsOf(atomic), std::vector<RzBspSector *>{});  // placed at the next sync
        RzFrameSyncDirty();
        EXPECT_EQ(SectorsOf(atomic), Expected(w, c.left, c.right));
        // A link hangs in two lists, the atomic's and the sector's, so both directions are
        // checked.
        EXPECT_EQ(AtomicsIn(w.left).size(), c.left ? 1u : 0u);
        EXPECT_EQ(AtomicsIn(w.right).size(), c.right ? 1u : 0u);
        // Destroyed in the world: its links go with it.
        wtest::DeleteAtomicAndFrame(atomic);
        EXPECT_TRUE(RzListEmpty(&w.left->atomicLinks));
        EXPECT_TRUE(RzListEmpty(&w.right->atomicLinks));
    }
}

TEST_F(MembershipTest, MovedAtomicChangesSectorsAndWithdrawnLeavesThem) {
    SplitWorld w(1, -1);
    ASSERT_NE(w.world, nullptr);
    RzDrawableAtomic *atomic = AtomicAt(-5, 1);
    EXPECT_EQ(RzBspWorldInsertAtomic(w.world, atomic), w.world);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(atomic), w.world);
    RzFrameSyncDirty();
    EXPECT_EQ(SectorsOf(atomic), Expected(w, true, false));

    MoveTo(RzDrawableAtomicFrame(atomic), 5);
    RzFrameSyncDirty();
    EXPECT_EQ(SectorsOf(atomic), Expected(w, false, true));
    // The new placement has to replace the old link, not just add one.
    EXPECT_TRUE(RzListEmpty(&w.left->atomicLinks));

    EXPECT_EQ(RzBspWorldWithdrawAtomic(w.world, atomic), w.world);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(atomic), nullptr);
    // Withdrawal unlinks at once, without waiting for a sync.
    EXPECT_TRUE(RzListEmpty(&atomic->sectorLinks));
    EXPECT_TRUE(RzListEmpty(&w.right->atomicLinks));
    // Moving the frame makes it dirty again; the sync must not place an atomic that has left the
    // world.
    MoveTo(RzDrawableAtomicFrame(atomic), -5);
    RzFrameSyncDirty();
    EXPECT_TRUE(RzListEmpty(&atomic->sectorLinks));

    // A copy is in no world.
    RzBspWorldInsertAtomic(w.world, atomic);
    RzDrawableAtomic *copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(copy), nullptr);
    RzDrawableAtomicDelete(copy);
    wtest::DeleteAtomicAndFrame(atomic);
}

TEST_F(MembershipTest, LightsJoinTheirListAndLocalLightsLinkToSectors) {
    SplitWorld w(1, -1);
    ASSERT_NE(w.world, nullptr);
    // At -5 with radius 3 the sun would reach the left sector if it were placed like a lamp, so
    // its empty link list below comes from its kind and not from its position.
    RzLightSource *sun = LightAt(RZ_LIGHT_DIRECTIONAL, -5, 3);
    RzLightSource *lamp = LightAt(RZ_LIGHT_POINT, -5, 0.5f);
    RzBspWorldInsertLight(w.world, sun);
    RzBspWorldInsertLight(w.world, lamp);
    // The world's lists are filled by the insertion itself; only the sector links wait for the
    // sync.
    EXPECT_EQ(w.world->globalLights.next, &sun->inWorld);
    EXPECT_EQ(w.world->localLights.next, &lamp->inWorld);
    EXPECT_EQ(RzLightSourceOwningWorld(lamp), w.world);
    RzFrameSyncDirty();
    EXPECT_TRUE(RzListEmpty(&sun->sectorLinks));
    EXPECT_EQ(SectorsOf(lamp), Expected(w, true, false));
    EXPECT_EQ(LightsIn(w.left), std::vector<RzLightSource *>{lamp});

    // Spans -2 to -1. The right sector needs a maximum above -1, so just touching its extent is
    // not enough.
    MoveTo(RzLightSourceFrame(lamp), -1.5f);
    RzFrameSyncDirty();
    EXPECT_EQ(SectorsOf(lamp), Expected(w, true, false));
    RzLightSourceSetRadius(lamp, 1.0f);  // now reaches past the right extent
    // Nothing has moved since the last sync: the new radius alone must bring about a new
    // placement. The lamp now spans -2.5 to -0.5, and -0.5 > -1.
    RzFrameSyncDirty();
    EXPECT_EQ(SectorsOf(lamp), Expected(w, true, true));
    EXPECT_EQ(LightsIn(w.right), std::vector<RzLightSource *>{lamp});

    RzBspWorldWithdrawLight(w.world, sun);
    EXPECT_TRUE(RzListEmpty(&w.world->globalLights));
    EXPECT_EQ(RzLightSourceOwningWorld(sun), nullptr);
    // Destroyed while still in the world: it is withdrawn first.
    DeleteLightAndFrame(lamp);
    EXPECT_TRUE(RzListEmpty(&w.world->localLights));
    EXPECT_TRUE(RzListEmpty(&w.left->lightLinks));
    EXPECT_TRUE(RzListEmpty(&w.right->lightLinks));
    DeleteLightAndFrame(sun);
}

TEST_F(MembershipTest, ClumpsTakeTheirObjectsInAndOut) {
    SplitWorld w(1, -1);
    ASSERT_NE(w.world, nullptr);
    RzClumpModel *clump = RzClumpModelNew();
    RzFrame *root = RzFrameNew();
    RzClumpModelSetFrame(clump, root);
    RzDrawableAtomic *a = AtomicAt(-5, 1);
    RzDrawableAtomic *b = AtomicAt(5, 1);
    for (RzDrawableAtomic *atomic : {a, b}) {
        // The root is never moved, so the positions under it still read as world positions.
        RzFrameAddChild(root, RzDrawableAtomicFrame(atomic));
        RzClumpModelAddAtomic(clump, atomic);
    }
    RzLightSource *lamp = LightAt(RZ_LIGHT_POINT, 5, 0.5f);
    RzFrameAddChild(root, RzLightSourceFrame(lamp));
    RzClumpModelAddLight(clump, lamp);
    RzCamera *camera = RzCameraNew();
    // The camera sits directly on the root frame and has none of its own.
    RzFramedObjectAttach(&camera->object, root);
    RzClumpModelAddCamera(clump, camera);

    // One call brings in the clump and its atomics, light and camera. Their owning world is set
    // right away, while the sector links need the sync below.
    EXPECT_EQ(RzBspWorldInsertClump(w.world, clump), w.world);
    EXPECT_EQ(w.world->clumpCount, 1);
    EXPECT_EQ(RzClumpModelOwningWorld(clump), w.world);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(a), w.world);
    EXPECT_EQ(RzLightSourceOwningWorld(lamp), w.world);
    EXPECT_EQ(RzCameraOwningWorld(camera), w.world);
    RzFrameSyncDirty();
    EXPECT_EQ(SectorsOf(a), Expected(w, true, false));
    EXPECT_EQ(SectorsOf(b), Expected(w, false, true));
    EXPECT_EQ(SectorsOf(lamp), Expected(w, false, true));

    // A copy of a clump in a world is in the same world.
    RzClumpModel *copy = RzClumpModelCopy(clump);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RzClumpModelOwningWorld(copy), w.world);
    EXPECT_EQ(w.world->clumpCount, 2);
    RzFrameSyncDirty();
    // The original's atomic a and its copy, both at -5.
    EXPECT_EQ(AtomicsIn(w.left).size(), 2u);

    EXPECT_EQ(RzBspWorldWithdrawClump(w.world, clump), w.world);
    EXPECT_EQ(w.world->clumpCount, 1);
    EXPECT_EQ(RzClumpModelOwningWorld(clump), nullptr);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(b), nullptr);
    EXPECT_EQ(RzLightSourceOwningWorld(lamp), nullptr);
    EXPECT_EQ(RzCameraOwningWorld(camera), nullptr);
    EXPECT_TRUE(RzListEmpty(&a->sectorLinks));
    // The copied clump is still in the world at this point, so the empty list also shows that the
    // copy brought no light in.
    EXPECT_TRUE(RzListEmpty(&w.world->localLights));
    // What remains is the copy's atomic: withdrawing one clump must not touch the other's links.
    EXPECT_EQ(AtomicsIn(w.left).size(), 1u);

    // A second withdrawal is refused with null and an error of the world plugin.
    EXPECT_EQ(RzBspWorldWithdrawClump(w.world, clump), nullptr);
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, RZ_PLUGIN_WORLD);
    EXPECT_EQ(error.code, RZ_WORLD_ERR_CLUMP_NOT_IN_WORLD);

    // Destroyed while still in the world: it is withdrawn first.
    RzClumpModelDelete(copy);
    EXPECT_EQ(w.world->clumpCount, 0);
    EXPECT_TRUE(RzListEmpty(&w.world->clumps));
    EXPECT_TRUE(RzListEmpty(&w.left->atomicLinks));
    EXPECT_TRUE(RzListEmpty(&w.right->atomicLinks));
    RzClumpModelDelete(clump);
}

// The walk fetches past a marker, so a callback may withdraw the atomic it
// is given; every other atomic is still visited once.
TEST_F(MembershipTest, SectorAtomicWalkSurvivesWithdrawingTheCurrentAtomic) {
    SplitWorld w(1, -1);
    ASSERT_NE(w.world, nullptr);
    std::vector<RzDrawableAtomic *> atomics;
    for (int i = 0; i < 4; ++i) {
        // Centres -5, -4, -3 and -2 with radius 0.1: the rightmost reaches -1.9, short of the
        // right extent -1, so all four are in the left sector only.
        atomics.push_back(AtomicAt(-5.0f + static_cast<RzReal>(i), 0.1f));
        RzBspWorldInsertAtomic(w.world, atomics.back());
    }
    RzFrameSyncDirty();
    // The callback captures nothing, so the world it withdraws from has to travel with the
    // results.
    struct Walk {
        RzBspWorld *world;
        std::vector<RzDrawableAtomic *> seen;
    } walk = {w.world, {}};
    RzBspSectorEachAtomic(
        w.left,
        [](RzDrawableAtomic *atomic, void *data) {
            Walk *walk = static_cast<Walk *>(data);
            walk->seen.push_back(atomic);
            // Removes the very link the walk has just handed out.
            RzBspWorldWithdrawAtomic(walk->world, atomic);
            return atomic;
        },
        &walk);
    std::vector<RzDrawableAtomic *> seen = walk.seen;
    // Comparing sorted copies leaves the order free but catches both a skipped atomic and one
    // visited twice.
    std::sort(seen.begin(), seen.end());
    std::sort(atomics.begin(), atomics.end());
    EXPECT_EQ(seen, atomics);
    EXPECT_TRUE(RzListEmpty(&w.left->atomicLinks));
    for (RzDrawableAtomic *atomic : atomics) wtest::DeleteAtomicAndFrame(atomic);
}

// Deleting a world takes out whatever it still holds.
TEST_F(MembershipTest, DeletedWorldLeavesNoObjectPointingAtIt) {
    // On the heap, so that the world can be deleted while the objects in it live on.
    auto *w = new SplitWorld(1, -1);
    ASSERT_NE(w->world, nullptr);
    RzClumpModel *clump = RzClumpModelNew();
    RzDrawableAtomic *inClump = AtomicAt(-5, 1);
    RzClumpModelAddAtomic(clump, inClump);
    RzDrawableAtomic *alone = AtomicAt(5, 1);
    // Spans -1 to 1 and so links to both sectors, leaving links in each for the deletion to take
    // out.
    RzLightSource *lamp = LightAt(RZ_LIGHT_POINT, 0, 1);
    RzCamera *camera = RzCameraNew();
    RzBspWorldInsertClump(w->world, clump);
    RzBspWorldInsertAtomic(w->world, alone);
    RzBspWorldInsertLight(w->world, lamp);
    RzBspWorldInsertCamera(w->world, camera);
    // Without this sync there would be no sector links yet, and the checks on them after the
    // deletion would prove nothing.
    RzFrameSyncDirty();
    delete w;

    EXPECT_EQ(RzClumpModelOwningWorld(clump), nullptr);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(inClump), nullptr);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(alone), nullptr);
    EXPECT_EQ(RzLightSourceOwningWorld(lamp), nullptr);
    EXPECT_EQ(RzCameraOwningWorld(camera), nullptr);
    EXPECT_TRUE(RzListEmpty(&alone->sectorLinks));
    EXPECT_TRUE(RzListEmpty(&lamp->sectorLinks));
    // Makes the frame dirty once the world is gone: an atomic still tied to it would be placed in
    // sectors that no longer exist.
    MoveTo(RzDrawableAtomicFrame(alone), 1);
    RzFrameSyncDirty();
    EXPECT_TRUE(RzListEmpty(&alone->sectorLinks));

    // The clump has no frame here, so the atomic's frame hangs from no root and is deleted by
    // hand. Its pointer is taken first because the atomic goes with the clump.
    RzFrame *clumpAtomicFrame = RzDrawableAtomicFrame(inClump);
    RzClumpModelDelete(clump);
    RzFrameDelete(clumpAtomicFrame);
    wtest::DeleteAtomicAndFrame(alone);
    DeleteLightAndFrame(lamp);
    RzCameraDelete(camera);
}

// Every entry pool allocates per entry in plain mode, so the Nth link can be
// made to fail.
class ExhaustedLinkPoolTest : public wtest::WorldTest {
protected:
    // Set in the constructor because the options must be in place before SetUp starts the engine.
    ExhaustedLinkPoolTest() { options.bootFlags = 1; }
};

TEST_F(ExhaustedLinkPoolTest, PlacementFailsCleanlyAndRecoversAtTheNextSync) {
    SplitWorld w(1, -1);
    ASSERT_NE(w.world, nullptr);
    // Spans -0.5 to 0.5, so it needs a link in each sector, as does the lamp.
    RzDrawableAtomic *atomic = AtomicAt(0, 0.5f);
    RzLightSource *lamp = LightAt(RZ_LIGHT_POINT, 0, 0.5f);
    RzBspWorldInsertAtomic(w.world, atomic);
    RzBspWorldInsertLight(w.world, lamp);

    // The atomic's second link fails: it is left in no sector, nothing leaks.
    const long live = rztest::Allocator().liveBlocks;
    // Calls count from 0: with 40 made so far, call 40 supplies the first link and call 41 fails.
    // failAll makes the later ones fail as well, so the lamp gets no links either.
    rztest::Allocator().failAt = rztest::Allocator().totalCalls + 1;
    rztest::Allocator().failAll = true;
    RzFrameSyncDirty();
    // Switched off before the checks, so that nothing after the sync fails by accident.
    rztest::Allocator().failAt = -1;
    rztest::Allocator().failAll = false;
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NO_MEMORY);
    EXPECT_TRUE(RzListEmpty(&atomic->sectorLinks));
    EXPECT_TRUE(RzListEmpty(&lamp->sectorLinks));
    EXPECT_TRUE(RzListEmpty(&w.left->atomicLinks));
    EXPECT_TRUE(RzListEmpty(&w.right->lightLinks));
    // The first link was allocated, so an equal count means that it was given back.
    EXPECT_EQ(rztest::Allocator().liveBlocks, live);

    // Neither object has moved, so the frames are marked by hand to have the next sync try the
    // placement again.
    RzFrameMarkDirty(RzDrawableAtomicFrame(atomic));
    RzFrameMarkDirty(RzLightSourceFrame(lamp));
    RzFrameSyncDirty();
    EXPECT_EQ(SectorsOf(atomic), Expected(w, true, true));
    EXPECT_EQ(SectorsOf(lamp), Expected(w, true, true));

    wtest::DeleteAtomicAndFrame(atomic);
    DeleteLightAndFrame(lamp);
}

}  // namespace

// Colour fades on clumps of the fake engine: the colour at a point of the
// fade, its end on the frame after, callbacks (never for a fade taken over,
// after the record is free, none when the clump is destroyed), a full pool,
// and the transparency list's events.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "baworld.h"
#include "fades.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "message.h"
#include "renderextensions.h"
#include "worldmessages.h"

namespace {

// Global because Note is handed over as a plain function pointer and has no object to write to.
// SetUp clears it for each test.
std::vector<int> calls;
// The data pointer must lead to an int that lives as long as the fade does; the tests pass the
// address of a local tag whose number identifies the fade.
void Note(void *data) { calls.push_back(*static_cast<int *>(data)); }

// Records the transparency list's events.
class TransListener : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        events.push_back({*eventId, data});
    }
    std::vector<std::pair<std::uint32_t, void *>> events;
};

class FadesTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        FadeAllocatePool();
        calls.clear();
        // Large steps keep the arithmetic short: a fade of 0.8 s reaches its end in two updates.
        FrameTime = 0.4f;
        // Must come before the subscriptions, which use the event ids it sets up.
        WorldMessagesInit();
        SubscribeGameEvent(&trans, &WorldMessages().addClumpToTransList);
        SubscribeGameEvent(&trans, &WorldMessages().removeClumpFromTransList);
    }
    void TearDown() override {
        // The listener is detached first, so events sent while fades and clumps are torn down
        // don't reach it.
        UnsubscribeGameEvent(&trans, &WorldMessages().addClumpToTransList);
        UnsubscribeGameEvent(&trans, &WorldMessages().removeClumpFromTransList);
        // Fades work on clumps, so the fades are let go before the loop deletes their clumps.
        FadeReleaseAll();
        for (RzClumpModel *c : clumps) {
            RzClumpModelDelete(c);
        }
        FrameTime = 1.0f / 60.0f;
        fwtest::FrameworkStartedTest::TearDown();
    }
    // A clump of one atomic whose geometry has one white material.
    RzClumpModel *Clump() {
        RzClumpModel *clump = RzClumpModelNew();
        RzFrame *frame = RzFrameNew();
        RzClumpModelSetFrame(clump, frame);
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzClumpModelAddAtomic(clump, atomic);
        RzPolyGeometry *geometry = RzPolyGeometryNew(3, 1, 0);
        RzSurfaceMaterial *material = RzSurfaceMaterialNew();
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
        RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[0], material);
        // Gives up the creator's reference. The geometry keeps the material alive from here, just
        // as the atomic keeps the geometry after the release further down.
        RzSurfaceMaterialRelease(material);
        RzPolyGeometryCloseEdit(geometry);
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzPolyGeometryRelease(geometry);
        // Hands the clump to TearDown, so tests must not delete it themselves.
        clumps.push_back(clump);
        return clump;
    }
    static RzPolyGeometry *Geometry(RzClumpModel *clump) {
        RzPolyGeometry *g = nullptr;
        // The lambda has to be captureless to serve as a callback, so the result comes back
        // through the data pointer. Clump() builds a single atomic, so the first one met is the
        // right one.
        RzClumpModelEachAtomic(
            clump,
            [](RzDrawableAtomic *a, void *out) -> RzDrawableAtomic * {
                *static_cast<RzPolyGeometry **>(out) = a->geometry;
                return nullptr;
            },
            &g);
        return g;
    }

    std::vector<RzClumpModel *> clumps;
    TransListener trans;
};

TEST_F(FadesTest, AFadeShowsItsColourAtItsTimeAndEndsOnTheNextFrame) {
    RzClumpModel *clump = Clump();
    const RzRGBA from = {255, 255, 255, 50}, to = {255, 255, 255, 240};
    int tag = 1;
    FadeStart(clump, &from, &to, 0.8f, Note, &tag, 1, nullptr);
    // The start colour shows at once, before any update.
    EXPECT_EQ(FadeGetColour(clump).alpha, 50);
    EXPECT_TRUE(Geometry(clump)->flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR);
    // The start alpha of 50 is translucent, so the clump joins the transparency list when the fade
    // starts and not on its first update.
    ASSERT_EQ(trans.events.size(), 1u);
    EXPECT_EQ(trans.events[0].first, WorldMessages().addClumpToTransList);
    FadeUpdateAll();  // 0.4 s
    // Halfway through the fade: 50 + (240 - 50) * 0.4 / 0.8 = 145.
    EXPECT_EQ(FadeGetColour(clump).alpha, 145);
    FadeUpdateAll();  // 0.8 s: the last colour
    EXPECT_EQ(FadeGetColour(clump).alpha, 240);
    // The end colour is shown for a whole frame before the callback runs, so the caller never cuts
    // the fade short.
    EXPECT_TRUE(calls.empty());
    FadeUpdateAll();  // finished now
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_EQ(FadeActiveCount(), 0);
    // It ended translucent: still modulated, nothing taken off the list.
    EXPECT_TRUE(Geometry(clump)->flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR);
    EXPECT_EQ(trans.events.size(), 1u);
}

TEST_F(FadesTest, ARestartTakesTheRecordOverAndOpaqueWhiteEndsTheModulation) {
    RzClumpModel *clump = Clump();
    const RzRGBA grey = {100, 100, 100, 128}, white = {255, 255, 255, 255};
    int first = 1, second = 2;
    // Without a start colour the fade sets out from the colour the clump has now.
    FadeStart(clump, nullptr, &grey, 1.0f, Note, &first, 1, nullptr);
    // Starting again on the same clump reuses its record, so the count stays at 1 and the first
    // fade's callback is dropped.
    FadeStart(clump, nullptr, &white, 0.0f, Note, &second, 1, nullptr);
    EXPECT_EQ(FadeActiveCount(), 1);
    FadeUpdateAll();
    // Even a fade of 0 s takes two updates: one to show its colour and one to end.
    FadeUpdateAll();
    EXPECT_EQ(calls, std::vector<int>{2});  // the first callback never runs
    EXPECT_FALSE(Geometry(clump)->flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR);
    ASSERT_FALSE(trans.events.empty());
    // Ending in opaque white undoes the translucent state, so the last event takes the clump off
    // the transparency list.
    EXPECT_EQ(trans.events.back().first, WorldMessages().removeClumpFromTransList);
}

TEST_F(FadesTest, WithEveryRecordInUseAStartChangesNothing) {
    const RzRGBA red = {255, 0, 0, 255};
    for (int i = 0; i < FADE_POOL_SIZE; ++i) {
        // Each fade needs a clump of its own, because a second start on the same clump would take
        // over its record and never fill the pool.
        FadeStart(Clump(), nullptr, &red, 1.0f, nullptr, nullptr, 0, nullptr);
    }
    EXPECT_EQ(FadeActiveCount(), FADE_POOL_SIZE);
    RzClumpModel *late = Clump();
    fwtest::LogCapture log;
    int tag = 9;
    FadeStart(late, nullptr, &red, 0.0f, Note, &tag, 0, nullptr);
    // The refused start leaves no trace on the clump: green is still 255 and the modulate flag is
    // unset. The log entry is the one sign of it.
    EXPECT_EQ(FadeGetColour(late).green, 255);
    EXPECT_FALSE(Geometry(late)->flags & RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR);
    EXPECT_EQ(log.Containing("in use").size(), 1u);
    // The clump has no fade, so cancelling does nothing and its callback must not run either.
    FadeCancel(late);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FadesTest, CallbacksRunWithTheRecordFreeAndMayStartAndCancelFades) {
    RzClumpModel *a = Clump();
    RzClumpModel *b = Clump();
    RzClumpModel *c = Clump();
    // Static because the callback below is captureless and can't reach the test's locals.
    static RzClumpModel *restart, *cancel;
    restart = a;
    cancel = c;
    const RzRGBA blue = {0, 0, 255, 255};
    // a ends first and, in its callback, starts a again and cancels c.
    FadeStart(a, nullptr, &blue, 0.0f, [](void *) {
        const RzRGBA green = {0, 255, 0, 255};
        // Works because the finished record is already free when the callback runs, so starting
        // again on the same clump doesn't collide with the fade that is ending.
        FadeStart(restart, nullptr, &green, 5.0f, nullptr, nullptr, 0, nullptr);
        // Cancels a fade in the middle of the update pass, which therefore has to cope with
        // records changing under it.
        FadeCancel(cancel);
    }, nullptr, 0, nullptr);
    int tagB = 2, tagC = 3;
    FadeStart(b, nullptr, &blue, 5.0f, Note, &tagB, 0, nullptr);
    FadeStart(c, nullptr, &blue, 5.0f, Note, &tagC, 0, nullptr);
    FadeUpdateAll();
    // The first update shows the end colour of a, and this one ends that fade and runs its
    // callback.
    FadeUpdateAll();
    // Cancelling runs the callback of the cancelled fade, unlike a restart, which drops it. The
    // fade on b still has time left and stays silent.
    EXPECT_EQ(calls, std::vector<int>{3});  // c's callback, through the cancel
    EXPECT_EQ(FadeActiveCount(), 2);        // a again, and b
    FadeCancel(a);
    EXPECT_EQ(FadeActiveCount(), 1);
}

TEST_F(FadesTest, ADestroyedClumpEndsItsFadeWithoutItsCallback) {
    RzClumpModel *clump = Clump();
    const RzRGBA half = {255, 255, 255, 128};
    int tag = 4;
    FadeStart(clump, nullptr, &half, 1.0f, Note, &tag, 0, nullptr);
    // The message carries the clump's frame, not the clump, so the fade has to be found through
    // the frame. The clump itself still exists and is deleted in TearDown.
    BroadcastMessage(MsgPreClumpDestroy, RzClumpModelFrame(clump));
    EXPECT_EQ(FadeActiveCount(), 0);
    // An update after the destroy message shows that no callback was merely put off.
    FadeUpdateAll();
    EXPECT_TRUE(calls.empty());
}

TEST_F(FadesTest, SetColourPaintsOnlyAChangeAndGetColourReadsTheFirstMaterial) {
    RzClumpModel *clump = Clump();
    const RzRGBA wanted = {10, 20, 30, 40};
    // Returns the colour from before the change, here the white of a new material.
    const RzRGBA before = FadeSetColour(clump, &wanted);
    EXPECT_EQ(before.red, 255);
    const RzRGBA now = FadeGetColour(clump);
    EXPECT_EQ(now.red, 10);
    EXPECT_EQ(now.alpha, 40);
    // A null colour changes nothing and just reads, so the blue of 30 set above comes back.
    EXPECT_EQ(FadeSetColour(clump, nullptr).blue, 30);
}

} // namespace

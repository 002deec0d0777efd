// The water entity: its commands, its fixed-rate stepping, where bullets
// meet it and the vertices it draws.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bulletmessage.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "hero.h"
#include "im3d.h"
#include "message.h"
#include "messageref.h"
#include "water.h"

namespace {

// The tests create surfaces through the entity factory and drive them with the events the running
// game would send. The first tick sizes the grid from the stored commands, so a test calls Tick
// before it touches cells or sends bullets. A tick also steps the waves by the frame time and
// records the surface's vertices in the im3d buffer, once per value of FrameCounter. The wave
// clock, the frame counter and that buffer are shared by all surfaces, which is why the tests
// reset them or advance them by hand.
class WaterTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        // The wave clock is static and would otherwise carry on from the test before.
        WaterGrid::ResetWaveClock();
        GameEventIdFromName(&runTick, "RunTick");
    }
    void TearDown() override {
        // The surfaces listen to the framework's events, so they go before the framework is torn
        // down.
        surfaces.clear();
        fwtest::FrameworkTest::TearDown();
    }
    // A 4 × 3 surface (or size × size), one cell per 10 units, placed at
    // (x, y, z), with the given step rate (steps per second).
    water *Make(float stepRate, float x = 0, float y = 0, float z = 0, int size = 0) {
        fwtest::PacketBuilder b;
        // Rows of four floats: three axes, then the position in elements 12 to 14.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 0};
        b.Class("CSystemCommands").Entry(1, m, sizeof m);
        b.Class("water").Int(0, size ? size : 4).Int(1, size ? size : 3);
        b.Float(8, 1.0f);
        b.Float(9, 1.0f);
        b.Float(2, 1.0f);
        b.Float(3, 0.5f);
        b.Float(4, 5.0f);
        b.Float(6, 1.0f);
        b.Float(5, 0.25f);
        // The command takes the rate as a fraction of 59.988003 steps per second: 30 is sent as
        // about 0.5001, and StepRate() gives 30 back.
        b.Float(10, stepRate / 59.988003f);
        b.Int(7, 128);
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        surfaces.emplace_back(CEntityFactory::Create("water", CCommandPacket(bytes.data(), bytes.size())));
        // The surface stays owned by the fixture; the pointer is good until surfaces.clear().
        return static_cast<water *>(surfaces.back().get());
    }
    void Tick() {
        FrameTime = 1.0f / 60;
        // The counter moves before the event, because a surface that has already drawn in this
        // frame does not draw again.
        ++FrameCounter;
        SendGameEvent(&runTick, nullptr);
    }
    std::uint32_t runTick = 0;
    std::vector<std::unique_ptr<CCommandHandler>> surfaces;
};

TEST_F(WaterTest, CommandsSizeTheGridOnTheFirstTick) {
    water *w = Make(30.0f);
    EXPECT_FALSE(w->Grid().HasCells());
    EXPECT_NEAR(w->StepRate(), 30.0f, 1e-4f);
    EXPECT_EQ(w->Alpha(), 128);
    Tick();
    EXPECT_EQ(w->Grid().Columns(), 4);
    EXPECT_EQ(w->Grid().Rows(), 3);
}

TEST_F(WaterTest, AFractionalStepRateCarriesOver) {
    water *w = Make(30.0f);
    Tick();
    // A raised cell gives each step something to change; the grid has cells only after the tick
    // above.
    w->Grid().SetHeight(1, 1, 1.0f);
    // A weighted sum of both grids: a step changes it, a tick without one
    // does not.
    auto signature = [w] {
        float s = 0.0f;
        for (int z = 0; z < 3; ++z) {
            for (int x = 0; x < 4; ++x) {
                // Every cell has its own weight, and the previous grid counts 31 times as much, so
                // heights that merely change places still alter the sum. Cell (1, 1) weighs 6 in
                // the current grid and 186 in the previous one.
                const float k = static_cast<float>(z * 4 + x + 1);
                s += w->Grid().Height(x, z) * k + w->Grid().PreviousHeight(x, z) * k * 31.0f;
            }
        }
        return s;
    };
    int steps = 0;
    for (int i = 0; i < 6; ++i) {
        const float before = signature();
        Tick();
        steps += signature() != before ? 1 : 0;
    }
    // Each tick adds 30 / 60 = 0.5 to the accumulator, so six ticks make 3 whole steps.
    EXPECT_EQ(steps, 3) << "a step every second tick at 30 steps per second";
    EXPECT_LT(w->StepAccumulator(), 1.0f);
}

TEST_F(WaterTest, BulletsFromAboveMeetTheSurfaceAndParallelOnesDoNot) {
    // At rate 0 the waves never step, but the tick still sizes the grid.
    water *w = Make(0.0f);
    Tick();
    struct Case {
        Vector3 start, end;
        bool meets;
        float x, z;
    } const cases[] = {
        {{15, 20, 15}, {15, -20, 15}, true, 15, 15},
        {{0, 10, 5}, {10, 5, 5}, true, 20, 5},      // the line meets the plane beyond the segment
        {{5, 0.0001f, 5}, {35, 0.0001f, 5}, false, 0, 0},  // parallel
        {{-5, 10, 5}, {-1, -10, 5}, false, 0, 0},   // both ends before x = 0
        {{5, 10, 35}, {5, -10, 31}, false, 0, 0},   // both ends beyond the depth
    };
    for (const Case &c : cases) {
        // The starting values match no expected result, so a hit has to write all three
        // coordinates.
        Vector3 p = {9, 9, 9};
        ASSERT_EQ(w->IntersectLocalRay(c.start, c.end, &p), c.meets) << c.start.x;
        if (c.meets) {
            EXPECT_NEAR(p.x, c.x, 1e-4f);
            EXPECT_NEAR(p.z, c.z, 1e-4f);
            EXPECT_EQ(p.y, 0.0f) << "exactly on the plane";
            int x = -1, z = -1;
            // With false the point is taken as already local to the surface.
            EXPECT_TRUE(w->WorldToCell(p, &x, &z, false));
        }
    }
}

// Keeps the points of the splash events it hears.
class SplashLog : public CGameEventListener {
public:
    // Subscribing fills in id, which the destructor needs to unsubscribe. Without that, a later
    // event would reach a dead listener.
    explicit SplashLog(const char *name) { SubscribeGameEventByName(this, &id, name); }
    ~SplashLog() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        // The event data is two vectors in a row, the point and then the up direction, so this
        // class only suits events that carry both.
        points.push_back(static_cast<const Vector3 *>(data)[0]);
        ups.push_back(static_cast<const Vector3 *>(data)[1]);
    }
    std::uint32_t id = 0;
    std::vector<Vector3> points;
    std::vector<Vector3> ups;
};

TEST_F(WaterTest, BulletsAndExplosionsSplashAndAnnounceIt) {
    water *w = Make(0.0f, 100, 5, 200);
    Tick();
    SplashLog splashes("WaterSplash"), explosions("ExplosionSplash");
    BulletMessage down = {};
    down.kind = BULLET_KIND_RAY;
    down.live = 1;
    // Less the placement (100, 5, 200) this is (15, 25, 15), straight above cell (1, 1).
    down.start = {115, 30, 215};
    down.end = {115, -30, 215};
    SendGameEvent(&bulletEvents.collision, &down);
    ASSERT_EQ(splashes.points.size(), 1u);
    EXPECT_NEAR(splashes.points[0].x, 115.0f, 1e-4f);
    EXPECT_NEAR(splashes.points[0].y, 5.0f, 1e-4f);
    EXPECT_EQ(splashes.ups[0].y, 1.0f);
    EXPECT_FLOAT_EQ(w->Grid().Height(1, 1), 0.5f) << "a tenth of the splash level";

    BulletMessage parallel = down;
    parallel.start = {101, 5, 215};
    parallel.end = {139, 5, 215};
    SendGameEvent(&bulletEvents.collision, &parallel);
    EXPECT_EQ(splashes.points.size(), 1u) << "a bullet along the surface makes no splash";

    BulletMessage blast = {};
    blast.kind = BULLET_KIND_SPHERE;
    blast.sphere = 1;
    blast.live = 1;
    // Local x = 25 and z = 5 give cell (2, 0). The blast is 75 units above the surface and still
    // counts, as long as it is over the grid.
    blast.start = {125, 80, 205};
    blast.end = {10, 0, 0};
    SendGameEvent(&bulletEvents.explosion, &blast);
    ASSERT_EQ(explosions.points.size(), 1u) << "high above, over the grid";
    // The splash is reported at the height of the water, not at that of the blast.
    EXPECT_NEAR(explosions.points[0].y, 5.0f, 1e-4f);
    EXPECT_EQ(splashes.points.size(), 1u);
    EXPECT_NE(w->Grid().Height(2, 0), 0.0f);

    std::uint32_t first = 0;
    GameEventIdFromName(&first, "BulletExplosionFirst");
    SendGameEvent(&first, &blast);
    EXPECT_EQ(explosions.points.size(), 1u) << "the first blast step is ignored";
}

TEST_F(WaterTest, EachTickRecordsOneStripPerRow) {
    Im3dStartup();
    water *w = Make(0.0f);
    Tick();
    EXPECT_EQ(Im3dSortedBatchCount(), 1);
    // Three rows of points have two strips between them, each with an upper and a lower vertex for
    // 4 columns: 2 × 8 = 16.
    EXPECT_EQ(Im3dVertexCount(), 2 * 4 * 2) << "two strips of 2 × 4 vertices";
    w->Render();
    EXPECT_EQ(Im3dSortedBatchCount(), 1) << "once per frame";
    // The buffer outlives the test, so it is emptied here.
    Im3dReset();
}

TEST_F(WaterTest, ABigGridBesideOtherBatchesOverflowsNothing) {
    Im3dStartup();
    // Another effect's 1000 vertices first.
    Im3dBatchBegin();
    ASSERT_TRUE(Im3dBeginPrimitive(1, 0, 1000));
    const float p[3] = {0, 0, 0};
    for (int i = 0; i < 1000; ++i) {
        Im3dVertex(p);
    }
    Im3dEndPrimitive();
    Im3dBatchEnd();
    water *w = Make(0.0f, 0, 0, 0, 64);
    Tick();
    ASSERT_EQ(w->Grid().Columns(), 64);
    EXPECT_EQ(Im3dSortedBatchCount(), 1);
    const int recorded = Im3dVertexCount() - 1000;
    EXPECT_LE(Im3dVertexCount(), IM3D_MAX_VERTICES);
    EXPECT_EQ(recorded % 128, 0) << "whole rows only";
    // A strip of 64 columns takes 128 vertices, and all 63 strips would need 8064. The division
    // rounds down, so a strip that fits only in part is left out whole.
    EXPECT_EQ(recorded / 128, (IM3D_MAX_VERTICES - 1000) / 128) << "the rows that fit";
    // A full buffer: nothing recorded at all.
    Im3dReset();
    Im3dBatchBegin();
    // This leaves room for 100 vertices, fewer than one strip of 128, so not even an empty batch
    // may appear.
    ASSERT_TRUE(Im3dBeginPrimitive(1, 0, IM3D_MAX_VERTICES - 100));
    Im3dEndPrimitive();
    Im3dBatchEnd();
    Tick();
    EXPECT_EQ(Im3dSortedBatchCount(), 0);
    Im3dReset();
}

TEST_F(WaterTest, ThePausedSurfaceStillDrawsOnLaterPausedFrames) {
    Im3dStartup();
    water *w = Make(60.0f);
    Tick();
    const unsigned running = w->GetRenderCount();
    std::uint32_t pausedTick = 0;
    GameEventIdFromName(&pausedTick, "PausedTick");
    Im3dReset();
    // A new frame has to begin here, or the draw made by Tick would block the one the message asks
    // for.
    ++FrameCounter;
    CMessageRef pause;  // the mode change's message: recorded for that frame
    pause.Register("iMsgSetPausedMode", nullptr);
    BroadcastMessage(pause, nullptr);
    pause.Unregister();
    EXPECT_EQ(Im3dSortedBatchCount(), 1);
    std::uint32_t again = 0;
    GameEventIdFromName(&again, "PausedTick");
    SendGameEvent(&again, nullptr);
    EXPECT_EQ(Im3dSortedBatchCount(), 1) << "not twice in that frame";
    for (int frame = 0; frame < 3; ++frame) {
        Im3dReset();
        ++FrameCounter;
        SendGameEvent(&pausedTick, nullptr);
        EXPECT_EQ(Im3dSortedBatchCount(), 1) << "paused frame " << frame;
    }
    // One draw for the message and one for each of the three later frames; the extra event in the
    // first paused frame adds none.
    EXPECT_EQ(w->GetRenderCount(), running + 4);
    Im3dReset();
}

TEST_F(WaterTest, WorldPointsAreTakenIntoThePlacement) {
    water *w = Make(0.0f, 100, 5, 200);
    Tick();
    int x = -1, z = -1;
    // Less the placement the point is (25, -1, 15): column 2, row 1, one unit under the surface.
    ASSERT_TRUE(w->WorldToCell({125, 4, 215}, &x, &z, true));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(z, 1);
    EXPECT_FALSE(w->WorldToCell({125, 6, 215}, &x, &z, true)) << "above the surface";
    // These are local coordinates passed as world ones: x becomes 25 - 100 = -75, off the grid.
    EXPECT_FALSE(w->WorldToCell({25, 4, 15}, &x, &z, true));
}

TEST_F(WaterTest, ASplashChangesTheColoursItDraws) {
    water *w = Make(60.0f, 10, 0, 0);
    Tick();
    const WaterVertex calm = w->BuildVertex(1, 1);
    EXPECT_EQ(calm.colour >> 24, 128u);
    // Column 1 is 10 units in, plus the placement's 10.
    EXPECT_NEAR(calm.position.x, 20.0f, 1e-5f);
    EXPECT_NEAR(calm.position.z, 10.0f, 1e-5f);
    // The splash hits the neighbouring cell. Vertex (1, 1) changes because its normal follows the
    // heights around it.
    w->Grid().Splash(2, 1);
    Tick();
    const WaterVertex rippled = w->BuildVertex(1, 1);
    // The mask leaves out the top byte, the alpha, which is 128 from command 7.
    EXPECT_NE(rippled.colour & 0xFFFFFFu, calm.colour & 0xFFFFFFu);
    EXPECT_NE(rippled.u, calm.u) << "the texture follows the normals";
}

} // namespace

TEST_F(WaterTest, AHeroWadingBelowTheSurfaceLeavesAWake) {
    // The grid's heights after two ticks, with the hero (if any) at y.
    auto heightsAfterTwoTicks = [this](bool withHero, float y) {
        // The runs are compared float by float, so each must start from the same wave clock.
        WaterGrid::ResetWaveClock();
        std::unique_ptr<hero> h(withHero ? new hero() : nullptr);
        if (h) {
            // At x = z = 15 the hero stands over cell (1, 1) of a surface placed at the origin.
            h->SetPosition({15.0f, y, 15.0f});
        }
        water *w = Make(60.0f);
        Tick();
        Tick();
        std::vector<float> heights;
        for (int z = 0; z < 3; ++z) {
            for (int x = 0; x < 4; ++x) {
                heights.push_back(w->Grid().Height(x, z));
            }
        }
        surfaces.clear();
        h.reset();
        // The surface and the hero must be gone from the lists before the next run, or the calm
        // and wading cases would mix.
        ProcessDeferredListOps();
        return heights;
    };
    const std::vector<float> calm = heightsAfterTwoTicks(false, 0.0f);
    EXPECT_NE(heightsAfterTwoTicks(true, -1.0f), calm);
    EXPECT_EQ(heightsAfterTwoTicks(true, 1.0f), calm) << "a hero above the surface makes no wake";
}

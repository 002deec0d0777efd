// "GlassPane": built whole by every packet, switched by its events, broken
// by "HeroBashing" only while on and subscribed, sounding one of its break
// sounds where it breaks; the pane body's build under failing allocations
// and its segment test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "bulletmessage.h"
#include "fysxqueries.h"
#include "glasspane.h"
#include "soundrangetable.h"
#include "heardsounds.h"

namespace {

class GlassPaneTest : public fwtest::FrameworkTest {
protected:
    // A 3 × 3 pane 20 × 10 at regularity 0.5, on, with its events.
    static std::vector<std::uint8_t> Packet(std::int32_t bash) {
        fwtest::PacketBuilder b;
        b.Class("GlassPane").Int(0, 1).Text(1, "PaneOn").Text(2, "PaneOff");
        b.Float(3, 2.0f);
        b.Float(4, 1.0f);
        b.Int(5, 3).Int(6, 3);
        b.Float(7, 0.5f);
        b.Int(12, bash);
        return b.End().Bytes();
    }
    GlassPane *Create(std::int32_t bash) {
        const std::vector<std::uint8_t> bytes = Packet(bash);
        return static_cast<GlassPane *>(CEntityFactory::Create("GlassPane", CCommandPacket(bytes.data(), bytes.size())));
    }
    static void Send(const char *name, void *data) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name);
        SendGameEvent(&id, data);
    }
    static int CountFlags(GlassPane *pane, std::uint8_t flag) {
        const GlassShardSet &s = pane->Body().Shards();
        int n = 0;
        for (std::uint32_t i = 0; i < s.count; ++i) {
            n += s.flags[i] == flag ? 1 : 0;
        }
        return n;
    }
};

TEST_F(GlassPaneTest, EveryPacketBuildsThePaneWhole) {
    GlassPane *pane = Create(1);
    ASSERT_NE(pane, nullptr);
    const int shards = static_cast<int>(pane->Body().Shards().count);
    ASSERT_GE(shards, 8);
    EXPECT_EQ(CountFlags(pane, GLASS_SHARD_HIDDEN), shards);
    EXPECT_EQ(pane->Body().FlashCount(), 0u);

    pane->Body().Shatter({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -30.0f}, 2.0f, 1);
    EXPECT_TRUE(pane->Body().Shards().broken);
    EXPECT_GT(CountFlags(pane, GLASS_SHARD_KNOCKED_OUT), 0);

    const std::vector<std::uint8_t> bytes = Packet(1);
    pane->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    EXPECT_FALSE(pane->Body().Shards().broken);
    EXPECT_EQ(static_cast<int>(pane->Body().Shards().count), shards);
    EXPECT_EQ(CountFlags(pane, GLASS_SHARD_HIDDEN), shards);
    // Its next break flashes.
    EXPECT_EQ(pane->Body().FlashCount(), 255u);
    delete pane;
}

TEST_F(GlassPaneTest, ItsBreakSoundsPlayWhereItBreaks) {
    HeardSounds sound({"Crash", "Tinkle"}, 5);
    SoundRangeTable::Instance()->Get(2)->SetMaximum(80.0f);
    SoundRangeTable::Instance()->Get(2)->SetMinimum(8.0f);
    fwtest::PacketBuilder b;
    b.Class("GlassPane").Int(0, 1).Float(3, 2.0f).Float(4, 1.0f).Int(5, 3).Int(6, 3).Text(11, " Crash, Tinkle ");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    GlassPane *pane =
        static_cast<GlassPane *>(CEntityFactory::Create("GlassPane", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(pane, nullptr);
    const SoundList &sounds = pane->Body().BreakSounds();
    ASSERT_EQ(sounds.count, 2);
    EXPECT_EQ(sounds.ids[0], 5);
    EXPECT_EQ(sounds.ids[1], 6);
    EXPECT_EQ(sounds.category, 2);
    const std::uint32_t frame = Glass().paneBreakStamp.frame + 10;
    ASSERT_TRUE(pane->Body().Shatter({1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, -30.0f}, 2.0f, frame));
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_TRUE(sound.plays[0].id == 5 || sound.plays[0].id == 6) << sound.plays[0].id;
    EXPECT_FLOAT_EQ(sound.plays[0].at.x, 1.0f);
    EXPECT_FLOAT_EQ(sound.plays[0].at.y, 2.0f);
    EXPECT_FLOAT_EQ(sound.plays[0].minimum, 8.0f);
    EXPECT_FLOAT_EQ(sound.plays[0].maximum, 80.0f);
    delete pane;
}

TEST_F(GlassPaneTest, BashingBreaksOnlyAnActiveSubscribedPane) {
    GlassPane *pane = Create(1);
    ASSERT_NE(pane, nullptr);
    HeroBashData bash = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f}, 3.0f};

    Send("PaneOff", nullptr);
    EXPECT_EQ(pane->Body().State(), 0);
    Send("HeroBashing", &bash);
    EXPECT_FALSE(pane->Body().Shards().broken);

    Send("PaneOn", nullptr);
    EXPECT_EQ(pane->Body().State(), 2);
    Send("PaneOn", nullptr);
    EXPECT_EQ(pane->Body().State(), 2);
    Send("HeroBashing", &bash);
    EXPECT_TRUE(pane->Body().Shards().broken);
    EXPECT_GT(CountFlags(pane, GLASS_SHARD_KNOCKED_OUT), 0);
    delete pane;
}

TEST_F(GlassPaneTest, CommandTwelveFalseStopsTheBash) {
    GlassPane *pane = Create(1);
    ASSERT_NE(pane, nullptr);
    const std::vector<std::uint8_t> off = Packet(0);
    pane->ApplyCommands(CCommandPacket(off.data(), off.size()));
    HeroBashData bash = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f}, 3.0f};
    Send("HeroBashing", &bash);
    EXPECT_FALSE(pane->Body().Shards().broken);
    delete pane;
    // Deleted subscribed panes leave nothing behind for the event.
    GlassPane *other = Create(1);
    delete other;
    Send("HeroBashing", &bash);
}

TEST_F(GlassPaneTest, BuildFailsCleanlyWithoutMemory) {
    fwtest::OutOfMemorySweep([] {
        GlassPaneBody body;
        body.SetSize(20.0f, 10.0f);
        body.SetGrid(4, 3);
        const bool built = body.Build();
        EXPECT_EQ(built, body.Shards().count > 0);
        EXPECT_EQ(built, body.Shards().shards != nullptr);
        return built;
    });
}

TEST_F(GlassPaneTest, SegmentThroughTheIntactPane) {
    GlassPaneBody body;
    body.SetSize(20.0f, 10.0f);
    body.SetGrid(3, 3);
    const RzAffineMatrix m = {{1.0f, 0.0f, 0.0f}, 0, {0.0f, 1.0f, 0.0f}, 0, {0.0f, 0.0f, 1.0f}, 0,
                              {5.0f, 2.0f, 7.0f}, 0};
    body.PlaceAt(&m);
    ASSERT_TRUE(body.Build());
    float f = 1.0f;
    Vector3 p = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(body.TestSegment({6.0f, 3.0f, 17.0f}, {6.0f, 3.0f, -3.0f}, 1.0f, &f, &p));
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    // Beyond the fraction so far, outside the rectangle, or not crossing.
    EXPECT_FALSE(body.TestSegment({6.0f, 3.0f, 17.0f}, {6.0f, 3.0f, -3.0f}, 0.4f, &f, &p));
    EXPECT_FALSE(body.TestSegment({30.0f, 3.0f, 17.0f}, {30.0f, 3.0f, -3.0f}, 1.0f, &f, &p));
    EXPECT_FALSE(body.TestSegment({6.0f, 3.0f, 17.0f}, {6.0f, 3.0f, 8.0f}, 1.0f, &f, &p));
}

TEST_F(GlassPaneTest, QueriesAndBlasts) {
    GlassPaneBody body;
    body.SetSize(20.0f, 10.0f);
    body.SetGrid(3, 3);
    const RzAffineMatrix m = {{1.0f, 0.0f, 0.0f}, 0, {0.0f, 1.0f, 0.0f}, 0, {0.0f, 0.0f, 1.0f}, 0,
                              {0.0f, 0.0f, 0.0f}, 0};
    body.PlaceAt(&m);
    ASSERT_TRUE(body.Build());
    body.SetState(2);

    Vector3 a = {1.0f, 1.0f, 5.0f}, b = {1.0f, 1.0f, -5.0f};
    FysxLineQuery line;
    line.Init(&a, &b, FYSX_QUERY_STATIC, 0);
    ASSERT_TRUE(body.TestLine(&line));
    EXPECT_FLOAT_EQ(line.fraction, 0.5f);
    EXPECT_EQ(line.SurfaceWord(), kGlassSurface);
    EXPECT_EQ(line.hitObject, &body);
    EXPECT_FLOAT_EQ(line.hitNormal.z, 1.0f);  // against the segment
    // Queries that exclude a glass flag pass through.
    line.Init(&a, &b, FYSX_QUERY_STATIC, 0x0100);
    EXPECT_FALSE(body.TestLine(&line));

    // A sphere reaching the pane offers each intact shard twice.
    int offered = 0;
    FysxSphereQuery sphere = {{1.0f, 1.0f, 0.5f}, 1.0f,
                              [](const FysxQueryTriangle *, void *context) {
                                  ++*static_cast<int *>(context);
                                  return true;
                              },
                              &offered, FYSX_QUERY_STATIC, 0};
    EXPECT_TRUE(body.TestSphere(&sphere));
    EXPECT_GE(offered, 2);
    EXPECT_EQ(offered % 2, 0);
    // Excluding glass: nothing offered, and the query goes on.
    offered = 0;
    sphere.mask = 0x4000;
    EXPECT_TRUE(body.TestSphere(&sphere));
    EXPECT_EQ(offered, 0);

    // Boxes: one straddling the pane gets its shards (each twice), one
    // beside it none; a small box inside one shard, holding no corner and
    // crossed by no edge, is found by its diagonals; excluding glass offers
    // nothing and goes on.
    struct BoxCase {
        Vector3 min, max;
        std::uint32_t mask;
        bool offers;
    };
    const BoxCase boxes[] = {
        {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, 0, true},
        {{-1.0f, -1.0f, 0.5f}, {1.0f, 1.0f, 2.0f}, 0, false},
        {{30.0f, -1.0f, -1.0f}, {32.0f, 1.0f, 1.0f}, 0, false},
        {{0.9f, 0.9f, -0.1f}, {1.1f, 1.1f, 0.1f}, 0, true},
        {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, 0x4000, false},
    };
    for (const BoxCase &c : boxes) {
        offered = 0;
        FysxBoxQuery box = {};
        box.min = c.min;
        box.max = c.max;
        box.callback = [](const FysxQueryTriangle *, void *context) {
            ++*static_cast<int *>(context);
            return true;
        };
        box.context = &offered;
        box.flags = FYSX_QUERY_STATIC;
        box.mask = c.mask;
        EXPECT_TRUE(body.TestBox(&box));
        EXPECT_EQ(offered > 0, c.offers) << c.min.x << " " << c.min.z << " mask " << c.mask;
        EXPECT_EQ(offered % 2, 0);
    }

    // A query of bounding spheres only hits the pane's sphere, as glass.
    Vector3 far = {1.0f, 1.0f, 50.0f}, near = {1.0f, 1.0f, -50.0f};
    line.Init(&far, &near, FYSX_QUERY_STATIC | FYSX_QUERY_PROXY_SPHERES, 0);
    ASSERT_TRUE(body.TestLine(&line));
    EXPECT_LT(line.hitPoint.z, 12.0f);
    EXPECT_GT(line.hitPoint.z, 10.0f);
    EXPECT_EQ(line.SurfaceWord(), kGlassSurface);
    EXPECT_EQ(line.hitObject, &body);

    // A probe does nothing; a blast step shatters and is claimed.
    BulletMessage blast = {};
    blast.start = {0.0f, 0.0f, 3.0f};
    blast.end = {8.0f, 0.0f, 0.0f};
    blast.kind = BULLET_KIND_SPHERE;
    blast.sphere = 1;
    EXPECT_EQ(body.TestBulletMessage(&blast), 0);
    EXPECT_FALSE(body.Shards().broken);
    blast.live = 1;
    EXPECT_EQ(body.TestBulletMessage(&blast), 1);
    EXPECT_TRUE(body.Shards().broken);
    EXPECT_GT(body.holdCount, 0);
    // While shards are being knocked out the pane hides its matrix.
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(body.Handle()), nullptr);
}

// A bullet breaks the pane where it crosses and flies on: the pane claims
// nothing and the hit recorded so far stays; a nearer hit shields the pane.
TEST_F(GlassPaneTest, BulletRayBreaksThePaneAndFliesOn) {
    GlassPaneBody body;
    body.SetSize(20.0f, 10.0f);
    body.SetGrid(3, 3);
    const RzAffineMatrix m = {{1.0f, 0.0f, 0.0f}, 0, {0.0f, 1.0f, 0.0f}, 0, {0.0f, 0.0f, 1.0f}, 0,
                              {0.0f, 0.0f, 0.0f}, 0};
    body.PlaceAt(&m);
    ASSERT_TRUE(body.Build());
    body.SetState(2);
    BulletMessage ray = {};
    ray.start = {1.0f, 1.0f, 10.0f};
    ray.end = {1.0f, 1.0f, -10.0f};
    ray.kind = BULLET_KIND_RAY;
    ray.live = 1;

    ShotHit nearer;
    nearer.fraction = 0.3f;  // something nearer than the pane
    EXPECT_FLOAT_EQ(body.AnswerBulletRay(ray, nearer).fraction, 0.3f);
    EXPECT_FALSE(body.Shards().broken);

    ShotHit beyond;
    beyond.fraction = 0.9f;
    beyond.point = {7.0f, 8.0f, 9.0f};
    const ShotHit after = body.AnswerBulletRay(ray, beyond);
    EXPECT_TRUE(body.Shards().broken);
    int falling = 0;
    for (std::uint32_t i = 0; i < body.Shards().count; ++i) {
        falling += body.Shards().flags[i] == GLASS_SHARD_KNOCKED_OUT ? 1 : 0;
    }
    EXPECT_GT(falling, 0);
    EXPECT_FLOAT_EQ(after.fraction, 0.9f);
    EXPECT_FLOAT_EQ(after.point.x, 7.0f);
    EXPECT_EQ(after.target, nullptr);
}

} // namespace

// Rain on the frame clock: lens drops by look direction, their fading,
// switching off, the lightning's one-tick peak and a rise time of 0, its
// thunder, and wind targets and a flash clump whose owners are deleted
// under the rain.
#include <gtest/gtest.h>

#include <memory>

#include "baclump.h"
#include "duststorm.h"
#include "fades.h"
#include "gameeventlistener.h"
#include "particletestsupport.h"
#include "rain.h"

namespace {

class RainTest : public ptest::ParticleTest {
protected:
    static std::unique_ptr<CRain> Make(fwtest::PacketBuilder &b) {
        b.End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        std::unique_ptr<CRain> r(new CRain(packet));
        r->ApplyCommands(packet);
        return r;
    }
    static fwtest::PacketBuilder Drops(float perSecond, float life) {
        fwtest::PacketBuilder b;
        const float zero = 0;
        b.Class("CRain").Entry(7, &perSecond, 4).Entry(3, &life, 4).Entry(4, &zero, 4).Int(10, 200);
        return b;
    }
};

TEST_F(RainTest, DropsFollowTheLookDirection) {
    struct Case {
        float lookY;
        int ticks;
        int drops;
    };
    // One drop per interval (1/60 s) looking up, one per two at y 0.5.
    for (const Case c : {Case{-0.5f, 10, 0}, Case{0.0f, 10, 0}, Case{1.0f, 10, 10}, Case{0.5f, 10, 5}}) {
        SCOPED_TRACE(c.lookY);
        fwtest::PacketBuilder b = Drops(60.0f, 10.0f);
        auto r = Make(b);
        for (int i = 0; i < c.ticks; ++i) r->EmitLensDrops(c.lookY, 640, 480);
        EXPECT_NEAR(r->DropCount(), c.drops, 1);
        for (const RainLensDrop *d = r->FirstDrop(); d; d = d->next) {
            EXPECT_LT(d->x, 640.0f);
            EXPECT_LT(d->y, 480.0f);
        }
    }
}

TEST_F(RainTest, ATwoSecondDropHasHalfItsAlphaAfterOneSecondAndTwentyAtMost) {
    fwtest::PacketBuilder b = Drops(60.0f, 1.0f);  // RandomJitter centres the life on twice the value
    auto r = Make(b);
    r->EmitLensDrops(1.0f, 640, 480);
    ASSERT_EQ(r->DropCount(), 1);
    EXPECT_FLOAT_EQ(r->FirstDrop()->life, 2.0f);
    FrameTime = 0.5f;
    r->AgeLensDrops();
    r->AgeLensDrops();
    EXPECT_EQ(r->DropAlpha(*r->FirstDrop()), 100);
    FrameTime = 1.0f / 60.0f;
    for (int i = 0; i < 100; ++i) r->EmitLensDrops(1.0f, 640, 480);
    EXPECT_EQ(r->DropCount(), RAIN_LENS_DROPS);
}

TEST_F(RainTest, AHugeRateFillsTheSlotsInOneTickAndReturns) {
    // 1/rate is too small to lower the time summed for drops.
    fwtest::PacketBuilder b = Drops(1.0e30f, 10.0f);
    auto r = Make(b);
    r->EmitLensDrops(1.0f, 640, 480);
    EXPECT_EQ(r->DropCount(), RAIN_LENS_DROPS);
    r->EmitLensDrops(1.0f, 640, 480);
    EXPECT_EQ(r->DropCount(), RAIN_LENS_DROPS);
}

TEST_F(RainTest, OffFreezesTheDropsUntilOn) {
    fwtest::PacketBuilder b = Drops(60.0f, 1.0f);
    auto r = Make(b);
    r->EmitLensDrops(1.0f, 640, 480);
    std::uint32_t off = 0, on = 0;
    GameEventIdFromName(&off, "DustStormOff");
    GameEventIdFromName(&on, "DustStormOn");
    SendGameEvent(&off, nullptr);
    EXPECT_FALSE(r->IsRaining());
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(r->FirstDrop()->age, 0.0f);
    SendGameEvent(&on, nullptr);
    Tick();
    EXPECT_GT(r->FirstDrop()->age, 0.0f);
}

TEST_F(RainTest, LightningPeaksForExactlyOneTick) {
    for (const float rise : {0.05f, 0.0f}) {
        SCOPED_TRACE(rise);
        fwtest::PacketBuilder b;
        const float interval = 0.01f, zero = 0, fall = 0.1f;
        b.Class("CRain").Int(26, static_cast<std::int32_t>(0xFF80C0FFu)).Entry(27, &rise, 4).Entry(28, &fall, 4);
        b.Entry(29, &interval, 4).Entry(30, &zero, 4);
        auto r = Make(b);
        std::vector<std::int32_t> phases;
        float peak = 0;
        for (int i = 0; i < 40 && phases.size() < 12; ++i) {
            r->UpdateLightning();
            phases.push_back(r->LightningPhase());
            if (r->LightningPhase() == CRain::LIGHTNING_PEAK) peak = r->LightColour()[2];
        }
        int peaks = 0;
        for (std::int32_t p : phases) peaks += p == CRain::LIGHTNING_PEAK;
        EXPECT_EQ(peaks, 1);
        EXPECT_FLOAT_EQ(peak, 1.0f);  // the lightning colour exactly
    }
}

TEST_F(RainTest, WindTargetsAreAskedForEveryTickAndForgottenWhenDeleted) {
    fwtest::PacketBuilder sb;
    sb.Class("CDustStorm").Text(35, "RainTarget").End();
    const CCommandPacket sp(sb.Bytes().data(), sb.Bytes().size());
    std::unique_ptr<CDustStorm> storm(new CDustStorm(sp));
    storm->ApplyCommands(sp);
    fwtest::PacketBuilder b;
    const float zero = 0, duration = 0.05f;
    b.Class("CRain").Int(11, 1).Text(12, "RainTarget").Entry(16, &duration, 4).Entry(17, &zero, 4);
    auto r = Make(b);
    Tick();
    EXPECT_EQ(r->WindTarget(0), storm->MatrixSlot());
    for (int i = 0; i < 10; ++i) Tick();
    // Yaw and pitch ranges 0: 180 degrees about z.
    EXPECT_NEAR(storm->MatrixSlot()->right.x, -1.0f, 1e-4);
    EXPECT_NEAR(storm->MatrixSlot()->up.y, -1.0f, 1e-4);
    storm.reset();
    Tick();  // under ASan: the deleted storm's matrix is not written
    EXPECT_EQ(r->WindTarget(0), nullptr);
}

TEST_F(RainTest, ThunderPlaysOneOfThreeSoundsAtThePeakWithoutPosition) {
    ptest::SoundOn sound({{"Crack", 4}, {"Rumble", 5}, {"Boom", 6}, {"Fourth", 7}});
    fwtest::PacketBuilder b;
    const float interval = 0.01f, zero = 0, fall = 0.05f;
    b.Class("CRain").Int(26, -1).Entry(27, &zero, 4).Entry(28, &fall, 4).Entry(29, &interval, 4).Entry(30, &zero, 4);
    b.Text(19, "Crack").Text(20, "").Text(20, "Rumble").Text(21, "Boom").Text(19, "Fourth");
    auto r = Make(b);
    EXPECT_EQ(r->ThunderCount(), 3);  // the empty name and the fourth are ignored
    int plays = 0;
    for (int i = 0; i < 8; ++i) {
        r->UpdateLightning();
        for (const std::string &call : sound.Take()) {
            ++plays;
            EXPECT_EQ(call.substr(0, 5), "play ");
            EXPECT_NE(call.find(" at listener 5000-10000 gain 1 loop 0"), std::string::npos) << call;
            const int id = call[5] - '0';
            EXPECT_TRUE(id >= 4 && id <= 6) << call;
        }
        if (r->LightningPhase() == CRain::LIGHTNING_PEAK) {
            EXPECT_EQ(plays, 1);
        }
    }
    EXPECT_EQ(plays, 1);
    r.reset();
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop 100"}));
}

// Answers a query event with a clump of its own, an empty one: a fade the
// rain starts on it (once the fade pool exists) colours nothing. Its fade
// ends with it.
class ClumpAnswer final : public CGameEventListener {
public:
    explicit ClumpAnswer(const char *event) : clump_(RzClumpModelNew()) {
        SubscribeGameEventByName(this, &id_, event);
    }
    ~ClumpAnswer() {
        UnsubscribeGameEvent(this, &id_);
        FadeCancel(clump_);
        RzClumpModelDelete(clump_);
    }
    RzClumpModel *Clump() const { return clump_; }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        if (data) *static_cast<RzClumpModel **>(data) = clump_;
    }

private:
    std::uint32_t id_ = 0;
    RzClumpModel *clump_;
};

TEST_F(RainTest, TheFlashClumpIsAskedForWhileLightningRunsAndForgottenWithItsOwner) {
    fwtest::PacketBuilder b;
    const float interval = 0.01f, zero = 0, rise = 0.05f;
    b.Class("CRain").Int(26, -1).Entry(27, &rise, 4).Entry(28, &rise, 4).Entry(29, &interval, 4).Entry(30, &zero, 4);
    b.Text(22, "FlashClump").Int(23, 200).Entry(24, &rise, 4).Entry(25, &rise, 4);
    auto r = Make(b);
    Tick();
    EXPECT_EQ(r->FlashClump(), nullptr);
    std::unique_ptr<ClumpAnswer> owner(new ClumpAnswer("FlashClump"));
    for (int i = 0; i < 20; ++i) Tick();  // a whole flash with the clump known
    ASSERT_NE(owner->Clump(), nullptr);
    EXPECT_EQ(r->FlashClump(), owner->Clump());
    owner.reset();
    Tick();
    EXPECT_EQ(r->FlashClump(), nullptr);
}

} // namespace

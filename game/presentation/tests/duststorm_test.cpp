// Dust storms: the emission interval, refused rates and life bases, the
// timer, deleting a storm under its live particles, the off-box's
// crossings and the storm's looping sound.
#include <gtest/gtest.h>

#include <memory>

#include "curveblock.h"
#include "duststorm.h"
#include "duststormoffbox.h"
#include "gameeventlistener.h"
#include "particletestsupport.h"

namespace {

// Fixture for storms that emit into layer 0. Tick() lets them emit while ParticleUpdateAll() ages
// the particles, so a test can drive either one alone.
class DustStormTest : public ptest::ParticleTest {
protected:
    // The same packet goes to the constructor and then to ApplyCommands, which a new storm needs
    // before its first tick. Entry 46 carries the rate, 18 the life base and 50 the curve block.
    static std::unique_ptr<CDustStorm> Make(float rate, float life = 1.0f) {
        fwtest::PacketBuilder b;
        const ptest::BlockWriter curve = ptest::BlockWriter::Simple(1.0f);
        b.Class("CDustStorm").Entry(46, &rate, 4).Entry(18, &life, 4).Entry(50, curve.bytes.data(), curve.bytes.size());
        b.Int(2, 1).End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        std::unique_ptr<CDustStorm> s(new CDustStorm(packet));
        s->ApplyCommands(packet);
        return s;
    }
    // Counts the particles a storm emits over ticks (none updated).
    static int EmittedOver(int ticks) {
        // Works on the difference, so particles left from an earlier storm don't count. Since
        // nothing ages during the loop, every gain in the live count is an emission.
        const int before = Live(0);
        for (int i = 0; i < ticks; ++i) Tick();
        return Live(0) - before;
    }
};

TEST_F(DustStormTest, ThirtyPerSecondIsOnePerTwoTicksAtSixtyAndTwoPerTickAtFifteen) {
    auto s = Make(30.0f);
    // At 60 ticks a second a rate of 30 gives half a particle per tick, so 30 in 60 ticks. At 15
    // ticks a second it gives two per tick, so 20 in 10. The margin of 1 covers rounding at the
    // ends.
    const int slow = EmittedOver(60);
    EXPECT_NEAR(slow, 30, 1);
    FrameTime = 1.0f / 15.0f;
    const int fast = EmittedOver(10);
    EXPECT_NEAR(fast, 20, 1);
}

TEST_F(DustStormTest, NegativeOrZeroRateEmitsNothingAndReturns) {
    for (const float rate : {-30.0f, 0.0f}) {
        auto s = Make(rate);
        // An interval of 0 marks a storm that doesn't emit. Dividing 1 by these rates would give a
        // negative or infinite step, and a loop paying off time in steps of zero or less would
        // never finish.
        EXPECT_EQ(s->Interval(), 0.0f);
        EXPECT_EQ(EmittedOver(3), 0);
    }
}

TEST_F(DustStormTest, ZeroLifeBaseIsRefusedAndKillsNothingByDivision) {
    auto s = Make(60.0f, 0.0f);
    Tick();
    // The particle is still emitted despite the life base of 0; its first update then ends it.
    ASSERT_EQ(Live(0), 1);
    ParticleUpdateAll(0);  // no division by the life base
    EXPECT_EQ(Live(0), 0);
}

TEST_F(DustStormTest, TimerSwitchesOffOnTheTickAfterTheDurationIsReached) {
    auto s = Make(0.0f);
    fwtest::PacketBuilder b;
    // Two ticks make 0.033 s, which is short of 0.04, and three make 0.05 s. The switch-off comes
    // one tick later, hence the 4 below.
    const float duration = 0.04f;  // reached after three ticks of 1/60 s
    b.Class("CDustStorm").Int(5, 1).Entry(6, &duration, 4).End();
    s->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
    int ticks = 0;
    // The limit of 10 ends the loop if the timer never fires, so the test fails instead of
    // hanging.
    while (s->IsRunning() && ticks < 10) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
}

TEST_F(DustStormTest, DeletingTheStormWhileItsParticlesLiveIsClean) {
    auto s = Make(60.0f);
    for (int i = 0; i < 3; ++i) Tick();
    ParticleUpdateAll(0);
    ASSERT_EQ(Live(0), 3);
    // The three particles have been updated once with the storm alive and now lose it. The next
    // update has to end them without going back to it.
    s.reset();
    ParticleUpdateAll(4);  // under ASan: no read of the deleted storm
    EXPECT_EQ(Live(0), 0);
}

TEST_F(DustStormTest, SwitchedOffStormKillsItsParticlesUnlessKept) {
    // The flag doubles as the expected number of survivors: 0 kept means none, 1 kept means the
    // single emitted particle.
    for (const int keep : {0, 1}) {
        auto s = Make(60.0f);
        fwtest::PacketBuilder b;
        b.Class("CDustStorm").Int(7, keep).End();
        s->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
        Tick();
        std::uint32_t off = 0;
        GameEventIdFromName(&off, "DustStormOff");
        SendGameEvent(&off, nullptr);
        EXPECT_FALSE(s->IsRunning());
        ParticleUpdateAll(0);
        EXPECT_EQ(Live(0), keep);
        s.reset();
        // Clears the kept particle, which has lost its storm by now, so that no pass leaves one
        // behind.
        ParticleUpdateAll(0);
    }
}

struct DustEventCounter : CGameEventListener {
    std::uint32_t on = 0, off = 0;
    int ons = 0, offs = 0;
    // Whatever isn't the on event counts as off, which holds while the listener is subscribed to
    // just these two.
    void OnGameEvent(const std::uint32_t *id, void *) override { (*id == on ? ons : offs) += 1; }
};

TEST_F(DustStormTest, OffBoxSendsOffOnEntryOnOnExitAndNothingOutside) {
    DustEventCounter counter;
    SubscribeGameEventByName(&counter, &counter.on, "DustStormOn");
    SubscribeGameEventByName(&counter, &counter.off, "DustStormOff");
    fwtest::PacketBuilder b;
    b.Class("CDustStormOffBox").End();
    CDustStormOffBox box(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.pos = {100, 0, 0};
    box.SetBoxFromMatrix(m);  // 50 ... 150 on x, −50 ... 50 on y and z
    // The point named face is a corner lying exactly on the bounds, and it counts as inside.
    const float outside[3] = {0, 0, 0}, face[3] = {50, 50, 50}, inside[3] = {100, 0, 0}, far[3] = {400, 0, 0};
    struct Step {
        const float *to;
        int ons, offs;
    };
    // The counts are running totals: a step that repeats the previous numbers, such as face to
    // inside, sent nothing.
    const Step steps[] = {{outside, 0, 0}, {face, 0, 1}, {inside, 0, 1}, {far, 1, 1}, {outside, 1, 1}};
    // Gives the box a previous position outside, so that the first step isn't taken for a
    // crossing.
    box.Track(outside);
    for (const Step &s : steps) {
        box.Track(s.to);
        EXPECT_EQ(counter.ons, s.ons);
        EXPECT_EQ(counter.offs, s.offs);
    }
    UnsubscribeGameEvent(&counter, &counter.on);
    UnsubscribeGameEvent(&counter, &counter.off);
}

TEST_F(DustStormTest, TheSoundFollowsTheCentreOrTheListenerAndStopsWhenOff) {
    ptest::SoundOn sound({{"Sand", 9}});
    auto s = Make(0.0f);
    fwtest::PacketBuilder b;
    b.Class("CDustStorm").Text(34, "Nothing").End();
    // A packet with just one entry changes that setting and leaves the others as they were.
    s->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
    Tick();
    EXPECT_TRUE(sound.Take().empty()) << "an unknown name leaves the storm silent";
    fwtest::PacketBuilder c;
    c.Class("CDustStorm").Text(34, "Sand").End();
    s->ApplyCommands(CCommandPacket(c.Bytes().data(), c.Bytes().size()));
    Tick();
    EXPECT_EQ(sound.Take(),
              (std::vector<std::string>{"play 9 at 0,0,0 5000-10000 gain 1 loop 1", "move 100 at 0,0,0"}));
    fwtest::PacketBuilder l;
    l.Class("CDustStorm").Int(33, 1).End();
    s->ApplyCommands(CCommandPacket(l.Bytes().data(), l.Bytes().size()));
    Tick();
    // Switching to the listener can't move the playing sound over: the old handle is stopped and a
    // new one starts, which is why the number goes from 100 to 101.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop 100", "play 9 at listener 5000-10000 gain 1 loop 1",
                                                      "move 101 at listener"}));
    s->Off();
    Tick();
    // Looping is cleared before the stop, in that order.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"loop 101 0", "stop 101"}));
    s->On();
    // The destructor has to stop the sound that On() has just started, or the loop would outlive
    // the storm.
    s.reset();
    EXPECT_EQ(sound.Take(),
              (std::vector<std::string>{"play 9 at listener 5000-10000 gain 1 loop 1", "loop 102 0", "stop 102"}));
}

} // namespace

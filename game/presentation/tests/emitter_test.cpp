// Emitters: the rate accumulator over ticks and bursts, the particles they
// fill, deleting an emitter or replacing its curve while its particles
// live, and the torch sound.
#include <gtest/gtest.h>

#include <memory>

#include "basicemitter.h"
#include "curveblock.h"
#include "particletestsupport.h"

namespace {

// Fixture that builds emitters in two steps, Packet() for the settings and Make() for the object,
// so that a test can reuse one packet for several emitters.
class EmitterTest : public ptest::ParticleTest {
protected:
    static fwtest::PacketBuilder Packet(float rate, std::int32_t running) {
        fwtest::PacketBuilder b;
        // The curve ends at 0.5 s, which bakes to 30 samples. The life of the particles in these
        // tests follows from that count.
        const ptest::BlockWriter curve = ptest::BlockWriter::Simple(0.5f);
        b.Class("BasicEmitter").Entry(5, &rate, 4).Entry(15, curve.bytes.data(), curve.bytes.size()).Int(2, running);
        b.End();
        return b;
    }
    static std::unique_ptr<BasicEmitter> Make(const fwtest::PacketBuilder &b) {
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        std::unique_ptr<BasicEmitter> e(new BasicEmitter(packet));
        e->ApplyCommands(packet);
        return e;
    }
};

TEST_F(EmitterTest, RateThirtyEmitsEverySecondTickAndABurstAddsTheSameFraction) {
    auto e = Make(Packet(30.0f, 1));
    ASSERT_TRUE(e->IsRunning());
    EXPECT_EQ(e->Curve().bakedCount, 30);
    std::vector<int> live;
    for (int tick = 0; tick < 4; ++tick) {
        Tick();
        live.push_back(Live(0));
    }
    // Each tick adds 30 / 60 = 0.5 to the accumulator and a whole particle leaves at 1, so the
    // second and fourth ticks emit.
    EXPECT_EQ(live, (std::vector<int>{0, 1, 1, 2}));
    // Stopped, so that the counts below come from the bursts alone.
    e->Stop();
    std::uint32_t burst = 0;
    // The first three values are the burst position; the new particle's y is checked against the
    // 6.
    const float data[6] = {5, 6, 7, 0, 1, 0};
    // A single burst at an empty accumulator emits nothing; a second does.
    fwtest::PacketBuilder b;
    b.Class("BasicEmitter").Text(1, "Burst").End();
    e->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
    GameEventIdFromName(&burst, "Burst");
    // A burst adds the same 0.5 as a tick. The first raises the accumulator to 0.5 and emits
    // nothing, and the second reaches 1 and brings the count from 2 to 3.
    SendGameEvent(&burst, const_cast<float *>(data));
    EXPECT_EQ(Live(0), 2);
    SendGameEvent(&burst, const_cast<float *>(data));
    EXPECT_EQ(Live(0), 3);
    EXPECT_EQ(ParticleLayerList(0).tail->position[1], 6.0f);
}

TEST_F(EmitterTest, ParticlesLiveOneUpdateLessThanTheBakedCount) {
    auto e = Make(Packet(60.0f, 1));
    Tick();
    ASSERT_EQ(Live(0), 1);
    int passes = 0;
    // The limit of 100 ends the loop if the particles never die.
    while (Live(0) > 0 && passes < 100) {
        e->Stop();
        ParticleUpdateAll(0);
        ++passes;
    }
    EXPECT_EQ(passes, 30);  // 29 updates survived, the 30th kills
}

TEST_F(EmitterTest, DeletingTheEmitterOrReplacingItsCurveDetachesItsParticles) {
    // Both ways of losing a curve are tried: first the emitter is deleted, then it stays alive and
    // gets a new curve.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        auto e = Make(Packet(60.0f, 1));
        // Emits five particles without ageing them. Their curve allows 30 updates, so dying at the
        // first one below can't be put down to age.
        for (int i = 0; i < 5; ++i) Tick();
        ASSERT_EQ(Live(0), 5);
        if (replace) {
            // Longer than the first curve: particles that wrongly moved over to it would live on
            // and fail the count.
            const ptest::BlockWriter curve = ptest::BlockWriter::Simple(2.0f);
            fwtest::PacketBuilder b;
            b.Class("BasicEmitter").Entry(15, curve.bytes.data(), curve.bytes.size()).End();
            e->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
            e->Stop();
        } else {
            e.reset();
        }
        ParticleUpdateAll(4);  // under ASan: no read of a freed curve
        EXPECT_EQ(Live(0), 0);
        // Carries out the list removals that were put off, so the next pass starts with settled
        // lists.
        ProcessDeferredListOps();
    }
}

TEST_F(EmitterTest, OwnGroupTakesTheParticlesAndSharesByKey) {
    fwtest::PacketBuilder b = Packet(60.0f, 1);
    fwtest::PacketBuilder g;
    g.Class("BasicEmitter").Int(17, 50).Int(19, 4).Int(20, 1).Int(21, 1).Int(14, 1).End();
    auto a = Make(b);
    auto c = Make(b);
    // Both emitters get the same group settings and so the same key, which makes them share one
    // group with two references.
    for (BasicEmitter *e : {a.get(), c.get()}) e->ApplyCommands(CCommandPacket(g.Bytes().data(), g.Bytes().size()));
    ASSERT_NE(a->Group(), nullptr);
    EXPECT_EQ(a->Group(), c->Group());
    // The blend values arrive one higher than they were sent: 4 becomes 5 and 1 becomes 2.
    EXPECT_EQ(a->Group()->sourceBlend, 5);
    EXPECT_EQ(a->Group()->destinationBlend, 2);
    EXPECT_EQ(a->Group()->references, 2);
    Tick();
    EXPECT_EQ(a->Group()->list.count, 2);
    // The particles went to the group's own list, so the layer stays empty.
    EXPECT_EQ(Live(1), 0);
    // Drops one of the two references. The group must survive, because the other emitter still
    // uses it.
    a.reset();
    ParticleUpdateAll(0);
    EXPECT_EQ(c->Group()->list.count, 1);  // only the deleted emitter's particle died
}

TEST_F(EmitterTest, TheTorchSoundPlaysAtTheEmitterFollowsItAndStops) {
    ptest::SoundOn sound({{"TORCH", 7}, {"Wind", 8}});
    fwtest::PacketBuilder b = Packet(0.0f, 1);
    auto e = Make(b);
    fwtest::PacketBuilder s;
    const float minimum = 100.0f, maximum = 200.0f;
    s.Class("BasicEmitter").Text(27, "Wind").Entry(28, &minimum, 4).Entry(29, &maximum, 4).Int(30, 0).Int(31, 1);
    s.Text(32, "TorchOn").Text(33, "TorchOff").End();
    e->ApplyCommands(CCommandPacket(s.Bytes().data(), s.Bytes().size()));
    // Only "Torch" (any letter case) is taken: "Wind" left the id at −1.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"play -1 at 0,0,0 100-200 gain 1 loop 0"}));
    fwtest::PacketBuilder t;
    t.Class("BasicEmitter").Text(27, "TORCH").Int(31, 1).End();
    e->ApplyCommands(CCommandPacket(t.Bytes().data(), t.Bytes().size()));
    // A new name restarts the sound under a new handle. The distances stay 100 and 200, although
    // this packet doesn't repeat them.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop 100", "play 7 at 0,0,0 100-200 gain 1 loop 0"}));
    std::uint32_t start = 0, on = 0, off = 0;
    fwtest::PacketBuilder st;
    st.Class("BasicEmitter").Text(0, "TorchMove").End();
    e->ApplyCommands(CCommandPacket(st.Bytes().data(), st.Bytes().size()));
    GameEventIdFromName(&start, "TorchMove");
    // The payload is the emitter's new position. The sound follows it by a move on the same handle
    // and isn't restarted.
    const float there[3] = {1, 2, 3};
    SendGameEvent(&start, const_cast<float *>(there));
    Tick();
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"move 101 at 1,2,3"}));
    GameEventIdFromName(&off, "TorchOff");
    GameEventIdFromName(&on, "TorchOn");
    SendGameEvent(&off, nullptr);
    // A handle of -1 means that no sound is playing.
    EXPECT_EQ(e->SoundHandle(), -1);
    // Without a handle this tick must not move anything; the next log would show it between the
    // stop and the play.
    Tick();
    SendGameEvent(&on, nullptr);
    // Starts at 1,2,3 and not at the origin, so the emitter keeps its moved position while silent.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop 101", "play 7 at 1,2,3 100-200 gain 1 loop 0"}));
    // The emitter owns its sound, so deleting it while the sound plays must stop handle 102.
    e.reset();
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop 102"}));
}

TEST_F(EmitterTest, SoundEventsDoNothingWhileSoundIsOff) {
    ptest::SoundOn sound({{"Torch", 7}});
    // Switched off before the emitter exists, so that creation, event and tick all run without
    // sound.
    sound.on = false;
    fwtest::PacketBuilder s;
    // A name the emitter accepts, so the silence comes from the switch and not from an unknown
    // sound.
    s.Class("BasicEmitter").Text(27, "torch").Text(32, "TorchOn").End();
    auto e = Make(s);
    std::uint32_t on = 0;
    GameEventIdFromName(&on, "TorchOn");
    SendGameEvent(&on, nullptr);
    Tick();
    EXPECT_TRUE(sound.Take().empty());
    EXPECT_EQ(e->SoundHandle(), -1);
}

} // namespace

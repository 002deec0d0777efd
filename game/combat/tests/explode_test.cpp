// Explode, CShockwave and TriggerPosBoom: commands, the shake's fall-off,
// the repeat timer, the light's fade and the shock-wave ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "balight.h"
#include "cshockwave.h"
#include "explode.h"
#include "hero.h"
#include "particletestsupport.h"
#include "triggerposboom.h"

namespace {

// Command values travel as whole numbers in these packets, so a float is sent by its bit pattern.
// The copy through memcpy keeps the bits exact, where a cast would convert 2.0f to 2.
std::int32_t ExplodeFloatBits(float v) {
    std::int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Keeps every "SetCameraShake" record.
class ShakeCatcher final : public CGameEventListener {
public:
    // The subscription and its removal pass the same id_, so the member has to live as long as the
    // catcher does.
    ShakeCatcher() { SubscribeGameEventByName(this, &id_, "SetCameraShake"); }
    ~ShakeCatcher() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        // The record is copied out, because a test reads it after the event's sender has returned.
        // The cast is right only for this event's payload.
        records.push_back(*static_cast<CameraShakeRecord *>(data));
    }
    std::vector<CameraShakeRecord> records;

private:
    std::uint32_t id_ = 0;
};

class ExplodeTest : public ptest::ParticleTest {
protected:
    static void Apply(CCommandHandler *entity, const fwtest::PacketBuilder &builder) {
        CCommandPacket packet(builder.Bytes().data(), builder.Bytes().size());
        entity->ApplyCommands(packet);
    }
    // Walks the active chain and then the pending one, so particles are found straight after an
    // emit, with no tick in between. The pointers lead to the layer's own nodes, so read them
    // before anything else changes the lists.
    static std::vector<const ParticleNode *> Nodes(std::int32_t layer) {
        std::vector<const ParticleNode *> out;
        const ParticleList &list = ParticleLayerList(layer);
        for (const ParticleNode *n = list.head; n; n = n->next) out.push_back(n);
        for (const ParticleNode *n = list.pendingHead; n; n = n->next) out.push_back(n);
        return out;
    }
};

TEST_F(ExplodeTest, CommandsScaleAndMapTheirValues) {
    std::unique_ptr<Explode> e(new Explode());
    struct Case {
        std::int32_t value;
        std::int32_t type;
    };
    // Zero means no weapon type and becomes -1. Other values are shifted by 13: 1 gives 14 and 4
    // gives 17.
    for (const Case c : {Case{0, -1}, Case{1, 14}, Case{4, 17}}) {
        fwtest::PacketBuilder b;
        b.Class("Explode").Int(12, c.value).End();
        Apply(e.get(), b);
        EXPECT_EQ(e->blastWeaponType, c.type) << c.value;
    }
    fwtest::PacketBuilder b;
    // Command 15 sets the shake's duration, here 2 seconds, and 16 and 17 are fractions of it. A
    // quarter of 2 gives a fade-in of 0.5, and a quarter taken off the end starts the fade-out at
    // 1.5.
    b.Class("Explode").Int(15, ExplodeFloatBits(2.0f)).Int(16, ExplodeFloatBits(0.25f)).Int(17, ExplodeFloatBits(0.25f))
        .Int(19, ExplodeFloatBits(10.0f)).Int(8, ExplodeFloatBits(3.0f)).Int(3, ExplodeFloatBits(120.0f)).Int(21, 0xFF8000).End();
    Apply(e.get(), b);
    EXPECT_FLOAT_EQ(e->shake.fadeIn, 0.5f);
    EXPECT_FLOAT_EQ(e->shake.fadeOutStart, 1.5f);
    // The distance is scaled by ten and then kept squared: 10 becomes 100 and is stored as 10000.
    // The blast radius gets the same factor but stays unsquared, 3 becoming 30.
    EXPECT_FLOAT_EQ(e->shakeFullSquared, 10000.0f);
    EXPECT_FLOAT_EQ(e->blastRadius, 30.0f);
    // Speeds come in per second and are kept per tick of a sixtieth: 120 / 60 is 2.
    EXPECT_FLOAT_EQ(e->bursts[0].speed, 2.0f);
    EXPECT_FLOAT_EQ(e->lightColour[0], 1.0f);
    // The colour is packed as red, green, blue from the high byte down. In 0xFF8000 the green byte
    // is 0x80, which is 128 of 255.
    EXPECT_NEAR(e->lightColour[1], 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e->lightColour[2], 0.0f);
}

TEST_F(ExplodeTest, BurstBlastShakeLightAndVibrationCommandsLandInTheirFields) {
    std::unique_ptr<Explode> e(new Explode());
    fwtest::PacketBuilder b;
    // Each value is picked so that its conversion shows: 12.9 particles are cut to 12, cone angles
    // turn from degrees to radians (90 to half of pi), and 60 a second becomes 1 a tick. The
    // blast's duration and the light's radius are multiplied by ten, while the light's duration
    // and fade are taken as they are.
    b.Class("Explode").Float(2, 12.9f).Float(4, 90.0f).Float(6, 3.0f).Float(7, 60.0f).Float(10, 180.0f)
        .Float(9, 0.5f).Int(13, 0).Float(15, 2.0f).Float(18, 1.5f).Float(22, 4.0f).Float(23, 0.75f).Float(24, 0.5f)
        .Int(25, 200).Float(26, 3.0f).End();
    Apply(e.get(), b);
    EXPECT_EQ(e->bursts[0].count, 12);
    EXPECT_FLOAT_EQ(e->bursts[0].coneAngle, 1.5707964f);
    EXPECT_EQ(e->bursts[1].count, 3);
    EXPECT_FLOAT_EQ(e->bursts[1].speed, 1.0f);
    EXPECT_FLOAT_EQ(e->bursts[1].coneAngle, 3.1415927f);
    EXPECT_FLOAT_EQ(e->blastDuration, 5.0f);
    EXPECT_EQ(e->shakeFlag, 0);
    EXPECT_FLOAT_EQ(e->shake.duration, 2.0f);
    EXPECT_FLOAT_EQ(e->shake.amplitude, 1.5f);
    EXPECT_FLOAT_EQ(e->lightRadius, 40.0f);
    EXPECT_FLOAT_EQ(e->lightDuration, 0.75f);
    EXPECT_FLOAT_EQ(e->lightFade, 0.5f);
    EXPECT_EQ(e->vibration, 200u);
    // Scaled and squared like the shake's distance: 3 becomes 30, stored as 900.
    EXPECT_FLOAT_EQ(e->vibrationFullSquared, 900.0f);
}

TEST_F(ExplodeTest, ShockwaveAndTriggerPosBoomSections) {
    std::unique_ptr<CShockwave> s(new CShockwave());
    fwtest::PacketBuilder b;
    // The ring's values follow the burst's rules: 8.7 is cut to 8, and 30 a second is 0.5 a tick.
    b.Class("CShockwave").Int(1, 1).Float(2, 8.7f).Float(3, 30.0f).End();
    Apply(s.get(), b);
    EXPECT_EQ(s->repeat, 1);
    EXPECT_EQ(s->count, 8);
    EXPECT_FLOAT_EQ(s->speed, 0.5f);
    std::unique_ptr<TriggerPosBoom> t(new TriggerPosBoom());
    fwtest::PacketBuilder p;
    p.Class("TriggerPosBoom").Text(0, "").Text(1, "Boom").Float(2, 3.0f).End();
    Apply(t.get(), p);
    EXPECT_EQ(t->triggerId, 0u) << "an empty name is ignored";
    // Looking the same name up here gives the id the entity must have stored, so the test needs no
    // fixed number.
    std::uint32_t boom = 0;
    GameEventIdFromName(&boom, "Boom");
    EXPECT_EQ(t->boomId, boom);
    EXPECT_FLOAT_EQ(t->distance, 30.0f);
}

TEST_F(ExplodeTest, ParticleCountsPastTheirRangeAreClampedAndLogged) {
    const struct {
        float value;
        std::int32_t count;
        bool logged;
    } cases[] = {
        {5.9f, 5, false},
        {3.0e10f, INT32_MAX, true},
        {-3.0e10f, INT32_MIN, true},
        {std::numeric_limits<float>::quiet_NaN(), 0, true},
    };
    // Both classes get the same value and must answer alike. The log capture and the entities are
    // made afresh for each case, so the expected single message cannot be one left from the case
    // before.
    for (const auto &c : cases) {
        fwtest::LogCapture log;
        std::unique_ptr<Explode> e(new Explode());
        fwtest::PacketBuilder b;
        b.Class("Explode").Float(2, c.value).End();
        Apply(e.get(), b);
        EXPECT_EQ(e->bursts[0].count, c.count) << c.value;
        std::unique_ptr<CShockwave> s(new CShockwave());
        fwtest::PacketBuilder w;
        w.Class("CShockwave").Float(2, c.value).End();
        Apply(s.get(), w);
        EXPECT_EQ(s->count, c.count) << c.value;
        EXPECT_EQ(log.Containing("Explode: burst count").size(), c.logged ? 1u : 0u) << c.value;
        EXPECT_EQ(log.Containing("CShockwave: count").size(), c.logged ? 1u : 0u) << c.value;
    }
}

TEST_F(ExplodeTest, ShakeFallsOffBeyondTheFullStrengthDistance) {
    hero h;
    h.SetPosition({200.0f, 0.0f, 0.0f});
    ShakeCatcher catcher;
    std::unique_ptr<Explode> e(new Explode());
    e->shake.amplitude = 2.0f;
    // Full strength reaches 100 units, and the hero stands at 200. The amplitude falls with the
    // squared distance: 2 * 10000 / 40000 is 0.5, where a linear fall-off would give 1.
    e->shakeFullSquared = 10000.0f;
    e->Shake({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(catcher.records.size(), 1u);
    EXPECT_EQ(catcher.records[0].active, 1);
    EXPECT_FLOAT_EQ(catcher.records[0].amplitude, 0.5f);
    // Within the distance, full strength.
    h.SetPosition({50.0f, 0.0f, 0.0f});
    e->Shake({0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(catcher.records[1].amplitude, 2.0f);
}

TEST_F(ExplodeTest, RepeatsOnItsRepeatTickAndEveryRepeatAfter) {
    ShakeCatcher catcher;
    std::unique_ptr<Explode> e(new Explode());
    fwtest::PacketBuilder b;
    b.Class("Explode").Int(1, 1).Int(20, 0).End();
    Apply(e.get(), b);
    std::vector<int> ticks;
    // Two whole periods are run so that a timer reloaded one tick off would show in the second
    // entry, even with the first one right.
    for (int t = 1; t <= 2 * kExplodeRepeatTicks; ++t) {
        Tick();
        // The catcher's total is compared with the ticks noted so far, so a tick that sent two
        // shakes would add a false entry on the next tick and fail the comparison.
        if (catcher.records.size() > ticks.size()) ticks.push_back(t);
    }
    EXPECT_EQ(ticks, (std::vector<int>{kExplodeRepeatTicks, 2 * kExplodeRepeatTicks}));
    Tick();  // the last blast (duration 0) ends
}

TEST_F(ExplodeTest, LightHoldsThenFadesOverItsLastFraction) {
    std::unique_ptr<Explode> e(new Explode());
    ASSERT_NE(explosions.ExplosionLight, nullptr);
    // With a fade of 0.5 the light holds for the first half of its second and dims over the other
    // half. At 60 ticks a second, tick 30 is still full, tick 45 is halfway down the fade, and
    // tick 61 is past the end.
    e->lightDuration = 1.0f;
    e->lightFade = 0.5f;
    e->lightRadius = 40.0f;
    e->lightColour[0] = 1.0f;
    e->Flash({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(explosions.ExplosionLight->object.object.flags, 3);
    EXPECT_FLOAT_EQ(explosions.ExplosionLight->radius, 40.0f);
    for (int t = 0; t < 30; ++t) Tick();
    EXPECT_FLOAT_EQ(explosions.ExplosionLight->colour.red, 1.0f);
    for (int t = 0; t < 15; ++t) Tick();
    EXPECT_NEAR(explosions.ExplosionLight->colour.red, 0.5f, 0.05f);
    for (int t = 0; t < 16; ++t) Tick();
    // An ended light is switched off by clearing its flags and radius. The light object itself
    // stays for the next flash, until the Explode is destroyed.
    EXPECT_EQ(explosions.ExplosionLight->object.object.flags, 0);
    EXPECT_EQ(explosions.ExplosionLight->radius, 0.0f);
    e.reset();
    EXPECT_EQ(explosions.ExplosionLight, nullptr);
}

TEST_F(ExplodeTest, TheLevelsEndTakesALeftoverLight) {
    std::unique_ptr<Explode> e(new Explode());
    ASSERT_NE(explosions.ExplosionLight, nullptr);
    // The reset takes the light while its Explode is still alive. Both the flash and the
    // destructor that follow must therefore cope with a null light.
    ExplosionStateReset();
    EXPECT_EQ(explosions.ExplosionLight, nullptr);
    e->Flash({1.0f, 2.0f, 3.0f});  // no light left to flash
    e.reset();
    EXPECT_EQ(explosions.ExplosionLight, nullptr);
}

// A count clamped to the largest whole number would take over the pool's
// particles two billion times over: a burst and a ring stop at a poolful.
TEST_F(ExplodeTest, BurstsAndRingsOfTheLargestCountStopAtAPoolful) {
    std::unique_ptr<Explode> e(new Explode());
    // Shake and flash are switched off to leave the particle bursts as the matter under test.
    e->shakeFlag = e->flashFlag = 0;
    e->bursts[0].count = INT32_MAX;
    e->Detonate({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Nodes(PARTICLE_LAYER_NORMAL).size(), static_cast<std::size_t>(PARTICLE_POOL_SIZE));
    std::uint32_t cleanUp = 0;  // the blast the detonation left goes with the level
    SendGameEvent(GameEventIdFromName(&cleanUp, "CleanUpLevel"), nullptr);
    std::unique_ptr<CShockwave> s(new CShockwave());
    s->count = INT32_MAX;
    s->Emit({10.0f, 0.0f, 0.0f});
    // The total is a poolful whether or not the burst's particles are still about, since a ring
    // emitted into a full pool takes over old ones.
    EXPECT_EQ(Nodes(PARTICLE_LAYER_NORMAL).size(), static_cast<std::size_t>(PARTICLE_POOL_SIZE));
}

TEST_F(ExplodeTest, ShockwaveRingsFourParticlesQuarterTurnsApart) {
    std::unique_ptr<CShockwave> s(new CShockwave());
    s->count = 4;
    s->speed = 1.0f;
    s->Emit({10.0f, 0.0f, 0.0f});
    const std::vector<const ParticleNode *> nodes = Nodes(PARTICLE_LAYER_NORMAL);
    ASSERT_EQ(nodes.size(), 4u);
    // The ring's starting angle is not assumed. The first particle's heading about the vertical
    // axis serves as the zero for the others.
    const float first = std::atan2(nodes[0]->state.emitter.velocity[0], nodes[0]->state.emitter.velocity[2]);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_FLOAT_EQ(nodes[i]->position[0], 10.0f);
        EXPECT_FLOAT_EQ(nodes[i]->position[1], 5.0f);
        const float *v = nodes[i]->state.emitter.velocity;
        // The angle from atan2 jumps by a full turn at pi, so the difference is folded back by
        // whole turns. For a first heading of 0, the fourth particle reads -1.57; less 4.71 that
        // is -6.28, which folds to 0.
        const float turn = std::remainder(std::atan2(v[0], v[2]) - first - 1.5707964f * static_cast<float>(i),
                                          6.2831855f);
        EXPECT_NEAR(turn, 0.0f, 1e-4f) << i;
        // The particles also rise, at a tenth of their horizontal speed, whatever their heading.
        EXPECT_NEAR(v[1] / std::sqrt(v[0] * v[0] + v[2] * v[2]), 0.1f, 1e-5f) << i;
    }
}

} // namespace

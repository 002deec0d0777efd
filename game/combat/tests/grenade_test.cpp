// Grenades: the fuse against the hero's movement, blasts and bullets that
// set them off, a grenade without a model, and what the enemies hear of
// grenades and blasts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bulletmessage.h"
#include "enemyalerts.h"
#include "explosionblast.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fysxsimplex.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "grenade.h"
#include "hero.h"
#include "heroservices.h"
#include "message.h"
#include "messageref.h"
#include "weapondef.h"

namespace {

// Counts "GrenadeWentOff" and keeps the last point.
class BoomCounter final : public CGameEventListener {
public:
    // The event's id must be known before a counter is made. The fixture's SetUp looks up the
    // grenade ids ahead of the test's body.
    BoomCounter() { SubscribeGameEvent(this, &grenadeEvents.wentOff); }
    ~BoomCounter() { UnsubscribeGameEvent(this, &grenadeEvents.wentOff); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        ++count;
        point = static_cast<GrenadeBoomRecord *>(data)->point;
    }
    int count = 0;
    Vector3 point = {0.0f, 0.0f, 0.0f};
};

// What the record registered in the AI's place heard, while it is registered.
struct HeardAlert {
    Vector3 point;
    float radiusSquared;  // 0 for a noise
    const void *from;     // the noise's source or the grenade
};
// Kept at file level because the record below holds plain functions: its lambdas capture nothing
// and so cannot reach a test's local list.
std::vector<HeardAlert> heardAlerts;
const EnemyAlerts kHeardAlerts = {
    [](const Vector3 *point, const BulletShooter *source) { heardAlerts.push_back({*point, 0.0f, source}); },
    [](const Vector3 *point, float radiusSquared, const Grenade *grenade) {
        heardAlerts.push_back({*point, radiusSquared, grenade});
    },
    nullptr};
// Registers the recording functions for one test and puts the earlier record back on leaving, so
// that later tests do not write into this list.
struct HeardAlertsScope {
    HeardAlertsScope() {
        heardAlerts.clear();
        SetEnemyAlerts(&kHeardAlerts);
    }
    ~HeardAlertsScope() { SetEnemyAlerts(previous); }
    // Initialised before the constructor's body runs, so it holds the record that was in place
    // before SetEnemyAlerts replaced it.
    const EnemyAlerts *previous = GetEnemyAlerts();
};

class GrenadeTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        WeaponTableReset();
        // A tick lasts a sixtieth of a second, so the tick counts in these tests are fuse seconds
        // times 60.
        FrameTime = 1.0f / 60.0f;
        GameEventIdFromName(&runTick_, "RunTick");
        LookUpGrenadeMessageIds();
    }
    void TearDown() override {
        WeaponTableReset();
        FrameworkTest::TearDown();
    }
    // Runs one frame in two steps: the tick event, then the removal of handlers that asked to be
    // deleted. Without the second step a grenade that has gone off would still be there to hear
    // the next tick.
    void Tick() {
        SendGameEvent(&runTick_, nullptr);
        DeleteHandlersOfMessage(MsgDeleteEntity);
    }
    // A grenade at rest at the origin whose one-particle body has a sphere
    // of radius 1 there.
    Grenade *GrenadeWithBody(float fuse) {
        const Vector3 origin = {0.0f, 0.0f, 0.0f};
        // Zero velocity keeps it at the origin. Creation yields no body when the weapon has no
        // model, so the body is attached by hand below.
        Grenade *g = GrenadeCreate(14, &origin, &origin, fuse);
        const Vector3 rest[1] = {{0.0f, 0.0f, 0.0f}};
        g->body = CreateSimplex(nullptr, rest, 1, 1.0f);
        // The bounds are filled in by hand because the tests using this body question the grenade
        // without running a tick first.
        g->body->bounds = {{0.0f, 0.0f, 0.0f}, 1.0f};
        return g;
    }
    static BulletMessage Sphere(const Vector3 &centre, float radius, std::int32_t live) {
        BulletMessage m{};
        m.start = centre;
        // For a sphere the end is not a point: its x carries the radius.
        m.end = {radius, 0.0f, 0.0f};
        m.kind = BULLET_KIND_SPHERE;
        m.sphere = 1;
        m.live = live;
        m.source = BULLET_SOURCE_EXPLOSION;
        return m;
    }

    std::uint32_t runTick_ = 0;
};

TEST_F(GrenadeTest, FuseOfThreeGoesOffAtTick181AndWaitsForTheHerosMovement) {
    hero h;
    BoomCounter booms;
    const Vector3 start = {1.0f, 2.0f, 3.0f};
    const Vector3 velocity = {0.0f, 0.0f, 0.0f};
    // The definitions have no model: a grenade without model or body.
    Grenade *g = GrenadeCreate(14, &start, &velocity, 3.0f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->model, nullptr);
    EXPECT_EQ(g->body, nullptr);
    int ticks = 0;
    // The cap of 400 ticks makes a grenade that never goes off fail the checks below instead of
    // hanging the test.
    while (booms.count == 0 && ticks < 400) {
        Tick();
        ++ticks;
    }
    // At a sixtieth a tick, 180 ticks use up the 3 seconds and the next one takes the fuse below
    // zero. Rounding in the repeated subtraction may cost one tick more.
    EXPECT_GE(ticks, 181);
    EXPECT_LE(ticks, 182);
    EXPECT_EQ(booms.point.x, 1.0f);
    EXPECT_EQ(booms.point.z, 3.0f);

    // With movement off the fuse runs out and the grenade waits.
    Grenade *waiting = GrenadeCreate(17, &start, &velocity, 0.5f);
    ASSERT_NE(waiting, nullptr);
    h.movementEnabled = 0;
    // Two seconds are run against a fuse of half a second, so the hold cannot be mistaken for a
    // fuse still burning. The fuse goes on counting below zero meanwhile.
    for (int i = 0; i < 120; ++i) {
        Tick();
    }
    EXPECT_EQ(booms.count, 1);
    EXPECT_LT(waiting->fuse, 0.0f);
    h.movementEnabled = 1;
    Tick();
    // The spent fuse is looked at again on each tick, so the explosion comes on the first one
    // after movement returns.
    EXPECT_EQ(booms.count, 2);
    Tick();
    EXPECT_EQ(booms.count, 2);  // deleted: one explosion only
}

// A thrown grenade warns the enemies of its landing point from its second
// second on, every tick; a flashbang's bang and a blast's centre are noises
// nobody made.
TEST_F(GrenadeTest, EnemiesHearOfGrenadesAndBlastsThroughTheirRecord) {
    hero h;
    HeardAlertsScope scope;
    BoomCounter booms;
    const Vector3 start = {1.0f, 2.0f, 3.0f};
    const Vector3 velocity = {4.0f, 0.0f, 0.0f};
    Grenade *g = GrenadeCreate(WEAPON_TYPE_FLASHBANG, &start, &velocity, 3.0f);
    ASSERT_NE(g, nullptr);
    // Copied now, since the grenade is deleted once it goes off. After that its pointer may be
    // compared but not read.
    const Vector3 landing = g->landingPoint;
    // 59 ticks stay short of the first second and must be silent. The two ticks after them cross
    // it, with one to spare for rounding.
    for (int i = 0; i < 59; ++i) {
        Tick();
    }
    EXPECT_TRUE(heardAlerts.empty());
    Tick();
    Tick();
    ASSERT_FALSE(heardAlerts.empty());
    const HeardAlert warning = heardAlerts.back();
    EXPECT_EQ(warning.from, g);
    // The radius is passed squared: 6400 stands for 80 units.
    EXPECT_EQ(warning.radiusSquared, 6400.0f);
    EXPECT_EQ(warning.point.x, landing.x);
    EXPECT_EQ(warning.point.z, landing.z);

    while (booms.count == 0 && heardAlerts.size() < 400) {
        Tick();
    }
    ASSERT_EQ(booms.count, 1);
    // The last entry has to be the bang: no warning may follow it in the tick of the explosion.
    const HeardAlert bang = heardAlerts.back();
    EXPECT_EQ(bang.radiusSquared, 0.0f);
    EXPECT_EQ(bang.from, nullptr);
    EXPECT_EQ(bang.point.x, booms.point.x);
    EXPECT_EQ(bang.point.z, booms.point.z);

    heardAlerts.clear();
    const Vector3 centre = {7.0f, 0.0f, -2.0f};
    ASSERT_NE(ExplosionBlastCreate(&centre, 30.0f, WEAPON_TYPE_GRENADE, 0.5f), nullptr);
    // The noise is made while the blast is being created, as no tick has run since the list was
    // cleared.
    ASSERT_EQ(heardAlerts.size(), 1u);
    EXPECT_EQ(heardAlerts[0].radiusSquared, 0.0f);
    EXPECT_EQ(heardAlerts[0].from, nullptr);
    EXPECT_EQ(heardAlerts[0].point.x, centre.x);
    EXPECT_EQ(heardAlerts[0].point.z, centre.z);
    // The blast lasts 0.5 seconds, or 30 ticks; twice that leaves time for its deletion before the
    // test ends.
    for (int i = 0; i < 60; ++i) {
        Tick();  // the blast runs out and goes
    }
}

TEST_F(GrenadeTest, NoHeroHoldsTheExplosion) {
    BoomCounter booms;
    const Vector3 origin = {0.0f, 0.0f, 0.0f};
    // The fuse is spent from the start, so the missing hero is what holds the explosion back.
    ASSERT_NE(GrenadeCreate(14, &origin, &origin, 0.0f), nullptr);
    for (int i = 0; i < 10; ++i) {
        Tick();
    }
    EXPECT_EQ(booms.count, 0);
    // Constructing the hero is enough for the grenade to find it; nothing is handed over. The next
    // tick sets the grenade off.
    hero h;
    Tick();
    EXPECT_EQ(booms.count, 1);
}

TEST_F(GrenadeTest, LiveBlastWithAClearLineShortensTheFuseOnce) {
    Grenade *g = GrenadeWithBody(3.0f);
    BulletMessage probe = Sphere({5.0f, 0.0f, 0.0f}, 10.0f, 0);
    SendGameEvent(&bulletEvents.explosion, &probe);
    EXPECT_EQ(g->fuse, 3.0f);  // a probe changes nothing
    // The answer tells whether the sphere reaches the grenade and is given for a probe too; the
    // fuse changes just for a live one.
    EXPECT_EQ(g->TestBulletMessage(&probe), 1);

    // At 50 units, a blast of radius 10 cannot touch a body of radius 1, so even a live one is
    // answered with 0.
    BulletMessage far = Sphere({50.0f, 0.0f, 0.0f}, 10.0f, 1);
    EXPECT_EQ(g->TestBulletMessage(&far), 0);
    EXPECT_EQ(g->fuse, 3.0f);

    BulletMessage blast = Sphere({5.0f, 0.0f, 0.0f}, 10.0f, 1);
    SendGameEvent(&bulletEvents.explosion, &blast);
    EXPECT_FLOAT_EQ(g->fuse, 0.2f);
    // A fuse already shorter than the blast's 0.2 seconds must be kept, or a second blast would
    // delay the explosion.
    g->fuse = 0.1f;
    SendGameEvent(&bulletEvents.explosion, &blast);
    EXPECT_FLOAT_EQ(g->fuse, 0.1f);  // never lengthened
}

TEST_F(GrenadeTest, WallBetweenBlastAndGrenadeLeavesTheFuse) {
    physicstest::FakeCollisionWorld world;
    // Facing the blast (+x).
    world.Add({2.5f, -50.0f, -50.0f}, {2.5f, 50.0f, -50.0f}, {2.5f, 50.0f, 50.0f}, 0);
    // The second half of a 100-unit square at x = 2.5, midway between the blast at 5 and the
    // grenade at 0. Its corners are ordered to face the same way as the first half.
    world.Add({2.5f, -50.0f, -50.0f}, {2.5f, 50.0f, 50.0f}, {2.5f, -50.0f, 50.0f}, 0);
    Grenade *g = GrenadeWithBody(3.0f);
    BulletMessage blast = Sphere({5.0f, 0.0f, 0.0f}, 10.0f, 1);
    // Reach and damage are separate answers: the sphere still touches the grenade and gives 1,
    // while the wall spares the fuse.
    EXPECT_EQ(g->TestBulletMessage(&blast), 1);
    EXPECT_EQ(g->fuse, 3.0f);
}

TEST_F(GrenadeTest, OnlyTheHerosLiveShotsSetItOff) {
    Grenade *g = GrenadeWithBody(3.0f);
    struct Case {
        std::int32_t source;
        std::int32_t live;
        float y;  // height of the ray across x
        int answer;
        float fuse;
    };
    // One grenade serves all the cases, so their order matters: the shot that ends the fuse comes
    // last, and the earlier ones must leave it at 3. An enemy's shot gives 0 even through the
    // body, while the hero's probe gives 1 without effect.
    const Case cases[] = {
        {BULLET_SOURCE_OTHER, 1, 0.0f, 0, 3.0f},  // an enemy's shot
        {BULLET_SOURCE_HERO, 0, 0.0f, 1, 3.0f},   // a probe
        {BULLET_SOURCE_HERO, 1, 5.0f, 0, 3.0f},   // passes above
        {BULLET_SOURCE_HERO, 1, 0.0f, 1, 0.0f},   // through the body
    };
    for (const Case &c : cases) {
        BulletMessage m{};
        m.start = {-10.0f, c.y, 0.0f};
        m.end = {10.0f, c.y, 0.0f};
        m.kind = BULLET_KIND_RAY;
        m.live = c.live;
        m.source = c.source;
        EXPECT_EQ(g->TestBulletMessage(&m), c.answer) << c.source << " " << c.live << " " << c.y;
        EXPECT_EQ(g->fuse, c.fuse) << c.source << " " << c.live << " " << c.y;
    }
}

TEST_F(GrenadeTest, LaunchedGrenadeEndsItsFuseOnFirstContact) {
    Grenade *g = GrenadeWithBody(3.0f);
    g->body->contactCallback = GrenadeContactCallback;
    g->body->callbackData = g;
    Vector3 normal = {0.0f, 1.0f, 0.0f};
    // Called directly, as a contact would call it, with the grenade handed over through
    // callbackData. No hero or tick is needed, because the callback just ends the fuse and leaves
    // the explosion to a later tick.
    g->body->contactCallback(nullptr, &normal, g->body->callbackData);
    EXPECT_EQ(g->fuse, 0.0f);
    // The callback takes itself off the body, so further contacts do not call it again.
    EXPECT_EQ(g->body->contactCallback, nullptr);
}

TEST_F(GrenadeTest, FlashRaysStayInTheirBoxOrStopAtTheWall) {
    physicstest::FakeCollisionWorld world;
    // A ceiling facing down.
    world.Add({-50.0f, 12.0f, -50.0f}, {50.0f, 12.0f, -50.0f}, {50.0f, 12.0f, 50.0f}, 0);
    world.Add({-50.0f, 12.0f, -50.0f}, {50.0f, 12.0f, 50.0f}, {-50.0f, 12.0f, 50.0f}, 0);
    FlashbangRays rays;
    const Vector3 p = {1.0f, 2.0f, 3.0f};
    FlashbangRaysBuild(p, &rays);
    EXPECT_EQ(rays.points[0].x, p.x);
    // Point 0 is the flash's own position, checked above; the other seven are the rays' ends. They
    // may lie up to 10 units to either side, and none lies below the start.
    for (int i = 1; i < 8; ++i) {
        const Vector3 d = rays.points[i] - p;
        EXPECT_LE(std::abs(d.x), 10.0f) << i;
        EXPECT_LE(std::abs(d.z), 10.0f) << i;
        EXPECT_GE(d.y, 0.0f) << i;
        EXPECT_LE(rays.points[i].y, 12.0001f) << i;  // the ceiling at 12 stops them
    }
}

} // namespace

// The bullet manager: the rings, the tick walk, the grenade launcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bulletmanager.h"
#include "bulletprobes.h"
#include "colllasthit.h"
#include "explosionblast.h"
#include "fakecollisionworld.h"
#include "fysxobject.h"
#include "fysxqueries.h"
#include "shootabletarget.h"
#include "soundseam.h"
#include "surfacelist.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "listnode.h"
#include "fwmath.h"
#include "weapondef.h"

namespace {

class BulletManagerTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        WeaponTableReset();
        FrameTime = 1.0f / 60.0f;
        GameEventIdFromName(&runTick_, "RunTick");
        RzAffineMatrixSetIdentity(&muzzle_);
    }
    void TearDown() override {
        delete TheBulletManager;
        ProcessDeferredListOps();
        WeaponTableReset();
        FrameworkTest::TearDown();
    }
    void Tick() {
        SendGameEvent(&runTick_, nullptr);
        ProcessDeferredListOps();
    }
    static std::size_t Count(const ListNode &list) {
        std::size_t n = 0;
        for (const ListNode *p = list.Next(); p != &list; p = p->Next()) {
            ++n;
        }
        return n;
    }

    std::uint32_t runTick_ = 0;
    RzAffineMatrix muzzle_;
};

TEST_F(BulletManagerTest, RingTakesOverTheOldestRecord) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    Bullet *first = FireBullet(&muzzle_, nullptr, 100.0f, 3, 1, 0, 0.01f, 6, 0);
    for (int i = 1; i < BULLET_POOL_SIZE; ++i) {
        FireBullet(&muzzle_, nullptr, 100.0f, 3, 1, 0, 0.01f, 6, 0);
    }
    EXPECT_EQ(Count(TheBulletManager->ActiveBullets()), static_cast<std::size_t>(BULLET_POOL_SIZE));
    Bullet *again = FireBullet(&muzzle_, nullptr, 100.0f, 3, 1, 0, 0.01f, 6, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Count(TheBulletManager->ActiveBullets()), static_cast<std::size_t>(BULLET_POOL_SIZE));
    EXPECT_EQ(TheBulletManager->ActiveBullets().Next(), first);
}

TEST_F(BulletManagerTest, BulletEndsByLifeAndFadesFourTicks) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    // Speed 150 and range 15: a life of 0.1 s; at 1/15 s ticks the age
    // passes it after two moves and the third tick ends the bullet.
    WeaponGetDef(3)->speed = 150.0f;
    FrameTime = 1.0f / 15.0f;
    Bullet *b = FireBullet(&muzzle_, nullptr, 150.0f, 3, 1, 0, 0.01f, 6, 0);
    ASSERT_NE(b, nullptr);
    int ticks = 0;
    while (b->flying && ticks < 100) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 3);
    // The ending tick drew the first of the four fading trails.
    for (int i = 0; i < 3; ++i) {
        Tick();
        EXPECT_FALSE(b->IsAlone()) << i;
    }
    Tick();
    EXPECT_TRUE(b->IsAlone());
}

TEST_F(BulletManagerTest, LauncherFiresNoBullet) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    EXPECT_EQ(FireBullet(&muzzle_, nullptr, 100.0f, WEAPON_TYPE_LAUNCHER, 1, 0, 0.01f, 6, 0), nullptr);
    EXPECT_TRUE(TheBulletManager->ActiveBullets().IsAlone());
}

// Another system's node, queued for unlinking during the same tick.
class QueueingListener : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *) override {
        for (ListNode &n : nodes) {
            list.InsertBefore(&n);
        }
        for (ListNode &n : nodes) {
            n.QueueUnlink();
        }
    }
    ListNode list;
    ListNode nodes[4];
};

TEST_F(BulletManagerTest, SteadyFireAndSparksKeepOtherQueuesWhole) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    QueueingListener other;
    SubscribeGameEvent(&other, &runTick_);
    WeaponGetDef(3)->speed = 600.0f;
    const Vector3 point{0, 0, 0};
    const Vector3 velocity{1, 1, 0};
    for (int tick = 0; tick < 120; ++tick) {
        for (int i = 0; i < 5; ++i) {
            FireBullet(&muzzle_, nullptr, 600.0f, 3, 1, 0, 0.01f, 6, 0);
            for (int s = 0; s < 16; ++s) {
                TheBulletManager->AddSpark(&point, &velocity);
            }
        }
        Tick();
        for (ListNode &n : other.nodes) {
            EXPECT_TRUE(n.IsAlone()) << tick;
            EXPECT_FALSE(n.IsQueued()) << tick;
        }
        EXPECT_LE(Count(TheBulletManager->ActiveSparks()), static_cast<std::size_t>(SPARK_POOL_SIZE));
        EXPECT_LE(Count(TheBulletManager->ActiveBullets()), static_cast<std::size_t>(BULLET_POOL_SIZE));
    }
    UnsubscribeGameEvent(&other, &runTick_);
    ProcessDeferredListOps();
}

} // namespace

namespace {

int trailCalls = 0;
void CountTrail(const Vector3 *, const Vector3 *, Bullet *) { ++trailCalls; }

// A receiver that claims a ray at a fixed fraction when nearer than the
// hit recorded so far.
class ClaimingTarget : public ShootableTarget, public CGameEventListener, public ShotAnswerer {
public:
    explicit ClaimingTarget(float fraction) : fraction_(fraction) {
        RegisterBulletTarget(this);
        RegisterShotAnswerer(this);
    }
    ~ClaimingTarget() { UnregisterBulletTarget(this); }
    ShotHit AnswerShot(ShotQuestion, const BulletMessage &m, const ShotHit &nearest) override {
        ShotHit hit = nearest;
        if (m.kind == BULLET_KIND_RAY && fraction_ < nearest.fraction) {
            hit.fraction = fraction_;
            hit.target = this;
        }
        return hit;
    }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        BulletMessage *m = static_cast<BulletMessage *>(data);
        if (m->kind == BULLET_KIND_SPHERE) {
            ++spheres;
            radii.push_back(m->Radius());
        }
    }
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *from, const Vector3 *, int, const BulletShooter *) override {
        ++hits;
        lastPoint = hit.point;
        lastFrom = *from;
        return hit;
    }
    int hits = 0;
    int spheres = 0;
    std::vector<float> radii;
    Vector3 lastPoint{0, 0, 0};
    Vector3 lastFrom{0, 0, 0};  // where the shot was fired from

private:
    float fraction_;
};

class BulletWorldTest : public BulletManagerTest {
protected:
    void SetUp() override {
        BulletManagerTest::SetUp();
        // A wall in the plane x = 10 facing the muzzle (−x).
        world_.reset(new physicstest::FakeCollisionWorld());
        world_->Add({10, -50, -50}, {10, 50, 50}, {10, 50, -50}, 0);
        world_->Add({10, -50, -50}, {10, -50, 50}, {10, 50, 50}, 0);
        muzzle_.at = RzV3d{1, 0, 0};
        muzzle_.right = RzV3d{0, 0, -1};
        muzzle_.pos = RzV3d{0, 3, 1};  // off the diagonal between the triangles
        RzAffineMatrixMarkChanged(&muzzle_);
        WeaponGetDef(3)->trail = CountTrail;
        trailCalls = 0;
    }
    void TearDown() override {
        ProcessDeferredListOps();
        world_.reset();
        BulletManagerTest::TearDown();
    }
    std::unique_ptr<physicstest::FakeCollisionWorld> world_;
};

TEST_F(BulletWorldTest, ABulletEndsAtTheWallAndTrailsFourMoreTicks) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    FrameTime = 1.0f / 30.0f;  // 20 units a tick at 600
    Bullet *b = FireBullet(&muzzle_, nullptr, 600.0f, 3, 1, 0, 0.01f, 6, 0);
    ASSERT_NE(b, nullptr);
    Tick();
    EXPECT_EQ(b->flying, 0);
    EXPECT_NEAR(b->Head().x, 10.0f, 1e-3f);
    EXPECT_EQ(trailCalls, 1);
    for (int i = 0; i < 4; ++i) {
        Tick();
        EXPECT_FALSE(b->IsAlone()) << i;
    }
    EXPECT_EQ(trailCalls, 5);
    Tick();
    EXPECT_TRUE(b->IsAlone());
    EXPECT_EQ(trailCalls, 5);
}

// With the options' end-point report on, a bullet that ends sends
// "gyrojet_pistol" with its end point (and the hit's normal).
class EndPointListener : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *data) override {
        const Vector3 *report = static_cast<const Vector3 *>(data);
        reports.push_back({report[0], report[1]});
    }
    std::vector<std::pair<Vector3, Vector3>> reports;
};

TEST_F(BulletWorldTest, AnEndingBulletReportsWhereWhileTheSwitchIsOn) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    EndPointListener listener;
    std::uint32_t id = 0;
    SubscribeGameEventByName(&listener, &id, "gyrojet_pistol");
    FrameTime = 1.0f / 30.0f;
    ASSERT_NE(FireBullet(&muzzle_, nullptr, 600.0f, 3, 1, 0, 0.01f, 6, 0), nullptr);
    Tick();
    EXPECT_TRUE(listener.reports.empty());  // off by default
    GameOptions.endPointReport = 1;
    ASSERT_NE(FireBullet(&muzzle_, nullptr, 600.0f, 3, 1, 0, 0.01f, 6, 0), nullptr);
    Tick();
    GameOptions.endPointReport = 0;
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_NEAR(listener.reports[0].first.x, 10.0f, 1e-3f);
    UnsubscribeGameEvent(&listener, &id);
}

TEST_F(BulletWorldTest, TheNearerReceiverClaimsTheHit) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    FrameTime = 1.0f / 30.0f;
    ClaimingTarget far(0.4f);
    ClaimingTarget nearer(0.2f);
    ClaimingTarget beyondWall(0.9f);
    FireBullet(&muzzle_, nullptr, 600.0f, 3, 1, 0, 0.01f, 6, 0);
    Tick();
    EXPECT_EQ(nearer.hits, 1);
    EXPECT_EQ(far.hits, 0);
    EXPECT_EQ(beyondWall.hits, 0);
    EXPECT_NEAR(nearer.lastPoint.x, 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ(nearer.lastFrom.x, muzzle_.pos.x);
    EXPECT_FLOAT_EQ(nearer.lastFrom.z, muzzle_.pos.z);
}

// A target that claims a ray at a fixed fraction with a surface word of its
// own, as a body whose material steers the bullet.
class SurfacedTarget final : public ShootableTarget, public ShotAnswerer {
public:
    SurfacedTarget(float fraction, std::uint32_t word) : fraction_(fraction), word_(word) { RegisterShotAnswerer(this); }
    ShotHit AnswerShot(ShotQuestion, const BulletMessage &m, const ShotHit &nearest) override {
        ShotHit hit = nearest;
        if (m.kind == BULLET_KIND_RAY && fraction_ < nearest.fraction) {
            hit.fraction = fraction_;
            hit.target = this;
            hit.surfaceType = static_cast<std::uint16_t>(word_ & 0xFFFFu);
            hit.surfaceFlags = static_cast<std::uint16_t>(word_ >> 16);
        }
        return hit;
    }
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *, int, const BulletShooter *) override {
        return hit;
    }

private:
    float fraction_;
    std::uint32_t word_;
};

// A receiver that reports every ray passing close by, and takes nothing.
class NearMisser : public ShotAnswerer {
public:
    NearMisser() { RegisterShotAnswerer(this); }
    ShotHit AnswerShot(ShotQuestion, const BulletMessage &, const ShotHit &nearest) override {
        ShotHit hit = nearest;
        hit.nearMiss = true;
        return hit;
    }
};

// The sound layer's seam: every wave known, every play kept.
class HeardSounds : public SoundSeam {
public:
    HeardSounds() { SoundSeamInstall(this); }
    ~HeardSounds() override {
        SoundSeamInstall(nullptr);
        SoundDeleteLevelSingletons();  // the distances' table its plays made
    }
    void *Device() override { return this; }
    int Id(const char *name) override {
        names.push_back(name);
        return static_cast<int>(names.size());
    }
    int Play(int id, const RzV3d *, float, float, float, int) override {
        played.push_back(names[static_cast<std::size_t>(id - 1)]);
        return static_cast<int>(played.size());
    }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int) override {}
    std::vector<std::string> names;
    std::vector<std::string> played;
};

// Counts a surface type's impact event.
class SurfaceEventCounter : public CGameEventListener {
public:
    explicit SurfaceEventCounter(const char *name) { SubscribeGameEventByName(this, &id, name); }
    ~SurfaceEventCounter() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    std::uint32_t id = 0;
    int count = 0;
};

// How a bullet answers what it hits, by the surface word's flags: a
// ricochet bounces a grazing shot in one case of four (the C generator's
// draw) and frees it to hit its shooter, never a head-on one; a refraction
// slows a shot through the target that claimed it, which becomes its
// shooter so that it cannot be hit again; a pass-through flies on as it
// was; anything else ends it. World geometry of the default surface counts
// as plaster (its impact event is plaster's), a target's does not.
TEST_F(BulletWorldTest, TheImpactAnswersBySurface) {
    const std::uint32_t ricochet = 0x0200u << 16, refracted = 0x0400u << 16, passThru = 0x0800u << 16;
    const std::uint32_t lucky = 8, unlucky = 1;  // generator seeds: (rand() & 0x30) 0, and 32
    const float grazing[3] = {0.196f, 0.0f, 0.981f}, headOn[3] = {1.0f, 0.0f, 0.0f};
    const struct {
        const char *what;
        std::uint32_t wall;    // the wall's surface word
        int target;            // a target claims the ray first, with this word (−1: none)
        const float *aim;
        std::uint32_t seed;
        bool flies;            // still flying after the hit
        int shooter;           // 0 the one who fired, 1 none, 2 the target
        int plasterEvents, defaultEvents;
    } rows[] = {
        {"a grazing ricochet bounces", ricochet, -1, grazing, lucky, true, 1, 1, 0},
        {"a grazing ricochet ends three times of four", ricochet, -1, grazing, unlucky, false, 0, 1, 0},
        {"a head-on ricochet ends", ricochet, -1, headOn, lucky, false, 0, 1, 0},
        {"a refraction carries on through the target", 0, static_cast<int>(refracted), headOn, lucky, true, 2, 0, 1},
        {"a refraction ends three times of four", 0, static_cast<int>(refracted), headOn, unlucky, false, 0, 0, 1},
        {"a pass-through flies on unchanged", passThru, -1, headOn, unlucky, true, 0, 1, 0},
        {"the default surface counts as plaster", 0, -1, headOn, lucky, false, 0, 1, 0},
        {"but not on a target", 0, 0, headOn, lucky, false, 0, 0, 1},
    };
    SurfaceEventCounter plaster("PlasterImpact");
    SurfaceEventCounter plain("DefaultImpact");
    SurfaceList::GetType(8)->eventId = plaster.id;
    SurfaceList::GetType(0)->eventId = plain.id;
    FrameTime = 1.0f / 30.0f;  // 20 units a tick at 600
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(BulletManagerCreate(), nullptr);  // no bullet of an earlier row
        physicstest::FakeCollisionWorld wall;
        wall.Add({10, -50, -50}, {10, 50, 50}, {10, 50, -50}, r.wall);
        wall.Add({10, -50, -50}, {10, -50, 50}, {10, 50, 50}, r.wall);
        std::unique_ptr<SurfacedTarget> target;  // claims just ahead of the wall
        if (r.target >= 0) {
            target.reset(new SurfacedTarget(0.05f, static_cast<std::uint32_t>(r.target)));
        }
        plaster.count = plain.count = 0;
        // From 2 before the wall, so that every path crosses it in the tick.
        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        m.at = RzV3d{r.aim[0], r.aim[1], r.aim[2]};
        m.pos = RzV3d{8.0f, 3.0f, -20.0f};
        RzAffineMatrixMarkChanged(&m);
        static const struct Gun : BulletShooter {} gun;
        Bullet *b = FireBullet(&m, &gun, 600.0f, 3, 0, 0, 0.01f, 6, 0);
        ASSERT_NE(b, nullptr);
        const Vector3 fired = b->velocity;
        SRandWrapper(r.seed);
        Tick();
        EXPECT_EQ(b->flying != 0, r.flies);
        const BulletShooter *shooters[3] = {&gun, nullptr, target.get()};
        EXPECT_EQ(b->shooter, shooters[r.shooter]);
        EXPECT_EQ(plaster.count, r.plasterEvents);
        EXPECT_EQ(plain.count, r.defaultEvents);
        if (r.flies && r.shooter == 1) {
            // Bounced off the wall's face, no faster than before, its
            // tracer on.
            EXPECT_LT(b->velocity.x, 0.0f);
            EXPECT_LE(b->velocity.Length(), fired.Length());
            EXPECT_EQ(b->tracerOn, 1);
        } else if (r.flies && r.shooter == 2) {
            // Slowed to between 0.2 and 0.7 of its speed on each axis.
            EXPECT_GE(b->velocity.x, 0.2f * fired.x - 1e-3f);
            EXPECT_LE(b->velocity.x, 0.7f * fired.x + 1e-3f);
            EXPECT_EQ(b->tracerOn, 1);
        } else if (r.flies) {
            EXPECT_FLOAT_EQ(b->velocity.x, fired.x * WeaponGetDamping(3));
            EXPECT_EQ(b->tracerOn, 0);
        }
        delete TheBulletManager;
        ProcessDeferredListOps();
    }
    SurfaceList::GetType(8)->eventId = 0;
    SurfaceList::GetType(0)->eventId = 0;
}

// A bullet that passes close by a receiver tick after tick plays one near
// miss, whatever the ticks.
TEST_F(BulletManagerTest, ANearMissPlaysOncePerBullet) {
    HeardSounds sounds;
    NearMisser listener;
    ASSERT_NE(BulletManagerCreate(), nullptr);
    ASSERT_NE(FireBullet(&muzzle_, nullptr, 600.0f, 3, 0, 0, 0.01f, 6, 0), nullptr);
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].compare(0, 10, "Near Miss "), 0) << sounds.played[0];
    // A second bullet plays its own.
    ASSERT_NE(FireBullet(&muzzle_, nullptr, 600.0f, 3, 0, 0, 0.01f, 6, 0), nullptr);
    Tick();
    EXPECT_EQ(sounds.played.size(), 2u);
}

TEST_F(BulletWorldTest, ABlastSendsOneSphereEachSixtiethOfItsLife) {
    ClaimingTarget receiver(0.5f);
    FrameTime = 1.0f / 15.0f;
    const Vector3 centre{0, 0, 0};
    ASSERT_NE(ExplosionBlastCreate(&centre, 30.0f, 14, 0.5f), nullptr);
    std::vector<int> perTick;
    for (int i = 0; i < 10; ++i) {
        const int before = receiver.spheres;
        Tick();
        perTick.push_back(receiver.spheres - before);
    }
    // "BulletExplosionFirst" also reaches the receiver until answer A is
    // set, which this receiver never does: count only the growing spheres.
    int total = 0;
    for (int n : perTick) {
        total += n;
    }
    EXPECT_EQ(total, 60);  // 30 blast steps, each with its "first" twin
    EXPECT_EQ(perTick[0], 8);
    EXPECT_EQ(perTick[8], 0);
    EXPECT_FLOAT_EQ(receiver.radii.back(), 30.0f);
    EXPECT_FLOAT_EQ(receiver.radii.front(), 1.0f);
}

} // namespace

namespace {

class NotALight : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *) override {}
};

TEST_F(BulletManagerTest, AGunLightListenerThatIsNoLightIsNotBorrowed) {
    NotALight impostor;
    std::uint32_t gunLightId = 0;
    GameEventIdFromName(&gunLightId, "GunLight");
    SubscribeGameEvent(&impostor, &gunLightId);
    BulletManager *manager = BulletManagerCreate();
    ASSERT_NE(manager, nullptr);
    manager->OnMessage(nullptr);  // "iMsgAfterLevelLoad"
    EXPECT_FALSE(manager->IsGunLightBorrowed());
    EXPECT_EQ(manager->GetGunLight(), nullptr);  // no main world for its own light
    UnsubscribeGameEvent(&impostor, &gunLightId);
}

} // namespace

namespace {

// A body at a position whose exact line test hits at a fixed fraction
// (part 7) when it has one, and counts its calls.
class FakeBody : public FysxObject {
public:
    FakeBody(const Vector3 &position, float hitFraction) : FysxObject(nullptr), hitFraction_(hitFraction) {
        RzAffineMatrixSetIdentity(&matrix_);
        matrix_.pos = ToRzV3d(position);
        bounds = {position, 6.0f};
        user = 7;
    }
    void Step() override {}
    void PlaceAt(const RzAffineMatrix *) override {}
    RzAffineMatrix *GetMatrix() override { return &matrix_; }
    bool TestLine(FysxLineQuery *query) override {
        ++lineTests;
        if (hitFraction_ < 0.0f || hitFraction_ >= query->fraction) {
            return false;
        }
        query->fraction = hitFraction_;
        query->hitObject = this;
        return true;
    }
    int lineTests = 0;

private:
    RzAffineMatrix matrix_;
    float hitFraction_;
};

BulletMessage Ray(const Vector3 &start, const Vector3 &end, std::int32_t live, std::int32_t heavy) {
    BulletMessage m{};
    m.start = start;
    m.end = end;
    m.kind = BULLET_KIND_RAY;
    m.live = live;
    m.heavy = heavy;
    m.direction = end - start;
    m.length = m.direction.Length();
    return m;
}

BulletMessage Sphere(const Vector3 &centre, float radius) {
    BulletMessage m{};
    m.start = centre;
    m.end = Vector3{radius, 0.0f, 0.0f};
    m.kind = BULLET_KIND_SPHERE;
    m.sphere = 1;
    return m;
}

TEST_F(BulletManagerTest, MessagesAgainstABodyWithProxies) {
    const Vector3 at{50, 0, 0};
    const struct {
        const char *what;
        BulletMessage message;
        float exactHit;  // the body's line test; below 0 it misses
        int answer;
        float fraction;  // the hit's afterwards
        int lineTests;
    } rows[] = {
        {"a live ray hits", Ray({0, 5, 0}, {100, 5, 0}, 1, 0), 0.5f, 1, 0.5f, 1},
        {"a heavy ray hits", Ray({0, 5, 0}, {100, 5, 0}, 1, 1), 0.5f, 2, 0.5f, 1},
        {"a ray passes near", Ray({0, 5, 0}, {100, 5, 0}, 1, 0), -1.0f, 1, kFysxNoHit, 1},
        {"a ray outside the cylinder", Ray({0, 5, 20}, {100, 5, 20}, 1, 1), 0.5f, 0, kFysxNoHit, 0},
        {"a ray above the cylinder", Ray({0, 25, 0}, {100, 25, 0}, 1, 0), 0.5f, 0, kFysxNoHit, 0},
        {"a far probe claims by the cylinder", Ray({0, 5, 0}, {100, 5, 0}, 0, 0), -1.0f, 1, 0.5f, 0},
        {"a near probe takes the exact test", Ray({40, 5, 0}, {60, 5, 0}, 0, 0), -1.0f, 1, kFysxNoHit, 1},
        {"a sphere reaches", Sphere({50, 4, 0}, 9.0f), -1.0f, 2, kFysxNoHit, 0},
        // 7² < (2 × 4)²: the height counts double.
        {"a sphere falls short upward", Sphere({50, 4, 0}, 7.0f), -1.0f, 0, kFysxNoHit, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        FakeBody body(at, r.exactHit);
        ShotHit hit;
        EXPECT_EQ(TestBulletAgainstProxies(&r.message, &body, &hit), r.answer);
        EXPECT_NEAR(hit.fraction, r.fraction, 1e-4f);
        EXPECT_EQ(body.lineTests, r.lineTests);
        EXPECT_EQ(hit.hitPart, r.lineTests && r.exactHit >= 0.0f ? 7 : 0);
    }
    // A hit no nearer than the one recorded already is not taken.
    FakeBody body(at, 0.5f);
    ShotHit nearer;
    nearer.fraction = 0.3f;
    const BulletMessage ray = Ray({0, 5, 0}, {100, 5, 0}, 1, 0);
    EXPECT_EQ(TestBulletAgainstProxies(&ray, &body, &nearer), 1);
    EXPECT_FLOAT_EQ(nearer.fraction, 0.3f);
    // The bounds test scales the squared radius 6 by the factor: the ray
    // passes 5 from the centre.
    EXPECT_TRUE(TestBulletAgainstBounds(&ray, &body, 1.0f));   // 25 < 36
    EXPECT_FALSE(TestBulletAgainstBounds(&ray, &body, 0.5f));  // 25 > 18
}

// Answers line-of-fire and blast probes as a target of the given type
// claiming rays at a fixed fraction, reached by every sphere; keeps the
// last shot it was asked about or heard.
class ProbeReceiver : public ShootableTarget, public CGameEventListener, public ShotAnswerer {
public:
    ProbeReceiver(int type, float fraction) : type_(type), fraction_(fraction) {
        RegisterBulletTarget(this);
        RegisterShotAnswerer(this);
    }
    ~ProbeReceiver() { UnregisterBulletTarget(this); }
    int GetTargetType() override { return type_; }
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *, int, const BulletShooter *) override {
        return hit;
    }
    ShotHit AnswerShot(ShotQuestion question, const BulletMessage &m, const ShotHit &nearest) override {
        last = m;
        lastQuestion = question;
        ShotHit hit = nearest;
        if (m.kind == BULLET_KIND_RAY && fraction_ < nearest.fraction) {
            hit.fraction = fraction_;
            hit.target = this;
        }
        return hit;
    }
    BlastReach AnswerBlast(BlastQuestion, const BulletMessage &) override {
        BlastReach reach;
        reach.hero = true;
        reach.enemy = true;
        return reach;
    }
    void OnGameEvent(const std::uint32_t *, void *data) override { last = *static_cast<BulletMessage *>(data); }
    ShotQuestion lastQuestion = SHOT_QUESTION_BULLET;
    BulletMessage last{};

private:
    int type_;
    float fraction_;
};

TEST_F(BulletManagerTest, LineOfFireAndExplosionProbes) {
    const Vector3 start{0, 0, 0};
    Vector3 end{0, 0, 40};
    EXPECT_EQ(CheckLineOfFire(&start, &end, nullptr), 4);  // nobody in the way
    EXPECT_FLOAT_EQ(end.z, 40.0f);
    {
        ProbeReceiver enemy(1, 0.25f);
        struct : BulletShooter {} shooter;
        EXPECT_EQ(CheckLineOfFire(&start, &end, &shooter), 1);
        EXPECT_FLOAT_EQ(end.z, 10.0f);  // pulled back to the claimed hit
        EXPECT_EQ(enemy.last.live, 0);
        EXPECT_EQ(enemy.last.shooter, &shooter);
        EXPECT_EQ(enemy.last.source, BULLET_SOURCE_EXPLOSION);
        EXPECT_EQ(enemy.lastQuestion, SHOT_QUESTION_LINE_OF_FIRE);
        const BlastReach reach = BroadcastExplosion(&start, 12.0f);
        EXPECT_TRUE(reach.hero);
        EXPECT_TRUE(reach.enemy);
        EXPECT_EQ(enemy.last.kind, BULLET_KIND_SPHERE);
        EXPECT_FLOAT_EQ(enemy.last.Radius(), 12.0f);
        EXPECT_EQ(enemy.last.sphere, 1);
        EXPECT_EQ(enemy.last.live, 0);
    }
    ProcessDeferredListOps();
}

} // namespace

// Breakable objects and pop-up targets: stages that follow the damage, the
// events they send, switching on and off, spawned copies and the target's
// rise and fall.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "bulletmessage.h"
#include "bustable.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fysxstate.h"
#include "fysxshrapnel.h"
#include "weapondef.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "plcore/bamemory.h"
#include "proxyclump.h"
#include "proxytestsupport.h"
#include "resourcelist.h"
#include "switchable.h"
#include "rzpusrdat.h"
#include "target.h"

namespace {

// Keeps the data records of the events it hears.
class BustEventLog : public CGameEventListener {
public:
    explicit BustEventLog(const char *name) { SubscribeGameEventByName(this, &id, name); }
    ~BustEventLog() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        // The data must be two vectors in a row, point then direction; with an event that carries
        // only a point, v[1] would be read past its end.
        const Vector3 *v = static_cast<const Vector3 *>(data);
        points.push_back(v[0]);
        directions.push_back(v[1]);
    }
    std::uint32_t id = 0;
    std::vector<Vector3> points;
    std::vector<Vector3> directions;
};

class BustSwitch : public CSwitchable {
public:
    void SwitchOff() override { ++offs; }
    int offs = 0;
};

// The fixture keeps the source clumps in sources, in stage order, so that a test can tag
// sources[i] with a proxy between Stages, which makes them, and Create, which builds the object
// from them. Tick drives a frame by hand.
class BustableTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        // The proxy tags sit in the frames' user data, which this attaches.
        ASSERT_TRUE(RzpUserDataAttach());
    }
    // A failed ASSERT returns from this helper only; the test itself goes on.
    static void TagWithProxy(RzClumpModel *clump) { ASSERT_TRUE(proxytest::TagWithProxy(clump)); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        const RzBoundBox box = {{100, 100, 100}, {-100, -100, -100}};
        MainWorld = CurrentWorld = RzBspWorldNew(&box);
        // The physics quad tree as no level has sized it (a level an earlier
        // test read may have): the bodies link to its root, making no nodes.
        Fysx().quadRoot.SetBounds(0, 0, 0, 0);
        GameEventIdFromName(&runTick, "RunTick");
    }
    void TearDown() override {
        // The order matters: the handlers leave the world first, the resource entries go before
        // the clumps they point to, and the world follows the clumps.
        objects.clear();
        FreeAllResources();
        for (RzClumpModel *c : sources) {
            RzClumpModelDelete(c);
        }
        RzBspWorldDelete(MainWorld);
        MainWorld = CurrentWorld = nullptr;
        fwtest::FrameworkTest::TearDown();
    }
    // A packet attaching n stage clumps, then the given class sections.
    fwtest::PacketBuilder Stages(int n) {
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands");
        // n may be at most 4, the number of ids.
        for (int i = 0; i < n; ++i) {
            static const char *const ids[] = {"s0", "s1", "s2", "s3"};
            // Made once in a test: a later call finds the resource by id and attaches the same
            // clump, so sources doesn't grow and a tag put on it stays.
            if (!FindResourceById(ids[i], nullptr, nullptr, nullptr)) {
                RzClumpModel *c = RzClumpModelNew();
                RzClumpModelSetFrame(c, RzFrameNew());
                sources.push_back(c);
                AddResource(ids[i], ids[i], "rzID_CLUMP", c, 0);
            }
            b.Text(0, ids[i]);
        }
        return b;
    }
    // The cast is unchecked: T must be the class that className registers, or a base of it.
    template <typename T>
    T *Create(const char *className, fwtest::PacketBuilder &b) {
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        CCommandHandler *h = CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()));
        objects.emplace_back(h);
        return static_cast<T *>(h);
    }
    bool InWorld(const Bustable *b) const {
        RzClumpModel *c = b->Stages().GetCurrentClump();
        return c && RzClumpModelOwningWorld(c) == MainWorld;
    }
    void Tick(float seconds) {
        // Set before the event, since handlers read FrameTime while they answer "RunTick".
        FrameTime = seconds;
        SendGameEvent(&runTick, nullptr);
        ProcessDeferredListOps();
    }
    std::vector<std::unique_ptr<CCommandHandler>> objects;
    std::vector<RzClumpModel *> sources;
    std::uint32_t runTick = 0;
};

// With maximum 100 and four stages, the sums 30, 60 and 110 fit steps of 25: stages 1, 2 and, held
// to 100, the last one. The flag in command 5 decides what the last hit does.
TEST_F(BustableTest, StagesFollowTheDamage) {
    for (const bool destroyAtMaximum : {true, false}) {
        BustEventLog stage("StageChanged"), destroyed("Destroyed");
        fwtest::PacketBuilder b = Stages(4);
        b.Class("Bustable").Int(4, 1).Int(5, destroyAtMaximum).Text(17, "StageChanged").Text(18, "Destroyed").Int(0, 1);
        Bustable *o = Create<Bustable>("Bustable", b);
        ASSERT_EQ(o->Stages().GetCount(), 4u);
        EXPECT_EQ(o->GetTargetType(), 2);
        EXPECT_TRUE(InWorld(o));
        const Vector3 at = {1, 2, 3}, none = {0, 0, 0};
        o->ApplyDamage(at, none, none, 30.0f);
        EXPECT_EQ(o->Stages().GetCurrentIndex(), 1u);
        EXPECT_EQ(o->Stages().GetCurrentClump(), o->Stages().GetStageClump(1));
        EXPECT_TRUE(InWorld(o));
        o->ApplyDamage(at, none, none, 30.0f);
        EXPECT_EQ(o->Stages().GetCurrentIndex(), 2u);
        o->ApplyDamage(at, none, none, 50.0f);
        EXPECT_EQ(o->GetDamage(), 100.0f);
        // Destroying replaces the last stage change: the object leaves the world still at stage 2,
        // with two stage events and one destroyed event. Without the flag it stays active at stage
        // 3 and sends a third stage event instead.
        if (destroyAtMaximum) {
            EXPECT_FALSE(o->IsActive());
            EXPECT_FALSE(InWorld(o));
            EXPECT_EQ(o->Stages().GetCurrentIndex(), 2u);
            ASSERT_EQ(destroyed.points.size(), 1u);
            EXPECT_EQ(destroyed.points[0].y, 2.0f);
            // Both vectors passed with the damage were zero, so the event's direction is up, not
            // something handed in.
            EXPECT_EQ(destroyed.directions[0].y, 1.0f);
            EXPECT_EQ(stage.points.size(), 2u);
        } else {
            EXPECT_TRUE(o->IsActive());
            EXPECT_EQ(o->Stages().GetCurrentIndex(), 3u);
            EXPECT_TRUE(destroyed.points.empty());
            EXPECT_EQ(stage.points.size(), 3u);
        }
        objects.clear();
    }
}

// Hits of 30, 30 and 50 reach 110, past the default maximum 100, so the third destroys the object.
TEST_F(BustableTest, EveryHitBelowTheMaximumThrowsShrapnelButTheFinalOne) {
    fwtest::PacketBuilder b = Stages(4);
    b.Class("Bustable").Int(4, 1).Int(5, 1).Int(14, 1).Int(20, 4).Int(21, 2).Int(0, 1);
    Bustable *o = Create<Bustable>("Bustable", b);
    FysxShrapnel *shrapnel = o->GetShrapnel();
    ASSERT_NE(shrapnel, nullptr);
    const Vector3 at = {1, 2, 3}, push = {0, 0, 500}, up = {0, 1, 0};
    for (float hit : {30.0f, 30.0f}) {
        // Cleared before each hit, or the state left by the last burst would pass the checks.
        shrapnel->Reset();
        o->ApplyDamage(at, push, up, hit);
        EXPECT_EQ(shrapnel->State(), 2) << "a burst";
        EXPECT_EQ(shrapnel->Origin().y, 2.0f);
        EXPECT_NE(shrapnel->ActiveTriangles(), 0u);
    }
    shrapnel->Reset();
    o->ApplyDamage(at, push, up, 50.0f);
    EXPECT_EQ(shrapnel->State(), 0) << "none on the final hit";
    EXPECT_FALSE(o->IsActive());
}

// The rows share one object and build on each other: it starts inactive, as command 0 is not sent,
// and row 2 switches it on for the rest. Command 15 asks for a heavy weapon, so of 5, 11 and 14
// only 14 counts.
TEST_F(BustableTest, HitsCountOnlyWhenActiveAndHeavyEnough) {
    BustEventLog hits("CrateHit");
    fwtest::PacketBuilder b = Stages(2);
    b.Class("Bustable").Int(4, 1).Int(15, 1).Text(16, "CrateHit");
    b.Float(10, 1000.0f);
    Bustable *o = Create<Bustable>("Bustable", b);
    const Vector3 v = {0, 0, 1};
    ShotHit hit;
    hit.point = {1, 2, 3};
    hit.normal = {0, 0, -1};
    struct Case {
        bool active;
        int weaponType;
        bool counts;
    } const cases[] = {{false, 14, false}, {true, 5, false}, {true, 11, false}, {true, 14, true}};
    float expected = 0.0f;
    for (const Case &c : cases) {
        if (c.active) {
            o->Activate();
        }
        o->TakeHit(hit, nullptr, &v, c.weaponType, nullptr);
        if (c.counts) {
            // The expected damage is asked of the weapon itself, so the test doesn't repeat a
            // number that may change there.
            expected += WeaponGetObjectHitFalloff(c.weaponType, -1.0f);
        }
        EXPECT_FLOAT_EQ(o->GetDamage(), expected) << c.weaponType;
    }
    // Four hits were taken and one counted: the others send no event either.
    ASSERT_EQ(hits.points.size(), 1u);
    EXPECT_EQ(hits.directions[0].z, -1.0f) << "the hit's normal";
}

// 80 goes from stage 0 straight to stage 3. One event is sent for the change, not one for each of
// stages 1 to 3.
TEST_F(BustableTest, AJumpOverStagesSendsOneStageEvent) {
    BustEventLog stage("StageChanged");
    fwtest::PacketBuilder b = Stages(4);
    b.Class("Bustable").Int(4, 1).Text(17, "StageChanged").Int(0, 1);
    Bustable *o = Create<Bustable>("Bustable", b);
    const Vector3 none = {0, 0, 0};
    o->ApplyDamage(none, none, none, 80.0f);
    EXPECT_EQ(o->Stages().GetCurrentIndex(), 3u);
    EXPECT_EQ(stage.points.size(), 1u);
}

// With a count of 0 the last index, count - 1, would wrap round to a huge unsigned number; the
// index must stay 0. Five hits of 30 make 150, so the maximum of 100 is passed as well.
TEST_F(BustableTest, WithoutClumpsHitsChangeNothingAndNothingWraps) {
    fwtest::PacketBuilder b = Stages(0);
    b.Class("Bustable").Int(4, 1).Int(0, 1);
    Bustable *o = Create<Bustable>("Bustable", b);
    EXPECT_EQ(o->Stages().GetCount(), 0u);
    const Vector3 none = {0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        o->ApplyDamage(none, none, none, 30.0f);
        Tick(1.0f / 60);
    }
    EXPECT_EQ(o->Stages().GetCurrentClump(), nullptr);
    EXPECT_EQ(o->Stages().GetCurrentIndex(), 0u);
    o->Reset();
    EXPECT_EQ(o->GetDamage(), 0.0f);
}

TEST_F(BustableTest, EventsSwitchItOnAndOffAndDestroyIt) {
    BustEventLog destroyed("Destroyed");
    fwtest::PacketBuilder b = Stages(2);
    // Command 0 is left out, so the object starts switched off.
    b.Class("Bustable").Int(4, 1).Int(5, 1).Text(1, "On").Text(2, "Off").Text(8, "Boom").Text(18, "Destroyed");
    Bustable *o = Create<Bustable>("Bustable", b);
    EXPECT_FALSE(o->IsActive());
    EXPECT_FALSE(InWorld(o)) << "inactive until switched on";
    std::uint32_t on = 0, off = 0, boom = 0;
    GameEventIdFromName(&on, "On");
    GameEventIdFromName(&off, "Off");
    GameEventIdFromName(&boom, "Boom");
    SendGameEvent(&boom, nullptr);
    EXPECT_EQ(o->GetDamage(), 0.0f) << "the destroy event needs it active";
    SendGameEvent(&on, nullptr);
    EXPECT_TRUE(InWorld(o));
    SendGameEvent(&off, nullptr);
    EXPECT_FALSE(InWorld(o));
    SendGameEvent(&on, nullptr);
    SendGameEvent(&boom, nullptr);
    // The destroy event brings the damage to the maximum in one go; with command 5 set, that also
    // switches the object off and sends "Destroyed".
    EXPECT_EQ(o->GetDamage(), 100.0f);
    EXPECT_FALSE(o->IsActive());
    EXPECT_EQ(destroyed.points.size(), 1u);
}

TEST_F(BustableTest, ANewStoreEventReplacesTheOldAndSwitchesOffAtTwoThirds) {
    fwtest::PacketBuilder b = Stages(3);
    // Command 6 comes twice; the second name takes the first one's place within the same packet.
    b.Class("Bustable").Int(4, 1).Text(6, "StoreA").Text(6, "StoreB").Int(0, 1);
    Bustable *o = Create<Bustable>("Bustable", b);
    BustSwitch first, second;
    std::uint32_t a = 0, bId = 0;
    GameEventIdFromName(&a, "StoreA");
    GameEventIdFromName(&bId, "StoreB");
    // Sent as CSwitchable *, the type the receiver gets back from void *.
    SendGameEvent(&bId, static_cast<CSwitchable *>(&second));
    SendGameEvent(&a, static_cast<CSwitchable *>(&first));  // no longer heard
    const Vector3 none = {0, 0, 0};
    // Two thirds of 100 is 66.7: 60 stays below it, and 60 + 10 = 70 passes it.
    o->ApplyDamage(none, none, none, 60.0f);
    EXPECT_EQ(second.offs, 0);
    o->ApplyDamage(none, none, none, 10.0f);
    EXPECT_EQ(second.offs, 1);
    EXPECT_EQ(first.offs, 0);
}

TEST_F(BustableTest, AHitMakesItWobbleOnTheNextTick) {
    fwtest::PacketBuilder b = Stages(2);
    b.Class("Bustable").Int(4, 1).Int(0, 1);
    b.Float(13, 30.0f);
    Bustable *o = Create<Bustable>("Bustable", b);
    RzFrame *frame = RzClumpModelFrame(o->Stages().GetCurrentClump());
    const RzAffineMatrix before = *RzFrameModellingMatrix(frame);
    Tick(1.0f / 60);
    EXPECT_EQ(RzFrameModellingMatrix(frame)->right.z, before.right.z) << "no hit, no wobble";
    const Vector3 none = {0, 0, 0};
    // A damage of 1 keeps stage 0 on show, so the frame watched here is still the right one.
    o->ApplyDamage(none, none, none, 1.0f);
    Tick(1.0f / 60);
    EXPECT_NE(RzFrameModellingMatrix(frame)->right.z, before.right.z);
    // A turn about the up axis mixes only right and at; up stays (0, 1, 0).
    EXPECT_EQ(RzFrameModellingMatrix(frame)->up.y, 1.0f) << "turned about its up axis";
}

TEST_F(BustableTest, ASpawnedCopyStandsAtTheMatrixAndLeavesOnCleanUp) {
    fwtest::PacketBuilder b = Stages(2);
    b.Class("Bustable").Int(4, 1).Text(7, "Spawn").Int(0, 1);
    Bustable *o = Create<Bustable>("Bustable", b);
    const Vector3 none = {0, 0, 0};
    o->ApplyDamage(none, none, none, 60.0f);
    std::uint32_t spawn = 0, cleanUp = 0;
    GameEventIdFromName(&spawn, "Spawn");
    GameEventIdFromName(&cleanUp, "CleanUpLevel");
    RzAffineMatrix at = {};
    at.right.x = at.up.y = at.at.z = 1.0f;
    at.pos = {5, 6, 7};
    // Counted after the ids are looked up and the damage is done, so that only the copy's blocks
    // change the number.
    const long live = MemLiveBlocks;
    SendGameEvent(&spawn, &at);
    EXPECT_GT(MemLiveBlocks, live);
    EXPECT_EQ(o->Stages().GetCurrentIndex(), 1u);
    SendGameEvent(&cleanUp, nullptr);
    // Deferred list work is run first, so that nothing still waiting there is counted as live.
    ProcessDeferredListOps();
    EXPECT_EQ(MemLiveBlocks, live) << "the copy deleted itself";
}

TEST_F(BustableTest, ATargetRisesSinksAndSwitchesOffOneTickAfterItsBase) {
    fwtest::PacketBuilder b = Stages(1);
    // The same numbers mean different things in the two sections: 2 is the switch-off event for
    // "Bustable" and the raise event for "Target".
    b.Class("Bustable").Int(4, 1).Text(2, "Down").Int(0, 1);
    b.Class("Target").Text(2, "Up").Text(4, "Again");
    // 0.5 × 10 gives a height of 5; with the 2 s below, that is 2.5 a second.
    b.Float(0, 0.5f);
    b.Float(1, 2.0f);
    Target *t = Create<Target>("Target", b);
    std::uint32_t up = 0, down = 0, again = 0;
    GameEventIdFromName(&up, "Up");
    GameEventIdFromName(&down, "Down");
    GameEventIdFromName(&again, "Again");
    SendGameEvent(&up, nullptr);
    Tick(1.0f);
    EXPECT_NEAR(t->GetOffset(), 2.5f, 1e-5f) << "5 units over 2 s";
    Tick(1.0f);
    // 2.5 × 3 = 7.5 would pass the height; the offset is held at 5.
    Tick(1.0f);
    EXPECT_NEAR(t->GetOffset(), 5.0f, 1e-5f) << "kept to the rise height";
    RzFrame *frame = RzClumpModelFrame(t->Stages().GetCurrentClump());
    EXPECT_NEAR(RzFrameModellingMatrix(frame)->pos.y, 5.0f, 1e-5f);
    SendGameEvent(&down, nullptr);
    EXPECT_TRUE(t->IsActive()) << "it sinks first";
    // The two ticks go from 5 to 2.5 and to 0. The second still finds 2.5 when it tests for the
    // base, so the switch-off waits for the third.
    Tick(1.0f);
    Tick(1.0f);
    EXPECT_EQ(t->GetOffset(), 0.0f);
    EXPECT_TRUE(t->IsActive()) << "at the base";
    Tick(1.0f / 60);
    EXPECT_FALSE(t->IsActive()) << "one tick after reaching the base";
    // The reset works on a target that is switched off, and leaves direction 0: it stands at the
    // base until raised.
    SendGameEvent(&again, nullptr);
    EXPECT_TRUE(t->IsActive());
    EXPECT_EQ(t->GetDirection(), 0.0f);
}

} // namespace

namespace {

BulletMessage Ray(const Vector3 &from, const Vector3 &to) {
    BulletMessage m = {};
    m.start = from;
    m.end = to;
    m.live = 1;
    return m;
}

// Whether the target claims the ray when nothing was met before it.
bool Claims(ShootableTarget *target, const BulletMessage &ray) {
    return target->AnswerBulletRay(ray, ShotHit()).target == target;
}

} // namespace

TEST_F(BustableTest, BulletRaysHitTheShownStagesProxies) {
    fwtest::PacketBuilder b = Stages(2);
    TagWithProxy(sources[0]);
    TagWithProxy(sources[1]);
    b.Class("Bustable").Int(4, 1).Int(0, 1);
    b.Float(11, 100.0f);
    b.Float(12, 100.0f);
    Bustable *o = Create<Bustable>("Bustable", b);
    ASSERT_NE(o->Stages().GetCurrentProxies(), nullptr);
    ASSERT_EQ(o->Stages().GetCurrentProxies()->proxyCount, 1);
    EXPECT_EQ(o->Stages().GetCurrentProxies()->state, 2);
    EXPECT_EQ(o->Stages().GetCurrentProxies()->forwardTarget, static_cast<ShootableTarget *>(o));

    // From z = -1 to 1 it crosses the proxy's face z = 0 half way, hence the fraction 0.5; the ray
    // beside it passes at x = 5.
    BulletMessage through = Ray({0.25f, 0.25f, -1.0f}, {0.25f, 0.25f, 1.0f});
    BulletMessage beside = Ray({5.0f, 0.25f, -1.0f}, {5.0f, 0.25f, 1.0f});
    EXPECT_FALSE(o->AnswerBulletRay(beside, ShotHit()).Hit());
    const ShotHit hit = o->AnswerBulletRay(through, ShotHit());
    EXPECT_EQ(hit.target, static_cast<ShootableTarget *>(o));
    EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    // A hit met nearer than the proxy wins.
    ShotHit nearer;
    nearer.fraction = 0.25f;
    EXPECT_EQ(o->AnswerBulletRay(through, nearer).target, nullptr);
    // Bullets reach it through the quadtree walk of the physics.
    EXPECT_EQ(Fysx().quadRoot.AnswerBulletRay(through, ShotHit()).target, static_cast<ShootableTarget *>(o));

    // The next stage's proxies answer; switched off, none do.
    const Vector3 at = {0, 0, 0};
    // 60 of 100 with two stages shows stage 1, whose proxies must now be the live ones.
    o->ApplyDamage(at, at, at, 60.0f);
    ASSERT_EQ(o->Stages().GetCurrentIndex(), 1u);
    EXPECT_EQ(o->Stages().GetCurrentProxies()->state, 2);
    EXPECT_TRUE(Claims(o, through));
    o->Deactivate();
    EXPECT_EQ(o->Stages().GetCurrentProxies()->state, 0);
    EXPECT_FALSE(Claims(o, through));
}

// Each row takes away one thing a ray needs: the proxies, the chance, the maximum. The row without
// proxies must come first, since the tag is put on the shared source clump and stays there for the
// later rounds.
TEST_F(BustableTest, RaysMissWithoutProxiesOrChanceAndWithTheDefaultMaximumZero) {
    struct Case {
        bool proxies;
        float chance;
        float maximum;
    } cases[] = {{false, 100.0f, 100.0f}, {true, 0.0f, 100.0f}, {true, 100.0f, 0.0f}};
    for (const Case &c : cases) {
        fwtest::PacketBuilder b = Stages(1);
        // Tags the clump only once: in the third round it already has its user data block.
        if (c.proxies && sources.size() == 1 && !RzpUserDataFrameList(RzClumpModelFrame(sources[0]))->blockCount) {
            TagWithProxy(sources[0]);
        }
        b.Class("Bustable").Int(4, 1).Int(0, 1);
        b.Float(10, c.maximum);
        b.Float(11, c.chance);
        b.Float(12, c.chance);
        Bustable *o = Create<Bustable>("Bustable", b);
        BulletMessage through = Ray({0.25f, 0.25f, -1.0f}, {0.25f, 0.25f, 1.0f});
        EXPECT_FALSE(Claims(o, through)) << c.proxies << " " << c.chance << " " << c.maximum;
        if (!c.proxies) {
            EXPECT_NE(o->Stages().GetCurrentProxies()->state, 2);
        }
        objects.clear();
    }
}

TEST_F(BustableTest, ABlastReachesTheProxiesAndProbesOnlyAsk) {
    BustEventLog hits("BlastHit");
    fwtest::PacketBuilder b = Stages(2);
    TagWithProxy(sources[0]);
    TagWithProxy(sources[1]);
    b.Class("Bustable").Int(4, 1).Text(16, "BlastHit").Int(0, 1);
    Bustable *o = Create<Bustable>("Bustable", b);
    BulletMessage blast = {};
    // The blast stands at z = -3, in front of the proxies near z = 0, so a direction facing it has
    // a negative z.
    blast.start = {0.0f, 0.0f, -3.0f};
    blast.end.x = 5.0f;
    blast.sphere = 1;
    blast.weaponType = 1;
    EXPECT_EQ(o->TestBulletMessage(&blast), 1);  // a probe: no damage
    EXPECT_EQ(o->GetDamage(), 0.0f);
    blast.live = 1;
    // Type 16 is answered with 1 like a hit, yet gives no damage and no event, even when live.
    blast.weaponType = 16;
    EXPECT_EQ(o->TestBulletMessage(&blast), 1);
    EXPECT_EQ(o->GetDamage(), 0.0f);
    EXPECT_TRUE(hits.points.empty());
    // A live blast with nothing of the world between hits the proxies'
    // centre, facing the blast.
    blast.weaponType = 1;
    EXPECT_EQ(o->TestBulletMessage(&blast), 1);
    const Vector3 centre = o->Stages().GetCurrentProxies()->bounds.centre;
    ASSERT_EQ(hits.points.size(), 1u);
    EXPECT_EQ(hits.points[0].x, centre.x);
    EXPECT_EQ(hits.points[0].z, centre.z);
    EXPECT_LT(hits.directions[0].z, 0.0f);
}

TEST_F(BustableTest, ARisingTargetsProxiesRiseWithIt) {
    fwtest::PacketBuilder b = Stages(1);
    TagWithProxy(sources[0]);
    b.Class("Bustable").Int(4, 1).Int(0, 1);
    b.Float(11, 100.0f);
    b.Float(12, 100.0f);
    b.Class("Target").Text(2, "Up");
    // A height of 5 in 1 s: the single tick of 2 s would give 10 and is held to 5.
    b.Float(0, 0.5f);
    b.Float(1, 1.0f);
    Target *t = Create<Target>("Target", b);
    BulletMessage atBase = Ray({0.25f, 0.25f, -1.0f}, {0.25f, 0.25f, 1.0f});
    // The ray at the base, moved up by the 5 units: 0.25 + 5 = 5.25.
    BulletMessage up = Ray({0.25f, 5.25f, -1.0f}, {0.25f, 5.25f, 1.0f});
    ASSERT_TRUE(Claims(t, atBase));
    std::uint32_t raise = 0;
    SendGameEvent(GameEventIdFromName(&raise, "Up"), nullptr);
    Tick(2.0f);
    ASSERT_EQ(t->GetOffset(), 5.0f);
    EXPECT_FALSE(Claims(t, atBase)) << "nothing is left at the base";
    EXPECT_TRUE(Claims(t, up)) << "the proxies stand where the target stands";
}

TEST_F(BustableTest, TheHerosAimingRayMarksATargetItsProxiesStop) {
    fwtest::PacketBuilder b = Stages(1);
    TagWithProxy(sources[0]);
    // No maximum or chance is set: the aiming test looks only at the proxies' shape, not at what
    // bullets need.
    b.Class("Bustable").Int(4, 1).Int(0, 1);
    b.Class("Target").Int(5, 1);
    Create<Target>("Target", b);
    std::uint32_t aiming = 0;
    GameEventIdFromName(&aiming, "iMsgHeroTargeting");
    // Ends 0.3 short of the face z = 0: the half-unit lengthening reaches it.
    HeroTargetingRecord shortOf = {{0.25f, 0.25f, -2.0f}, {0.25f, 0.25f, -0.3f}, 0, 0};
    // The end moves from -0.7 to -0.2, still short of the face.
    HeroTargetingRecord farShort = {{0.25f, 0.25f, -2.0f}, {0.25f, 0.25f, -0.7f}, 0, 0};
    // Crosses z = 0, but at x = 5, past the side of the proxy.
    HeroTargetingRecord beside = {{5.0f, 0.25f, -2.0f}, {5.0f, 0.25f, 2.0f}, 0, 0};
    SendGameEvent(&aiming, &shortOf);
    SendGameEvent(&aiming, &farShort);
    SendGameEvent(&aiming, &beside);
    EXPECT_EQ(shortOf.hit, 1);
    EXPECT_EQ(shortOf.targeted, 1);
    EXPECT_EQ(farShort.hit, 0);
    EXPECT_EQ(beside.hit, 0);
}

// Mounted guns as level entities: mounting, aiming limits, the minigun's
// spin-up and overheating through the bullet manager, the drooping barrel,
// the list of guns and guns without a definition or proxies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "bulletmanager.h"
#include "bulletmessage.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "proxyclump.h"
#include "resourcelist.h"
#include "stationaryweapon.h"
#include "weapondef.h"

namespace {

// Owns what the tests make: the entities in objects and the clumps in sources, which TearDown
// deletes itself after the resource list has been emptied. The weapon table is shared by the whole
// program, so it is reset before and after a test to keep one test's settings out of the next.
class StationaryWeaponTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        WeaponTableReset();
        GameEventIdFromName(&runTick, "RunTick");
    }
    void TearDown() override {
        // The order matters: the entities go first, because a gun may still be using a clump it
        // found through its resource name. The resource entries follow, and the clumps behind them
        // are deleted last.
        objects.clear();
        FreeAllResources();
        for (RzClumpModel *c : sources) {
            RzClumpModelDelete(c);
        }
        delete TheBulletManager;
        WeaponTableReset();
        fwtest::FrameworkTest::TearDown();
    }
    // A gun of the type (none: no command 1) turning 30° either way, its
    // pitch between −20° and 30°.
    CStationaryWeapon *Make(int type, const char *model = nullptr) {
        fwtest::PacketBuilder b;
        if (model) {
            b.Class("CSystemCommands").Text(0, model);
        }
        b.Class("CStationaryWeapon");
        // A negative type leaves command 1 out of the packet altogether, which is how a gun
        // without a definition is made.
        if (type >= 0) {
            b.Int(1, type);
        }
        b.Float(6, 30.0f);
        b.Float(7, -20.0f);
        // TurretState::DeriveLimits subtracts the yaw offsets from the centre, so −30 gives the
        // upper limit of 30° and +30 the lower one of −30°. Swapping the two would leave no yaw
        // within the limits.
        b.Float(8, -30.0f);
        b.Float(9, 30.0f);
        // The heat limit is 5 seconds of firing. The values after it set a full spin of 30 gained
        // at 1 per tick of 1/60 s, and a droop limited to 2° a tick with a damping of 0.9. The
        // frame counts in the tests below follow from these numbers.
        b.Float(11, 5.0f);
        b.Float(15, 30.0f);
        b.Float(16, 1.0f);
        b.Float(17, 2.0f);
        b.Float(18, 0.9f);
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        // The packet is built over the builder's bytes, so b has to live until Create returns. The
        // new entity belongs to objects; callers get a plain pointer that is good until the
        // element is erased.
        objects.emplace_back(CEntityFactory::Create("CStationaryWeapon", CCommandPacket(bytes.data(), bytes.size())));
        return static_cast<CStationaryWeapon *>(objects.back().get());
    }
    void Tick() {
        // The frame time is set before the event goes out, so that listeners which read it see one
        // sixtieth of a second whatever ran before.
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    // One frame of a user holding (or not) the trigger: true when it fired.
    bool Frame(CStationaryWeapon *gun, bool trigger) {
        // The trigger is pulled between the gun's own update and the tick, so spin gained in one
        // frame counts for the pull of the next.
        gun->Update(1.0f / 60);
        std::int32_t fired = 0;
        if (trigger) {
            gun->PullTrigger(1, 0);
            RzAffineMatrix muzzle = {};
            // A unit matrix at the origin: the shot leaves along +z.
            muzzle.right.x = muzzle.up.y = muzzle.at.z = 1.0f;
            gun->Fire(&muzzle, nullptr, &fired, 0, BULLET_SOURCE_OTHER);
        }
        Tick();
        return fired != 0;
    }
    std::vector<std::unique_ptr<CCommandHandler>> objects;
    std::vector<RzClumpModel *> sources;
    std::uint32_t runTick = 0;
};

TEST_F(StationaryWeaponTest, MountingAndAimingWithinTheYawLimits) {
    CStationaryWeapon *gun = Make(TURRET_TYPE_MINIGUN);
    CCommandHandler hero, enemy;
    EXPECT_TRUE(gun->Grab(&hero, true));
    EXPECT_FALSE(gun->Grab(&enemy, false)) << "taken";
    EXPECT_TRUE(gun->IsUsedByOther(&enemy));
    EXPECT_FALSE(gun->IsUsedByOther(&hero));
    const float d = 0.017453292f;
    const struct {
        float worldYawDegrees;
        bool answer;
        float yawAfter;
    } rows[] = {
        {20.0f, true, 20.0f},   // inside
        {35.0f, false, 20.0f},  // 5° past the limit: kept
        {31.5f, true, 30.0f},   // 1.5° past: snaps to the limit
        {-31.0f, true, -30.0f},
    };
    // The rows run in order on one gun, so each starts from the yaw the row before left: the
    // refused 35° keeps the 20° of the first row. Past a limit there are 2° of tolerance, which is
    // why 31.5° snaps and 35° does not.
    for (const auto &r : rows) {
        float change = 0, yaw = 0, pitch = 0;
        EXPECT_EQ(gun->SetAimAngles(r.worldYawDegrees * d, 0.0f, &change, &yaw, &pitch), r.answer)
            << r.worldYawDegrees;
        EXPECT_NEAR(gun->Turret().yaw, r.yawAfter, 1e-4f) << r.worldYawDegrees;
        // The last row swings from 30° to −30°, yet the reported change stays at 10° or less
        // either way, because ApplyAim caps it at one yaw step a call.
        EXPECT_LE(change, 10.0f);
        EXPECT_GE(change, -10.0f);
    }
    EXPECT_EQ(gun->Release(), 0);
    EXPECT_EQ(gun->GetUser(), nullptr);
    EXPECT_TRUE(gun->Grab(&enemy, false));
}

TEST_F(StationaryWeaponTest, TheMinigunSpinsUpThenOverheatsAndCools) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    CStationaryWeapon *gun = Make(TURRET_TYPE_MINIGUN);
    int firstShot = -1;
    // The first pull lifts the spin to 0.01 and each later frame adds 1. Pull 21 therefore finds
    // 21.01, the first value not below the 21 needed; the 40 frames only bound the loop on
    // failure.
    for (int tick = 0; tick < 40 && firstShot < 0; ++tick) {
        if (Frame(gun, true)) {
            firstShot = tick;
        }
    }
    EXPECT_EQ(firstShot, 21) << "70 % of 30 at 1 per tick";
    EXPECT_EQ(gun->Turret().state, STATIONARY_FIRING);
    EXPECT_FALSE(TheBulletManager->ActiveBullets().IsAlone());
    int ticks = 0;
    // Heat grows by 1/60 a frame while firing, so the limit of 5 takes about 300 frames. The
    // tolerance of 0.02 below is just over one frame of heat.
    while (gun->Turret().state != STATIONARY_OVERHEATED && ticks < 400) {
        Frame(gun, true);
        ++ticks;
    }
    ASSERT_EQ(gun->Turret().state, STATIONARY_OVERHEATED);
    EXPECT_NEAR(gun->Turret().heat, 5.0f, 0.02f);
    EXPECT_FALSE(Frame(gun, true)) << "locked";
    // Cooling from 5 to 3 takes about 120 frames with the trigger released. The counter runs on
    // from the firing loop, hence the larger bound.
    while (gun->Turret().state == STATIONARY_OVERHEATED && ticks < 1000) {
        Frame(gun, false);
        ++ticks;
    }
    EXPECT_EQ(gun->Turret().state, STATIONARY_IDLE);
    EXPECT_NEAR(gun->Turret().heat, 3.0f, 0.02f) << "unlocks at 60 % of the limit";
}

TEST_F(StationaryWeaponTest, AnUnmannedBarrelDroopsToItsMinimumPitch) {
    CStationaryWeapon *gun = Make(TURRET_TYPE_CANNON);
    float change = 0, yaw = 0, pitch = 0;
    gun->SetAimAngles(0.0f, 25.0f * 0.017453292f, &change, &yaw, &pitch);
    ASSERT_EQ(gun->Turret().pitch, 25.0f);
    // Keeps the lowest pitch seen on the way, since the barrel may swing past its minimum before
    // it settles and the final value would not show that.
    float lowest = 25.0f;
    for (int i = 0; i < 600; ++i) {
        Tick();
        lowest = gun->Turret().pitch < lowest ? gun->Turret().pitch : lowest;
    }
    // An exact comparison works because Droop sets the pitch to the minimum once it is within
    // 0.02° of it.
    EXPECT_EQ(gun->Turret().pitch, -20.0f);
    EXPECT_GE(lowest, -89.0f);
    // A manned gun keeps its pitch.
    CCommandHandler user;
    ASSERT_TRUE(gun->Grab(&user, false));
    gun->SetAimAngles(0.0f, 10.0f * 0.017453292f, &change, &yaw, &pitch);
    Tick();
    EXPECT_EQ(gun->Turret().pitch, 10.0f);
}

TEST_F(StationaryWeaponTest, WithoutCommandOneItDoesNothing) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    CStationaryWeapon *gun = Make(-1);
    EXPECT_FALSE(gun->HasDefinition());
    // Thirty frames are more than the 21 a minigun needs to spin up, so a gun that was merely slow
    // to start would have fired by now.
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(Frame(gun, true));
    }
    EXPECT_TRUE(TheBulletManager->ActiveBullets().IsAlone());
    EXPECT_EQ(gun->Turret().state, STATIONARY_IDLE);
}

TEST_F(StationaryWeaponTest, TheListOutlivesItsFirstMember) {
    CStationaryWeapon *first = Make(TURRET_TYPE_MINIGUN);
    CStationaryWeapon *second = Make(TURRET_TYPE_MINIGUN);
    const Vector3 close = {1.0f, 0.0f, 0.0f};
    // Neither gun was given a position, so both are equally far from the point and the one made
    // first is returned.
    EXPECT_EQ(CStationaryWeapon::FindNearestFree(nullptr, close, 5.0f), first) << "the first of equals";
    CCommandHandler user;
    ASSERT_TRUE(second->Grab(&user, false));
    // A user who already holds a gun gets that one back, although it is taken and the other is
    // just as near.
    EXPECT_EQ(CStationaryWeapon::FindNearestFree(&user, close, 5.0f), second) << "its own gun at once";
    second->Release();
    // Destroying the first gun must unlink it while the second stays reachable; the search below
    // would otherwise miss the second or walk into freed memory.
    objects.erase(objects.begin());
    EXPECT_EQ(CStationaryWeapon::FindNearestFree(nullptr, close, 5.0f), second);
    EXPECT_EQ(CStationaryWeapon::FindNearestFree(nullptr, {10.0f, 0.0f, 0.0f}, 5.0f), nullptr) << "too far";
    objects.clear();
    EXPECT_EQ(CStationaryWeapon::FindNearestFree(nullptr, close, 5.0f), nullptr);
}

TEST_F(StationaryWeaponTest, TheSectionSetsHoldValuesAimCentreAndSeat) {
    RzClumpModel *c = RzClumpModelNew();
    // The clump gets a frame but no geometry, which is enough for a mount that is only placed and
    // turned.
    RzClumpModelSetFrame(c, RzFrameNew());
    sources.push_back(c);
    AddResource("mount", "mount", "rzID_CLUMP", c, 0);
    fwtest::PacketBuilder b;
    b.Class("CSystemCommands").Text(0, "mount");
    b.Class("CStationaryWeapon").Int(1, TURRET_TYPE_CANNON).Float(2, 0.5f).Float(3, 0.75f).Float(4, 90.0f);
    // Commands 12, 13 and 14 carry 3, 1 and 2 and come out as the seat offset (1, 2, 3): the z
    // part is sent first.
    b.Float(5, -5.0f).Float(10, 7.0f).Float(12, 3.0f).Float(13, 1.0f).Float(14, 2.0f);
    const std::vector<std::uint8_t> &bytes = b.End().Bytes();
    objects.emplace_back(CEntityFactory::Create("CStationaryWeapon", CCommandPacket(bytes.data(), bytes.size())));
    CStationaryWeapon *gun = static_cast<CStationaryWeapon *>(objects.back().get());
    EXPECT_FLOAT_EQ(gun->GetHoldValueA(), 0.5f);
    EXPECT_FLOAT_EQ(gun->GetHoldValueB(), 0.75f);
    EXPECT_FLOAT_EQ(gun->Turret().yawCentre, 90.0f);
    EXPECT_FLOAT_EQ(gun->Turret().yaw, 90.0f) << "an unmanned gun faces its centre";
    EXPECT_FLOAT_EQ(gun->Turret().basePitch, -5.0f);
    Tick();
    // The seat offset (1, 2, 3) in the turret's frame, turned a quarter turn
    // about y with the turret.
    const Vector3 seat = gun->GetSeatPosition();
    // A quarter turn about y takes (x, y, z) to (z, y, −x), so (1, 2, 3) becomes (3, 2, −1).
    EXPECT_NEAR(seat.x, 3.0f, 1e-5f);
    EXPECT_NEAR(seat.y, 2.0f, 1e-5f);
    EXPECT_NEAR(seat.z, -1.0f, 1e-5f);
}

TEST_F(StationaryWeaponTest, AMountWithoutProxiesTakesNoBullets) {
    RzClumpModel *c = RzClumpModelNew();
    RzClumpModelSetFrame(c, RzFrameNew());
    sources.push_back(c);
    AddResource("mount", "mount", "rzID_CLUMP", c, 0);
    CStationaryWeapon *gun = Make(TURRET_TYPE_MINIGUN, "mount");
    // The proxy record exists even for a clump with nothing to build proxies from; it is just
    // empty, so code that reads it has to look at the count as well as the pointer.
    ASSERT_NE(gun->GetProxies(), nullptr);
    EXPECT_EQ(gun->GetProxies()->proxyCount, 0);
    EXPECT_NE(gun->GetProxies()->state, 2);
    BulletMessage ray = {};
    // The ray passes straight through the origin, where the gun stands, so the answer of 0 comes
    // from the lack of proxies and not from a miss.
    ray.start = {0.0f, 0.0f, -1.0f};
    ray.end = {0.0f, 0.0f, 1.0f};
    ray.live = 1;
    EXPECT_EQ(gun->TestBulletMessage(&ray), 0);
    // A few ticks show that the gun's frame work copes with an empty proxy record too.
    for (int i = 0; i < 3; ++i) {
        Tick();
    }
}

} // namespace

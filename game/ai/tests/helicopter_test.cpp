// The gunship: a two-frame model ("fire" at the root, "fire1" on its child)
// flying a 3 s looped animation on a clock of 1/64 s ticks, the hero stood
// where each case needs him. The fire window, the rate and the alternating
// muzzles, the aim cone, the gun sound's turns, the dust under the gun, the
// wind answer and a gun that must not fire.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animtestsupport.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "bulletmanager.h"
#include "commandpacket.h"
#include "crc32table.h"
#include "crcname.h"
#include "entityfactory.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "fysxstate.h"
#include "gameevents.h"
#include "helicopter.h"
#include "heroservices.h"
#include "resourcelist.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "weapondef.h"

namespace {

const float kHeliTick = 1.0f / 64.0f;

// Gives a frame the art's name tag.
bool NameHeliFrame(RzFrame *frame, const char *name) {
    RzpUserDataList *list = RzpUserDataFrameList(frame);
    if (!list || !RzpUserDataListSetBlockCount(list, 1)) {
        return false;
    }
    RzpUserDataBlockFill(&list->blocks[0], "heli.crc32name", RzpUserDataInteger, 1);
    RzpUserDataElement value;
    value.integer = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
    RzpUserDataBlockSetElement(&list->blocks[0], 0, value);
    return true;
}

struct HeliDustRecord {
    Vector3 point;
    Vector3 up;
};

class DustLog : public CGameEventListener {
public:
    DustLog() { SubscribeGameEventByName(this, &id, "dustSmoke"); }
    ~DustLog() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *data) override { seen.push_back(*static_cast<HeliDustRecord *>(data)); }
    std::uint32_t id = 0;
    std::vector<HeliDustRecord> seen;
};

// A flag that leans away from the gunship: it answers the wind with the
// address of its placement.
class WindVane : public CGameEventListener {
public:
    WindVane() { SubscribeGameEventByName(this, &id, "WindFromHelicopter"); }
    ~WindVane() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        *static_cast<RzAffineMatrix **>(data) = &matrix;
        ++answers;
    }
    std::uint32_t id = 0;
    RzAffineMatrix matrix{};
    int answers = 0;
};

class HelicopterTest : public animtest::AnimTest {
protected:
    void SetUp() override {
        animtest::AnimTest::SetUp();
        WeaponTableReset();
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        const RzBoundBox box = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
        MainWorld = CurrentWorld = RzBspWorldNew(&box);
        ASSERT_NE(BulletManagerCreate(), nullptr);
        savedHero_ = HeroModelPosition();
        savedFrameTime_ = FrameTime;
        FrameTime = kHeliTick;
        ASSERT_TRUE(arm_.Build());
        ASSERT_TRUE(NameHeliFrame(arm_.root, "fire"));
        ASSERT_TRUE(NameHeliFrame(arm_.child, "fire1"));
        ASSERT_NE(AddResource("heli", "heli", "rzID_CLUMP", arm_.clump, 0), nullptr);
        RztAnimClip *clip = animtest::MakeClip(0.0f, 3.0f);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(animtest::LoadResource("flight", "rzID_HANIMANIMATION", animtest::ClipChunk(clip)), nullptr);
        RztAnimClipDelete(clip);
        SetHero({0.0f, 0.0f, 500.0f});
    }
    void TearDown() override {
        objects_.clear();
        // The gunship's colliders split the physics tree when an earlier
        // test left its root with a world's bounds: the tree's nodes go
        // with it.
        Fysx().quadRoot.Clear();
        delete TheBulletManager;
        fake_.reset();
        arm_.Destroy();
        RzBspWorldDelete(MainWorld);
        MainWorld = CurrentWorld = nullptr;
        SetHeroModelPosition(savedHero_);
        FrameTime = savedFrameTime_;
        WeaponTableReset();
        animtest::AnimTest::TearDown();
    }
    static void SetHero(const Vector3 &p) { PublishHeroPosition(p); }
    // The gunship with its flight looped, firing on, the window from frame
    // 15 to frame 60 (0.5 s to 2 s), a cone of 0.5 rad, no spread; more
    // helicopter commands through extra.
    helicopter *Make(float rate, void (*extra)(fwtest::PacketBuilder &) = nullptr) {
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands").Text(0, "heli");
        b.Class("AnimBustable").Text(6, "flight").Int(7, 1).Int(0, 1);
        b.Class("helicopter").Float(0, 15.0f).Float(1, 60.0f).Float(3, rate).Float(4, 0.5f).Float(5, 0.0f);
        b.Int(6, 1).Int(7, 1);
        if (extra) {
            extra(b);
        }
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        objects_.emplace_back(CEntityFactory::Create("helicopter", CCommandPacket(bytes.data(), bytes.size())));
        return static_cast<helicopter *>(objects_.back().get());
    }
    static void Send(const char *name, void *data = nullptr) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), data);
    }
    static void Tick() { Send("RunTick"); }
    // Runs n ticks; the ticks (1-based, from the first of this run) at
    // which the gunship fired.
    static std::vector<int> Run(helicopter *h, int n) {
        std::vector<int> at;
        for (int i = 1; i <= n; ++i) {
            const int before = h->GetShotsFired();
            Tick();
            if (h->GetShotsFired() != before) {
                at.push_back(i);
            }
        }
        return at;
    }

    // The bullets launched this tick (moved once at most) that the gunship
    // fired toward the hero ahead (+z).
    static int NewBulletsTowardTheHero(helicopter *h) {
        int n = 0;
        const ListNode &active = TheBulletManager->ActiveBullets();
        for (ListNode *node = active.Next(); node != &active; node = node->Next()) {
            const Bullet *b = static_cast<const Bullet *>(node);
            n += b->age <= kHeliTick && b->shooter == static_cast<ShootableTarget *>(h) && b->matrix.at.z > 0.99f ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<physicstest::FakeCollisionWorld> fake_;
    std::vector<std::unique_ptr<CCommandHandler>> objects_;
    animtest::ArmModel arm_;
    Vector3 savedHero_{};
    float savedFrameTime_ = 0.0f;
};

TEST_F(HelicopterTest, FiresInItsWindowAtItsRateFromAlternatingMuzzles) {
    helicopter *h = Make(2.0f);
    ASSERT_NE(h, nullptr);
    // The animation time after tick k is k/64: the window opens past tick 32
    // and closes at tick 128.
    std::vector<int> muzzles;
    std::vector<int> at;
    int bullets = 0;
    for (int i = 1; i <= 192; ++i) {
        const int before = h->GetShotsFired();
        Tick();
        if (h->GetShotsFired() != before) {
            at.push_back(i);
            muzzles.push_back(h->GetLastShot().muzzle);
            bullets += NewBulletsTowardTheHero(h);
        }
        if (i == 32) {
            EXPECT_EQ(h->GetShotTimer(), 0.0f) << "the timer does not run before the window";
        }
    }
    EXPECT_EQ(at, (std::vector<int>{33, 65, 97})) << "one shot each 0.5 s of window time";
    ASSERT_EQ(muzzles.size(), 3u);
    EXPECT_NE(muzzles[0], muzzles[1]);
    EXPECT_NE(muzzles[1], muzzles[2]);
    const float timerAfterWindow = h->GetShotTimer();
    Run(h, 30);  // past the window, within the 3 s pass
    EXPECT_EQ(h->GetShotTimer(), timerAfterWindow);
    EXPECT_EQ(bullets, 3) << "each shot a bullet of the gunship's toward the hero";
}

TEST_F(HelicopterTest, GunsThatMustNotFire) {
    struct Case {
        const char *what;
        float rate;
        Vector3 hero;
        bool stopEvent;
        bool timerRuns;
    } cases[] = {
        {"rate 0: no time between shots", 0.0f, {0, 0, 500}, false, false},
        {"the hero behind the gun, out of the cone", 2.0f, {0, 0, -500}, false, true},
        {"switched off by its stop event", 2.0f, {0, 0, 500}, true, false},
    };
    for (const Case &c : cases) {
        SetHero(c.hero);
        helicopter *h = Make(c.rate, [](fwtest::PacketBuilder &b) { b.Text(8, "GunOn").Text(9, "GunOff"); });
        if (c.stopEvent) {
            Send("GunOff");
        }
        EXPECT_TRUE(Run(h, 128).empty()) << c.what;
        EXPECT_EQ(h->GetShotTimer() != 0.0f, c.timerRuns) << c.what;
        objects_.clear();
    }
    // The start event switches a stopped gun back on.
    SetHero({0, 0, 500});
    helicopter *h = Make(2.0f, [](fwtest::PacketBuilder &b) { b.Int(7, 0).Text(8, "GunOn").Text(9, "GunOff"); });
    EXPECT_TRUE(Run(h, 40).empty());
    Send("GunOn");
    EXPECT_FALSE(Run(h, 40).empty());
}

TEST_F(HelicopterTest, TheGunSoundsOnEightTurnsOfEverySixteen) {
    // At 64 shots a second it fires every tick.
    helicopter *h = Make(64.0f);
    Run(h, 32);
    int sounded = 0, fired = 0;
    for (int i = 0; i < 16; ++i) {
        const int before = h->GetShotsFired();
        Tick();
        ASSERT_EQ(h->GetShotsFired(), before + 1);
        ++fired;
        sounded += h->GetLastShot().sound ? 1 : 0;
    }
    EXPECT_EQ(fired, 16);
    EXPECT_EQ(sounded, 8);
}

TEST_F(HelicopterTest, DustRisesOnlyFromGroundWithinReach) {
    struct Case {
        float groundY;
        bool dust;
    } cases[] = {{-50.0f, true}, {-199.0f, true}, {-250.0f, false}};
    for (const Case &c : cases) {
        fake_.reset();  // the old world's teardown would undo the new one
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        fake_->AddFloor(c.groundY, 100.0f);
        DustLog log;
        Make(0.0f);
        Tick();
        if (c.dust) {
            ASSERT_EQ(log.seen.size(), 1u) << c.groundY;
            EXPECT_NEAR(log.seen[0].point.y, c.groundY, 1e-3f);
            EXPECT_EQ(log.seen[0].up.y, 1.0f);
        } else {
            EXPECT_TRUE(log.seen.empty()) << c.groundY;
        }
        objects_.clear();
    }
}

TEST_F(HelicopterTest, TheWindAnswerLeansAwayFromTheHero) {
    struct Case {
        Vector3 hero;
        Vector3 up;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{30, 7, 0}, {1, 0, 0}},  // straight under the vane: a fixed direction
        {{30, 0, -40}, {0, 0, 1}},
    };
    WindVane vane;
    vane.matrix.pos = {30.0f, 5.0f, 0.0f};
    Make(0.0f);
    for (const Case &c : cases) {
        SetHero(c.hero);
        Tick();
        EXPECT_NEAR(vane.matrix.up.x, c.up.x, 1e-6f);
        EXPECT_EQ(vane.matrix.up.y, 0.0f);
        EXPECT_NEAR(vane.matrix.up.z, c.up.z, 1e-6f);
    }
    EXPECT_EQ(vane.answers, 3);
}

TEST_F(HelicopterTest, AModelWithoutAFireFrameSkipsWindDustAndItsShots) {
    // A plain two-frame model, only its child named "fire1".
    animtest::ArmModel plain;
    ASSERT_TRUE(plain.Build());
    ASSERT_TRUE(NameHeliFrame(plain.child, "fire1"));
    ASSERT_NE(AddResource("plain", "plain", "rzID_CLUMP", plain.clump, 0), nullptr);
    fake_->AddFloor(-50.0f, 100.0f);
    DustLog dust;
    WindVane vane;
    fwtest::PacketBuilder b;
    b.Class("CSystemCommands").Text(0, "plain");
    b.Class("AnimBustable").Text(6, "flight").Int(7, 1).Int(0, 1);
    b.Class("helicopter").Float(0, 0.0f).Float(1, 90.0f).Float(3, 64.0f).Float(4, 3.0f).Int(7, 1);
    const std::vector<std::uint8_t> &bytes = b.End().Bytes();
    std::unique_ptr<CCommandHandler> o(CEntityFactory::Create("helicopter", CCommandPacket(bytes.data(), bytes.size())));
    helicopter *h = static_cast<helicopter *>(o.get());
    ASSERT_NE(h, nullptr);
    const std::vector<int> at = Run(h, 40);
    EXPECT_TRUE(dust.seen.empty());
    EXPECT_EQ(vane.answers, 0);
    // Only the turns of "fire1" fire: every other tick.
    EXPECT_EQ(at.size(), 20u);
    EXPECT_EQ(h->GetLastShot().muzzle, HELICOPTER_MUZZLE_FIRE1);
    o.reset();
    plain.Destroy();
}

TEST_F(HelicopterTest, RunningOutOfMemoryLeavesNothingBehind) {
    fwtest::PacketBuilder b;
    b.Class("CSystemCommands").Text(0, "heli");
    b.Class("AnimBustable").Text(6, "flight").Int(7, 1).Int(0, 1);
    b.Class("helicopter").Float(1, 90.0f).Float(3, 64.0f).Float(4, 3.0f).Int(7, 1).Text(8, "GunOn").Text(10, "At");
    b.Text(11, "fire1");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    const int runs = fwtest::OutOfMemorySweep([&] {
        std::unique_ptr<CCommandHandler> o(
            CEntityFactory::Create("helicopter", CCommandPacket(bytes.data(), bytes.size())));
        auto *h = static_cast<helicopter *>(o.get());
        if (h) {
            Run(h, 40);
        }
        return h && h->GetSlotController(0) && h->GetShotsFired() > 0;
    });
    EXPECT_GT(runs, 3);
}

} // namespace

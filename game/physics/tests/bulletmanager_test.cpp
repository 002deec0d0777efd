// The bullet manager: the rings, the tick walk, the grenade launcher.
#include <gtest/gtest.h>

#include "bulletmanager.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "listnode.h"
#include "weapondef.h"

namespace {

// Gives each test a fresh weapon table, a 1/60 s frame and an identity muzzle. Tests create the
// bullet manager themselves and TearDown deletes it.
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
        // Deleting a null pointer does nothing, so a test without a manager passes through here
        // too. List operations still queued are processed before the base fixture is torn down.
        delete TheBulletManager;
        ProcessDeferredListOps();
        WeaponTableReset();
        FrameworkTest::TearDown();
    }
    void Tick() {
        // The queued operations run after the event, so a node that a listener queued for
        // unlinking is out of its list when Tick returns.
        SendGameEvent(&runTick_, nullptr);
        ProcessDeferredListOps();
    }
    static std::size_t Count(const ListNode &list) {
        std::size_t n = 0;
        // The list is a ring and its head isn't a record: the walk ends on coming back to it, and
        // a head linked to itself counts 0.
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
    // Starts at 1 because the shot above already took a record; the loop fills the pool exactly.
    for (int i = 1; i < BULLET_POOL_SIZE; ++i) {
        FireBullet(&muzzle_, nullptr, 100.0f, 3, 1, 0, 0.01f, 6, 0);
    }
    EXPECT_EQ(Count(TheBulletManager->ActiveBullets()), static_cast<std::size_t>(BULLET_POOL_SIZE));
    // One shot more than the pool holds: the oldest record is reused and moves to the front, so
    // the count stays the same.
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
    // The limit of 100 keeps a bullet that never ends from hanging the test.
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
    // The loop covered trails two to four; this tick finds none left and the record leaves its
    // list.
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
        // The nodes join the list and are queued to leave it within the same event, so they share
        // the deferred queue with the manager's own bullets and sparks.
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
        // Each tick adds 5 bullets and 5 × 16 = 80 sparks, in total 600 and 9600, to keep the
        // pools and the queue busy.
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
    // The listener is a local object, so it must be unsubscribed before it goes out of scope; a
    // later RunTick would otherwise call a destroyed object.
    UnsubscribeGameEvent(&other, &runTick_);
    ProcessDeferredListOps();
}

} // namespace

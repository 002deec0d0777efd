// Weapon objects: the clip, the trigger and accuracy state, shots into
// bullets and pellets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bulletmanager.h"
#include "cweapon.h"
#include "hero.h"
#include "frontendstandin.h"
#include "fwtestfixture.h"
#include "weapondef.h"

namespace {

// The weapon table and the ammunition option are global, so TearDown puts them back for the next
// test.
class CWeaponTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        WeaponTableReset();
    }
    void TearDown() override {
        delete TheBulletManager;
        WeaponTableReset();
        GameOptionUnlimitedAmmunition = 0;
        FrameworkTest::TearDown();
    }
};

TEST_F(CWeaponTest, ReloadFromAPool) {
    const struct {
        // The last column is what Reload returns: the room in the clip before loading, even if the
        // pool can't fill it. With 3 in the pool and 2 of 6 rounds loaded it returns 4, though
        // just 3 move over.
        std::int32_t pool, rounds, poolAfter, roundsAfter, missing;
    } rows[] = {
        {30, 2, 26, 6, 4},  // enough in the pool
        {3, 2, 0, 5, 4},    // the pool runs dry
        {4, 2, 0, 6, 4},    // exactly what is missing: the pool is emptied
        {9, 6, 9, 6, 0},    // a full clip takes nothing
    };
    for (const auto &r : rows) {
        CWeapon weapon(3, 0.01f);
        weapon.SetRounds(r.rounds);
        std::int32_t pool = r.pool;
        EXPECT_EQ(weapon.Reload(&pool), r.missing) << r.pool;
        EXPECT_EQ(pool, r.poolAfter) << r.pool;
        EXPECT_EQ(weapon.GetRounds(), r.roundsAfter) << r.pool;
    }
    CWeapon weapon(3, 0.01f);
    weapon.SetRounds(1);
    // Without a pool the clip is filled from nothing: 1 round becomes 6 and the 5 missing are
    // returned.
    EXPECT_EQ(weapon.Reload(nullptr), 5);
    EXPECT_EQ(weapon.GetRounds(), 6);
}

TEST_F(CWeaponTest, TriggerCooldownAndAccuracy) {
    CWeapon weapon(3, 0.01f);
    weapon.Update(1.0f / 60.0f);
    EXPECT_FALSE(weapon.CanFire());  // no new press
    weapon.PullTrigger(1, 0);
    EXPECT_TRUE(weapon.IsTriggerPressed());
    EXPECT_TRUE(weapon.CanFire());
    weapon.RegisterShot(0.5f, 0.2f);
    // 1 − 0.007 lies below the default minimum accuracy of 100.
    EXPECT_FLOAT_EQ(weapon.GetAccuracy(), 100.0f);
    EXPECT_FLOAT_EQ(weapon.GetSecondAccuracy(), 0.993f);
    // A tenth of a second doesn't outlast the cooldown of the registered shot, so the next pull is
    // refused although it is a new press.
    weapon.Update(0.1f);
    EXPECT_TRUE(weapon.IsInBurst());
    weapon.PullTrigger(1, 0);
    EXPECT_FALSE(weapon.CanFire());  // cooldown
    // With no rounds an ordinary pull leaves the weapon idle; a pull with 1 as its second argument
    // still gets through.
    weapon.SetRounds(0);
    weapon.Update(1.0f);
    weapon.PullTrigger(1, 0);
    EXPECT_TRUE(weapon.IsEmptyIdle());
    EXPECT_FALSE(weapon.CanFire());
    weapon.PullTrigger(1, 1);
    EXPECT_TRUE(weapon.CanFire());  // forced: the shot becomes a dry fire
    // The flag outranks the forced pull, which is still in effect here.
    weapon.AddFlags(WEAPON_FLAG_BLOCKED);
    EXPECT_FALSE(weapon.CanFire());
    // Starts at 7 so that the 0 expected below can't be a leftover: Fire has to write it.
    std::int32_t fired = 7;
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    weapon.Update(0.0f);
    EXPECT_FLOAT_EQ(weapon.Fire(&m, nullptr, &fired, 0, 1), 0.1f);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(weapon.GetRounds(), 0);
}

TEST_F(CWeaponTest, PelletsFanOutAroundTheMuzzle) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    WeaponDef *d = WeaponGetDef(11);
    d->pellets = 6;
    d->pelletSpread = 0.2f;
    CWeapon weapon(11, 0.01f);
    weapon.Update(0.0f);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.pos = RzV3d{1.0f, 2.0f, 3.0f};
    std::int32_t fired = 0;
    weapon.Fire(&m, nullptr, &fired, 0, 1);
    EXPECT_EQ(fired, 1);
    // The clip counts shots, not pellets: six bullets cost one round, from 6 to 5.
    EXPECT_EQ(weapon.GetRounds(), 5);
    std::vector<const Bullet *> shots;
    const ListNode &list = TheBulletManager->ActiveBullets();
    for (const ListNode *n = list.Next(); n != &list; n = n->Next()) {
        // The cast holds because the manager's active list links Bullet records.
        shots.push_back(static_cast<const Bullet *>(n));
    }
    ASSERT_EQ(shots.size(), 6u);
    // The newest is at the front: the first bullet is last, along the muzzle.
    const Bullet *first = shots.back();
    EXPECT_FLOAT_EQ(first->velocity.z, 15.0f);
    EXPECT_FLOAT_EQ(first->velocity.x, 0.0f);
    // Leaves out the last entry, which is the first bullet checked above. Writing i + 1 < size
    // avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < shots.size(); ++i) {
        const Bullet *p = shots[i];
        EXPECT_FLOAT_EQ(p->origin.x, 1.0f);
        EXPECT_FLOAT_EQ(p->origin.z, 3.0f);
        EXPECT_EQ(p->tracerOn, 0);
        EXPECT_EQ(p->muzzleTicks, 0);
        // Each pellet leaves within the spread of the muzzle's direction.
        const Vector3 at = p->velocity * (1.0f / 15.0f);
        EXPECT_NEAR(at.Length(), 1.0f, 1e-4f) << i;
        // Rounding can lift z slightly above 1, where acos gives NaN and the comparison fails,
        // hence the cap. The angle may reach 0.2 × 1.5 = 0.3 radians.
        EXPECT_LT(std::acos(std::fmin(at.z, 1.0f)), 0.2f * 1.5f) << i;
    }
}

TEST_F(CWeaponTest, UnlimitedAmmunitionSparesOnlyTheHero) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    GameOptionUnlimitedAmmunition = 1;
    CWeapon weapon(3, 0.01f);
    weapon.Update(0.0f);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    std::int32_t fired = 0;
    // The address of a plain int serves as a shooter that isn't the hero; that shot takes a round
    // in spite of the option.
    int enemy = 0;
    weapon.Fire(&m, &enemy, &fired, 0, 1);
    EXPECT_EQ(weapon.GetRounds(), 5);
    hero h;
    // Ten seconds let the cooldown of the first shot pass, so the hero's shot really goes off and
    // the 5 rounds left are spared, not merely unused.
    weapon.Update(10.0f);
    weapon.Fire(&m, &h, &fired, 0, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(weapon.GetRounds(), 5);
    EXPECT_TRUE(IsHeroShooter(&h));
    EXPECT_EQ(IsHeroInSniperScope(), 0);
    h.sniperScope = 1;
    EXPECT_EQ(IsHeroInSniperScope(), 1);
}

} // namespace

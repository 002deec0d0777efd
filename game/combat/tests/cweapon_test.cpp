// Weapon objects: the clip, the trigger and accuracy state, shots into
// bullets and pellets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bulletmanager.h"
#include "cweapon.h"
#include "hero.h"
#include "gameoptions.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "fysxstate.h"
#include "fysxsimplex.h"
#include "gamerandom.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "renderextensions.h"
#include "rzpusrdat.h"
#include "simplexclumpfixture.h"
#include "simplexmodel.h"
#include "weapondef.h"

namespace {

class CWeaponTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        WeaponTableReset();
    }
    void TearDown() override {
        delete TheBulletManager;
        WeaponTableReset();
        GameOptions.unlimitedAmmunition = 0;
        FrameworkTest::TearDown();
    }
};

TEST_F(CWeaponTest, ReloadFromAPool) {
    const struct {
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
    weapon.Update(0.1f);
    EXPECT_TRUE(weapon.IsInBurst());
    weapon.PullTrigger(1, 0);
    EXPECT_FALSE(weapon.CanFire());  // cooldown
    weapon.SetRounds(0);
    weapon.Update(1.0f);
    weapon.PullTrigger(1, 0);
    EXPECT_TRUE(weapon.IsEmptyIdle());
    EXPECT_FALSE(weapon.CanFire());
    weapon.PullTrigger(1, 1);
    EXPECT_TRUE(weapon.CanFire());  // forced: the shot becomes a dry fire
    weapon.AddFlags(WEAPON_FLAG_BLOCKED);
    EXPECT_FALSE(weapon.CanFire());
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
    d->fireEffect = nullptr;  // the pellets alone draw from the game generator
    CWeapon weapon(11, 0.01f);
    weapon.Update(0.0f);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.pos = RzV3d{1.0f, 2.0f, 3.0f};
    std::int32_t fired = 0;
    GameRandomState = 4242;
    weapon.Fire(&m, nullptr, &fired, 0, 1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(weapon.GetRounds(), 5);
    std::vector<const Bullet *> shots;
    const ListNode &list = TheBulletManager->ActiveBullets();
    for (const ListNode *n = list.Next(); n != &list; n = n->Next()) {
        shots.push_back(static_cast<const Bullet *>(n));
    }
    ASSERT_EQ(shots.size(), 6u);
    // The newest is at the front: the first bullet is last, along the muzzle.
    const Bullet *first = shots.back();
    EXPECT_FLOAT_EQ(first->velocity.z, 15.0f);
    EXPECT_FLOAT_EQ(first->velocity.x, 0.0f);
    for (std::size_t i = 0; i + 1 < shots.size(); ++i) {
        const Bullet *p = shots[i];
        EXPECT_FLOAT_EQ(p->origin.x, 1.0f);
        EXPECT_FLOAT_EQ(p->origin.z, 3.0f);
        EXPECT_EQ(p->tracerOn, 0);
        EXPECT_EQ(p->muzzleTicks, 0);
        // Each pellet leaves within the spread of the muzzle's direction.
        const Vector3 at = p->velocity * (1.0f / 15.0f);
        EXPECT_NEAR(at.Length(), 1.0f, 1e-4f) << i;
        EXPECT_LT(std::acos(std::fmin(at.z, 1.0f)), 0.2f * 1.5f) << i;
    }
    // Pellet k (1 to 5, the oldest after the first bullet) leaves at
    // theta = k × 60°: turned by a cos theta about y, then b sin theta about
    // x, then c sin theta about z, with a, b, c its three spread draws.
    GameRandomState = 4242;
    for (int k = 1; k < 6; ++k) {
        const float a = 0.2f * RandomFloat();
        const float b = 0.2f * RandomFloat();
        const float c = 0.2f * RandomFloat();
        const double theta = k * 3.14159265358979 / 3.0;
        const double alpha = a * std::cos(theta);
        const double beta = b * std::sin(theta);
        const double gamma = c * std::sin(theta);
        const double x = std::sin(alpha) * std::cos(gamma) + std::cos(alpha) * std::sin(beta) * std::sin(gamma);
        const double y = std::sin(alpha) * std::sin(gamma) - std::cos(alpha) * std::sin(beta) * std::cos(gamma);
        const double z = std::cos(alpha) * std::cos(beta);
        const Vector3 at = shots[static_cast<std::size_t>(5 - k)]->velocity * (1.0f / 15.0f);
        EXPECT_NEAR(at.x, x, 1e-5) << k;
        EXPECT_NEAR(at.y, y, 1e-5) << k;
        EXPECT_NEAR(at.z, z, 1e-5) << k;
    }
}

// The base of a mounted gun has no definition: it clicks empty and, given
// rounds, fires with no cooldown of its own.
TEST_F(CWeaponTest, TheBaseWithoutADefinitionFires) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    CWeapon base(0.01f);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    std::int32_t fired = 7;
    base.Update(0.0f);
    EXPECT_FLOAT_EQ(base.Fire(&m, nullptr, &fired, 0, 1), 0.1f);
    EXPECT_EQ(fired, 0);
    base.SetRounds(3);
    base.Update(0.0f);
    EXPECT_FLOAT_EQ(base.Fire(&m, nullptr, &fired, 0, 1), 0.0f);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(base.GetRounds(), 2);
}

TEST_F(CWeaponTest, UnlimitedAmmunitionSparesOnlyTheHero) {
    ASSERT_NE(BulletManagerCreate(), nullptr);
    GameOptions.unlimitedAmmunition = 1;
    CWeapon weapon(3, 0.01f);
    weapon.Update(0.0f);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    std::int32_t fired = 0;
    struct : BulletShooter {} enemy;
    weapon.Fire(&m, &enemy, &fired, 0, 1);
    EXPECT_EQ(weapon.GetRounds(), 5);
    hero h;
    weapon.Update(10.0f);
    weapon.Fire(&m, &h, &fired, 0, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(weapon.GetRounds(), 5);
    EXPECT_TRUE(IsHeroShooter(&h));
    EXPECT_EQ(IsHeroInSniperScope(), 0);
    h.scopeOn = 1;
    EXPECT_EQ(IsHeroInSniperScope(), 1);
}

// Spent cases: the definition's shell ring of simplex models and the gun's
// shell port, a frame named "shellout" one unit above the grip.
class CWeaponShellTest : public CWeaponTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void SetUp() override {
        CWeaponTest::SetUp();
        caseModel_ = physicstest::ModelWithSimplexText();
        ASSERT_NE(caseModel_, nullptr);
        gun_ = RzClumpModelNew();
        RzFrame *root = RzFrameNew();
        RzFrame *port = RzFrameNew();
        ASSERT_TRUE(gun_ && root && port);
        RzClumpModelSetFrame(gun_, root);
        RzFrameAddChild(root, port);
        const RzV3d up{0.0f, 1.0f, 0.0f};
        RzFrameTranslateBy(port, &up, RZ_COMBINE_REPLACE);
        ASSERT_TRUE(physicstest::NameFrame(port, "shellout"));
    }
    void TearDown() override {
        WeaponTableReset();
        RzClumpModelDelete(gun_);
        RzClumpModelDelete(caseModel_);
        CWeaponTest::TearDown();
    }
    RzClumpModel *caseModel_ = nullptr;
    RzClumpModel *gun_ = nullptr;
};

TEST_F(CWeaponShellTest, ShellArraysAreBuiltWholeOrLeftEmpty) {
    WeaponDef *d = WeaponGetDef(3);
    ASSERT_TRUE(WeaponDef::CreateShells(d, 3, caseModel_));
    ASSERT_EQ(d->shellCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(d->shells[i].clump, nullptr) << i;
        ASSERT_NE(d->shells[i].body, nullptr) << i;
        EXPECT_EQ(d->shells[i].body->state, 0) << i;
        EXPECT_FLOAT_EQ(d->shells[i].light.brightness, 1.0f) << i;
    }
    // A model without simplex data makes no shell: the array stays, empty.
    EXPECT_FALSE(WeaponDef::CreateShells(d, 2, nullptr));
    EXPECT_EQ(d->shellCount, 2);
    ASSERT_NE(d->shells, nullptr);
    EXPECT_EQ(d->shells[1].clump, nullptr);
    EXPECT_TRUE(WeaponDef::CreateShells(d, 0, caseModel_));
    EXPECT_EQ(d->shells, nullptr);
    EXPECT_EQ(Fysx().simplexList.First(), nullptr);
    // Without memory there is no array and no count; a partial array keeps
    // its count and only whole records.
    fwtest::OutOfMemorySweep([&] {
        const bool made = WeaponDef::CreateShells(d, 3, caseModel_);
        if (!d->shells) {
            EXPECT_EQ(d->shellCount, 0);
        }
        for (int i = 0; i < d->shellCount; ++i) {
            EXPECT_EQ(d->shells[i].clump == nullptr, d->shells[i].body == nullptr) << i;
        }
        WeaponDef::DestroyShells(d);
        EXPECT_EQ(Fysx().simplexList.First(), nullptr);
        return made;
    });
}

TEST_F(CWeaponShellTest, OnlyTheHerosVisibleShotsEjectAShell) {
    WeaponDef *d = WeaponGetDef(3);
    d->model = gun_;
    d->shellSpeed = 6.0f;
    d->cooldown = 0.0f;
    ASSERT_TRUE(WeaponDef::CreateShells(d, 2, caseModel_));
    ASSERT_NE(BulletManagerCreate(), nullptr);
    hero h;
    const struct {
        std::int32_t source;
        bool hidden;
        std::int32_t scope;
        bool ejects;
    } rows[] = {
        {0, false, 0, true},   // the hero's shot
        {1, false, 0, false},  // anyone else's
        {0, true, 0, false},   // a hidden gun
        {0, false, 1, false},  // in the sniper scope
    };
    for (const auto &r : rows) {
        CWeapon weapon(3, 0.25f);
        ASSERT_NE(weapon.GetModel(), nullptr);
        if (r.hidden) {
            weapon.Hide();
        }
        h.scopeOn = r.scope;
        weapon.Update(0.0f);
        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        std::int32_t fired = 0;
        const std::int32_t next = d->nextShell;
        weapon.Fire(&m, &h, &fired, 0, r.source);
        EXPECT_EQ(fired, 1);
        SimplexModel &shell = d->shells[next];
        EXPECT_EQ(d->nextShell, r.ejects ? (next + 1) % 2 : next) << r.source << r.hidden << r.scope;
        EXPECT_EQ(shell.body->state, r.ejects ? 2 : 0) << r.source << r.hidden << r.scope;
        if (r.ejects) {
            // Placed at the port and thrown along its at-vector.
            EXPECT_FLOAT_EQ(shell.body->lifetime, 10.0f);
            EXPECT_NE(shell.body->flags & 0x2u, 0u);
            const Vector3 moved = *shell.body->Current(0) - *shell.body->Previous(0);
            EXPECT_NEAR(moved.z, 6.0f / 60.0f, 1e-5f);
            EXPECT_NEAR(moved.x, 0.0f, 1e-5f);
            shell.Deactivate();
        }
    }
    h.scopeOn = 0;
}

} // namespace

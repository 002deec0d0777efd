// The weapon in the hero's hand: its grip on the gun bone the row names,
// following the pose, holstered by a row that names no bone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animcontroller.h"
#include "baclump.h"
#include "baframe.h"
#include "cweapon.h"
#include "entityfactory.h"
#include "../../presentation/tests/figuretestfixture.h"
#include "../../bodies/tests/simplexclumpfixture.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "herotestlevel.h"
#include "plcore/bastream.h"
#include "samplehero.h"
#include "streamchunkhandler.h"
#include "weapondef.h"

namespace {

const std::int32_t kHandHeroId = 4002;

class HeroHandTest : public figuretest::FigureTest {
protected:
    void SetUp() override {
        figuretest::FigureTest::SetUp();
        WeaponTableReset();
    }
    void TearDown() override {
        herotest::TakeWeaponFromHero(weapon_);
        delete weapon_;
        WeaponTableReset();
        if (gun_) {
            RzClumpModelDelete(gun_);
        }
        figuretest::FigureTest::TearDown();
    }
    static hero *Read() {
        const float start[3] = {3.0f, -15.0f, 32.0f};
        return herotest::ReadSampleHero(kHandHeroId, start);
    }
    // A rifle (type 3) whose model has its "handle" grip at the origin and
    // its muzzle ahead, held in slot 3.
    CWeapon *Arm(hero *h) {
        gun_ = RzClumpModelNew();
        RzFrame *root = RzFrameNew();
        RzFrame *handle = RzFrameNew();
        RzFrame *fire = RzFrameNew();
        if (!gun_ || !root || !handle || !fire) {
            return nullptr;
        }
        RzClumpModelSetFrame(gun_, root);
        RzFrameAddChild(root, handle);
        RzFrameAddChild(root, fire);
        const RzV3d ahead{0.0f, 0.0f, -3.0f};
        RzFrameTranslateBy(fire, &ahead, RZ_COMBINE_REPLACE);
        if (!physicstest::NameFrame(handle, "handle") || !physicstest::NameFrame(fire, "fire")) {
            return nullptr;
        }
        WeaponGetDef(3)->model = gun_;
        weapon_ = new CWeapon(3, 0.25f);
        h->weapons.slot = 3;
        h->weapons.slots[3] = {weapon_, 0, 1};
        h->weapons.held = weapon_;
        return weapon_;
    }
    // Plays the row to its end of fade and a little into it.
    static void Play(hero *h, int row) {
        AnimController *anim = h->Animation();
        anim->PlaySlot(row);
        anim->Advance(0.25f, nullptr, nullptr);
    }
    static void ExpectSameMatrix(const RzAffineMatrix &a, const RzAffineMatrix &b, const char *what) {
        const RzV3d *pa[] = {&a.right, &a.up, &a.at, &a.pos};
        const RzV3d *pb[] = {&b.right, &b.up, &b.at, &b.pos};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(pa[i]->x, pb[i]->x, 1e-4f) << what << " row " << i;
            EXPECT_NEAR(pa[i]->y, pb[i]->y, 1e-4f) << what << " row " << i;
            EXPECT_NEAR(pa[i]->z, pb[i]->z, 1e-4f) << what << " row " << i;
        }
    }
    CWeapon *weapon_ = nullptr;
    RzClumpModel *gun_ = nullptr;
};

TEST_F(HeroHandTest, TheGripSitsOnTheGunBoneTheRowNamesAndANamelessRowHolsters) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->Animation(), nullptr);
    CWeapon *w = Arm(h);
    ASSERT_NE(w, nullptr);
    // The weapon holds a copy of the model: its grip is read through it.
    ASSERT_NE(w->GetModel(), nullptr);
    ASSERT_NE(w->GetHandlePosition(), nullptr);
    auto grip = [w]() {
        RzAffineMatrix m = *RzFrameWorldMatrix(RzClumpModelFrame(w->GetModel()));
        m.pos = *w->GetHandlePosition();
        return m;
    };

    const struct {
        int row;
        int bone;  // the gun bone slot the grip lands on; −1: holstered
    } rows[] = {
        {4, HERO_BONE_GUN_RIGHT},   // "H025_s_shoot"
        {80, HERO_BONE_GUN_LEFT},   // a throw while walking: the left hand
        {243, -1},                  // placing a bomb: both hands busy
        {0, HERO_BONE_GUN_RIGHT},   // back at the stance: drawn again
    };
    for (const auto &r : rows) {
        Play(h, r.row);
        const RzAffineMatrix before = grip();
        const int answer = HeroAttachWeaponToHand(h);
        if (r.bone < 0) {
            EXPECT_EQ(answer, 1) << r.row;
            EXPECT_TRUE(w->IsHidden()) << r.row;
            ExpectSameMatrix(grip(), before, "holstered weapon stays");
            continue;
        }
        EXPECT_EQ(answer, 0) << r.row;
        SCOPED_TRACE(r.row);
        EXPECT_FALSE(w->IsHidden()) << r.row;
        RzFrame *bone = h->Animation()->FindBoneFrame(h->boneIds[r.bone]);
        ASSERT_NE(bone, nullptr) << r.row;
        ExpectSameMatrix(grip(), *RzFrameWorldMatrix(bone), "grip on the bone");
    }

    // The pose moves on: the grip follows the bone.
    h->Animation()->Advance(0.4f, nullptr, nullptr);
    HeroAttachWeaponToHand(h);
    RzFrame *bone = h->Animation()->FindBoneFrame(h->boneIds[HERO_BONE_GUN_RIGHT]);
    ExpectSameMatrix(grip(), *RzFrameWorldMatrix(bone), "after the pose moved");
}

TEST_F(HeroHandTest, NothingWithoutAWeapon) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    h->weapons.held = nullptr;
    EXPECT_EQ(HeroAttachWeaponToHand(h), 0);
    EXPECT_EQ(HeroAttachWeaponToHand(nullptr), 0);
}

} // namespace

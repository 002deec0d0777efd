// An enemy of the running demo level shot in the chest by the hero's rifle,
// standing on the ground where the level set it down, dies without sliding
// away: it goes dying (state 2), then lies (state 3) a few units from where
// it stood, "ManDown" goes out once and a comrade in view takes it
// (stimulus 14 in the log). With the
// view turned away the body goes once it has lain off screen for more than
// two seconds (121 frames at 1/60 s; the test's ticks last 17 ms), and the
// dead-body count is back to 0; the lying body's shadow is a lying body's.
// A head shot knocks a hat off, and it falls to the ground.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "demoaim.h"
#include "demoview.h"
#include "enemylog.h"
#include "frameloop.h"
#include "enemy.h"
#include "enemybody.h"
#include "gameutilities.h"
#include "charactershadow.h"
#include "shadowsystem.h"
#include "simplexmodel.h"
#include "fwlog.h"
#include "fysxpickup.h"
#include "fysxstate.h"
#include "pickuprules.h"
#include "weapondef.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "heardevents.h"
#include "hero.h"
#include "heroservices.h"
#include "samplelocomotion.h"
#include "../../enemytestaccess.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

using fwtest::EventCounter;

bool Listed(const Cenemy1 *enemy) {
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e == enemy) {
            return true;
        }
    }
    return false;
}

// The enemy with a body (and, when asked, a hat on) nearest the point,
// once the wave has woken them (at most 60 frames); null when none woke.
Cenemy1 *NearestWokenEnemy(fwtest::DemoView &view, const Vector3 &point, bool withHat) {
    Cenemy1 *target = nullptr;
    for (int frame = 0; frame < 60 && target == nullptr; ++frame) {
        view.Run(1);
        float nearest = 1e9f;
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
            const float d = (e->position - point).Length();
            if (e->BodySlot() != nullptr && e->state == ENEMY_STATE_ACTIVE &&
                (!withHat || EnemyTestAccess::attachmentShown(*e)[ENEMY_ATTACHMENT_HAT]) && d < nearest) {
                nearest = d;
                target = e;
            }
        }
    }
    return target;
}

TEST(EnemyDeathTest, AChestShotKillsAndTheBodyGoesOnceOutOfView) {
    fwtest::StimulusLog trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc previous = LogSetCapture(fwtest::CollectStimulusLines, &trace);
    EventCounter manDown("ManDown");
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemydeath_data");
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    view.Look(start + Vector3{0.0f, 30.0f, -30.0f}, start + Vector3{0.0f, 0.0f, 140.0f});
    Cenemy1 *target = started ? NearestWokenEnemy(view, start, false) : nullptr;
    bool dying = false, lying = false;
    int deadBodies = -1, removedAt = -1, frames = 0;
    std::int32_t shadowMode = -1;
    float tick = 0.0f;
    // Where the enemy stood when shot, and how far from there (along the
    // ground) its body went while it died.
    Vector3 shotAt = {0.0f, 0.0f, 0.0f};
    float farthest = 0.0f;
    if (target != nullptr && TheHero != nullptr && TheHero->weapons.held != nullptr) {
        // The rifle's shot from 30 units before the chest, toward the hero's
        // start, straight at it.
        const Vector3 chest = target->position + Vector3{0.0f, 12.0f, 0.0f};
        Vector3 back = start - target->position;
        back.y = 0.0f;
        back.Normalize();
        shotAt = target->position;
        fwtest::FireHeroWeaponAt(chest + back * 30.0f, chest);
        // Dying, then lying.
        bool gone = false;
        for (; frames < 600 && !lying && !gone; ++frames) {
            view.Run(1);
            gone = !Listed(target);  // deleted: read no more of it
            dying = dying || (!gone && target->state == ENEMY_STATE_DYING);
            lying = !gone && target->state == ENEMY_STATE_SETTLING;
            if (!gone) {
                const float dx = target->position.x - shotAt.x, dz = target->position.z - shotAt.z;
                farthest = std::fmax(farthest, std::sqrt(dx * dx + dz * dz));
            }
        }
        EXPECT_FALSE(gone) << "the enemy was deleted before its body lay still, after " << frames << " frames";
        deadBodies = TheEnemies.deadBodies;
        if (!gone && target->BodySlot() != nullptr && target->BodySlot()->shadow != nullptr) {
            shadowMode = target->BodySlot()->shadow->GetMode();
        }
        // The view turned away from the enemies: the body goes.
        view.Look(start + Vector3{0.0f, 30.0f, 30.0f}, start + Vector3{0.0f, 0.0f, -140.0f});
        for (int k = 0; lying && k < 300 && removedAt < 0; ++k) {
            view.Run(1);
            tick = FrameTime;
            if (!Listed(target) || target->state == ENEMY_STATE_REMOVED) {
                removedAt = k + 1;
            }
        }
    }
    const int deadAfter = TheEnemies.deadBodies;
    view.Stop();
    LogSetCapture(previous, nullptr);
    LogSetMinimumLevel(level);

    ASSERT_TRUE(started);
    ASSERT_NE(target, nullptr) << "no enemy with a body woke";
    EXPECT_TRUE(dying);
    EXPECT_TRUE(lying) << "the enemy did not die within " << frames << " frames";
    EXPECT_EQ(manDown.count, 1);
    EXPECT_EQ(deadBodies, 1);
    // It stood on the course's ground when shot (its level data places it
    // there and it is set down on it), and the shot throws the body a few
    // units back, not along the ground out of view.
    EXPECT_NEAR(shotAt.y, sample::kCourseGround, 0.5f);
    EXPECT_LT(farthest, 20.0f) << "the dying body went " << farthest << " units from where it was shot";
    // The body casts a shadow, now that of a body lying on the ground.
    EXPECT_EQ(shadowMode, SHADOW_MODE_LYING);
    EXPECT_GT(fwtest::StimulusLines(trace, ": stimulus 14"), 0) << "no comrade saw the body fall";
    // More than two seconds of frames off screen (the first turned frame may
    // still see it).
    ASSERT_GT(tick, 0.0f);
    const int expected = static_cast<int>(std::floor(2.0f / tick)) + 1;
    EXPECT_GE(removedAt, expected);
    EXPECT_LE(removedAt, expected + 2);
    EXPECT_EQ(deadAfter, 0);
}

// An enemy shot in the chest while it drops the last units onto the
// course's ground (lifted 2.5 units and falling, as after a ledge) lies
// close to where it came down: its death is fitted against the scenery
// from its bones where the body shows them, not from a pose left over
// from before its last cross-fade, at the world's origin.
TEST(EnemyDeathTest, AnEnemyShotWhileFallingLiesWhereItCameDown) {
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemyfall_data");
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    view.Look(start + Vector3{0.0f, 30.0f, -30.0f}, start + Vector3{0.0f, 0.0f, 140.0f});
    Cenemy1 *target = started ? NearestWokenEnemy(view, start, false) : nullptr;
    Vector3 shotAt = {0.0f, 0.0f, 0.0f}, restAt = {0.0f, 0.0f, 0.0f};
    float farthest = 0.0f;
    bool lying = false;
    if (target != nullptr && TheHero != nullptr && TheHero->weapons.held != nullptr) {
        target->position.y += 2.5f;
        target->velocity = {0.0f, -0.45f, 0.0f};
        target->grounded = false;
        shotAt = target->position;
        const Vector3 chest = target->position + Vector3{0.0f, 12.0f, 0.0f};
        Vector3 back = start - target->position;
        back.y = 0.0f;
        back.Normalize();
        fwtest::FireHeroWeaponAt(chest + back * 30.0f, chest);
        for (int frame = 0; frame < 600 && !lying && Listed(target); ++frame) {
            view.Run(1);
            if (!Listed(target)) {
                break;
            }
            const float dx = target->position.x - shotAt.x, dz = target->position.z - shotAt.z;
            farthest = std::fmax(farthest, std::sqrt(dx * dx + dz * dz));
            lying = target->state == ENEMY_STATE_SETTLING;
            restAt = target->position;
        }
    }
    view.Stop();

    ASSERT_TRUE(started);
    ASSERT_NE(target, nullptr) << "no enemy with a body woke";
    EXPECT_TRUE(lying) << "the enemy was not lying dead within 600 frames";
    EXPECT_LT(farthest, 20.0f) << "the dying body went " << farthest << " units from where it was shot";
    EXPECT_NEAR(restAt.y, sample::kCourseGround, 0.5f);
}

// The course's grenadier, shot in the chest, lets the grenades it carries
// fall: each of the first kind (the level's grenade, which has a model to
// tumble with) becomes a loose pickup of one grenade near the body.
TEST(EnemyDeathTest, TheGrenadiersCarriedGrenadesFallAsPickups) {
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemygrenades_data");
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    view.Look(start + Vector3{0.0f, 30.0f, -30.0f}, start + Vector3{0.0f, 0.0f, 140.0f});
    Cenemy1 *grenadier = nullptr;
    for (int frame = 0; started && frame < 60 && grenadier == nullptr; ++frame) {
        view.Run(1);
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
            if (e->BodySlot() != nullptr && e->state == ENEMY_STATE_ACTIVE &&
                EnemyTestAccess::grenadeSets(*e)[0].count > 0) {
                grenadier = e;
            }
        }
    }
    std::int32_t carried = 0;
    Vector3 body = {0.0f, 0.0f, 0.0f};
    bool dead = false;
    if (grenadier != nullptr && TheHero != nullptr && TheHero->weapons.held != nullptr) {
        carried = EnemyTestAccess::grenadeSets(*grenadier)[0].count;
        // Chest shots from close by, a few frames apart, until it goes down
        // (its rank may take more than one).
        for (int frame = 0; frame < 180 && Listed(grenadier); ++frame) {
            if (!dead && frame % 10 == 0) {
                const Vector3 chest = grenadier->position + Vector3{0.0f, 12.0f, 0.0f};
                Vector3 back = start - grenadier->position;
                back.y = 0.0f;
                back.Normalize();
                fwtest::FireHeroWeaponAt(chest + back * 10.0f, chest);
            }
            view.Run(1);
            if (Listed(grenadier)) {
                body = grenadier->position;
                dead = dead || grenadier->state == ENEMY_STATE_DYING || grenadier->state == ENEMY_STATE_SETTLING;
            }
        }
    }
    int dropped = 0;
    float farthest = 0.0f;
    for (FysxObject *o = Fysx().pickupList.First(); o != nullptr; o = Fysx().pickupList.NextObject(o, false)) {
        auto *p = static_cast<FysxPickup *>(o);
        if (!p->OwnedByEntity() && p->Kind() == PICKUP_AMMUNITION && p->Amount() == WEAPON_TYPE_GRENADE) {
            ++dropped;
            const Vector3 at = p->Position();
            farthest = std::fmax(farthest, std::hypot(at.x - body.x, at.z - body.z));
        }
    }
    view.Stop();

    ASSERT_TRUE(started);
    ASSERT_NE(grenadier, nullptr) << "no enemy carrying grenades woke";
    EXPECT_TRUE(dead);
    EXPECT_GT(carried, 0);
    EXPECT_EQ(dropped, carried);
    EXPECT_LT(farthest, 10.0f) << "a dropped grenade lies " << farthest << " units from the body";
}

// An enemy whose rank wears a hat, shot in the head by the hero's rifle,
// loses its hat: the head draws none, and the hat falls from it to the
// course's ground, where it lies (the hat goes with its enemy, so it is
// read while the enemy is still in the list).
TEST(EnemyDeathTest, AHeadShotKnocksTheHatOffOntoTheGround) {
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemyhat_data");
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    view.Look(start + Vector3{0.0f, 30.0f, -30.0f}, start + Vector3{0.0f, 0.0f, 140.0f});
    Cenemy1 *target = started ? NearestWokenEnemy(view, start, true) : nullptr;
    bool knocked = false, hatDrawn = true;
    float headHeight = 0.0f, restHeight = 1e9f;
    int still = 0;
    if (target != nullptr && TheHero != nullptr && TheHero->weapons.held != nullptr) {
        const Vector3 head = target->GetHeadPoint() + Vector3{0.0f, 1.0f, 0.0f};
        headHeight = head.y;
        Vector3 back = start - target->position;
        back.y = 0.0f;
        back.Normalize();
        fwtest::FireHeroWeaponAt(head + back * 30.0f, head);
        // Until the hat has lain still for ten frames.
        for (int frame = 0; frame < 240 && still < 10 && Listed(target); ++frame) {
            view.Run(1);
            if (!Listed(target)) {
                break;
            }
            const SimplexModel *fallen = EnemyTestAccess::fallenAttachment(*target)[ENEMY_ATTACHMENT_HAT];
            knocked = fallen != nullptr && fallen->clump != nullptr;
            if (target->BodySlot() != nullptr) {
                const RzDrawableAtomic *hat = EnemyBodyNamedAtomic(target->BodySlot(), "hat");
                hatDrawn = hat != nullptr && (hat->object.object.flags & RZ_ATOMIC_RENDER) != 0;
            }
            if (knocked) {
                const float y = GetObjectWorldPosition(fallen->clump)->y;
                still = std::fabs(y - restHeight) < 0.01f ? still + 1 : 0;
                restHeight = y;
            }
        }
    }
    view.Stop();

    ASSERT_TRUE(started);
    ASSERT_NE(target, nullptr) << "no enemy with a hat woke";
    ASSERT_TRUE(knocked) << "the head shot knocked no hat off";
    EXPECT_FALSE(hatDrawn);
    EXPECT_GE(still, 10) << "the hat did not come to rest";
    // Fallen from the head to the ground (the hat's frame is at its wearer's
    // head joint, a little under the crown).
    EXPECT_LT(restHeight, headHeight - 8.0f);
    EXPECT_GT(restHeight, sample::kCourseGround - 4.0f);
}

} // namespace

// The enemies of the running demo level shoot the hero: a behaviour made
// for this test only aims every enemy with a body at the hero's chest and
// pulls the trigger each frame. Within five seconds the hero's health bar
// message reports less than full health.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "aibehaviour.h"
#include "cweapon.h"
#include "demoview.h"
#include "enemy.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"
#include "../../enemytestaccess.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const int kFiveSeconds = 300;

// Every frame: the hero's chest is the target, seen now, and the enemy
// shoots at it.
class ShootTheHero : public AiBehaviour {
public:
    void Run(Cenemy1 *enemy) override {
        Vector3 chest;
        if (EnemyHeroTargetPoint(0, &chest) == 0) {
            return;
        }
        enemy->targetPoint = chest;
        EnemyTestAccess::lastSeenPoint(*enemy) = chest;
        enemy->timeSinceHeroSensed = 0.0f;
        enemy->ShootAtTarget(1.0f, 1.0f);
    }
};

class HealthBarRecorder : public CGameEventListener {
public:
    HealthBarRecorder() { SubscribeGameEventByName(this, &id_, "setHealthBar"); }
    ~HealthBarRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        if (data != nullptr) {
            shares.push_back(static_cast<const float *>(data)[0]);
        }
    }
    std::vector<float> shares;

private:
    std::uint32_t id_ = 0;
};

TEST(EnemyFireTest, EnemiesShootingAtTheHeroLowerItsHealth) {
    ShootTheHero behaviour;
    HealthBarRecorder bar;
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemyfire_data");
    ASSERT_TRUE(started);
    // The game's checks start the hero spared all harm: here it must be hurt.
    HeroInvulnerable = 0;
    ASSERT_NE(TheHero, nullptr);
    // The hero's own view: a test view would stand the hero's aim points at
    // the camera, away from its body. The first tick's level-load message
    // empties the bar once; only the bars after it count.
    view.Run(1);
    bar.shares.clear();
    int armed = 0;
    int hitAt = -1;
    for (int frame = 0; frame < kFiveSeconds && hitAt < 0; ++frame) {
        armed = 0;
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
            if (e->BodySlot() != nullptr && e->state == ENEMY_STATE_ACTIVE) {
                e->currentBehaviour = &behaviour;
                EnemyTestAccess::requestedBehaviourId(*e) = 0;
                armed += EnemyTestAccess::weapon(*e) != nullptr ? 1 : 0;
            }
        }
        view.Run(1);
        for (float share : bar.shares) {
            if (share < 1.0f) {
                hitAt = frame;
            }
        }
        bar.shares.clear();
    }
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e->currentBehaviour == &behaviour) {
            e->currentBehaviour = nullptr;
        }
    }
    view.Stop();
    EXPECT_GT(armed, 0) << "no enemy holds a weapon";
    EXPECT_GE(hitAt, 0) << "the hero's health bar stayed full for five seconds";
}

} // namespace

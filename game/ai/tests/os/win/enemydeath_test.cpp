// An enemy of the running demo level shot in the chest by the hero's rifle
// dies: it goes dying (state 2), then lies (state 3), "ManDown" goes out
// once and a comrade in view takes it (stimulus 14 in the log). With the
// view turned away the body goes once it has lain off screen for more than
// two seconds (121 frames at 1/60 s; the test's ticks last 17 ms), and the
// dead-body count is back to 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "demoaim.h"
#include "demoview.h"
#include "frameloop.h"
#include "enemy.h"
#include "fwlog.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "heardevents.h"
#include "hero.h"
#include "heroservices.h"
#include "samplelocomotion.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

struct Trace {
    std::vector<std::string> lines;
};

void Collect(LogLevel, const char *line, void *data) {
    const std::string text(line);
    if (text.find(": stimulus ") != std::string::npos) {
        static_cast<Trace *>(data)->lines.push_back(text);
    }
}

int CountContaining(const Trace &trace, const char *text) {
    int n = 0;
    for (const std::string &line : trace.lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

using fwtest::EventCounter;

bool Listed(const Cenemy1 *enemy) {
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->nextEnemy) {
        if (e == enemy) {
            return true;
        }
    }
    return false;
}

TEST(EnemyDeathTest, AChestShotKillsAndTheBodyGoesOnceOutOfView) {
    Trace trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc previous = LogSetCapture(Collect, &trace);
    EventCounter manDown("ManDown");
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "enemydeath_data");
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    view.Look(start + Vector3{0.0f, 30.0f, -30.0f}, start + Vector3{0.0f, 0.0f, 140.0f});
    // The nearest enemy with a body, once the wave has woken them.
    Cenemy1 *target = nullptr;
    for (int frame = 0; started && frame < 60 && target == nullptr; ++frame) {
        view.Run(1);
        float nearest = 1e9f;
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->nextEnemy) {
            const float d = (e->position - start).Length();
            if (e->bodySlot != nullptr && e->state == ENEMY_STATE_ACTIVE && d < nearest) {
                nearest = d;
                target = e;
            }
        }
    }
    bool dying = false, lying = false;
    int deadBodies = -1, removedAt = -1, frames = 0;
    float tick = 0.0f;
    if (target != nullptr && TheHero != nullptr && TheHero->weapon != nullptr) {
        // The rifle's shot from 30 units before the chest, toward the hero's
        // start, straight at it.
        const Vector3 chest = target->position + Vector3{0.0f, 12.0f, 0.0f};
        Vector3 back = start - target->position;
        back.y = 0.0f;
        back.Normalize();
        fwtest::FireHeroWeaponAt(chest + back * 30.0f, chest);
        // Dying, then lying.
        for (; frames < 600 && !lying; ++frames) {
            view.Run(1);
            dying = dying || target->state == ENEMY_STATE_DYING;
            lying = target->state == ENEMY_STATE_SETTLING;
        }
        deadBodies = TheEnemies.deadBodies;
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
    EXPECT_GT(CountContaining(trace, ": stimulus 14"), 0) << "no comrade saw the body fall";
    // More than two seconds of frames off screen (the first turned frame may
    // still see it).
    ASSERT_GT(tick, 0.0f);
    const int expected = static_cast<int>(std::floor(2.0f / tick)) + 1;
    EXPECT_GE(removedAt, expected);
    EXPECT_LE(removedAt, expected + 2);
    EXPECT_EQ(deadAfter, 0);
}

} // namespace

// The whole demo level soaks: the course's wave, the boss with its waves and
// the gunship run for minutes of game time on a fast clock, every tick the
// longest the frame loop allows (a fifteenth of a second), undrawn, while
// the scripted hero (invulnerable) walks the course lap after lap
// (sample/pads/soak.txt), fires at the wave and stands in the gun's zone.
// The test lands the hits the hero's gun would: four of the wave fall, which
// calls the boss's second wave; four head hits take the boss through its
// phases to its death; at the end every enemy left is shot down with the
// view turned away, and the bodies go. Checked: every frame ends (a
// watchdog thread ends the program when one has not after two minutes),
// no enemy or hero position is ever NaN or infinite, the whole wave was
// alerted, the gun fired, the boss died, the script tasks used less than
// three quarters of their stacks and no stack ran into its region's canary,
// and the dead-body count is back to 0
// once every body is gone.
//
// The game time is QG_SOAK_SECONDS from the environment (kDefaultSeconds
// without it), and QG_SOAK_DRAW set draws every frame; the figures (frames,
// wall time, the deepest task, the game heap's live blocks) are printed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "archerboss.h"
#include "bosseventlog.h"
#include "commandhandler.h"
#include "crc32table.h"
#include "demoview.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemytestaccess.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "helicopter.h"
#include "hero.h"
#include "herostart.h"
#include "heroservices.h"
#include "padrun.h"
#include "sampleenemies.h"
#include "samplelocomotion.h"
#include "scripttask.h"
#include "taskregion.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The clock's step a read: 67 ms makes every tick the loop's longest.
const std::uint32_t kClockStepMs = 67;
const int kTicksPerSecond = 15;
const float kDefaultSeconds = 600.0f;
// The end of the run, in which everyone left is shot down and the bodies
// go: at least this long, or a fifth of the run.
const float kShootDownSeconds = 40.0f;
// A frame that has not ended after this much wall time is a hang.
const DWORD kHangMs = 120000;
// The gunship's entity (sample::AddHelicopter).
const std::int32_t kHelicopterId = 5600;

float SoakSeconds() {
    const char *text = std::getenv("QG_SOAK_SECONDS");
    const float seconds = text ? static_cast<float>(std::atof(text)) : kDefaultSeconds;
    return seconds >= 60.0f ? seconds : kDefaultSeconds;
}

// Ends the program when the frame count stands still for kHangMs: a hung
// frame would otherwise hold the check until the test's time runs out,
// with nothing said.
class FrameWatchdog {
public:
    FrameWatchdog() { thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr); }
    ~FrameWatchdog() {
        stop_ = true;
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
    }
    FrameWatchdog(const FrameWatchdog &) = delete;
    FrameWatchdog &operator=(const FrameWatchdog &) = delete;
    void FrameEnded() { ++frames_; }

private:
    static DWORD WINAPI Watch(void *data) {
        FrameWatchdog *self = static_cast<FrameWatchdog *>(data);
        long seen = -1;
        DWORD since = GetTickCount();
        while (!self->stop_) {
            Sleep(250);
            const long now = self->frames_;
            if (now != seen) {
                seen = now;
                since = GetTickCount();
            } else if (GetTickCount() - since > kHangMs) {
                std::fprintf(stderr, "soak: frame %ld has not ended after %lu s: a hang\n", now + 1,
                             static_cast<unsigned long>(kHangMs / 1000));
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
        return 0;
    }

    std::atomic<long> frames_{0};
    std::atomic<bool> stop_{false};
    HANDLE thread_ = nullptr;
};

bool Finite(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

archerBoss *FindBoss() {
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e->HasPrivateBody()) {
            return static_cast<archerBoss *>(e);
        }
    }
    return nullptr;
}

// A hit on the head from the front, as the hero's rifle lands it.
void HitOnTheHead(Cenemy1 *enemy) {
    EnemyTestAccess::shotPart(*enemy) =
        static_cast<std::int32_t>(CCrc32Table::Instance().HashString(EnemyBoneNames[ENEMY_BONE_HEAD], 0));
    const Vector3 velocity = {0.0f, 0.0f, -600.0f};
    const Vector3 at = enemy->position + Vector3{0.0f, 15.0f, 0.0f};
    enemy->TakeHit(&at, &velocity, 1);
}

// An enemy standing with a body: one the hero could shoot.
bool Shootable(const Cenemy1 *e) { return e->state == ENEMY_STATE_ACTIVE && e->BodySlot() != nullptr; }

TEST(SoakGameTest, TheWholeLevelRunsForMinutesOfGameTime) {
    const float seconds = SoakSeconds();
    const std::string lap = fwtest::ReadPadScript(QG_SOAK_PAD_SCRIPT);
    // The lap in the soak's ticks: its script ticks are 17 ms of game time
    // each, and it lasts a whole number of the soak's ticks.
    const int lapScriptTicks = fwtest::PadStepTick(lap, "end");
    ASSERT_GT(lapScriptTicks, 0) << QG_SOAK_PAD_SCRIPT;
    ASSERT_EQ(lapScriptTicks * 17 * kTicksPerSecond % 1000, 0) << QG_SOAK_PAD_SCRIPT;
    const int lapTicks = lapScriptTicks * 17 * kTicksPerSecond / 1000;
    const int totalTicks = static_cast<int>(seconds * kTicksPerSecond);
    const int shootDownTicks =
        static_cast<int>(std::max(kShootDownSeconds, 0.2f * seconds) * static_cast<float>(kTicksPerSecond));
    const int shootDownAt = totalTicks - shootDownTicks;
    const int laps = shootDownAt / lapTicks;
    std::string script;
    for (int k = 0; k < laps; ++k) {
        script += lap;
    }
    ASSERT_TRUE(fwtest::UseScriptedPad("soak_run", script.c_str()));
    // Along the walk: four of the wave fall, then the boss takes a head hit
    // every tenth of the walk from its middle on. Its death takes the
    // hero's controls, as it does when the level closes: the hero stands
    // for the last tenth.
    const int waveFallsAt = shootDownAt / 4;
    const int bossHitsAt[4] = {shootDownAt * 6 / 10, shootDownAt * 7 / 10, shootDownAt * 8 / 10,
                               shootDownAt * 9 / 10};

    int frames = 0;
    int nanFrame = -1;
    std::string nanWhat;
    // By enemy index: a settled body is deleted, and its address may be
    // taken again by another object.
    std::set<std::int32_t> wave;
    std::set<std::int32_t> alerted;
    std::set<std::int32_t> embodied;
    int waveEnemies = 0;
    int waveFell = 0;
    int bossPhase = -1;
    int gunShots = 0;
    int maxDeadBodies = 0;
    int deadBodiesAtEnd = -1;
    int standing = 0, dying = 0, lying = 0;
    long heapAtStart = 0, heapAtShootDown = 0, heapAtEnd = 0;
    bool painted[kTaskSlotCount] = {};
    float deepest = 0.0f;
    int deepestTask = -1;
    int bossWave2 = 0, bossDeathEnded = 0;
    int brokenCanary = -2;  // the region whose stack canary broke, -1 none
    const DWORD wallStart = GetTickCount();
    DWORD wallLoaded = 0;
    bool started = false;
    {
        fwtest::DemoView view;
        started = view.Start(kWidth, kHeight, "soak_data");
        if (started) {
            wallLoaded = GetTickCount();
            view.SetClockStep(kClockStepMs);
            EnableRender(std::getenv("QG_SOAK_DRAW") != nullptr);
            aitest::PaintFreeTaskRegions(painted);
            heapAtStart = MemLiveBlocks;
            std::uint32_t wave1 = 0;
            GameEventIdFromName(&wave1, "_wave1");
            const helicopter *gunship = static_cast<helicopter *>(FindEntityByInstanceId(kHelicopterId));
            BossEventLog bossLog;
            FrameWatchdog watchdog;
            for (int tick = 0; tick < totalTicks; ++tick) {
                if (tick < laps * lapTicks && tick % lapTicks == 0) {
                    fwtest::HeroToStart();
                }
                if (tick == waveFallsAt) {
                    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr && waveFell < 4; e = e->NextEnemy()) {
                        if (e->activationEventId == wave1 && Shootable(e)) {
                            HitOnTheHead(e);
                            waveFell += e->state == ENEMY_STATE_DYING ? 1 : 0;
                        }
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    archerBoss *boss = tick == bossHitsAt[k] ? FindBoss() : nullptr;
                    if (boss != nullptr) {
                        boss->bossHitCooldown = 0.0f;
                        HitOnTheHead(boss);
                    }
                }
                if (tick == shootDownAt) {
                    heapAtShootDown = MemLiveBlocks;
                    // Looking back at the wall behind the start: the bodies
                    // lie out of view, where they may go.
                    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
                    view.Look(start + Vector3{0.0f, 30.0f, 30.0f}, start + Vector3{0.0f, 0.0f, -140.0f});
                }
                if (tick >= shootDownAt && (tick - shootDownAt) % kTicksPerSecond == 0) {
                    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
                        if (Shootable(e)) {
                            HitOnTheHead(e);
                        }
                    }
                }
                view.Run(1);
                watchdog.FrameEnded();
                ++frames;
                for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
                    if (nanFrame < 0 && !Finite(e->position)) {
                        nanFrame = tick;
                        nanWhat = "enemy " + std::to_string(e->Index());
                    }
                    if (e->activationEventId == wave1 && !e->HasPrivateBody()) {
                        wave.insert(e->Index());
                    }
                    if (e->alerted) {
                        alerted.insert(e->Index());
                    }
                    if (e->BodySlot() != nullptr) {
                        embodied.insert(e->Index());
                    }
                }
                if (nanFrame < 0 && TheHero != nullptr && !Finite(TheHero->Position())) {
                    nanFrame = tick;
                    nanWhat = "the hero";
                }
                maxDeadBodies = std::max(maxDeadBodies, TheEnemies.deadBodies);
            }
            // The boss stays in the level after its death sequence; every
            // other enemy that woke is shot down, and its body, once
            // settled, is deleted with it.
            for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
                if (e->HasPrivateBody()) {
                    continue;
                }
                const std::int32_t s = e->state & ~ENEMY_STATE_DORMANT;
                standing += s == ENEMY_STATE_ACTIVE ? 1 : 0;
                dying += s == ENEMY_STATE_DYING ? 1 : 0;
                lying += s == ENEMY_STATE_SETTLING ? 1 : 0;
            }
            // Alerted enemies of the wave.
            waveEnemies = static_cast<int>(wave.size());
            int waveAlerted = 0;
            for (std::int32_t index : wave) {
                waveAlerted += alerted.count(index) != 0 ? 1 : 0;
            }
            EXPECT_EQ(waveAlerted, waveEnemies) << "enemies of the wave never alerted";
            bossPhase = archerBoss::Phase();
            bossWave2 = bossLog.Count("BossWave2");
            bossDeathEnded = bossLog.Count("KillArcher_complete");
            gunShots = gunship ? gunship->GetShotsFired() : -1;
            deadBodiesAtEnd = TheEnemies.deadBodies;
            brokenCanary = TaskStackFirstBrokenCanary();
            heapAtEnd = MemLiveBlocks;
            for (int id = 1; id < kTaskSlotCount; ++id) {
                char *low = nullptr;
                char *high = nullptr;
                if (painted[id] && TaskStackRegion(id, &low, &high)) {
                    const float used = aitest::RegionUsed(low, high);
                    if (used > deepest) {
                        deepest = used;
                        deepestTask = id;
                    }
                }
            }
        }
    }
    fwtest::EndScriptedPad();
    const DWORD wallEnd = GetTickCount();
    std::printf("soak: %.0f s of game time in %d frames; load %.1f s, run %.1f s of wall time; %zu enemies held a "
                "body; the gunship fired %d shots; deepest task %d used %.1f%% of its stack; game heap blocks %ld at "
                "the start, %ld before the shoot-down, %ld at the end; dead bodies at most %d\n",
                seconds, frames, (wallLoaded - wallStart) / 1000.0, (wallEnd - wallLoaded) / 1000.0, embodied.size(),
                gunShots, deepestTask, 100.0f * deepest, heapAtStart, heapAtShootDown, heapAtEnd, maxDeadBodies);

    ASSERT_TRUE(started);
    EXPECT_EQ(frames, totalTicks);
    EXPECT_LT(nanFrame, 0) << nanWhat << " at a NaN or infinite position in frame " << nanFrame;
    // The course's wave (other enemies may wait for the same event).
    EXPECT_GE(waveEnemies, sample::kSampleEnemyCount);
    EXPECT_EQ(waveFell, 4);
    EXPECT_GT(gunShots, 0) << "the gunship never fired at the hero in its zone";
    EXPECT_EQ(bossPhase, ARCHER_PHASE_DEAD);
    EXPECT_GT(bossWave2, 0);
    EXPECT_GT(bossDeathEnded, 0);
    int paintedCount = 0;
    for (bool p : painted) {
        paintedCount += p ? 1 : 0;
    }
    EXPECT_EQ(paintedCount, kTaskSlotCount - 1) << "task slots in use before the first frame";
    EXPECT_LT(deepest, 0.75f) << "task " << deepestTask;
    // Neither a task nor the main program ran through its stack region.
    EXPECT_EQ(brokenCanary, -1) << "region " << brokenCanary;
    // The walk makes no lasting garbage: a block left behind every few
    // seconds would pass this over the ten minutes.
    EXPECT_LT(heapAtShootDown - heapAtStart, 100) << "game heap blocks";
    EXPECT_EQ(standing, 0) << "enemies still standing after the shoot-down";
    EXPECT_GT(maxDeadBodies, 0);
    EXPECT_EQ(lying, 0) << "bodies still lying";
    EXPECT_EQ(deadBodiesAtEnd, 0);
    EXPECT_EQ(dying, 0);
}

} // namespace

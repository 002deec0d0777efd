// Every vertex- and index-buffer lock and every texture and surface lock
// of the running demo level, guarded: the proxies of the device seam hand
// each lock a block of their own with guard bytes round it and check, at
// the unlock and later, that nothing was written outside the locked range
// or rows or through the pointer after its unlock (see SetGuardedLocks in
// d3d9proxy.h). Under Wine such a write lands in the
// renderer's heap, which the game never sees fail. The scripted hero walks,
// looks round and fires for a few hundred drawn ticks (the HUD, particles,
// skins, shadows, the 2D and 3D immediate rings wrapping round), the
// level's ambush kills it, the level loads again with its opening (TV
// static, cinema bars, the title card) and the hero walks on; then the view
// circles the level's middle as the game benchmark's does. At the end the
// level and the engine stop, which releases every buffer. The walks and the
// circle last QG_GUARD_TICKS ticks each (400 without it).
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "appshell.h"
#include "d3d9proxy.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "gameevents.h"
#include "hero.h"
#include "herostart.h"
#include "levelmanager.h"
#include "padrun.h"
#include "samplecontent.h"
#include "samplelevelflow.h"
#include "transitionmgr.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const std::int32_t kFlowIds = 5400;
const int kDefaultTicks = 400;
const int kLapTicks = 200;

// One lap of the hero's walk, at 60 ticks a second: forward, forward while
// the look stick turns right, forward firing, turning back while firing,
// backing up, strafing both ways and a last look right (200 ticks).
const char kLap[] =
    "30  y=-1000\n"
    "30  y=-1000 rz=700\n"
    "15  y=-1000 b=7\n"
    "20  rz=-700 b=7\n"
    "30  y=1000\n"
    "30  x=-1000\n"
    "30  x=1000\n"
    "15  rz=700\n";

// The proxies, with guarded locks, before the engine starts; taken out
// again however the test ends.
struct GuardedProxies {
    GuardedProxies() {
        rzd3d9test::InstallProxies();
        rzd3d9test::SetGuardedLocks(true);
    }
    ~GuardedProxies() { rzd3d9test::RemoveProxies(); }
};

// What the locks of the run did, read from the proxies' log each tick.
struct LockCounts {
    long vertexLocks = 0;
    long indexLocks = 0;
    long discards = 0;
    // A DISCARD lock of a buffer that had NOOVERWRITE locks since its last
    // DISCARD: a ring started over at its front.
    long vertexWraps = 0;
    long indexWraps = 0;
    std::map<std::uintptr_t, bool> appended;  // buffer -> NOOVERWRITE locks since its last DISCARD

    void Take(rzd3d9test::ProxyLog &log) {
        for (const rzd3d9test::Call &call : log.calls) {
            const bool vertex = call.name == "VB.Lock";
            if (!vertex && call.name != "IB.Lock") {
                continue;
            }
            (vertex ? vertexLocks : indexLocks)++;
            const DWORD flags = static_cast<DWORD>(call.c);
            if (flags & D3DLOCK_DISCARD) {
                ++discards;
                if (appended[call.object]) {
                    (vertex ? vertexWraps : indexWraps)++;
                }
                appended[call.object] = false;
            } else if (flags & D3DLOCK_NOOVERWRITE) {
                appended[call.object] = true;
            }
        }
        log.Clear();
    }
};

int TicksPerPhase() {
    const char *text = std::getenv("QG_GUARD_TICKS");
    const int ticks = text ? std::atoi(text) : 0;
    return ticks > 0 ? ticks : kDefaultTicks;
}

CTransitionMgr *Sequencer() {
    return dynamic_cast<CTransitionMgr *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_TRANSITION));
}

// The program's idle step: the level manager, then one tick with its
// frame; the locks it made are counted.
void Step(LockCounts *counts) {
    AppPumpMessages();
    if (CLevelManager *levels = GetLevelManager()) {
        levels->Update();
    }
    RunFrame();
    rzd3d9test::PumpMessages();
    counts->Take(rzd3d9test::Log());
}

template <typename Condition> bool Until(Condition condition, int steps, LockCounts *counts) {
    for (int i = 0; i < steps; ++i) {
        if (condition()) {
            return true;
        }
        Step(counts);
    }
    return condition();
}

// The hero walking its laps for `ticks` ticks, put back at its start at
// each lap's beginning.
void Walk(int ticks, LockCounts *counts) {
    char step[96];
    std::snprintf(step, sizeof step, "walking %d ticks from tick %lu", ticks, static_cast<unsigned long>(FrameCounter));
    fwtest::WatchStep(step, true);
    for (int tick = 0; tick < ticks; ++tick) {
        if (tick % kLapTicks == 0) {
            fwtest::HeroToStart();
        }
        Step(counts);
    }
}

std::string Listed(const std::vector<std::string> &lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i) {
        text += "\n  " + lines[i];
    }
    if (lines.size() > 20) {
        text += "\n  ... and " + std::to_string(lines.size() - 20) + " more";
    }
    return text;
}

TEST(GuardedLocksGameTest, NoBufferOrSurfaceLockOfTheDemoLevelWritesOutsideItsRangeOrAfterItsUnlock) {
    const int ticks = TicksPerPhase();
    // Laps enough for both walks and everything between them.
    std::string script = "10\n";
    for (int k = 0; k < (2 * ticks + 2000) / kLapTicks + 1; ++k) {
        script += kLap;
    }
    ASSERT_TRUE(fwtest::UseScriptedPad("guardedlocks_run", script.c_str()));
    LockCounts counts;
    const long surfaceLocksBefore = rzd3d9test::GuardedSurfaceLocks();
    std::vector<std::string> beforeDeath;
    bool died = false, reloaded = false, opened = false, hardware = false;
    {
        GuardedProxies proxies;
        fwtest::DemoView view;
        const bool started = view.Start(kWidth, kHeight, "guardedlocks_data");
        if (started) {
            hardware = RzD3D9HasHardwareVertexProcessing() != 0;
            counts.Take(rzd3d9test::Log());
            Walk(ticks, &counts);
            beforeDeath = rzd3d9test::LockViolations();

            // The ambush kills the hero; the level loads again, this time
            // with its opening, and the hero walks on once it is over.
            fwtest::WatchStep("the ambush and the level's reload", true);
            TransitionSkipLevelStart = false;
            std::uint32_t ambush = 0;
            SendGameEvent(GameEventIdFromName(&ambush, sample::kAmbushEvent), nullptr);
            died = Until([] { return Sequencer() && Sequencer()->Phase() == TRANSITION_DEATH; }, 120, &counts);
            reloaded = died && Until(
                                   [] {
                                       CLevelManager *levels = GetLevelManager();
                                       return levels && levels->CurrentLevel() == LEVEL_GAME && levels->IsLoaded() &&
                                              Sequencer() && Sequencer()->Phase() == TRANSITION_LEVEL_START;
                                   },
                                   900, &counts);
            opened = reloaded && Until([] { return Sequencer() && Sequencer()->Phase() == TRANSITION_IDLE; }, 1200,
                                       &counts);
            TransitionSkipLevelStart = true;
            Walk(ticks, &counts);
            // The game benchmark's camera path: round the level's middle,
            // looking at it, which brings other things into view.
            fwtest::WatchStep("circling the level's middle", true);
            for (int tick = 0; tick < ticks; ++tick) {
                float eye[3], target[3];
                sample::SceneCircleView(tick, 600, eye, target);
                view.Look({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]});
                Step(&counts);
            }
        }
        // The level and the engine stop: every buffer is released.
        view.Stop();
        ASSERT_TRUE(started);
    }
    fwtest::EndScriptedPad();
    const long surfaceLocks = rzd3d9test::GuardedSurfaceLocks() - surfaceLocksBefore;
    const std::vector<std::string> found = rzd3d9test::LockViolations();
    std::printf("guarded locks (%s vertex processing): %ld vertex-buffer and %ld index-buffer locks, %ld with DISCARD; rings started over "
                "%ld times (vertex) and %ld times (index); %ld texture and surface locks (%ld of formats not guarded); %zu findings (%zu "
                "before the hero's death)\n",
                hardware ? "hardware" : "software", counts.vertexLocks, counts.indexLocks, counts.discards, counts.vertexWraps, counts.indexWraps,
                surfaceLocks, rzd3d9test::UnguardedSurfaceLocks(), found.size(), beforeDeath.size());
    EXPECT_TRUE(died) << "the ambush did not kill the hero";
    EXPECT_TRUE(reloaded) << "the level did not load again";
    EXPECT_TRUE(opened) << "the reloaded level's opening did not end";
    EXPECT_GT(counts.vertexWraps, 0) << "no vertex ring started over";
    EXPECT_GT(surfaceLocks, 0) << "no texture was locked";
    EXPECT_TRUE(found.empty()) << found.size() << " bad buffer locks:" << Listed(found);
}

}  // namespace

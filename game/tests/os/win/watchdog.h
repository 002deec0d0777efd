// The running-game checks' watchdog. Every program that includes this header
// (through samplegame.h) starts a thread that ends the program, printing what
// it was doing, in two cases:
// - the program ran past its budget, QG_WATCHDOG_SECONDS from its CTest entry
//   (set below CTest's own time-out, so the program names itself before CTest
//   kills it without a word);
// - the game's tick counter stood still for QG_WATCHDOG_STALL_SECONDS (120
//   unless set) while the check said it was running ticks, or for twice that
//   in a step between ticks (a shot, the level's load): a hang, told apart
//   from a slow run, which still moves its ticks.
// The report names the test case, the check's step (WatchStep), the tick and
// how long it stood, and the game's state: the level, the mode and where the
// hero stands. Without QG_WATCHDOG_SECONDS (a program run by hand) only the
// stall check watches.
#ifndef WATCHDOG_H
#define WATCHDOG_H

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frameloop.h"
#include "heroface.h"
#include "heroservices.h"
#include "levelmanager.h"

namespace fwtest {

class Watchdog {
public:
    static Watchdog &Get() {
        static Watchdog *dog = new Watchdog;  // lives until the process ends
        return *dog;
    }

    // The step the check is on from now; `ticking` says the game's ticks
    // should move during it (the stall check applies).
    void Step(const char *what, bool ticking) {
        EnterCriticalSection(&lock_);
        std::snprintf(step_, sizeof step_, "%s", what ? what : "");
        ticking_ = ticking;
        stepStartMs_ = GetTickCount();
        LeaveCriticalSection(&lock_);
    }

    void TestStarts(const ::testing::TestInfo &info) {
        EnterCriticalSection(&lock_);
        std::snprintf(test_, sizeof test_, "%s.%s", info.test_suite_name(), info.name());
        step_[0] = '\0';
        ticking_ = false;
        stepStartMs_ = GetTickCount();
        LeaveCriticalSection(&lock_);
    }

    void TestEnds() { Step("between test cases", false); }

private:
    Watchdog() {
        InitializeCriticalSection(&lock_);
        // Made as the program starts, on its main thread: the one whose
        // calls the report shows.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread_,
                        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
        startMs_ = GetTickCount();
        budgetMs_ = SecondsFromEnvironment("QG_WATCHDOG_SECONDS", 0) * 1000u;
        stallMs_ = SecondsFromEnvironment("QG_WATCHDOG_STALL_SECONDS", 120) * 1000u;
        // Ends the process ten seconds after a report began, should the
        // report itself block on a lock the stopped main thread holds (the
        // loader's, the run-time's stream lock). Started now: a thread made
        // during the report could wait on those same locks.
        lastWord_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (HANDLE last = lastWord_ ? CreateThread(nullptr, 0, &Watchdog::EndAfterReport, this, 0, nullptr) : nullptr) {
            CloseHandle(last);
        }
        HANDLE thread = CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
        } else {
            std::fprintf(stderr, "watchdog: no thread (error %lu): the check runs unwatched\n", GetLastError());
        }
    }

    static DWORD SecondsFromEnvironment(const char *name, DWORD fallback) {
        char text[32] = {};
        const DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
        if (n == 0 || n >= sizeof text) {
            return fallback;
        }
        const long seconds = std::strtol(text, nullptr, 10);
        return seconds > 0 ? static_cast<DWORD>(seconds) : fallback;
    }

    static DWORD WINAPI EndAfterReport(void *self) {
        WaitForSingleObject(static_cast<Watchdog *>(self)->lastWord_, INFINITE);
        Sleep(10000);
        TerminateProcess(GetCurrentProcess(), 124);
        return 0;
    }

    static DWORD WINAPI Watch(void *self) {
        static_cast<Watchdog *>(self)->Loop();
        return 0;
    }

    void Loop() {
        std::uint32_t seenTick = FrameCounter;
        DWORD seenAtMs = GetTickCount();
        for (;;) {
            Sleep(500);
            const DWORD now = GetTickCount();
            const std::uint32_t tick = *static_cast<volatile std::uint32_t *>(&FrameCounter);
            if (tick != seenTick) {
                seenTick = tick;
                seenAtMs = now;
            }
            EnterCriticalSection(&lock_);
            const bool ticking = ticking_;
            const DWORD stepStart = stepStartMs_;
            LeaveCriticalSection(&lock_);
            const DWORD stillSince = seenAtMs > stepStart ? seenAtMs : stepStart;
            if (budgetMs_ && now - startMs_ > budgetMs_) {
                Bark("ran past its time", tick, now - seenAtMs);
            } else if (ticking && now - stillSince > stallMs_) {
                Bark("hangs: the game's ticks stopped", tick, now - seenAtMs);
            } else if (!ticking && now - stillSince > 2 * stallMs_) {
                // A step between ticks (a shot, a load) that long is stuck.
                Bark("hangs: a step between ticks never ended", tick, now - seenAtMs);
            }
        }
    }

    // Prints the report and ends the process. What the thread reads of the
    // game is read while the game thread may still be running: the parts
    // that need no game object go out first, flushed.
    void Bark(const char *why, std::uint32_t tick, DWORD stillMs) {
        if (lastWord_) {
            SetEvent(lastWord_);
        }
        char test[sizeof test_], step[sizeof step_];
        EnterCriticalSection(&lock_);
        std::memcpy(test, test_, sizeof test);
        std::memcpy(step, step_, sizeof step);
        const DWORD stepMs = GetTickCount() - stepStartMs_;
        LeaveCriticalSection(&lock_);
        std::fflush(stdout);
        std::fprintf(stderr,
                     "\nwatchdog: the program %s after %lu s (budget %lu s, stall limit %lu s)\n"
                     "watchdog: test %s, step \"%s\" (for %lu s)\n"
                     "watchdog: tick %lu, unchanged for %lu s\n",
                     why, (GetTickCount() - startMs_) / 1000, budgetMs_ / 1000, stallMs_ / 1000,
                     test[0] ? test : "(none)", step, stepMs / 1000, static_cast<unsigned long>(tick),
                     stillMs / 1000);
        std::fflush(stderr);
        CLevelManager *levels = GetLevelManager();
        std::fprintf(stderr, "watchdog: game mode %d, level %d%s\n", static_cast<int>(GameMode),
                     levels ? static_cast<int>(levels->CurrentLevel()) : -1,
                     levels && levels->IsLoaded() ? " (loaded)" : "");
        std::fflush(stderr);
        if (HeroQueryExists()) {
            Vector3 at = {};
            GetHeroPosition(&at);
            std::fprintf(stderr, "watchdog: hero at %.1f %.1f %.1f\n", at.x, at.y, at.z);
        } else {
            std::fprintf(stderr, "watchdog: no hero\n");
        }
        std::fflush(stderr);
        PrintMainThreadCalls();
        TerminateProcess(GetCurrentProcess(), 124);
    }

    // Where the main thread stands: its calls from the innermost out, each
    // as module+offset (a hang inside the driver or Wine names its function
    // by the module's exports; the test programs' own offsets map through
    // their link map). The thread stays stopped: the process ends next.
    void PrintMainThreadCalls() {
#if defined(_WIN64)
        if (!mainThread_ || SuspendThread(mainThread_) == static_cast<DWORD>(-1)) {
            return;
        }
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_FULL;
        if (!GetThreadContext(mainThread_, &context)) {
            return;
        }
        for (int depth = 0; depth < 40 && context.Rip; ++depth) {
            char module[MAX_PATH] = "?";
            HMODULE base = nullptr;
            if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(context.Rip), &base)) {
                GetModuleFileNameA(base, module, sizeof module);
            }
            const char *name = std::strrchr(module, '\\');
            std::fprintf(stderr, "watchdog:   #%d %s+0x%llx\n", depth, name ? name + 1 : module,
                         static_cast<unsigned long long>(context.Rip - reinterpret_cast<DWORD64>(base)));
            DWORD64 imageBase = 0;
            RUNTIME_FUNCTION *function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
            if (!function) {
                // A leaf function: its return address is on top of the stack.
                context.Rip = *reinterpret_cast<DWORD64 *>(context.Rsp);
                context.Rsp += 8;
                continue;
            }
            void *handlerData = nullptr;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &frame,
                             nullptr);
        }
        std::fflush(stderr);
#endif
    }

    CRITICAL_SECTION lock_;
    HANDLE mainThread_ = nullptr;
    HANDLE lastWord_ = nullptr;
    char test_[192] = {};
    char step_[192] = {};
    bool ticking_ = false;
    DWORD startMs_ = 0;
    DWORD stepStartMs_ = 0;
    DWORD budgetMs_ = 0;
    DWORD stallMs_ = 0;
};

// The step the check is on, for the watchdog's report; `ticking` when the
// game's ticks should move meanwhile.
inline void WatchStep(const char *what, bool ticking = false) { Watchdog::Get().Step(what, ticking); }

// Tells the watchdog when each test case begins and ends. GoogleTest owns
// and deletes the listener at exit; the watchdog itself is never deleted, so
// its thread never meets freed memory while the process ends.
class WatchdogListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &info) override { Watchdog::Get().TestStarts(info); }
    void OnTestEnd(const ::testing::TestInfo &) override { Watchdog::Get().TestEnds(); }
};

// Starts the watchdog as the program starts.
inline const bool kWatchdogStarted = [] {
    Watchdog::Get();
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
    return true;
}();

}  // namespace fwtest

#endif

// The generated game level on a real engine, for Wine tests: the engine
// started on the window, the sample data written into a folder under the
// current directory, which becomes the current directory, and the game level
// requested by index and loaded.
#ifndef SAMPLEGAME_H
#define SAMPLEGAME_H

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "enginestart.h"
#include "heroservices.h"
#include "levelmanager.h"
#include "samplecontent.h"
#include "transitionmgr.h"
#include "watchdog.h"

namespace fwtest {

// The level without its enemies, for a check that looks at none of them:
// nothing of theirs loads, runs, fights or is drawn.
inline sample::SampleOptions WithoutEnemies() {
    sample::SampleOptions options;
    options.enemies = false;
    return options;
}

// True when the game level is current and loaded; `folder` is the data
// folder's full path. The caller changes back, deletes the level manager and
// stops the engine. The level's opening sequence is skipped: these checks
// drive the hero and the pause menu from their first ticks. The hero starts
// invulnerable (the front end's cheat), so that the enemies who fight on the
// course cannot stop or turn it in checks of other things; checks of harm
// to the hero clear the flag after the start.
// `options` says what the level holds (by default all of it). A check that
// starts elsewhere gives another `level` (such as the program's first
// level): it is only requested, for the check's own steps to load.
inline bool StartSampleGameLevel(HWND *window, int width, int height, const char *name, std::string *folder,
                                 const sample::SampleOptions &options = sample::SampleOptions(),
                                 std::int32_t level = LEVEL_GAME) {
    TransitionSkipLevelStart = true;
    HeroInvulnerable = 1;
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    *folder = std::string(base) + "\\" + name;
    std::filesystem::remove_all(*folder);
    EngineStartParams params = {};
    params.width = width;
    params.height = height;
    params.depth = 32;
    params.zBufferDepth = 16;
    params.window = window;
    const char *failed = nullptr;
    CLevelManager *levels = nullptr;
    WatchStep("starting the engine");
    if (!StartEngine(params)) {
        failed = "the engine's start";
    } else if (WatchStep("writing the sample data"),
               !sample::WriteSampleData(*folder, options) || !SetCurrentDirectoryA(folder->c_str())) {
        failed = "writing the sample data";
    } else if (!(levels = GetLevelManager())) {
        failed = "the level manager";
    } else if (level != LEVEL_GAME) {
        levels->RequestLevel(level);
    } else if (WatchStep("loading the game level"), !levels->RequestLevel(LEVEL_GAME)) {
        failed = "the game level's request";
    } else {
        for (int pass = 0; pass < 20 && !(levels->CurrentLevel() == LEVEL_GAME && levels->IsLoaded()); ++pass) {
            levels->Update();
        }
        if (levels->CurrentLevel() != LEVEL_GAME || !levels->IsLoaded()) {
            failed = "the game level's load";
        }
    }
    // The log goes to a file beside the program; the test's own output says
    // which step it was.
    if (failed) {
        std::fprintf(stderr, "the sample game level did not start: %s failed\n", failed);
        return false;
    }
    WatchStep("the game level started");
    return true;
}

}  // namespace fwtest

#endif

// The hero in the running demo level driven by the scripted pad through the
// input layer, bound by its GUID in settings.cfg as a player's controller
// would be: the level loads with the hero in its start (state 0); the pad
// answers and is claimed in the level's first tick, and from that tick on
// the hero's trace (its one debug line a tick) shows it idle (state 2); the
// hero reads the script's stick; and a view of its start is kept as
// hero_pad.png for a person to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demoview.h"
#include "fwlog.h"
#include "fwsettings.h"
#include "hero.h"
#include "padinput.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// The hero's trace lines, each with whether the pad was claimed when the
// hero wrote it.
struct Trace {
    std::vector<std::string> lines;
    std::vector<bool> claimed;
};

void CaptureHeroLines(LogLevel, const char *line, void *data) {
    Trace *trace = static_cast<Trace *>(data);
    if (std::string(line).find("hero: frame") != std::string::npos) {
        trace->lines.emplace_back(line);
        trace->claimed.push_back(GetPadOutputs().claimed);
    }
}

// The state a trace line names, −1 when it names none.
int StateOf(const std::string &line) {
    const std::size_t at = line.find(" state ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 7);
}

bool WriteText(const std::string &path, const char *text) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

TEST(HeroPadTest, TheScriptedPadTakesTheHeroFromItsStartToIdle) {
    // A folder of its own: the settings file binding the scripted pad and
    // the script stay out of the other tests' way.
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    const std::string folder = std::string(base) + "\\heropad_run";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    ASSERT_TRUE(WriteText(folder + "\\settings.cfg", "[joystick]\r\nguid=" PL_SCRIPTED_PAD_GUID_TEXT "\r\n"));
    // Still for a few ticks, then the move stick pushed forwards.
    const std::string script = folder + "\\pad.txt";
    ASSERT_TRUE(WriteText(script, "# the hero test's pad\n10\n120 y=-1000\n"));
    plInputManager::setPadScript(script.c_str());

    Trace trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc old = LogSetCapture(CaptureHeroLines, &trace);
    float stickSeen = 0.0f;
    std::int32_t loadedState = -1;
    Vector3 start = {};
    Vector3 after = {};
    fwtest::Shot shot;
    {
        fwtest::DemoView view;
        const bool started = view.Start(kWidth, kHeight, "heropad_data");
        if (started && TheHero) {
            start = TheHero->Position();
            loadedState = TheHero->state;
            for (int i = 0; i < 60; ++i) {
                view.Run(1);
                stickSeen = std::fmax(stickSeen, TheHero->controls.pad.leftStick[1]);
            }
            after = TheHero->Position();
            // From in front of the start (the hero faces +z), at its waist.
            view.Look(start + Vector3{0.0f, 10.0f, 18.0f}, start + Vector3{0.0f, 8.0f, 0.0f});
            view.Run(2);
            shot = view.Shoot("hero_pad.png");
        }
        LogSetCapture(old, nullptr);
        LogSetMinimumLevel(level);
        ASSERT_TRUE(started);
        ASSERT_NE(TheHero, nullptr);
        PadRawRecord *raw = GetPadRawRecord(0);
        ASSERT_NE(raw, nullptr);
        ASSERT_NE(raw->controller, nullptr);
        EXPECT_STREQ(raw->controller->getName(), "quellgate scripted pad");
    }
    plInputManager::setPadScript(nullptr);
    SetCurrentDirectoryA(base);

    EXPECT_EQ(loadedState, HERO_STATE_START);
    ASSERT_GE(trace.lines.size(), 60u);
    for (std::size_t i = 0; i < trace.lines.size(); ++i) {
        EXPECT_TRUE(trace.claimed[i]) << trace.lines[i];
        EXPECT_EQ(StateOf(trace.lines[i]), HERO_STATE_IDLE) << trace.lines[i];
    }
    // The hero read the script's forward push; with no locomotion yet it
    // stays at its start.
    EXPECT_NEAR(stickSeen, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(after.x, start.x);
    EXPECT_FLOAT_EQ(after.z, start.z);
    EXPECT_EQ(shot.width, kWidth);
}

} // namespace

// The pad in the generated game level on Wine's DirectInput: keys held with
// xdotool move the pad that "iMsgPadRawData" reports, the forward key (k2, W)
// held for a second walks the hero, and the screenshot key (k22, F11) raises
// the screenshot request, and the next frame writes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "appshell.h"
#include "enginestart.h"
#include "frameloop.h"
#include "hero.h"
#include "heroservices.h"
#include "levelmanager.h"
#include "message.h"
#include "padinput.h"
#include "os/win/xdotool.h"
#include "samplegame.h"

namespace {

PadRecord AskPad() {
    CMessageRef ref;
    ref.Register("iMsgPadRawData", nullptr);
    PadRecord record = {};
    BroadcastMessage(ref, &record);
    ref.Unregister();
    return record;
}

// Ticks (handling window messages) until the condition holds, at most 10 s.
template <typename Condition>
bool TickUntil(Condition condition) {
    for (int i = 0; i < 600; ++i) {
        AppPumpMessages();
        TickFrame();
        if (condition()) {
            return true;
        }
    }
    return false;
}

TEST(PadGameTest, HeldKeysMoveThePadAndTheScreenshotKeyWritesAPicture) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "padgame_test";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("padgame_test", "padgame_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    SetFocus(window);
    MainWindow = window;
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    std::string folder;
    ASSERT_TRUE(fwtest::StartSampleGameLevel(&window, 320, 240, "padgame_data", &folder, fwtest::WithoutEnemies()));
    ASSERT_NE(GetPadRawRecord(0), nullptr);
    EXPECT_EQ(GetPadRawRecord(0)->connected, 1);
    ASSERT_TRUE(TickUntil([] { return GetPadOutputs().claimed; }));  // a gameplay level claims at once

    // k0 "Move left" is A: the mirrored x of the left stick goes to +1.
    ASSERT_TRUE(rztest::Xdotool("keydown a"));
    EXPECT_TRUE(TickUntil([] { return AskPad().leftStick[0] > 0.99f; }));
    ASSERT_TRUE(rztest::Xdotool("keyup a"));
    EXPECT_TRUE(TickUntil([] { return AskPad().leftStick[0] == 0.0f; }));

    // k2 "Move forwards" is W: held for a second, the hero walks ahead (+z).
    ASSERT_NE(TheHero, nullptr);
    const Vector3 before = TheHero->Position();
    ASSERT_TRUE(rztest::Xdotool("keydown w"));
    const DWORD pressed = GetTickCount();
    while (GetTickCount() - pressed < 1000) {
        AppPumpMessages();
        TickFrame();
    }
    ASSERT_TRUE(rztest::Xdotool("keyup w"));
    EXPECT_TRUE(TickUntil([] { return AskPad().leftStick[1] == 0.0f; }));
    EXPECT_GT(TheHero->Position().z, before.z + 2.0f) << "the forward key walks the hero";

    ScreenshotRequested = 0;
    ASSERT_TRUE(rztest::Xdotool("keydown F11"));
    EXPECT_TRUE(TickUntil([] { return ScreenshotRequested == 1; }));
    ASSERT_TRUE(rztest::Xdotool("keyup F11"));
    // The next frame writes the picture into the game's folder.
    RunFrame();
    EXPECT_TRUE(std::filesystem::exists(folder + "\\screenshot0.bmp"));

    SetCurrentDirectoryA(base);
    DeleteLevelManager();
    StopEngine();
    EXPECT_EQ(GetPadRawRecord(0), nullptr);  // the engine stop ended the input layer
    MainWindow = nullptr;
    DestroyWindow(window);
}

} // namespace
